// The main window: the frame that holds the three faces (the web face, the library and the
// session frame), each in a container child window of its own, and the workers. It routes
// sizes, the close and each private message to the one part that owns it, and answers what the
// faces ask of it through their Host interfaces.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/frame_rules.h"
#include "app/taskbar_progress.h"
#include "catalog/catalogue_feed.h"
#include "common/network_watch.h"
#include "install/folder_removal.h"
#include "install/install_job.h"
#include "install/verification_job.h"
#include "library/library_face.h"
#include "session/session_frame.h"
#include "ui/child_control.h"
#include "ui/theme.h"
#include "ui/window_ids.h"
#include "web/web_face.h"

namespace talvoren {

inline constexpr wchar_t mainWindowTitle[] = L"TALVOREN";
inline constexpr wchar_t singleInstanceMutex[] = L"Local\\Quillon-Arts-TALVOREN-Desktop";
inline constexpr int initialWindowWidth = 1180;
inline constexpr int initialWindowHeight = 760;

// The workers' reports, always posted to the main window.
inline constexpr UINT WM_INSTALL_STATUS = WM_APP + 2;
inline constexpr UINT WM_CATALOGUE_REFRESHED = WM_APP + 4;
// The focus goes back to the control that had it, once an activation has settled.
inline constexpr UINT WM_RESTORE_FOCUS = WM_APP + 7;
// A background deletion of an uninstalled game ended; what it freed waits in FolderRemoval.
inline constexpr UINT WM_FOLDER_REMOVED = WM_APP + 8;
// The internet is reachable again (NetworkWatch).
inline constexpr UINT WM_NETWORK_BACK = WM_APP + 9;
// A game's uninstall checks ended, moved aside or refused; how waits in FolderRemoval.
inline constexpr UINT WM_GAME_MOVED_ASIDE = WM_APP + 10;

// What the window's workers run, the clock its supervision of a game reads and where addresses
// for the default browser go; tests give stand-ins.
struct FrameWorkers {
    CatalogueFeed::Fetch catalogue;  // none: the deployment's catalogue, else its kept copy
    InstallJob::Work install;        // none: the real install (and repair)
    GameSession::Clock sessionClock = GetTickCount64;
    ExternalOpener openExternally = OpenInDefaultBrowser;
    VerificationJob::Work verification;  // none: the real check of a game's files
};

class DesktopWindow : public ModalOwner,
                      private LibraryFace::Host,
                      private SessionFrame::Host,
                      private WebFace::Host {
public:
    explicit DesktopWindow(HINSTANCE instance, FrameWorkers workers = {});
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    static LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wParam,
                                            LPARAM lParam);

    // What the player can do with the window.
    void StartBrowser() { web.StartBrowser(); }
    void ShowStatusPage(StatusPage page) { web.ShowStatusPage(page); }
    void OpenLibrary() override;
    void ReturnToWeb();
    void SetFullscreen(bool on) override;
    void StartGameDownload(const GamePackage& entry, std::filesystem::path dir,
                           std::wstring request,
                           std::optional<RecordedGame> recorded = std::nullopt);
    void CancelInstall() override;
    Transfer InstallTransfer() const override {
        return {installJob.BytesDone(), installJob.BytesTotal()};
    }
    DownloadFailure InstallDownloadFailure() const override {
        return installJob.LastDownloadFailure();
    }
    InstallFailureDetail InstallFailure() const override { return installJob.LastFailureDetail(); }
    void PauseInstall() override;
    bool InstallPauseRequested() const override { return installJob.PauseRequested(); }
    void InstallViewClosed() override;
    void StartCatalogueRefresh();  // one at a time; none once a close waits
    int LaunchGame(const GamePackage& package, const std::wstring& gameFolder,
                   std::wstring_view gameId) override;
    // Takes a started game over: the session frame covers the face that started it.
    void BeginSession(SessionLaunch& launch, const std::wstring& gameFolder,
                      const GamePackage& package);
    HRESULT AskForGamesStorage() override;
    HRESULT ImportFlagshipContent() override;  // with its message for a wrong choice
    void LayoutWindow();

    // The modal guard: a close asked for under a modal interaction is carried out once the
    // outermost one has ended and its caller has returned to the message loop.
    ModalOwner& Modal() override { return *this; }
    bool ModalBusy() const override { return modalBusy; }
    void EnterModal() override { modalBusy = true; }
    void LeaveModal() override;

