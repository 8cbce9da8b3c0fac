// The main window as a game's frame: the real client window on the virtual display, the test
// game started through LaunchGame in its job, and the session timer driven by this thread's
// message loop. The session's clock runs ahead on demand, so that no test waits out its limits.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/client_entry.h"
#include "app/desktop_window.h"
#include "install/install_layout.h"
#include "launch/game_settings.h"
#include "launch/job_launch.h"
#include "session/session_bar_layout.h"
#include "support/dialog_closer.h"
#include "support/task_dialog_driver.h"
#include "support/test_game.h"
#include "support/main_window.h"
#include "support/test_support.h"
#include "ui/theme.h"
#include "xbox-fixtures/fixture_bytes.h"
#include "xbox-fixtures/fixture_files.h"

namespace talvoren {
namespace {

namespace fs = std::filesystem;
using testing::DialogCloser;
using testing::ScopedGameOptions;
using testing::WaitUntil;
using testing::WindowText;

// Real time, plus whatever a test has skipped.
std::atomic<ULONGLONG> skippedMs{0};
// Handed to the window through FrameWorkers in the fixture. Adding 8000 to skippedMs makes the
// session see eight seconds pass at once. The offset is shared by the tests of this program, so
// SetUp puts it back to 0.
ULONGLONG SessionClock() { return GetTickCount64() + skippedMs.load(); }

// If GetWindowRect fails, the rectangle stays all zeros, and two such results compare equal in
// SameRect. A caller has to know that its windows exist; ExpectGameFramed asserts the game's
// handle first.
RECT ScreenRect(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

bool SameRect(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

HFONT HeldFont(HWND control) {
    return reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
}

// The width of `text` in the font the control holds, measured in a DC of the control.
int HeldFontTextWidth(HWND control, const std::wstring& text) {
    HDC dc = GetDC(control);
    // A fresh DC does not hold the control's font, so without this the text would be measured in a
    // default one. The former object goes back in before the DC is released, so the DC does not
    // hang on to a font it does not own.
    const HGDIOBJ before = SelectObject(dc, HeldFont(control));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, before);
    ReleaseDC(control, dc);
    return size.cx;
}

// What is wrong with the bar as it is shown, one line each: a shown button whose text, in
// the font it holds at its window's DPI, is wider than the room the painter leaves inside its
// focus ring and padding; controls that overlap or leave the client area. Empty when nothing.
std::wstring BarFaults(HWND frame, const SessionParts& game) {
    std::wstring faults;
    RECT client{};
    GetClientRect(frame, &client);
    std::vector<Box> row;  // left to right: the status line when it has room, the buttons
    const Box status = testing::PlacedIn(frame, game.sessionStatus);
    // A status line without width is left out, or it would count as an overlap: in a narrow bar it
    // stands at x 12 while the first button starts at 8. The numbers in the messages are positions
    // in this row, so the first shown button is 1 with a status line and 0 without.
    if (status.width > 0) row.push_back(status);
    for (HWND button : {game.gameSettingsButton, game.fullscreenButton, game.stopButton}) {
        if (!IsWindowVisible(button)) continue;
        const Box box = testing::PlacedIn(frame, button);
        row.push_back(box);
        const std::wstring text = WindowText(button);
        const UINT dpi = GetDpiForWindow(button);
        // The ring's inset and 6 scaled pixels are taken off both sides. A text exactly as wide as
        // the room still passes.
        const int room = box.width - 2 * (FocusRingInset(dpi) + ScaleRounded(6, dpi));
        const int needed = HeldFontTextWidth(button, text);
        if (HeldFont(button) == nullptr || needed > room) {
            faults += text + L": text " + std::to_wstring(needed) + L" in " +
                      std::to_wstring(room) + L"\n";
        }
    }
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (row[i].x < 0 || row[i].right() > client.right) {
            faults += L"control " + std::to_wstring(i) + L" leaves the client area\n";
        }
        if (i > 0 && row[i - 1].right() > row[i].x) {
            faults += L"controls " + std::to_wstring(i - 1) + L" and " + std::to_wstring(i) +
                      L" overlap\n";
        }
    }
    return faults;
}

// Resizes the main window to this client size.
void SetClientSize(HWND window, int width, int height) {
    // AdjustWindowRectExForDpi grows the rectangle outwards from the wanted client area, so left
    // and top can turn negative and the window's size is the difference of the edges, not right
    // and bottom. Frame widths depend on the DPI, so it has to be the window's own.
    RECT frame{0, 0, width, height};
    AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)),
                             FALSE, 0, GetDpiForWindow(window));
    SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER);
    testing::PumpMessages();
}

std::unique_ptr<CatalogueEntry> CatalogueGame(const wchar_t* id, const wchar_t* title) {
    CatalogueEntry::Fields fields;
    fields.id = id;
    fields.title = title;
    fields.version = L"1.0.0";
    fields.url = L"https://localhost/talvoren-games/juego.zip";
    fields.sha256 = std::wstring(64, L'0');
    fields.exePath = L"bin/juego.exe";
    fields.packageSize = 1;
    fields.languages = {L"es-419", L"en-US"};
    return std::make_unique<CatalogueEntry>(std::move(fields));
}

class SessionMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Reset before the window opens, because the offset outlives a test: the watchdog test
        // leaves it at 180000. If the ASSERT below fails, GoogleTest does not run the test's body.
        // The client is then put in front, as some tests depend on which window has the
        // foreground.
        skippedMs = 0;
        ASSERT_TRUE(testing::OpenMainWindow(desktop));
        SetForegroundWindow(desktop.Window());
        desktop.LayoutWindow();
        testing::PumpMessages();
    }
    // Also runs after tests whose window is already gone, through WM_CLOSE or closed by the test
    // itself, so CloseMainWindow has to cope with that.
    void TearDown() override { testing::CloseMainWindow(desktop); }

    // A catalogue game whose program is the test game, installed and with its language set.
    fs::path InstallCatalogueGame(const CatalogueEntry& entry) {
        const fs::path dir =
            StandardInstallDir(entry.package, root.path() / std::wstring(64, L'e'));
        const fs::path exe = dir / fs::path(entry.exePath);
        fs::create_directories(exe.parent_path());
        // Overwriting lets one test install the same game twice, as the English player's run does
        // with "Prueba". Without the option copy_file throws on the second call.
        fs::copy_file(testing::TestGame(), exe, fs::copy_options::overwrite_existing);
        testing::WriteFile(dir / L".talvo-ready", "");
        EXPECT_TRUE(WriteGameLanguage(entry.package, dir, L"es-419"));
        return dir;
    }

    // Starts the catalogue game "Prueba" with these test game options.
    void LaunchPrueba(const std::wstring& options) {
        const fs::path dir = InstallCatalogueGame(*prueba);
        // The options have to be in place when LaunchGame starts the process, and they are scoped
        // to this function, so a later launch in the same test sets its own. A failed ASSERT
        // returns from this helper alone; the calling test goes on.
        const ScopedGameOptions gameOptions(options);
        ASSERT_EQ(desktop.LaunchGame(prueba->package, dir.wstring(), L"prueba"), 103);
        ASSERT_TRUE(desktop.IsSessionActive());
    }

    // The flagship installed with the test game as its program and valid content beside it.
    fs::path InstallFlagship() {
        const fs::path dir = root / L"ashen2-0.4.11-managed";
        // GameFolder in GameSettingsButtonTest spells this name again, so the two have to change
        // together. The copy below has no overwrite option: a second install in one test would
        // throw.
        const fs::path gameFolder = dir / L"asf2-recomp-0.4.11-win64";
        fs::create_directories(gameFolder);
        fs::copy_file(testing::TestGame(), gameFolder / L"asf2.exe");
        EXPECT_TRUE(fixtures::WriteGameFolder(gameFolder / L"game",
                                              fixtures::MakeXex(fixtures::XexSpec{})));
        testing::WriteFile(dir / L".talvo-ready", "");
        return dir;
    }

    bool WaitForReady() {
        // The session moves on through timer messages of this thread, so a plain Sleep here would
        // hold up the very thing it waits for. The phase is read anew at each poll. Twenty seconds
        // bound a game that does not get there, and callers assert the result.
        return WaitUntil([&] { return desktop.Session().Parts().readyPhase; }, std::chrono::seconds(20));
    }
    bool WaitForTheEnd() {
        return WaitUntil([&] { return !desktop.IsSessionActive(); }, std::chrono::seconds(20));
    }

    // Fails the test when the game window is not an owned tool popup fitted over the game area.
    void ExpectGameFramed() {
        const HWND game = desktop.Session().Session().window;
        ASSERT_NE(game, nullptr);
        EXPECT_EQ(GetWindow(game, GW_OWNER), desktop.Window());
        EXPECT_NE(GetWindowLongPtrW(game, GWL_STYLE) & WS_POPUP, 0);
        EXPECT_EQ(GetWindowLongPtrW(game, GWL_STYLE) & WS_CAPTION, 0);
        EXPECT_NE(GetWindowLongPtrW(game, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
        // The styles are checked at once, but the position is waited for: after a fullscreen
        // toggle the game area changes first and the game's window follows it later.
        EXPECT_TRUE(WaitUntil([&] {
            return SameRect(ScreenRect(game), ScreenRect(desktop.Session().Parts().sessionHost));
        })) << "fitted over the game area";
    }

    // Members are destroyed in reverse order, so desktop goes first, while the registry scope, the
    // install folder and the catalogue entry still exist.
    testing::ScopedUserRegistry registry;
    testing::TempDir root;
    std::unique_ptr<CatalogueEntry> prueba = CatalogueGame(L"prueba", L"Prueba");
    DesktopWindow desktop{GetModuleHandleW(nullptr), FrameWorkers{{}, {}, SessionClock}};
};

TEST_F(SessionMonitorTest, ACatalogueGameIsFramedReadyAndStopped) {
    DialogCloser closer;
    LaunchPrueba(L"--window=SDL_app --visible --size=800x600");
    const SessionParts& game = desktop.Session().Parts();

    // The bar and the overlay, before the game has a window.
    EXPECT_FALSE(desktop.ModalBusy());
    EXPECT_FALSE(IsWindowVisible(desktop.Web().Parts().gamesButton));
    EXPECT_FALSE(IsWindowVisible(desktop.Web().Parts().statusText));
    for (HWND shown : {game.sessionHost, game.sessionStatus, game.stopButton,
                       game.fullscreenButton}) {
        EXPECT_TRUE(IsWindowVisible(shown));
    }
    EXPECT_FALSE(IsWindowVisible(game.gameSettingsButton)) << "only the flagship's";
    EXPECT_EQ(WindowText(game.stopButton), L"Detener y volver a Juegos");
    EXPECT_EQ(WindowText(game.fullscreenButton), L"Pantalla completa");
    EXPECT_EQ(WindowText(game.loadingOverlay), L"Abriendo Prueba…");
    EXPECT_EQ(WindowText(game.sessionStatus), L"Abriendo Prueba…");
    EXPECT_TRUE(IsWindowVisible(game.loadingOverlay));
    EXPECT_EQ(GetWindow(game.loadingOverlay, GW_OWNER), desktop.Window());
    {
        // Light on the dark base, as the rest of the frame.
        HDC dc = GetDC(game.loadingOverlay);
        // Asks for the colours as a static control does before it paints. The message goes to
        // GetParent, which for an owned popup is its owner. The handler leaves its colours in the
        // DC, so they have to be read back before the DC is released.
        SendMessageW(GetParent(game.loadingOverlay), WM_CTLCOLORSTATIC,
                     reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(game.loadingOverlay));
        EXPECT_EQ(GetBkColor(dc), RGB(11, 11, 16));
        EXPECT_EQ(GetTextColor(dc), RGB(250, 247, 250));
        ReleaseDC(game.loadingOverlay, dc);
    }
    const RECT host = ScreenRect(game.sessionHost);
    const RECT overlay = ScreenRect(game.loadingOverlay);
    EXPECT_EQ(overlay.right - overlay.left, 280);
    EXPECT_EQ(overlay.bottom - overlay.top, 42);
    EXPECT_EQ(overlay.left, (host.left + host.right - 280) / 2);
    EXPECT_EQ(overlay.top, (host.top + host.bottom - 42) / 2);

    // A game without a log is ready once its window is taken over.
    ASSERT_TRUE(WaitForReady());
    EXPECT_TRUE(game.everReady);
    EXPECT_FALSE(IsWindowVisible(game.loadingOverlay));
    EXPECT_EQ(WindowText(game.sessionStatus), L"TALVOREN · Prueba");
    ExpectGameFramed();

    // Fullscreen toggles the main window; the game follows the game area.
    SendMessageW(desktop.Session().Window(), WM_COMMAND, SessionFullscreenCommand, 0);
    EXPECT_TRUE(desktop.Fullscreen());
    EXPECT_EQ(WindowText(game.fullscreenButton), L"Salir de pantalla completa");
    ExpectGameFramed();
    SendMessageW(desktop.Session().Window(), WM_COMMAND, SessionFullscreenCommand, 0);
    EXPECT_FALSE(desktop.Fullscreen());
    EXPECT_EQ(WindowText(game.fullscreenButton), L"Pantalla completa");

    // Stop: the game gets WM_CLOSE and ends; no warning for a stopped game.
    SendMessageW(desktop.Session().Window(), WM_COMMAND, StopGameCommand, 0);
    EXPECT_EQ(WindowText(game.sessionStatus), L"TALVOREN · Cerrando el juego…");
    for (HWND button : {game.stopButton, game.fullscreenButton, game.gameSettingsButton}) {
        EXPECT_FALSE(IsWindowEnabled(button));
    }
    ASSERT_TRUE(WaitForTheEnd());
    Sleep(1200);  // a warning would have been seen by now
    EXPECT_TRUE(closer.seen().empty());

    // The web face as it was: its status line and the games button, no session controls.
    EXPECT_TRUE(IsWindowVisible(desktop.Web().Parts().statusText));
    EXPECT_TRUE(IsWindowVisible(desktop.Web().Parts().gamesButton));
    for (HWND hidden : {game.sessionHost, game.sessionStatus, game.stopButton,
                        game.fullscreenButton, game.loadingOverlay}) {
        EXPECT_FALSE(IsWindowVisible(hidden));
    }
}

TEST_F(SessionMonitorTest, TheFlagshipLogDrivesTheOverlayThroughItsStages) {
    const GamePackage& flagship = *FindBuiltInPackage(L"ashfall-2");
    const fs::path dir = InstallFlagship();

    const std::wstring lineEvent = L"Local\\talvoren-session-monitor-log-line";
    {
        // The game writes one of these lines per signal. The first brings "Preparando gráficos…",
        // the second "Cargando el juego…", and the FRAMESTATS line makes the session ready. The
        // inner scope drops the options once the game has started.
        const ScopedGameOptions options(
            L"--window=SDL_app --visible --log-on-event=" + lineEvent +
            L" --log-line=\"Initializing shader storage\" --log-line=\"SHADERSTORAGE loaded\""
            L" --log-line=\"FRAMESTATS frames=1\"");
        ASSERT_EQ(desktop.LaunchGame(flagship, dir.wstring(), L"ashfall-2"), 103);
    }
    const SessionParts& game = desktop.Session().Parts();
    EXPECT_TRUE(game.isFlagship);
    EXPECT_TRUE(IsWindowVisible(game.gameSettingsButton));
    EXPECT_EQ(WindowText(game.gameSettingsButton), L"Ratón…");
    ASSERT_TRUE(WaitUntil([&] { return desktop.Session().Session().window != nullptr; }));
    EXPECT_EQ(WindowText(game.loadingOverlay), L"Abriendo Ashfall 2…");

    // CreateEventW opens the event of that name if there is one already and makes it otherwise.
    // The first FALSE makes it auto-reset, so one signal lets a single wait through.
    UniqueKernelHandle event(CreateEventW(nullptr, FALSE, FALSE, lineEvent.c_str()));
    ASSERT_TRUE(event);
    for (const wchar_t* text : {L"Preparando gráficos…", L"Cargando el juego…"}) {
        // One signal, one stage. The overlay has to change before the next SetEvent, because
        // signalling an auto-reset event that is still set has no further effect: two quick
        // signals could release a single log line.
        SetEvent(event.get());
        EXPECT_TRUE(WaitUntil([&] { return WindowText(game.loadingOverlay) == text; }))
            << "overlay reads " << ::testing::PrintToString(WindowText(game.loadingOverlay));
        EXPECT_TRUE(IsWindowVisible(game.loadingOverlay));
        EXPECT_EQ(WindowText(game.sessionStatus), text);
    }
    SetEvent(event.get());
    ASSERT_TRUE(WaitForReady());
    EXPECT_FALSE(IsWindowVisible(game.loadingOverlay));
    EXPECT_EQ(WindowText(game.sessionStatus),
              L"TALVOREN · Ashfall 2 · F10 opciones y salida · Tab salta la cinemática");

    // Closing the main window stops the game; the window goes when the session has ended.
    PostMessageW(desktop.Window(), WM_CLOSE, 0, 0);
    // The close is pumped here just far enough for ClosePending to be seen while the game is still
    // ending. The window has to live on until then, since the session is driven by its thread's
    // messages.
    testing::PumpMessages();
    EXPECT_TRUE(desktop.ClosePending());
    EXPECT_NE(desktop.Window(), nullptr);
    EXPECT_EQ(WindowText(game.sessionStatus), L"TALVOREN · Cerrando el juego…");
    EXPECT_TRUE(WaitUntil([&] { return desktop.Window() == nullptr; }, std::chrono::seconds(20)));
    EXPECT_FALSE(desktop.IsSessionActive());
}

// The settings button during a flagship game: the real mouse dialog over a busy window.
class GameSettingsButtonTest : public SessionMonitorTest {
protected:
    void StartFlagship() {
        dir = InstallFlagship();
        // No event is named here, so the FRAMESTATS line comes without a signal and the session
        // gets ready by itself.
        const ScopedGameOptions options(L"--window=SDL_app --visible"
                                        L" --log-line=\"FRAMESTATS frames=1\"");
        ASSERT_EQ(desktop.LaunchGame(*FindBuiltInPackage(L"ashfall-2"), dir.wstring(),
                                     L"ashfall-2"),
                  103);
        ASSERT_TRUE(WaitForReady());
    }
    fs::path GameFolder() const { return dir / L"asf2-recomp-0.4.11-win64"; }

    // Presses the button; `busy` tells whether the window was busy while the dialog was up.
    void PressSettings(bool& busy) {
        // A timer callback is a plain function pointer, so the lambda can capture nothing and
        // reaches the window and the flag through statics. They are set anew at each press,
        // because each test has its own fixture object.
        static DesktopWindow* watched = nullptr;
        static bool* seenBusy = nullptr;
        watched = &desktop;
        seenBusy = &busy;
        busy = false;
        // A timer without a window is served by whichever message loop runs on this thread, the
        // dialog's own included. That is how ModalBusy can be sampled every 50 ms while
        // SendMessageW below still waits for the dialog. The samples are or-ed, so one busy moment
        // is enough.
        const UINT_PTR probe = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
            *seenBusy = *seenBusy || watched->ModalBusy();
        });
        SendMessageW(desktop.Session().Window(), WM_COMMAND, GameSettingsCommand, 0);
        // Stopped before the return, since seenBusy points at a variable of the calling test.
        KillTimer(nullptr, probe);
    }

    fs::path dir;
};

