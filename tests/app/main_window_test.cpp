// The main window in this test process: creation, system menu, routing, layout, fullscreen,
// minimum sizes, the library face's own Tab and Enter handling, and close.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

#include "app/client_entry.h"
#include "app/desktop_window.h"
#include "install/install_pipeline.h"
#include "library/library_texts.h"
#include "session/session_bar_layout.h"
#include "launch/job_launch.h"
#include "page-shots/scripted_install.h"
#include "support/dialog_closer.h"
#include "support/main_window.h"
#include "support/test_game.h"
#include "support/test_support.h"
#include "support/web_host_stub.h"

namespace talvoren {
namespace {

using testing::PumpMessages;

// Each test gets a window of its own. A fatal failure in SetUp skips the test body but still runs
// TearDown, so the closing helper has to cope with a window that never opened or that the test has
// already destroyed.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testing::OpenMainWindow(desktop));
        ExtendSystemMenu(desktop.Window());
    }
    void TearDown() override { testing::CloseMainWindow(desktop); }
    // A client rectangle starts at 0,0, so its right and bottom are the width and height.
    SIZE ClientSize() const {
        RECT r{};
        GetClientRect(desktop.Window(), &r);
        return {r.right, r.bottom};
    }
    // The result is in the main window's client coordinates even for a control nested in a face's
    // container, so it compares directly with ClientSize. The count of 2 makes MapWindowPoints
    // treat the rectangle as its two corner points.
    RECT ChildRect(HWND child) const {
        RECT r{};
        GetWindowRect(child, &r);
        MapWindowPoints(HWND_DESKTOP, desktop.Window(), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

    // An install that runs until it is cancelled or told its end.
    void StartHeldInstall() { desktop.StartGameDownload(FlagshipPackage(), folder.path(), L""); }

    // Declared before desktop on purpose: desktop's initializer calls install.Work(), and members
    // are destroyed in reverse order, so the script and the folder outlive the window that uses
    // them.
    ScriptedInstall install;
    testing::TempDir folder;
    DesktopWindow desktop{GetModuleHandleW(nullptr),
                          FrameWorkers{testing::OfflineWorkers().catalogue, install.Work()}};
};

// Looks the item up by position, not by command id. Text beyond 127 characters is cut, and a
// position with no item gives an empty string.
std::wstring MenuItemText(HMENU menu, UINT position) {
    wchar_t text[128] = {};
    GetMenuStringW(menu, position, text, 128, MF_BYPOSITION);
    return text;
}

TEST_F(MainWindowTest, WindowHasItsClassTitleSizeAndStyle) {
    wchar_t className[64] = {};
    GetClassNameW(desktop.Window(), className, 64);
    EXPECT_STREQ(className, L"TalvorenDesktopWindow");
    wchar_t title[64] = {};
    GetWindowTextW(desktop.Window(), title, 64);
    EXPECT_STREQ(title, L"TALVOREN");

    RECT r{};
    GetWindowRect(desktop.Window(), &r);
    // These are outer sizes, frame and caption included, unlike the client sizes the layout tests
    // use.
    EXPECT_EQ(r.right - r.left, 1180);
    EXPECT_EQ(r.bottom - r.top, 760);

    const auto style = static_cast<DWORD>(GetWindowLongPtrW(desktop.Window(), GWL_STYLE));
    // WS_OVERLAPPEDWINDOW is several bits together. Comparing the masked value with the whole mask
    // demands all of them, where a plain non-zero test would pass with a caption alone.
    EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, static_cast<DWORD>(WS_OVERLAPPEDWINDOW));
    EXPECT_EQ(style & WS_POPUP, 0u);

    // cbSize must be set before the query; the braces also zero the other fields.
    WNDCLASSEXW info{sizeof(info)};
    ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), L"TalvorenDesktopWindow", &info));
    EXPECT_EQ(info.style, 0u);
    EXPECT_NE(info.hIcon, nullptr);  // icon resource 1
    EXPECT_EQ(info.cbClsExtra, 0);
    EXPECT_EQ(info.cbWndExtra, 0);
    EXPECT_EQ(info.lpszMenuName, nullptr);
}

// Close is found by its id and the others are checked relative to it, so the test does not depend
// on how many standard items the system menu has.
TEST_F(MainWindowTest, SystemMenuHoldsStorageItemRightBeforeClose) {
    HMENU menu = GetSystemMenu(desktop.Window(), FALSE);
    ASSERT_NE(menu, nullptr);
    const int count = GetMenuItemCount(menu);
    int closeAt = -1;
    for (int i = 0; i < count; ++i) {
        if (GetMenuItemID(menu, i) == SC_CLOSE) closeAt = i;
    }
    // Both closeAt - 1 and closeAt - 2 are read below, so at least two items must stand above
    // Close. It also catches a menu without Close, where closeAt is still -1.
    ASSERT_GE(closeAt, 2);
    // The same id comes back as the WM_SYSCOMMAND parameter. Windows uses the low four bits of
    // that parameter itself, so an id must leave them clear: 7952 is 0x1F10.
    EXPECT_EQ(GetMenuItemID(menu, closeAt - 1), 7952u);
    EXPECT_EQ(MenuItemText(menu, closeAt - 1), L"Ubicación de juegos…");
    MENUITEMINFOW separator{sizeof(separator)};
    separator.fMask = MIIM_FTYPE;
    ASSERT_TRUE(GetMenuItemInfoW(menu, closeAt - 2, TRUE, &separator));
    EXPECT_TRUE(separator.fType & MFT_SEPARATOR);
}

