#include "app/desktop_window.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "deployment_settings.h"

namespace talvoren {

DesktopWindow::DesktopWindow(HINSTANCE instanceHandle, FrameWorkers workers)
    : instance(instanceHandle),
      baseBrush(CreateSolidBrush(baseColour)),
      installJob(std::move(workers.install)),
      verificationJob(std::move(workers.verification)),
      catalogueFeed(workers.catalogue
                        ? std::move(workers.catalogue)
                        : CatalogueFetchFrom(DeploymentCatalogueSource(), CatalogueCachePath())),
      web(*this, instanceHandle, workers.openExternally),
      library(*this, instanceHandle),
      session(*this, instanceHandle, workers.sessionClock) {}

DesktopWindow::~DesktopWindow() = default;

LRESULT CALLBACK DesktopWindow::WindowProcedure(HWND hwnd, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* self = static_cast<DesktopWindow*>(create->lpCreateParams);
        if (self != nullptr) {
            self->window = hwnd;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
    }
    auto* self = reinterpret_cast<DesktopWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
    return self->HandleMessage(message, wParam, lParam);
}

UINT DesktopWindow::WindowDpi() const noexcept {
    UINT dpi = window != nullptr ? GetDpiForWindow(window) : 0;
    return dpi != 0 ? dpi : 96;
}

Face DesktopWindow::CurrentFace() const noexcept {
    if (IsSessionActive()) return Face::Session;
    return LibraryChosen() ? Face::Library : Face::Web;
}

FrameState DesktopWindow::State() const noexcept {
    return FrameState{CurrentFace(),       modalBusy,           installJob.Running(),
                      installForLibrary,   catalogueFeed.Running(), closePending};
}

LRESULT DesktopWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // A registered message: no constant for a case.
    if (message == TaskbarProgress::ButtonCreatedMessage()) {
        taskbar.OnButtonCreated(window);
        return 0;
    }
    switch (message) {
    case WM_CREATE:
        return CreateFaces() ? 0 : -1;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_MOVE:
        session.FollowFrame();
        break;
    case WM_SIZE:
        OnSize(wParam);
        return 0;
    case WM_CLOSE:
        if (OnClose()) return 0;
        break;
    case WM_ERASEBKGND:
        EraseToBase(window, reinterpret_cast<HDC>(wParam), baseBrush.get());
        return 1;
    case WM_CTLCOLORSTATIC:
        // The session's loading overlay: a popup the window owns, light on the dark base.
        return BaseStaticColours(reinterpret_cast<HDC>(wParam), baseBrush.get());
    case WM_ACTIVATE:
        OnActivate(LOWORD(wParam));
        break;
    case WM_RESTORE_FOCUS:
        RestoreFocus();
        return 0;
    case WM_GETMINMAXINFO:
        OnGetMinMaxInfo(*reinterpret_cast<MINMAXINFO*>(lParam));
        return 0;
    case WM_NCDESTROY:
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        {
            HWND hwnd = window;
            window = nullptr;
            return DefWindowProcW(hwnd, message, wParam, lParam);
        }
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == GamesStorageMenuCommand) {
            OnSystemCommand();
            return 0;
        }
        break;
    case WM_INSTALL_STATUS:
        OnInstallStatus(static_cast<int>(lParam));
        return 0;
    case WM_CATALOGUE_REFRESHED:
        OnCatalogueRefreshed();
        return 0;
    case WM_FOLDER_REMOVED:
        OnFolderRemoved();
        return 0;
    case WM_GAME_MOVED_ASIDE:
        OnGameMovedAside();
        return 0;
    case WM_NETWORK_BACK:
        OnNetworkBack();
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The web face is the first face; the library and the session frame are made when first
// needed.
bool DesktopWindow::CreateFaces() {
    StartBackgroundWork();
    return web.Create(window);
}

void DesktopWindow::StartBackgroundWork() {
    // Uninstalls that a close or a kill cut short are finished at the next start.
    folderRemoval.Add([](const std::atomic<bool>& stop) {
        return SweepMovedAsideFolders(deployment::libraryKey, &stop);
    });
    // Where the system tells of it, a return online refreshes the catalogue at once; elsewhere
    // (Wine) the library's own retries find the network again.
    networkWatch.Start(window, WM_NETWORK_BACK);
}

bool DesktopWindow::OnClose() {
    if (May(FrameAction::CloseNow, State())) return false;
    // A close while an install runs is asked about first; a close already waiting is not.
    if (!closePending && !modalBusy && !IsSessionActive() && installJob.Running() &&
        !installJob.CancelRequested()) {
        if (!CloseStopsInstall()) return true;
        // The box ran a message loop: the install may have ended, and the window with it.
        if (window == nullptr) return true;
        if (May(FrameAction::CloseNow, State())) return false;
    }
    closePending = true;
    // Under a dialog: the window must outlive the code that runs after the dialog.
    if (modalBusy) return true;
    if (IsSessionActive()) {
        session.Stop();
        return true;
    }
    // The workers are told to stop and this thread goes on; the last one's end destroys the
    // window, so that no join here waits on the network. An install is paused: what it
    // downloaded is there for the next start.
    if (installJob.Running()) installJob.Pause();
    catalogueFeed.Stop();
    return true;
}

bool DesktopWindow::CloseStopsInstall() {
    bool leave = false;
    {
        const ModalScope modal(*this);
        leave = MessageBoxW(window, closeDuringInstallQuestion, libraryMessageCaption,
                            MB_YESNO | MB_ICONQUESTION) == IDYES;
    }
    return leave;
}

void DesktopWindow::LeaveModal() {
    modalBusy = false;
    if (closePending && window != nullptr) PostMessageW(window, WM_CLOSE, 0, 0);
}

void DesktopWindow::OnDestroy() {
    session.Release();
    // Both told first, so that the joins are short.
    catalogueFeed.Stop();
    installJob.Cancel();
    verificationJob.Cancel();
    catalogueFeed.Join();
    library.DeleteGraphics();
    installJob.Join();
    web.CloseBrowser();
    baseBrush.reset();
    PostQuitMessage(0);
}

void DesktopWindow::OpenLibrary() {
    if (!May(FrameAction::OpenLibrary, State())) return;
    if (library.Window() == nullptr && !library.Create(window)) return;
    web.Leave();  // from here the library is the window's face: its minimum size counts
    GrowToLibraryMinimum();
    if (fullscreen) SetFullscreen(false);
    LayoutWindow();
    library.Open();
}

void DesktopWindow::GrowToLibraryMinimum() {
    if (IsZoomed(window)) return;
    const UINT dpi = WindowDpi();
    RECT r{};
    GetWindowRect(window, &r);
    const int width = std::max<int>(r.right - r.left, ScaleRounded(470, dpi));
    const int height = std::max<int>(r.bottom - r.top, ScaleRounded(690, dpi));
    if (width != r.right - r.left || height != r.bottom - r.top) {
        SetWindowPos(window, nullptr, 0, 0, width, height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void DesktopWindow::ReturnToWeb() {
    if (!May(FrameAction::ReturnToWeb, State())) return;
    library.Leave();
    SetWindowTextW(window, mainWindowTitle);
    web.Open();
}

void DesktopWindow::OnSystemCommand() {
    if (!May(FrameAction::ChangeGamesLocation, State())) return;
    if (LibraryChosen()) {
        library.ChangeGamesLocation();
    } else {
        AskForGamesStorage();
    }
}

// Minimised, behind another window or under a dialog, the window forgets its focus: the control
// that had it gets it back once the window is active again. Posted: a restore from the taskbar
// and the end of a dialog set the focus themselves after activating the window.
void DesktopWindow::OnActivate(WORD state) {
    if (state == WA_INACTIVE) {
        RememberFocus();
    } else {
        PostMessageW(window, WM_RESTORE_FOCUS, 0, 0);
    }
}

// A window may stay the active one while minimised: the focus is remembered then too, and
// given back once restored.
void DesktopWindow::OnSize(WPARAM kind) {
    if (kind == SIZE_MINIMIZED) {
        RememberFocus();
        minimized = true;
    } else if (minimized) {
        minimized = false;
        PostMessageW(window, WM_RESTORE_FOCUS, 0, 0);
    }
    LayoutWindow();
}

// One of the faces' controls, or none: the browser keeps its own focus.
void DesktopWindow::RememberFocus() {
    const HWND focus = GetFocus();
    lastFocus = focus != nullptr && IsChild(window, focus) && IsKeyControl(focus) ? focus : nullptr;
}

void DesktopWindow::RestoreFocus() {
    if (GetActiveWindow() != window || IsIconic(window)) return;
    // Only when nothing else took it meanwhile.
    const HWND focus = GetFocus();
    if (focus != nullptr && focus != window) return;
    const HWND back = lastFocus;
    if (back != nullptr && IsChild(window, back) && IsWindowVisible(back) &&
        IsWindowEnabled(back)) {
        SetFocus(back);
    } else if (CurrentFace() == Face::Web) {
        web.FocusWebView();
    }
}

void DesktopWindow::OnGetMinMaxInfo(MINMAXINFO& info) const {
    if (LibraryChosen()) {
        const UINT dpi = WindowDpi();
        // Rounded as the library's own sizes, so that growing to it is never refused by a pixel.
        info.ptMinTrackSize.x = ScaleRounded(470, dpi);
        info.ptMinTrackSize.y = ScaleRounded(690, dpi);
    } else {
        info.ptMinTrackSize.x = 375;
        info.ptMinTrackSize.y = 390;
    }
}

void DesktopWindow::StartCatalogueRefresh() {
    if (!May(FrameAction::RefreshCatalogue, State())) return;
    const HWND owner = window;
    catalogueFeed.Start([owner] { PostMessageW(owner, WM_CATALOGUE_REFRESHED, 0, 0); });
    // Without a thread this time, the next timer tick tries again.
}

void DesktopWindow::OnCatalogueRefreshed() {
    catalogueFeed.Join();
    if (FinishPendingClose()) return;
    if (!LibraryChosen()) return;
    if (const std::optional<CatalogueState> state = catalogueFeed.LastState()) {
        library.OnCatalogueRefreshed(*state);
    }
}

bool DesktopWindow::UninstallInBackground(const GamePackage& package) {
    const HWND owner = window;
    // The worker's own copy: a catalogue refresh may replace the list meanwhile.
    const auto game = std::make_shared<const OwnedPackage>(package);
    return folderRemoval.AddMove(
        std::wstring(package.id),
        [game](const std::atomic<bool>& stop) {
            return MoveGameAside(game->Package(), deployment::libraryKey, &stop);
        },
        [owner] { PostMessageW(owner, WM_GAME_MOVED_ASIDE, 0, 0); });
}

bool DesktopWindow::RemoveOtherVersionsInBackground(const GamePackage& package) {
    const HWND owner = window;
    const auto game = std::make_shared<const OwnedPackage>(package);
    return folderRemoval.AddMove(
        std::wstring(package.id),
        [game](const std::atomic<bool>& stop) {
            return MoveOtherVersionsAside(game->Package(), deployment::libraryKey, &stop);
        },
        [owner] { PostMessageW(owner, WM_GAME_MOVED_ASIDE, 0, 0); });
}

void DesktopWindow::OnGameMovedAside() {
    for (FolderRemoval::Moved& outcome : folderRemoval.TakeMoved()) {
        library.OnGameMovedAside(outcome.gameId, std::move(outcome.moved));
    }
}

void DesktopWindow::DeleteInBackground(MovedAsideGame moved) {
    const HWND owner = window;
    // Without a worker the folder stays aside until the next start's sweep.
    folderRemoval.Add(
        [moved = std::move(moved)](const std::atomic<bool>& stop) {
            return DeleteMovedAside(moved, &stop);
        },
        [owner] { PostMessageW(owner, WM_FOLDER_REMOVED, 0, 0); });
}

void DesktopWindow::OnFolderRemoved() {
    const std::vector<std::uint64_t> freed = folderRemoval.TakeFreed();
    if (!freed.empty()) library.OnSpaceFreed(freed.back());
}

void DesktopWindow::OnNetworkBack() {
    library.OnNetworkBack();  // a download that waits to try again goes on now
    if (CurrentFace() == Face::Library) StartCatalogueRefresh();
}

bool DesktopWindow::FinishPendingClose() {
    if (!closePending || !May(FrameAction::CloseNow, State())) return false;
    DestroyWindow(window);
    return true;
}

// Each face's container fills the client area and lays its controls out as it is sized; the
// web face also follows fullscreen and the game.
void DesktopWindow::LayoutWindow() {
    if (window == nullptr) return;
    RECT client{};
    GetClientRect(window, &client);
    const Box all{0, 0, client.right, client.bottom};
    PlaceControl(library.Window(), all);
    PlaceControl(session.Window(), all);
    // A web container sized anew lays itself out; fullscreen and the game change it in place.
    if (!PlaceControl(web.Window(), all)) web.Layout();
}

void DesktopWindow::SetFullscreen(bool on) {
    fullscreen = on;
    if (on) {
        savedPlacement.length = sizeof(WINDOWPLACEMENT);
        GetWindowPlacement(window, &savedPlacement);
        HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
        MONITORINFO info{sizeof(MONITORINFO)};
        GetMonitorInfoW(monitor, &info);
        SetWindowLongPtrW(window, GWL_STYLE, WS_POPUP | WS_VISIBLE);
        const RECT& r = info.rcMonitor;
        SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_FRAMECHANGED);
    } else {
        SetWindowLongPtrW(window, GWL_STYLE, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        SetWindowPlacement(window, &savedPlacement);
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    }
    LayoutWindow();  // the games button goes in fullscreen even when the size stays
}

}  // namespace talvoren
