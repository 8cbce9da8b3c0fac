// Owner drawing and colours of the library face and the web face's games button.
#include "app/desktop_window.h"

namespace talvoren {

bool DesktopWindow::DrawOwnerItem(const DRAWITEMSTRUCT& item) {
    if (item.CtlID != GamesButtonCommand) return false;
    // Plain rendering of the games button on the dark base.
    FillRect(item.hDC, &item.rcItem, panelBrush.get());
    wchar_t text[64] = {};
    GetWindowTextW(item.hwndItem, text, 64);
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, RGB(250, 247, 250));
    RECT r = item.rcItem;
    DrawTextW(item.hDC, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    return true;
}

void DesktopWindow::PaintLibraryBackground(HDC dc) {
    RECT client{};
    GetClientRect(window, &client);
    FillRect(dc, &client, libraryBrush.get());
}

HBRUSH DesktopWindow::LibraryStaticColours(HDC dc, HWND) {
    SetBkColor(dc, RGB(20, 19, 23));
    SetTextColor(dc, RGB(250, 247, 250));
    return libraryBrush.get();
}

}  // namespace talvoren
