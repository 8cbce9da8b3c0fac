/*
 * Reads a ZIP archive's central directory and turns it into a list of files to expect on disk.
 * ReadZipDirectory finds the end record from the back of the file, settles where the directory
 * lies, with or without ZIP64 records, loads it whole and parses it record by record.
 * ManifestFromZip then turns the member names into contained Windows paths. One inconsistency
 * refuses the whole archive, so callers never get a partial list.
 */
#include "install/zip_directory.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "common/text_encoding.h"

namespace talvoren {
namespace {

constexpr std::uint32_t endSignature = 0x06054B50;
constexpr std::uint32_t zip64EndSignature = 0x06064B50;
constexpr std::uint32_t zip64LocatorSignature = 0x07064B50;
constexpr std::uint32_t centralSignature = 0x02014B50;
constexpr std::size_t endSize = 22;
constexpr std::size_t zip64EndSize = 56;
constexpr std::size_t zip64LocatorSize = 20;
constexpr std::size_t centralSize = 46;
constexpr std::size_t localHeaderSize = 30;
// The comment length is a 16-bit field, which bounds how far back the end record can start.
constexpr std::uint64_t maxCommentBytes = 65535;
constexpr std::uint16_t zip64ExtraId = 0x0001;
constexpr std::uint16_t utf8NameFlag = 0x0800;
// A field holding all ones says that its real value is in the ZIP64 data.
constexpr std::uint16_t saturated16 = 0xFFFF;
constexpr std::uint32_t saturated32 = 0xFFFFFFFF;

// ZIP fields are little-endian and may sit at odd addresses, so they are put together byte by
// byte.
std::uint16_t Read16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::uint32_t Read32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint64_t Read64(const unsigned char* p) {
    return static_cast<std::uint64_t>(Read32(p)) | static_cast<std::uint64_t>(Read32(p + 4)) << 32;
}

// Where the central directory is and how many records it holds.
struct DirectoryPlace {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t count = 0;
    std::uint64_t end = 0;  // the first end record after it: the directory must stop there
};

// The end record whose comment reaches exactly to the file's end, searching backwards: a
// comment may itself hold the signature's bytes, a real end record's comment never runs short.
std::optional<std::uint64_t> FindEndRecord(const PositionedReader& file, std::uint64_t fileSize,
                                           std::vector<unsigned char>& tail) {
    if (fileSize < endSize) return std::nullopt;
    const std::uint64_t tailSize = std::min<std::uint64_t>(fileSize, endSize + maxCommentBytes);
    const std::uint64_t tailStart = fileSize - tailSize;
    tail.resize(static_cast<std::size_t>(tailSize));
    if (!file.ReadAt(tailStart, tail.data(), tail.size())) return std::nullopt;
    // The test decrements `at` before the body runs, so the first position tried is the last where
    // a whole record fits: 78 for a tail of 100 bytes. Position 0 is tried too.
    for (std::size_t at = tail.size() - endSize + 1; at-- > 0;) {
        if (Read32(&tail[at]) == endSignature &&
            at + endSize + Read16(&tail[at + 20]) == tail.size()) {
            return tailStart + at;
        }
    }
    return std::nullopt;
}

// The ZIP64 end record named by the locator just before the end record.
std::optional<DirectoryPlace> Zip64Place(const PositionedReader& file, std::uint64_t endAt) {
    // Also keeps the two subtractions below, of the locator size and of the record size, from
    // wrapping under zero.
    if (endAt < zip64LocatorSize + zip64EndSize) return std::nullopt;
    const std::uint64_t locatorAt = endAt - zip64LocatorSize;
    unsigned char locator[zip64LocatorSize];
    if (!file.ReadAt(locatorAt, locator, sizeof locator) ||
        Read32(locator) != zip64LocatorSignature || Read32(locator + 4) != 0 ||
        Read32(locator + 16) != 1) {
        return std::nullopt;
    }
    const std::uint64_t recordAt = Read64(locator + 8);
    // The record must end at or before the locator, so a made-up offset cannot point into the
    // locator or past it.
    if (recordAt > locatorAt - zip64EndSize) return std::nullopt;
    unsigned char record[zip64EndSize];
    // The size field at +4 leaves out the record's first 12 bytes, so a plain 56-byte record says
    // 44. A larger one is accepted as long as it still ends before the locator. Both disk numbers
    // must be 0 and both member counts equal, as the archive is a single file.
    if (!file.ReadAt(recordAt, record, sizeof record) || Read32(record) != zip64EndSignature ||
        Read64(record + 4) < zip64EndSize - 12 ||
        Read64(record + 4) > locatorAt - recordAt - 12 || Read32(record + 16) != 0 ||
        Read32(record + 20) != 0 || Read64(record + 24) != Read64(record + 32)) {
        return std::nullopt;
    }
    return DirectoryPlace{Read64(record + 48), Read64(record + 40), Read64(record + 32), recordAt};
}

std::optional<DirectoryPlace> LocateDirectory(const PositionedReader& file,
                                              std::uint64_t fileSize) {
    std::vector<unsigned char> tail;
    const auto endAt = FindEndRecord(file, fileSize, tail);
    if (!endAt) return std::nullopt;
    // Turns the file offset back into an index in the tail, which holds only the file's last
    // bytes.
    const unsigned char* end = &tail[static_cast<std::size_t>(*endAt - (fileSize - tail.size()))];
    const std::uint16_t disk = Read16(end + 4), directoryDisk = Read16(end + 6);
    const std::uint16_t countHere = Read16(end + 8), count = Read16(end + 10);
    const std::uint32_t size = Read32(end + 12), offset = Read32(end + 16);
    std::optional<DirectoryPlace> place;
    // One saturated field is enough to take every value from the ZIP64 record. If that record is
    // missing or bad, `place` stays empty and the archive is refused below.
    if (disk == saturated16 || directoryDisk == saturated16 || countHere == saturated16 ||
        count == saturated16 || size == saturated32 || offset == saturated32) {
        place = Zip64Place(file, *endAt);
    } else if (disk == 0 && directoryDisk == 0 && countHere == count) {
        place = DirectoryPlace{offset, size, count, *endAt};
        // Some writers add the ZIP64 records without needing them: the directory then ends
        // at that record, which must say the same.
        if (const auto zip64 = Zip64Place(file, *endAt)) {
            if (zip64->offset != offset || zip64->size != size || zip64->count != count) {
                return std::nullopt;
            }
            place->end = zip64->end;
        }
    }
    // The directory must fill the space up to its end record exactly, so bytes put before an
    // archive without correcting its offsets make it fail here. The offset is compared first so
    // that the subtraction cannot wrap. A record takes at least 46 bytes, so a directory of 100
    // bytes can claim 2 members at most; this also bounds the memory reserved from the count.
    if (!place || place->offset > place->end || place->size != place->end - place->offset ||
        place->size > zipDirectoryMaxBytes || place->count > installRecordMaxFiles ||
        place->count > place->size / centralSize) {
        return std::nullopt;
    }
    return place;
}

// The sizes and offset a record saturated, from its ZIP64 extra field, in the fixed order.
bool ApplyZip64Extra(std::string_view extra, std::uint64_t& size, std::uint64_t& compressed,
                     std::uint64_t& offset) {
    // Worked out before the loop, which overwrites the saturated values it depends on.
    const bool needed = size == saturated32 || compressed == saturated32 || offset == saturated32;
    bool found = false;
    while (!extra.empty()) {
        if (extra.size() < 4) return false;
        const auto* p = reinterpret_cast<const unsigned char*>(extra.data());
        const std::uint16_t id = Read16(p), length = Read16(p + 2);
        if (extra.size() - 4 < length) return false;
        std::string_view data = extra.substr(4, length);
        extra.remove_prefix(4u + length);
        if (id != zip64ExtraId) continue;
        // A second ZIP64 field would leave two answers for one value, so it is refused.
        if (found) return false;
        found = true;
        // Only saturated fields have a value in the extra data, packed without gaps. If just the
        // offset is saturated, the first 8 bytes are the offset; if size and offset are, the size
        // comes first and the offset follows.
        for (std::uint64_t* field : {&size, &compressed, &offset}) {
            if (*field != saturated32) continue;
            if (data.size() < 8) return false;
            *field = Read64(reinterpret_cast<const unsigned char*>(data.data()));
            data.remove_prefix(8);
        }
    }
    // A ZIP64 field that nothing needed is accepted; a saturated value with no such field is not.
    return found || !needed;
}

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// One central record at `at`; `at` moves past it.
std::optional<ZipDirectoryMember> ReadRecord(std::string_view directory, std::size_t& at,
                                             std::uint64_t directoryOffset) {
    // `at` never passes the directory's end, because it advances only by a length already checked,
    // so this subtraction cannot wrap.
    if (directory.size() - at < centralSize) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(directory.data() + at);
    if (Read32(p) != centralSignature) return std::nullopt;
    const std::uint16_t flags = Read16(p + 8);
    const std::uint16_t nameLength = Read16(p + 28), extraLength = Read16(p + 30);
    const std::uint16_t commentLength = Read16(p + 32), startDisk = Read16(p + 34);
    const std::size_t whole = centralSize + nameLength + extraLength + commentLength;
    if (directory.size() - at < whole || nameLength == 0 || startDisk != 0) return std::nullopt;
    std::uint64_t compressed = Read32(p + 20), size = Read32(p + 24), offset = Read32(p + 42);
    const std::string_view name = directory.substr(at + centralSize, nameLength);
    const std::string_view extra = directory.substr(at + centralSize + nameLength, extraLength);
    if (!ApplyZip64Extra(extra, size, compressed, offset)) return std::nullopt;
    // Every member's header and data lie before the directory.
    if (offset > directoryOffset || directoryOffset - offset < localHeaderSize ||
        compressed > directoryOffset - offset - localHeaderSize) {
        return std::nullopt;
    }
    // Without the flag the encoding of a byte above 0x7F is not known, so such a name is refused
    // rather than guessed.
    if ((flags & utf8NameFlag) != 0 ? !DecodeUtf8(name) : !IsAscii(name)) return std::nullopt;
    at += whole;
    return ZipDirectoryMember{std::string(name), size, Read32(p + 16), name.back() == '/'};
}

// A member's name as a path with "\" separators, or nothing when it is not contained.
std::optional<std::wstring> MemberPath(std::string_view name) {
    std::string text(name);
    // Separators are unified before the containment check, so it judges the same path that is
    // returned. The name ".\a\b" becomes "./a/b", then "a/b", and comes back as "a\b".
    std::replace(text.begin(), text.end(), '\\', '/');
    if (text.starts_with("./")) text.erase(0, 2);
    auto path = DecodeUtf8(text);
    if (!path || !IsContainedRelativePath(*path)) return std::nullopt;
    std::replace(path->begin(), path->end(), L'/', L'\\');
    return path;
}

}  // namespace

std::optional<std::vector<ZipDirectoryMember>> ReadZipDirectory(const PositionedReader& file,
                                                                std::uint64_t fileSize) {
    const auto place = LocateDirectory(file, fileSize);
    if (!place) return std::nullopt;
    std::string directory(static_cast<std::size_t>(place->size), '\0');
    // An empty archive has a directory of 0 bytes: nothing is read and the member list is empty.
    if (!directory.empty() && !file.ReadAt(place->offset, directory.data(), directory.size())) {
        return std::nullopt;
    }
    std::vector<ZipDirectoryMember> members;
    members.reserve(static_cast<std::size_t>(place->count));
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < place->count; ++i) {
        auto member = ReadRecord(directory, at, place->offset);
        if (!member) return std::nullopt;
        members.push_back(std::move(*member));
    }
    // Bytes left over mean that the count and the size disagree, so the list may be incomplete.
    if (at != directory.size()) return std::nullopt;
    return members;
}

std::optional<std::vector<InstalledFile>> ManifestFromZip(
    const std::vector<ZipDirectoryMember>& members) {
    std::vector<InstalledFile> files;
    std::unordered_set<std::wstring> seen;
    for (const ZipDirectoryMember& member : members) {
        std::string_view name = member.name;
        if (member.isFolder) {
            // The trailing "/" goes first, so that a folder's name passes through the same path
            // check as a file's.
            name.remove_suffix(1);
            // The archive's own root, as some writers list it.
            if (name.empty() || name == ".") continue;
        }
        auto path = MemberPath(name);
        if (!path) return std::nullopt;
        if (member.isFolder) continue;
        // Only the key is folded; the manifest keeps the path's own case. "Data\A.bin" and
        // "data\a.bin" give one key, and the second refuses the archive.
        std::wstring key = *path;
        std::transform(key.begin(), key.end(), key.begin(),
                       [](wchar_t c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; });
        if (!seen.insert(std::move(key)).second) return std::nullopt;
        files.push_back({std::move(*path), member.size, member.crc32});
    }
    return files;
}

}  // namespace talvoren
