// The library's layout rules, checked against values worked out by hand for a few client
// sizes, pages and DPIs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "library/library_layout.h"

namespace talvoren {
namespace {

LibraryLayout Plan(int width, int height, unsigned dpi, LibraryPage page, int items = 1,
                   int options = 0) {
    return PlanLibrary({width, height, dpi, page, items, options});
}

TEST(LibraryLayout, WideLibraryPageAtNinetySix) {
    const LibraryLayout l = Plan(1000, 800, 96, LibraryPage::Library, 1);
    ASSERT_TRUE(l.laidOut);
    EXPECT_TRUE(l.wide);
    EXPECT_EQ(l.header, (Box{0, 0, 1000, 74}));
    EXPECT_EQ(l.brandIcon, (Box{24, 21, 29, 29}));
    EXPECT_EQ(l.brandTitle, (Box{64, 24, 178, 30}));
    EXPECT_EQ(l.backButton, (Box{806, 21, 170, 34}));
    EXPECT_EQ(l.libraryTab, (Box{252, 17, 109, 39}));
    EXPECT_EQ(l.upcomingTab, (Box{371, 17, 179, 39}));
    // One game: one row; the tall window gives the card its maximum height.
    EXPECT_EQ(l.listItemHeight, 60);
    EXPECT_EQ(l.hero, (Box{24, 97, 952, 401}));
    EXPECT_EQ(l.coverPlacement, CoverPlacement::Place);
    EXPECT_EQ(l.coverArt, (Box{414, 98, 561, 399}));
    EXPECT_TRUE(l.largeTitleFont);
    EXPECT_EQ(l.genreLabel, (Box{58, 222, 353, 23}));
    EXPECT_EQ(l.gameTitleLabel, (Box{58, 245, 353, 57}));
    EXPECT_EQ(l.gameStatusLabel, (Box{58, 303, 353, 39}));
    EXPECT_EQ(l.primaryButton, (Box{58, 347, 152, 44}));
    EXPECT_EQ(l.controlsButton, (Box{222, 347, 132, 44}));
    // The list panel is as tall as the settings beside it.
    EXPECT_EQ(l.listPanel, (Box{24, 514, 399, 167}));
    EXPECT_EQ(l.libraryCaption, (Box{41, 531, 365, 27}));
    EXPECT_EQ(l.gameList, (Box{41, 562, 365, 60}));
    EXPECT_EQ(l.sidePanel, (Box{439, 514, 537, 167}));
    EXPECT_EQ(l.settingsCaption, (Box{457, 526, 501, 29}));
    EXPECT_EQ(l.settingsHint, (Box{457, 557, 501, 24}));
    EXPECT_EQ(l.languageButton, (Box{457, 590, 134, 34}));
    EXPECT_EQ(l.locationButton, (Box{599, 590, 134, 34}));
    EXPECT_EQ(l.uninstallButton, (Box{741, 590, 134, 34}));
    EXPECT_EQ(l.downloadDetail, (Box{457, 526, 501, 22}));
    EXPECT_EQ(l.downloadCaption, (Box{457, 552, 416, 29}));
    EXPECT_EQ(l.progressPercent, (Box{889, 552, 69, 30}));
    EXPECT_EQ(l.progressBar, (Box{457, 583, 501, 24}));  // room for the focus ring
    EXPECT_EQ(l.pauseButton, (Box{457, 612, 120, 36}));
    EXPECT_EQ(l.cancelDownloadButton, (Box{585, 612, 157, 36}));
}

// Inside its panel and clear of the others: what every narrow library page must keep.
void ExpectInside(const Box& inner, const Box& outer, const char* what) {
    EXPECT_GE(inner.x, outer.x) << what;
    EXPECT_GE(inner.y, outer.y) << what;
    EXPECT_LE(inner.right(), outer.right()) << what;
    EXPECT_LE(inner.bottom(), outer.bottom()) << what;
}

TEST(LibraryLayout, NarrowLibraryPagePutsTheSettingsInAColumnBesideTheList) {
    const LibraryLayout l = Plan(500, 700, 96, LibraryPage::Library, 5);
    EXPECT_FALSE(l.wide);
    EXPECT_EQ(l.header, (Box{0, 0, 500, 102}));
    EXPECT_EQ(l.backButton, (Box{328, 21, 148, 34}));
    EXPECT_EQ(l.libraryTab, (Box{24, 63, 109, 39}));
    EXPECT_EQ(l.upcomingTab, (Box{143, 63, 179, 39}));
    EXPECT_EQ(l.listItemHeight, 48);
    EXPECT_FALSE(l.largeTitleFont);
    EXPECT_EQ(l.hero.y, 125);
    EXPECT_EQ(l.coverArt.width, 127);
    EXPECT_EQ(l.listPanel.y, l.hero.bottom() + 16);
    EXPECT_EQ(l.sidePanel.y, l.listPanel.y);
    EXPECT_EQ(l.sidePanel.x, l.listPanel.right() + 11);
    EXPECT_EQ(l.sidePanel.right(), 476);
    EXPECT_GE(l.gameList.height, 3 * 48) << "three of five rows at least";
    EXPECT_EQ(l.gameList.height % 48, 0) << "whole rows";
    ExpectInside(l.gameList, l.listPanel, "list");
    for (const auto& [box, what] :
         {std::pair{l.settingsCaption, "settings caption"}, std::pair{l.settingsHint, "hint"},
          std::pair{l.languageButton, "language"}, std::pair{l.locationButton, "location"},
          std::pair{l.uninstallButton, "uninstall"}, std::pair{l.downloadDetail, "detail"},
          std::pair{l.downloadCaption, "caption"}, std::pair{l.progressBar, "bar"},
          std::pair{l.progressPercent, "percent"}, std::pair{l.pauseButton, "pause"},
          std::pair{l.cancelDownloadButton, "cancel"}}) {
        ExpectInside(box, l.sidePanel, what);
    }
    // The download's two buttons one under the other.
    EXPECT_EQ(l.cancelDownloadButton.y, l.pauseButton.bottom() + 8);
    // The settings' buttons one under another, as wide as the column.
    EXPECT_EQ(l.locationButton.y, l.languageButton.bottom() + 8);
    EXPECT_EQ(l.uninstallButton.y, l.locationButton.bottom() + 8);
    EXPECT_EQ(l.languageButton.width, l.sidePanel.width - 28);
    EXPECT_LE(l.listPanel.bottom(), 700 - 21);
}

TEST(LibraryLayout, TheListTakesTheHeightTheWindowHas) {
    struct Case {
        const char* what;
        int width, height;
        unsigned dpi;
        int games;
        int rowsAtLeast;
    };
    // The smallest library window's client area (470 × 690 less its frame), a usual one, a
    // maximised one, a tall one; at 96 and at 144 DPI.
    for (const Case& c : {Case{"minimum", 454, 651, 96, 5, 3}, Case{"usual", 1164, 721, 96, 5, 3},
                          Case{"maximised", 1920, 1017, 96, 5, 5},
                          Case{"maximised, many games", 1920, 1017, 96, 30, 6},
                          Case{"minimum at 144", 681, 977, 144, 5, 3},
                          Case{"maximised at 144", 1920, 1017, 144, 5, 3}}) {
        SCOPED_TRACE(c.what);
        const LibraryLayout l = Plan(c.width, c.height, c.dpi, LibraryPage::Library, c.games);
        const int rows = l.gameList.height / l.listItemHeight;
        EXPECT_GE(rows, c.rowsAtLeast);
        EXPECT_LE(rows, c.games) << "no room for rows that do not exist";
        EXPECT_LE(l.listPanel.bottom(), c.height - ScaleRounded(21, c.dpi)) << "within the window";
        if (c.games > rows) {
            // More games than rows: the panel reaches down to the window's margin.
            EXPECT_GT(l.listPanel.bottom() + l.listItemHeight, c.height - ScaleRounded(21, c.dpi));
        }
    }
}

TEST(LibraryLayout, WidthAndHeightLimits) {
    // Content exactly 770 wide is the wide variant; 769 is not.
    EXPECT_TRUE(Plan(818, 800, 96, LibraryPage::Library).wide);
    EXPECT_FALSE(Plan(817, 800, 96, LibraryPage::Library).wide);
    // A very wide window: the content grows with it, the settings stop at a reading width and
    // the list takes the rest.
    const LibraryLayout wide = Plan(2000, 800, 96, LibraryPage::Library);
    EXPECT_EQ(wide.hero.x, 24);
    EXPECT_EQ(wide.hero.width, 1952);
    EXPECT_EQ(wide.sidePanel.width, 620);
    EXPECT_EQ(wide.listPanel.width, 1952 - 620 - 16);
    // A short window: the card keeps its minimum, the list one row.
    const LibraryLayout shortWindow = Plan(500, 500, 96, LibraryPage::Library, 3);
    EXPECT_EQ(shortWindow.hero.height, 207);
    EXPECT_GE(shortWindow.gameList.height, 48);
    // A minimised window: nothing is laid out.
    EXPECT_FALSE(Plan(0, 0, 96, LibraryPage::Library).laidOut);
    EXPECT_FALSE(Plan(0, 500, 96, LibraryPage::Language, 1, 3).laidOut);
}

TEST(LibraryLayout, WideLibraryPageAtOneHundredFortyFour) {
    const LibraryLayout l = Plan(1500, 1100, 144, LibraryPage::Library, 3);
    EXPECT_TRUE(l.wide);
    EXPECT_EQ(l.header, (Box{0, 0, 1500, 111}));
    EXPECT_EQ(l.listItemHeight, 90);
    EXPECT_EQ(l.hero, (Box{36, 146, 1428, 533}));
    EXPECT_EQ(l.coverArt, (Box{621, 147, 842, 531}));
    EXPECT_EQ(l.primaryButton, (Box{87, 487, 228, 66}));
    EXPECT_EQ(l.controlsButton, (Box{333, 487, 198, 66}));
    EXPECT_EQ(l.listPanel, (Box{36, 703, 599, 365}));
    EXPECT_EQ(l.gameList, (Box{62, 775, 548, 270}));
    EXPECT_EQ(l.sidePanel, (Box{659, 703, 805, 251}));
    EXPECT_EQ(l.languageButton, (Box{686, 817, 201, 51}));
}

// Texts of given sizes: a wide font, or a long title.
class GivenTexts final : public LibraryTextMeasure {
public:
    int width = 0;        // every text on one line
    int lineHeight = 30;  // wrapped texts: lines of this height
    int Width(LibraryText) const override { return width; }
    int Height(LibraryText, int wrapAt) const override {
        return lineHeight * std::max(1, (width + wrapAt - 1) / wrapAt);
    }
};

TEST(LibraryLayout, ControlsGrowForTheirTexts) {
    // Wider than any button's own size and than the card's text column.
    GivenTexts texts;
    for (const unsigned dpi : {96u, 192u}) {
        SCOPED_TRACE(dpi);
        texts.width = ScaleRounded(460, dpi);
        const int padded = texts.width + ScaleRounded(30, dpi);
        LibraryLayoutInput in{ScaleRounded(1200, dpi), ScaleRounded(800, dpi), dpi,
                              LibraryPage::Library, 3, 0, &texts};
        const LibraryLayout l = PlanLibrary(in);
        for (const Box& button : {l.libraryTab, l.upcomingTab, l.backButton, l.primaryButton,
                                  l.controlsButton, l.cancelDownloadButton}) {
            EXPECT_GE(button.width, padded);
        }
        EXPECT_GE(l.upcomingTab.x, l.libraryTab.right()) << "the tabs do not overlap";
        EXPECT_GE(l.controlsButton.x, l.primaryButton.right());
        EXPECT_GE(l.brandTitle.width, texts.width);
        EXPECT_GE(l.libraryTab.x, l.brandTitle.right()) << "the brand is not covered";
        EXPECT_FALSE(l.largeTitleFont) << "the large title does not fit: the smaller one";
        // The status wraps: the buttons move down and the card keeps them.
        EXPECT_GE(l.primaryButton.y, l.gameStatusLabel.bottom());
        EXPECT_LE(l.primaryButton.bottom(), l.hero.bottom());

        in.page = LibraryPage::InstallConfirm;
        in.languageOptionCount = 3;
        const LibraryLayout form = PlanLibrary(in);
        EXPECT_GE(form.pageTitle.height, 2 * texts.lineHeight) << "a long title takes two lines";
        EXPECT_GE(form.folderCaption.y, form.pageTitle.bottom()) << "what follows moves down";
        EXPECT_EQ(form.languageColumns, 1) << "the options' labels need the whole card";
        EXPECT_EQ(form.languageOptions[1].x, form.languageOptions[0].x);
        EXPECT_GE(form.confirmButton.y, form.languageOptions[2].bottom());
        EXPECT_GE(form.confirmButton.width, padded);
        EXPECT_GE(form.pageCancelButton.x, form.confirmButton.right());
        EXPECT_LE(form.confirmButton.bottom(), form.sidePanel.bottom()) << "the card grew";
    }
}

TEST(LibraryLayout, FormPagesAndTheOptionGrid) {
    const LibraryLayout three = Plan(1000, 800, 96, LibraryPage::InstallConfirm, 1, 3);
    EXPECT_EQ(three.hero, Box{});
    EXPECT_EQ(three.listPanel, Box{});
    EXPECT_EQ(three.sidePanel, (Box{24, 97, 952, 448}));
    EXPECT_EQ(three.coverPlacement, CoverPlacement::Place);
    EXPECT_EQ(three.coverArt, (Box{512, 98, 463, 446}));
    EXPECT_EQ(three.pageTitle, (Box{47, 120, 445, 42}));
    EXPECT_EQ(three.folderCaption, (Box{47, 179, 445, 24}));
    EXPECT_EQ(three.pageText, (Box{47, 207, 445, 56}));
    EXPECT_EQ(three.spaceInfo, (Box{47, 269, 445, 41}));
    EXPECT_EQ(three.locationButton, (Box{47, 312, 182, 36}));
    EXPECT_EQ(three.languageCaption, (Box{47, 362, 445, 24}));
    EXPECT_EQ(three.languageOptions[0], (Box{47, 391, 218, 36}));
    EXPECT_EQ(three.languageOptions[1], (Box{273, 391, 218, 36}));
    EXPECT_EQ(three.languageOptions[2], (Box{47, 431, 218, 36}));
    EXPECT_EQ(three.confirmButton, (Box{47, 485, 190, 42}));
    EXPECT_EQ(three.pageCancelButton, (Box{249, 485, 105, 42}));

    const LibraryLayout eight = Plan(1000, 800, 96, LibraryPage::InstallConfirm, 1, 8);
    EXPECT_EQ(eight.sidePanel.height, 528);
    EXPECT_EQ(eight.languageOptions[7], (Box{273, 511, 218, 36}));
    EXPECT_EQ(eight.confirmButton.y, 565);

    const LibraryLayout narrow = Plan(500, 700, 96, LibraryPage::Language, 1, 3);
    EXPECT_EQ(narrow.coverPlacement, CoverPlacement::Hide);
    EXPECT_EQ(narrow.sidePanel, (Box{24, 125, 452, 329}));
    EXPECT_EQ(narrow.pageText, (Box{47, 203, 406, 68}));
    EXPECT_EQ(narrow.languageCaption, (Box{47, 271, 406, 24}));
    EXPECT_EQ(narrow.languageOptions[1], (Box{254, 300, 199, 36}));
    EXPECT_EQ(narrow.confirmButton, (Box{47, 394, 190, 42}));
    EXPECT_EQ(narrow.pageCancelButton, (Box{249, 394, 105, 42}));

    const LibraryLayout controls = Plan(1000, 800, 96, LibraryPage::Controls);
    EXPECT_EQ(controls.coverPlacement, CoverPlacement::Leave);
    EXPECT_EQ(controls.sidePanel, (Box{24, 97, 710, 300}));
    EXPECT_EQ(controls.controlsText, (Box{47, 178, 664, 132}));
    EXPECT_EQ(controls.pageCancelButton, (Box{47, 320, 177, 42}));
}

// The notice's text and its link, measured as given; every other text at the layout's own
// sizes.
class NoticeTexts final : public LibraryTextMeasure {
public:
    int notice = 0;  // on one line
    int link = 0;
    int lineHeight = 19;
    int Width(LibraryText text) const override {
        return text == LibraryText::Notice ? notice : text == LibraryText::RetryLink ? link : 0;
    }
    int Height(LibraryText text, int wrapAt) const override {
        if (text != LibraryText::Notice) return 0;
        return lineHeight * std::max(1, (notice + wrapAt - 1) / wrapAt);
    }
};

TEST(LibraryLayout, TheNoticeTakesARowBetweenTheCaptionAndTheList) {
    NoticeTexts texts;
    texts.notice = 230;
    texts.link = 62;
    LibraryLayoutInput in{1000, 800, 96, LibraryPage::Library, 1, 0, &texts, true, true};
    const LibraryLayout l = PlanLibrary(in);
    // Text, dot and link on the caption's next line; the link's text level with the notice's
    // and its focus ring reaching back over the dot's margin, not over the dot.
    EXPECT_EQ(l.listPanel, (Box{24, 514, 399, 167})) << "the panel as without a notice";
    EXPECT_EQ(l.libraryCaption, (Box{41, 531, 365, 27}));
    EXPECT_EQ(l.notice, (Box{41, 561, 232, 20}));
    EXPECT_EQ(l.noticeSeparator, (Box{273, 558, 16, 26}));
    EXPECT_EQ(l.retryLink, (Box{286, 558, 80, 26}));
    EXPECT_EQ(l.gameList, (Box{41, 590, 365, 60})) << "the list 28 lower";

    // Without "Reintentar": the text alone, the list closer.
    in.noticeRetry = false;
    const LibraryLayout alone = PlanLibrary(in);
    EXPECT_EQ(alone.notice, (Box{41, 561, 365, 20}));
    EXPECT_EQ(alone.retryLink, Box{});
    EXPECT_EQ(alone.noticeSeparator, Box{});
    EXPECT_EQ(alone.gameList.y, 589);
}

TEST(LibraryLayout, TheNoticeFitsItsColumnAtEveryDpiWideAndNarrow) {
    struct Case {
        const char* what;
        int width, height;  // at 96 DPI
        int notice, link;   // the texts' widths at 96 DPI
        bool sameLine;
    };
    const Case cases[] = {
        {"wide, one line", 1180, 760, 240, 70, true},
        {"wide, a long text", 1180, 760, 400, 70, false},
        {"smallest window", 454, 651, 240, 70, false},
        {"smallest window, short text", 454, 651, 40, 70, true},
    };
    for (const unsigned dpi : {96u, 120u, 144u, 192u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(dpi));
            NoticeTexts texts;
            texts.notice = ScaleRounded(c.notice, dpi);
            texts.link = ScaleRounded(c.link, dpi);
            texts.lineHeight = ScaleRounded(19, dpi);
            LibraryLayoutInput in{ScaleRounded(c.width, dpi), ScaleRounded(c.height, dpi), dpi,
                                  LibraryPage::Library, 4, 0, &texts, false, false};
            const LibraryLayout plain = PlanLibrary(in);
            in.notice = in.noticeRetry = true;
            const LibraryLayout l = PlanLibrary(in);
            // Under the caption, over the list, within the caption's column.
            EXPECT_GE(l.notice.y, l.libraryCaption.bottom());
            EXPECT_GE(l.notice.x, l.libraryCaption.x);
            EXPECT_LE(l.notice.right(), l.libraryCaption.right());
            EXPECT_GE(l.notice.height, texts.Height(LibraryText::Notice, l.notice.width));
            EXPECT_LE(l.retryLink.bottom(), l.gameList.y);
            EXPECT_LE(l.notice.bottom(), l.gameList.y);
            // The link's text (inside its ring and padding) fits it, and the link its panel.
            const int inset = ScaleRounded(3, dpi) + ScaleRounded(6, dpi);
            EXPECT_GE(l.retryLink.width - 2 * inset, texts.link);
            ExpectInside(l.retryLink, l.listPanel, "link");
            ExpectInside(l.gameList, l.listPanel, "list");
            if (c.sameLine) {
                EXPECT_EQ(l.notice.height, std::max(texts.lineHeight, ScaleRounded(20, dpi)));
                EXPECT_EQ(l.retryLink.y, l.libraryCaption.bottom());
                EXPECT_GE(l.noticeSeparator.x, l.notice.right());
                EXPECT_GT(l.retryLink.x, l.noticeSeparator.x);
            } else {
                EXPECT_GE(l.retryLink.y, l.notice.bottom()) << "a line of its own";
                EXPECT_EQ(l.noticeSeparator, Box{});
                EXPECT_EQ(l.retryLink.x + inset, l.notice.x)
                    << "its text under the notice's";
            }
            // The list gives the notice its room: it starts lower in its panel (the card may
            // give way) and keeps whole rows.
            EXPECT_GT(l.gameList.y - l.listPanel.y, plain.gameList.y - plain.listPanel.y);
            EXPECT_GE(l.gameList.height, l.listItemHeight);
            EXPECT_EQ(l.gameList.height % l.listItemHeight, 0);
            EXPECT_LE(l.listPanel.bottom(), in.height - ScaleRounded(21, dpi));
        }
    }
}

}  // namespace
}  // namespace talvoren