TEST_F(GameSettingsButtonTest, TheMouseDialogSavesWhileTheWindowIsBusyThenTheGameIsBack) {
    StartFlagship();
    const std::string before = testing::ReadFile(GameFolder() / gameSettingsFileName);
    ASSERT_EQ(before.substr(before.size() - 4), " 0\r\n") << "the first launch wrote it";
    // The driver has to exist before the button is pressed, because PressSettings does not return
    // until the dialog is closed.
    testing::TaskDialogDriver driver(L"TALVOREN · Ashfall 2", 104, IDOK);
    bool busy = false;
    PressSettings(busy);
    const auto seen = driver.seen();
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.owner, desktop.Window());
    EXPECT_TRUE(busy);
    EXPECT_FALSE(desktop.ModalBusy());
    // Cuts the last three characters, "0\r\n", and puts the new value there: a file that ended in
    // " 0\r\n" must now end in " 125\r\n", with the bytes before it unchanged.
    EXPECT_EQ(testing::ReadFile(GameFolder() / gameSettingsFileName),
              before.substr(0, before.size() - 3) + "125\r\n");
    EXPECT_EQ(WindowText(desktop.Session().Parts().sessionStatus),
              L"TALVOREN · Ajustes guardados para el próximo inicio");
    const HWND game = desktop.Session().Session().window;
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == game; })) << "WM_APP+3";
    // The status text is checked on both sides of the refocus, because bringing the game forward
    // must not write over the news that the settings were saved.
    testing::PumpMessages();
    EXPECT_EQ(WindowText(desktop.Session().Parts().sessionStatus),
              L"TALVOREN · Ajustes guardados para el próximo inicio");
}