    // What tests and tools read.
    HWND Window() const noexcept { return window; }
    HINSTANCE Instance() const noexcept { return instance; }
    Face CurrentFace() const noexcept;
    FrameState State() const noexcept;
    bool Fullscreen() const override { return fullscreen; }
    bool IsSessionActive() const noexcept { return session.Active(); }
    bool InstallRunning() const noexcept override { return installJob.Running(); }
    bool VerificationRunning() const noexcept { return verificationJob.Running(); }
    bool InstallCancelRequested() const noexcept { return installJob.CancelRequested(); }
    const GamePackage* InstallPackageShown() const noexcept { return installJob.Package(); }
    bool CatalogueRefreshing() const noexcept { return catalogueFeed.Running(); }
    bool CatalogueWaiting() const noexcept override { return catalogueFeed.HasFresh(); }
    // A game is being checked and moved aside, an uninstalled game's files are still being
    // deleted, or the start's sweep runs.
    bool FolderRemovalBusy() const { return folderRemoval.Busy(); }
    bool ClosePending() const noexcept { return closePending; }
    HWND FindControl(int id) const { return FindDescendant(window, id); }
    UINT WindowDpi() const noexcept;
    const WebFace& Web() const noexcept { return web; }
    const LibraryFace& Library() const noexcept { return library; }
    // A key the library uses on its own controls (see LibraryFace::HandleKey).
    bool LibraryKey(HWND focus, WPARAM key) { return library.HandleKey(focus, key); }
    const SessionFrame& Session() const noexcept { return session; }
    HBRUSH BaseBrush() const noexcept { return baseBrush.get(); }

private:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool CreateFaces();
    void OnDestroy();
    bool OnClose();  // true: the close is held back
    bool CloseStopsInstall();  // asks first; true when the player chose to pause and leave
    void OnSystemCommand();
    void OnGetMinMaxInfo(MINMAXINFO& info) const;
    void OnActivate(WORD state);
    void OnSize(WPARAM kind);
    void RememberFocus();
    void RestoreFocus();
    void OnCatalogueRefreshed();
    void StartBackgroundWork();
    void OnFolderRemoved();
    void OnGameMovedAside();
    void OnNetworkBack();
    void GrowToLibraryMinimum();
    // The library, not the web face, is the window's face.
    bool LibraryChosen() const noexcept { return !web.Chosen(); }

    // Installs and their statuses.
    void OnInstallStatus(int status);
    void OnInstallResult(int status);
    bool EndInstallWorker();  // true when a close waited for it and the window is now gone
    bool FinishPendingClose();  // true when the window is now gone
    void ReportGameStatus(std::wstring_view request, int status);

    // What the faces ask of the window.
    HWND FrameWindow() const override { return window; }
    bool GameRunning() const override { return IsSessionActive(); }
    HFONT ButtonFont(bool accentOrTab) const override { return library.ButtonFont(accentOrTab); }
    void StartLibraryInstall(const GamePackage& package, const std::filesystem::path& folder,
                             const RecordedGame* recorded) override;
    void StartPageInstall(const GamePackage& package, const std::filesystem::path& folder,
                          std::wstring request) override;
    std::wstring_view PageInstallRequest() const override { return installRequest; }
    void ShowWebFace() override { ReturnToWeb(); }
    std::optional<CatalogueList> TakeCatalogue() override { return catalogueFeed.TakeFresh(); }
    void RefreshCatalogue() override { StartCatalogueRefresh(); }
    bool UninstallInBackground(const GamePackage& package) override;
    bool RemoveOtherVersionsInBackground(const GamePackage& package) override;
    void DeleteInBackground(MovedAsideGame moved) override;
    bool StartVerification(std::wstring gameId, const std::filesystem::path& folder,
                           const InstallRecord& record) override;
    void CancelVerification() override { verificationJob.Cancel(); }
    Transfer VerificationTransfer() const override {
        return {verificationJob.BytesDone(), verificationJob.BytesTotal()};
    }
    std::optional<VerificationResult> TakeVerificationResult() override {
        return verificationJob.TakeResult();
    }
    void StartLibraryRepair(const GamePackage& package, const std::filesystem::path& folder,
                            const InstallRecord& record,
                            const VerificationReport& found) override;
    bool RestoreAfterSession(bool focus) override;
    void FocusFaceAfterSession();

    HINSTANCE instance;
    HWND window = nullptr;
    UniqueBrush baseBrush;
    bool fullscreen = false;
    WINDOWPLACEMENT savedPlacement{sizeof(WINDOWPLACEMENT)};
    bool modalBusy = false;
    bool closePending = false;  // a close waits for a modal, the game or a worker
    HWND lastFocus = nullptr;   // the control that had the focus when the window went inactive
    bool minimized = false;

    // Workers, each with its own thread; they report by posted messages only.
    InstallJob installJob;
    // One check of an installed game's files; it reports to the library's container.
    VerificationJob verificationJob;
    TaskbarProgress taskbar;
    std::wstring installRequest;  // the request text of the running install
    bool installForLibrary = false;  // the library started it: its statuses go there
    CatalogueFeed catalogueFeed;
    // Uninstalls and the deletions of their folders; its end, at the latest, stops and joins
    // them.
    FolderRemoval folderRemoval;
    NetworkWatch networkWatch;

    WebFace web;
    LibraryFace library;
    SessionFrame session;
};

}  // namespace talvoren
