// The flagship game's settings line in plain C++: "language keyboardMovement mouse" CR LF.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace talvoren {

struct GameSettings {
    std::int32_t language = -1;  // index into FlagshipLanguages; -1: not chosen yet
    bool keyboardMovement = true;
    std::int32_t mouseSensitivity = 0;  // percent; 0: the game's own setting
};

// Also the order of the choices in the mouse dialog.
inline constexpr std::array<std::int32_t, 7> MouseSensitivitySteps = {0,   50,  75, 100,
                                                                     125, 150, 200};

bool IsMouseSensitivityStep(std::int32_t value) noexcept;

// Reads the file's bytes; anything that does not follow the rules gives the default record.
GameSettings ParseGameSettings(std::string_view bytes);

// The exact bytes of the file, line break included.
std::string FormatGameSettings(const GameSettings& settings);

}  // namespace talvoren
