// The library face in the real main window: opening and leaving it, the controls placed as the
// layout says, and the game list's wheel.
#include <gtest/gtest.h>

#include <windows.h>

#include "app/client_entry.h"
#include "app/desktop_window.h"
#include "support/main_window.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

// Drives a real main window through window messages and reads the outcome back from its controls
// and from the library's parts. Each fixture test gets its own window, opened in SetUp and closed
// in TearDown, with offline workers behind it. The tests open the library, send a command, a new
// size or a wheel turn, then compare positions, focus, timers and list rows. WheelRows is tested
// apart, as plain arithmetic on a remainder its caller keeps. The last test adds a hook on this
// thread to count what a layout pass does to the same window.
class LibraryWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testing::OpenMainWindow(desktop));
    }
    void TearDown() override { testing::CloseMainWindow(desktop); }
    RECT Client() const {
        RECT r{};
        GetClientRect(desktop.Window(), &r);
        return r;
    }

    // Declared before the window, so it is built first and destroyed last: the window's whole life
    // falls inside the registry scope.
    testing::ScopedUserRegistry registry;
    DesktopWindow desktop{GetModuleHandleW(nullptr), testing::OfflineWorkers()};
};

TEST_F(LibraryWindowTest, OpeningTakesTheWindowAndReturningGivesItBack) {
    // 420 by 420 is below both minimums checked further down, so a window that left full screen at
    // its old size would fail them.
    SetWindowPos(desktop.Window(), nullptr, 0, 0, 420, 420, SWP_NOMOVE | SWP_NOZORDER);
    desktop.SetFullscreen(true);
    desktop.OpenLibrary();
    EXPECT_EQ(desktop.CurrentFace(), Face::Library);
    EXPECT_EQ(desktop.Library().Parts().libraryPage, LibraryPage::Library);
    EXPECT_FALSE(desktop.Fullscreen());
    RECT r{};
    GetWindowRect(desktop.Window(), &r);
    EXPECT_GE(r.right - r.left, 470) << "grown to the library's minimum";
    EXPECT_GE(r.bottom - r.top, 690);
    EXPECT_FALSE(desktop.Web().Parts().controller);
    for (HWND hidden : {desktop.Web().Parts().statusText, desktop.Web().Parts().retryButton,
                        desktop.Web().Parts().getRuntimeButton, desktop.Web().Parts().gamesButton}) {
        EXPECT_FALSE(IsWindowVisible(hidden));
    }
    EXPECT_EQ(GetFocus(), desktop.Library().Parts().primaryButton);
    EXPECT_TRUE(testing::WaitUntil([&] { return !desktop.CatalogueRefreshing(); }))
        << "a refresh was started and reported back";
    // The list holds the flagship, selected.
    ASSERT_NE(desktop.Library().Parts().gameList, nullptr);
    EXPECT_EQ(SendMessageW(desktop.Library().Parts().gameList, LB_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(SendMessageW(desktop.Library().Parts().gameList, LB_GETCURSEL, 0, 0), 0);

    // Taken while the library is open, because the same handle is used after leaving it to look at
    // visibility and at the timer.
    const HWND container = desktop.Library().Window();
    const HWND back = desktop.FindControl(ReturnToWebCommand);
    // Built as a button's own click notice: the high word of wParam is BN_CLICKED, which is zero,
    // so the bare command id is enough, and lParam carries the button.
    SendMessageW(GetParent(back), WM_COMMAND, ReturnToWebCommand, reinterpret_cast<LPARAM>(back));
    EXPECT_NE(desktop.CurrentFace(), Face::Library);
    EXPECT_FALSE(IsWindowVisible(container)) << "one container hides the whole face";
    // KillTimer serves as a probe: it succeeds only if the timer existed, so FALSE means leaving
    // had already stopped it. The same probe at the end of the test removes the timer it finds.
    EXPECT_FALSE(KillTimer(container, catalogueRefreshTimerId)) << "the timer went with it";
    wchar_t title[32] = {};
    GetWindowTextW(desktop.Window(), title, 32);
    EXPECT_STREQ(title, L"TALVOREN");
    // The web face starts again: with no runtime here, its page says so.
    wchar_t status[128] = {};
    GetWindowTextW(desktop.Web().Parts().statusText, status, 128);
    EXPECT_STREQ(status, L"Instala Microsoft Edge WebView2 para abrir TALVOREN.");
    EXPECT_TRUE(IsWindowVisible(desktop.Web().Parts().gamesButton));

    desktop.OpenLibrary();
    EXPECT_TRUE(KillTimer(container, catalogueRefreshTimerId)) << "timer 127 runs again";
}

TEST_F(LibraryWindowTest, OpeningIsRefusedWhileBusy) {
    // A named object, since the refusal lasts only while the scope lives; an unnamed temporary
    // would be gone before OpenLibrary runs.
    const ModalScope modal(desktop);
    desktop.OpenLibrary();
    EXPECT_NE(desktop.CurrentFace(), Face::Library);
}

TEST_F(LibraryWindowTest, ControlsGoWhereTheLayoutSaysAndAMinimisedWindowMovesNothing) {
    desktop.OpenLibrary();
    desktop.LayoutWindow();  // as the page's refresh ends
    const RECT client = Client();
    // Planned from the real client area but for 96 DPI, so the exact matches below hold only for a
    // window at that DPI.
    const LibraryLayout l =
        PlanLibrary({client.right, client.bottom, 96, LibraryPage::Library, 1, 0});
    const LibraryParts& f = desktop.Library().Parts();
    EXPECT_EQ(testing::PlacedIn(desktop.Window(), f.primaryButton), l.primaryButton);
    EXPECT_EQ(testing::PlacedIn(desktop.Window(), f.gameList), l.gameList);
    EXPECT_EQ(testing::PlacedIn(desktop.Window(), f.coverArt), l.coverArt);
    // Placed where the layout says, and wider than its own size where its text needs it.
    const Box pause = testing::PlacedIn(desktop.Window(), f.pauseButton);
    EXPECT_EQ(pause.x, l.pauseButton.x);
    EXPECT_EQ(pause.y, l.pauseButton.y);
    EXPECT_GE(pause.width, l.pauseButton.width);
    const Box cancel = testing::PlacedIn(desktop.Window(), f.cancelDownloadButton);
    // The left edge follows the pause button's real right edge plus 8, not the planned one, which
    // is why only y and the least width are compared with the layout.
    EXPECT_EQ(cancel.x, pause.right() + 8) << "beside the pause, however wide its text made it";
    EXPECT_EQ(cancel.y, l.cancelDownloadButton.y);
    EXPECT_GE(cancel.width, l.cancelDownloadButton.width);
    EXPECT_EQ(f.sidePanelRect, l.sidePanel);
    EXPECT_EQ(SendMessageW(f.gameList, LB_GETITEMHEIGHT, 0, 0), 60);

    // A minimised window has an empty client area, and a layout planned from it would collapse the
    // controls. Pumping lets the size messages arrive before the boxes are compared again.
    ShowWindow(desktop.Window(), SW_MINIMIZE);
    testing::PumpMessages();
    EXPECT_EQ(testing::PlacedIn(desktop.Window(), f.primaryButton), l.primaryButton);
    EXPECT_EQ(f.sidePanelRect, l.sidePanel);
    ShowWindow(desktop.Window(), SW_RESTORE);
}

// One row for each 120 units, with the sign kept: 60 gives no row and leaves 60, the next 60
// completes a row and leaves 0. A change of direction adds to the rest instead of clearing it.
TEST(WheelRows, WholeNotchesAndTheRestKept) {
    int remainder = 0;
    EXPECT_EQ(WheelRows(remainder, 60), 0);
    EXPECT_EQ(remainder, 60);
    EXPECT_EQ(WheelRows(remainder, 60), 1);
    EXPECT_EQ(remainder, 0);
    EXPECT_EQ(WheelRows(remainder, -360), -3);
    EXPECT_EQ(WheelRows(remainder, -100), 0);
    EXPECT_EQ(WheelRows(remainder, 130), 0);  // -100 + 130 = 30
    EXPECT_EQ(remainder, 30);
}

TEST_F(LibraryWindowTest, TheWheelScrollsTheListByRowsNeverPastTheLastPage) {
    desktop.OpenLibrary();
    const HWND list = desktop.Library().Parts().gameList;
    // Nine more below the entry the library put there make ten. At 60 pixels a row, 180 pixels
    // show three, so the highest top row is 10 - 3 = 7.
    for (int n = 1; n < 10; ++n) {
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Juego"));
    }
    SetWindowPos(list, nullptr, 0, 0, 300, 180, SWP_NOMOVE | SWP_NOZORDER);  // three rows
    const auto top = [&] { return SendMessageW(list, LB_GETTOPINDEX, 0, 0); };
    // The delta travels in the high word as 16 bits and is read back as signed: -360 is sent as
    // 0xFE98.
    const auto wheel = [&](UINT message, int delta) {
        return SendMessageW(list, message, MAKEWPARAM(0, static_cast<WORD>(delta)), 0);
    };
    EXPECT_EQ(wheel(WM_MOUSEWHEEL, -360), 0);
    EXPECT_EQ(top(), 3);
    wheel(WM_MOUSEWHEEL, 60);
    EXPECT_EQ(top(), 3) << "half a notch waits";
    wheel(WM_MOUSEWHEEL, 60);
    EXPECT_EQ(top(), 2);
    // The tilt's sign is read like the wheel's: -120 goes one row down, from 2 to 3.
    wheel(WM_MOUSEHWHEEL, -120);
    EXPECT_EQ(top(), 3) << "a tilt scrolls too";
    // Ten notches from row 3 would reach 13 and stop at 7; ten back from 7 would reach -3 and stop
    // at 0.
    wheel(WM_MOUSEWHEEL, -1200);
    EXPECT_EQ(top(), 7) << "ten items, three shown: the last page starts at 7";
    wheel(WM_MOUSEWHEEL, 1200);
    EXPECT_EQ(top(), 0);
}

}  // namespace
}  // namespace talvoren

