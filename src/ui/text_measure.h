// Sizes of texts in a given font, as the controls draw them: one line, or wrapped at a width.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace talvoren {

// The font the control draws with (its WM_GETFONT), or the default GUI font.
HFONT ControlFont(HWND control);
// The control's whole text, however long.
std::wstring FullControlText(HWND control);

int LineWidth(HFONT font, std::wstring_view text);
// Broken at spaces as a static control breaks it.
int WrappedHeight(HFONT font, std::wstring_view text, int width);

}  // namespace talvoren
