// The frame around a running game: its container, the session bar over the game area, the
// loading overlay, the timer that drives the supervision, the in-game settings dialogs it
// opens, and the end of the session.
#include "session/session_frame.h"

#include <algorithm>

#include "launch/game_settings.h"
#include "launch/package_launch.h"
#include "launch/game_settings_dialogs.h"
#include "ui/child_control.h"
#include "ui/text_measure.h"
#include "ui/theme.h"
#include "ui/themed_button.h"
#include "ui/window_ids.h"

namespace talvoren {
namespace {

constexpr wchar_t containerClass[] = L"TalvorenSessionFrame";
constexpr wchar_t messageCaption[] = L"TALVOREN";
constexpr UINT_PTR sessionTimerId = 103;
constexpr UINT loadingTickMs = 160;
constexpr UINT readyTickMs = 500;
// Brings the game to the front once the message loop is free again.
constexpr UINT WM_REFOCUS_GAME = WM_APP + 3;

bool InMoveSizeOrMenu() {
    GUITHREADINFO info{sizeof(info)};
    if (!GetGUIThreadInfo(GetCurrentThreadId(), &info)) return false;
    constexpr DWORD busy = GUI_INMOVESIZE | GUI_INMENUMODE | GUI_SYSTEMMENUMODE |
                           GUI_POPUPMENUMODE;
    return (info.flags & busy) != 0;
}

bool LeftButtonHeld() { return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0; }

}  // namespace

SessionFrame::SessionFrame(Host& host, HINSTANCE instance, GameSession::Clock clock)
    : host_(host), instance_(instance), baseBrush_(CreateSolidBrush(baseColour)) {
    session_.clock = clock;
}

SessionFrame::~SessionFrame() {
    session_.RequestClose();
    session_.Release();
    if (f_.loadingOverlay != nullptr && IsWindow(f_.loadingOverlay)) DestroyWindow(f_.loadingOverlay);
    if (container_ != nullptr) DestroyWindow(container_);
}

bool SessionFrame::Create(HWND parent) {
    if (container_ == nullptr) {
        if (CreateFaceContainer(parent, instance_, containerClass, false, *this) == nullptr) {
            return false;
        }
    }
    return CreateControls();
}

LRESULT SessionFrame::OnContainerMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE:
        Layout();
        return 0;
    case WM_ERASEBKGND:
        EraseToBase(container_, reinterpret_cast<HDC>(wParam), baseBrush_.get());
        return 1;
    case WM_COMMAND:
        OnCommand(LOWORD(wParam));
        return 0;
    case WM_DRAWITEM:
        if (DrawButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) return TRUE;
        break;
    case WM_CTLCOLORSTATIC:
        return BaseStaticColours(reinterpret_cast<HDC>(wParam), baseBrush_.get());
    case WM_TIMER:
        if (wParam == sessionTimerId) OnTimer();
        return 0;
    case WM_REFOCUS_GAME:
        if (f_.readyPhase) {
            f_.refocusPending = true;
            RefocusGame();
        }
        return 0;
    default:
        break;
    }
    return DefWindowProcW(container_, message, wParam, lParam);
}

// The bar's buttons in the theme's look and font.
bool SessionFrame::DrawButton(const DRAWITEMSTRUCT& item) {
    if (item.CtlType != ODT_BUTTON) return false;
    const std::optional<ButtonLook> look = LookOf(static_cast<WORD>(item.CtlID));
    if (!look) return false;
    DrawThemedButton(item, *look, ButtonFontOf(static_cast<WORD>(item.CtlID)), false, Dpi());
    return true;
}

HFONT SessionFrame::ButtonFontOf(WORD commandId) const {
    const std::optional<ButtonLook> look = LookOf(commandId);
    return host_.ButtonFont(look && look->kind != ButtonKind::Plain);
}

