#include "app/desktop_window.h"

#include <algorithm>

#include "ui/child_control.h"
#include "ui/themed_button.h"

namespace talvoren {
namespace {

constexpr COLORREF baseTextColour = RGB(250, 247, 250);

// A control of the web face, in the default GUI font.
HWND CreateChild(HWND parent, HINSTANCE instance, const wchar_t* className, const wchar_t* text,
                 DWORD style, WORD id) {
    HWND child = CreateChildControl(parent, instance, className, text, style, id);
    UseDefaultGuiFont(child);
    return child;
}

bool IsVisible(HWND control) { return control != nullptr && IsWindowVisible(control); }

std::wstring WindowText(HWND control) {
    wchar_t text[128] = {};
    GetWindowTextW(control, text, 128);
    return text;
}

}  // namespace

DesktopWindow::DesktopWindow(HINSTANCE instanceHandle, FrameWorkers workers)
    : instance(instanceHandle),
      baseBrush(CreateSolidBrush(baseColour)),
      installJob(std::move(workers.install)),
      catalogueFeed(workers.catalogue
                        ? std::move(workers.catalogue)
                        : CatalogueFetchFrom(DeploymentCatalogueSource(), CatalogueCachePath())),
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

LRESULT DesktopWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        CreateWebFaceControls();
        return 0;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_MOVE:
        session.FollowFrame();
        break;
    case WM_SIZE:
        LayoutWindow();
        return 0;
    case WM_CLOSE:
        if (OnClose()) return 0;
        break;
    case WM_ERASEBKGND: {
        RECT client{};
        GetClientRect(window, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, baseBrush.get());
        return 1;
    }
    case WM_GETMINMAXINFO:
        OnGetMinMaxInfo(*reinterpret_cast<MINMAXINFO*>(lParam));
        return 0;
    case WM_DRAWITEM:
        if (DrawFrameButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) return 1;
        break;
    case WM_NCDESTROY:
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        {
            HWND hwnd = window;
            window = nullptr;
            return DefWindowProcW(hwnd, message, wParam, lParam);
        }
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == GamesStorageMenuCommand) {
            OnSystemCommand(wParam);
            return 0;
        }
        break;
    case WM_CTLCOLORSTATIC:
        return OnStaticColour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_BROWSER_PROCESS_FAILED:
        OnBrowserProcessFailed();
        return 0;
    case WM_INSTALL_STATUS:
        OnInstallStatus(static_cast<int>(lParam));
        return 0;
    case WM_CATALOGUE_REFRESHED:
        OnCatalogueRefreshed();
        return 0;
    case WM_PAGE_MESSAGE:
        OnPageMessagePosted();
        return 0;
    case WM_OPEN_EXTERNAL:
        OnExternalOpenPosted();
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void DesktopWindow::CreateWebFaceControls() {
    web.statusText = CreateChild(window, instance, L"STATIC", L"", SS_CENTER | WS_VISIBLE, 0);
    web.retryButton = CreateChild(window, instance, L"BUTTON", L"Reintentar",
                              BS_PUSHBUTTON | WS_TABSTOP, RetryCommand);
    web.getRuntimeButton = CreateChild(window, instance, L"BUTTON", L"Obtener WebView2",
                                   BS_PUSHBUTTON | WS_TABSTOP, GetRuntimeCommand);
    web.gamesButton = CreateChild(window, instance, L"BUTTON", L"Juegos", BS_OWNERDRAW | WS_TABSTOP,
                              GamesButtonCommand);
}

bool DesktopWindow::OnClose() {
    // Under a dialog: the window must outlive the code that runs after the dialog.
    if (modalBusy) {
        closePending = true;
        return true;
    }
    if (IsSessionActive()) {
        closePending = true;
        session.Stop();
        return true;
    }
    // The workers are told to stop and this thread goes on; the last one's end destroys the
    // window, so that no join here waits on the network.
    if (installJob.Running() || catalogueFeed.Running()) {
        closePending = true;
        if (installJob.Running()) CancelInstall();
        catalogueFeed.Stop();
        return true;
    }
    return false;
}

void DesktopWindow::LeaveModal() {
    modalBusy = false;
    if (closePending && window != nullptr) PostMessageW(window, WM_CLOSE, 0, 0);
}

void DesktopWindow::OnDestroy() {
    KillTimer(window, catalogueRefreshTimerId);
    session.Release();
    // Both told first, so that the joins are short.
    catalogueFeed.Stop();
    installJob.Cancel();
    catalogueFeed.Join();
    library.DeleteGraphics();
    installJob.Join();
    CloseBrowser();
    baseBrush.reset();
    PostQuitMessage(0);
}

void DesktopWindow::OnCommand(WORD id, WORD) {
    switch (id) {
    case RetryCommand:
        RetryBrowser();
        return;
    case GetRuntimeCommand:
        OpenRuntimeDownloadPage();
        return;
    case GamesButtonCommand:
        if (!libraryMode && !IsSessionActive()) OpenLibrary();
        return;
    default:
        return;
    }
}

void DesktopWindow::ReturnToWeb() {
    if (!libraryMode || IsSessionActive() || installForLibrary) return;
    library.Leave();
    libraryMode = false;
    InvalidateRect(window, nullptr, TRUE);
    SetWindowTextW(window, mainWindowTitle);
    StartBrowser();
}

