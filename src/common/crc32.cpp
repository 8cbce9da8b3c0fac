#include "common/crc32.h"

#include <array>

namespace talvoren {
namespace {

constexpr std::uint32_t polynomial = 0xEDB88320;
constexpr std::size_t slices = 16;

// tables[k][b]: the CRC register change of byte b followed by k zero bytes, so that 16 bytes
// are folded in with 16 independent look-ups instead of a chain of 16.
using Tables = std::array<std::array<std::uint32_t, 256>, slices>;

constexpr Tables MakeTables() {
    Tables tables{};
    for (std::uint32_t b = 0; b < 256; ++b) {
        std::uint32_t crc = b;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (polynomial & (0u - (crc & 1u)));
        tables[0][b] = crc;
    }
    for (std::size_t k = 1; k < slices; ++k) {
        for (std::size_t b = 0; b < 256; ++b) {
            const std::uint32_t previous = tables[k - 1][b];
            tables[k][b] = (previous >> 8) ^ tables[0][previous & 0xFF];
        }
    }
    return tables;
}

constexpr Tables tables = MakeTables();

// Little-endian whatever the machine; compilers make one load of it on x86.
inline std::uint32_t Load32(const unsigned char* p) noexcept {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t size) noexcept {
    const auto* p = static_cast<const unsigned char*>(data);
    std::uint32_t state = ~crc;
    const auto& t = tables;
    for (; size >= slices; size -= slices, p += slices) {
        const std::uint32_t a = Load32(p) ^ state;
        const std::uint32_t b = Load32(p + 4);
        const std::uint32_t c = Load32(p + 8);
        const std::uint32_t d = Load32(p + 12);
        state = t[15][a & 0xFF] ^ t[14][a >> 8 & 0xFF] ^ t[13][a >> 16 & 0xFF] ^ t[12][a >> 24] ^
                t[11][b & 0xFF] ^ t[10][b >> 8 & 0xFF] ^ t[9][b >> 16 & 0xFF] ^ t[8][b >> 24] ^
                t[7][c & 0xFF] ^ t[6][c >> 8 & 0xFF] ^ t[5][c >> 16 & 0xFF] ^ t[4][c >> 24] ^
                t[3][d & 0xFF] ^ t[2][d >> 8 & 0xFF] ^ t[1][d >> 16 & 0xFF] ^ t[0][d >> 24];
    }
    for (; size > 0; --size, ++p) state = (state >> 8) ^ t[0][(state ^ *p) & 0xFF];
    return ~state;
}

}  // namespace talvoren
