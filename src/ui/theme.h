// The client's dark theme: its colours and the drawing steps every face shares. Brushes, pens
// and fonts made here live for one drawing call; what is selected into a device context is
// selected back out before it goes.
#pragma once

#include <windows.h>

#include "common/layout_box.h"

namespace talvoren {

// Surfaces.
inline constexpr COLORREF baseColour = RGB(11, 11, 16);
inline constexpr COLORREF libraryColour = RGB(20, 19, 23);
inline constexpr COLORREF headerColour = RGB(29, 23, 30);
inline constexpr COLORREF cardColour = RGB(46, 26, 34);
inline constexpr COLORREF panelColour = RGB(34, 29, 36);
// Lines and texts.
inline constexpr COLORREF borderColour = RGB(72, 54, 66);
inline constexpr COLORREF accentColour = RGB(255, 135, 156);
inline constexpr COLORREF installColour = RGB(249, 218, 188);
inline constexpr COLORREF cardStripColour = RGB(208, 47, 78);
inline constexpr COLORREF secondaryText = RGB(202, 193, 205);
inline constexpr COLORREF mainText = RGB(250, 247, 250);

// Sizes are given at 96 DPI: multiply by the window's DPI, then divide by 96.
inline int ScaleForDpi(int value, UINT dpi) noexcept {
    return static_cast<int>(static_cast<long long>(value) * dpi / 96);
}

// Puts an object into a device context for one scope and takes it out again.
class ScopedSelection {
public:
    ScopedSelection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    ~ScopedSelection() { SelectObject(dc_, previous_); }
    ScopedSelection(const ScopedSelection&) = delete;
    ScopedSelection& operator=(const ScopedSelection&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};

inline RECT ToRect(const Box& box) { return {box.x, box.y, box.right(), box.bottom()}; }

void FillSolid(HDC dc, const RECT& rect, COLORREF colour);
// A frame of `width` inside the rectangle.
void FrameSolid(HDC dc, const RECT& rect, COLORREF colour, int width);
// A face on the dark base: its whole client area erased with the base brush, and its static
// controls' light text on it.
void EraseToBase(HWND window, HDC dc, HBRUSH baseBrush);
LRESULT BaseStaticColours(HDC dc, HBRUSH baseBrush);
void PaintPanel(HDC dc, const Box& panel);  // a one-pixel border around the panel colour
// A rounded body with a border of `penWidth`.
void RoundBody(HDC dc, const RECT& r, COLORREF body, COLORREF border, int penWidth, int corner);

// The keyboard focus, seen on the dark theme: a ring in the accent colour at the control's
// edge, then a gap of the surface, so that it stays distinct from an accent body or a
// selected outline. What a focused control draws of itself goes inside FocusRingInset.
int FocusRingInset(UINT dpi) noexcept;
void DrawFocusRing(HDC dc, const RECT& r, COLORREF surface, UINT dpi, int corner);
RECT Inset(const RECT& r, int by) noexcept;

}  // namespace talvoren
