// Where the session bar's controls and the game area go, and where the loading overlay sits:
// decisions over sizes and a DPI, with no window involved.
#pragma once

#include "common/layout_box.h"

namespace talvoren {

struct SessionBarLayout {
    Box status;
    Box gameSettings;
    Box fullscreen;
    Box stop;
    Box host;  // the game area under the bar
};

// The widths of the buttons' texts, measured in the fonts they are painted with at the bar's
// DPI. Zero stands for a text no wider than the layout's own width for its button.
struct SessionBarTexts {
    int gameSettings = 0;
    int fullscreen = 0;  // the wider of its two texts, so that a toggle never moves the bar
    int stop = 0;
    bool gameSettingsShown = true;  // a hidden button takes no room
    bool operator==(const SessionBarTexts&) const = default;
};

// Room on each side of a button's text: the painter's own padding and focus ring fit in it.
int SessionButtonPadding(unsigned dpi) noexcept;

// The bar over a client area of width × height. The buttons sit at the right, each at least
// its layout width and its text's width with padding; the status line takes what is left.
// When the buttons do not fit at their layout widths, they give up what their texts do not
// need; when even their texts do not fit, they share the room in proportion to their texts.
SessionBarLayout PlanSessionBar(int width, int height, unsigned dpi,
                                const SessionBarTexts& texts) noexcept;
inline SessionBarLayout PlanSessionBar(int width, int height, unsigned dpi) noexcept {
    return PlanSessionBar(width, height, dpi, SessionBarTexts{});
}

// The loading overlay centred over the game area (screen coordinates in and out).
Box PlanLoadingOverlay(int left, int top, int right, int bottom, unsigned dpi) noexcept;

}  // namespace talvoren