void DesktopWindow::CancelInstall() {
    installJob.Cancel();
    if (installForLibrary) library.ShowCancelling();
}

void DesktopWindow::OnSystemCommand(WPARAM) {
    if (modalBusy || installJob.Running() || IsSessionActive()) return;
    if (libraryMode) {
        library.ChangeGamesLocation();
    } else {
        AskForGamesStorage();
    }
}


void DesktopWindow::OnGetMinMaxInfo(MINMAXINFO& info) const {
    if (libraryMode) {
        const UINT dpi = WindowDpi();
        // Rounded as the library's own sizes, so that growing to it is never refused by a pixel.
        info.ptMinTrackSize.x = ScaleRounded(470, dpi);
        info.ptMinTrackSize.y = ScaleRounded(690, dpi);
    } else {
        info.ptMinTrackSize.x = 375;
        info.ptMinTrackSize.y = 390;
    }
}

LRESULT DesktopWindow::OnStaticColour(HDC dc, HWND) {
    SetBkColor(dc, baseColour);
    SetTextColor(dc, baseTextColour);
    return reinterpret_cast<LRESULT>(baseBrush.get());
}

void DesktopWindow::OnBrowserProcessFailed() {
    if (IsSessionActive()) {
        web.browserFailed = true;  // the crashed page comes when the session ends
        return;
    }
    if (libraryMode) return;
    if (fullscreen) SetFullscreen(false);
    ShowCrashedPage();  // closes the browser
}

// One refresh at a time; none once a close waits, whose end it would hold back.
void DesktopWindow::StartCatalogueRefresh() {
    if (closePending) return;
    const HWND owner = window;
    catalogueFeed.Start([owner] { PostMessageW(owner, WM_CATALOGUE_REFRESHED, 0, 0); });
    // Without a thread this time, the next timer tick tries again.
}

void DesktopWindow::OnCatalogueRefreshed() {
    catalogueFeed.Join();
    if (FinishPendingClose()) return;
    if (libraryMode && catalogueFeed.HasFresh()) library.Rebuild();
}

bool DesktopWindow::FinishPendingClose() {
    if (!closePending || modalBusy || IsSessionActive() || installJob.Running() ||
        catalogueFeed.Running()) {
        return false;
    }
    DestroyWindow(window);
    return true;
}

void DesktopWindow::LayoutWindow() {
    if (window == nullptr) return;
    RECT client{};
    GetClientRect(window, &client);
    const int w = client.right - client.left;
    const int h = client.bottom - client.top;
    const UINT dpi = WindowDpi();

    const bool gamesButtonVisible = !fullscreen && !libraryMode && !IsSessionActive();
    if (web.gamesButton != nullptr) {
        SetControlText(web.gamesButton, web.webContentShown ? L"Juegos" : L"Juegos offline");
    }

    const int bar = ScaleForDpi(52, dpi);
    RECT webBounds = client;
    if (gamesButtonVisible) {
        webBounds.bottom = h - bar < 1 ? 0 : h - bar;
    }
    web.webViewBounds = webBounds;
    ResizeBrowser();

    if (web.gamesButton != nullptr) {
        const int width =
            GamesButtonWidth(library.ButtonFont(true), WindowText(web.gamesButton), dpi);
        SetWindowPos(
            web.gamesButton, nullptr, w - width - 16, webBounds.bottom + 5, width, bar - 10,
            SWP_NOZORDER | SWP_NOACTIVATE | (gamesButtonVisible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    }

    PlaceControl(session.Window(), Box{0, 0, w, h});
    // The library's container fills the client area; it lays its controls out as it is sized.
    PlaceControl(library.Window(), Box{0, 0, w, h});

    PlaceControl(web.statusText, Box{20, h / 2 - 50, w - 40, 40});
    PlaceControl(web.getRuntimeButton, Box{w / 2 + 6, h / 2, 132, 32});
    PlaceControl(web.retryButton,
                 Box{IsVisible(web.getRuntimeButton) ? w / 2 - 138 : w / 2 - 66, h / 2, 132, 32});
}

// The web face's games button and the session bar's buttons, in the library's button font once
// the library has made its fonts.
bool DesktopWindow::DrawFrameButton(const DRAWITEMSTRUCT& item) {
    if (item.CtlType != ODT_BUTTON) return false;
    const std::optional<ButtonLook> look = LookOf(static_cast<WORD>(item.CtlID));
    if (!look) return false;
    DrawThemedButton(item, *look, library.ButtonFont(look->kind != ButtonKind::Plain), false,
                     WindowDpi());
    return true;
}

void DesktopWindow::OpenLibrary() {
    if (IsSessionActive() || modalBusy || installJob.Running()) return;
    if (library.Window() == nullptr && !library.Create(window)) return;
    libraryMode = true;
    GrowToLibraryMinimum();
    if (fullscreen) SetFullscreen(false);
    CloseBrowser();
    for (HWND control : {web.statusText, web.retryButton, web.getRuntimeButton, web.gamesButton}) {
        ShowWindow(control, SW_HIDE);
    }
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
}

}  // namespace talvoren
