// The wall clock as file times keep it: 100-nanosecond ticks since 1601, UTC.
#pragma once

#include <windows.h>

#include <cstdint>

namespace talvoren {

inline std::uint64_t FileTimeTicks(const FILETIME& time) noexcept {
    return static_cast<std::uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

inline std::uint64_t SystemTimeTicks() noexcept {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return FileTimeTicks(now);
}

}  // namespace talvoren
