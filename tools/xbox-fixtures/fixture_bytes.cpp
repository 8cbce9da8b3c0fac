/*
 * Builds XEX headers and disc images in memory from a spec, and reads such images back.
 * MakeDiscImage drives one DiscBuilder: PlaceDirectory sorts a directory, lays it out as a tree,
 * takes its sectors and calls PlaceNode for each entry, which calls PlaceDirectory again for a
 * folder. A directory's bytes therefore join the image after those of its children, and the
 * descriptor comes last because it records where the root lies. Values set in a spec replace the
 * computed ones as they are, so a fixture can contradict its own layout.
 */
#include "xbox-fixtures/fixture_bytes.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace talvoren::fixtures {
namespace {

constexpr std::uint64_t xexFixedHeader = 24;
constexpr std::uint64_t executionInfoBlock = 24;
constexpr std::uint32_t sectorSize = 2048;
constexpr std::uint64_t descriptorOffset = 65536;
constexpr std::uint32_t firstFreeSector = 33;  // the descriptor occupies sector 32
constexpr std::size_t entryHeader = 14;

// Bytes that fall past the end are dropped, so a short spec.length just cuts the header: with 22
// bytes, a value at 20 leaves its two high bytes. The 64-bit position keeps an offset near 4 GiB
// from wrapping back into the header.
void PutBigEndian32(std::string& bytes, std::uint64_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        if (at + i < bytes.size()) bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
    }
}

// Keeps the low width bytes of value: 0x12345 in two bytes becomes 45 23. There is no bounds
// check, so the caller must leave room.
void PutLittleEndian(std::string& bytes, std::size_t at, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// Rounds up to whole sectors but gives at least one, so empty files and directories get a sector
// of their own: 0 and 2048 bytes take 1, 2049 take 2.
std::uint64_t SectorsFor(std::uint64_t bytes) {
    return std::max<std::uint64_t>(1, (bytes + sectorSize - 1) / sectorSize);
}

char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The disc's name order: ASCII letters folded to upper case, bytes compared unsigned.
bool SortsBefore(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            // char may be signed, and without the cast bytes from 0x80 up would then sort before
            // ASCII.
            return static_cast<unsigned char>(FoldCase(x)) <
                   static_cast<unsigned char>(FoldCase(y));
        });
}

// Rounds up to a multiple of 4, because child links count in 4-byte units: "b" takes 16 bytes (15
// rounded up), "default.xex" takes 28 (25 rounded up).
std::size_t EntrySize(const DiscNode& node) {
    return (entryHeader + node.name.size() + 3) / 4 * 4;
}

struct Extent {
    std::uint32_t sector = 0;
    std::uint64_t size = 0;
};

// One directory laid out as a search tree: the order its entries are written in (the tree's
// top first, at offset 0) and each entry's children, as indices into the sorted names.
struct TreeLayout {
    std::vector<std::size_t> writeOrder;
    std::vector<std::optional<std::size_t>> left, right;
};

// Lays out the half-open range from low to high and leaves top unset when it is empty. Each middle
// is pushed before its two halves, so a parent precedes its children: five names are written in
// the order 2, 1, 0, 4, 3.
void LayBalanced(TreeLayout& layout, std::size_t low, std::size_t high,
                 std::optional<std::size_t>& top) {
    if (low >= high) return;
    const std::size_t middle = low + (high - low) / 2;
    top = middle;
    layout.writeOrder.push_back(middle);
    LayBalanced(layout, low, middle, layout.left[middle]);
    LayBalanced(layout, middle + 1, high, layout.right[middle]);
}

TreeLayout LayTree(std::size_t count, TreeShape shape) {
    TreeLayout layout;
    // Both link arrays get their full size here, since LayBalanced holds references into them
    // while it recurses; growing them later could leave those dangling.
    layout.left.resize(count);
    layout.right.resize(count);
    if (shape == TreeShape::Chain) {
        for (std::size_t i = 0; i < count; ++i) {
            layout.writeOrder.push_back(i);
            if (i + 1 < count) layout.right[i] = i + 1;
        }
    } else {
        std::optional<std::size_t> top;
        LayBalanced(layout, 0, count, top);
    }
    return layout;
}

class DiscBuilder {
public:
    explicit DiscBuilder(std::uint64_t partitionStart) : partitionStart_(partitionStart) {}

