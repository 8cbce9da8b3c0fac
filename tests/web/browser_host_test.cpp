// The web face with a browser: the real main window and the real loader, with the scripted fake
// runtime registered where an installed runtime is found. Events are raised through the fake;
// completions arrive as the runtime's do, while this thread pumps messages.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/client_entry.h"
#include "app/desktop_window.h"
#include "support/dialog_closer.h"
#include "support/fake_webview2.h"
#include "launch/job_launch.h"
#include "support/main_window.h"
#include "support/test_game.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

using testing::FakeWebView2StateNow;
using testing::LoadedFakeWebView2;
using testing::WaitUntil;

const std::wstring key(64, L'c');
const std::wstring startAddress = L"https://localhost/app?platform=windows&appVersion=1.0.6";
const std::wstring appPage = L"https://localhost/app?platform=windows";
constexpr int webErrorDisconnected = 11;
constexpr int webErrorCancelled = 14;

std::vector<std::wstring> opened;
void RecordOpened(HWND, const std::wstring& address) { opened.push_back(address); }

std::vector<std::wstring> List(FakeWebView2List list) {
    std::vector<std::wstring> items;
    const FakeWebView2Control* fake = LoadedFakeWebView2();
    if (fake == nullptr) return items;
    for (uint32_t i = 0; i < fake->Count(list); ++i) items.emplace_back(fake->Item(list, i));
    return items;
}

class BrowserHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        opened.clear();
        ASSERT_TRUE(runtime.ready());
        ASSERT_TRUE(testing::OpenMainWindow(desktop));
    }
    void TearDown() override {
        stopWorker = true;
        testing::CloseMainWindow(desktop);
    }

    // Starts the browser and waits for the application's navigation.
    void StartAndAttach() {
        desktop.StartBrowser();
        ASSERT_TRUE(WaitUntil([&] { return desktop.Web().Parts().webView && Navigations() >= 1; }));
    }
    void ShowApp() {
        StartAndAttach();
        fake()->RaiseNavigationCompleted(TRUE, 0);
        ASSERT_TRUE(desktop.Web().Parts().webContentShown);
    }
    const FakeWebView2Control* fake() const { return LoadedFakeWebView2(); }
    std::size_t Navigations() const { return List(FAKE_WEBVIEW2_NAVIGATIONS).size(); }
    // Raises a page message and lets the window carry it out.
    void FromPage(const std::wstring& text, const wchar_t* source = L"https://localhost/app") {
        fake()->RaiseWebMessageReceived(source, text.c_str(), TRUE);
        testing::PumpMessages();
    }
    std::vector<std::wstring> Posted() const { return List(FAKE_WEBVIEW2_POSTED_STRINGS); }
    // The page's install, by a worker that runs until the test stops it, cancelled or not.
    void PretendInstalling(const std::wstring& request, const std::filesystem::path& folder = {}) {
        desktop.StartGameDownload(*FindBuiltInPackage(L"ashfall-2"), folder, request);
        ASSERT_TRUE(desktop.InstallRunning());
    }
    // The test game, started in a job and supervised as a game session; the handle ends it.
    UniqueKernelHandle BeginTestGameSession() {
        SessionLaunch launch;
        {
            const testing::ScopedGameOptions options(L"--lifetime-ms=60000");
            EXPECT_EQ(StartInJob(testing::TestGame(), gameFolder.path(), L"", launch), 103);
        }
        HANDLE game = nullptr;
        DuplicateHandle(GetCurrentProcess(), launch.process.get(), GetCurrentProcess(), &game,
                        SYNCHRONIZE | PROCESS_TERMINATE, FALSE, 0);
        desktop.BeginSession(launch, gameFolder.path().wstring(), FlagshipPackage());
        return UniqueKernelHandle(game);
    }
    FrameWorkers Workers() {
        FrameWorkers workers = testing::OfflineWorkers();
        workers.openExternally = RecordOpened;
        workers.install = [this](const GamePackage&, const std::filesystem::path&,
                                 const std::atomic<bool>&, const InstallProgress&) {
            while (!stopWorker) Sleep(5);
            throw std::runtime_error("stopped");
        };
        return workers;
    }

    ComApartment com{COINIT_APARTMENTTHREADED};  // as the client's entry makes it
    testing::ScopedUserRegistry registry;
    testing::ScopedFakeWebView2Runtime runtime{testing::RuntimeRegistration::MachineWow6432};
    std::atomic<bool> stopWorker{false};
    testing::TempDir gameFolder;
    DesktopWindow desktop{GetModuleHandleW(nullptr), Workers()};
};