TEST_F(GameSettingsButtonTest, AFailedWriteWarnsAndKeepsTheOldFile) {
    StartFlagship();
    const fs::path file = GameFolder() / gameSettingsFileName;
    const std::string before = testing::ReadFile(file);
    fs::create_directory(GameFolder() / gameSettingsPendingName);  // the twin cannot be written
    // Two helpers for two captions: the driver answers the settings dialog, and the closer takes
    // the warning box that follows it. Without the closer, PressSettings would stay blocked behind
    // that box.
    DialogCloser warnings(L"TALVOREN");
    testing::TaskDialogDriver driver(L"TALVOREN · Ashfall 2", 106, IDOK);
    bool busy = false;
    PressSettings(busy);
    EXPECT_TRUE(driver.seen().shown);
    const auto seen = warnings.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].texts.find(L"No se pudieron guardar los ajustes.\n"), std::wstring::npos)
        << seen[0].texts;
    EXPECT_EQ(testing::ReadFile(file), before);
    EXPECT_NE(WindowText(desktop.Session().Parts().sessionStatus),
              L"TALVOREN · Ajustes guardados para el próximo inicio");
}

TEST_F(SessionMonitorTest, NoOtherGameReachesTheMouseDialog) {
    DialogCloser closer;
    LaunchPrueba(L"--window=SDL_app --visible");
    ASSERT_TRUE(WaitForReady());
    // The button is hidden for this game, but the command can be sent without it. That shows the
    // command is turned down by its handler and not merely by a button being out of sight.
    SendMessageW(desktop.Session().Window(), WM_COMMAND, GameSettingsCommand, 0);
    Sleep(1200);
    EXPECT_TRUE(closer.seen().empty());
    EXPECT_FALSE(desktop.ModalBusy());
    EXPECT_EQ(WindowText(desktop.Session().Parts().sessionStatus), L"TALVOREN · Prueba");
}

TEST_F(SessionMonitorTest, AWindowMadeAgainBringsTheOverlayBackThenReadyAgain) {
    // The first window lasts long enough to be taken over, and the gap of 1200 ms gives the
    // session's timer time to notice that it is gone.
    LaunchPrueba(L"--window=SDL_app --visible --recreate-window-after-ms=1500"
                 L" --recreate-gap-ms=1200");
    // A reference to the session's live parts, not a copy, so readyPhase in the waits below is the
    // current value.
    const SessionParts& game = desktop.Session().Parts();
    ASSERT_TRUE(WaitForReady());
    const HWND first = desktop.Session().Session().window;
    ASSERT_TRUE(WaitUntil([&] { return !game.readyPhase; }));
    EXPECT_TRUE(IsWindowVisible(game.loadingOverlay));
    EXPECT_EQ(WindowText(game.loadingOverlay), L"Abriendo Prueba…");
    ASSERT_TRUE(WaitForReady());
    EXPECT_NE(desktop.Session().Session().window, first);
    EXPECT_FALSE(IsWindowVisible(game.loadingOverlay));
    ExpectGameFramed();
}

