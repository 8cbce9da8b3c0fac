// The one object behind the main window: its state, grouped by the subsystem that owns it,
// and the window procedure that routes every message to that subsystem.
#pragma once

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "app/window_ids.h"
#include "catalog/catalogue_feed.h"
#include "catalog/game_package.h"
#include "install/install_job.h"
#include "common/unique_handle.h"
#include "library/library_face.h"
#include "session/session_frame.h"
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
inline constexpr UINT WM_REFOCUS_GAME = WM_APP + 3;
inline constexpr UINT WM_CATALOGUE_REFRESHED = WM_APP + 4;
// A page message waits in the web face's queue.
inline constexpr UINT WM_PAGE_MESSAGE = WM_APP + 5;
// An address for the default browser waits in the web face's queue.
inline constexpr UINT WM_OPEN_EXTERNAL = WM_APP + 6;

inline constexpr UINT_PTR sessionTimerId = 103;
inline constexpr UINT_PTR catalogueRefreshTimerId = 127;

// Sizes are given at 96 DPI: multiply by the window's DPI, then divide by 96.
inline int ScaleForDpi(int value, UINT dpi) noexcept {
    return static_cast<int>(static_cast<long long>(value) * dpi / 96);
}

// What the window's workers run; tests give stand-ins.
struct FrameWorkers {
    CatalogueFeed::Fetch catalogue;  // none: the deployment's catalogue, else its kept copy
    InstallJob::Work install;        // none: the real install
};

class DesktopWindow {
public:
    explicit DesktopWindow(HINSTANCE instance, FrameWorkers workers = {});
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    static LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    void LayoutWindow();
    void SetFullscreen(bool on);
    void ReturnToWeb();
    void CancelInstall();
    bool IsSessionActive() const noexcept { return game.session.IsActive(); }
    bool InstallRunning() const noexcept { return installJob.Running(); }
    bool InstallCancelRequested() const noexcept { return installJob.CancelRequested(); }
    // The install started last, until its result has been carried out.
    const GamePackage* InstallPackageShown() const noexcept { return installJob.Package(); }
    bool CatalogueRefreshing() const noexcept { return catalogueFeed.Running(); }
    // A refreshed list waits until the library is idle.
    bool CatalogueWaiting() const noexcept { return catalogueFeed.HasFresh(); }
    bool ClosePending() const noexcept { return closePending; }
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
    HRESULT AskForGamesStorage();

    // Modal interactions: see ModalScope.
    void EndModal();

    // Game session.
    int LaunchGame(const GamePackage& package, const std::wstring& gameFolder,
                   std::wstring_view gameId);
    bool CreateSessionControls();
    void BeginSession(SessionLaunch& launch, const std::wstring& gameFolder,
                      const GamePackage& package);
    void OnSessionTimer();
    void OnSessionCommand(WORD id);
    void StopGame();
    void OnRefocusGameMessage();
    void RefocusGame();
    void OnSessionMove();
    void LayoutSessionBar(int width, int height);
    void ShowLoadingText(SessionPhase stage);
    void PlaceLoadingOverlay();
    void OpenGameSettings();  // the running game's settings dialog

    // Native library face.
    void OpenLibrary();
    void CreateLibraryControls();
    void SetBrandIcon();
    void UpdateLibraryFonts();
    void GrowToLibraryMinimum();
    void ShowLibraryControls(bool show);
    void LayoutLibrary(int width, int height);
    bool PlaceLibraryPage(const LibraryLayout& layout);  // true when a control moved
    bool PlaceOtherPage(const LibraryLayout& layout);
    void DeleteLibraryGraphics();
    void OnLibraryCommand(WORD id, WORD code);
    void SwitchLibraryPage(LibraryPage page, HWND focus);