TEST_F(BrowserHostTest, TheWebViewIsConfiguredAndLoadsTheApplication) {
    StartAndAttach();
    EXPECT_EQ(testing::WindowText(desktop.Web().Parts().statusText), L"Conectando con TALVOREN…");
    EXPECT_FALSE(IsWindowVisible(desktop.Web().Parts().retryButton)) << "no retry while connecting";
    const FakeWebView2State state = FakeWebView2StateNow();
    EXPECT_EQ(state.areDevToolsEnabled, 0);
    EXPECT_EQ(state.areHostObjectsAllowed, 0);
    EXPECT_EQ(state.isWebMessageEnabled, 1);
    EXPECT_EQ(state.areBrowserAcceleratorKeysEnabled, 0);
    EXPECT_EQ(state.areBrowserExtensionsEnabled, 0);
    EXPECT_EQ(state.parentWindow, desktop.Web().Window()) << "the web face's container";
    EXPECT_EQ(state.webMessageReceivedHandlers, 1u);
    EXPECT_EQ(state.navigationStartingHandlers, 1u);
    EXPECT_EQ(state.newWindowRequestedHandlers, 1u);
    EXPECT_EQ(state.navigationCompletedHandlers, 1u);
    EXPECT_EQ(state.containsFullScreenElementChangedHandlers, 1u);
    EXPECT_EQ(state.processFailedHandlers, 1u);
    EXPECT_EQ(List(FAKE_WEBVIEW2_USER_AGENTS),
              std::vector<std::wstring>{L"Mozilla/5.0 FakeWebView2 TalvorenDesktopGames/2"});
    EXPECT_EQ(List(FAKE_WEBVIEW2_NAVIGATIONS), std::vector<std::wstring>{startAddress});
    const auto folders = List(FAKE_WEBVIEW2_USER_DATA_FOLDERS);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_NE(folders[0].find(L"\\TALVOREN\\WebView2"), std::wstring::npos) << folders[0];
    EXPECT_EQ(List(FAKE_WEBVIEW2_RUNTIME_KINDS), std::vector<std::wstring>{L"0 check"});

    fake()->RaiseNavigationCompleted(TRUE, 0);
    EXPECT_TRUE(desktop.Web().Parts().webContentShown);
    EXPECT_FALSE(IsWindowVisible(desktop.Web().Parts().statusText));
    EXPECT_EQ(FakeWebView2StateNow().isVisible, 1);
    EXPECT_GE(FakeWebView2StateNow().moveFocusCount, 1u);
    EXPECT_EQ(testing::WindowText(desktop.Web().Parts().gamesButton), L"Juegos");
    RECT client{};
    GetClientRect(desktop.Window(), &client);
    const RECT bounds = FakeWebView2StateNow().bounds;
    EXPECT_EQ(bounds.right, client.right);
    EXPECT_EQ(bounds.bottom, client.bottom - 52) << "the games button's bar stays free";
}

TEST_F(BrowserHostTest, AFailedNavigationShowsTheConnectionPageAndRetryLoadsTheStart) {
    ShowApp();
    EXPECT_FALSE(fake()->RaiseNavigationStarting(L"https://localhost/app/perfil", TRUE, FALSE));
    ASSERT_EQ(desktop.Web().Parts().webView.get()->Navigate(L"https://localhost/app/perfil"), S_OK);
    fake()->RaiseNavigationCompleted(FALSE, webErrorDisconnected);
    EXPECT_FALSE(desktop.Web().Parts().webContentShown);
    EXPECT_EQ(testing::WindowText(desktop.Web().Parts().statusText),
              L"No se pudo conectar con TALVOREN. Comprueba tu conexión.");
    EXPECT_EQ(FakeWebView2StateNow().isVisible, 0);
    EXPECT_EQ(GetFocus(), desktop.Web().Parts().retryButton);
    EXPECT_EQ(testing::WindowText(desktop.Web().Parts().gamesButton), L"Juegos offline");

    SendMessageW(desktop.Web().Window(), WM_COMMAND, RetryCommand, 0);
    EXPECT_EQ(List(FAKE_WEBVIEW2_NAVIGATIONS).back(), startAddress);
    EXPECT_EQ(FakeWebView2StateNow().environmentCalls, 1u) << "the same browser navigates again";
    EXPECT_EQ(testing::WindowText(desktop.Web().Parts().statusText), L"Conectando con TALVOREN…");
}

