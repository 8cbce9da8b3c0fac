// Bytes of Xbox 360 test content, built from parameters: XEX2 headers and XDVDFS disc images.
// Plain C++, so that the fixture maker, the tests and the native fuzz build share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace talvoren::fixtures {

inline constexpr std::uint32_t flagshipTitle = 0x3C61A9D4;
inline constexpr std::uint32_t executionInfoKey = 0x00040006;

struct XexSpec {
    std::string magic = "XEX2";
    std::uint32_t titleId = flagshipTitle;
    std::uint32_t optionalHeaderCount = 1;               // entries written
    std::optional<std::uint32_t> declaredHeaderCount;    // the count field, when it should lie
    std::optional<std::uint32_t> executionInfoSlot = 0;  // entry with the execution-info key
    std::optional<std::uint32_t> executionInfoOffset;    // its value; default: after the array
    std::optional<std::uint64_t> length;  // default: the end of the execution-info block
};

std::string MakeXex(const XexSpec& spec);

// How the entries of one directory are linked into a search tree.
enum class TreeShape {
    Balanced,  // the middle name at the top, as a disc mastering tool lays it out
    Chain,     // every entry's right child is the next name: the last name takes n steps
};

struct DiscNode {
    std::string name;
    bool directory = false;
    std::string content;             // a file's bytes
    std::vector<DiscNode> children;  // a directory's entries
    TreeShape shape = TreeShape::Balanced;
    std::optional<std::uint32_t> sector;        // where it lies; default: the next free sector
    std::optional<std::uint32_t> declaredSize;  // the size field; default: the real size
    std::optional<std::uint16_t> leftLink;      // raw child links written instead of the tree's
    std::optional<std::uint16_t> rightLink;
    std::optional<std::uint8_t> attributes;     // default: 0x10 for a directory, 0x80 otherwise
};

DiscNode File(std::string name, std::string content = "x");
DiscNode Folder(std::string name, std::vector<DiscNode> children);

// Empty files whose names sort before "default.xex", for trees of a chosen depth.
std::vector<DiscNode> FillerFiles(int count, const std::string& prefix = "a");

struct DiscImageSpec {
    std::uint64_t partitionStart = 0;
    std::vector<DiscNode> root;
    TreeShape rootShape = TreeShape::Balanced;
    std::string magic = "MICROSOFT*XBOX*MEDIA";
    // What the descriptor says, when it should not tell where the root directory really is
    // (sector 33, right after the descriptor) or how large it is.
    std::optional<std::uint32_t> rootSector;
    std::optional<std::uint32_t> rootSize;
    std::optional<std::uint64_t> imageSize;    // default: the end of the last structure
};

// An image as the few regions that hold data; everything else reads as zero bytes.
struct SparseImage {
    struct Piece {
        std::uint64_t offset = 0;
        std::string bytes;
    };
    std::uint64_t size = 0;
    std::vector<Piece> pieces;
};

SparseImage MakeDiscImage(const DiscImageSpec& spec);

// Positioned reads over a sparse image in memory, counting what is read.
class SparseImageReader {
public:
    explicit SparseImageReader(const SparseImage& image) : image_(image) {}
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size);

    std::uint64_t bytesRead = 0;
    std::vector<std::pair<std::uint64_t, std::size_t>> reads;  // offset and size of each

private:
    const SparseImage& image_;
};

}  // namespace talvoren::fixtures
