/*
 * Ties a container window to the ContainerOwner that made it. The owner's pointer travels through
 * CreateWindowExW into the window's user data, and from then until WM_NCDESTROY each message is
 * passed to that owner, which must therefore outlive the window.
 */
#include "ui/face_container.h"

namespace talvoren {
namespace {

LRESULT CALLBACK ContainerProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* owner =
            static_cast<ContainerOwner*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
        // Attached before the message is passed on, so the owner knows its window from the first
        // message it gets. That is WM_NCCREATE itself, and answering it with zero makes the
        // creation fail.
        owner->Attach(hwnd);
    }
    auto* owner = reinterpret_cast<ContainerOwner*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (owner == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // Cleared before the owner is told, so later messages go to the default procedure.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        owner->Attach(nullptr);
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    return owner->OnContainerMessage(message, wParam, lParam);
}

bool RegisterContainerClass(HINSTANCE instance, const wchar_t* className) {
    WNDCLASSEXW windowClass{sizeof(WNDCLASSEXW)};
    windowClass.lpfnWndProc = ContainerProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = className;
    // A second container with the same class name finds it registered already, which counts as
    // success.
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

HWND CreateFaceContainer(HWND parent, HINSTANCE instance, const wchar_t* className, bool visible,
                         ContainerOwner& owner) {
    if (!RegisterContainerClass(instance, className)) return nullptr;
    const DWORD style = WS_CHILD | WS_CLIPCHILDREN | (visible ? WS_VISIBLE : 0);
    return CreateWindowExW(WS_EX_CONTROLPARENT, className, L"", style, 0, 0, 0, 0, parent, nullptr,
                           instance, &owner);
}

UINT DpiOf(HWND window) noexcept {
    const UINT dpi = window != nullptr ? GetDpiForWindow(window) : 0;
    return dpi != 0 ? dpi : 96;
}

}  // namespace talvoren