TEST_F(BrowserHostTest, ACancelledNavigationChangesNothingOnceThePageIsShown) {
    ShowApp();
    EXPECT_TRUE(fake()->RaiseNavigationStarting(L"https://evil.test/", TRUE, FALSE));
    fake()->RaiseNavigationCompleted(FALSE, webErrorCancelled);
    EXPECT_TRUE(desktop.Web().Parts().webContentShown);
    EXPECT_EQ(FakeWebView2StateNow().isVisible, 1);
}

TEST_F(BrowserHostTest, AFirstLoadCancelledBeforeAnyPageShowsTheConnectionPage) {
    StartAndAttach();
    // The start address redirected to a host the policy refuses.
    EXPECT_TRUE(fake()->RaiseNavigationStarting(L"https://login.evil.test/", FALSE, TRUE));
    fake()->RaiseNavigationCompleted(FALSE, webErrorCancelled);
    EXPECT_EQ(testing::WindowText(desktop.Web().Parts().statusText),
              L"No se pudo conectar con TALVOREN. Comprueba tu conexión.");
    EXPECT_TRUE(IsWindowVisible(desktop.Web().Parts().retryButton));
    EXPECT_TRUE(opened.empty());
}

TEST_F(BrowserHostTest, LateCreationsAfterTheLibraryOpenedOrANewStartAreClosed) {
    // The environment completes after the library took the window: nothing is created.
    {
        StartAndAttach();
        const FakeWebView2Control* control = LoadedFakeWebView2();
        ASSERT_NE(control, nullptr);
        control->HoldEnvironmentCreation(TRUE);
        desktop.StartBrowser();  // a second start, held
        desktop.OpenLibrary();
        ASSERT_EQ(desktop.CurrentFace(), Face::Library);
        ASSERT_TRUE(control->CompleteEnvironmentCreation(S_OK));
        testing::PumpMessages();
        Sleep(100);
        testing::PumpMessages();
        EXPECT_EQ(FakeWebView2StateNow().controllerCalls, 1u);
        EXPECT_FALSE(desktop.Web().Parts().controller);
        control->HoldEnvironmentCreation(FALSE);
    }
    // A controller that arrives after the library opened again is closed, not kept.
    fake()->HoldControllerCreation(TRUE);
    desktop.ReturnToWeb();  // starts the browser again
    ASSERT_NE(desktop.CurrentFace(), Face::Library);
    ASSERT_TRUE(WaitUntil([&] { return FakeWebView2StateNow().pendingControllerCreations == 1; }));
    desktop.OpenLibrary();
    ASSERT_EQ(desktop.CurrentFace(), Face::Library);
    const uint32_t closedBefore = FakeWebView2StateNow().closeCount;
    ASSERT_TRUE(fake()->CompleteControllerCreation(S_OK));
    EXPECT_TRUE(WaitUntil([&] { return FakeWebView2StateNow().closeCount == closedBefore + 1; }));
    EXPECT_FALSE(desktop.Web().Parts().controller);
    EXPECT_EQ(FakeWebView2StateNow().liveControllers, 0u);
}