TEST_F(SessionMonitorTest, AGameThatIgnoresTheStopIsEndedWithItsJobAfterTheGrace) {
    DialogCloser closer;
    LaunchPrueba(L"--window=SDL_app --visible --ignore-close");
    ASSERT_TRUE(WaitForReady());
    // Opened while the game still runs. The handle keeps the process object, and with it the
    // answer to the wait below, after the session has let go of its own handles; a process id
    // alone could be reused.
    UniqueKernelHandle process(
        OpenProcess(SYNCHRONIZE, FALSE, desktop.Session().Session().processId));
    ASSERT_TRUE(process);

    SendMessageW(desktop.Session().Window(), WM_COMMAND, StopGameCommand, 0);
    // The condition cannot hold, so this simply keeps messages flowing for 800 ms, time for the
    // close to reach the game and for a session that ends too early to show it.
    WaitUntil([] { return false; }, std::chrono::milliseconds(800));
    EXPECT_TRUE(desktop.IsSessionActive()) << "the game ignores WM_CLOSE";
    // The grace after a stop runs on SessionClock. Eight more seconds take it past its limit at
    // once, and a later timer message ends the game.
    skippedMs += 8000;
    ASSERT_TRUE(WaitForTheEnd());
    EXPECT_EQ(WaitForSingleObject(process.get(), 5000), WAIT_OBJECT_0);
    Sleep(1200);
    EXPECT_TRUE(closer.seen().empty()) << "a stopped game is no failure";
}

TEST_F(SessionMonitorTest, AGameThatGoesBeforeItIsReadyIsWarnedAboutUnderABusyWindow) {
    DialogCloser closer;
    // No window, and it ends at once.
    LaunchPrueba(L"--exit=0");
    // Kept here, because desktop.Window() may already be null when the box's owner is compared.
    const HWND client = desktop.Window();

    // While the warning is up, the window is busy and a close waits for the box.
    static DesktopWindow* watched = nullptr;
    static bool busyUnderTheBox = false;
    watched = &desktop;
    busyUnderTheBox = false;
    // Does nothing until the session has ended. Then it acts once: it stops itself first, so the
    // box's message loop cannot call it again, notes whether the window is busy and posts the
    // close, which therefore arrives while the box is up. The statics stand in for captures, which
    // a timer callback cannot have.
    const UINT_PTR probe = SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR id, DWORD) {
        if (watched->IsSessionActive() || watched->Window() == nullptr) return;
        KillTimer(nullptr, id);
        busyUnderTheBox = watched->ModalBusy();
        PostMessageW(watched->Window(), WM_CLOSE, 0, 0);
    });
    ASSERT_NE(probe, 0u);
    ASSERT_TRUE(WaitForTheEnd());
    ASSERT_TRUE(WaitUntil([&] { return !closer.seen().empty(); }));
    const auto seen = closer.seen();
    EXPECT_EQ(seen[0].caption, L"TALVOREN");
    EXPECT_EQ(seen[0].owner, client);
    EXPECT_NE(seen[0].texts.find(
                  L"El juego no terminó de cargar. Puedes volver a abrirlo desde Juegos.\n"),
              std::wstring::npos)
        << seen[0].texts;
    EXPECT_TRUE(WaitUntil([&] { return desktop.Window() == nullptr; }));
    EXPECT_TRUE(busyUnderTheBox);
    EXPECT_FALSE(desktop.ModalBusy());
    KillTimer(nullptr, probe);
}

TEST_F(SessionMonitorTest, TheWatchdogFailsAGameThatNeverGetsReady) {
    DialogCloser closer;
    LaunchPrueba(L"--lifetime-ms=60000");  // no window ever
    UniqueKernelHandle process(
        OpenProcess(SYNCHRONIZE, FALSE, desktop.Session().Session().processId));
    ASSERT_TRUE(process);
    WaitUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_TRUE(desktop.IsSessionActive());
    // Three minutes on the session's clock, while the game has a real minute to live: what ends it
    // is the client and not its own lifetime.
    skippedMs += 180000;
    ASSERT_TRUE(WaitForTheEnd());
    EXPECT_EQ(WaitForSingleObject(process.get(), 5000), WAIT_OBJECT_0) << "its job is closed";
    ASSERT_TRUE(WaitUntil([&] { return !closer.seen().empty(); }));
    EXPECT_NE(closer.seen()[0].texts.find(L"El juego no terminó de cargar."), std::wstring::npos);
    EXPECT_NE(desktop.Window(), nullptr);
}

TEST_F(SessionMonitorTest, AHungGameIsLeftAloneWhileTheClientKeepsAnswering) {
    LaunchPrueba(L"--window=SDL_app --visible --hang-after-ms=0");
    const HWND client = desktop.Window();
    std::atomic<int> answered{0}, asked{0};
    std::atomic<bool> stop{false}, done{false};
    // The questions have to come from another thread, since a message sent to a window of the
    // calling thread goes straight to its procedure and would be answered even if the message loop
    // stood still. The count of questions rises before the call, so an unanswered one shows as a
    // difference at the end.
    std::thread asker([&] {
        while (!stop) {
            DWORD_PTR ignored = 0;
            ++asked;
            if (SendMessageTimeoutW(client, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 500, &ignored)) {
                ++answered;
            }
            Sleep(100);
        }
        done = true;
    });
    WaitUntil([] { return false; }, std::chrono::milliseconds(2500));
    // The asker may be inside its last call when stop is set. This thread has to go on pumping
    // until done, or that question would time out while join blocks the thread that should answer
    // it.
    stop = true;
    WaitUntil([&] { return done.load(); });  // its last question is answered here too
    asker.join();
    // Guards against a thread that hardly ran, for which equal counts would prove little. At 100
    // ms a round, up to about 25 questions fit into the 2500 ms.
    EXPECT_GT(asked.load(), 5);
    EXPECT_EQ(answered.load(), asked.load());
    EXPECT_EQ(desktop.Session().Session().window, nullptr);
    // The session holds no window, so the game's is looked up by its process. Finding it shows
    // that the window exists and was left alone, rather than not yet made.
    const HWND game = testing::FindProcessWindow(desktop.Session().Session().processId, L"SDL_app");
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(GetWindow(game, GW_OWNER), nullptr) << "not taken over while it does not answer";
    EXPECT_TRUE(IsWindowVisible(desktop.Session().Parts().loadingOverlay));
}

