// The library's theme read back from the real window: the window is painted, copied from the
// screen and sampled at points worked out from the layout. Runs at the prefix's DPI, and again
// in a child process at 144 DPI.
#include <gtest/gtest.h>

#include <windows.h>

#include <array>

#include "app/client_entry.h"
#include "app/desktop_window.h"
#include "page-shots/scripted_install.h"
#include "support/library_games.h"
#include "support/main_window.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

// The client area as the screen shows it.
class Capture {
public:
    explicit Capture(HWND window) {
        RECT client{};
        GetClientRect(window, &client);
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        const UniqueScreenDc screen(GetDC(nullptr));
        memory_.reset(CreateCompatibleDC(screen.get()));
        bitmap_.reset(CreateCompatibleBitmap(screen.get(), client.right, client.bottom));
        previous_ = SelectObject(memory_.get(), bitmap_.get());
        BitBlt(memory_.get(), 0, 0, client.right, client.bottom, screen.get(), origin.x,
               origin.y, SRCCOPY);
    }
    ~Capture() { SelectObject(memory_.get(), previous_); }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    COLORREF At(int x, int y) const { return GetPixel(memory_.get(), x, y); }

private:
    UniqueMemoryDc memory_;
    UniqueBitmap bitmap_;
    HGDIOBJ previous_ = nullptr;
};

std::string Rgb(COLORREF c) {
    return "RGB(" + std::to_string(GetRValue(c)) + ", " + std::to_string(GetGValue(c)) + ", " +
           std::to_string(GetBValue(c)) + ")";
}

#define EXPECT_COLOUR(capture, x, y, colour) \
    EXPECT_EQ(Rgb((capture).At((x), (y))), Rgb(colour)) << "at " << (x) << ", " << (y)

class LibraryPaintingTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::SetGamesLocation(gamesRoot.path());
        ASSERT_TRUE(testing::OpenMainWindow(desktop));
        SetForegroundWindow(desktop.Window());
        desktop.OpenLibrary();
        ASSERT_EQ(desktop.CurrentFace(), Face::Library);
        const LibraryParts& f = desktop.Library().Parts();
        SetWindowTextW(f.primaryButton, L"Jugar");
        for (HWND shown : {f.brandIcon, f.brandTitle, f.libraryTab, f.upcomingTab,
                           f.libraryCaption, f.gameList, f.coverArt, f.genreLabel,
                           f.gameTitleLabel, f.gameStatusLabel, f.primaryButton,
                           f.controlsButton, f.backButton, f.downloadCaption, f.downloadDetail,
                           f.progressBar, f.progressPercent, f.cancelDownloadButton}) {
            ShowWindow(shown, SW_SHOWNA);
        }
        Repaint();
    }
    void TearDown() override { testing::CloseMainWindow(desktop); }
    void Repaint() {
        desktop.LayoutWindow();
        RedrawWindow(desktop.Window(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        testing::PumpMessages();
        Sleep(100);
        testing::PumpMessages();
    }
    Box Placed(HWND control) const { return testing::PlacedIn(desktop.Window(), control); }
    int S(int value) const { return ScaleRounded(value, desktop.WindowDpi()); }

    testing::ScopedUserRegistry registry;
    testing::TempDir gamesRoot;
    ScriptedInstall install;
    DesktopWindow desktop{GetModuleHandleW(nullptr),
                          FrameWorkers{testing::OfflineWorkers().catalogue, install.Work()}};
};

TEST_F(LibraryPaintingTest, BandsCardPanelsButtonsTabsListAndCover) {
    const LibraryParts& f = desktop.Library().Parts();
    const Capture shot(desktop.Window());
    const Box header = f.headerRect;
    EXPECT_COLOUR(shot, 3, 3, RGB(29, 23, 30));
    EXPECT_COLOUR(shot, 3, header.bottom() - 1, RGB(72, 54, 66));
    EXPECT_COLOUR(shot, 3, header.bottom() + 3, RGB(20, 19, 23));  // the library background

    const Box hero = f.heroRect;
    EXPECT_COLOUR(shot, hero.x, hero.y + 5, RGB(208, 47, 78));      // the accent strip
    EXPECT_COLOUR(shot, hero.x + S(3), hero.y + 5, RGB(46, 26, 34));  // the card
    EXPECT_COLOUR(shot, hero.x + 10, hero.y, RGB(34, 29, 36));        // its frame

    const Box list = f.listPanelRect;
    EXPECT_COLOUR(shot, list.x, list.y + 5, RGB(72, 54, 66));
    EXPECT_COLOUR(shot, list.x + 1, list.y + 5, RGB(34, 29, 36));
    const Box side = f.sidePanelRect;
    EXPECT_COLOUR(shot, side.right() - 1, side.y + 5, RGB(72, 54, 66));

    // The accent button and a plain one, sampled inside their rounded bodies left of the text.
    const Box primary = Placed(f.primaryButton);
    EXPECT_COLOUR(shot, primary.x + 6, primary.y + primary.height / 2, RGB(207, 38, 77));
    EXPECT_COLOUR(shot, primary.x, primary.y, RGB(46, 26, 34)) << "its corner on the card";
    const Box back = Placed(f.backButton);
    EXPECT_COLOUR(shot, back.x + 6, back.y + back.height / 2, RGB(53, 47, 57));
    // The library tab is active on the library page: underlined; the other is not.
    const Box tab = Placed(f.libraryTab);
    EXPECT_COLOUR(shot, tab.x + 20, tab.bottom() - 2, RGB(255, 135, 156));
    const Box upcoming = Placed(f.upcomingTab);
    EXPECT_COLOUR(shot, upcoming.x + 20, upcoming.bottom() - 2, RGB(29, 23, 30));
    // The selected list item's bar.
    const Box gameList = Placed(f.gameList);
    EXPECT_COLOUR(shot, gameList.x + 1, gameList.y + 10, RGB(255, 135, 156));
    EXPECT_COLOUR(shot, gameList.x + 6, gameList.y + 2, RGB(67, 44, 57));
    // The cover melts into the card at its left edge.
    const Box cover = Placed(f.coverArt);
    EXPECT_COLOUR(shot, cover.x, cover.y + cover.height / 2, RGB(46, 26, 34));
}

TEST_F(LibraryPaintingTest, DisabledButtonsAndTheOneProgressBar) {
    const LibraryParts& f = desktop.Library().Parts();
    testing::Click(desktop, PrimaryActionCommand);
    testing::Click(desktop, ConfirmPageCommand);
    ASSERT_TRUE(f.installShown);
    // One track for the whole install, filled to its percent: the download's colour while it
    // downloads, the install's once unpacking.
    struct Case {
        int status, stage, percent;
        COLORREF fill;
    };
    const Case cases[] = {
        {80, 0, 40, RGB(255, 135, 156)},
        {210, 1, 55, RGB(249, 218, 188)},
    };
    for (const Case& c : cases) {
        install.Report(c.status);
        ASSERT_TRUE(testing::WaitUntil([&] {
            return f.installViewStage == c.stage && f.installViewPercent == c.percent;
        }));
        // Disabled during the install, and shown here to be seen so.
        ShowWindow(f.primaryButton, SW_SHOWNA);
        Repaint();
        const Capture shot(desktop.Window());
        const Box primary = Placed(f.primaryButton);
        EXPECT_COLOUR(shot, primary.x + 6, primary.y + primary.height / 2, RGB(52, 46, 55));
        // The bar is the control's middle band, clear of the focus ring around it.
        const Box control = Placed(f.progressBar);
        const Box bar{control.x + S(5), control.y, control.width - 2 * S(5), control.height};
        const int y = bar.y + bar.height / 2;
        const int edge = bar.x + bar.width * c.percent / 100;
        EXPECT_COLOUR(shot, bar.x + 3, y, c.fill) << "stage " << c.stage;
        EXPECT_COLOUR(shot, edge - 3, y, c.fill) << "filled to the percent";
        EXPECT_COLOUR(shot, edge + 3, y, RGB(72, 54, 66)) << "the track beyond it";
        EXPECT_COLOUR(shot, bar.x + bar.width / 2 + 1, y, c.percent > 50 ? c.fill : RGB(72, 54, 66))
            << "no gap in the middle";
        EXPECT_COLOUR(shot, bar.right() - 3, y, RGB(72, 54, 66));
        EXPECT_EQ(testing::WindowText(f.progressPercent), std::to_wstring(c.percent) + L"%");
        // The focus went to the bar after the confirmation: its ring, and the panel inside it.
        ASSERT_EQ(GetFocus(), f.progressBar);
        const int mid = bar.x + bar.width / 2;
        EXPECT_COLOUR(shot, mid, control.y, RGB(255, 135, 156)) << "the focus ring";
        EXPECT_COLOUR(shot, mid, control.y + S(2), RGB(34, 29, 36)) << "the ring's gap";
    }
}

TEST_F(LibraryPaintingTest, LanguageOptionsMarkTheSelectedOne) {
    const LibraryParts& f = desktop.Library().Parts();
    testing::Click(desktop, PrimaryActionCommand);  // the flagship's install page
    ASSERT_EQ(f.libraryPage, LibraryPage::InstallConfirm);
    ASSERT_GE(f.languageOptionCount, 2);
    testing::Click(desktop, FirstLanguageOptionCommand);
    ASSERT_EQ(f.selectedLanguageOption, 0);
    SetFocus(f.pageCancelButton);  // no option drawn with the focus outline
    Repaint();
    const Capture shot(desktop.Window());
    for (int n = 0; n < 2; ++n) {
        const Box option = Placed(f.languageOptions[static_cast<std::size_t>(n)]);
        const int dotX = option.x + S(13) + S(14) / 2;
        const int dotY = option.y + option.height / 2;
        EXPECT_COLOUR(shot, dotX, dotY, n == 0 ? RGB(255, 135, 156) : RGB(40, 34, 43))
            << "option " << n;
        EXPECT_COLOUR(shot, option.x + 20, option.y + S(3),
                      n == 0 ? RGB(255, 135, 156) : RGB(71, 55, 67));
        EXPECT_COLOUR(shot, option.x + 20, option.y, RGB(34, 29, 36)) << "no ring without focus";
    }
    // The focused option wears the ring outside its outline: distinct from the chosen one.
    SetFocus(f.languageOptions[1]);
    Repaint();
    const Capture focused(desktop.Window());
    const Box second = Placed(f.languageOptions[1]);
    EXPECT_COLOUR(focused, second.x + 20, second.y, RGB(255, 135, 156)) << "the ring";
    EXPECT_COLOUR(focused, second.x + 20, second.y + S(2), RGB(34, 29, 36)) << "its gap";
    EXPECT_COLOUR(focused, second.x + 20, second.y + S(3), RGB(71, 55, 67)) << "the outline";
    // The library tab stays underlined on the form pages too.
    const Box tab = Placed(f.libraryTab);
    EXPECT_COLOUR(shot, tab.x + 20, tab.bottom() - 2, RGB(255, 135, 156));
}

// Run by PaintingAtOneHundredFortyFourDpi in a child process started at 144 DPI.
TEST_F(LibraryPaintingTest, AtTheChildsDpi) {
    wchar_t expected[8] = {};
    if (GetEnvironmentVariableW(L"TALVOREN_TEST_EXPECT_DPI", expected, 8) == 0) {
        GTEST_SKIP() << "runs only as the child of PaintingAtOneHundredFortyFourDpi";
    }
    ASSERT_EQ(desktop.WindowDpi(), static_cast<UINT>(_wtoi(expected)));
    const LibraryParts& f = desktop.Library().Parts();
    const Capture shot(desktop.Window());
    EXPECT_COLOUR(shot, f.heroRect.x + 2, f.heroRect.y + 5, RGB(208, 47, 78)) << "3 scaled: 5";
    EXPECT_COLOUR(shot, f.heroRect.x + S(3), f.heroRect.y + 5, RGB(46, 26, 34));
    const Box primary = Placed(f.primaryButton);
    EXPECT_EQ(primary.height, S(44));
    EXPECT_COLOUR(shot, primary.x + 6, primary.y + primary.height / 2, RGB(207, 38, 77));
    LOGFONTW font{};
    ASSERT_NE(GetObjectW(f.fonts[PageTitleFont].get(), sizeof(font), &font), 0);
    EXPECT_EQ(font.lfHeight, -42) << "28 at 144 DPI";
}

}  // namespace
}  // namespace talvoren

namespace talvoren {
namespace {

TEST(LibraryPaintingDpi, PaintingAtOneHundredFortyFourDpi) {
    EXPECT_EQ(testing::RunThisProgramAtDpi(144, L"LibraryPaintingTest.AtTheChildsDpi"), 0);
}

}  // namespace
}  // namespace talvoren
