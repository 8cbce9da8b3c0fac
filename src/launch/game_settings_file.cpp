#include "launch/game_settings_file.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace talvoren {
namespace {

bool IsWhiteSpace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// Formatted integer input as a stream does it: white space skipped, an optional sign, then
// decimal digits; a value outside 32 bits fails.
class IntegerReader {
public:
    explicit IntegerReader(std::string_view text) noexcept : text_(text) {}

    std::optional<std::int32_t> Next() noexcept {
        while (position_ < text_.size() && IsWhiteSpace(text_[position_])) ++position_;
        bool negative = false;
        if (position_ < text_.size() && (text_[position_] == '+' || text_[position_] == '-')) {
            negative = text_[position_] == '-';
            ++position_;
        }
        if (position_ >= text_.size() || !IsDigit(text_[position_])) return std::nullopt;
        constexpr std::int64_t limit =
            static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1;
        std::int64_t magnitude = 0;
        bool overflow = false;
        for (; position_ < text_.size() && IsDigit(text_[position_]); ++position_) {
            magnitude = magnitude * 10 + (text_[position_] - '0');
            if (magnitude > limit) {
                overflow = true;
                magnitude = limit;
            }
        }
        if (overflow || (!negative && magnitude == limit)) return std::nullopt;
        return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    }

private:
    std::string_view text_;
    size_t position_ = 0;
};

}  // namespace

bool IsMouseSensitivityStep(std::int32_t value) noexcept {
    return std::find(MouseSensitivitySteps.begin(), MouseSensitivitySteps.end(), value) !=
           MouseSensitivitySteps.end();
}

GameSettings ParseGameSettings(std::string_view bytes) {
    IntegerReader reader(bytes);
    const std::optional<std::int32_t> language = reader.Next();
    const std::optional<std::int32_t> movement = language ? reader.Next() : std::nullopt;
    if (!language || !movement || *language < 0 || *language > 2 || *movement < 0 ||
        *movement > 1) {
        return GameSettings{};
    }
    const std::optional<std::int32_t> mouse = reader.Next();
    GameSettings settings;
    settings.language = *language;
    settings.keyboardMovement = *movement == 1;
    settings.mouseSensitivity = mouse && IsMouseSensitivityStep(*mouse) ? *mouse : 0;
    return settings;
}

std::string FormatGameSettings(const GameSettings& settings) {
    return std::to_string(settings.language) + (settings.keyboardMovement ? " 1 " : " 0 ") +
           std::to_string(settings.mouseSensitivity) + "\r\n";
}

}  // namespace talvoren