TEST_F(BrowserHostTest, StartingTwiceLeavesOneController) {
    desktop.StartBrowser();  // loads the runtime; its environment arrives once this thread pumps
    ASSERT_NE(fake(), nullptr);
    fake()->HoldControllerCreation(TRUE);
    ASSERT_TRUE(WaitUntil([&] { return FakeWebView2StateNow().pendingControllerCreations == 1; }));
    desktop.StartBrowser();
    ASSERT_TRUE(WaitUntil([&] { return FakeWebView2StateNow().pendingControllerCreations == 2; }));
    ASSERT_TRUE(fake()->CompleteControllerCreation(S_OK));  // the first start's: stale
    ASSERT_TRUE(fake()->CompleteControllerCreation(S_OK));
    ASSERT_TRUE(WaitUntil([&] { return static_cast<bool>(desktop.Web().Parts().controller); }));
    testing::PumpMessages();
    EXPECT_EQ(FakeWebView2StateNow().liveControllers, 1u);
    EXPECT_EQ(FakeWebView2StateNow().closeCount, 1u);
    EXPECT_EQ(List(FAKE_WEBVIEW2_NAVIGATIONS).size(), 1u);
}

TEST_F(BrowserHostTest, FullscreenFollowsThePageExceptDuringAGame) {
    ShowApp();
    fake()->RaiseContainsFullScreenElementChanged(TRUE);
    EXPECT_TRUE(desktop.Fullscreen());
    fake()->RaiseContainsFullScreenElementChanged(FALSE);
    EXPECT_FALSE(desktop.Fullscreen());

    BeginTestGameSession();
    ASSERT_TRUE(desktop.IsSessionActive());
    fake()->RaiseContainsFullScreenElementChanged(TRUE);
    EXPECT_FALSE(desktop.Fullscreen());
}

TEST_F(BrowserHostTest, ACrashShowsTheCrashedPageAndRetryStartsANewBrowser) {
    ShowApp();
    fake()->RaiseProcessFailed(2);  // an unresponsive renderer: not a crash
    testing::PumpMessages();
    EXPECT_TRUE(desktop.Web().Parts().webContentShown);
    fake()->RaiseProcessFailed(1);
    EXPECT_TRUE(desktop.Web().Parts().controller) << "released outside the browser's own callback";
    testing::PumpMessages();
    EXPECT_EQ(testing::WindowText(desktop.Web().Parts().statusText),
              L"TALVOREN se cerró inesperadamente. Puedes volver a abrirlo.");
    EXPECT_FALSE(desktop.Web().Parts().controller);
    EXPECT_EQ(FakeWebView2StateNow().liveControllers, 0u);

    SendMessageW(desktop.Web().Window(), WM_COMMAND, RetryCommand, 0);
    ASSERT_TRUE(WaitUntil([&] { return static_cast<bool>(desktop.Web().Parts().controller); }));
    EXPECT_EQ(FakeWebView2StateNow().environmentCalls, 2u);
    EXPECT_EQ(FakeWebView2StateNow().controllersCreated, 2u);
}

TEST_F(BrowserHostTest, LinksOutsideGoToTheDefaultBrowserOnlyWhenTheUserAsked) {
    ShowApp();
    EXPECT_TRUE(fake()->RaiseNavigationStarting(L"https://pay.test/a/../pagar", TRUE, FALSE));
    EXPECT_TRUE(fake()->RaiseNavigationStarting(L"https://pay.test/pagar", TRUE, TRUE));
    EXPECT_TRUE(fake()->RaiseNavigationStarting(L"https://m.pay.test/", TRUE, FALSE));
    EXPECT_TRUE(fake()->RaiseNewWindowRequested(L"https://localhost/app/ayuda", FALSE));
    EXPECT_TRUE(fake()->RaiseNewWindowRequested(L"https://localhost/app/ayuda", TRUE));
    // The shell may show UI: never inside the browser's events.
    EXPECT_TRUE(opened.empty()) << "opened inside the browser's event";
    testing::PumpMessages();
    EXPECT_EQ(opened, (std::vector<std::wstring>{L"https://pay.test/pagar",
                                                 L"https://localhost/app/ayuda"}));
    EXPECT_TRUE(desktop.Web().Parts().webContentShown);
}

TEST_F(BrowserHostTest, PageMessagesAreCarriedOutAfterTheEventAndOnlyFromTheAppPage) {
    ShowApp();
    fake()->RaiseWebMessageReceived(L"https://localhost/app?x=1#y",
                                    (L"talvoren:game:query:" + key).c_str(), TRUE);
    EXPECT_TRUE(Posted().empty()) << "not inside the browser's event";
    testing::PumpMessages();
    EXPECT_EQ(Posted(), std::vector<std::wstring>{L"talvoren:game-missing:" + key});

    FromPage(L"talvoren:game:query:" + key, L"https://localhost/apps");
    FromPage(L"talvoren:game:query:" + key, L"http://localhost/app");
    fake()->RaiseWebMessageReceived(L"https://localhost/app",
                                    (L"\"talvoren:game:query:" + key + L"\"").c_str(), FALSE);
    testing::PumpMessages();
    EXPECT_EQ(Posted().size(), 1u);
}

