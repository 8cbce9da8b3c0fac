// The game session as the main window sees it: the launch, the session bar over the game area,
// the loading overlay, the timer that drives the supervision, the in-game settings dialogs it
// opens, and the end of the session.

#include "app/desktop_window.h"
#include "ui/child_control.h"
#include "launch/flagship_launch.h"
#include "launch/game_settings.h"
#include "launch/game_settings_dialogs.h"
#include "launch/package_launch.h"
#include "session/session_bar_layout.h"

namespace talvoren {
namespace {

constexpr UINT loadingTickMs = 160;
constexpr UINT readyTickMs = 500;

bool InMoveSizeOrMenu() {
    GUITHREADINFO info{sizeof(info)};
    if (!GetGUIThreadInfo(GetCurrentThreadId(), &info)) return false;
    constexpr DWORD busy = GUI_INMOVESIZE | GUI_INMENUMODE | GUI_SYSTEMMENUMODE |
                           GUI_POPUPMENUMODE;
    return (info.flags & busy) != 0;
}

bool LeftButtonHeld() { return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0; }

}  // namespace

int DesktopWindow::LaunchGame(const GamePackage& package, const std::wstring& gameFolder,
                              std::wstring_view gameId) {
    SessionLaunch launch;
    int result = launchFailed;
    {
        const ModalScope modal(*this);
        const bool supervised = gameId == flagshipId || package.fromCatalog;
        if (supervised && !CreateSessionControls()) return launchFailed;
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

bool DesktopWindow::CreateSessionControls() {
    const SessionTexts texts = UserSessionTexts();
    if (game.sessionHost == nullptr) {
        game.sessionHost = CreateChildControl(window, instance, L"STATIC", L"", 0);
    }
    if (game.loadingOverlay == nullptr) {
        game.loadingOverlay = CreateWindowExW(
            WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, L"STATIC", L"",
            WS_POPUP | WS_BORDER | SS_CENTER | SS_CENTERIMAGE, 0, 0, 0, 0, window, nullptr,
            instance, nullptr);
        UseDefaultGuiFont(game.loadingOverlay);
    }
    if (game.sessionStatus == nullptr) {
        game.sessionStatus =
            CreateChildControl(window, instance, L"STATIC", L"", SS_LEFT | SS_ENDELLIPSIS);
        UseDefaultGuiFont(game.sessionStatus);
    }
    const auto button = [&](HWND& control, std::wstring_view text, WORD id) {
        if (control != nullptr) return;
        control = CreateChildControl(window, instance, L"BUTTON", std::wstring(text).c_str(),
                                     BS_OWNERDRAW | WS_TABSTOP, id);
        UseDefaultGuiFont(control);
    };
    button(game.stopButton, texts.StopButton(), StopGameCommand);
    button(game.fullscreenButton, texts.FullscreenButton(false), SessionFullscreenCommand);
    button(game.gameSettingsButton, texts.MouseButton(), GameSettingsCommand);
    return game.sessionHost && game.loadingOverlay && game.sessionStatus && game.stopButton &&
           game.fullscreenButton && game.gameSettingsButton;
}

void DesktopWindow::BeginSession(SessionLaunch& launch, const std::wstring& gameFolder,
                                 const GamePackage& package) {
    game.session.Begin(launch);
    InvalidateRect(window, nullptr, TRUE);
    library.Cover();
    HideWebFaceForSession();

    game.sessionGameFolder = gameFolder;
    game.graphicsSettingsPath.clear();
    if (package.id == skylineIvId) {
        const std::filesystem::path folder = GameSettingsFolder(package, gameFolder);
        if (!folder.empty())
            game.graphicsSettingsPath = (folder / skylineGraphicsFileName).wstring();
    }
    game.isFlagship = package.id == flagshipId;
    game.sessionTitle = package.title;
    game.readyPhase = false;
    game.everReady = false;
    game.refocusPending = false;
    game.wasForeground = game.session.OwnsForeground(window);
    game.texts = UserSessionTexts();

    SetWebViewVisible(false);
    ShowSessionBar();
    LayoutWindow();
    ShowLoadingText(SessionPhase::Opening);
    SetTimer(window, sessionTimerId, loadingTickMs, nullptr);
}

void DesktopWindow::HideWebFaceForSession() {
    game.statusTextWasShown = IsWindowVisible(web.statusText) != FALSE;
    game.retryButtonWasShown = IsWindowVisible(web.retryButton) != FALSE;
    game.getRuntimeButtonWasShown = IsWindowVisible(web.getRuntimeButton) != FALSE;
    game.browserFailed = false;
    // The status page's buttons too: they would sit in the game area while the game loads.
    for (HWND control : {web.statusText, web.retryButton, web.getRuntimeButton})
        ShowWindow(control, SW_HIDE);
}

void DesktopWindow::ShowSessionBar() {
    SetControlText(game.sessionStatus, game.texts.OpeningStatus(game.sessionTitle));
    SetControlText(game.fullscreenButton, game.texts.FullscreenButton(false));
    SetControlText(game.stopButton, game.texts.StopButton());
    SetControlText(game.gameSettingsButton, game.texts.MouseButton());
    for (HWND button : {game.stopButton, game.fullscreenButton, game.gameSettingsButton}) {
        EnableWindow(button, TRUE);
    }
    for (HWND control : {game.sessionHost, game.sessionStatus, game.stopButton,
                         game.fullscreenButton, game.gameSettingsButton}) {
        ShowWindow(control, SW_SHOWNA);
    }
    if (!game.isFlagship) ShowWindow(game.gameSettingsButton, SW_HIDE);
    if (!game.graphicsSettingsPath.empty()) {
        SetControlText(game.gameSettingsButton, SessionTexts::GraphicsButton());
        ShowWindow(game.gameSettingsButton, SW_SHOWNA);
    }
}

void DesktopWindow::OnSessionTimer() {
    // The timer also fires inside the dialogs of a launch or of the game settings.
    if (modalBusy || !IsSessionActive()) return;
    const SessionPhase phase = game.session.Poll(window, game.sessionHost);
    switch (phase) {
        case SessionPhase::Opening:
        case SessionPhase::PreparingGraphics:
        case SessionPhase::LoadingGame:
            OnSessionLoading(phase);
            return;
        case SessionPhase::Ready:
            OnSessionReady();
            return;
        case SessionPhase::Ended:
        case SessionPhase::Failed:
            EndSession(phase);
            return;
    }
}

bool DesktopWindow::StopRequested() const { return !IsWindowEnabled(game.stopButton); }

void DesktopWindow::OnSessionLoading(SessionPhase stage) {
    if (game.readyPhase) SetTimer(window, sessionTimerId, loadingTickMs, nullptr);
    game.readyPhase = false;
    if (!StopRequested()) ShowLoadingText(stage);
}

void DesktopWindow::OnSessionReady() {
    if (!StopRequested()) game.wasForeground = game.session.OwnsForeground(window);
    if (!game.readyPhase && !StopRequested()) {
        ShowWindow(game.loadingOverlay, SW_HIDE);
        game.readyPhase = true;
        game.everReady = true;
        SetTimer(window, sessionTimerId, readyTickMs, nullptr);
        game.refocusPending = true;
        SetControlText(game.sessionStatus,
                game.texts.ReadyStatus(game.isFlagship, game.sessionTitle,
                                       !game.graphicsSettingsPath.empty()));
    }
    if (GetForegroundWindow() == window) RefocusGame();
}

void DesktopWindow::EndSession(SessionPhase phase) {
    const bool warn = !game.everReady && !StopRequested();
    const bool restoreFocus =
        !IsIconic(window) && (game.wasForeground || game.session.OwnsForeground(window));

    ShowWindow(game.loadingOverlay, SW_HIDE);
    game.session.RequestClose();
    game.session.Release();
    InvalidateRect(window, nullptr, TRUE);
    game.readyPhase = false;
    game.sessionGameFolder.clear();
    game.graphicsSettingsPath.clear();
    KillTimer(window, sessionTimerId);
    for (HWND control : {game.sessionHost, game.sessionStatus, game.stopButton,
                         game.fullscreenButton, game.gameSettingsButton}) {
        ShowWindow(control, SW_HIDE);
    }
    if (fullscreen) SetFullscreen(false);
    if (closePending) {
        DestroyWindow(window);
        return;
    }
    RestoreFaceAfterSession();
    if (restoreFocus) FocusFaceAfterSession();
    if (phase == SessionPhase::Failed || warn) WarnGameDidNotLoad();
}

void DesktopWindow::RestoreFaceAfterSession() {
    if (libraryMode) {
        library.Restore();
    } else if (game.browserFailed) {
        // Its crash was held back while the game ran.
        OnBrowserProcessFailed();
    } else if (web.webContentShown) {
        SetWebViewVisible(true);
    } else {
        // No page had loaded: the status page the session covered, not an empty view.
        if (game.statusTextWasShown) ShowWindow(web.statusText, SW_SHOWNA);
        if (game.retryButtonWasShown) ShowWindow(web.retryButton, SW_SHOWNA);
        if (game.getRuntimeButtonWasShown) ShowWindow(web.getRuntimeButton, SW_SHOWNA);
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

void DesktopWindow::WarnGameDidNotLoad() {
    // Held busy, so that no page or library request starts a game under the box.
    const ModalScope modal(*this);
    const std::wstring text(game.texts.DidNotFinishLoading());
    MessageBoxW(window, text.c_str(), mainWindowTitle, MB_OK | MB_ICONWARNING);
}

void DesktopWindow::OnSessionCommand(WORD id) {
    switch (id) {
        case StopGameCommand:
            if (IsSessionActive()) StopGame();
            return;
        case SessionFullscreenCommand:
            if (!IsSessionActive()) return;
            SetFullscreen(!fullscreen);
            SetControlText(game.fullscreenButton, game.texts.FullscreenButton(fullscreen));
            PostMessageW(window, WM_REFOCUS_GAME, 0, 0);
            return;
        case GameSettingsCommand:
            OpenGameSettings();
            return;
        default:
            return;
    }
}

void DesktopWindow::StopGame() {
    game.wasForeground = game.session.OwnsForeground(window);
    ShowWindow(game.loadingOverlay, SW_HIDE);
    for (HWND button : {game.stopButton, game.fullscreenButton, game.gameSettingsButton}) {
        EnableWindow(button, FALSE);
    }
    SetControlText(game.sessionStatus, game.texts.ClosingStatus());
    game.session.RequestClose();
}

void DesktopWindow::OnRefocusGameMessage() {
    if (!game.readyPhase) return;
    game.refocusPending = true;
    RefocusGame();
}

void DesktopWindow::RefocusGame() {
    if (!game.readyPhase || !game.refocusPending || modalBusy || StopRequested() ||
        LeftButtonHeld()) {
        return;
    }
    const HWND gameWindow = game.session.window;
    const HWND foreground = GetForegroundWindow();
    if (gameWindow != nullptr && foreground == gameWindow) {
        game.refocusPending = false;
        return;
    }
    // Another application in front keeps its place.
    if (foreground != window) return;
    if (!game.session.BelongsToGame(gameWindow) || !IsWindowVisible(gameWindow) ||
        IsIconic(window) || InMoveSizeOrMenu()) {
        return;
    }
    SetForegroundWindow(gameWindow);
    game.refocusPending = GetForegroundWindow() != gameWindow;
}

void DesktopWindow::OnSessionMove() {
    game.session.FitToHost(game.sessionHost, 0);
    PlaceLoadingOverlay();
}

void DesktopWindow::LayoutSessionBar(int width, int height) {
    const SessionBarLayout layout = PlanSessionBar(width, height, WindowDpi());
    PlaceControl(game.sessionStatus, layout.status);
    PlaceControl(game.gameSettingsButton, layout.gameSettings);
    PlaceControl(game.fullscreenButton, layout.fullscreen);
    PlaceControl(game.stopButton, layout.stop);
    PlaceControl(game.sessionHost, layout.host);
    game.session.FitToHost(game.sessionHost, 0);
    PlaceLoadingOverlay();
}

void DesktopWindow::ShowLoadingText(SessionPhase stage) {
    const std::wstring text = game.texts.Loading(stage, game.sessionTitle);
    SetControlText(game.loadingOverlay, text);
    SetControlText(game.sessionStatus, text);
    if (!IsWindowVisible(game.loadingOverlay) && !IsIconic(window)) {
        ShowWindow(game.loadingOverlay, SW_SHOWNA);
    }
    PlaceLoadingOverlay();
}

void DesktopWindow::PlaceLoadingOverlay() {
    if (!IsWindowVisible(game.loadingOverlay) || IsIconic(window)) return;
    RECT area{};
    if (!GetWindowRect(game.sessionHost, &area)) return;
    const Box box = PlanLoadingOverlay(area.left, area.top, area.right, area.bottom, WindowDpi());
    SetWindowPos(game.loadingOverlay, HWND_TOP, box.x, box.y, box.width, box.height,
                 SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

void DesktopWindow::OpenGameSettings() {
    if (!IsSessionActive() || modalBusy) return;
    const bool graphics = !game.graphicsSettingsPath.empty();
    // The mouse dialog writes the flagship's own settings file: no other game's folder.
    const bool mouse = !graphics && game.isFlagship && !game.sessionGameFolder.empty();
    if (!graphics && !mouse) return;
    const bool spanish = IsSpanishUser();
    HRESULT result = E_FAIL;
    {
        const ModalScope modal(*this);
        try {
            result = graphics ? ChooseSkyline4Graphics(window, game.graphicsSettingsPath)
                              : ChooseMouseSensitivity(game.sessionGameFolder, window);
        } catch (...) {  // whatever a dialog throws, nothing was saved
            result = E_FAIL;
        }
        if (FAILED(result) && result != cancelledDialogResult) {
            MessageBoxW(
                window,
                spanish ? L"No se pudieron guardar los ajustes." : L"Could not save settings.",
                mainWindowTitle, MB_OK | MB_ICONWARNING);
        }
    }
    if (SUCCEEDED(result) && IsSessionActive()) {
        SetWindowTextW(game.sessionStatus,
                       spanish ? L"TALVOREN · Ajustes guardados para el próximo inicio"
                               : L"TALVOREN · Settings saved for the next launch");
    }
    if (window != nullptr) PostMessageW(window, WM_REFOCUS_GAME, 0, 0);
}

}  // namespace talvoren
