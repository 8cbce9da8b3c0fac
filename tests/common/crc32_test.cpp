// CRC-32 against known values, and piecewise updates against one update of the whole.
#include "common/crc32.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace talvoren
