#include "install/install_repair.h"

#include <windows.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "common/link_safe_tree.h"
#include "common/unique_handle.h"
#include "install/install_layout.h"
#include "install/install_pipeline.h"

namespace talvoren {
namespace fs = std::filesystem;
namespace {

// Bounds the retries of a replacement that another process blocks for a moment (a scanner,
// an indexer).
constexpr int transientAttempts = 40;
constexpr DWORD transientPauseMs = 50;

[[noreturn]] void CannotFinish() { throw GameInstallFailure::FinishFailed; }

std::wstring UpperCase(std::wstring text) {
    if (!text.empty()) CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// The record's entries for the files to put back, in the report's order; refused when the
// record cannot say what they should be.
std::vector<InstalledFile> FilesToReplace(const GamePackage& entry, const InstallRecord& record,
                                          const VerificationReport& found) {
    if (!record.manifestKnown ||
        CompareStringOrdinal(entry.sha256.data(), static_cast<int>(entry.sha256.size()),
                             record.game.sha256.data(),
                             static_cast<int>(record.game.sha256.size()), TRUE) != CSTR_EQUAL) {
        CannotFinish();
    }
    std::unordered_map<std::wstring, const InstalledFile*> listed;
    for (const InstalledFile& file : record.files) {
        if (!IsContainedRelativePath(file.path)) CannotFinish();
        listed.emplace(UpperCase(WindowsSeparators(file.path)), &file);
    }
    std::vector<InstalledFile> files;
    for (const auto* paths : {&found.damaged, &found.missing}) {
        for (const std::wstring& path : *paths) {
            const auto it = listed.find(UpperCase(WindowsSeparators(path)));
            if (it == listed.end()) CannotFinish();
            files.push_back({WindowsSeparators(it->second->path), it->second->size,
                             it->second->crc32});
        }
    }
    return files;
}

bool AllWhole(const fs::path& folder, const std::vector<InstalledFile>& files,
              const std::atomic<bool>& cancel) {
    const VerificationResult result = VerifyListedFiles(folder, files, cancel);
    return result.outcome == VerificationOutcome::Done && result.report.Whole();
}

// A read-only file refuses to be replaced; the attribute is cleared through a handle on the
// file itself, never through a link.
void ClearReadOnly(const ContainedTree& tree, const std::wstring& path) {
    UniqueKernelHandle handle;
    if (tree.Open(path, FILE_WRITE_ATTRIBUTES, 0, handle) != ContainedTree::Entry::File) return;
    FILE_BASIC_INFO info{};
    if (!GetFileInformationByHandleEx(handle.get(), FileBasicInfo, &info, sizeof(info)) ||
        (info.FileAttributes & FILE_ATTRIBUTE_READONLY) == 0) {
        return;
    }
    info.FileAttributes &= ~FILE_ATTRIBUTE_READONLY;
    if (info.FileAttributes == 0) info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(handle.get(), FileBasicInfo, &info, sizeof(info));
}

// The move replaces whatever name is there (a link among them: the link goes, what it points at
// stays); a folder in the file's place is never removed, so the move fails there.
bool MoveOver(const std::wstring& from, const std::wstring& to) {
    for (int attempt = 1;; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return true;
        }
        const DWORD error = GetLastError();
        const bool transient = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
        if (!transient || attempt == transientAttempts) return false;
        Sleep(transientPauseMs);
    }
}

// One file copied from the unpacked package to a fresh name beside its place, on disk, then
// moved over its place, so that the place holds either the old file or the whole new one.
void ReplaceFile(const ContainedTree& from, const ContainedTree& to, const std::wstring& path) {
    const std::size_t slash = path.rfind(L'\\');
    if (slash != std::wstring::npos && !to.MakeFolders(path.substr(0, slash))) CannotFinish();
    const std::wstring guid = NewGuidText();
    if (guid.empty()) CannotFinish();
    const std::wstring temporary = to.LongPath(path) + L".repair-" + guid;
    if (!CopyFileW(from.LongPath(path).c_str(), temporary.c_str(), TRUE)) CannotFinish();
    const bool durable = FlushFileToDisk(temporary);
    ClearReadOnly(to, path);
    if (!durable || !MoveOver(temporary, to.LongPath(path))) {
        DeleteFileW(temporary.c_str());
        CannotFinish();
    }
}

// The completion of a repair: the unpacked files checked against the record before anything
// in the install folder changes, then put in place, then checked there.
void ReplaceFiles(const fs::path& payload, const fs::path& installDir,
                  const std::vector<InstalledFile>& files, const std::atomic<bool>& cancel) {
    if (!AllWhole(payload, files, cancel)) CannotFinish();
    const ContainedTree from(payload);
    const ContainedTree to(installDir);
    if (!from.Opened() || !to.Opened()) CannotFinish();
    for (const InstalledFile& file : files) {
        if (cancel) CannotFinish();
        ReplaceFile(from, to, file.path);
    }
    if (!AllWhole(installDir, files, cancel)) CannotFinish();
}

}  // namespace

void RepairInstall(const GamePackage& entry, const fs::path& installDir,
                   const InstallRecord& record, const VerificationReport& found,
                   const std::atomic<bool>& cancel, const InstallProgress& progress,
                   const FreeSpaceQuery& freeSpace) {
    const std::vector<InstalledFile> files = FilesToReplace(entry, record, found);
    if (files.empty()) return;
    if (installDir.empty() || !ContainedTree(installDir).Opened()) {
        progress.FailureSeen({.folder = installDir});
        throw GameInstallFailure::FolderUnavailable;
    }
    UseUnpackedPackage(entry, installDir, cancel, progress, freeSpace,
                       [&](const fs::path& payload) {
                           try {
                               ReplaceFiles(payload, installDir, files, cancel);
                           } catch (...) {
                               progress.FailureSeen({.folder = installDir});
                               throw GameInstallFailure::FinishFailed;
                           }
                       });
}

}  // namespace talvoren