bool SessionFrame::CreateControls() {
    SessionParts& game = f_;
    const SessionTexts& texts = game.texts;
    if (game.sessionHost == nullptr) {
        game.sessionHost = CreateChildControl(container_, instance_, L"STATIC", L"", 0);
    }
    if (game.loadingOverlay == nullptr) {
        // A popup: the game window it sits over is a popup too.
        game.loadingOverlay = CreateWindowExW(
            WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, L"STATIC", L"",
            WS_POPUP | WS_BORDER | SS_CENTER | SS_CENTERIMAGE, 0, 0, 0, 0, host_.FrameWindow(),
            nullptr, instance_, nullptr);
        UseDefaultGuiFont(game.loadingOverlay);
    }
    if (game.sessionStatus == nullptr) {
        game.sessionStatus =
            CreateChildControl(container_, instance_, L"STATIC", L"", SS_LEFT | SS_ENDELLIPSIS);
        UseDefaultGuiFont(game.sessionStatus);
    }
    const auto button = [&](HWND& control, std::wstring_view text, WORD id) {
        if (control != nullptr) return;
        control = CreateChildControl(container_, instance_, L"BUTTON", std::wstring(text).c_str(),
                                     BS_OWNERDRAW | WS_TABSTOP, id);
        SetControlFont(control, ButtonFontOf(id));
    };
    button(game.stopButton, texts.StopButton(), StopGameCommand);
    button(game.fullscreenButton, texts.FullscreenButton(false), SessionFullscreenCommand);
    button(game.gameSettingsButton, texts.SettingsButton(), GameSettingsCommand);
    return game.sessionHost && game.loadingOverlay && game.sessionStatus && game.stopButton &&
           game.fullscreenButton && game.gameSettingsButton;
}

void SessionFrame::Begin(SessionLaunch& launch, const std::wstring& gameFolder,
                         const GamePackage& package) {
    SessionParts& game = f_;
    session_.Begin(launch);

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
    game.wasForeground = session_.OwnsForeground(host_.FrameWindow());
    // The player's language is asked once: the session keeps it to its end.
    game.texts = SessionTexts::For(IsSpanishUser(), !game.graphicsSettingsPath.empty());

    ShowBar();
    ShowWindow(container_, SW_SHOWNA);
    Layout();
    ShowLoadingText(SessionPhase::Opening);
    SetTimer(container_, sessionTimerId, loadingTickMs, nullptr);
}

void SessionFrame::ShowBar() {
    const SessionParts& game = f_;
    SetControlText(game.sessionStatus, game.texts.OpeningStatus(game.sessionTitle));
    SetControlText(game.fullscreenButton, game.texts.FullscreenButton(false));
    SetControlText(game.stopButton, game.texts.StopButton());
    SetControlText(game.gameSettingsButton, game.texts.SettingsButton());
    for (HWND button : {game.stopButton, game.fullscreenButton, game.gameSettingsButton}) {
        EnableWindow(button, TRUE);
    }
    for (HWND control : {game.sessionHost, game.sessionStatus, game.stopButton,
                         game.fullscreenButton}) {
        ShowWindow(control, SW_SHOWNA);
    }
    ShowWindow(game.gameSettingsButton, SettingsButtonShown() ? SW_SHOWNA : SW_HIDE);
}

// The flagship's mouse settings, or the graphics of a game that has them.
bool SessionFrame::SettingsButtonShown() const noexcept {
    return f_.isFlagship || !f_.graphicsSettingsPath.empty();
}

void SessionFrame::OnTimer() {
    // The timer also fires inside the dialogs of a launch or of the game settings.
    if (host_.Modal().ModalBusy() || !Active()) return;
    const SessionPhase phase = session_.Poll(host_.FrameWindow(), f_.sessionHost);
    switch (phase) {
        case SessionPhase::Opening:
        case SessionPhase::PreparingGraphics:
        case SessionPhase::LoadingGame:
            OnLoading(phase);
            return;
        case SessionPhase::Ready:
            OnReady();
            return;
        case SessionPhase::Ended:
        case SessionPhase::Failed:
            End(phase);
            return;
    }
}

bool SessionFrame::StopRequested() const { return !IsWindowEnabled(f_.stopButton); }

void SessionFrame::OnLoading(SessionPhase stage) {
    if (f_.readyPhase) SetTimer(container_, sessionTimerId, loadingTickMs, nullptr);
    f_.readyPhase = false;
    if (!StopRequested()) ShowLoadingText(stage);
}