    Extent PlaceDirectory(const std::vector<DiscNode>& entries, TreeShape shape,
                          std::optional<std::uint32_t> sector);
    SparseImage Finish(std::optional<std::uint64_t> imageSize);
    void AddPiece(std::uint64_t offset, std::string bytes) {
        image_.pieces.push_back({offset, std::move(bytes)});
    }

private:
    // Hands out sectors in rising order. Sectors fixed by a spec bypass this counter, so automatic
    // placement does not avoid them.
    std::uint32_t Allocate(std::uint64_t bytes) {
        const std::uint32_t sector = nextSector_;
        nextSector_ += static_cast<std::uint32_t>(SectorsFor(bytes));
        return sector;
    }
    std::uint64_t OffsetOf(std::uint32_t sector) const {
        return partitionStart_ + std::uint64_t{sector} * sectorSize;
    }
    Extent PlaceNode(const DiscNode& node);

    std::uint64_t partitionStart_;
    std::uint32_t nextSector_ = firstFreeSector;
    SparseImage image_;
};

Extent DiscBuilder::PlaceNode(const DiscNode& node) {
    if (node.directory) return PlaceDirectory(node.children, node.shape, node.sector);
    const std::uint32_t sector = node.sector ? *node.sector : Allocate(node.content.size());
    if (!node.content.empty()) AddPiece(OffsetOf(sector), node.content);
    return {sector, node.content.size()};
}

Extent DiscBuilder::PlaceDirectory(const std::vector<DiscNode>& unsorted, TreeShape shape,
                                   std::optional<std::uint32_t> sector) {
    std::vector<DiscNode> entries = unsorted;
    // The sort is stable, so names that differ only in case keep the order they were given in.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const DiscNode& a, const DiscNode& b) { return SortsBefore(a.name, b.name); });
    const TreeLayout layout = LayTree(entries.size(), shape);

    std::vector<std::size_t> offsets(entries.size());
    std::size_t used = 0;
    // All offsets must be known before the entries are written, because a link points to an entry
    // further on in the write order.
    for (std::size_t index : layout.writeOrder) {
        offsets[index] = used;
        used += EntrySize(entries[index]);
    }
    const std::uint64_t paddedSize = SectorsFor(used) * sectorSize;
    // The directory takes its sectors before its children take theirs, which puts the root, placed
    // first, at sector 33.
    const Extent self{sector ? *sector : Allocate(paddedSize), paddedSize};

    std::string bytes(paddedSize, '\xFF');  // unused directory space is 0xFF on discs
    for (std::size_t index : layout.writeOrder) {
        const DiscNode& node = entries[index];
        const Extent child = PlaceNode(node);
        const auto link = [&](const std::optional<std::size_t>& to,
                              const std::optional<std::uint16_t>& raw) -> std::uint16_t {
            if (raw) return *raw;
            // Links are offsets in 4-byte units, so an entry at byte 28 is written as 7. Zero can
            // stand for no child because offset 0 holds the top, which is no entry's child.
            return to ? static_cast<std::uint16_t>(offsets[*to] / 4) : 0;
        };
        const std::size_t at = offsets[index];
        PutLittleEndian(bytes, at, link(layout.left[index], node.leftLink), 2);
        PutLittleEndian(bytes, at + 2, link(layout.right[index], node.rightLink), 2);
        PutLittleEndian(bytes, at + 4, child.sector, 4);
        PutLittleEndian(bytes, at + 8, node.declaredSize ? *node.declaredSize : child.size, 4);
        bytes[at + 12] = static_cast<char>(node.attributes ? *node.attributes
                                                           : (node.directory ? 0x10 : 0x80));
        bytes[at + 13] = static_cast<char>(node.name.size());
        std::memcpy(bytes.data() + at + entryHeader, node.name.data(), node.name.size());
    }
    AddPiece(OffsetOf(self.sector), std::move(bytes));
    return self;
}

SparseImage DiscBuilder::Finish(std::optional<std::uint64_t> imageSize) {
    std::uint64_t end = 0;
    // Pieces aren't in offset order, as children come before their directory, so the end is a
    // maximum and not the last piece's end.
    for (const SparseImage::Piece& piece : image_.pieces) {
        end = std::max(end, piece.offset + piece.bytes.size());
    }
    image_.size = imageSize ? *imageSize : end;
    return std::move(image_);
}

}  // namespace

