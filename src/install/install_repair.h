// Repairing an installed game: the files a verification found damaged or missing are taken
// again from the game's package and put back in place, one by one; nothing else in the folder
// (settings, saves, anything the player added) is touched.
#pragma once

#include <atomic>
#include <filesystem>

#include "catalog/game_package.h"
#include "common/disk_space.h"
#include "install/file_verification.h"
#include "install/install_progress.h"
#include "install/install_record.h"

namespace talvoren {

// Under the install lock, as an install: the package fetched again (a kept verified package or
// a kept partial download reused, the same digest check), unpacked into a staging folder beside
// the install folder, then each damaged or missing file of `found` copied from it to a
// temporary name beside its place (missing folders made) and moved over its place in one
// step; the replaced files are checked against the record's sizes and CRC-32s, and the staging
// folder and the kept package removed. Statuses as an install posts them (download 0..99, 100,
// 101, unpack 200..299, 300); as with InstallPackage, Installed is the caller's to post once
// this returns. Throws GameInstallFailure values: FolderUnavailable (no plain install folder),
// InstallLocked, NotEnoughSpace, DownloadFailed, UnpackFailed, and FinishFailed when the files
// cannot be replaced (or the record knows no file list, names another package than `entry`, or
// does not list a file of `found`): nothing is then downloaded. With nothing damaged or
// missing it returns at once.
void RepairInstall(const GamePackage& entry, const std::filesystem::path& installDir,
                   const InstallRecord& record, const VerificationReport& found,
                   const std::atomic<bool>& cancel, const InstallProgress& progress,
                   const FreeSpaceQuery& freeSpace = AvailableDiskSpace);

}  // namespace talvoren
