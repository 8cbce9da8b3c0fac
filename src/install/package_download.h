// Fetching a game package over HTTPS and re-checking a package kept on disk.
#pragma once

#include <atomic>
#include <filesystem>

#include "catalog/game_package.h"
#include "install/install_progress.h"

namespace talvoren {

// Downloads entry.url into target (truncated first), hashing while it streams and resuming
// with a byte range when a connection breaks; up to four attempts. Returns only when target
// holds exactly entry.packageSize bytes whose SHA-256 is entry.sha256. Every failure,
// cancellation included, throws std::runtime_error("game package"). Progress: 0 to 99 while
// receiving, then 100 once.
void DownloadPackage(const GamePackage& entry, const std::filesystem::path& target,
                     const std::atomic<bool>& cancel, const InstallProgress& progress);

// True when file is a regular file (not a link) of exactly entry.packageSize bytes whose
// SHA-256 is entry.sha256; false otherwise, on cancellation too. Never throws for file-system
// conditions. Progress: 400 + percent.
bool VerifyPackageFile(const GamePackage& entry, const std::filesystem::path& file,
                       const std::atomic<bool>& cancel, const InstallProgress& progress);

}  // namespace talvoren