void SessionFrame::OnReady() {
    SessionParts& game = f_;
    const HWND window = host_.FrameWindow();
    if (!StopRequested()) game.wasForeground = session_.OwnsForeground(window);
    if (!game.readyPhase && !StopRequested()) {
        ShowWindow(game.loadingOverlay, SW_HIDE);
        game.readyPhase = true;
        game.everReady = true;
        SetTimer(container_, sessionTimerId, readyTickMs, nullptr);
        game.refocusPending = true;
        SetControlText(game.sessionStatus,
                       game.texts.ReadyStatus(game.isFlagship, game.sessionTitle));
    }
    if (GetForegroundWindow() == window) RefocusGame();
}

void SessionFrame::End(SessionPhase phase) {
    SessionParts& game = f_;
    const HWND window = host_.FrameWindow();
    const bool warn = !game.everReady && !StopRequested();
    const bool restoreFocus =
        !IsIconic(window) && (game.wasForeground || session_.OwnsForeground(window));

    ShowWindow(game.loadingOverlay, SW_HIDE);
    session_.RequestClose();
    session_.Release();
    game.readyPhase = false;
    game.sessionGameFolder.clear();
    game.graphicsSettingsPath.clear();
    KillTimer(container_, sessionTimerId);
    ShowWindow(container_, SW_HIDE);
    if (host_.Fullscreen()) host_.SetFullscreen(false);
    if (!host_.RestoreAfterSession(restoreFocus)) return;
    if (phase == SessionPhase::Failed || warn) WarnGameDidNotLoad();
}

void SessionFrame::WarnGameDidNotLoad() {
    // Held busy, so that no page or library request starts a game under the box.
    const ModalScope modal(host_.Modal());
    const std::wstring text(f_.texts.DidNotFinishLoading());
    MessageBoxW(host_.FrameWindow(), text.c_str(), messageCaption, MB_OK | MB_ICONWARNING);
}

void SessionFrame::OnCommand(WORD id) {
    switch (id) {
        case StopGameCommand:
            if (Active()) Stop();
            return;
        case SessionFullscreenCommand:
            if (!Active()) return;
            host_.SetFullscreen(!host_.Fullscreen());
            SetControlText(f_.fullscreenButton, f_.texts.FullscreenButton(host_.Fullscreen()));
            PostMessageW(container_, WM_REFOCUS_GAME, 0, 0);
            return;
        case GameSettingsCommand:
            OpenGameSettings();
            return;
        default:
            return;
    }
}

void SessionFrame::Stop() {
    SessionParts& game = f_;
    game.wasForeground = session_.OwnsForeground(host_.FrameWindow());
    ShowWindow(game.loadingOverlay, SW_HIDE);
    for (HWND button : {game.stopButton, game.fullscreenButton, game.gameSettingsButton}) {
        EnableWindow(button, FALSE);
    }
    SetControlText(game.sessionStatus, game.texts.ClosingStatus());
    session_.RequestClose();
}

void SessionFrame::Refocus() {
    if (GetForegroundWindow() == host_.FrameWindow()) RefocusGame();
}

void SessionFrame::RefocusGame() {
    SessionParts& game = f_;
    const HWND window = host_.FrameWindow();
    if (!game.readyPhase || !game.refocusPending || host_.Modal().ModalBusy() || StopRequested() ||
        LeftButtonHeld()) {
        return;
    }
    const HWND gameWindow = session_.window;
    const HWND foreground = GetForegroundWindow();
    if (gameWindow != nullptr && foreground == gameWindow) {
        game.refocusPending = false;
        return;
    }
    // Another application in front keeps its place.
    if (foreground != window) return;
    if (!session_.BelongsToGame(gameWindow) || !IsWindowVisible(gameWindow) ||
        IsIconic(window) || InMoveSizeOrMenu()) {
        return;
    }
    SetForegroundWindow(gameWindow);
    game.refocusPending = GetForegroundWindow() != gameWindow;
}

void SessionFrame::FollowFrame() {
    if (!Active()) return;
    session_.FitToHost(f_.sessionHost, 0);
    PlaceLoadingOverlay();
}