TEST_F(MainWindowTest, StorageMenuCommandIsIgnoredWhileBusy) {
    // With an install running the command must not reach the chooser (which would set
    // modalBusy and show a dialog); the window stays as it was.
    StartHeldInstall();
    ASSERT_TRUE(desktop.InstallRunning());
    EXPECT_EQ(SendMessageW(desktop.Window(), WM_SYSCOMMAND, 7952, 0), 0);
    EXPECT_FALSE(desktop.ModalBusy());
    // The held install does not end by itself, so the test reports its end and waits until the
    // window has taken it in; TearDown then closes an idle window.
    install.Report(InstallStatus::Cancelled);
    EXPECT_TRUE(testing::WaitUntil([&] { return !desktop.InstallRunning(); }));
}

TEST_F(MainWindowTest, GamesButtonSitsInTheBottomBarOfTheWebFace) {
    // Its semibold face, as once the library has been open; back on the web face, whose page
    // without a runtime is laid out again below.
    desktop.OpenLibrary();
    desktop.ReturnToWeb();
    // ShowWindow changes only the visibility, so the layout must be run again before the positions
    // are read. A retry button on its own is centred differently from one with a neighbour, as the
    // last checks show.
    ShowWindow(desktop.Web().Parts().getRuntimeButton, SW_HIDE);
    desktop.LayoutWindow();
    const SIZE client = ClientSize();
    ASSERT_TRUE(IsWindowVisible(desktop.Web().Parts().gamesButton));
    wchar_t text[32] = {};
    GetWindowTextW(desktop.Web().Parts().gamesButton, text, 32);
    EXPECT_STREQ(text, L"Juegos offline");
    // The offline label reads whole: the button grows to the left when the font needs it.
    const RECT button = ChildRect(desktop.Web().Parts().gamesButton);
    // The right edge is fixed 16 pixels from the window's edge, so a wider label can only move the
    // left one. 123 is the least width, not the exact one.
    EXPECT_EQ(button.right, client.cx - 16);
    EXPECT_GE(button.right - button.left, 123);
    {
        // The label is measured with the font the button is expected to use. That font is not the
        // test's to delete, and the previous one is selected back before the device context goes
        // away.
        const UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
        const HGDIOBJ previous = SelectObject(dc.get(), desktop.Library().ButtonFont(true));
        RECT measured{};
        // DT_CALCRECT draws nothing; it only widens the rectangle to fit the text on one line.
        DrawTextW(dc.get(), text, -1, &measured, DT_SINGLELINE | DT_CALCRECT);
        SelectObject(dc.get(), previous);
        // 47 pixels of the button are not available to the text. A label measuring 90 would need
        // 137, more than the minimum of 123, so the button would have to grow.
        EXPECT_GE(button.right - button.left, 47 + (measured.right - measured.left))
            << "the label would end in an ellipsis";
    }
    // The bar is 52 high and the button 42, which leaves 5 pixels above and 5 below. The web view
    // ends exactly where the bar begins.
    EXPECT_EQ(button.top, client.cy - 52 + 5);
    EXPECT_EQ(button.bottom - button.top, 42);
    EXPECT_EQ(desktop.Web().Parts().webViewBounds.bottom, client.cy - 52);
    EXPECT_EQ(desktop.Web().Parts().webViewBounds.right, client.cx);


    // The status controls of the web face, in unscaled pixels.
    const RECT status = ChildRect(desktop.Web().Parts().statusText);
    EXPECT_EQ(status.left, 20);
    EXPECT_EQ(status.top, client.cy / 2 - 50);
    EXPECT_EQ(status.right - status.left, client.cx - 40);
    const RECT retry = ChildRect(desktop.Web().Parts().retryButton);
    EXPECT_EQ(retry.left, client.cx / 2 - 66);  // the runtime button is hidden
    ShowWindow(desktop.Web().Parts().getRuntimeButton, SW_SHOW);
    desktop.LayoutWindow();
    // With both buttons shown the pair is centred. Two buttons of 132 would run from -138 to -6
    // and from 6 to 138 around the middle, 12 apart; alone, one such button starts at -66.
    EXPECT_EQ(ChildRect(desktop.Web().Parts().retryButton).left, client.cx / 2 - 138);
    EXPECT_EQ(ChildRect(desktop.Web().Parts().getRuntimeButton).left, client.cx / 2 + 6);
}

