/*
 * Paints the shared look straight into a device context the caller supplies: solid fills, frames,
 * panels, rounded bodies and focus rings. Brushes and pens made here last for one call, while a
 * base brush passed in stays the caller's. If GDI cannot create one, that shape is skipped.
 */
#include "ui/theme.h"

#include "common/unique_handle.h"

namespace talvoren {

void FillSolid(HDC dc, const RECT& rect, COLORREF colour) {
    const UniqueBrush brush(CreateSolidBrush(colour));
    if (brush) FillRect(dc, &rect, brush.get());
}

// The four strips lie inside the rectangle, whose right and bottom edges are exclusive: for a
// bottom of 10 and a width of 1, the lower strip covers row 9.
void FrameSolid(HDC dc, const RECT& r, COLORREF colour, int width) {
    FillSolid(dc, RECT{r.left, r.top, r.right, r.top + width}, colour);
    FillSolid(dc, RECT{r.left, r.bottom - width, r.right, r.bottom}, colour);
    FillSolid(dc, RECT{r.left, r.top, r.left + width, r.bottom}, colour);
    FillSolid(dc, RECT{r.right - width, r.top, r.right, r.bottom}, colour);
}

void EraseToBase(HWND window, HDC dc, HBRUSH baseBrush) {
    RECT client{};
    GetClientRect(window, &client);
    FillRect(dc, &client, baseBrush);
}

// The returned brush is the answer to a static's colour message; the text background is set to
// baseColour so that it blends with it.
LRESULT BaseStaticColours(HDC dc, HBRUSH baseBrush) {
    SetBkColor(dc, baseColour);
    SetTextColor(dc, mainText);
    return reinterpret_cast<LRESULT>(baseBrush);
}

void PaintPanel(HDC dc, const Box& panel) {
    if (panel.width <= 0 || panel.height <= 0) return;
    const RECT outer = ToRect(panel);
    FillSolid(dc, outer, borderColour);
    // The panel colour covers all but the outermost pixel on each side, which leaves the border.
    const RECT inner{outer.left + 1, outer.top + 1, outer.right - 1, outer.bottom - 1};
    FillSolid(dc, inner, panelColour);
}

void RoundBody(HDC dc, const RECT& r, COLORREF body, COLORREF border, int penWidth, int corner) {
    const UniqueBrush brush(CreateSolidBrush(body));
    const UniquePen pen(CreatePen(PS_SOLID, penWidth, border));
    if (!brush || !pen) return;
    // Declared after the brush and pen and so destroyed before them, since a GDI object must not
    // be deleted while selected.
    const ScopedSelection brushIn(dc, brush.get());
    const ScopedSelection penIn(dc, pen.get());
    RoundRect(dc, r.left, r.top, r.right, r.bottom, corner, corner);
}

// The first term equals the ring width in DrawFocusRing. The terms are scaled separately because
// scaling 3 at once could round differently.
int FocusRingInset(UINT dpi) noexcept { return ScaleForDpi(2, dpi) + ScaleForDpi(1, dpi); }

RECT Inset(const RECT& r, int by) noexcept {
    return {r.left + by, r.top + by, r.right - by, r.bottom - by};
}

void DrawFocusRing(HDC dc, const RECT& r, COLORREF surface, UINT dpi, int corner) {
    const int ring = ScaleForDpi(2, dpi);
    // Also covers the corners that the rounded ring leaves outside.
    FillSolid(dc, r, surface);
    // An inside-frame pen keeps the whole ring within the control.
    const UniqueBrush inside(CreateSolidBrush(surface));
    const LOGBRUSH colour{BS_SOLID, accentColour, 0};
    const UniquePen pen(
        ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_INSIDEFRAME, ring, &colour, 0, nullptr));
    if (!inside || !pen) return;
    const ScopedSelection brushIn(dc, inside.get());
    const ScopedSelection penIn(dc, pen.get());
    RoundRect(dc, r.left, r.top, r.right, r.bottom, corner, corner);
}

}  // namespace talvoren
