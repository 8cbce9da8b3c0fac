#include "library/library_layout.h"

#include <algorithm>

namespace talvoren {
namespace {

class Scale {
public:
    Scale(unsigned dpi, bool wide) : dpi_(dpi), wide_(wide) {}
    int operator()(int value) const { return ScaleRounded(value, dpi_); }
    // The wide value or the narrow one, scaled.
    int operator()(int whenWide, int whenNarrow) const {
        return ScaleRounded(wide_ ? whenWide : whenNarrow, dpi_);
    }

private:
    unsigned dpi_;
    bool wide_;
};

// The texts' sizes, or zero where none were measured.
class Texts {
public:
    Texts(const LibraryTextMeasure* measure, const Scale& S) : measure_(measure), S_(S) {}
    int Width(LibraryText text) const { return measure_ ? measure_->Width(text) : 0; }
    int Height(LibraryText text, int width) const {
        return measure_ && width > 0 ? measure_->Height(text, width) : 0;
    }
    // A button at least `least` wide, and wide enough for its text, its padding and the focus
    // ring around it.
    int Button(LibraryText text, int least) const {
        const int width = Width(text);
        return width > 0 ? std::max(least, width + S_(2 * 12 + 2 * 3)) : least;
    }
    // A text box at least `least` tall, and tall enough for its text wrapped at `width`.
    int Tall(LibraryText text, int width, int least) const {
        return std::max(least, Height(text, width));
    }

private:
    const LibraryTextMeasure* measure_;
    const Scale& S_;
};

Box Span(int left, int top, int right, int bottom) { return {left, top, right - left, bottom - top}; }

void PlanHeader(const LibraryLayoutInput& in, const Scale& S, const Texts& t, int left, int right,
                LibraryLayout& out) {
    const bool wide = out.wide;
    out.header = {0, 0, in.width, S(74, 102)};
    out.brandIcon = {left, S(21), S(29), S(29)};
    out.brandTitle = {left + S(40), S(24), std::max(S(178), t.Width(LibraryText::BrandTitle) + S(2)),
                      S(30)};
    const int backW = t.Button(LibraryText::BackButton, S(170, 148));
    out.backButton = {right - backW, S(21), backW, S(34)};
    const int tabsX = wide ? std::max(left + S(228), out.brandTitle.right() + S(10)) : left;
    const int tabsY = S(17, 63);
    out.libraryTab = {tabsX, tabsY, t.Button(LibraryText::LibraryTab, S(109)), S(39)};
    out.upcomingTab = {out.libraryTab.right() + S(10), tabsY,
                       t.Button(LibraryText::UpcomingTab, S(179)), S(39)};
}

// The card's text block: genre, title, status and the two buttons, each below the one above
// moved down by what that one grew; the block's height.
int PlanCardText(const Scale& S, const Texts& t, int textX, int textW, int textTop,
                 bool playInstalled, LibraryLayout& out) {
    const int titleH =
        out.largeTitleFont ? S(57) : t.Tall(LibraryText::GameTitleSmall, textW, S(57));
    const int statusH = t.Tall(LibraryText::GameStatus, textW, S(39));
    const int titleGrew = titleH - S(57);
    const int grew = titleGrew + statusH - S(39);
    out.genreLabel = {textX, textTop, textW, S(23)};
    out.gameTitleLabel = {textX, textTop + S(23), textW, titleH};
    out.gameStatusLabel = {textX, textTop + S(81) + titleGrew, textW, statusH};
    const int buttonsY = textTop + S(125) + grew;
    out.primaryButton = {textX, buttonsY, t.Button(LibraryText::PrimaryButton, S(152, 111)), S(44)};
    int controlsX = textX + std::max(S(164, 120), out.primaryButton.width + S(12));
    // An update on offer: the installed version's "Jugar" between the two.
    if (playInstalled) {
        out.playInstalledButton = {controlsX, buttonsY,
                                   t.Button(LibraryText::PlayInstalledButton, S(110, 96)), S(44)};
        controlsX = out.playInstalledButton.right() + S(12);
    }
    const int controlsW = t.Button(LibraryText::ControlsButton, S(132, 108));
    // Three buttons wider than the text column (narrow): the third starts a second row.
    if (playInstalled && controlsX + controlsW > textX + textW) {
        out.controlsButton = {textX, out.primaryButton.bottom() + S(10), controlsW, S(44)};
        return out.controlsButton.bottom() - textTop;
    }
    out.controlsButton = {controlsX, buttonsY, controlsW, S(44)};
    return out.primaryButton.bottom() - textTop;
}

// The settings and download views side by side with the list (wide): the settings' three
// buttons in a row.
int PlanWideSidePanel(const Scale& S, const Texts& t, int x, int y, int right, bool verify,
                      bool pauseShown, LibraryLayout& out) {
    const int sx = x + S(18);
    const int sw = right - x - S(36);
    const int gap = S(8);
    const int bw = std::min((sw - 2 * gap) / 3, S(134));
    out.settingsCaption = {sx, y + S(12), sw, S(29)};
    // A long finding of a check may need a second line: the buttons move down by it.
    const int hintH = t.Tall(LibraryText::SettingsHint, sw, S(24));
    const int by = y + S(76) + hintH - S(24);
    out.settingsHint = {sx, y + S(43), sw, hintH};
    out.languageButton = {sx, by, t.Button(LibraryText::LanguageButton, bw), S(34)};
    out.locationButton = {out.languageButton.right() + gap, by,
                          t.Button(LibraryText::LocationButton, bw), S(34)};
    out.uninstallButton = {out.locationButton.right() + gap, by,
                           t.Button(LibraryText::UninstallButton, bw), S(34)};
    // A row of its own under them, within the panel's least height.
    out.verifyButton = {};
    if (verify) {
        out.verifyButton = {sx, by + S(42), t.Button(LibraryText::VerifyButton, bw), S(34)};
    }
    const int settingsH = (verify ? out.verifyButton : out.uninstallButton).bottom() + S(14) - y;
    // A failure's message and cause take more than the one line of the stages: what follows
    // moves down.
    const int detailH = t.Tall(LibraryText::DownloadDetail, sw, S(22));
    const int captionH = t.Tall(LibraryText::DownloadCaption, sw - S(85), S(29));
    out.downloadDetail = {sx, y + S(12), sw, detailH};
    out.downloadCaption = {sx, y + detailH + S(16), sw - S(85), captionH};
    out.progressPercent = {sx + sw - S(69), y + detailH + S(16), S(69), S(30)};
    const int dy = y + detailH - S(22) + captionH - S(29);
    out.progressBar = {sx, dy + S(69), sw, S(24)};  // the bar is its middle 10
    out.pauseButton = {sx, dy + S(98), t.Button(LibraryText::PauseButton, S(120)), S(36)};
    out.cancelDownloadButton = {pauseShown ? out.pauseButton.right() + gap : sx, dy + S(98),
                                t.Button(LibraryText::CancelDownloadButton, S(157)), S(36)};
    return std::max({S(167), settingsH, out.cancelDownloadButton.bottom() + S(14) - y});
}

// The same views in a narrow column beside the list: everything stacked, the buttons as wide
// as the column.
int PlanNarrowSidePanel(const Scale& S, const Texts& t, int x, int y, int right, bool verify,
                        LibraryLayout& out) {
    const int sx = x + S(14);
    const int sw = right - x - S(28);
    const int gap = S(8);
    out.settingsCaption = {sx, y + S(12), sw, S(29)};
    out.settingsHint = {sx, y + S(41), sw, t.Tall(LibraryText::SettingsHint, sw, S(24))};
    int buttonY = out.settingsHint.bottom() + S(8);
    out.verifyButton = {};
    for (Box* button :
         {&out.languageButton, &out.locationButton, &out.uninstallButton, &out.verifyButton}) {
        if (button == &out.verifyButton && !verify) break;
        *button = {sx, buttonY, sw, S(34)};
        buttonY += S(34) + gap;
    }
    const int settingsH = buttonY - gap + S(14) - y;

    out.downloadDetail = {sx, y + S(12), sw, t.Tall(LibraryText::DownloadDetail, sw, S(22))};
    out.downloadCaption = {sx, out.downloadDetail.bottom() + S(4), sw,
                           t.Tall(LibraryText::DownloadCaption, sw, S(29))};
    const int barY = out.downloadCaption.bottom() + S(4);
    out.progressPercent = {sx + sw - S(56), barY, S(56), S(24)};
    out.progressBar = {sx, barY, sw - S(60), S(24)};
    out.pauseButton = {sx, barY + S(32), sw, S(36)};
    out.cancelDownloadButton = {sx, out.pauseButton.bottom() + gap, sw, S(36)};
    const int downloadH = out.cancelDownloadButton.bottom() + S(14) - y;
    return std::max(settingsH, downloadH);
}

// The notice under the list's caption, from `y` in a column `width` wide at `x`: its text,
// then "Reintentar" after a dot on the same line when both fit there, else on a line of its
// own. Its height.
int PlanNotice(const Scale& S, const Texts& t, int x, int y, int width, bool retry,
               LibraryLayout& out) {
    // The link's text sits within its focus ring and padding; on a line of its own they reach
    // into the panel's margin, so that its text lines up with the notice's.
    const int linkInset = S(3) + S(6);
    const int linkText = t.Width(LibraryText::RetryLink);
    const int linkW = linkText > 0 ? linkText + 2 * linkInset : S(80);
    const int rowH = S(26);
    const int textTop = y + S(3);  // level with the link's text
    const int oneLine = t.Width(LibraryText::Notice);
    const int dotW = S(16);
    // On one line the link's focus ring may reach over the dot's margin, never the dot.
    const int ringOverDot = S(3);
    if (retry && oneLine + dotW + linkW - ringOverDot <= width) {
        const int textW = oneLine > 0 ? oneLine + S(2) : width - dotW - linkW + ringOverDot;
        out.notice = {x, textTop, textW, t.Tall(LibraryText::Notice, textW, S(20))};
        out.noticeSeparator = {out.notice.right(), y, dotW, rowH};
        out.retryLink = {out.noticeSeparator.right() - ringOverDot, y, linkW, rowH};
        return std::max(rowH, out.notice.bottom() - y) + S(2);
    }
    out.notice = {x, textTop, width, t.Tall(LibraryText::Notice, width, S(20))};
    out.noticeSeparator = {};
    if (!retry) {
        out.retryLink = {};
        return out.notice.bottom() - y + S(4);
    }
    out.retryLink = {x - linkInset, out.notice.bottom(), linkW, rowH};
    return out.retryLink.bottom() - y + S(2);
}

void PlanLibraryPage(const LibraryLayoutInput& in, const Scale& S, const Texts& t, int left,
                     int right, int top, LibraryLayout& out) {
    const bool wide = out.wide;
    const int cw = right - left;
    const int bottom = in.height - S(21);

    // The card's text and cover.
    const int textX = left + S(34, 21);
    const int coverX = wide ? left + cw * 41 / 100 : right - S(128);
    const int coverW = wide ? cw - cw * 41 / 100 : S(128);
    const int textW = coverX - textX - S(3);
    out.largeTitleFont = wide && t.Width(LibraryText::GameTitleLarge) <= textW;
    LibraryLayout probe = out;
    const int block = PlanCardText(S, t, textX, textW, 0, in.playInstalled, probe);
    // The block as the card has always centred it: its buttons 18 below the middle band.
    const int centred = S(151) + (block - S(125) - S(44));
    const int cardMin = std::max(S(242, 207), block + S(24));
    const int cardMax = std::max(S(401, 252), cardMin);

    // The panels under the card: the list beside the settings, the list at least three rows
    // (or as many as there are games) and as tall as the side panel.
    const int itemH = S(60, 48);
    const int listFoot = S(15);
    out.listItemHeight = itemH;
    const int gap = S(16, 11);
    // Narrow, the side column gets a little more than half: the stage captions are long
    // single words in a bold face.
    const int sideW =
        wide ? std::min(cw - cw * 42 / 100 - S(16), S(620)) : (cw - gap) * 55 / 100;
    const int listW = cw - sideW - gap;
    const int x = left + listW + gap;
    // The list starts below its caption, which may need a second line in a narrow column,
    // and below the notice when there is one.
    const int captionH = t.Tall(LibraryText::LibraryCaption, listW - S(34), S(27));
    LibraryLayout notice;
    const int noticeH =
        in.notice ? PlanNotice(S, t, left + S(17), 0, listW - S(34), in.noticeRetry, notice) : 0;
    const int listTop = S(48, 38) + captionH - S(27) + noticeH;
    LibraryLayout side = out;
    const int sideH =
        wide ? PlanWideSidePanel(S, t, x, 0, right, in.verifyFiles, in.pauseShown, side)
             : PlanNarrowSidePanel(S, t, x, 0, right, in.verifyFiles, side);
    const int wanted = std::max(1, in.listItemCount);
    const int listMin = std::max(sideH, listTop + std::min(wanted, 3) * itemH + listFoot);
    const int listAll = std::max(sideH, listTop + wanted * itemH + listFoot);

    // The card takes what a list of every game leaves, within its limits; the list the rest.
    const int cardH = std::clamp(bottom - S(16) - top - listAll, cardMin, cardMax);
    out.hero = Span(left, top, right, top + cardH);
    out.coverPlacement = CoverPlacement::Place;
    out.coverArt = {coverX, top + 1, coverW - 1, cardH - 2};
    PlanCardText(S, t, textX, textW, top + (cardH - centred) / 2, in.playInstalled, out);

    const int panelTop = out.hero.bottom() + S(16);
    const int listPanelH = std::clamp(bottom - panelTop, listMin, listAll);
    const int rows = std::max(1, (listPanelH - listTop - listFoot) / itemH);
    out.listPanel = {left, panelTop, listW, listPanelH};
    out.libraryCaption = {left + S(17), panelTop + S(17, 10), listW - S(34), captionH};
    if (in.notice) {
        PlanNotice(S, t, left + S(17), out.libraryCaption.bottom(), listW - S(34), in.noticeRetry,
                   out);
    }
    out.gameList = {left + S(17), panelTop + listTop, listW - S(34), rows * itemH};

    out.sidePanel = {x, panelTop, right - x, sideH};
    if (wide) {
        PlanWideSidePanel(S, t, x, panelTop, right, in.verifyFiles, in.pauseShown, out);
    } else {
        PlanNarrowSidePanel(S, t, x, panelTop, right, in.verifyFiles, out);
    }
}

// A form page, the controls page or the upcoming page: one card whose parts follow each other
// down, each as tall as its text needs and never shorter than its own size.
void PlanOtherPage(const LibraryLayoutInput& in, const Scale& S, const Texts& t, int left,
                   int top, int cw, LibraryLayout& out) {
    const bool form = IsFormPage(in.page);
    const bool confirm = in.page == LibraryPage::InstallConfirm;
    const int pw = std::min(cw, form && out.wide ? S(1000) : S(710));
    const int px = left + S(23);
    int textW = pw - S(46);
    if (form && out.wide) textW = std::min(S(445), pw - S(46));

    // Each part at its own place on the card, moved down by what the parts above grew.
    int grown = 0;
    const auto place = [&](int at, int width, int least, int needed) {
        const Box box{px, top + S(at) + grown, width, std::max(S(least), needed)};
        grown += box.height - S(least);
        return box;
    };
    out.pageTitle = place(23, textW, 42, t.Height(LibraryText::PageTitle, textW));

    // The language options: two columns, or one where the longest label needs more than half.
    const int half = (textW - S(8)) / 2;
    const int optionNeeds = t.Width(LibraryText::LanguageOption) + S(44 + 2 * 3);
    out.languageColumns = optionNeeds > half ? 1 : 2;
    const int columns = out.languageColumns;
    const int optionW = columns == 2 ? half : textW;
    const int optionRows = std::max(1, (in.languageOptionCount + columns - 1) / columns);

    int cardH = S(300);
    if (in.page == LibraryPage::Controls) {
        out.controlsText = place(81, textW, 132, t.Height(LibraryText::ControlsText, textW));
        out.pageCancelButton = place(223, t.Button(LibraryText::PageCancelButton, S(177)), 42, 0);
        cardH = std::max(S(300), out.pageCancelButton.bottom() + S(23) - top);
    } else if (in.page == LibraryPage::Upcoming) {
        out.pageText = place(78, textW, 68, t.Height(LibraryText::PageText, textW));
        cardH = S(300) + grown;
    } else {
        if (confirm) {
            out.folderCaption = place(82, textW, 24, 0);
            out.pageText = place(110, textW, 56, t.Height(LibraryText::PageText, textW));
            out.spaceInfo = place(172, textW, 41, t.Height(LibraryText::SpaceInfo, textW));
            out.locationButton =
                place(215, std::min(t.Button(LibraryText::LocationButton, S(182)), textW), 36, 0);
        } else {
            out.pageText = place(78, textW, 68, t.Height(LibraryText::PageText, textW));
        }
        out.languageCaption = place(confirm ? 265 : 146, textW, 24, 0);
        const int optionsY = top + S(confirm ? 294 : 175) + grown;
        for (int i = 0; i < libraryLanguageOptions; ++i) {
            out.languageOptions[static_cast<std::size_t>(i)] = {
                px + (optionW + S(8)) * (i % columns), optionsY + S(40) * (i / columns), optionW,
                S(36)};
        }
        const int confirmY = top + S((confirm ? 308 : 189) + optionRows * 40) + grown;
        out.confirmButton = {px, confirmY, t.Button(LibraryText::ConfirmButton, S(190)), S(42)};
        out.pageCancelButton = {out.confirmButton.right() + S(12), confirmY,
                                t.Button(LibraryText::PageCancelButton, S(105)), S(42)};
        cardH = S((confirm ? 368 : 249) + optionRows * 40) + grown;
    }
    out.sidePanel = {left, top, pw, cardH};
    if (form && out.wide) {
        out.coverPlacement = CoverPlacement::Place;
        out.coverArt = {left + textW + S(43), top + 1, pw - textW - S(44), cardH - S(2)};
    } else if (form) {
        out.coverPlacement = CoverPlacement::Hide;
    }
}

}  // namespace

LibraryLayout PlanLibrary(const LibraryLayoutInput& in) noexcept {
    LibraryLayout out;
    // A minimised window reports an empty client area: nothing sensible to place.
    if (in.width <= 0 || in.height <= 0) return out;
    out.laidOut = true;

    const Scale s(in.dpi, false);
    // The content grows with the window; past a reading width the list takes the rest.
    const int cw = std::max(1, in.width - 2 * s(24));
    const int left = (in.width - cw) / 2;
    const int right = left + cw;
    out.wide = cw >= s(770);
    const Scale S(in.dpi, out.wide);
    const Texts texts(in.measure, S);

    PlanHeader(in, S, texts, left, right, out);
    const int top = out.header.bottom() + S(23);
    if (in.page == LibraryPage::Library) {
        PlanLibraryPage(in, S, texts, left, right, top, out);
    } else {
        PlanOtherPage(in, S, texts, left, top, cw, out);
    }
    return out;
}

}  // namespace talvoren
