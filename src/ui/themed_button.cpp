#include "ui/themed_button.h"

#include <algorithm>
#include <string>

#include "common/layout_box.h"
#include "common/unique_handle.h"
#include "ui/child_control.h"
#include "ui/text_measure.h"
#include "ui/theme.h"
#include "ui/window_ids.h"

namespace talvoren {
namespace {

// The games button's text starts no further left than this, clear of the gamepad (which
// ends at left + 43).
constexpr int gamepadClearance = 47;

COLORREF BodyColour(ButtonKind kind, UINT state) {
    if ((state & ODS_DISABLED) != 0) return RGB(52, 46, 55);
    if (kind == ButtonKind::Tab) return headerColour;
    const bool pressed = (state & ODS_SELECTED) != 0;
    if (kind == ButtonKind::Accent) return pressed ? RGB(161, 27, 59) : RGB(207, 38, 77);
    return pressed ? RGB(78, 62, 76) : RGB(53, 47, 57);
}

COLORREF BorderColour(ButtonKind kind, UINT state) {
    if (kind == ButtonKind::Tab) return (state & ODS_DISABLED) != 0 ? RGB(52, 46, 55) : headerColour;
    return kind == ButtonKind::Accent ? RGB(229, 70, 108) : borderColour;
}

void DrawGamepad(HDC dc, const RECT& r) {
    const UniquePen pen(CreatePen(PS_SOLID, 2, RGB(255, 226, 231)));
    const ScopedSelection penIn(dc, pen.get());
    const ScopedSelection noFill(dc, GetStockObject(NULL_BRUSH));
    const int y = (r.top + r.bottom) / 2;
    RoundRect(dc, r.left + 19, y - 7, r.left + 43, y + 7, 9, 9);
    MoveToEx(dc, r.left + 23, y, nullptr);
    LineTo(dc, r.left + 30, y);
    MoveToEx(dc, r.left + 26, y - 3, nullptr);
    LineTo(dc, r.left + 26, y + 4);
    Ellipse(dc, r.left + 34, y - 2, r.left + 38, y + 2);
}

}  // namespace

std::optional<ButtonLook> LookOf(WORD commandId) noexcept {
    switch (commandId) {
    case GamesButtonCommand:
        return ButtonLook{ButtonKind::Accent, baseColour, true};
    case StopGameCommand:
        return ButtonLook{ButtonKind::Accent, baseColour, false};
    case SessionFullscreenCommand:
    case GameSettingsCommand:
        return ButtonLook{ButtonKind::Plain, baseColour, false};
    case PrimaryActionCommand:
        return ButtonLook{ButtonKind::Accent, cardColour, false};
    case ConfirmPageCommand:
    case PauseDownloadCommand:
        return ButtonLook{ButtonKind::Accent, panelColour, false};
    case LibraryTabCommand:
    case UpcomingTabCommand:
        return ButtonLook{ButtonKind::Tab, headerColour, false};
    case ReturnToWebCommand:
        return ButtonLook{ButtonKind::Plain, headerColour, false};
    case ControlsCommand:
    case PlayInstalledCommand:
        return ButtonLook{ButtonKind::Plain, cardColour, false};
    case PageCancelCommand:
    case UninstallCommand:
    case CancelDownloadCommand:
    case GamesLocationCommand:
    case LanguageCommand:
    case VerifyFilesCommand:  // the library draws it in the accent while it offers the repair
        return ButtonLook{ButtonKind::Plain, panelColour, false};
    default:
        return std::nullopt;
    }
}

void DrawThemedButton(const DRAWITEMSTRUCT& item, const ButtonLook& look, HFONT font,
                      bool activeTab, UINT dpi) {
    HDC dc = item.hDC;
    // Focused: the ring, whatever the system's keyboard cues say (the focus is always shown),
    // and the body within it.
    const bool focused = (item.itemState & ODS_FOCUS) != 0;
    RECT r = item.rcItem;
    if (focused) {
        DrawFocusRing(dc, r, look.corner, dpi, 12);
        r = Inset(r, FocusRingInset(dpi));
    } else {
        FillSolid(dc, r, look.corner);
    }
    RoundBody(dc, r, BodyColour(look.kind, item.itemState), BorderColour(look.kind, item.itemState),
              1, 9);
    if (activeTab) {
        const COLORREF line = (item.itemState & ODS_DISABLED) != 0 ? RGB(155, 145, 159) : accentColour;
        FillSolid(dc, RECT{r.left + 12, r.bottom - 3, r.right - 12, r.bottom}, line);
    }
    const std::wstring text = ControlText(item.hwndItem);
    SetBkMode(dc, TRANSPARENT);
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    SetTextColor(dc, disabled ? RGB(155, 145, 159) : activeTab ? accentColour : RGB(255, 252, 255));
    const ScopedSelection fontIn(dc, font);
    // A text wider than the button ends in an ellipsis short of the border, not on it.
    RECT textArea = r;
    const int padding = ScaleRounded(6, dpi);
    textArea.left += padding;
    textArea.right -= padding;
    if (look.gamepad) {
        DrawGamepad(dc, r);
        textArea.left = r.left + 35;
        // Centred in what is left, but never over the gamepad when the font is wider than the
        // room.
        const int width = LineWidth(font, text);
        const LONG clear = r.left + gamepadClearance;
        if (textArea.left + (textArea.right - textArea.left - width) / 2 < clear) {
            textArea.left = clear;
        }
    }
    DrawTextW(dc, text.c_str(), -1, &textArea,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

int GamesButtonWidth(HFONT font, std::wstring_view text, UINT dpi) {
    const int padding = ScaleRounded(6, dpi);
    return std::max(ScaleForDpi(123, dpi), gamepadClearance + LineWidth(font, text) + 2 * padding);
}

}  // namespace talvoren
