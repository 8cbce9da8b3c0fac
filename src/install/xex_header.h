// The XEX2 executable header of the flagship's "default.xex": only what tells its title apart.
#pragma once

#include <cstdint>

#include "install/positioned_reader.h"

namespace talvoren {

inline constexpr std::uint32_t flagshipTitleId = 0x3C61A9D4;
inline constexpr std::uint32_t xexExecutionInfoKey = 0x00040006;
inline constexpr std::uint32_t maxXexOptionalHeaders = 1024;

// Whether the `length` bytes at `offset` of the stream are an XEX2 executable of the flagship
// title. Reads the 24-byte header, the optional header array up to the execution-info entry
// and the 4-byte title id; nothing else.
bool IsFlagshipXex(const PositionedReader& stream, std::uint64_t offset, std::uint64_t length);

}  // namespace talvoren