// The games button is never hidden by itself here: IsWindowVisible also looks at the parents, so
// hiding the web container is enough to make it report false.
TEST_F(MainWindowTest, OneFaceAtATimeEachInItsContainer) {
    EXPECT_EQ(desktop.CurrentFace(), Face::Web);
    EXPECT_TRUE(IsWindowVisible(desktop.Web().Window()));
    desktop.OpenLibrary();
    EXPECT_EQ(desktop.CurrentFace(), Face::Library);
    EXPECT_FALSE(IsWindowVisible(desktop.Web().Window()));
    EXPECT_FALSE(IsWindowVisible(desktop.Web().Parts().gamesButton));
    EXPECT_TRUE(IsWindowVisible(desktop.Library().Window()));
    // The library is showing while this runs, so the loop also proves that the hidden web
    // container is kept at full client size and is ready when its face returns.
    for (HWND container : {desktop.Web().Window(), desktop.Library().Window()}) {
        EXPECT_EQ(GetParent(container), desktop.Window());
        // WS_EX_CONTROLPARENT lets the dialog manager's Tab search go into the container's
        // children. WS_CLIPCHILDREN keeps the container's own painting off its controls.
        EXPECT_NE(GetWindowLongPtrW(container, GWL_EXSTYLE) & WS_EX_CONTROLPARENT, 0);
        EXPECT_NE(GetWindowLongPtrW(container, GWL_STYLE) & WS_CLIPCHILDREN, 0);
        RECT inside{};
        GetClientRect(container, &inside);
        EXPECT_EQ(inside.right, ClientSize().cx);
        EXPECT_EQ(inside.bottom, ClientSize().cy);
    }
    desktop.ReturnToWeb();
    EXPECT_EQ(desktop.CurrentFace(), Face::Web);
    EXPECT_FALSE(IsWindowVisible(desktop.Library().Window()));
    EXPECT_TRUE(IsWindowVisible(desktop.Web().Parts().gamesButton));
}

TEST_F(MainWindowTest, TinyWindowGivesTheWebViewNoHeight) {
    // Below the minimum track size only by programmatic sizing of the client area: the web
    // view's bottom never goes negative.
    SetWindowPos(desktop.Window(), nullptr, 0, 0, 400, 420, SWP_NOZORDER | SWP_NOMOVE);
    RECT client{};
    GetClientRect(desktop.Window(), &client);
    desktop.LayoutWindow();
    // The height left over is the client height less the 52 pixel bar, held at zero: a client
    // height of 380 gives 328, and one of 40 gives 0 rather than -12.
    EXPECT_EQ(desktop.Web().Parts().webViewBounds.bottom, client.bottom - 52 < 1 ? 0 : client.bottom - 52);
    EXPECT_GE(desktop.Web().Parts().webViewBounds.bottom, 0);
}

TEST_F(MainWindowTest, FullscreenCoversTheMonitorAndRestoresThePlacement) {
    // A position and size other than the starting ones, so that a restore to the default placement
    // would fail the last comparison.
    SetWindowPos(desktop.Window(), nullptr, 40, 30, 1000, 700, SWP_NOZORDER);
    RECT before{};
    GetWindowRect(desktop.Window(), &before);

    desktop.SetFullscreen(true);
    PumpMessages();
    MONITORINFO monitor{sizeof(monitor)};
    GetMonitorInfoW(MonitorFromWindow(desktop.Window(), MONITOR_DEFAULTTONEAREST), &monitor);
    RECT full{};
    GetWindowRect(desktop.Window(), &full);
    // rcMonitor is the whole monitor, rcWork would leave out the taskbar; fullscreen has to cover
    // both.
    EXPECT_TRUE(EqualRect(&full, &monitor.rcMonitor));
    auto style = static_cast<DWORD>(GetWindowLongPtrW(desktop.Window(), GWL_STYLE));
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & WS_CAPTION);
    EXPECT_FALSE(IsWindowVisible(desktop.Web().Parts().gamesButton));
    // The bounds are relative to the window, so they are compared with the monitor's height and
    // not with its bottom edge, which differs on a monitor that does not start at 0. With the bar
    // gone nothing is taken off: 1080 stays 1080, not 1028.
    EXPECT_EQ(desktop.Web().Parts().webViewBounds.bottom, monitor.rcMonitor.bottom - monitor.rcMonitor.top);

    desktop.SetFullscreen(false);
    PumpMessages();
    RECT after{};
    GetWindowRect(desktop.Window(), &after);
    EXPECT_TRUE(EqualRect(&before, &after));
    style = static_cast<DWORD>(GetWindowLongPtrW(desktop.Window(), GWL_STYLE));
    EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, static_cast<DWORD>(WS_OVERLAPPEDWINDOW));
    EXPECT_TRUE(IsWindowVisible(desktop.Web().Parts().gamesButton));
}

