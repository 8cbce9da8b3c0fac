// CRC-32 as ZIP, PNG and Ethernet define it (reflected polynomial 0xEDB88320), computed a
// slice of 16 bytes at a time so that checking a whole game keeps up with the disk. Plain C++.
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

}  // namespace talvoren