TEST_F(SessionMonitorTest, TheGameComesToTheFrontOnlyFromTheClient) {
    LaunchPrueba(L"--window=SDL_app --visible");
    ASSERT_TRUE(WaitForReady());
    const HWND game = desktop.Session().Session().window;
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == game; }));

    // Back to the client: WM_APP+3 brings the game forward again.
    SetForegroundWindow(desktop.Window());
    PostMessageW(desktop.Session().Window(), WM_APP + 3, 0, 0);  // a refocus request
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == game; }));

    // Another application in front keeps its place.
    const HWND other = CreateWindowExW(0, L"STATIC", L"Otra", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                       50, 50, 300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    // This window belongs to the test program, but it is not the client's, and for the refocus
    // that is what counts.
    SetForegroundWindow(other);
    PostMessageW(desktop.Session().Window(), WM_APP + 3, 0, 0);  // a refocus request
    WaitUntil([] { return false; }, std::chrono::milliseconds(1200));
    EXPECT_EQ(GetForegroundWindow(), other);
    // The request is put off, not dropped: the flag stays set while another window is in front.
    EXPECT_TRUE(desktop.Session().Parts().refocusPending);
    DestroyWindow(other);
}

TEST_F(SessionMonitorTest, NoPageLoadedMeansTheStatusPageComesBack) {
    // With no page loaded, the status line and its retry button come back, not an empty view.
    ShowWindow(desktop.Web().Parts().retryButton, SW_SHOW);
    LaunchPrueba(L"--window=SDL_app --visible");
    EXPECT_FALSE(IsWindowVisible(desktop.Web().Parts().retryButton)) << "not over the game area";
    ASSERT_TRUE(WaitForReady());
    SendMessageW(desktop.Session().Window(), WM_COMMAND, StopGameCommand, 0);
    ASSERT_TRUE(WaitForTheEnd());
    EXPECT_TRUE(IsWindowVisible(desktop.Web().Parts().statusText));
    EXPECT_TRUE(IsWindowVisible(desktop.Web().Parts().retryButton));
    // This button was not showing before the session, so the return of the status page must not
    // bring it up.
    EXPECT_FALSE(IsWindowVisible(desktop.Web().Parts().getRuntimeButton));
}

TEST_F(SessionMonitorTest, TheBarFollowsTheLayoutAtThisDpi) {
    LaunchPrueba(L"--window=SDL_app --visible");
    const SessionParts& game = desktop.Session().Parts();
    // Laid out for its texts as the buttons' own fonts measure them; no room for a hidden one.
    EXPECT_EQ(game.barTexts.stop, HeldFontTextWidth(game.stopButton, L"Detener y volver a Juegos"));
    // The button is laid out for the longer of its two labels, so a fullscreen toggle changes the
    // text without moving the bar.
    EXPECT_EQ(game.barTexts.fullscreen,
              std::max(HeldFontTextWidth(game.fullscreenButton, L"Pantalla completa"),
                       HeldFontTextWidth(game.fullscreenButton, L"Salir de pantalla completa")));
    EXPECT_FALSE(game.barTexts.gameSettingsShown);
    RECT client{};
    GetClientRect(desktop.Window(), &client);
    // The plan uses the widths the session measured for itself: the lines above check the
    // measuring, the ones below the placing. The 96 is fixed, so the comparison holds for a
    // display at that DPI.
    const SessionBarLayout expected =
        PlanSessionBar(client.right, client.bottom, 96, game.barTexts);
    const auto placed = [&](HWND control) { return testing::PlacedIn(desktop.Window(), control); };
    EXPECT_EQ(placed(game.stopButton), expected.stop);
    EXPECT_EQ(placed(game.fullscreenButton), expected.fullscreen);
    EXPECT_EQ(placed(game.sessionStatus), expected.status);
    EXPECT_EQ(placed(game.sessionHost), expected.host);
    EXPECT_EQ(expected.stop.x + expected.stop.width, client.right - 8);
    EXPECT_EQ(expected.status.right(), expected.fullscreen.x - 8) << "the status line has the rest";
}

TEST_F(GameSettingsButtonTest, EveryButtonOfTheBarShowsItsWholeText) {
    StartFlagship();
    const SessionParts& game = desktop.Session().Parts();
    const HWND frame = desktop.Window();
    ASSERT_TRUE(IsWindowVisible(game.gameSettingsButton));
    // Measured in the fonts they are painted with.
    EXPECT_EQ(HeldFont(game.stopButton), desktop.Library().ButtonFont(true));
    EXPECT_EQ(HeldFont(game.fullscreenButton), desktop.Library().ButtonFont(false));
    EXPECT_EQ(HeldFont(game.gameSettingsButton), desktop.Library().ButtonFont(false));
    EXPECT_EQ(BarFaults(frame, game), L"");

    SendMessageW(desktop.Session().Window(), WM_COMMAND, SessionFullscreenCommand, 0);
    testing::PumpMessages();
    EXPECT_EQ(WindowText(game.fullscreenButton), L"Salir de pantalla completa");
    EXPECT_EQ(BarFaults(frame, game), L"") << "fullscreen";
    SendMessageW(desktop.Session().Window(), WM_COMMAND, SessionFullscreenCommand, 0);
    testing::PumpMessages();

    // Narrow: the least width that holds every text with its padding, and 470 when wider.
    const UINT dpi = GetDpiForWindow(frame);
    const int padding = 2 * SessionButtonPadding(dpi);
    // The same sum as RoomFor in the bar's layout tests, for three shown buttons: two margins of
    // 8, two gaps of 6, and each text with a padding that already counts both sides. If it comes
    // to 470 or more, both widths of the loop are the same.
    const int room =
        2 * ScaleRounded(8, dpi) + 2 * ScaleRounded(6, dpi) +
        HeldFontTextWidth(game.gameSettingsButton, L"Ratón…") + padding +
        std::max(HeldFontTextWidth(game.fullscreenButton, L"Pantalla completa"),
                 HeldFontTextWidth(game.fullscreenButton, L"Salir de pantalla completa")) +
        padding + HeldFontTextWidth(game.stopButton, L"Detener y volver a Juegos") + padding;
    for (const int width : {room, std::max(room, ScaleRounded(470, dpi))}) {
        SetClientSize(frame, width, ScaleRounded(500, dpi));
        RECT client{};
        GetClientRect(frame, &client);
        // The system can hold a window to a least or greatest size. The faults would then be read
        // at another width than the one meant, so the test stops instead.
        ASSERT_EQ(client.right, width);
        EXPECT_EQ(BarFaults(frame, game), L"") << width << " wide";
    }
}

