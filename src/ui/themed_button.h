// The one painter of the theme's owner-drawn push buttons, and which look each button has.
#pragma once

#include <windows.h>

#include <optional>
#include <string_view>

namespace talvoren {

enum class ButtonKind { Accent, Tab, Plain };

struct ButtonLook {
    ButtonKind kind = ButtonKind::Plain;
    COLORREF corner = 0;   // the surface the button sits on, seen past its rounded corners
    bool gamepad = false;  // the games button: a gamepad left of its text
};

// The look of the button with this command id; nothing for a control that is not one of the
// theme's buttons.
std::optional<ButtonLook> LookOf(WORD commandId) noexcept;

// Draws the button in `font`; an active tab is underlined in the accent colour.
void DrawThemedButton(const DRAWITEMSTRUCT& item, const ButtonLook& look, HFONT font,
                      bool activeTab, UINT dpi);

// The games button is 123 wide (scaled), and wider when its label would not fit beside the
// gamepad in `font`: "Juegos offline" is the face a player without the browser runtime sees,
// and it must read whole.
int GamesButtonWidth(HFONT font, std::wstring_view text, UINT dpi);

}  // namespace talvoren
