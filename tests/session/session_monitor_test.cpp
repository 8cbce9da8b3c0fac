// The main window as a game's frame: the real client window on the virtual display, the test
// game started through LaunchGame in its job, and the session timer driven by this thread's
// message loop. The session's clock runs ahead on demand, so that no test waits out its limits.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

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
ULONGLONG SessionClock() { return GetTickCount64() + skippedMs.load(); }

RECT ScreenRect(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

bool SameRect(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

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
        skippedMs = 0;
        ASSERT_TRUE(testing::OpenMainWindow(desktop));
        SetForegroundWindow(desktop.Window());
        desktop.LayoutWindow();
        testing::PumpMessages();
    }
    void TearDown() override { testing::CloseMainWindow(desktop); }

    // A catalogue game whose program is the test game, installed and with its language set.
    fs::path InstallCatalogueGame(const CatalogueEntry& entry) {
        const fs::path dir =
            StandardInstallDir(entry.package, root.path() / std::wstring(64, L'e'));
        const fs::path exe = dir / fs::path(entry.exePath);
        fs::create_directories(exe.parent_path());
        fs::copy_file(testing::TestGame(), exe, fs::copy_options::overwrite_existing);
        testing::WriteFile(dir / L".talvo-ready", "");
        EXPECT_TRUE(WriteGameLanguage(entry.package, dir, L"es-419"));
        return dir;
    }

    // Starts the catalogue game "Prueba" with these test game options.
    void LaunchPrueba(const std::wstring& options) {
        const fs::path dir = InstallCatalogueGame(*prueba);
        const ScopedGameOptions gameOptions(options);
        ASSERT_EQ(desktop.LaunchGame(prueba->package, dir.wstring(), L"prueba"), 103);
        ASSERT_TRUE(desktop.IsSessionActive());
    }

    // The flagship installed with the test game as its program and valid content beside it.
    fs::path InstallFlagship() {
        const fs::path dir = root / L"ashen2-0.4.11-managed";
        const fs::path gameFolder = dir / L"asf2-recomp-0.4.11-win64";
        fs::create_directories(gameFolder);
        fs::copy_file(testing::TestGame(), gameFolder / L"asf2.exe");
        EXPECT_TRUE(fixtures::WriteGameFolder(gameFolder / L"game",
                                              fixtures::MakeXex(fixtures::XexSpec{})));
        testing::WriteFile(dir / L".talvo-ready", "");
        return dir;
    }

    bool WaitForReady() {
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
        EXPECT_TRUE(WaitUntil([&] {
            return SameRect(ScreenRect(game), ScreenRect(desktop.Session().Parts().sessionHost));
        })) << "fitted over the game area";
    }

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

    UniqueKernelHandle event(CreateEventW(nullptr, FALSE, FALSE, lineEvent.c_str()));
    ASSERT_TRUE(event);
    for (const wchar_t* text : {L"Preparando gráficos…", L"Cargando el juego…"}) {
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
        static DesktopWindow* watched = nullptr;
        static bool* seenBusy = nullptr;
        watched = &desktop;
        seenBusy = &busy;
        busy = false;
        const UINT_PTR probe = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
            *seenBusy = *seenBusy || watched->ModalBusy();
        });
        SendMessageW(desktop.Session().Window(), WM_COMMAND, GameSettingsCommand, 0);
        KillTimer(nullptr, probe);
    }

    fs::path dir;
};

TEST_F(GameSettingsButtonTest, TheMouseDialogSavesWhileTheWindowIsBusyThenTheGameIsBack) {
    StartFlagship();
    const std::string before = testing::ReadFile(GameFolder() / gameSettingsFileName);
    ASSERT_EQ(before.substr(before.size() - 4), " 0\r\n") << "the first launch wrote it";
    testing::TaskDialogDriver driver(L"TALVOREN · Ashfall 2", 104, IDOK);
    bool busy = false;
    PressSettings(busy);
    const auto seen = driver.seen();
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.owner, desktop.Window());
    EXPECT_TRUE(busy);
    EXPECT_FALSE(desktop.ModalBusy());
    EXPECT_EQ(testing::ReadFile(GameFolder() / gameSettingsFileName),
              before.substr(0, before.size() - 3) + "125\r\n");
    EXPECT_EQ(WindowText(desktop.Session().Parts().sessionStatus),
              L"TALVOREN · Ajustes guardados para el próximo inicio");
    const HWND game = desktop.Session().Session().window;
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == game; })) << "WM_APP+3";
    testing::PumpMessages();
    EXPECT_EQ(WindowText(desktop.Session().Parts().sessionStatus),
              L"TALVOREN · Ajustes guardados para el próximo inicio");
}