TEST_F(MainWindowTest, ShrinkingStopsAtTheFaceMinimum) {
    struct Case {
        bool library;
        LONG width, height;
    };
    // At 96 DPI; the library's minimum scales with the DPI, the web face's does not.
    for (const Case c : {Case{false, 375, 390}, Case{true, 470, 690}}) {
        // The window starts on the web face and is not reopened between cases, so the web case has
        // to come first. The limits are asked for again in each round because they depend on the
        // face showing at that moment.
        if (c.library) desktop.OpenLibrary();
        MINMAXINFO info{};
        SendMessageW(desktop.Window(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
        EXPECT_EQ(info.ptMinTrackSize.x, c.width);
        EXPECT_EQ(info.ptMinTrackSize.y, c.height);
        // The default size handling enforces it on a real resize as well.
        SetWindowPos(desktop.Window(), nullptr, 0, 0, 100, 100, SWP_NOZORDER | SWP_NOMOVE);
        RECT r{};
        GetWindowRect(desktop.Window(), &r);
        EXPECT_EQ(r.right - r.left, c.width);
        EXPECT_EQ(r.bottom - r.top, c.height);
    }
}

TEST_F(MainWindowTest, ListItemsAreSixtyPixelsHighAtNinetySixDpi) {
    desktop.OpenLibrary();
    const HWND list = desktop.FindControl(GameListCommand);
    ASSERT_NE(list, nullptr);
    MEASUREITEMSTRUCT measure{};
    measure.CtlType = ODT_LISTBOX;
    measure.CtlID = GameListCommand;
    // An owner-drawn list asks its parent for the row height, so the message goes to the list's
    // direct parent rather than to the main window. The answer 1 says the message was handled.
    EXPECT_EQ(SendMessageW(GetParent(list), WM_MEASUREITEM, GameListCommand,
                           reinterpret_cast<LPARAM>(&measure)),
              1);
    EXPECT_EQ(measure.itemHeight, 60u);
    // Asks the list itself, which shows that the height also reached the real control and not just
    // the structure sent by hand.
    EXPECT_EQ(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0), 60);
}

TEST_F(MainWindowTest, StaticControlsOfTheWebFaceAreLightOnDark) {
    const HWND status = desktop.Web().Parts().statusText;
    HDC dc = GetDC(status);
    // Windows sends this message to a control's parent before the control paints. The parent
    // returns the brush for the background and sets the text colours on the device context, so
    // both results are checked. The brush stays the window's and is not deleted here.
    const auto brush = reinterpret_cast<HBRUSH>(SendMessageW(
        GetParent(status), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
        reinterpret_cast<LPARAM>(status)));
    LOGBRUSH colour{};
    ASSERT_NE(GetObjectW(brush, sizeof(colour), &colour), 0);
    EXPECT_EQ(colour.lbColor, RGB(11, 11, 16));
    // The colour behind the letters must equal the brush's, or the text would stand in a box of
    // another shade.
    EXPECT_EQ(GetBkColor(dc), RGB(11, 11, 16));
    EXPECT_EQ(GetTextColor(dc), RGB(250, 247, 250));
    ReleaseDC(desktop.Web().Parts().statusText, dc);
}

// Builds the message without posting it, so a test can hand it straight to HandleNavigationKey and
// read the answer. The fields not set here stay zero.
MSG KeyDown(HWND target, WPARAM key) {
    MSG m{};
    m.hwnd = target;
    m.message = WM_KEYDOWN;
    m.wParam = key;
    return m;
}

// Starts each test on the library face with the focus on the first tab. The handles are only
// looked up; they belong to the window and end with it.
class LibraryKeysTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The tests read GetFocus, so the window is brought to the front before any control is
        // given the focus.
        SetForegroundWindow(desktop.Window());
        desktop.OpenLibrary();
        ASSERT_EQ(desktop.CurrentFace(), Face::Library);
        // Three tab stops in a row on the library page: its two tabs, then the game list.
        first = desktop.FindControl(LibraryTabCommand);
        second = desktop.FindControl(UpcomingTabCommand);
        list = desktop.FindControl(GameListCommand);
        back = desktop.FindControl(ReturnToWebCommand);
        SetFocus(first);
        PumpMessages();
    }
    HWND first = nullptr, second = nullptr, list = nullptr, back = nullptr;
};

TEST_F(LibraryKeysTest, TabMovesFocusAmongTheLibraryControls) {
    ASSERT_EQ(GetFocus(), first);
    EXPECT_TRUE(HandleNavigationKey(desktop, KeyDown(first, VK_TAB)));
    EXPECT_EQ(GetFocus(), second);
    EXPECT_TRUE(HandleNavigationKey(desktop, KeyDown(second, VK_TAB)));
    EXPECT_EQ(GetFocus(), list);

    // Shift is not part of a key message, so it is set in this thread's key table, where the high
    // bit 0x80 means held down. It is cleared straight after the call, because the table outlives
    // this test and a held Shift would turn later Tabs around.
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_SHIFT] = 0x80;
    SetKeyboardState(keys);
    EXPECT_TRUE(HandleNavigationKey(desktop, KeyDown(list, VK_TAB)));
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    EXPECT_EQ(GetFocus(), second);
}

