// Where a game session stands: the load stages, then how it ended.
#pragma once

#include <cstdint>

namespace talvoren {

enum class SessionPhase : std::uint32_t {
    Opening = 0,
    PreparingGraphics = 1,
    LoadingGame = 2,
    Ready = 3,
    Ended = 4,
    Failed = 5,
};

}  // namespace talvoren
