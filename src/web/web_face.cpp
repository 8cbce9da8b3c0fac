// The web face's container: its status page controls and games button, their places, drawing
// and commands, and the messages its browser events post to it.
#include "web/web_face.h"

#include "ui/child_control.h"
#include "ui/theme.h"
#include "ui/themed_button.h"
#include "ui/window_ids.h"

namespace talvoren {
namespace {

constexpr wchar_t containerClass[] = L"TalvorenWebFace";

// A control of the web face, in the default GUI font.
HWND CreateChild(HWND parent, HINSTANCE instance, const wchar_t* className, const wchar_t* text,
                 DWORD style, WORD id) {
    HWND child = CreateChildControl(parent, instance, className, text, style, id);
    UseDefaultGuiFont(child);
    return child;
}

}  // namespace

WebFace::WebFace(Host& host, HINSTANCE instance, ExternalOpener openExternally)
    : host_(host),
      instance_(instance),
      openExternally_(openExternally != nullptr ? openExternally : OpenInDefaultBrowser),
      baseBrush_(CreateSolidBrush(baseColour)) {}

WebFace::~WebFace() {
    CloseBrowser();
    if (container_ != nullptr) DestroyWindow(container_);
}

bool WebFace::Create(HWND parent) {
    if (CreateFaceContainer(parent, instance_, containerClass, true, *this) == nullptr) return false;
    CreateControls();
    return f_.statusText && f_.retryButton && f_.getRuntimeButton && f_.gamesButton;
}

void WebFace::CreateControls() {
    f_.statusText =
        CreateChild(container_, instance_, L"STATIC", L"", SS_CENTER | WS_VISIBLE, 0);
    f_.retryButton = CreateChild(container_, instance_, L"BUTTON", L"Reintentar",
                                 BS_PUSHBUTTON | WS_TABSTOP, RetryCommand);
    f_.getRuntimeButton = CreateChild(container_, instance_, L"BUTTON", L"Obtener WebView2",
                                      BS_PUSHBUTTON | WS_TABSTOP, GetRuntimeCommand);
    f_.gamesButton = CreateChild(container_, instance_, L"BUTTON", L"Juegos",
                                 BS_OWNERDRAW | WS_TABSTOP, GamesButtonCommand);
}

LRESULT WebFace::OnContainerMessage(UINT message, WPARAM wParam, LPARAM lParam) {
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
        if (DrawGamesButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) return TRUE;
        break;
    case WM_CTLCOLORSTATIC:
        return BaseStaticColours(reinterpret_cast<HDC>(wParam), baseBrush_.get());
    case WM_BROWSER_PROCESS_FAILED:
        OnBrowserProcessFailed();
        return 0;
    case WM_PAGE_MESSAGE:
        if (const auto text = pendingPageMessages_.Take()) OnWebMessage(*text);
        return 0;
    case WM_OPEN_EXTERNAL:
        OnExternalOpenPosted();
        return 0;
    default:
        break;
    }
    return DefWindowProcW(container_, message, wParam, lParam);
}

bool WebFace::Shown() const noexcept { return HasVisibleStyle(container_); }

void WebFace::OnCommand(WORD id) {
    switch (id) {
    case RetryCommand:
        RetryBrowser();
        return;
    case GetRuntimeCommand:
        openExternally_(host_.FrameWindow(), runtimeDownloadPage);
        return;
    case GamesButtonCommand:
        host_.OpenLibrary();
        return;
    default:
        return;
    }
}

bool WebFace::DrawGamesButton(const DRAWITEMSTRUCT& item) {
    if (item.CtlType != ODT_BUTTON) return false;
    const std::optional<ButtonLook> look = LookOf(static_cast<WORD>(item.CtlID));
    if (!look) return false;
    DrawThemedButton(item, *look, host_.ButtonFont(look->kind != ButtonKind::Plain), false, Dpi());
    return true;
}

void WebFace::Layout() {
    if (container_ == nullptr) return;
    RECT client{};
    GetClientRect(container_, &client);
    const int w = client.right;
    const int h = client.bottom;
    const UINT dpi = Dpi();

    const bool gamesButtonVisible = !host_.Fullscreen() && !host_.GameRunning();
    SetControlText(f_.gamesButton, f_.webContentShown ? L"Juegos" : L"Juegos offline");

    const int bar = ScaleForDpi(52, dpi);
    RECT webBounds = client;
    if (gamesButtonVisible) webBounds.bottom = h - bar < 1 ? 0 : h - bar;
    f_.webViewBounds = webBounds;
    ResizeBrowser();

    const int width = GamesButtonWidth(host_.ButtonFont(true), ControlText(f_.gamesButton), dpi);
    SetWindowPos(
        f_.gamesButton, nullptr, w - width - 16, webBounds.bottom + 5, width, bar - 10,
        SWP_NOZORDER | SWP_NOACTIVATE | (gamesButtonVisible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));

    PlaceControl(f_.statusText, Box{20, h / 2 - 50, w - 40, 40});
    PlaceControl(f_.getRuntimeButton, Box{w / 2 + 6, h / 2, 132, 32});
    PlaceControl(f_.retryButton, Box{HasVisibleStyle(f_.getRuntimeButton) ? w / 2 - 138 : w / 2 - 66,
                                     h / 2, 132, 32});
}

void WebFace::Open() {
    if (container_ == nullptr) return;
    chosen_ = true;
    ShowWindow(container_, SW_SHOWNA);
    Layout();
    StartBrowser();
}

void WebFace::Leave() {
    chosen_ = false;
    CloseBrowser();
    if (container_ != nullptr) ShowWindow(container_, SW_HIDE);
}

void WebFace::Cover() {
    SetWebViewVisible(false);
    f_.browserFailed = false;
    if (container_ != nullptr) ShowWindow(container_, SW_HIDE);
}

void WebFace::Restore() {
    if (container_ == nullptr) return;
    ShowWindow(container_, SW_SHOWNA);
    if (f_.browserFailed) {
        // Its crash was held back while the game ran.
        OnBrowserProcessFailed();
    } else if (f_.webContentShown) {
        SetWebViewVisible(true);
    }
    // The status page the game covered comes back with the container as it was.
    Layout();
}

}  // namespace talvoren