TEST_F(LibraryKeysTest, EnterOnARowOrAButtonArrowsAmongOptionsAndTabs) {
    const LibraryParts& f = desktop.Library().Parts();
    // Enter on the list: the row's main action, here the install page of a game not installed.
    SetFocus(list);
    EXPECT_TRUE(HandleNavigationKey(desktop, KeyDown(list, VK_RETURN)));
    ASSERT_EQ(f.libraryPage, LibraryPage::InstallConfirm);
    // The steps below go as far as option 2, the first of the second row, so three options are the
    // least they need.
    ASSERT_GE(f.languageOptionCount, 3);

    // The arrows move the choice with the focus, as radio buttons do; up and down by a row of
    // two; at an edge the key stays where it is.
    const auto option = [&f](int n) { return f.languageOptions[static_cast<std::size_t>(n)]; };
    SetFocus(option(0));
    // Focus alone does not choose an option here, so the click makes option 0 both focused and
    // selected before the arrows start.
    SendMessageW(option(0), BM_CLICK, 0, 0);
    struct Step {
        WPARAM key;
        int to;
    };
    // The steps are one walk, each starting where the last ended. Right goes from 0 to 1 and Left
    // back to 0; Down adds a row of two, to 2, and Up returns to 0. The last two meet the top and
    // the left edge and stay at 0.
    for (const Step step : {Step{VK_RIGHT, 1}, Step{VK_LEFT, 0}, Step{VK_DOWN, 2}, Step{VK_UP, 0},
                            Step{VK_UP, 0}, Step{VK_LEFT, 0}}) {
        // The key counts as handled even at an edge where nothing moves, so it is not passed on to
        // the control.
        EXPECT_TRUE(HandleNavigationKey(desktop, KeyDown(GetFocus(), step.key)));
        EXPECT_EQ(GetFocus(), option(step.to)) << step.key;
        EXPECT_EQ(f.selectedLanguageOption, step.to) << step.key;
    }
    EXPECT_TRUE(HandleNavigationKey(desktop, KeyDown(GetFocus(), VK_ESCAPE)));
    ASSERT_EQ(f.libraryPage, LibraryPage::Library);

    // Between the tabs, the arrow opens the other one.
    SetFocus(first);
    // On the tabs an arrow changes the page along with the focus, while Tab in the test above only
    // moved the focus; that is why both are checked after each press.
    EXPECT_TRUE(HandleNavigationKey(desktop, KeyDown(first, VK_RIGHT)));
    EXPECT_EQ(f.libraryPage, LibraryPage::Upcoming);
    EXPECT_EQ(GetFocus(), second);
    EXPECT_TRUE(HandleNavigationKey(desktop, KeyDown(second, VK_LEFT)));
    EXPECT_EQ(f.libraryPage, LibraryPage::Library);
    EXPECT_EQ(GetFocus(), first);

    // Enter on "Volver a TALVOREN" leaves the library face.
    SetFocus(back);
    EXPECT_TRUE(HandleNavigationKey(desktop, KeyDown(back, VK_RETURN)));
    EXPECT_NE(desktop.CurrentFace(), Face::Library);
}

TEST_F(LibraryKeysTest, KeysPassThroughUnderADialogAndOnKeyUp) {
    const MSG tab = KeyDown(first, VK_TAB);
    {
        // The scope ends before the key-up check. Otherwise the dialog alone could explain the
        // second refusal, and the message type would go untested.
        const ModalScope modal(desktop);
        EXPECT_FALSE(HandleNavigationKey(desktop, tab));
    }
    MSG up = tab;
    up.message = WM_KEYUP;
    EXPECT_FALSE(HandleNavigationKey(desktop, up));
}

