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

Box Span(int left, int top, int right, int bottom) { return {left, top, right - left, bottom - top}; }

void PlanLibraryPage(const LibraryLayoutInput& in, const Scale& S, int left, int right, int top,
                     LibraryLayout& out) {
    const bool wide = out.wide;
    const int cw = right - left;
    const int H = in.height;

    const int panelH0 = S(167, 142);
    const int below = wide ? 0 : panelH0 + S(11);
    const int itemH = S(60, 48);
    const int listTop = S(48, 38);
    const int rows = std::clamp(in.listItemCount, 1, 3);
    const int fit = (H - S(242, 207) - (S(21) + S(16)) - S(15) - listTop - below - top) / itemH;
    const int shown = std::min(rows, std::max(1, fit));
    const int listH = shown * itemH;
    const int panelH = listH + S(15) + listTop;
    out.listItemHeight = itemH;

    const int base = wide ? std::max(panelH, panelH0) : panelH + below;
    const int room = H - base - (S(21) + S(16)) - top;
    const int cardH = std::clamp(room, S(242, 207), S(401, 252));
    out.hero = Span(left, top, right, top + cardH);

    const int textX = left + S(34, 21);
    const int coverX = wide ? left + cw * 41 / 100 : right - S(128);
    const int coverW = wide ? cw - cw * 41 / 100 : S(128);
    out.coverPlacement = CoverPlacement::Place;
    out.coverArt = {coverX, top + 1, coverW - 1, cardH - 2};
    const int textW = coverX - textX - S(3);

    const int textTop = top + (cardH - S(151)) / 2;
    out.largeTitleFont = wide;
    out.genreLabel = {textX, textTop, textW, S(23)};
    out.gameTitleLabel = {textX, textTop + S(23), textW, S(57)};
    out.gameStatusLabel = {textX, textTop + S(81), textW, S(39)};
    out.primaryButton = {textX, textTop + S(125), S(152, 111), S(44)};
    out.controlsButton = {textX + S(164, 120), textTop + S(125), S(132, 108), S(44)};

    const int panelTop = out.hero.bottom() + S(16);
    const int panelW = wide ? cw * 42 / 100 : cw;
    out.listPanel = {left, panelTop, panelW, panelH};
    out.libraryCaption = {left + S(17), panelTop + S(17, 10), panelW - S(34), S(27)};
    out.gameList = {left + S(17), panelTop + listTop, panelW - S(34), listH};

    const int x = wide ? out.listPanel.right() + S(16) : left;
    const int y = wide ? panelTop : out.listPanel.bottom() + S(11);
    out.sidePanel = Span(x, y, right, y + panelH0);
    const int sx = x + S(18);
    const int sw = right - x - S(36);
    const int gap = S(8);
    const int bw = std::min((sw - 2 * gap) / 3, S(134));
    out.settingsCaption = {sx, y + S(12), sw, S(29)};
    out.settingsHint = {sx, y + S(43), sw, S(24)};
    out.languageButton = {sx, y + S(76), bw, S(34)};
    out.locationButton = {sx + bw + gap, y + S(76), bw, S(34)};
    out.uninstallButton = {sx + 2 * (bw + gap), y + S(76), bw, S(34)};
    out.downloadDetail = {sx, y + S(12), sw, S(22)};
    out.downloadCaption = {sx, y + S(38), sw - S(85), S(29)};
    out.progressPercent = {sx + sw - S(69), y + S(38), S(69), S(30)};
    out.progressBar = {sx, y + S(76), sw, S(10)};
    out.cancelDownloadButton = {sx, y + S(98), S(157), S(36)};
}

void PlanOtherPage(const LibraryLayoutInput& in, const Scale& S, int left, int top,
                   int cw, LibraryLayout& out) {
    const bool form = IsFormPage(in.page);
    const bool confirm = in.page == LibraryPage::InstallConfirm;
    const int pw = std::min(cw, form && out.wide ? S(1000) : S(710));
    const int optionRows = std::max(1, (in.languageOptionCount + 1) / 2);
    const int cardH = form ? S((confirm ? 368 : 249) + optionRows * 40) : S(300);
    out.sidePanel = {left, top, pw, cardH};

    const int px = left + S(23);
    int textW = pw - S(46);
    if (form && out.wide) {
        textW = std::min(S(445), pw - S(46));
        out.coverPlacement = CoverPlacement::Place;
        out.coverArt = {left + textW + S(43), top + 1, pw - textW - S(44), cardH - S(2)};
    } else if (form) {
        out.coverPlacement = CoverPlacement::Hide;
    }

    out.pageTitle = {px, top + S(23), textW, S(42)};
    out.folderCaption = {px, top + S(82), textW, S(24)};
    out.pageText = {px, top + S(confirm ? 110 : 78), textW, S(confirm ? 56 : 68)};
    out.spaceInfo = {px, top + S(172), textW, S(41)};
    out.locationButton = {px, top + S(215), std::min(S(182), textW), S(36)};
    out.languageCaption = {px, top + S(confirm ? 265 : 146), textW, S(24)};
    const int half = (textW - S(8)) / 2;
    for (int i = 0; i < libraryLanguageOptions; ++i) {
        out.languageOptions[static_cast<std::size_t>(i)] = {
            px + (half + S(8)) * (i % 2), top + S((confirm ? 294 : 175) + (i / 2) * 40), half,
            S(36)};
    }
    const int confirmY = (confirm ? 308 : 189) + optionRows * 40;
    out.confirmButton = {px, top + S(confirmY), S(190), S(42)};
    if (in.page == LibraryPage::Controls) {
        out.controlsText = {px, top + S(81), textW, S(132)};
        out.pageCancelButton = {px, top + S(223), S(177), S(42)};
    } else {
        out.pageCancelButton = {px + S(202), top + S(confirmY), S(105), S(42)};
    }
}

}  // namespace

LibraryLayout PlanLibrary(const LibraryLayoutInput& in) noexcept {
    LibraryLayout out;
    // A minimised window reports an empty client area: nothing sensible to place.
    if (in.width <= 0 || in.height <= 0) return out;
    out.laidOut = true;

    const Scale s(in.dpi, false);
    const int cw = std::min(std::max(1, in.width - 2 * s(24)), s(1360));
    const int left = (in.width - cw) / 2;
    const int right = left + cw;
    out.wide = cw >= s(770);
    const Scale S(in.dpi, out.wide);

    out.header = {0, 0, in.width, S(74, 102)};
    out.brandIcon = {left, S(21), S(29), S(29)};
    out.brandTitle = {left + S(40), S(24), S(178), S(30)};
    out.backButton = {right - S(170, 148), S(21), S(170, 148), S(34)};
    const int tabsX = out.wide ? left + S(228) : left;
    const int tabsY = S(17, 63);
    out.libraryTab = {tabsX, tabsY, S(109), S(39)};
    out.upcomingTab = {tabsX + S(119), tabsY, S(179), S(39)};
    const int top = out.header.bottom() + S(23);

    if (in.page == LibraryPage::Library) {
        PlanLibraryPage(in, S, left, right, top, out);
    } else {
        PlanOtherPage(in, S, left, top, cw, out);
    }
    return out;
}

}  // namespace talvoren