    // Library details pane and actions.
    struct LibraryChoice {
        const GamePackage* package = nullptr;
        const CatalogueEntry* entry = nullptr;  // none for the flagship
        std::filesystem::path folder;
        bool installed = false;
    };
    void RebuildLibrary();
    void RefillGameList();
    const GamePackage* SelectedPackage() const;
    const CatalogueEntry* EntryOf(const GamePackage& package) const;
    LibraryChoice SelectedGame() const;
    void ShowLibraryPageControls();
    void SetLibraryPageTexts(const LibraryChoice& choice);
    void SetGameCardTexts(const LibraryChoice& choice);
    void SetInstallConfirmTexts(const LibraryChoice& choice);
    std::wstring InstalledLanguageText(const LibraryChoice& choice) const;
    void PlayOrInstall();
    HRESULT ImportFlagshipContent();  // the disc chooser, with its message for a wrong choice
    void ShowLanguagePage(LibraryPage page);
    int DefaultLanguageIndex(const CatalogueEntry& entry,
                             const std::filesystem::path& folder) const;
    void ConfirmLanguagePage();
    bool SaveChosenLanguage(const LibraryChoice& choice);
    void ConfirmUninstall();
    void ChangeGamesLocation();
    void ShowLibraryMessage(const wchar_t* text);

    // Library install progress view.
    void OnLibraryInstallStatus(int status);
    void ShowInstallStatus(int status);
    bool DrawOwnerItem(const DRAWITEMSTRUCT& item);
    bool DrawPushButton(const DRAWITEMSTRUCT& item);
    HFONT ButtonFont(bool accentOrTab) const;
    int GamesButtonWidth(UINT dpi) const;
    void DrawProgressBar(const DRAWITEMSTRUCT& item);
    void DrawGameListItem(const DRAWITEMSTRUCT& item);
    void DrawCoverArt(const DRAWITEMSTRUCT& item);
    void DrawLanguageOption(const DRAWITEMSTRUCT& item, int index);
    void PaintLibraryBackground(HDC dc);
    HBRUSH LibraryStaticColours(HDC dc, HWND control);
    COLORREF StaticTextColour(HWND control) const;
    HBITMAP CoverOf(const GamePackage& package) const;
    void StartCatalogueRefresh();

    // Process and window.
    HINSTANCE instance;
    HWND window = nullptr;

    // Web face: status page, games button and browser.
    WebFace web;

    // Window brushes, alive as long as the window.
    UniqueBrush baseBrush;
    UniqueBrush libraryBrush;
    UniqueBrush headerBrush;
    UniqueBrush cardBrush;
    UniqueBrush panelBrush;

    // Fullscreen.
    bool fullscreen = false;
    WINDOWPLACEMENT savedPlacement{sizeof(WINDOWPLACEMENT)};

    // Modal guard.
    bool modalBusy = false;

    // Game session: the session frame's controls, strings and flags.
    SessionFrame game;

    // The catalogue the library shows.
    CatalogueList catalogueEntries;

    // Flags.
    bool libraryMode = false;

    // Native library face: controls, fonts, cover, layout, page and options.
    LibraryFace library;

private:
    void CreateWebFaceControls();
    void OnInstallStatus(int status);
    void OnDestroy();
    bool OnClose();  // true: the close is held back
    void OnCommand(WORD id, WORD code);
    void OnSystemCommand(WPARAM command);
    void OnTimer(UINT_PTR id);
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

    // Game session steps.
    void HideWebFaceForSession();
    void ShowSessionBar();
    bool StopRequested() const;
    void OnSessionLoading(SessionPhase stage);
    void OnSessionReady();
    void EndSession(SessionPhase phase);
    void RestoreFaceAfterSession();
    void FocusFaceAfterSession();
    void WarnGameDidNotLoad();

    // Workers, each with its own thread; they report by posted messages only.
    InstallJob installJob;
    std::wstring installRequest;  // the page's request text of the install, if it started it
    CatalogueFeed catalogueFeed;
    bool closePending = false;  // a close waits for a modal, the game or a worker
};

// Holds `modalBusy` while a modal interaction runs on the user-interface thread. A close asked
// for meanwhile is only remembered (`closePending`); it is carried out once the outermost
// interaction has ended and its caller has returned to the message loop.
class ModalScope {
public:
    explicit ModalScope(DesktopWindow& owner) : desktop(owner), outermost(!owner.modalBusy) {
        desktop.modalBusy = true;
    }
    ~ModalScope() {
        if (outermost) desktop.EndModal();
    }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

private:
    DesktopWindow& desktop;
    bool outermost;
};

}  // namespace talvoren