// A key as the message loop meets it: the window's own handling first, else the control's.
void Press(DesktopWindow& desktop, WPARAM key, bool shift = false) {
    // Shift is written in both directions, so a press without it does not inherit a held Shift
    // from before.
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
    // The target is whatever has the focus now, so a chain of presses follows the focus as a
    // player's would.
    MSG message = KeyDown(GetFocus(), key);
    if (!HandleNavigationKey(desktop, message)) {
        // TranslateMessage may post a character message after the key. The pump at the end
        // delivers that, along with anything the key itself caused, before the caller looks at the
        // result.
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    PumpMessages();
}

TEST_F(MainWindowTest, FromTheRuntimePageThroughTheLibraryToAnInstallAndBackByKeysAlone) {
    // The games location this first install settles is the test's own.
    const testing::ScopedUserRegistry registry;
    SetForegroundWindow(desktop.Window());
    desktop.StartBrowser();  // no runtime here: its page, "Reintentar" focused
    const WebParts& web = desktop.Web().Parts();
    // Tab runs round three stops: retry, runtime, games, and back to retry. Going backwards from
    // retry therefore lands on the games button, which is where the next part starts.
    ASSERT_EQ(GetFocus(), web.retryButton);
    Press(desktop, VK_TAB);
    EXPECT_EQ(GetFocus(), web.getRuntimeButton);
    Press(desktop, VK_TAB);
    EXPECT_EQ(GetFocus(), web.gamesButton) << "the only way into the library here";
    Press(desktop, VK_TAB);
    EXPECT_EQ(GetFocus(), web.retryButton) << "round again";
    Press(desktop, VK_TAB, true);
    ASSERT_EQ(GetFocus(), web.gamesButton) << "and back";

    Press(desktop, VK_RETURN);
    ASSERT_EQ(desktop.CurrentFace(), Face::Library);
    const LibraryParts& f = desktop.Library().Parts();
    EXPECT_EQ(GetFocus(), f.primaryButton);
    Press(desktop, VK_RETURN);  // "Instalar": the install page
    EXPECT_EQ(f.libraryPage, LibraryPage::InstallConfirm);
    Press(desktop, VK_ESCAPE);
    EXPECT_EQ(f.libraryPage, LibraryPage::Library) << "Esc: back to the details";
    Press(desktop, VK_RETURN);
    ASSERT_EQ(f.libraryPage, LibraryPage::InstallConfirm);
    // The number of stops before the confirm button depends on the options the page shows, so the
    // loop tabs until it arrives. The limit of 16 turns an unreachable button into a failed check
    // rather than an endless loop.
    for (int n = 0; n < 16 && GetFocus() != f.confirmButton; ++n) Press(desktop, VK_TAB);
    ASSERT_EQ(GetFocus(), f.confirmButton);

    // Enter twice, as a hurried player does: the second press undoes nothing, and the folder
    // the page showed is taken without a second chooser.
    std::vector<testing::DialogCloser::Seen> seen;
    {
        // The closer watches during both presses, so a dialog raised by either would be recorded.
        // Its list is copied out because the closer ends with the block.
        testing::DialogCloser anyDialog;
        Press(desktop, VK_RETURN);
        Press(desktop, VK_RETURN);
        seen = anyDialog.seen();
    }
    EXPECT_TRUE(seen.empty()) << "no chooser, no message";
    ASSERT_TRUE(desktop.InstallRunning());
    // The first Enter starts the install and the focus moves to the progress bar. The second must
    // therefore not land on a button that cancels.
    EXPECT_FALSE(desktop.InstallCancelRequested());
    EXPECT_EQ(GetFocus(), f.progressBar);

    // The pause comes first, then the cancel, which asks first; No is the default, so Enter
    // keeps the download.
    Press(desktop, VK_TAB);
    ASSERT_EQ(GetFocus(), f.pauseButton);
    Press(desktop, VK_TAB);
    ASSERT_EQ(GetFocus(), f.cancelDownloadButton);
    {
        // It must be watching before Enter is pressed, because the question holds up that call
        // until it is answered.
        testing::DialogCloser enter(libraryMessageCaption, IDNO);
        Press(desktop, VK_RETURN);
        seen = enter.seen();
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].texts.find(L"¿Cancelar la descarga? Tu progreso se conserva."),
              std::wstring::npos);
    // After No nothing has changed: the download goes on and the focus is back on the button that
    // asked.
    EXPECT_FALSE(desktop.InstallCancelRequested());
    EXPECT_EQ(GetFocus(), f.cancelDownloadButton);

    // The install ends: the details again with their main button focused, and Esc goes back.
    install.Report(InstallStatus::Installed);
    // The worker's end reaches the window through its messages, so they are pumped while waiting.
    // Both conditions are needed: the install must have ended and its page must have given way to
    // the details before the focus is read.
    ASSERT_TRUE(testing::WaitUntil([&] {
        testing::PumpMessages();
        return !desktop.InstallRunning() && !f.installShown;
    }));
    EXPECT_EQ(GetFocus(), f.primaryButton);
    Press(desktop, VK_ESCAPE);
    EXPECT_EQ(desktop.CurrentFace(), Face::Web) << "Esc: back to the web face";
}

TEST_F(MainWindowTest, AKeyOnTheWindowItselfStartsInTheFace) {
    desktop.StartBrowser();
    // With the focus on the frame itself there is no current control to move on from, so Tab has
    // to enter the visible face at its first stop.
    SetFocus(desktop.Window());
    Press(desktop, VK_TAB);
    EXPECT_EQ(GetFocus(), desktop.Web().Parts().retryButton);
}

TEST_F(MainWindowTest, TheFocusComesBackAfterMinimiseRestoreAndADialog) {
    SetForegroundWindow(desktop.Window());
    desktop.OpenLibrary();
    const HWND upcoming = desktop.FindControl(UpcomingTabCommand);
    // The second tab is not where the library puts the focus by itself, so finding it there again
    // means it was remembered and not just set afresh.
    SetFocus(upcoming);
    ShowWindow(desktop.Window(), SW_MINIMIZE);
    PumpMessages();
    ShowWindow(desktop.Window(), SW_RESTORE);
    SetForegroundWindow(desktop.Window());
    PumpMessages();
    EXPECT_EQ(GetFocus(), upcoming) << "after minimise and restore";

    {
        // MessageBoxW returns only once the box is closed, so the closer has to exist first. The
        // box takes the focus from its owner, which then has to hand it back to the same control.
        testing::DialogCloser closer(L"una pregunta");
        MessageBoxW(desktop.Window(), L"¿Seguro?", L"una pregunta", MB_OKCANCEL);
    }
    PumpMessages();
    EXPECT_EQ(GetFocus(), upcoming) << "after a dialog";
}

