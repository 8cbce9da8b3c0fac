// Child controls of the main window: created hidden at zero size, placed by the layouts later.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "common/layout_box.h"

namespace talvoren {

HWND CreateChildControl(HWND parent, HINSTANCE instance, const wchar_t* className,
                        const wchar_t* text, DWORD style, int id = 0);

// The font a control draws its text with; nothing for a missing control or font.
void SetControlFont(HWND control, HFONT font);
void UseDefaultGuiFont(HWND control);

// A control's text (up to 127 characters: labels and captions).
std::wstring ControlText(HWND control);

// The control's own visible flag: IsWindowVisible also asks its parents.
bool HasVisibleStyle(HWND control);

// Sets a control's text only when it differs, so an unchanged text is not painted again; true
// when it changed.
bool SetControlText(HWND control, std::wstring_view text);
// Moves a control only when its place changes, and has it painted again then; true when it
// moved.
bool PlaceControl(HWND control, const Box& box);
// The control with this id anywhere under `root`, in the faces' containers too; null when
// there is none.
HWND FindDescendant(HWND root, int id);

// One of the faces' own controls that take keys (a button, a list, or a static in the Tab
// order); the browser's windows inside the web face are not.
bool IsKeyControl(HWND control);

// A control that draws its own focus ring but is not told of focus changes (a static) is
// painted again on each.
void RepaintOnFocusChange(HWND control);

// A control that reads as a link: the pointer over it is a hand.
void UseHandCursor(HWND control);

// Shows (without activating) or hides a control only when that changes its state.
void ShowControl(HWND control, bool show);

}  // namespace talvoren
