// The one object behind the main window: its state, grouped by the subsystem that owns it,
// and the window procedure that routes every message to that subsystem.
#pragma once

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "ui/window_ids.h"
#include "catalog/catalogue_feed.h"
#include "catalog/game_package.h"
#include "install/install_job.h"
#include "common/unique_handle.h"
#include "library/library_face.h"
#include "session/session_frame.h"
#include "ui/child_control.h"
#include "ui/modal_scope.h"
#include "ui/theme.h"
#include "web/bridge_protocol.h"
#include "web/web_face.h"

namespace talvoren {

inline constexpr wchar_t mainWindowTitle[] = L"TALVOREN";
inline constexpr wchar_t singleInstanceMutex[] = L"Local\\Quillon-Arts-TALVOREN-Desktop";
inline constexpr int initialWindowWidth = 1180;
inline constexpr int initialWindowHeight = 760;

// Private messages, always posted.
inline constexpr UINT WM_BROWSER_PROCESS_FAILED = WM_APP + 1;
inline constexpr UINT WM_INSTALL_STATUS = WM_APP + 2;
inline constexpr UINT WM_CATALOGUE_REFRESHED = WM_APP + 4;
// A page message waits in the web face's queue.
inline constexpr UINT WM_PAGE_MESSAGE = WM_APP + 5;
// An address for the default browser waits in the web face's queue.
inline constexpr UINT WM_OPEN_EXTERNAL = WM_APP + 6;

// What the window's workers run and the clock its supervision of a game reads; tests give
// stand-ins.
struct FrameWorkers {
    CatalogueFeed::Fetch catalogue;  // none: the deployment's catalogue, else its kept copy
    InstallJob::Work install;        // none: the real install
    GameSession::Clock sessionClock = GetTickCount64;
};

class DesktopWindow : private LibraryFace::Host, private SessionFrame::Host {
public:
    explicit DesktopWindow(HINSTANCE instance, FrameWorkers workers = {});
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    static LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    void LayoutWindow();
    void SetFullscreen(bool on) override;
    void ReturnToWeb();
    void CancelInstall() override;
    bool IsSessionActive() const noexcept { return session.Active(); }
    bool InstallRunning() const noexcept override { return installJob.Running(); }
    bool InstallCancelRequested() const noexcept override { return installJob.CancelRequested(); }
    // The install started last, until its result has been carried out.
    const GamePackage* InstallPackageShown() const noexcept { return installJob.Package(); }
    // One refresh at a time; none once a close waits.
    void StartCatalogueRefresh();
    bool CatalogueRefreshing() const noexcept { return catalogueFeed.Running(); }
    // A refreshed list waits until the library is idle.
    bool CatalogueWaiting() const noexcept override { return catalogueFeed.HasFresh(); }
    bool ClosePending() const noexcept { return closePending; }
    // A control by its id, in whichever face it sits.
    HWND FindControl(int id) const { return FindDescendant(window, id); }
    UINT WindowDpi() const noexcept;

    // Web face (browser lifecycle, status pages).
    void StartBrowser();
    void OnEnvironmentCreated(unsigned generation, HRESULT result,
                              ICoreWebView2Environment* environment);
    void OnControllerCreated(unsigned generation, HRESULT result,
                             ICoreWebView2Controller* created);
    bool Attach(ICoreWebView2Controller* created);
    void NavigateToApp();
    void CloseBrowser();
    void ResizeBrowser();  // fits the web view to webViewBounds
    void RetryBrowser();
    void OpenRuntimeDownloadPage();
    void QueueExternalOpen(std::wstring address);
    void OnExternalOpenPosted();
    void ShowStatusPage(StatusPage page);
    void ShowApplicationPage();
    void ShowStartFailure();
    void ShowCrashedPage();
    void SetWebViewVisible(bool visible);
    bool FocusWebView();  // false without a web view

    // The page's requests.
    void QueuePageMessage(std::wstring text);
    void OnPageMessagePosted();
    BridgeState CurrentBridgeState() const;
    void OnWebMessage(std::wstring_view text);
    void AnswerContentQuestion(const std::wstring& ownerKey);
    void PlayFromPage(const PageDecision& request);