TEST_F(BrowserHostTest, PlayRequestsWhileBusyAndTheInstallsStatuses) {
    ShowApp();
    const std::wstring request = L"ashfall-2:" + key;
    PretendInstalling(request);
    FromPage(L"talvoren:game:play:" + request);
    EXPECT_EQ(Posted().back(), L"talvoren:game-status:" + request + L":-4");

    FromPage(L"talvoren:game:cancel:ashfall-2:" + std::wstring(64, L'd'));
    EXPECT_FALSE(desktop.InstallCancelRequested());
    FromPage(L"talvoren:game:cancel:" + request);
    EXPECT_TRUE(desktop.InstallCancelRequested());

    const std::size_t before = Posted().size();
    for (int progress : {250, 450}) {
        SendMessageW(desktop.Window(), WM_INSTALL_STATUS, 0, progress);
    }
    EXPECT_EQ(Posted().size(), before) << "unpack and kept-package progress stay private";
    SendMessageW(desktop.Window(), WM_INSTALL_STATUS, 0, 42);
    EXPECT_EQ(Posted().back(), L"talvoren:game-status:" + request + L":42");

    stopWorker = true;
    SendMessageW(desktop.Window(), WM_INSTALL_STATUS, 0, -7);
    EXPECT_EQ(Posted().back(), L"talvoren:game-status:" + request + L":-1");
    EXPECT_FALSE(desktop.InstallRunning());
}

TEST_F(BrowserHostTest, ChoosersRunAfterTheEventAndTheirOutcomeIsAnswered) {
    ShowApp();
    std::vector<testing::DialogCloser::Seen> seen;
    {
        testing::DialogCloser closer;
        // Import: the content chooser, cancelled; then the answer as for a query.
        FromPage(L"talvoren:game:import:" + key);
        EXPECT_EQ(Posted(), std::vector<std::wstring>{L"talvoren:game-missing:" + key});
        // Play with no games location chosen yet: the location chooser, cancelled.
        FromPage(L"talvoren:game:play:ashfall-2:" + key);
        seen = closer.seen();
    }
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(Posted().back(), L"talvoren:game-status:ashfall-2:" + key + L":-2");
    EXPECT_FALSE(desktop.ModalBusy());
    EXPECT_FALSE(desktop.InstallRunning());
}

TEST_F(BrowserHostTest, AFinishedInstallSendsTheLaunchResultNotItsOwnCode) {
    ShowApp();
    const std::wstring request = L"ashfall-2:" + key;
    testing::TempDir folder;
    PretendInstalling(request, folder.path());  // nothing to start there: the launch gives -1
    stopWorker = true;
    SendMessageW(desktop.Window(), WM_INSTALL_STATUS, 0, 102);
    EXPECT_EQ(Posted().back(), L"talvoren:game-status:" + request + L":-1");
    for (const std::wstring& message : Posted()) {
        EXPECT_EQ(message.find(L":102"), std::wstring::npos) << message;
    }
}

TEST_F(BrowserHostTest, EveryPageMessageIsDroppedDuringAGameOrOnTheLibraryFace) {
    ShowApp();
    const UniqueKernelHandle game = BeginTestGameSession();
    FromPage(L"talvoren:game:query:" + key);
    FromPage(L"talvoren:game:play:ashfall-2:" + key);
    {
        // The game ends before it ever showed a window: its warning is closed.
        testing::DialogCloser closer;
        TerminateProcess(game.get(), 0);
        ASSERT_TRUE(WaitUntil([&] { return !desktop.IsSessionActive(); }));
    }
    desktop.OpenLibrary();
    ASSERT_EQ(desktop.CurrentFace(), Face::Library);
    FromPage(L"talvoren:game:query:" + key);
    EXPECT_TRUE(Posted().empty());
}

}  // namespace
}  // namespace talvoren
