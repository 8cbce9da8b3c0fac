/*
 * Measures text by letting DrawTextW compute a rectangle in a memory device context, so no window
 * is needed and nothing is drawn. LineWidth and WrappedHeight differ only in the starting
 * rectangle and format flags they give Measure.
 */
#include "ui/text_measure.h"

#include <vector>

#include "common/unique_handle.h"
#include "ui/theme.h"

namespace talvoren {
namespace {

RECT Measure(HFONT font, std::wstring_view text, RECT area, UINT format) {
    const UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
    // Empty text measures zero in both directions, not one line high.
    if (!dc || text.empty()) return {};
    const ScopedSelection fontIn(dc.get(), font);
    // With DT_NOPREFIX an ampersand is measured as an ordinary character.
    DrawTextW(dc.get(), text.data(), static_cast<int>(text.size()), &area,
              format | DT_CALCRECT | DT_NOPREFIX);
    return area;
}

}  // namespace

HFONT ControlFont(HWND control) {
    const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    return font != nullptr ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

std::wstring FullControlText(HWND control) {
    const int length = control != nullptr ? GetWindowTextLengthW(control) : 0;
    if (length <= 0) return {};
    std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 1);
    const int copied = GetWindowTextW(control, buffer.data(), length + 1);
    return std::wstring(buffer.data(), static_cast<std::size_t>(copied > 0 ? copied : 0));
}

int LineWidth(HFONT font, std::wstring_view text) {
    const RECT r = Measure(font, text, RECT{0, 0, 0, 0}, DT_SINGLELINE);
    return r.right - r.left;
}

int WrappedHeight(HFONT font, std::wstring_view text, int width) {
    // The height starts at 0 and grows with the lines. A word wider than the limit can widen the
    // rectangle, but only the height is used.
    const RECT r = Measure(font, text, RECT{0, 0, width, 0}, DT_WORDBREAK | DT_EXPANDTABS);
    return r.bottom - r.top;
}

}  // namespace talvoren
