// The byte layouts the fuzz targets read, so that the fixture maker can write their seeds.
//
// Disc input: byte 0 picks the partition start (its low two bits index 0, 0x18300000,
// 0xFD90000, 0x2080000) and, in its upper six bits, one read that fails as a broken disc's
// would (1 for the first read, 0 for none); bytes 1 to 8 are how far the image reaches past the body (u64,
// little-endian, added with saturation); the rest is the body, placed at that start's volume
// descriptor (65,536 bytes in). Every other byte of the image reads as zero, so a few bytes
// stand for a multi-gigabyte image.
//
// XEX input: bytes 0 to 7 the offset and 8 to 15 the length handed to the reader (u64,
// little-endian); the rest is the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "xbox-fixtures/fixture_bytes.h"

namespace talvoren::fixtures {

inline constexpr std::uint64_t fuzzPartitionStarts[4] = {0, 0x18300000, 0xFD90000, 0x2080000};
inline constexpr std::uint64_t fuzzBodyOffset = 65536;  // the volume descriptor

// An image made of one body at an offset, zeros elsewhere, and a size; optionally its n-th
// read fails.
class VirtualImage {
public:
    VirtualImage(std::uint64_t bodyOffset, std::string_view body, std::uint64_t size,
                 unsigned failingRead = 0)
        : bodyOffset_(bodyOffset), body_(body), size_(size), failingRead_(failingRead) {}
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size);
    std::uint64_t size() const { return size_; }

private:
    std::uint64_t bodyOffset_;
    std::string_view body_;
    std::uint64_t size_;
    unsigned failingRead_;
    unsigned reads_ = 0;
};

std::optional<VirtualImage> DecodeDiscFuzzInput(const std::uint8_t* data, std::size_t size);
// The image's bytes from its volume descriptor on; empty when a piece lies before it.
std::string EncodeDiscFuzzInput(const SparseImage& image, int partitionIndex);

struct XexFuzzInput {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::string_view stream;
};

std::optional<XexFuzzInput> DecodeXexFuzzInput(const std::uint8_t* data, std::size_t size);
std::string EncodeXexFuzzInput(std::string_view stream, std::uint64_t offset, std::uint64_t length);

// Reads a stream held in memory; reads past its end fail.
class MemoryStream {
public:
    explicit MemoryStream(std::string_view bytes) : bytes_(bytes) {}
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const;

private:
    std::string_view bytes_;
};

}  // namespace talvoren::fixtures