namespace talvoren {
namespace {

// Counts, on this thread, the moves of library controls and the main window's background
// paints.
struct PaintCounter {
    // Static because a hook procedure is a plain function with no context argument. While this is
    // null, nothing is counted.
    static inline const DesktopWindow* watched = nullptr;
    static inline int moves = 0;
    static inline int erases = 0;
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (code == HC_ACTION && watched != nullptr) {
            const HWND face = watched->Library().Window();
            if (message->message == WM_ERASEBKGND &&
                (message->hwnd == watched->Window() || message->hwnd == face)) {
                ++erases;
            }
            // The library's container and every control in it.
            if (message->message == WM_WINDOWPOSCHANGING &&
                (message->hwnd == face || IsChild(face, message->hwnd))) {
                // SetWindowPos sends this message even when the new place equals the old one, so a
                // count of zero means the layout did not make the call at all.
                ++moves;
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
};

TEST_F(LibraryWindowTest, ALayoutThatChangesNothingMovesAndPaintsNothing) {
    desktop.OpenLibrary();
    desktop.LayoutWindow();
    // Position changes and paints left over from opening are used up here, before counting starts.
    testing::PumpMessages();
    PaintCounter::watched = &desktop;
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, PaintCounter::Hook, nullptr,
                                   GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    // Zeroed once the hook is in place, right before the layout being measured.
    PaintCounter::moves = PaintCounter::erases = 0;
    desktop.LayoutWindow();
    testing::PumpMessages();
    EXPECT_EQ(PaintCounter::moves, 0);
    EXPECT_EQ(PaintCounter::erases, 0);
    // A real change moves and paints again.
    RECT r{};
    GetWindowRect(desktop.Window(), &r);
    // Also proves that the hook sees these messages: without it, the zeros above could come from a
    // hook that never ran.
    SetWindowPos(desktop.Window(), nullptr, 0, 0, r.right - r.left + 40, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER);
    testing::PumpMessages();
    EXPECT_GT(PaintCounter::moves, 0);
    EXPECT_GT(PaintCounter::erases, 0);
    UnhookWindowsHookEx(hook);
    // The pointer refers to a member of the fixture, so it is cleared before the fixture goes
    // away.
    PaintCounter::watched = nullptr;
}

}  // namespace
}  // namespace talvoren
