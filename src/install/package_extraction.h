// Unpacking a verified package with the system archive tool, run hidden in the destination.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "install/install_progress.h"

namespace talvoren {

// Bytes the process has written so far; false when they cannot be read.
using WrittenBytesReader = std::function<bool(HANDLE process, std::uint64_t& written)>;

// The process's own write-transfer count (GetProcessIoCounters).
bool ReadProcessWrittenBytes(HANDLE process, std::uint64_t& written);

// How the archive tool is watched. The defaults are the product's; tests shorten the stall
// limit, feed a counter of their own and run a tool of their own.
struct ExtractionWatch {
    WrittenBytesReader writtenBytes = ReadProcessWrittenBytes;
    std::chrono::milliseconds stallLimit{300000};
    std::filesystem::path tool;  // empty: "tar.exe" in the system folder
};

// Runs `"tar.exe" -xf "archive"` in `destination` and reports 201..299 as the tool's written
// bytes approach `expected` (nothing when it is 0). Returns when the tool ended with exit code
// 0 and no cancel was asked; otherwise throws std::runtime_error("game package"). A tool
// that writes nothing for the stall limit, or a cancel, ends the tool.
void ExtractPackage(const std::filesystem::path& archive, const std::filesystem::path& destination,
                    const std::atomic<bool>& cancel, std::uint64_t expected,
                    const InstallProgress& progress);
void ExtractPackage(const std::filesystem::path& archive, const std::filesystem::path& destination,
                    const std::atomic<bool>& cancel, std::uint64_t expected,
                    const InstallProgress& progress, const ExtractionWatch& watch);

}  // namespace talvoren