TEST_F(GameSettingsButtonTest, AFailedWriteWarnsAndKeepsTheOldFile) {
    StartFlagship();
    const fs::path file = GameFolder() / gameSettingsFileName;
    const std::string before = testing::ReadFile(file);
    fs::create_directory(GameFolder() / gameSettingsPendingName);  // the twin cannot be written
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
    SendMessageW(desktop.Session().Window(), WM_COMMAND, GameSettingsCommand, 0);
    Sleep(1200);
    EXPECT_TRUE(closer.seen().empty());
    EXPECT_FALSE(desktop.ModalBusy());
    EXPECT_EQ(WindowText(desktop.Session().Parts().sessionStatus), L"TALVOREN · Prueba");
}

TEST_F(SessionMonitorTest, AWindowMadeAgainBringsTheOverlayBackThenReadyAgain) {
    LaunchPrueba(L"--window=SDL_app --visible --recreate-window-after-ms=1500"
                 L" --recreate-gap-ms=1200");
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
    UniqueKernelHandle process(
        OpenProcess(SYNCHRONIZE, FALSE, desktop.Session().Session().processId));
    ASSERT_TRUE(process);

    SendMessageW(desktop.Session().Window(), WM_COMMAND, StopGameCommand, 0);
    WaitUntil([] { return false; }, std::chrono::milliseconds(800));
    EXPECT_TRUE(desktop.IsSessionActive()) << "the game ignores WM_CLOSE";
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
    const HWND client = desktop.Window();

    // While the warning is up, the window is busy and a close waits for the box.
    static DesktopWindow* watched = nullptr;
    static bool busyUnderTheBox = false;
    watched = &desktop;
    busyUnderTheBox = false;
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
    stop = true;
    WaitUntil([&] { return done.load(); });  // its last question is answered here too
    asker.join();
    EXPECT_GT(asked.load(), 5);
    EXPECT_EQ(answered.load(), asked.load());
    EXPECT_EQ(desktop.Session().Session().window, nullptr);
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
    SetForegroundWindow(other);
    PostMessageW(desktop.Session().Window(), WM_APP + 3, 0, 0);  // a refocus request
    WaitUntil([] { return false; }, std::chrono::milliseconds(1200));
    EXPECT_EQ(GetForegroundWindow(), other);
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
    EXPECT_FALSE(IsWindowVisible(desktop.Web().Parts().getRuntimeButton));
}

TEST_F(SessionMonitorTest, TheBarFollowsTheLayoutAtThisDpi) {
    LaunchPrueba(L"--window=SDL_app --visible");
    RECT client{};
    GetClientRect(desktop.Window(), &client);
    const SessionBarLayout expected = PlanSessionBar(client.right, client.bottom, 96);
    const auto placed = [&](HWND control) { return testing::PlacedIn(desktop.Window(), control); };
    EXPECT_EQ(placed(desktop.Session().Parts().stopButton), expected.stop);
    EXPECT_EQ(placed(desktop.Session().Parts().fullscreenButton), expected.fullscreen);
    EXPECT_EQ(placed(desktop.Session().Parts().sessionStatus), expected.status);
    EXPECT_EQ(placed(desktop.Session().Parts().sessionHost), expected.host);
    EXPECT_EQ(expected.stop.x + expected.stop.width, client.right - 8);
}