TEST_F(MainWindowTest, CloseDestroysTheWindowAndEndsTheLoopWithZero) {
    // Posted, not sent, so that the close is picked up by RunMessageLoop itself and the test
    // covers the way out of the loop. Its result is the exit code, zero for an ordinary close.
    PostMessageW(desktop.Window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(RunMessageLoop(desktop), 0);
    EXPECT_EQ(desktop.Window(), nullptr);
    EXPECT_EQ(desktop.BaseBrush(), nullptr);
    EXPECT_TRUE(desktop.InstallCancelRequested());  // set on destroy for any worker still running
}

TEST_F(MainWindowTest, CloseDuringAnInstallAsksThenPausesItAndKeepsTheWindowUntilItEnds) {
    StartHeldInstall();
    {
        testing::DialogCloser yes(libraryMessageCaption, IDYES);
        // SendMessageW comes back after the question is answered, but the window must still be
        // there: the close is only noted, and the install is asked to pause.
        SendMessageW(desktop.Window(), WM_CLOSE, 0, 0);
        EXPECT_EQ(yes.seen().size(), 1u);
    }
    EXPECT_TRUE(desktop.ClosePending());
    EXPECT_TRUE(desktop.InstallPauseRequested());
    EXPECT_TRUE(IsWindow(desktop.Window()));
    // Ends only because the close stopped it; its end then carries the close out.
    EXPECT_TRUE(testing::WaitUntil([&] { return !desktop.InstallRunning(); }));
    EXPECT_EQ(desktop.Window(), nullptr);
}

TEST_F(MainWindowTest, AfterACloseTheLastWorkerToEndDestroysTheWindow) {
    // Both orders are run because either worker may be the last, and whichever it is must carry
    // out the waiting close.
    for (const bool installEndsFirst : {true, false}) {
        SCOPED_TRACE(installEndsFirst ? "install ends first" : "refresh ends first");
        // Shared with the worker threads, hence atomic. It is declared before the window, so it is
        // still alive while the window's destruction ends its workers.
        std::atomic<bool> releaseSecond{false};
        // Each worker ends once told to stop, the second one only once released too; each wait
        // gives up after 3 s, so that a wrong order fails rather than hangs.
        const auto waitFor = [](const std::atomic<bool>& flag) {
            for (int i = 0; !flag && i < 300; ++i) Sleep(10);
        };
        FrameWorkers workers;
        workers.install = [&](const GamePackage&, const std::filesystem::path&,
                              const std::atomic<bool>& cancel, const InstallProgress&) {
            waitFor(cancel);
            // With the refresh ending first, the install holds on here after it has been told to
            // stop. In the other order this line is passed and the refresh does the waiting.
            if (!installEndsFirst) waitFor(releaseSecond);
            // A stopped install ends by throwing, so this also covers the close being carried out
            // after a worker that failed and not one that returned.
            throw std::runtime_error("cancelled");
        };
        workers.catalogue = [&](const std::atomic<bool>& stop) -> CatalogueRefresh {
            waitFor(stop);
            if (installEndsFirst) waitFor(releaseSecond);
            return {};
        };
        DesktopWindow closing{GetModuleHandleW(nullptr), std::move(workers)};
        ASSERT_TRUE(testing::OpenMainWindow(closing));
        // Window() turns null once the window is destroyed, so the handle is kept to ask Windows
        // itself whether the window still exists.
        const HWND window = closing.Window();
        closing.StartGameDownload(FlagshipPackage(), folder.path(), L"");
        closing.StartCatalogueRefresh();
        ASSERT_TRUE(closing.InstallRunning());
        ASSERT_TRUE(closing.CatalogueRefreshing());

        {
            testing::DialogCloser yes(libraryMessageCaption, IDYES);
            SendMessageW(window, WM_CLOSE, 0, 0);
        }
        EXPECT_TRUE(closing.ClosePending());
        EXPECT_TRUE(closing.InstallCancelRequested());
        // One worker has ended and the other is still held by releaseSecond. Waiting for the first
        // end to be handled matters: checked earlier, the window would still exist in any case.
        EXPECT_TRUE(testing::WaitUntil([&] {
            return installEndsFirst ? !closing.InstallRunning() : !closing.CatalogueRefreshing();
        })) << "the first end is handled";
        EXPECT_TRUE(IsWindow(window)) << "the window waits for the second";
        // From here the second worker can finish, and its end alone must destroy the window; no
        // further close is sent.
        releaseSecond = true;
        EXPECT_TRUE(testing::WaitUntil([&] { return closing.Window() == nullptr; }));
        EXPECT_FALSE(closing.InstallRunning());
        EXPECT_FALSE(closing.CatalogueRefreshing());
        testing::CloseMainWindow(closing);
    }
}

TEST_F(MainWindowTest, DestroyJoinsTheWorkers) {
    std::atomic<bool> refreshDone{false};
    // The refresh ignores its stop flag and sleeps for 200 ms, so it cannot be finished by the
    // time the window is destroyed unless somebody waits for it.
    FrameWorkers workers{[&](const std::atomic<bool>&) -> CatalogueRefresh {
                             Sleep(200);
                             refreshDone = true;
                             return {};
                         },
                         ScriptedInstall().Work()};
    DesktopWindow closing{GetModuleHandleW(nullptr), std::move(workers)};
    ASSERT_TRUE(testing::OpenMainWindow(closing));
    closing.StartCatalogueRefresh();
    closing.StartGameDownload(FlagshipPackage(), folder.path(), L"");
    // Goes straight to destruction without WM_CLOSE, so no question is asked and no close is left
    // waiting. No messages are pumped afterwards either, so refreshDone can be true on the next
    // line only because the destruction waited for the thread.
    DestroyWindow(closing.Window());
    EXPECT_TRUE(refreshDone);
    EXPECT_FALSE(closing.CatalogueRefreshing());
    EXPECT_FALSE(closing.InstallRunning());
    testing::CloseMainWindow(closing);
}

}  // namespace
}  // namespace talvoren

