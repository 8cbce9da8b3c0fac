// The central directory of a game package (a ZIP archive): what each member is called, how
// large it unpacks and its CRC-32, read without touching any member's data. Plain C++ over a
// positioned reader with no Win32 types, so that it also builds natively and can be fuzzed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "install/install_record.h"
#include "install/positioned_reader.h"

namespace talvoren {

// A larger directory is refused rather than read into memory.
inline constexpr std::uint64_t zipDirectoryMaxBytes = 67108864;  // 64 MiB

struct ZipDirectoryMember {
    std::string name;  // UTF-8 bytes as stored: flagged UTF-8 (bit 11), or else ASCII only
    std::uint64_t size = 0;  // unpacked
    std::uint32_t crc32 = 0;
    bool isFolder = false;  // the name ends with "/"
};

// The members in directory order, or nothing when the directory is damaged, spans disks,
// lists more than installRecordMaxFiles members, is larger than zipDirectoryMaxBytes, points
// anywhere past the file's end, or holds a name that is not what its flag says.
// End records are looked for in the last 64 KiB + 22 bytes; ZIP64 records are followed when a
// field of the end record is saturated.
std::optional<std::vector<ZipDirectoryMember>> ReadZipDirectory(const PositionedReader& file,
                                                                std::uint64_t fileSize);

// The files the members unpack to ("\" separators): folders left out, names with "\" read as
// "/" and a leading "./" dropped. Nothing when any name (folders' too) is not a contained
// relative path or two files share one path once ASCII case is folded.
std::optional<std::vector<InstalledFile>> ManifestFromZip(
    const std::vector<ZipDirectoryMember>& members);

}  // namespace talvoren
