/*
 * Decides from a few small reads whether a byte range of a stream is an XEX2 executable of one
 * title. IsFlagshipXex checks the magic, walks the table of 8-byte key and value entries to the
 * execution info, and TitleIdMatches compares the id stored there. A short range, a failed read or
 * a missing entry gives false.
 */
#include "install/xex_header.h"

#include <cstring>
#include <limits>

namespace talvoren {
namespace {

// XEX2 headers are big-endian.
std::uint32_t BigEndian32(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

constexpr std::uint64_t fixedHeaderSize = 24;
constexpr std::uint64_t optionalHeaderSize = 8;
constexpr std::uint64_t titleIdOffsetInExecutionInfo = 12;

bool TitleIdMatches(const PositionedReader& stream, std::uint64_t offset, std::uint64_t length,
                    std::uint32_t executionInfoOffset) {
    // Added in 64 bits, so an offset near the 32-bit limit cannot wrap past the check. An offset
    // of 256 needs a range of at least 256 + 12 + 4 = 272 bytes.
    if (length < std::uint64_t{executionInfoOffset} + titleIdOffsetInExecutionInfo + 4) {
        return false;
    }
    std::uint8_t titleId[4];
    if (!stream.ReadAt(offset + executionInfoOffset + titleIdOffsetInExecutionInfo, titleId,
                       sizeof titleId)) {
        return false;
    }
    return BigEndian32(titleId) == flagshipTitleId;
}

}  // namespace

bool IsFlagshipXex(const PositionedReader& stream, std::uint64_t offset, std::uint64_t length) {
    // The bytes must lie inside a 64-bit stream; offsets are then computed without overflow.
    if (length < fixedHeaderSize || offset > std::numeric_limits<std::uint64_t>::max() - length) {
        return false;
    }
    std::uint8_t header[fixedHeaderSize];
    if (!stream.ReadAt(offset, header, sizeof header) || std::memcmp(header, "XEX2", 4) != 0) {
        return false;
    }
    const std::uint32_t count = BigEndian32(header + 20);
    // The whole table must fit before any entry is read: 2 entries need 24 + 16 = 40 bytes.
    if (count > maxXexOptionalHeaders || length < fixedHeaderSize + optionalHeaderSize * count) {
        return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t entry[optionalHeaderSize];
        if (!stream.ReadAt(offset + fixedHeaderSize + optionalHeaderSize * i, entry,
                           sizeof entry)) {
            return false;
        }
        if (BigEndian32(entry) == xexExecutionInfoKey) {
            // Only the first execution-info entry counts.
            return TitleIdMatches(stream, offset, length, BigEndian32(entry + 4));
        }
    }
    return false;
}

}  // namespace talvoren
