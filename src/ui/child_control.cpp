/*
 * Wraps the Win32 calls for making, changing, finding and subclassing child controls. The setters
 * first compare the control's present text, place or visible flag with the wanted one and touch
 * the window only on a difference, so a layout can repeat them without repainting. Nearly all the
 * state lives in the windows themselves, and most functions accept a null control and then do
 * nothing or return an empty result.
 */
#include "ui/child_control.h"

#include <commctrl.h>

#include <string>

namespace talvoren {

HWND CreateChildControl(HWND parent, HINSTANCE instance, const wchar_t* className,
                        const wchar_t* text, DWORD style, int id) {
    // For a child window the menu argument carries the control id, which is what GetDlgCtrlID
    // reads back in MatchId.
    return CreateWindowExW(0, className, text, WS_CHILD | style, 0, 0, 0, 0, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
}

void SetControlFont(HWND control, HFONT font) {
    if (control != nullptr && font != nullptr) {
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
}

void UseDefaultGuiFont(HWND control) {
    SetControlFont(control, static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
}

std::wstring ControlText(HWND control) {
    wchar_t text[128] = {};
    if (control != nullptr) GetWindowTextW(control, text, 128);
    return text;
}

bool HasVisibleStyle(HWND control) {
    return control != nullptr && (GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) != 0;
}

bool SetControlText(HWND control, std::wstring_view text) {
    if (control == nullptr) return false;
    const int length = GetWindowTextLengthW(control);
    // Different lengths already prove a change, so the old text is read only when they match.
    if (length == static_cast<int>(text.size())) {
        // One extra character holds the terminator GetWindowTextW writes; the resize below drops
        // it again, or the comparison would never match.
        std::wstring now(static_cast<std::size_t>(length) + 1, L'\0');
        now.resize(static_cast<std::size_t>(GetWindowTextW(control, now.data(), length + 1)));
        if (now == text) return false;
    }
    SetWindowTextW(control, std::wstring(text).c_str());
    return true;
}

bool PlaceControl(HWND control, const Box& box) {
    if (control == nullptr) return false;
    RECT now{};
    GetWindowRect(control, &now);
    // GetWindowRect answers in screen coordinates, while the box is relative to the parent's
    // client area. Both corners are mapped: with the parent's client area starting at x = 200, a
    // control spanning 300 to 400 becomes left 100, width 100.
    MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&now), 2);
    if (Box{now.left, now.top, now.right - now.left, now.bottom - now.top} == box) return false;
    SetWindowPos(control, nullptr, box.x, box.y, box.width, box.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(control, nullptr, TRUE);
    return true;
}

namespace {

struct DescendantSearch {
    int id;
    HWND found;
};

BOOL CALLBACK MatchId(HWND child, LPARAM data) {
    auto& search = *reinterpret_cast<DescendantSearch*>(data);
    // TRUE continues the enumeration and FALSE ends it, so the first match wins.
    if (GetDlgCtrlID(child) != search.id) return TRUE;
    search.found = child;
    return FALSE;
}

}  // namespace

HWND FindDescendant(HWND root, int id) {
    if (root == nullptr) return nullptr;
    DescendantSearch search{id, nullptr};
    // Enumerates children's children as well.
    EnumChildWindows(root, MatchId, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool IsKeyControl(HWND control) {
    // Room for 15 characters, more than the longest name compared, so a truncated class name
    // cannot match by accident.
    wchar_t name[16] = {};
    if (control == nullptr || GetClassNameW(control, name, 16) == 0) return false;
    if (lstrcmpiW(name, L"Button") == 0 || lstrcmpiW(name, L"ListBox") == 0) return true;
    return lstrcmpiW(name, L"Static") == 0 &&
           (GetWindowLongPtrW(control, GWL_STYLE) & WS_TABSTOP) != 0;
}

namespace {

LRESULT CALLBACK FocusRepaint(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                              UINT_PTR id, DWORD_PTR) {
    // A subclass must be removed before its window is gone; the message still travels on to the
    // original procedure below.
    if (message == WM_NCDESTROY) RemoveWindowSubclass(control, FocusRepaint, id);
    if (message == WM_SETFOCUS || message == WM_KILLFOCUS) InvalidateRect(control, nullptr, FALSE);
    return DefSubclassProc(control, message, wParam, lParam);
}

LRESULT CALLBACK HandCursor(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                            UINT_PTR id, DWORD_PTR) {
    if (message == WM_NCDESTROY) RemoveWindowSubclass(control, HandCursor, id);
    // The low word is the hit-test result, so borders keep their usual cursor. Returning TRUE
    // stops further handling, which would otherwise put the class cursor back.
    if (message == WM_SETCURSOR && LOWORD(lParam) == HTCLIENT) {
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
    }
    return DefSubclassProc(control, message, wParam, lParam);
}

}  // namespace

void RepaintOnFocusChange(HWND control) {
    // Procedure and id together identify a subclass, so a repeated call does not stack a second
    // one, and HandCursor can sit on the same control.
    if (control != nullptr) SetWindowSubclass(control, FocusRepaint, 1, 0);
}

void UseHandCursor(HWND control) {
    if (control != nullptr) SetWindowSubclass(control, HandCursor, 2, 0);
}

void ShowControl(HWND control, bool show) {
    if (control == nullptr) return;
    if (HasVisibleStyle(control) == show) return;
    ShowWindow(control, show ? SW_SHOWNA : SW_HIDE);
}

}  // namespace talvoren
