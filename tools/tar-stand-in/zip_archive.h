// Reading ZIP archives from a seekable byte stream: the central directory, safe member paths,
// the whole-archive checks done before anything is written, and member data checked against
// their sizes and CRCs. Plain C++ over bytes and zlib, so that it also builds natively.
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

// The central directory's records and where it starts: every member's header and data lie
// before it.
struct ZipDirectory {
    std::vector<ZipMember> members;  // in the directory's order
    std::uint64_t offset = 0;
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
ZipDirectory ReadZipDirectory(std::istream& archive);

// Names flagged as UTF-8 (bit 11) are decoded as UTF-8, all others as code page 437.
// Absolute names, drive names, ".." components, Windows device names in any component
// ("CON", "nul.txt", "Aux .dat", "COM1", "LPT¹", "CONIN$") and undecodable names are
// refused.
MemberPath ResolveMemberPath(const ZipMember& member);

// A member and where it lands; `member` points into the directory that was planned.
struct PlannedMember {
    const ZipMember* member = nullptr;
    MemberPath path;
};

// Checks the whole archive before its first member is written, and refuses it on the first
// fault found: any member ResolveMemberPath refuses; two members landing on the same path once
// names are compared as Windows does (case folded, trailing dots and spaces dropped), except
// two folders; a file where another member needs a folder; a member whose header and data
// overlap another member's or the central directory. Reads every member's local header.
std::vector<PlannedMember> PlanExtraction(std::istream& archive, const ZipDirectory& directory);

// Unpacks a member and hands its bytes to the sink in chunks; the whole member has been
// checked against its size and CRC only when this returns.
using ChunkSink = std::function<void(const unsigned char* data, std::size_t size)>;
void ReadMemberData(std::istream& archive, const ZipMember& member, const ChunkSink& sink);

}  // namespace talvoren
