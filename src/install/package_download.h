// Fetching a game package over HTTPS and re-checking a package kept on disk.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "catalog/game_package.h"
#include "install/install_progress.h"

namespace talvoren {

// Downloads entry.url into target (truncated first), hashing while it streams and resuming
// with a byte range when a connection breaks; up to four attempts. Returns only when target
// holds exactly entry.packageSize bytes whose SHA-256 is entry.sha256. Every failure,
// cancellation included, throws std::runtime_error("game package"). Progress: 0 to 99 while
// receiving, then 100 once the package is whole and checked (never on a failure).
void DownloadPackage(const GamePackage& entry, const std::filesystem::path& target,
                     const std::atomic<bool>& cancel, const InstallProgress& progress);

// Where a download keeps its bytes between calls, beside a record of the package they are part
// of (its url, size and digest).
struct ResumableDownload {
    std::filesystem::path file;
    std::filesystem::path record;
};

inline constexpr std::string_view partialRecordHeader = "TALVOREN partial package 1";

// The record's exact bytes for an entry: a header line, then url, size and digest, one a line.
std::string PartialRecordText(const GamePackage& entry);

// How many bytes of partial.file a download of entry would keep: its length when the record
// names this entry exactly and the file is no longer than the package; otherwise 0.
std::uint64_t ResumableBytes(const GamePackage& entry, const ResumableDownload& partial);

// DownloadPackage into partial.file, which survives every failure, cancel, exit or kill. Bytes
// kept for this entry (ResumableBytes) are hashed first, reported as download progress, and the
// rest is asked for with a Range; anything else there is discarded first. When the server
// ignores that first Range (200) the whole package is taken from byte 0, and a resumed
// download whose digest does not match is fetched again whole, once, within the call: the kept
// bytes never decide the result. A whole package with a wrong digest is emptied. Returns only
// when partial.file holds exactly the package.
void ResumePackageDownload(const GamePackage& entry, const ResumableDownload& partial,
                           const std::atomic<bool>& cancel, const InstallProgress& progress);

// True when file is a regular file (not a link) of exactly entry.packageSize bytes whose
// SHA-256 is entry.sha256; false otherwise, on cancellation too. Never throws for file-system
// conditions. Progress: 400 + percent.
bool VerifyPackageFile(const GamePackage& entry, const std::filesystem::path& file,
                       const std::atomic<bool>& cancel, const InstallProgress& progress);

}  // namespace talvoren