namespace talvoren {
namespace {

// Run by MinimumSizesFollowTheDpi in a child process started at 144 DPI.
TEST(MainWindowDpiChild, ReportsMinimumSizes) {
    wchar_t expected[8] = {};
    // The variable is what marks the child process. In an ordinary run of all the tests it is
    // unset, the call returns 0 and the test is skipped.
    if (GetEnvironmentVariableW(L"TALVOREN_TEST_EXPECT_DPI", expected, 8) == 0) {
        GTEST_SKIP() << "runs only as the child of MinimumSizesFollowTheDpi";
    }
    ASSERT_TRUE(RegisterMainWindowClass(GetModuleHandleW(nullptr)));
    DesktopWindow desktop(GetModuleHandleW(nullptr));
    ASSERT_NE(CreateMainWindow(desktop), nullptr);
    // Confirms that the process really runs at the wanted DPI; otherwise every scaled number below
    // would fail for the wrong reason.
    ASSERT_EQ(GetDpiForWindow(desktop.Window()), static_cast<UINT>(_wtoi(expected)));
    MINMAXINFO info{};
    SendMessageW(desktop.Window(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 375);  // the web face's minimum is not scaled
    EXPECT_EQ(info.ptMinTrackSize.y, 390);
    desktop.OpenLibrary();
    SendMessageW(desktop.Window(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    // The library's 470 by 690 at 96 DPI, times 1.5 for 144 DPI, is 705 by 1035.
    EXPECT_EQ(info.ptMinTrackSize.x, 705);
    EXPECT_EQ(info.ptMinTrackSize.y, 1035);
    {
        // The web face alone, its application shown: "Juegos" fits the layout's width.
        testing::StubWebHost host{1200, 800, desktop.Library().ButtonFont(true)};
        // The face is declared after its host and so is destroyed before it.
        WebFace face{host, GetModuleHandleW(nullptr), nullptr};
        ASSERT_TRUE(face.Create(host.frame()));
        MoveWindow(face.Window(), 0, 0, 1200, 800, TRUE);
        face.ShowApplicationPage();
        RECT button{};
        GetWindowRect(face.Parts().gamesButton, &button);
        // 123 times 1.5 is 184.5, and the fraction is dropped. The 5 pixels above and below the
        // button do not scale, so the height is 78 less 10.
        EXPECT_EQ(button.right - button.left, 184);  // 123 scaled
        EXPECT_EQ(button.bottom - button.top, 68);   // 52 scaled, less 10
    }
    desktop.ReturnToWeb();

    // The session bar around a running game, wide and narrow, as its layout gives it at this
    // DPI.
    testing::TempDir folder;
    SessionLaunch launch;
    {
        // The options need to be in place only while the game starts. A lifetime of one minute
        // keeps it running through both window sizes.
        const testing::ScopedGameOptions options(L"--lifetime-ms=60000");
        ASSERT_EQ(StartInJob(testing::TestGame(), folder.path(), L"", launch), 103);
    }
    desktop.BeginSession(launch, folder.path().wstring(), FlagshipPackage());
    ASSERT_TRUE(desktop.IsSessionActive());
    const SessionParts& game = desktop.Session().Parts();
    for (const SIZE wanted : {SIZE{1500, 900}, SIZE{600, 500}}) {
        RECT frame{0, 0, wanted.cx, wanted.cy};
        // Turns the wanted client size into an outer size for this DPI. The frame reaches beyond
        // 0,0, so left and top become negative and the differences are what SetWindowPos needs.
        AdjustWindowRectExForDpi(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0, 144);
        SetWindowPos(desktop.Window(), nullptr, 0, 0, frame.right - frame.left,
                     frame.bottom - frame.top, SWP_NOMOVE | SWP_NOZORDER);
        // The client size is read back rather than assumed, so the plan is worked out for the size
        // the window really took.
        RECT client{};
        GetClientRect(desktop.Window(), &client);
        // The plan comes from the same function and the same texts as the bar, so this checks that
        // each control is put where the plan says, not the plan's own arithmetic.
        const SessionBarLayout expected =
            PlanSessionBar(client.right, client.bottom, 144, game.barTexts);
        const auto placed = [&](HWND control) { return testing::PlacedIn(desktop.Window(), control); };
        EXPECT_EQ(placed(game.stopButton), expected.stop);
        EXPECT_EQ(placed(game.fullscreenButton), expected.fullscreen);
        EXPECT_EQ(placed(game.gameSettingsButton), expected.gameSettings);
        EXPECT_EQ(placed(game.sessionStatus), expected.status);
        EXPECT_EQ(placed(game.sessionHost), expected.host);
    }
    // There is no fixture here to close the window, so the test destroys it itself.
    DestroyWindow(desktop.Window());
}

// The DPI is settled when a process starts, so the other scale needs a child process; its exit
// code 0 means that no check failed there. The filter names the child test as text, so renaming
// that test means changing this string too.
TEST(MainWindowDpi, MinimumSizesFollowTheDpi) {
    EXPECT_EQ(testing::RunThisProgramAtDpi(144, L"MainWindowDpiChild.ReportsMinimumSizes"), 0);
}

}  // namespace
}  // namespace talvoren
