#include "install/install_pipeline.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "common/file_checks.h"
#include "common/file_copy.h"
#include "common/link_safe_tree.h"
#include "common/unique_handle.h"
#include "install/flagship_content.h"
#include "install/install_layout.h"
#include "install/install_record.h"
#include "install/package_download.h"
#include "install/package_extraction.h"
#include "install/zip_directory.h"

namespace talvoren {
namespace fs = std::filesystem;
namespace {

constexpr WORD englishUnitedStates = 1033;

// Bounds the retries of file operations that another process blocks for a moment.
constexpr int transientAttempts = 40;
constexpr DWORD transientPauseMs = 50;

[[noreturn]] void Refuse() { throw std::runtime_error("game package"); }

// The lock file beside the install folder, held open without sharing for the whole attempt.
UniqueKernelHandle LockInstallFolder(const fs::path& lockFile) {
    UniqueKernelHandle lock(CreateFileW(lockFile.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!lock) throw GameInstallFailure::InstallLocked;
    return lock;
}

// Staging folder beside the install folder, named after it and a fresh GUID so that a later
// install of the same game knows it for a dead attempt's; removed when it goes.
class StagingFolder {
public:
    explicit StagingFolder(const fs::path& installDir) {
        const std::wstring guid = NewGuidText();
        if (guid.empty()) Refuse();
        path_ = WorkFolderPath(installDir, stagingInfix, guid);
        if (!CreateDirectoryW(path_.c_str(), nullptr)) Refuse();  // an existing folder is not ours
    }
    // The archive tool's working folder can stay held for a moment after it ended (see
    // MoveFolderIntoPlace), so removal is retried briefly; a folder that still cannot be
    // removed is left for the next install's sweep.
    ~StagingFolder() {
        for (int attempt = 0; attempt < transientAttempts; ++attempt) {
            if (DeleteTreeNoFollow(path_)) return;
            Sleep(transientPauseMs);
        }
    }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Removes what dead attempts of this game left: staging folders of installs that were killed
// and folders an interrupted uninstall moved aside. Only under the lock, so that no live install's staging folder is touched. A folder that
// cannot be removed waits for the next sweep. A catalogue game's folder holds only its own
// versions, so partial downloads of its other versions go too; the built-in games share theirs.
void SweepLeftovers(const GamePackage& entry, const fs::path& installDir) {
    for (const fs::path& folder : WorkFoldersOf(installDir)) DeleteTreeNoFollow(folder);
    if (entry.fromCatalog) RemovePartialDownloadsIn(installDir.parent_path(), installDir);
}

bool HasLeftovers(const fs::path& installDir) {
    return PathExists(VerifiedPackagePath(installDir)) ||
           PathExists(PartialPackagePath(installDir)) ||
           PathExists(PartialRecordPath(installDir)) || !WorkFoldersOf(installDir).empty();
}

// Once the game is installed, no download of it is needed any more either.
void RemoveLeftoversOfInstalledGame(const GamePackage& entry, const fs::path& installDir) {
    SweepLeftovers(entry, installDir);
    DeleteEntryNoFollow(VerifiedPackagePath(installDir));
    DiscardPartialDownload(installDir);
}

// An installed game needs no write access, so the lock is only tried when a killed attempt
// left something behind (a kill between the final rename and the package's deletion keeps
// the package); when the lock cannot be had, the tidying waits for another time.
void TidyInstalledGame(const GamePackage& entry, const fs::path& installDir) {
    if (!HasLeftovers(installDir)) return;
    const UniqueKernelHandle lock(CreateFileW(InstallLockPath(installDir).c_str(),
                                              GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (lock) RemoveLeftoversOfInstalledGame(entry, installDir);
}

[[noreturn]] void FolderFailure(const fs::path& folder, const InstallProgress& progress) {
    progress.FailureSeen({.folder = folder});
    throw GameInstallFailure::FolderUnavailable;
}

// Re-checks a package that an earlier attempt kept; deletes it when it does not verify.
bool ReuseKeptPackage(const GamePackage& entry, const fs::path& kept,
                      const std::atomic<bool>& cancel, const InstallProgress& progress) {
    std::error_code ec;
    const fs::file_status status = fs::status(kept, ec);
    if (ec || status.type() == fs::file_type::not_found) return false;
    progress(InstallStatus::Downloaded);
    const bool reusable = VerifyPackageFile(entry, kept, cancel, progress);
    if (cancel) throw GameInstallFailure::DownloadFailed;
    if (!reusable && !DeleteEntryNoFollow(kept)) FolderFailure(kept.parent_path(), progress);
    return reusable;
}

ResumableDownload PartialDownloadOf(const fs::path& installDir) {
    return {PartialPackagePath(installDir), PartialRecordPath(installDir)};
}

// Downloads, resuming what an earlier attempt kept, and makes the result the kept package.
void DownloadKeptPackage(const GamePackage& entry, const fs::path& installDir,
                         const std::atomic<bool>& cancel, const InstallProgress& progress) {
    const ResumableDownload partial = PartialDownloadOf(installDir);
    try {
        ResumePackageDownload(entry, partial, cancel, progress);
    } catch (...) {
        throw GameInstallFailure::DownloadFailed;
    }
    if (!MoveFileExW(partial.file.c_str(), VerifiedPackagePath(installDir).c_str(),
                     MOVEFILE_COPY_ALLOWED | MOVEFILE_REPLACE_EXISTING)) {
        FolderFailure(installDir.parent_path(), progress);
    }
    DeleteEntryNoFollow(partial.record);
}

void CheckFreeSpace(const GamePackage& entry, const fs::path& installDir, bool reusable,
                    const FreeSpaceQuery& freeSpace, const InstallProgress& progress) {
    const fs::path folder = installDir.parent_path();
    const std::optional<std::uint64_t> available = freeSpace(folder);
    if (!available) FolderFailure(folder, progress);
    // Bytes an earlier attempt kept are not asked for again.
    const std::uint64_t download =
        reusable ? 0 : entry.packageSize - KeptDownloadBytes(entry, installDir);
    const std::uint64_t needed = FreeSpaceNeeded(download, entry.installSize);
    if (*available < needed) {
        progress.FailureSeen({.folder = folder, .bytesNeeded = needed, .bytesFree = *available});
        throw GameInstallFailure::NotEnoughSpace;
    }
}

// The Win32 error behind an exception of a failing step, when it carries one.
int SystemErrorOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::system_error& error) {
        return error.code().category() == std::system_category() ? error.code().value() : 0;
    } catch (...) {
        return 0;
    }
}

void ThrowIfFailed(DWORD error) {
    if (error != ERROR_SUCCESS) {
        throw std::system_error(static_cast<int>(error), std::system_category(), "game package");
    }
}

// Created (or emptied) and on disk before the call returns.
void WriteEmptyFile(const fs::path& file) {
    const UniqueKernelHandle out(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr,
                                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out || !FlushFileBuffers(out.get())) Refuse();
}

// Every unpacked file must be plain and on disk before the ready marker is written: a link
// would let later steps (restoring settings, deleting the staging folder) reach outside the
// game, and a power cut must never leave a folder marked ready with data still in the cache.
// Flushing each file once is the cheapest way an unprivileged process has; a whole-volume
// flush needs administrator rights.
void SealUnpackedFiles(const fs::path& payload) {
    if (CheckPlainTree(payload, TreeWalk::FlushFiles) != TreeFault::None) Refuse();
}

void CopyDurably(const fs::path& from, const fs::path& to) {
    ThrowIfFailed(CopyFileOver(from, to));
    if (!FlushFileToDisk(to)) Refuse();
}

// Settings and saves kept from an earlier uninstall replace the packaged ones.
void RestoreKeptSettings(const fs::path& keepFolder, const fs::path& exeFolder) {
    for (const std::wstring_view name : keptFlagshipSettingsFiles) {
        std::error_code ec;
        const fs::file_status status = fs::status(keepFolder / name, ec);
        if (ec && status.type() != fs::file_type::not_found) {
            throw fs::filesystem_error("settings", keepFolder / name, ec);
        }
        if (fs::is_regular_file(status)) {
            CopyDurably(keepFolder / name, exeFolder / name);
        }
    }
    std::error_code ec;
    const fs::file_status saves = fs::status(keepFolder / L"saves", ec);
    if (ec && saves.type() != fs::file_type::not_found) {
        throw fs::filesystem_error("saves", keepFolder / L"saves", ec);
    }
    if (fs::is_directory(saves)) {
        ThrowIfFailed(CopyFolderOver(keepFolder / L"saves", exeFolder / L"saves"));
        if (CheckPlainTree(exeFolder / L"saves", TreeWalk::FlushFiles) != TreeFault::None) {
            Refuse();
        }
    }
}

void CheckFlagshipFiles(const fs::path& exe) {
    const fs::path folder = exe.parent_path();
    for (const wchar_t* name : flagshipRuntimeFiles) {
        if (!IsRegularFile(folder / name)) Refuse();
    }
    if (!IsGameFolder(folder / L"game")) Refuse();
    if (!StampGameResources(exe, 2) || !FlushFileToDisk(exe)) Refuse();
}

// One rename moves the finished folder into place. A handle that another process still holds
// inside it (the archive tool's working folder just after it ended, a virus scanner, an
// indexer) fails the rename with a sharing violation for a moment, so those are retried
// briefly.
void MoveFolderIntoPlace(const fs::path& from, const fs::path& to) {
    for (int attempt = 1;; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(), 0)) return;
        const DWORD error = GetLastError();
        const bool transient = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
        if (!transient || attempt == transientAttempts) {
            throw std::system_error(static_cast<int>(error), std::system_category(),
                                    "game package");
        }
        Sleep(transientPauseMs);
    }
}

// One open package read only at explicit offsets, for its ZIP directory.
class PackageFile {
public:
    explicit PackageFile(const fs::path& file)
        : handle_(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr)) {}

