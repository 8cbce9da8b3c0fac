#include "session/session_bar_layout.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace talvoren {
namespace {

// Splits `amount` in proportion to `weights`, rounding down along the running sum so that the
// shares add up to exactly `amount`.
template <std::size_t N>
std::array<int, N> Share(int amount, const std::array<int, N>& weights) noexcept {
    std::array<int, N> shares{};
    std::int64_t total = 0;
    for (int weight : weights) total += weight;
    if (total <= 0) return shares;
    std::int64_t running = 0;
    int given = 0;
    for (std::size_t i = 0; i < N; ++i) {
        running += weights[i];
        const int upTo = static_cast<int>(running * amount / total);
        shares[i] = upTo - given;
        given = upTo;
    }
    return shares;
}

}  // namespace

int SessionButtonPadding(unsigned dpi) noexcept { return ScaleRounded(12, dpi); }

SessionBarLayout PlanSessionBar(int width, int height, unsigned dpi,
                                const SessionBarTexts& texts) noexcept {
    const auto s = [dpi](int value) { return ScaleRounded(value, dpi); };
    const int bar = s(48);
    const int edge = s(8);  // from the client edge to the outer buttons
    const int gap = s(6);
    const int padding = SessionButtonPadding(dpi);

    // Left to right: the game's settings, fullscreen, stop.
    const std::array<bool, 3> shown = {texts.gameSettingsShown, true, true};
    const std::array<int, 3> layoutWidths = {s(86), s(162), s(197)};
    const std::array<int, 3> textWidths = {texts.gameSettings, texts.fullscreen, texts.stop};
    std::array<int, 3> need{};
    std::array<int, 3> want{};
    int count = 0;
    int needSum = 0;
    int wantSum = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        if (!shown[i]) continue;
        need[i] = std::max(0, textWidths[i]) + 2 * padding;
        want[i] = std::max(layoutWidths[i], need[i]);
        ++count;
        needSum += need[i];
        wantSum += want[i];
    }
    const int room = std::max(0, width - 2 * edge - gap * (count - 1));

    std::array<int, 3> widths = want;
    if (wantSum > room && needSum <= room) {
        const std::array<int, 3> spare = {want[0] - need[0], want[1] - need[1],
                                          want[2] - need[2]};
        const std::array<int, 3> extra = Share(room - needSum, spare);
        for (std::size_t i = 0; i < 3; ++i) widths[i] = need[i] + extra[i];
    } else if (needSum > room) {
        widths = Share(room, need);
    }
    int buttonsWidth = gap * (count - 1);
    for (int w : widths) buttonsWidth += w;

    SessionBarLayout layout;
    const int buttonY = s(5);
    const int buttonHeight = bar - s(10);
    int x = std::max(edge, width - edge - buttonsWidth);
    const int left = x;
    std::array<Box*, 3> boxes = {&layout.gameSettings, &layout.fullscreen, &layout.stop};
    for (std::size_t i = 0; i < 3; ++i) {
        *boxes[i] = {x, buttonY, widths[i], buttonHeight};
        if (shown[i]) x += widths[i] + gap;
    }
    // The status line ends 8 short of the first button; SS_ENDELLIPSIS ends a longer text.
    layout.status = {s(12), s(12), std::max(0, left - s(8) - s(12)), bar - s(14)};
    layout.host = {0, bar, width, std::max(0, height - bar)};
    return layout;
}

Box PlanLoadingOverlay(int left, int top, int right, int bottom, unsigned dpi) noexcept {
    const int width = std::min(ScaleRounded(280, dpi), right - left);
    const int height = ScaleRounded(42, dpi);
    return {(left + right - width) / 2, (top + bottom - height) / 2, width, height};
}

}  // namespace talvoren
