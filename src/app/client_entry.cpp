#include "app/client_entry.h"

#include <dwmapi.h>

#include "app/desktop_window.h"
#include "common/unique_handle.h"

namespace talvoren {
namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers do not name it.
constexpr DWORD immersiveDarkModeAttribute = 20;

}  // namespace

bool ActivateRunningInstance(bool mutexExisted) {
    HWND other = FindWindowW(mainWindowClass, nullptr);
    if (!mutexExisted && other == nullptr) return false;
    if (other != nullptr) {
        if (IsIconic(other)) {
            ShowWindow(other, SW_RESTORE);
        } else if (!IsWindowVisible(other)) {
            ShowWindow(other, SW_SHOW);
        }
        SetForegroundWindow(other);
    }
    return true;
}

bool RegisterMainWindowClass(HINSTANCE instance) {
    WNDCLASSEXW windowClass{sizeof(WNDCLASSEXW)};
    windowClass.style = 0;
    windowClass.lpfnWndProc = &DesktopWindow::WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = mainWindowClass;
    return RegisterClassExW(&windowClass) != 0;
}

HWND CreateMainWindow(DesktopWindow& desktop) {
    return CreateWindowExW(0, mainWindowClass, mainWindowTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                           CW_USEDEFAULT, initialWindowWidth, initialWindowHeight, nullptr, nullptr,
                           desktop.Instance(), &desktop);
}

void ExtendSystemMenu(HWND window) {
    HMENU menu = GetSystemMenu(window, FALSE);
    if (menu == nullptr) return;
    InsertMenuW(menu, SC_CLOSE, MF_BYCOMMAND | MF_SEPARATOR, 0, nullptr);
    InsertMenuW(menu, SC_CLOSE, MF_BYCOMMAND | MF_STRING, GamesStorageMenuCommand,
                L"Ubicación de juegos…");
}

void RequestDarkTitleBar(HWND window) {
    const BOOL dark = TRUE;
    DwmSetWindowAttribute(window, immersiveDarkModeAttribute, &dark, sizeof(dark));
}

namespace {

// The container of the face on screen: the keys move among its controls.
HWND ShownFace(const DesktopWindow& desktop) {
    switch (desktop.CurrentFace()) {
        case Face::Web:
            return desktop.Web().Window();
        case Face::Library:
            return desktop.Library().Window();
        case Face::Session:
            return desktop.Session().Window();
    }
    return nullptr;
}

}  // namespace

bool HandleNavigationKey(DesktopWindow& desktop, const MSG& message) {
    if (desktop.ModalBusy() || message.message != WM_KEYDOWN) return false;
    const HWND face = ShownFace(desktop);
    const HWND focus = GetFocus();
    if (face == nullptr || focus == nullptr) return false;
    // On the window itself (after a click on its frame), the keys start in the face.
    const bool onFrame = focus == desktop.Window();
    const bool onControl = IsChild(face, focus) && IsKeyControl(focus);
    if (!onFrame && !onControl) return false;
    switch (message.wParam) {
        case VK_TAB: {
            const bool backwards = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
            const HWND from = onControl ? focus : nullptr;
            if (HWND next = GetNextDlgTabItem(face, from, backwards ? TRUE : FALSE)) SetFocus(next);
            return true;
        }
        case VK_RETURN: {
            if (!onControl) return false;
            const LRESULT code = SendMessageW(focus, WM_GETDLGCODE, 0, 0);
            if ((code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON | DLGC_BUTTON)) == 0) break;
            SendMessageW(focus, BM_CLICK, 0, 0);
            return true;
        }
        default:
            break;
    }
    // The rest is the library's own: arrows, Enter on its list, Esc.
    if (desktop.CurrentFace() != Face::Library) return false;
    return desktop.LibraryKey(onControl ? focus : nullptr, message.wParam);
}

int RunMessageLoop(DesktopWindow& desktop) {
    MSG message{};
    BOOL result;
    while ((result = GetMessageW(&message, nullptr, 0, 0)) > 0) {
        if (HandleNavigationKey(desktop, message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

int RunClient(HINSTANCE instance, int showCommand) {
    ComApartment apartment(COINIT_APARTMENTTHREADED);
    if (FAILED(apartment.result())) return 1;

    UniqueKernelHandle mutex(CreateMutexW(nullptr, FALSE, singleInstanceMutex));
    const bool mutexExisted = mutex && GetLastError() == ERROR_ALREADY_EXISTS;
    if (ActivateRunningInstance(mutexExisted)) return 0;

    DesktopWindow desktop(instance);
    if (!RegisterMainWindowClass(instance) || CreateMainWindow(desktop) == nullptr) return 1;

    ExtendSystemMenu(desktop.Window());
    RequestDarkTitleBar(desktop.Window());
    ShowWindow(desktop.Window(), showCommand);
    desktop.StartBrowser();
    return RunMessageLoop(desktop);
}

}  // namespace talvoren