    std::optional<std::uint64_t> Size() const {
        LARGE_INTEGER size{};
        if (!handle_ || !GetFileSizeEx(handle_.get(), &size)) return std::nullopt;
        return static_cast<std::uint64_t>(size.QuadPart);
    }

    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const {
        auto* bytes = static_cast<unsigned char*>(buffer);
        while (size > 0) {  // a 64 MiB directory is read in pieces of at most 16 MiB
            const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size, 16777216));
            OVERLAPPED at{};
            at.Offset = static_cast<DWORD>(offset);
            at.OffsetHigh = static_cast<DWORD>(offset >> 32);
            DWORD transferred = 0;
            if (!ReadFile(handle_.get(), bytes, piece, &transferred, &at) || transferred != piece) {
                return false;
            }
            bytes += piece, offset += piece, size -= piece;
        }
        return true;
    }

private:
    UniqueKernelHandle handle_;
};

// The files the verified package lists in its directory; nothing when it cannot be read or
// names anything unsafe. The archive tool decides alone what it can unpack, so this never
// fails the install.
std::optional<std::vector<InstalledFile>> PackageManifest(const fs::path& package) noexcept {
    try {
        const PackageFile file(package);
        const std::optional<std::uint64_t> size = file.Size();
        if (!size) return std::nullopt;
        const auto members = ReadZipDirectory(ReaderOver(file), *size);
        return members ? ManifestFromZip(*members) : std::nullopt;
    } catch (...) {  // a directory too large for the memory left
        return std::nullopt;
    }
}

