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
    web.Cover();
    session.Begin(launch, gameFolder, package);
    LayoutWindow();  // the frame over the client area; the games button goes with the web face
}

bool DesktopWindow::RestoreAfterSession(bool focus) {
    if (closePending) {
        DestroyWindow(window);
        return false;
    }
    if (LibraryChosen()) {
        library.Restore();
    } else {
        web.Restore();
    }
    LayoutWindow();
    if (focus) FocusFaceAfterSession();
    return window != nullptr;
}

void DesktopWindow::FocusFaceAfterSession() {
    SetForegroundWindow(window);
    if (GetForegroundWindow() != window) return;
    if (!LibraryChosen() && web.FocusWebView()) return;
    HWND primary = LibraryChosen() ? library.Parts().primaryButton : nullptr;
    SetFocus(primary != nullptr ? primary : window);
}

}  // namespace talvoren
