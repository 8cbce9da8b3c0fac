#include "install/disc_image_reader.h"

#include <cstring>
#include <string_view>

#include "install/xex_header.h"

namespace talvoren {
namespace {

constexpr std::string_view volumeMagic = "MICROSOFT*XBOX*MEDIA";
constexpr std::string_view defaultXexName = "default.xex";
constexpr std::uint8_t directoryAttribute = 0x10;
constexpr std::uint16_t noChild = 0;
constexpr std::uint16_t noChildAlternative = 0xFFFF;
constexpr std::uint64_t childLinkUnit = 4;

// The disc format is little-endian.
std::uint16_t LittleEndian16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::uint32_t LittleEndian32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) |
           (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[3]} << 24);
}

std::uint64_t SectorOffset(std::uint64_t partitionStart, std::uint32_t sector) {
    return partitionStart + std::uint64_t{sector} * discSectorSize;
}

unsigned char FoldCase(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Directory trees are ordered by name with ASCII letters folded to upper case, the way the
// console's file system compares names. Negative when a sorts before b.
int CompareDiscNames(std::string_view a, std::string_view b) {
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char x = FoldCase(static_cast<unsigned char>(a[i]));
        const unsigned char y = FoldCase(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

struct DirectoryEntry {
    std::uint16_t leftChild = 0;
    std::uint16_t rightChild = 0;
    std::uint32_t firstSector = 0;
    std::uint32_t fileSize = 0;
    std::uint8_t attributes = 0;
    std::uint8_t nameLength = 0;
};

DirectoryEntry DecodeEntry(const std::uint8_t (&bytes)[discEntryHeaderSize]) {
    return {LittleEndian16(bytes), LittleEndian16(bytes + 2), LittleEndian32(bytes + 4),
            LittleEndian32(bytes + 8), bytes[12], bytes[13]};
}

std::optional<DiscFileExtent> DefaultXexExtent(const DirectoryEntry& entry,
                                               std::uint64_t partitionStart,
                                               std::uint64_t imageSize) {
    if ((entry.attributes & directoryAttribute) != 0) return std::nullopt;
    const std::uint64_t offset = SectorOffset(partitionStart, entry.firstSector);
    if (offset > imageSize || entry.fileSize > imageSize - offset) return std::nullopt;
    return DiscFileExtent{offset, entry.fileSize};
}

}  // namespace

std::optional<DiscVolume> FindDiscVolume(const PositionedReader& image, std::uint64_t imageSize) {
    for (const std::uint64_t start : discPartitionStarts) {
        if (start + discDescriptorOffset + discDescriptorSize > imageSize) continue;
        std::uint8_t descriptor[discDescriptorSize];
        if (!image.ReadAt(start + discDescriptorOffset, descriptor, sizeof descriptor)) continue;
        if (std::memcmp(descriptor, volumeMagic.data(), volumeMagic.size()) != 0) continue;
        return DiscVolume{start, LittleEndian32(descriptor + 20), LittleEndian32(descriptor + 24)};
    }
    return std::nullopt;
}

std::optional<DiscFileExtent> FindRootDefaultXex(const PositionedReader& image,
                                                 std::uint64_t imageSize,
                                                 const DiscVolume& volume) {
    const std::uint64_t rootOffset = SectorOffset(volume.partitionStart, volume.rootSector);
    if (rootOffset > imageSize || volume.rootSize > imageSize - rootOffset) return std::nullopt;
    const std::uint64_t rootSize = volume.rootSize;

    std::uint64_t entryOffset = 0;
    for (int step = 0; step < maxDiscSearchSteps; ++step) {
        if (entryOffset + discEntryHeaderSize > rootSize) return std::nullopt;
        std::uint8_t header[discEntryHeaderSize];
        if (!image.ReadAt(rootOffset + entryOffset, header, sizeof header)) return std::nullopt;
        const DirectoryEntry entry = DecodeEntry(header);

        if (entry.nameLength == 0 ||
            entryOffset + discEntryHeaderSize + entry.nameLength > rootSize) {
            return std::nullopt;
        }
        char name[255];
        if (!image.ReadAt(rootOffset + entryOffset + discEntryHeaderSize, name,
                          entry.nameLength)) {
            return std::nullopt;
        }

        const int order = CompareDiscNames(defaultXexName, std::string_view(name, entry.nameLength));
        if (order == 0) return DefaultXexExtent(entry, volume.partitionStart, imageSize);
        const std::uint16_t child = order < 0 ? entry.leftChild : entry.rightChild;
        if (child == noChild || child == noChildAlternative) return std::nullopt;
        entryOffset = child * childLinkUnit;
    }
    return std::nullopt;
}

bool IsFlagshipDiscImage(const PositionedReader& image, std::uint64_t imageSize) {
    // Only the first volume found counts; later partition starts are not tried.
    const std::optional<DiscVolume> volume = FindDiscVolume(image, imageSize);
    if (!volume) return false;
    const std::optional<DiscFileExtent> xex = FindRootDefaultXex(image, imageSize, *volume);
    return xex && IsFlagshipXex(image, xex->offset, xex->size);
}

}  // namespace talvoren
