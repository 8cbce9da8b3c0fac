// The XDVDFS volume of an Xbox 360 disc image: finds the flagship's "default.xex" in the root
// directory and checks its header. Reads a few small structures, never the image as a whole.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "install/positioned_reader.h"

namespace talvoren {

inline constexpr std::uint32_t discSectorSize = 2048;
inline constexpr std::uint64_t discDescriptorOffset = 65536;  // sector 32 of a partition
inline constexpr std::uint64_t discDescriptorSize = 28;
inline constexpr std::uint64_t discEntryHeaderSize = 14;
inline constexpr int maxDiscSearchSteps = 64;

// Partition starts in the order they are tried.
inline constexpr std::array<std::uint64_t, 4> discPartitionStarts = {
    0, 0x18300000, 0xFD90000, 0x2080000};

struct DiscVolume {
    std::uint64_t partitionStart = 0;
    std::uint32_t rootSector = 0;
    std::uint32_t rootSize = 0;
};

struct DiscFileExtent {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// The first partition start whose volume descriptor carries the XDVDFS magic. Starts whose
// descriptor would end past the image are skipped without reading.
std::optional<DiscVolume> FindDiscVolume(const PositionedReader& image, std::uint64_t imageSize);

// "default.xex" among the root directory's entries, found by walking the directory's search
// tree for at most 64 steps; empty when it is missing, a directory, or lies outside the image.
std::optional<DiscFileExtent> FindRootDefaultXex(const PositionedReader& image,
                                                 std::uint64_t imageSize,
                                                 const DiscVolume& volume);

// Whether the image holds the flagship's disc: a volume whose root "default.xex" is a flagship
// XEX2 executable. The first volume found decides.
bool IsFlagshipDiscImage(const PositionedReader& image, std::uint64_t imageSize);

}  // namespace talvoren
