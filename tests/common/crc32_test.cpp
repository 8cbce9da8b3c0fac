// CRC-32 against known values, and piecewise updates against one update of the whole; the
// folding and the table ways against a bit-at-a-time reference and each other.
#include "common/crc32.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace talvoren {
namespace {

TEST(Crc32Test, KnownValues) {
    EXPECT_EQ(Crc32Of(""), 0x00000000u);
    EXPECT_EQ(Crc32Of("a"), 0xE8B7BE43u);
    EXPECT_EQ(Crc32Of("123456789"), 0xCBF43926u);
    EXPECT_EQ(Crc32Of("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
    EXPECT_EQ(Crc32Of(std::string(32, '\0')), 0x190A55ADu);
    EXPECT_EQ(Crc32Of(std::string(32, '\xFF')), 0xFF6CAB0Bu);
    EXPECT_EQ(Crc32Update(0, nullptr, 0), 0u);
}

// A byte at a time takes only the plain loop; a whole update takes the 16-byte slices. Every
// split point and every starting alignment must agree with them.
std::uint32_t ByteByByte(std::string_view bytes) {
    std::uint32_t crc = 0;
    for (const char c : bytes) crc = Crc32Update(crc, &c, 1);
    return crc;
}

TEST(Crc32Test, PiecesGiveWhatTheWholeGives) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += static_cast<char>(i * 37 + 11);
    const std::uint32_t whole = Crc32Of(text);
    EXPECT_EQ(ByteByByte(text), whole);
    for (std::size_t split = 0; split <= text.size(); ++split) {
        const std::uint32_t first = Crc32Update(0, text.data(), split);
        EXPECT_EQ(Crc32Update(first, text.data() + split, text.size() - split), whole) << split;
    }
    for (std::size_t start = 1; start < 16; ++start) {
        const std::string_view tail = std::string_view(text).substr(start);
        EXPECT_EQ(Crc32Of(tail), ByteByByte(tail)) << start;
    }
}

using Update = std::uint32_t (*)(std::uint32_t, const void*, std::size_t) noexcept;

struct Way {
    const char* name;
    Update update;
};

// The ways this machine can run: the tables always, the folding where the processor has it
// (every x64 processor of the last decade or so).
std::vector<Way> Ways() {
    std::vector<Way> ways{{"tables", &Crc32UpdateTables}};
    if (Crc32FoldingAvailable()) ways.push_back({"folded", &Crc32UpdateFolded});
    return ways;
}

// Bytes that repeat nowhere in the lengths tested.
std::vector<unsigned char> Noise(std::size_t size) {
    std::vector<unsigned char> bytes(size);
    std::uint32_t x = 0x2545F491;
    for (unsigned char& byte : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        byte = static_cast<unsigned char>(x >> 24);
    }
    return bytes;
}

// The definition itself, one bit at a time: the register after one more byte.
std::uint32_t ReferenceStep(std::uint32_t state, unsigned char byte) {
    state ^= byte;
    for (int bit = 0; bit < 8; ++bit) state = (state >> 1) ^ (0xEDB88320u & (0u - (state & 1u)));
    return state;
}

TEST(Crc32Test, EveryWayGivesTheCheckValue) {
    const std::string_view check = "123456789";
    for (const Way& way : Ways()) {
        EXPECT_EQ(way.update(0, check.data(), check.size()), 0xCBF43926u) << way.name;
    }
}

// Every length up to past the folding's 64-byte blocks many times over, from every position
// within a 16-byte boundary: both ways give what the definition gives for that prefix.
TEST(Crc32Test, EveryLengthAtEveryAlignmentMatchesTheDefinition) {
    constexpr std::size_t longest = 5000;
    const std::vector<unsigned char> noise = Noise(longest + 32);
    const auto base = reinterpret_cast<std::uintptr_t>(noise.data());
    const std::size_t aligned = (16 - base % 16) % 16;
    for (std::size_t alignment = 0; alignment < 16; ++alignment) {
        const unsigned char* start = noise.data() + aligned + alignment;
        std::uint32_t state = ~0u;  // the definition's register over the prefix so far
        for (std::size_t length = 0; length <= longest; ++length) {
            for (const Way& way : Ways()) {
                ASSERT_EQ(way.update(0, start, length), ~state)
                    << way.name << ", length " << length << ", alignment " << alignment;
            }
            state = ReferenceStep(state, start[length]);
        }
    }
}

// A CRC carried from one update into the next, for every split of a few lengths and whichever
// way computes each piece, in two pieces and in three.
TEST(Crc32Test, SplitUpdatesMatchOneUpdateWhicheverWayEachPieceTakes) {
    const std::vector<unsigned char> noise = Noise(4200);
    const std::vector<Way> ways = Ways();
    for (const std::size_t length : {63u, 64u, 65u, 200u, 1024u, 4099u}) {
        const std::uint32_t whole = Crc32UpdateTables(0, noise.data(), length);
        for (std::size_t split = 0; split <= length; ++split) {
            for (const Way& first : ways) {
                for (const Way& second : ways) {
                    const std::uint32_t head = first.update(0, noise.data(), split);
                    ASSERT_EQ(second.update(head, noise.data() + split, length - split), whole)
                        << first.name << " then " << second.name << ", length " << length
                        << ", split " << split;
                }
            }
        }
        for (const Way& way : ways) {
            for (std::size_t split = 0; split + 100 <= length; split += 7) {
                std::uint32_t crc = way.update(0, noise.data(), split);
                crc = way.update(crc, noise.data() + split, 100);
                crc = way.update(crc, noise.data() + split + 100, length - split - 100);
                ASSERT_EQ(crc, whole) << way.name << ", length " << length << ", split " << split;
            }
        }
    }
}

}  // namespace
}  // namespace talvoren