TEST(SessionBarLayout, WideAndNarrowAtNinetySixAndOneHundredFortyFourDpi) {
    struct Case {
        int width, height;
        unsigned dpi;
        SessionBarLayout expected;
    };
    const Case cases[] = {
        // Wide: the buttons at the right with 6-pixel gaps, the stop button 8 from the edge.
        {1000, 700, 96,
         {{12, 12, 515, 34}, {535, 5, 86, 38}, {627, 5, 162, 38}, {795, 5, 197, 38},
          {0, 48, 1000, 652}}},
        {1500, 900, 144,
         {{18, 18, 772, 51}, {802, 8, 129, 57}, {940, 8, 243, 57}, {1192, 8, 296, 57},
          {0, 72, 1500, 828}}},
        // Narrow: the buttons shrink in proportion from the left, the status text has no width.
        {400, 500, 96,
         {{12, 12, 0, 34}, {8, 5, 72, 38}, {86, 5, 135, 38}, {227, 5, 165, 38},
          {0, 48, 400, 452}}},
        {600, 500, 144,
         {{18, 18, 0, 51}, {12, 8, 108, 57}, {129, 8, 203, 57}, {341, 8, 247, 57},
          {0, 72, 600, 428}}},
        // Smaller than the bar: nothing gets a negative size.
        {20, 30, 96,
         {{12, 12, 0, 34}, {8, 5, 0, 38}, {14, 5, 0, 38}, {20, 5, 0, 38}, {0, 48, 20, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " at " << c.dpi);
        const SessionBarLayout layout = PlanSessionBar(c.width, c.height, c.dpi);
        EXPECT_EQ(layout.status, c.expected.status);
        EXPECT_EQ(layout.gameSettings, c.expected.gameSettings);
        EXPECT_EQ(layout.fullscreen, c.expected.fullscreen);
        EXPECT_EQ(layout.stop, c.expected.stop);
        EXPECT_EQ(layout.host, c.expected.host);
    }
}

TEST(SessionBarLayout, TheOverlayIsCentredAndNoWiderThanTheGameArea) {
    EXPECT_EQ(PlanLoadingOverlay(100, 200, 1100, 900, 96), (Box{460, 529, 280, 42}));
    EXPECT_EQ(PlanLoadingOverlay(100, 200, 1100, 900, 144), (Box{390, 518, 420, 63}));
    EXPECT_EQ(PlanLoadingOverlay(0, 0, 200, 100, 96), (Box{0, 29, 200, 42}));
}

TEST(SessionBarLayout, ScalingRoundsAsTheSystemDoes) {
    const int values[] = {0, 1, 5, 7, 14, 197, 86, 162, 280, 42, -5, -197};
    const int dpis[] = {96, 120, 144, 168, 192};
    for (int value : values) {
        for (int dpi : dpis) {
            EXPECT_EQ(MultiplyDivide(value, dpi, 96), MulDiv(value, dpi, 96))
                << value << "@" << dpi;
        }
    }
    EXPECT_EQ(MultiplyDivide(197, 372, 445), MulDiv(197, 372, 445));
    EXPECT_EQ(MultiplyDivide(5, 3, -2), MulDiv(5, 3, -2));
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
        const testing::ScopedGameOptions options(L"--lifetime-ms=60000");
        ASSERT_EQ(StartInJob(testing::TestGame(), folder.path(), L"", launch), 103);
    }
    HANDLE duplicate = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), launch.process.get(), GetCurrentProcess(),
                                &duplicate, SYNCHRONIZE, FALSE, 0));
    const UniqueKernelHandle process(duplicate);
    DesktopWindow desktop(GetModuleHandleW(nullptr));
    ASSERT_TRUE(testing::OpenMainWindow(desktop));
    desktop.BeginSession(launch, folder.path().wstring(), FlagshipPackage());
    ASSERT_TRUE(desktop.IsSessionActive());
    EXPECT_EQ(WaitForSingleObject(process.get(), 300), static_cast<DWORD>(WAIT_TIMEOUT));
    DestroyWindow(desktop.Window());
    EXPECT_EQ(WaitForSingleObject(process.get(), 5000), WAIT_OBJECT_0);
    testing::CloseMainWindow(desktop);
}

}  // namespace
}  // namespace talvoren