namespace talvoren {
namespace {

// Button texts about as wide as Segoe UI draws them at 96 DPI, scaled.
class ButtonTexts final : public LibraryTextMeasure {
public:
    explicit ButtonTexts(unsigned dpi) : dpi_(dpi) {}
    int Width(LibraryText text) const override {
        switch (text) {
        case LibraryText::PrimaryButton: return ScaleRounded(72, dpi_);         // "Actualizar"
        case LibraryText::PlayInstalledButton: return ScaleRounded(34, dpi_);   // "Jugar"
        case LibraryText::ControlsButton: return ScaleRounded(62, dpi_);        // "Controles"
        case LibraryText::VerifyButton: return ScaleRounded(118, dpi_);  // "Verificar archivos"
        default: return 0;
        }
    }
    int Height(LibraryText, int) const override { return 0; }

private:
    unsigned dpi_;
};

// The update offer's three card buttons within the card's text column at every size: in one
// row where they fit, the third on a row of its own where they do not, never over each other
// or the cover; and the wide layout as it was.
TEST(LibraryLayout, TheUpdateOffersThreeButtonsThatStayInTheTextColumn) {
    for (const unsigned dpi : {96u, 144u, 192u}) {
        for (const int width : {454, 600, 1164}) {
            SCOPED_TRACE(std::to_string(dpi) + " dpi, " + std::to_string(width));
            const ButtonTexts texts(dpi);
            LibraryLayoutInput in{ScaleRounded(width, dpi), ScaleRounded(650, dpi), dpi,
                                  LibraryPage::Library, 4, 0, &texts};
            in.playInstalled = true;
            const LibraryLayout l = PlanLibrary(in);
            const int columnEnd = l.coverArt.x;
            for (const Box& button : {l.primaryButton, l.playInstalledButton, l.controlsButton}) {
                EXPECT_LE(button.right(), columnEnd);
                EXPECT_LE(button.bottom(), l.hero.bottom()) << "the card holds them";
                EXPECT_GE(button.y, l.gameStatusLabel.bottom());
            }
            EXPECT_GE(l.playInstalledButton.x, l.primaryButton.right());
            EXPECT_EQ(l.playInstalledButton.y, l.primaryButton.y);
            const bool oneRow = l.controlsButton.y == l.primaryButton.y;
            if (oneRow) {
                EXPECT_GE(l.controlsButton.x, l.playInstalledButton.right());
            } else {
                EXPECT_GE(l.controlsButton.y, l.primaryButton.bottom()) << "a row of its own";
                EXPECT_EQ(l.controlsButton.x, l.primaryButton.x);
            }
            if (width == 454) EXPECT_FALSE(oneRow) << "the narrowest: they do not fit one row";
            if (l.wide) EXPECT_TRUE(oneRow);
            if (!l.wide) continue;
            // Wide: the same places as before the second row existed.
            in.playInstalled = false;
            const LibraryLayout without = PlanLibrary(in);
            EXPECT_EQ(l.primaryButton, without.primaryButton);
            EXPECT_EQ(l.hero, without.hero);
        }
    }
}

// "Verificar archivos" under the settings' buttons, inside the side panel; wide, within the
// panel's least height (nothing else moves); narrow, a fourth button of the column.
TEST(LibraryLayout, TheVerifyButtonTakesARowOfTheSettings) {
    for (const unsigned dpi : {96u, 192u}) {
        for (const int width : {454, 1164}) {
            SCOPED_TRACE(std::to_string(dpi) + " dpi, " + std::to_string(width));
            const ButtonTexts texts(dpi);
            LibraryLayoutInput in{ScaleRounded(width, dpi), ScaleRounded(700, dpi), dpi,
                                  LibraryPage::Library, 4, 0, &texts};
            const LibraryLayout without = PlanLibrary(in);
            EXPECT_EQ(without.verifyButton, Box{}) << "not asked for: not placed";
            in.verifyFiles = true;
            const LibraryLayout l = PlanLibrary(in);
            ExpectInside(l.verifyButton, l.sidePanel, "verify");
            EXPECT_GE(l.verifyButton.y, l.uninstallButton.bottom() + ScaleRounded(8, dpi));
            EXPECT_GE(l.verifyButton.width, texts.Width(LibraryText::VerifyButton));
            EXPECT_EQ(l.verifyButton.x, l.languageButton.x);
            EXPECT_EQ(l.uninstallButton, without.uninstallButton);
            if (l.wide) {
                EXPECT_EQ(l.sidePanel, without.sidePanel) << "within the panel's least height";
                EXPECT_EQ(l.hero, without.hero);
            } else {
                EXPECT_EQ(l.verifyButton.width, l.uninstallButton.width);
            }
        }
    }
}

}  // namespace
}  // namespace talvoren