std::string MakeXex(const XexSpec& spec) {
    const std::uint32_t count = spec.optionalHeaderCount;
    // With one header the array ends at 24 + 8 = 32, so the block starts there and the default
    // length is 56.
    const std::uint32_t infoOffset = spec.executionInfoOffset
                                         ? *spec.executionInfoOffset
                                         : static_cast<std::uint32_t>(xexFixedHeader + 8ull * count);
    const std::uint64_t length =
        spec.length ? *spec.length : std::uint64_t{infoOffset} + executionInfoBlock;
    if (length > (1ull << 30)) throw std::invalid_argument("XEX fixture larger than 1 GiB");

    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < spec.magic.size() && i < 4 && i < bytes.size(); ++i) {
        bytes[i] = spec.magic[i];
    }
    PutBigEndian32(bytes, 20, spec.declaredHeaderCount ? *spec.declaredHeaderCount : count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // A slot of count or more matches no entry, which yields a header without the
        // execution-info key.
        const bool isInfo = spec.executionInfoSlot && *spec.executionInfoSlot == i;
        PutBigEndian32(bytes, xexFixedHeader + 8ull * i, isInfo ? executionInfoKey : 0x00010001 + i);
        PutBigEndian32(bytes, xexFixedHeader + 8ull * i + 4, isInfo ? infoOffset : 0);
    }
    PutBigEndian32(bytes, std::uint64_t{infoOffset} + 8, 0x00000001);  // base version
    PutBigEndian32(bytes, std::uint64_t{infoOffset} + 12, spec.titleId);
    return bytes;
}

DiscNode File(std::string name, std::string content) {
    DiscNode node;
    node.name = std::move(name);
    node.content = std::move(content);
    return node;
}

DiscNode Folder(std::string name, std::vector<DiscNode> children) {
    DiscNode node;
    node.name = std::move(name);
    node.directory = true;
    node.children = std::move(children);
    return node;
}

std::vector<DiscNode> FillerFiles(int count, const std::string& prefix) {
    std::vector<DiscNode> files;
    for (int i = 0; i < count; ++i) {
        // The fixed width keeps name order equal to number order, as in a007 before a010; from
        // 1000 on the names repeat.
        const char digits[] = {static_cast<char>('0' + i / 100 % 10),
                               static_cast<char>('0' + i / 10 % 10),
                               static_cast<char>('0' + i % 10)};
        files.push_back(File(prefix + std::string(digits, 3), ""));
    }
    return files;
}

SparseImage MakeDiscImage(const DiscImageSpec& spec) {
    DiscBuilder builder(spec.partitionStart);
    const Extent root = builder.PlaceDirectory(spec.root, spec.rootShape, std::nullopt);

    std::string descriptor(2048, '\0');
    std::memcpy(descriptor.data(), spec.magic.data(), std::min<std::size_t>(spec.magic.size(), 20));
    PutLittleEndian(descriptor, 20, spec.rootSector ? *spec.rootSector : root.sector, 4);
    PutLittleEndian(descriptor, 24, spec.rootSize ? *spec.rootSize : root.size, 4);
    // The descriptor repeats its magic at the end of its sector, as on real discs.
    std::memcpy(descriptor.data() + 2048 - 20, spec.magic.data(),
                std::min<std::size_t>(spec.magic.size(), 20));
    builder.AddPiece(spec.partitionStart + descriptorOffset, std::move(descriptor));
    return builder.Finish(spec.imageSize);
}

bool SparseImageReader::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) {
    // Recorded before the range check, so reads lists failed calls too, while bytesRead grows just
    // on success.
    reads.emplace_back(offset, size);
    // The first test keeps the subtraction from wrapping, and the second avoids offset + size,
    // which could overflow.
    if (offset > image_.size || size > image_.size - offset) return false;
    bytesRead += size;
    auto* out = static_cast<char*>(buffer);
    // Gaps read as zeros because the buffer is cleared before the pieces are copied over it; where
    // pieces overlap, the later one wins.
    std::memset(out, 0, size);
    for (const SparseImage::Piece& piece : image_.pieces) {
        const std::uint64_t from = std::max(offset, piece.offset);
        const std::uint64_t to = std::min(offset + size, piece.offset + piece.bytes.size());
        if (from < to) std::memcpy(out + (from - offset), piece.bytes.data() + (from - piece.offset), to - from);
    }
    return true;
}

}  // namespace talvoren::fixtures