// --- An English-speaking player ---------------------------------------------------------------
//
// Wine takes a process's languages from LC_ALL of its Unix environment when the process
// starts, so the English player's sessions run in a second run of this program, started
// through the shell with LC_ALL set; it writes what its bars showed to a report file.

constexpr wchar_t languageReportVariable[] = L"TALVOREN_SESSION_LANGUAGE_REPORT";

// An unset, an empty and a too long value all come back as an empty string. When the value does
// not fit, GetEnvironmentVariableW returns the size it needs instead of the length copied, hence
// the upper check.
std::wstring EnvironmentValue(const wchar_t* name) {
    wchar_t value[1024] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, 1024);
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

std::string Utf8(const std::wstring& text) {
    // The first call asks for the size, the second fills the string. The length is passed in, so
    // no terminating null gets into the bytes. An empty text gives size 0 and an empty result.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(std::max(size, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                        size, nullptr, nullptr);
    return bytes;
}

// A newline ends a line rather than opening a new one, so "a\n\nb\n" gives "a", "" and "b". The
// min turns npos, found when the last line has no newline, into the end of the text.
std::vector<std::wstring> Lines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find(L'\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::wstring FromUtf8(const std::string& bytes) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()),
                                         nullptr, 0);
    std::wstring text(static_cast<std::size_t>(std::max(size, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(),
                        size);
    return text;
}

// Runs only in the child: three sessions of an English-speaking player, and what each showed.
TEST_F(SessionMonitorTest, ReportsWhatAnEnglishPlayerSees) {
    const std::wstring report = EnvironmentValue(languageReportVariable);
    if (report.empty()) GTEST_SKIP() << "runs in the child of AnEnglishPlayerSeesOneLanguage...";
    const SessionParts& game = desktop.Session().Parts();
    // Reads the texts at the moment of the call, so the same lambda reports the language of
    // whichever session is running.
    const auto language = [&] {
        return std::wstring(game.texts.Language() == SessionLanguage::English ? L"English"
                                                                              : L"Spanish");
    };
    std::wstring seen = std::wstring(L"player: ") + (IsSpanishUser() ? L"Spanish" : L"English");
    // The newline goes before the new line, so the report has none at its end and a run that
    // breaks off still leaves whole lines.
    const auto note = [&](const wchar_t* what, const std::wstring& text) {
        seen += L"\n" + std::wstring(what) + L": " + text;
    };
    // Written however the test ends, so that the parent sees where a failed run stopped.
    struct Report {
        // Holding references, the destructor writes what has been noted by then, even when an
        // ASSERT returns early. The object is declared after the strings it refers to, so it is
        // destroyed before them.
        const std::wstring& path;
        const std::wstring& text;
        ~Report() {
            // Written beside and then moved into place: the parent polls for a file that is not
            // empty and could otherwise read a half-written report.
            const fs::path partial = path + L".partial";
            testing::WriteFile(partial, Utf8(text));
            MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
        }
    } const written{report, seen};

    {
        // A catalogue game that ends before it is ready: the warning.
        DialogCloser closer;
        LaunchPrueba(L"--exit=0");
        ASSERT_TRUE(WaitForTheEnd());
        ASSERT_TRUE(WaitUntil([&] { return !closer.seen().empty(); }));
        // The message is the box's longest text; the others are its buttons'.
        const std::vector<std::wstring> texts = Lines(closer.seen()[0].texts);
        note(L"warning", *std::max_element(texts.begin(), texts.end(), [](auto& a, auto& b) {
            return a.size() < b.size();
        }));
    }

    // A catalogue game, ready then stopped.
    LaunchPrueba(L"--window=SDL_app --visible");
    note(L"Prueba", language());
    note(L"overlay", WindowText(game.loadingOverlay));
    ASSERT_TRUE(WaitForReady());
    note(L"status", WindowText(game.sessionStatus));
    note(L"stop", WindowText(game.stopButton));
    note(L"fullscreen", WindowText(game.fullscreenButton));
    note(L"faults", BarFaults(desktop.Window(), game));
    SendMessageW(desktop.Session().Window(), WM_COMMAND, StopGameCommand, 0);
    note(L"closing", WindowText(game.sessionStatus));
    ASSERT_TRUE(WaitForTheEnd());

    // Skyline IV: its graphics settings saved from the bar.
    const std::unique_ptr<CatalogueEntry> skyline = CatalogueGame(L"skyline-iv", L"Skyline IV");
    const fs::path dir = InstallCatalogueGame(*skyline);
    fs::create_directories(GameSettingsFolder(skyline->package, dir));
    // This session does not go through LaunchGame: the test game is started in a job from its own
    // path, and BeginSession then frames it with Skyline's folder and package.
    SessionLaunch launch;
    {
        const ScopedGameOptions options(L"--window=SDL_app --visible");
        ASSERT_EQ(StartInJob(testing::TestGame(), dir, L"", launch), 103);
    }
    desktop.BeginSession(launch, dir.wstring(), skyline->package);
    ASSERT_TRUE(desktop.IsSessionActive());
    note(L"Skyline IV", language());
    note(L"overlay", WindowText(game.loadingOverlay));
    ASSERT_TRUE(WaitForReady());
    note(L"status", WindowText(game.sessionStatus));
    note(L"settings", WindowText(game.gameSettingsButton));
    note(L"stop", WindowText(game.stopButton));
    note(L"fullscreen", WindowText(game.fullscreenButton));
    note(L"faults", BarFaults(desktop.Window(), game));
    {
        testing::TaskDialogDriver driver(L"TALVOREN · Skyline IV", 101, IDOK);
        SendMessageW(desktop.Session().Window(), WM_COMMAND, GameSettingsCommand, 0);
        note(L"dialog", driver.seen().shown ? L"shown" : L"not shown");
    }
    note(L"saved", WindowText(game.sessionStatus));
    SendMessageW(desktop.Session().Window(), WM_COMMAND, StopGameCommand, 0);
    note(L"closing", WindowText(game.sessionStatus));
    ASSERT_TRUE(WaitForTheEnd());
    // Marks a complete run. If this line is missing, the child stopped somewhere earlier.
    note(L"end", L"");
}

TEST_F(SessionMonitorTest, AnEnglishPlayerSeesOneLanguageInEachSession) {
    // The child opens a main window of its own.
    testing::CloseMainWindow(desktop);
    const fs::path report = root / L"languages.txt";
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // The paths stand in single quotes inside the double-quoted script, so the shell leaves their
    // backslashes alone. Both assignments before exec hold for wine and so for the child. The
    // filter picks the reporting test alone; without it the child would run this test too and
    // start a child of its own.
    std::wstring command = std::wstring(L"/bin/sh -c \"LC_ALL=en_US.UTF-8 ") +
                           languageReportVariable + L"='" + report.wstring() + L"' exec wine '" +
                           self +
                           L"' --gtest_filter=SessionMonitorTest.ReportsWhatAnEnglishPlayerSees"
                           L" >/dev/null 2>&1\"";
    STARTUPINFOW startup{sizeof(startup)};
    PROCESS_INFORMATION info{};
    // Wine hands back no usable handles for a Unix program: the report is all there is.
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &info));
    std::string text;
    // The lambda keeps the text it has just tested, so the file need not be read again after the
    // wait. The long limit covers a program start and three whole sessions.
    ASSERT_TRUE(WaitUntil([&] { return !(text = testing::ReadFile(report)).empty(); },
                          std::chrono::seconds(150)))
        << "no report from the child";

    const std::vector<std::wstring> expected = {
        L"player: English",
        L"warning: The game did not finish loading. You can reopen it from Games.",
        // Every text of a catalogue game has its English twin.
        L"Prueba: English",
        L"overlay: Opening Prueba…",
        L"status: TALVOREN · Prueba",
        L"stop: Stop and return to Games",
        L"fullscreen: Fullscreen",
        L"faults: ",
        L"closing: TALVOREN · Closing the game…",
        // Skyline IV's button and status keys exist only in Spanish: its whole frame is Spanish.
        L"Skyline IV: Spanish",
        L"overlay: Abriendo Skyline IV…",
        L"status: TALVOREN · Skyline IV · N para Trucos · F10 para volver a Juegos",
        L"settings: Gráficos…",
        L"stop: Detener y volver a Juegos",
        L"fullscreen: Pantalla completa",
        L"faults: ",
        L"dialog: shown",
        L"saved: TALVOREN · Ajustes guardados para el próximo inicio",
        L"closing: TALVOREN · Cerrando el juego…",
        L"end: ",
    };
    const std::vector<std::wstring> seen = Lines(FromUtf8(text));
    // Runs to the end of the longer list, so a report that broke off shows "(missing)" for the
    // rest and surplus lines stand against "(none)", without reading past either end.
    for (std::size_t i = 0; i < std::max(seen.size(), expected.size()); ++i) {
        EXPECT_EQ(i < seen.size() ? seen[i] : L"(missing)",
                  i < expected.size() ? expected[i] : L"(none)");
    }
}

}  // namespace
}  // namespace talvoren