// Written and flushed before the ready marker, so that a folder marked ready always has the
// record it was installed with. A record that would not read back is never written.
void WriteInstallRecord(const fs::path& payload, const InstallRecord& record) {
    const std::string bytes = SerializeInstallRecord(record);
    if (!ParseInstallRecord(bytes)) Refuse();
    const UniqueKernelHandle out(CreateFileW((payload / installRecordName).c_str(), GENERIC_WRITE,
                                             0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                             nullptr));
    if (!out) Refuse();
    DWORD written = 0;  // at most installRecordMaxBytes: one write
    if (!WriteFile(out.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size() || !FlushFileBuffers(out.get())) {
        Refuse();
    }
}

// Checks and completes the unpacked files, marks them ready and moves them into place.
void CompleteInstall(const GamePackage& entry, const fs::path& installDir,
                     const fs::path& staging, const fs::path& kept,
                     const std::atomic<bool>& cancel, const InstallRecord* record) {
    const fs::path payload = staging / L"payload";
    const fs::path exe = GameExecutable(entry, payload);
    if (!IsRegularNonLinkFile(exe)) Refuse();
    if (entry.fromCatalog && entry.id == skylineIvId && !HasSkylineIvFiles(payload, exe)) {
        Refuse();
    }
    if (entry.id == flagshipId) CheckFlagshipFiles(exe);
    if (entry.portableLayout) {
        WriteEmptyFile(exe.parent_path() / L"portable.txt");
        RestoreKeptSettings(KeptFlagshipSettingsFolder(installDir), exe.parent_path());
    }
    if (record != nullptr) WriteInstallRecord(payload, *record);
    WriteEmptyFile(payload / readyMarkerName);
    if (cancel) Refuse();
    MoveFolderIntoPlace(payload, installDir);
    DeleteEntryNoFollow(kept);  // if it stays, the next install removes it
}

}  // namespace

