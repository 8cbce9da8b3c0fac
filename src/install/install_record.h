// What an install remembers beside its game: the catalogue entry as the client verified it and
// the files the package put there. Written at install, before the ready marker; read back by the
// library (games the catalogue no longer lists), by updates and by file verification. Read back
// it is outside input (the disk can be edited): plain C++ over bytes with no Win32 types, parsed
// strictly and bounded, so that it also builds natively and can be fuzzed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvoren {

inline constexpr std::wstring_view installRecordName = L".talvo-install";
inline constexpr std::string_view installRecordHeader = "TALVOREN-INSTALL-1";
inline constexpr std::size_t installRecordMaxBytes = 33554432;  // 32 MiB
inline constexpr std::size_t installRecordMaxFiles = 200000;
inline constexpr std::size_t installRecordMaxPathChars = 1024;  // UTF-16 units of one path

// The catalogue entry an install came from, as the client checked it.
struct RecordedGame {
    std::wstring id;
    std::wstring title;
    std::wstring version;
    std::wstring program;  // the entry's program, relative to the install folder, "/" or "\"
    std::wstring sha256;   // the package's digest, 64 lowercase hexadecimal characters
    std::uint64_t packageSize = 0;
    std::uint64_t installSize = 0;
    std::vector<std::wstring> languages;
    std::string coverField;  // the catalogue's cover field as it came, or empty
};

// One file the package installed.
struct InstalledFile {
    std::wstring path;  // relative to the install folder, "\" between components
    std::uint64_t size = 0;
    std::uint32_t crc32 = 0;  // of the file's bytes, as the package's directory gives it
};

struct InstallRecord {
    RecordedGame game;
    // The package's files; empty with manifestKnown false when the package's directory could not
    // be read (the install stands, only verification is unavailable).
    bool manifestKnown = false;
    std::vector<InstalledFile> files;
};

// A relative path that stays inside the folder it is joined to: components separated by "/" or
// "\", none empty, "." or "..", no drive, root, colon (stream), control character, or a trailing
// dot or space (Windows would drop it); at most installRecordMaxPathChars.
// Also refused: a character Windows refuses in names (< > " | ? *) and a component that names a
// device (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9, LPT0-9 and their superscript-digit
// forms), whatever its case, extension or spaces before the extension.
bool IsContainedRelativePath(std::wstring_view path) noexcept;

// The record's bytes; paths are written with "/". Files are written only when manifestKnown.
// Nothing is checked here: a writer parses the result back before trusting it to disk.
std::string SerializeInstallRecord(const InstallRecord& record);

// The record in these bytes, or nothing when any part of it is not exactly as written.
// Files come back with "\" between components; the program as the record writes it, with "/"
// (the catalogue's spelling). Two files whose paths differ only in ASCII case are refused.
std::optional<InstallRecord> ParseInstallRecord(std::string_view bytes);

}  // namespace talvoren
