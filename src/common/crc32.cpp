#include "common/crc32.h"

#include <array>

#if defined(_M_X64) || defined(__x86_64__)
#define TALVOREN_CRC32_FOLDING 1
#include <immintrin.h>
#include <smmintrin.h>
#include <wmmintrin.h>
#if defined(__GNUC__) || defined(__clang__)
#include <cpuid.h>
// Only the folding functions may use these instructions: the rest must run on any x64, so the
// file and the project are compiled without them.
#define TALVOREN_FOLDING_TARGET __attribute__((target("pclmul,sse4.1")))
#else
#include <intrin.h>
#define TALVOREN_FOLDING_TARGET  // MSVC compiles any intrinsic without a switch
#endif
#endif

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

// Register in, register out (the CRC's complement), as the folding also works.
std::uint32_t TablesRegister(std::uint32_t state, const unsigned char* p,
                             std::size_t size) noexcept {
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
    return state;
}

#ifdef TALVOREN_CRC32_FOLDING

// Folding as in Intel's paper on CRC with PCLMULQDQ ("Fast CRC Computation for Generic
// Polynomials Using PCLMULQDQ Instruction", 2009), in its bit-reflected form. The constants are
// x^n mod P for the distance n that a 128-bit lane is moved forward, reflected and shifted left
// by one: k1, k2 for 4 lanes (n = 4*128+32, 4*128-32), k3, k4 for one (n = 128+32, 128-32), k5
// for 64 bits (n = 64); then P itself with its x^32 term and mu = x^64 / P for the Barrett
// reduction to 32 bits.
alignas(16) constexpr std::uint64_t foldBy4[2] = {0x154442BD4, 0x1C6E41596};
alignas(16) constexpr std::uint64_t foldBy1[2] = {0x1751997D0, 0x0CCAA009E};
alignas(16) constexpr std::uint64_t fold64[2] = {0x163CD6124, 0};
alignas(16) constexpr std::uint64_t barrett[2] = {0x1DB710641, 0x1F7011641};

inline __m128i LoadLane(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// A lane moved forward by the distance in k and added to the bytes found there.
TALVOREN_FOLDING_TARGET inline __m128i Fold(__m128i lane, __m128i k, __m128i there) {
    const __m128i low = _mm_clmulepi64_si128(lane, k, 0x00);
    const __m128i high = _mm_clmulepi64_si128(lane, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(high, low), there);
}

// Register in, register out; size at least 64 and a multiple of 16. Four independent lanes
// keep the multiplier busy; they are folded into one at the end, then reduced to 32 bits.
TALVOREN_FOLDING_TARGET std::uint32_t FoldedRegister(std::uint32_t state, const unsigned char* p,
                                                     std::size_t size) noexcept {
    __m128i x1 = _mm_xor_si128(LoadLane(p), _mm_cvtsi32_si128(static_cast<int>(state)));
    __m128i x2 = LoadLane(p + 16);
    __m128i x3 = LoadLane(p + 32);
    __m128i x4 = LoadLane(p + 48);
    p += 64;
    size -= 64;
    __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(foldBy4));
    for (; size >= 64; size -= 64, p += 64) {
        x1 = Fold(x1, k, LoadLane(p));
        x2 = Fold(x2, k, LoadLane(p + 16));
        x3 = Fold(x3, k, LoadLane(p + 32));
        x4 = Fold(x4, k, LoadLane(p + 48));
    }
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(foldBy1));
    x1 = Fold(x1, k, x2);
    x1 = Fold(x1, k, x3);
    x1 = Fold(x1, k, x4);
    for (; size >= 16; size -= 16, p += 16) x1 = Fold(x1, k, LoadLane(p));

    // 128 bits to 64, to 32 plus a remainder, then Barrett's reduction.
    const __m128i low32s = _mm_setr_epi32(~0, 0, ~0, 0);
    x2 = _mm_clmulepi64_si128(x1, k, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
    k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(fold64));
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32s), k, 0x00), x2);
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(barrett));
    x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32s), k, 0x10);
    x2 = _mm_clmulepi64_si128(_mm_and_si128(x2, low32s), k, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    return static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}

bool ProcessorCanFold() noexcept {
    constexpr unsigned pclmulqdq = 1u << 1;  // leaf 1, ECX
    constexpr unsigned sse41 = 1u << 19;
#if defined(__GNUC__) || defined(__clang__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
#else
    int registers[4] = {};
    __cpuid(registers, 1);
    const auto ecx = static_cast<unsigned>(registers[2]);
#endif
    return (ecx & pclmulqdq) != 0 && (ecx & sse41) != 0;
}

#endif  // TALVOREN_CRC32_FOLDING

}  // namespace

std::uint32_t Crc32UpdateTables(std::uint32_t crc, const void* data, std::size_t size) noexcept {
    return ~TablesRegister(~crc, static_cast<const unsigned char*>(data), size);
}

bool Crc32FoldingAvailable() noexcept {
#ifdef TALVOREN_CRC32_FOLDING
    static const bool available = ProcessorCanFold();
    return available;
#else
    return false;
#endif
}

// The whole 16-byte blocks folded, the last few bytes (and anything under 64) through the tables.
std::uint32_t Crc32UpdateFolded(std::uint32_t crc, const void* data, std::size_t size) noexcept {
    const auto* p = static_cast<const unsigned char*>(data);
    std::uint32_t state = ~crc;
#ifdef TALVOREN_CRC32_FOLDING
    if (size >= 64) {
        const std::size_t blocks = size & ~std::size_t{15};
        state = FoldedRegister(state, p, blocks);
        p += blocks;
        size -= blocks;
    }
#endif
    return ~TablesRegister(state, p, size);
}

std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t size) noexcept {
    return Crc32FoldingAvailable() ? Crc32UpdateFolded(crc, data, size)
                                   : Crc32UpdateTables(crc, data, size);
}

}  // namespace talvoren