    // Installs, their results and the games storage location.
    void StartGameDownload(const GamePackage& entry, std::filesystem::path dir,
                           std::wstring request);
    void OnInstallResult(int status);
    // Joins the worker that posted its final status; true when a close waited for it and the
    // window is now gone (or goes when the catalogue refresh ends).
    bool EndInstallWorker();
    // A close that waited for the workers, carried out once the last of them has ended (and no
    // modal or game holds it); true when the window is now gone.
    bool FinishPendingClose();
    void ReportGameStatus(std::wstring_view request, int status);
    void PostToPage(const std::wstring& text);
    HRESULT AskForGamesStorage() override;

    // Modal interactions: see ModalScope. A close asked for meanwhile is only remembered; it is
    // carried out once the outermost interaction has ended and its caller has returned to the
    // message loop.
    bool ModalBusy() const override { return modalBusy; }
    void EnterModal() override { modalBusy = true; }
    void LeaveModal() override;

    // Game session.
    int LaunchGame(const GamePackage& package, const std::wstring& gameFolder,
                   std::wstring_view gameId) override;
    // Takes a started game over: the session frame covers the face that started it.
    void BeginSession(SessionLaunch& launch, const std::wstring& gameFolder,
                      const GamePackage& package);
    const SessionFrame& Session() const noexcept { return session; }

    // Native library face.
    void OpenLibrary();
    void GrowToLibraryMinimum();
    const LibraryFace& Library() const noexcept { return library; }
    // The disc chooser, with its message for a wrong choice.
    HRESULT ImportFlagshipContent() override;

    // Process and window.
    HINSTANCE instance;
    HWND window = nullptr;

    // Web face: status page, games button and browser.
    WebFace web;

    // The window's brush, alive as long as the window.
    UniqueBrush baseBrush;

    // Fullscreen.
    bool fullscreen = false;
    WINDOWPLACEMENT savedPlacement{sizeof(WINDOWPLACEMENT)};

    // Modal guard.
    bool modalBusy = false;

    // Flags.
    bool libraryMode = false;

private:
    // What the library face asks of the window.
    HWND FrameWindow() const override { return window; }
    bool GameRunning() const override { return IsSessionActive(); }
    void StartLibraryInstall(const GamePackage& package,
                             const std::filesystem::path& folder) override;
    void ShowWebFace() override { ReturnToWeb(); }

    // What the session frame asks of the window.
    ModalOwner& Modal() override { return *this; }
    HFONT ButtonFont(bool accentOrTab) const override { return library.ButtonFont(accentOrTab); }
    bool Fullscreen() const override { return fullscreen; }
    bool RestoreAfterSession(bool focus) override;
    std::optional<CatalogueList> TakeCatalogue() override { return catalogueFeed.TakeFresh(); }
    void RefreshCatalogue() override { StartCatalogueRefresh(); }

    void CreateWebFaceControls();
    bool DrawFrameButton(const DRAWITEMSTRUCT& item);
    void OnInstallStatus(int status);
    void OnDestroy();
    bool OnClose();  // true: the close is held back
    void OnCommand(WORD id, WORD code);
    void OnSystemCommand(WPARAM command);
    void OnGetMinMaxInfo(MINMAXINFO& info) const;
    LRESULT OnStaticColour(HDC dc, HWND control);
    void OnBrowserProcessFailed();
    void OnCatalogueRefreshed();

    // Browser steps and events.
    bool ConfigureWebView();
    bool RegisterBrowserEvents();
    void OnNavigationCompleted(ICoreWebView2NavigationCompletedEventArgs* args);
    void OnWebMessageReceived(ICoreWebView2WebMessageReceivedEventArgs* args);
    void OnNavigationStarting(ICoreWebView2NavigationStartingEventArgs* args);
    void OnNewWindowRequested(ICoreWebView2NewWindowRequestedEventArgs* args);
    void OnFullScreenElementChanged();
    void OnProcessFailed(ICoreWebView2ProcessFailedEventArgs* args);

    // Around a game session.
    void HideWebFaceForSession();
    void RestoreFaceAfterSession();
    void FocusFaceAfterSession();

    // Workers, each with its own thread; they report by posted messages only.
    InstallJob installJob;
    std::wstring installRequest;  // the page's request text of the install, if it started it
    CatalogueFeed catalogueFeed;
    bool closePending = false;  // a close waits for a modal, the game or a worker
    // Who started the running install: its statuses go there.
    bool installForLibrary = false;

    // The faces, each in a container child window of its own.
    LibraryFace library{*this, instance};
    SessionFrame session;
};

}  // namespace talvoren