namespace talvoren {
namespace {

TEST(SessionMonitorEnd, AGameEndsWithTheWindow) {
    // However the window goes, the game's job is closed with it.
    testing::ScopedUserRegistry registry;
    testing::TempDir folder;
    SessionLaunch launch;
    {
        // A life of 60 seconds is far longer than the waits below, 300 ms and 5 s, so an end seen
        // there is not the game's own.
        const testing::ScopedGameOptions options(L"--lifetime-ms=60000");
        ASSERT_EQ(StartInJob(testing::TestGame(), folder.path(), L"", launch), 103);
    }
    HANDLE duplicate = nullptr;
    // The test needs a handle of its own, which stays valid whatever the session does with launch.
    // SYNCHRONIZE is the one right that a wait needs.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), launch.process.get(), GetCurrentProcess(),
                                &duplicate, SYNCHRONIZE, FALSE, 0));
    const UniqueKernelHandle process(duplicate);
    DesktopWindow desktop(GetModuleHandleW(nullptr));
    ASSERT_TRUE(testing::OpenMainWindow(desktop));
    desktop.BeginSession(launch, folder.path().wstring(), FlagshipPackage());
    ASSERT_TRUE(desktop.IsSessionActive());
    // Shows that the game still runs under the open window. Without this check, a game that ended
    // at once would pass the last wait as well.
    EXPECT_EQ(WaitForSingleObject(process.get(), 300), static_cast<DWORD>(WAIT_TIMEOUT));
    // Destroys the window outright. A posted WM_CLOSE would instead be held back until the session
    // has ended, as the flagship's log test shows.
    DestroyWindow(desktop.Window());
    EXPECT_EQ(WaitForSingleObject(process.get(), 5000), WAIT_OBJECT_0);
    testing::CloseMainWindow(desktop);
}

}  // namespace
}  // namespace talvoren