// What the buttons' texts need in the fonts they are painted with. The theme makes its fonts
// anew when the window's DPI changes, so the buttons are handed them again at each layout and
// report (WM_GETFONT) the font they are painted with.
SessionBarTexts SessionFrame::MeasureBarTexts() {
    const SessionParts& game = f_;
    const HFONT stopFont = ButtonFontOf(StopGameCommand);
    const HFONT fullscreenFont = ButtonFontOf(SessionFullscreenCommand);
    const HFONT settingsFont = ButtonFontOf(GameSettingsCommand);
    SetControlFont(game.stopButton, stopFont);
    SetControlFont(game.fullscreenButton, fullscreenFont);
    SetControlFont(game.gameSettingsButton, settingsFont);
    SessionBarTexts widths;
    widths.stop = LineWidth(stopFont, game.texts.StopButton());
    widths.fullscreen = std::max(LineWidth(fullscreenFont, game.texts.FullscreenButton(false)),
                                 LineWidth(fullscreenFont, game.texts.FullscreenButton(true)));
    widths.gameSettings = LineWidth(settingsFont, game.texts.SettingsButton());
    widths.gameSettingsShown = SettingsButtonShown();
    return widths;
}

void SessionFrame::Layout() {
    SessionParts& game = f_;
    RECT client{};
    GetClientRect(container_, &client);
    game.barTexts = MeasureBarTexts();
    const SessionBarLayout layout =
        PlanSessionBar(client.right, client.bottom, Dpi(), game.barTexts);
    PlaceControl(game.sessionStatus, layout.status);
    PlaceControl(game.gameSettingsButton, layout.gameSettings);
    PlaceControl(game.fullscreenButton, layout.fullscreen);
    PlaceControl(game.stopButton, layout.stop);
    PlaceControl(game.sessionHost, layout.host);
    if (Active()) session_.FitToHost(game.sessionHost, 0);
    PlaceLoadingOverlay();
}

void SessionFrame::ShowLoadingText(SessionPhase stage) {
    const SessionParts& game = f_;
    const HWND window = host_.FrameWindow();
    const std::wstring text = game.texts.Loading(stage, game.sessionTitle);
    SetControlText(game.loadingOverlay, text);
    SetControlText(game.sessionStatus, text);
    if (!IsWindowVisible(game.loadingOverlay) && !IsIconic(window)) {
        ShowWindow(game.loadingOverlay, SW_SHOWNA);
    }
    PlaceLoadingOverlay();
}

void SessionFrame::PlaceLoadingOverlay() {
    const SessionParts& game = f_;
    if (!IsWindowVisible(game.loadingOverlay) || IsIconic(host_.FrameWindow())) return;
    RECT area{};
    if (!GetWindowRect(game.sessionHost, &area)) return;
    const Box box = PlanLoadingOverlay(area.left, area.top, area.right, area.bottom, Dpi());
    SetWindowPos(game.loadingOverlay, HWND_TOP, box.x, box.y, box.width, box.height,
                 SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

void SessionFrame::OpenGameSettings() {
    const SessionParts& game = f_;
    const HWND window = host_.FrameWindow();
    if (!Active() || host_.Modal().ModalBusy()) return;
    const bool graphics = !game.graphicsSettingsPath.empty();
    // The mouse dialog writes the flagship's own settings file: no other game's folder.
    const bool mouse = !graphics && game.isFlagship && !game.sessionGameFolder.empty();
    if (!graphics && !mouse) return;
    HRESULT result = E_FAIL;
    {
        const ModalScope modal(host_.Modal());
        try {
            result = graphics ? ChooseSkyline4Graphics(window, game.graphicsSettingsPath)
                              : ChooseMouseSensitivity(game.sessionGameFolder, window);
        } catch (...) {  // whatever a dialog throws, nothing was saved
            result = E_FAIL;
        }
        if (FAILED(result) && result != cancelledDialogResult) {
            const std::wstring text(game.texts.SettingsNotSaved());
            MessageBoxW(window, text.c_str(), messageCaption, MB_OK | MB_ICONWARNING);
        }
    }
    if (SUCCEEDED(result) && Active()) {
        SetControlText(game.sessionStatus, game.texts.SettingsSaved());
    }
    if (container_ != nullptr) PostMessageW(container_, WM_REFOCUS_GAME, 0, 0);
}

}  // namespace talvoren