void InstallPackage(const GamePackage& entry, const fs::path& installDir,
                    const std::atomic<bool>& cancel, const InstallProgress& progress,
                    const FreeSpaceQuery& freeSpace, const RecordedGame* recorded) {
    if (IsInstalled(entry, installDir)) {
        TidyInstalledGame(entry, installDir);
        return;
    }

    if (installDir.empty() || cancel || fs::exists(fs::symlink_status(installDir))) {
        throw GameInstallFailure::FolderUnavailable;
    }
    const fs::path parent = installDir.parent_path();
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) {
        progress.FailureSeen({.folder = parent, .systemError = ec.value()});
        throw GameInstallFailure::FolderUnavailable;
    }

    const fs::path kept = VerifiedPackagePath(installDir);
    const UniqueKernelHandle lock = LockInstallFolder(InstallLockPath(installDir));
    if (IsInstalled(entry, installDir)) {  // another run finished meanwhile
        RemoveLeftoversOfInstalledGame(entry, installDir);
        return;
    }
    SweepLeftovers(entry, installDir);
    if (fs::exists(fs::symlink_status(installDir))) throw GameInstallFailure::FolderUnavailable;

    const bool reusable = ReuseKeptPackage(entry, kept, cancel, progress);
    if (reusable) DiscardPartialDownload(installDir);
    CheckFreeSpace(entry, installDir, reusable, freeSpace, progress);

    const StagingFolder staging(installDir);
    if (!CreateDirectoryW((staging.path() / L"payload").c_str(), nullptr)) Refuse();

    if (!reusable) DownloadKeptPackage(entry, installDir, cancel, progress);

    progress(InstallStatus::UnpackStarted);
    // Read from the verified package before the unpack, while it is certainly there.
    std::optional<InstallRecord> record;
    if (recorded != nullptr && entry.fromCatalog) {
        record.emplace();
        record->game = *recorded;
        if (auto files = PackageManifest(kept)) {
            record->manifestKnown = true;
            record->files = std::move(*files);
        }
    }
    try {
        ExtractPackage(kept, staging.path() / L"payload", cancel, entry.installSize, progress);
        SealUnpackedFiles(staging.path() / L"payload");
    } catch (...) {
        progress.FailureSeen({.folder = parent, .systemError = SystemErrorOf(std::current_exception())});
        throw GameInstallFailure::UnpackFailed;
    }
    progress(InstallStatus::Unpacked);

    try {
        CompleteInstall(entry, installDir, staging.path(), kept, cancel,
                        record ? &*record : nullptr);
    } catch (...) {
        throw GameInstallFailure::FinishFailed;
    }
}

std::uint64_t KeptDownloadBytes(const GamePackage& entry, const fs::path& installDir) {
    return ResumableBytes(entry, PartialDownloadOf(installDir));
}

bool HasSkylineIvFiles(const fs::path& payload, const fs::path& exe) {
    const fs::path emulatorFolder = exe.parent_path();
    const fs::path required[] = {
        payload / L"Skyline4-Entrada.exe",
        payload / L"Skyline-IV.zar",
        payload / L"Skyline4-Cursor.dll",
        emulatorFolder / L"portable.txt",
        emulatorFolder / L"xenia-canary.config.toml",
        emulatorFolder / L"patches" / L"5E1A7C03 - Skyline Rush IV.patch.toml",
    };
    for (const fs::path& file : required) {
        if (!IsRegularFile(file)) return false;
    }
    return true;
}

