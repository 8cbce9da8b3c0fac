// A game as the window runs it: the launch, the session frame covering the face that started
// it, and that face back when the game has ended.
#include "app/desktop_window.h"
#include "launch/flagship_launch.h"
#include "launch/package_launch.h"

namespace talvoren {

int DesktopWindow::LaunchGame(const GamePackage& package, const std::wstring& gameFolder,
                              std::wstring_view gameId) {
    SessionLaunch launch;
    int result = launchFailed;
    {
        const ModalScope modal(*this);
        const bool supervised = gameId == flagshipId || package.fromCatalog;
        if (supervised && !session.Create(window)) return launchFailed;
        try {
            result = LaunchPackage(package, gameFolder, gameId, window,
                                   supervised ? &launch : nullptr);
        } catch (...) {  // whatever a launch throws, it did not start
            launch = SessionLaunch{};  // closing the job ends whatever was started
            result = launchFailed;
        }
    }
    // A close asked for during the launch's dialogs is carried out by the posted WM_CLOSE,
    // which then stops the game that begins here.
    if (launch.process && window != nullptr) BeginSession(launch, gameFolder, package);
    return result;
}

void DesktopWindow::BeginSession(SessionLaunch& launch, const std::wstring& gameFolder,
                                 const GamePackage& package) {
    if (!session.Create(window)) return;  // the launch record's job ends the game
    library.Cover();
    HideWebFaceForSession();
    SetWebViewVisible(false);
    session.Begin(launch, gameFolder, package);
    LayoutWindow();  // the frame over the client area; the games button goes with the web face
}

void DesktopWindow::HideWebFaceForSession() {
    web.statusTextWasShown = IsWindowVisible(web.statusText) != FALSE;
    web.retryButtonWasShown = IsWindowVisible(web.retryButton) != FALSE;
    web.getRuntimeButtonWasShown = IsWindowVisible(web.getRuntimeButton) != FALSE;
    web.browserFailed = false;
    // The status page's buttons too: they would sit in the game area while the game loads.
    for (HWND control : {web.statusText, web.retryButton, web.getRuntimeButton}) {
        ShowWindow(control, SW_HIDE);
    }
}

bool DesktopWindow::RestoreAfterSession(bool focus) {
    if (closePending) {
        DestroyWindow(window);
        return false;
    }
    RestoreFaceAfterSession();
    if (focus) FocusFaceAfterSession();
    return window != nullptr;
}

void DesktopWindow::RestoreFaceAfterSession() {
    if (libraryMode) {
        library.Restore();
    } else if (web.browserFailed) {
        // Its crash was held back while the game ran.
        OnBrowserProcessFailed();
    } else if (web.webContentShown) {
        SetWebViewVisible(true);
    } else {
        // No page had loaded: the status page the session covered, not an empty view.
        if (web.statusTextWasShown) ShowWindow(web.statusText, SW_SHOWNA);
        if (web.retryButtonWasShown) ShowWindow(web.retryButton, SW_SHOWNA);
        if (web.getRuntimeButtonWasShown) ShowWindow(web.getRuntimeButton, SW_SHOWNA);
    }
    // The games button and the web view's bounds follow the face again.
    LayoutWindow();
}

void DesktopWindow::FocusFaceAfterSession() {
    SetForegroundWindow(window);
    if (GetForegroundWindow() != window) return;
    if (FocusWebView()) return;
    HWND primary = libraryMode ? library.Parts().primaryButton : nullptr;
    SetFocus(primary != nullptr ? primary : window);
}

}  // namespace talvoren
