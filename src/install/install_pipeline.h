// Turns a catalogue entry into an installed game folder: lock, kept or downloaded package,
// free space, staging, unpack, completion, ready marker, one rename into place.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "catalog/game_package.h"
#include "common/disk_space.h"
#include "install/install_progress.h"
#include "install/install_record.h"

namespace talvoren {

// Classified install failures; thrown by value and posted as negative statuses.
enum class GameInstallFailure : std::int32_t {
    NotEnoughSpace = -5,
    FolderUnavailable = -6,
    DownloadFailed = -7,
    UnpackFailed = -8,
    FinishFailed = -9,
    InstallLocked = -10,
};

// Statuses posted with WM_APP + 2 besides the percentages of each stage.
namespace InstallStatus {
inline constexpr int Requested = 0;
inline constexpr int Downloaded = 100;  // also: re-checking a kept package
inline constexpr int UnpackStarted = 101;
inline constexpr int Installed = 102;
inline constexpr int Unpacked = 300;
inline constexpr int GenericFailure = -1;
inline constexpr int Cancelled = -2;
inline constexpr int Paused = -3;  // stopped by a pause: what was downloaded is kept
}  // namespace InstallStatus

// Progress statuses are only shown; any other status ends an install.
constexpr bool IsInstallProgressStatus(int status) noexcept {
    return (status >= 0 && status <= 101) || (status >= 200 && status <= 300) ||
           (status >= 400 && status <= 499);
}

// The whole install in percent for a progress status: the download and its check the first
// half, the unpacking and the completion the second.
constexpr int OverallInstallPercent(int status) noexcept {
    if (status >= 0 && status <= 99) return status / 2;
    if (status >= 400 && status <= 499) return (status - 400) / 2;
    if (status == 100 || status == 101) return 50;
    if (status >= 200 && status <= 299) return 50 + (status - 200) / 2;
    if (status == 300) return 99;
    return 0;
}

inline constexpr std::uint64_t installFreeSpaceMargin = 268435456;  // 256 MiB

// Free bytes an install needs: what it still has to download, the unpacked game and a margin.
constexpr std::uint64_t FreeSpaceNeeded(std::uint64_t downloadBytes,
                                        std::uint64_t installSize) noexcept {
    return downloadBytes + installSize + installFreeSpaceMargin;
}

// Returns when the game is installed (or already was); throws a GameInstallFailure value or
// another exception otherwise. With `recorded`, a catalogue game's folder also gets its install
// record (installRecordName): that entry and the files the package's directory lists (manifest
// unknown when the directory cannot be read or is unsafe), on disk before the ready marker.
// Built-in games get none.
void InstallPackage(const GamePackage& entry, const std::filesystem::path& installDir,
                    const std::atomic<bool>& cancel, const InstallProgress& progress,
                    const FreeSpaceQuery& freeSpace = AvailableDiskSpace,
                    const RecordedGame* recorded = nullptr);

// Bytes of the package an earlier attempt already downloaded and the next one resumes from,
// so that a free-space figure asks only for the rest; 0 when there are none.
std::uint64_t KeptDownloadBytes(const GamePackage& entry, const std::filesystem::path& installDir);

// Copies this program's icon group 1 and version resource versionId (as version 1) into exe.
bool StampGameResources(const std::filesystem::path& exe, WORD versionId);

// The six files of the Skyline IV package layout are regular files.
bool HasSkylineIvFiles(const std::filesystem::path& payload, const std::filesystem::path& exe);

// The flagship port's runtime files, expected beside its executable.
inline constexpr const wchar_t* flagshipRuntimeFiles[] = {
    L"vcruntime140.dll", L"vcruntime140_1.dll",  L"msvcp140.dll",
    L"msvcp140_atomic_wait.dll", L"rexruntime.dll", L"rexgpu-xenos.dll",
};

// What is done with an unpacked package while the install lock is still held.
using UnpackedPackageUse = std::function<void(const std::filesystem::path& payload)>;

// Under the install folder's lock, with its dead attempts swept: the package fetched as
// InstallPackage fetches it (a kept verified package re-checked, a kept partial download
// resumed, the same digest check, the same free-space check), unpacked into a fresh staging
// folder beside the install folder and checked to hold no link, with the same statuses up to
// Unpacked; then `use` gets the unpacked folder. The staging folder goes afterwards, and the
// kept package too once `use` returned. Throws GameInstallFailure values as InstallPackage does;
// what `use` throws passes through. The install folder itself is never touched here.
void UseUnpackedPackage(const GamePackage& entry, const std::filesystem::path& installDir,
                        const std::atomic<bool>& cancel, const InstallProgress& progress,
                        const FreeSpaceQuery& freeSpace, const UnpackedPackageUse& use);

}  // namespace talvoren