namespace {

struct ResourceBytes {
    const void* data = nullptr;
    DWORD size = 0;
};

ResourceBytes FindOwnResource(const wchar_t* type, WORD id) {
    HMODULE self = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceExW(self, type, MAKEINTRESOURCEW(id), englishUnitedStates);
    if (found == nullptr) return {};
    HGLOBAL loaded = LoadResource(self, found);
    if (loaded == nullptr) return {};
    return {LockResource(loaded), SizeofResource(self, found)};
}

bool CopyResource(HANDLE update, const wchar_t* type, WORD fromId, WORD toId) {
    const ResourceBytes bytes = FindOwnResource(type, fromId);
    if (bytes.data == nullptr) return false;
    return UpdateResourceW(update, type, MAKEINTRESOURCEW(toId), englishUnitedStates,
                           const_cast<void*>(bytes.data), bytes.size) != FALSE;
}

}  // namespace

bool StampGameResources(const fs::path& exe, WORD versionId) {
    const ResourceBytes group = FindOwnResource(RT_GROUP_ICON, 1);
    if (group.data == nullptr || group.size <= 5) return false;
    const auto* header = static_cast<const unsigned char*>(group.data);
    WORD count = 0;
    std::memcpy(&count, header + 4, sizeof(count));
    if (count == 0 || group.size != 6u + 14u * count) return false;

    UniqueResourceUpdate update(BeginUpdateResourceW(exe.c_str(), FALSE));
    if (!update) return false;
    bool copied = CopyResource(update.get(), RT_GROUP_ICON, 1, 1) &&
                  CopyResource(update.get(), RT_VERSION, versionId, 1);
    for (WORD i = 0; copied && i < count; ++i) {
        WORD iconId = 0;
        std::memcpy(&iconId, header + 6 + 14 * i + 12, sizeof(iconId));
        copied = CopyResource(update.get(), RT_ICON, iconId, iconId);
    }
    if (!copied) return false;  // the owner discards the update
    return EndUpdateResourceW(update.release(), FALSE) != FALSE;
}

// InstallPackage's fetch and unpack steps, with the completion left to the caller.
void UseUnpackedPackage(const GamePackage& entry, const fs::path& installDir,
                        const std::atomic<bool>& cancel, const InstallProgress& progress,
                        const FreeSpaceQuery& freeSpace, const UnpackedPackageUse& use) {
    if (installDir.empty() || cancel) throw GameInstallFailure::FolderUnavailable;
    const fs::path kept = VerifiedPackagePath(installDir);
    const UniqueKernelHandle lock = LockInstallFolder(InstallLockPath(installDir));
    SweepLeftovers(entry, installDir);

    const bool reusable = ReuseKeptPackage(entry, kept, cancel, progress);
    if (reusable) DiscardPartialDownload(installDir);
    CheckFreeSpace(entry, installDir, reusable, freeSpace, progress);

    const StagingFolder staging(installDir);
    const fs::path payload = staging.path() / L"payload";
    if (!CreateDirectoryW(payload.c_str(), nullptr)) Refuse();

    if (!reusable) DownloadKeptPackage(entry, installDir, cancel, progress);

    progress(InstallStatus::UnpackStarted);
    try {
        ExtractPackage(kept, payload, cancel, entry.installSize, progress);
        // Nothing is copied out of the staging folder through a link.
        if (CheckPlainTree(payload, TreeWalk::Inspect) != TreeFault::None) Refuse();
    } catch (...) {
        progress.FailureSeen({.folder = installDir.parent_path(),
                              .systemError = SystemErrorOf(std::current_exception())});
        throw GameInstallFailure::UnpackFailed;
    }
    progress(InstallStatus::Unpacked);

    use(payload);
    DeleteEntryNoFollow(kept);  // if it stays, the next install removes it
}

}  // namespace talvoren
