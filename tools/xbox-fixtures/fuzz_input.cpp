/*
 * Converts between flat fuzz inputs and the images or streams they stand for. The Encode functions
 * write seeds that the Decode functions read back, so both sides must change together when a field
 * moves. Decoded results hold views into the input bytes, not copies, and must not outlive them;
 * VirtualImage and MemoryStream answer positioned reads over such views.
 */
#include "xbox-fixtures/fuzz_input.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace talvoren::fixtures {
namespace {

std::uint64_t ReadLittleEndian64(const std::uint8_t* bytes) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

void AppendLittleEndian64(std::string& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                             : a + b;
}

}  // namespace

bool VirtualImage::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) {
    // Counting starts at 1 and includes reads that fail the range check, so 3 fails the third call
    // whatever it asks for.
    if (++reads_ == failingRead_) return false;
    if (offset > size_ || size > size_ - offset) return false;
    auto* out = static_cast<char*>(buffer);
    std::memset(out, 0, size);
    const std::uint64_t bodyEnd = bodyOffset_ + body_.size();
    const std::uint64_t from = std::max(offset, bodyOffset_);
    const std::uint64_t to = std::min(offset + size, bodyEnd);
    if (from < to) std::memcpy(out + (from - offset), body_.data() + (from - bodyOffset_), to - from);
    return true;
}

std::optional<VirtualImage> DecodeDiscFuzzInput(const std::uint8_t* data, std::size_t size) {
    if (size < 9) return std::nullopt;
    const std::uint64_t start = fuzzPartitionStarts[data[0] & 3] + fuzzBodyOffset;
    const std::uint64_t reach = ReadLittleEndian64(data + 1);
    const std::string_view body(reinterpret_cast<const char*>(data + 9), size - 9);
    // A first byte of 0x0E gives 2 in its low bits, the start 0xFD90000, and 3 above them, so the
    // third read fails. Saturation keeps a huge reach from wrapping to a small image.
    return VirtualImage(start, body, SaturatingAdd(start + body.size(), reach), data[0] >> 2);
}

std::string EncodeDiscFuzzInput(const SparseImage& image, int partitionIndex) {
    const std::uint64_t start = fuzzPartitionStarts[partitionIndex & 3] + fuzzBodyOffset;
    std::uint64_t end = start;
    for (const SparseImage::Piece& piece : image.pieces) {
        // The format has no place for bytes before the descriptor, so such an image is refused
        // rather than cut.
        if (piece.offset < start) return {};
        end = std::max(end, std::min(image.size, piece.offset + piece.bytes.size()));
    }
    std::string body(end - start, '\0');
    for (const SparseImage::Piece& piece : image.pieces) {
        // Pieces past the image's size did not raise end, and skipping them keeps the subtraction
        // below from wrapping.
        if (piece.offset >= end) continue;
        const std::size_t n = std::min<std::uint64_t>(piece.bytes.size(), end - piece.offset);
        std::memcpy(body.data() + (piece.offset - start), piece.bytes.data(), n);
    }
    std::string out(1, static_cast<char>(partitionIndex & 3));
    // Decoding adds this to the body's end and so restores the size: an image of 100000 bytes
    // whose body ends at 70000 stores 30000.
    AppendLittleEndian64(out, image.size > end ? image.size - end : 0);
    return out + body;
}

std::optional<XexFuzzInput> DecodeXexFuzzInput(const std::uint8_t* data, std::size_t size) {
    if (size < 16) return std::nullopt;
    return XexFuzzInput{ReadLittleEndian64(data), ReadLittleEndian64(data + 8),
                        std::string_view(reinterpret_cast<const char*>(data + 16), size - 16)};
}

std::string EncodeXexFuzzInput(std::string_view stream, std::uint64_t offset, std::uint64_t length) {
    std::string out;
    AppendLittleEndian64(out, offset);
    AppendLittleEndian64(out, length);
    out.append(stream);
    return out;
}

bool MemoryStream::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const {
    if (offset > bytes_.size() || size > bytes_.size() - offset) return false;
    std::memcpy(buffer, bytes_.data() + offset, size);
    return true;
}

}  // namespace talvoren::fixtures
