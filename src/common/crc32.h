// CRC-32 as ZIP, PNG and Ethernet define it (reflected polynomial 0xEDB88320), fast enough that
// checking a whole game keeps up with the disk: folded 64 bytes at a time with carry-less
// multiplication where the processor has it, else 16 bytes at a time through tables. Plain C++.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace talvoren {

// The CRC of the bytes so far followed by these; start from 0. Pieces may be any size:
// updating piece by piece gives what one update over the whole gives.
std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t size) noexcept;

inline std::uint32_t Crc32Of(std::string_view bytes) noexcept {
    return Crc32Update(0, bytes.data(), bytes.size());
}

// The two ways Crc32Update computes, same contract as it. Public only so that the tests can
// hold each against the other and against known values: a machine runs just one of them
// through Crc32Update, so neither could be checked there otherwise.
std::uint32_t Crc32UpdateTables(std::uint32_t crc, const void* data, std::size_t size) noexcept;
// Whether this processor has what Crc32UpdateFolded needs (PCLMULQDQ and SSE4.1); asked once.
bool Crc32FoldingAvailable() noexcept;
// Only where Crc32FoldingAvailable(): elsewhere the processor stops at an unknown instruction.
std::uint32_t Crc32UpdateFolded(std::uint32_t crc, const void* data, std::size_t size) noexcept;

}  // namespace talvoren
