// Reading ZIP archives from a seekable byte stream: the central directory, safe member paths
// and member data checked against their sizes and CRCs. Plain C++ over bytes and zlib.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace talvoren {

// A damaged, unsupported or unsafe archive; the message says what and where.
class ZipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One central directory record, with the ZIP64 fields already applied.
struct ZipMember {
    std::string rawName;  // the stored bytes, undecoded
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t localHeaderOffset = 0;
};

// Where a member lands, relative to the extraction folder.
struct MemberPath {
    std::vector<std::u32string> parts;  // folder names, then the file name
    bool isFolder = false;
};

// True when the first bytes are those of a ZIP archive: a member's local header, or the end
// record of an archive without members.
bool LooksLikeZip(std::string_view firstBytes);

// The members the central directory lists, in its order.
std::vector<ZipMember> ReadZipDirectory(std::istream& archive);

// Names flagged as UTF-8 (bit 11) are decoded as UTF-8, all others as code page 437.
// Absolute names, drive names, ".." components and undecodable names are refused.
MemberPath ResolveMemberPath(const ZipMember& member);

// Unpacks a member and hands its bytes to the sink in chunks; the whole member has been
// checked against its size and CRC only when this returns.
using ChunkSink = std::function<void(const unsigned char* data, std::size_t size)>;
void ReadMemberData(std::istream& archive, const ZipMember& member, const ChunkSink& sink);

}  // namespace talvoren
