#include "install/uninstall.h"

#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/file_copy.h"
#include "common/full_path.h"
#include "common/link_safe_tree.h"
#include "common/unique_handle.h"
#include "install/install_layout.h"
#include "install/installed_games.h"

namespace talvoren {
namespace fs = std::filesystem;
namespace {

constexpr wchar_t longPathPrefix[] = L"\\\\?\\";

std::wstring WithBackslashes(std::wstring text) {
    for (wchar_t& c : text) {
        if (c == L'/') c = L'\\';
    }
    return text;
}

// The folder as written: absolute and lexically normal.
std::wstring AbsoluteForm(const fs::path& dir) {
    const std::wstring full = FullPathName(dir);
    if (full.empty()) return {};
    std::wstring normal = fs::path(full).lexically_normal().wstring();
    if (normal.size() > 3 && (normal.back() == L'\\' || normal.back() == L'/')) normal.pop_back();
    return WithBackslashes(std::move(normal));
}

// The folder as the file system resolves it, in drive-letter form.
std::wstring CanonicalForm(const fs::path& dir) {
    UniqueKernelHandle handle(CreateFileW(dir.c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                          nullptr));
    if (!handle) return {};
    const DWORD needed = GetFinalPathNameByHandleW(handle.get(), nullptr, 0, VOLUME_NAME_DOS);
    if (needed == 0) return {};
    std::wstring final(needed, L'\0');
    const DWORD written =
        GetFinalPathNameByHandleW(handle.get(), final.data(), needed, VOLUME_NAME_DOS);
    if (written == 0 || written >= needed) return {};
    final.resize(written);
    const std::wstring_view prefix = longPathPrefix;
    if (final.compare(0, prefix.size(), prefix) != 0) return {};
    return WithBackslashes(final.substr(prefix.size()));
}

// Equal only when the folder is reached without a junction, link, substituted drive or alias.
bool IsReachedDirectly(const fs::path& dir, std::wstring& canonical) {
    const std::wstring absolute = AbsoluteForm(dir);
    canonical = CanonicalForm(dir);
    if (absolute.empty() || canonical.empty()) return false;
    return CompareStringOrdinal(absolute.c_str(), static_cast<int>(absolute.size()),
                                canonical.c_str(), static_cast<int>(canonical.size()),
                                TRUE) == CSTR_EQUAL;
}

// The whole tree is plain (no link, junction or other reparse point) and nothing in it is held
// open by a running game; otherwise nothing may be touched.
bool IsRemovableTree(const fs::path& root, const std::atomic<bool>* stop) {
    return CheckPlainTree(root, TreeWalk::ProbeDelete, stop) == TreeFault::None;
}

bool Stopped(const std::atomic<bool>* stop) { return stop != nullptr && stop->load(); }

bool IsMovedAside(const fs::path& folder) {
    return folder.filename().wstring().find(removingInfix) != std::wstring::npos;
}

// Earlier uninstalls of this game that were cut short left their moved-aside folders; nothing
// else ever uses them, so they go without the install lock.
void RemoveMovedAsideFolders(const fs::path& installDir, TreeDeletion& deletion) {
    for (const fs::path& folder : WorkFoldersOf(installDir)) {
        if (IsMovedAside(folder)) DeleteTreeNoFollow(folder, deletion);
    }
}

// The moved-aside folders in one folder, whatever game's: "<install folder>.removing-{GUID}"
// for any install folder name, as IsWorkFolderName reads it.
std::vector<fs::path> MovedAsideFoldersIn(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::wstring name = it->path().filename().wstring();
        const std::size_t infix = name.rfind(removingInfix);
        if (infix == std::wstring::npos || infix == 0) continue;
        if (IsWorkFolderName(folder / name.substr(0, infix), name)) found.push_back(it->path());
    }
    return found;
}

// Where an owner's games are: its own folder (the built-in games) and one folder per
// catalogue game under its catalogue folder.
std::vector<fs::path> GameFoldersOf(const fs::path& owner) {
    std::vector<fs::path> folders{owner};
    std::error_code ec;
    for (fs::directory_iterator it(owner / catalogFolderName, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->is_directory(ec)) folders.push_back(it->path());
    }
    return folders;
}

// The games roots an owner's games may be under: the chosen one and the default one.
std::vector<fs::path> GamesRoots() {
    std::vector<fs::path> roots;
    const std::wstring chosen = ReadGamesStorage();
    if (!chosen.empty() && IsUsableGamesRoot(chosen)) roots.emplace_back(chosen);
    const fs::path standard = DefaultGamesRoot();
    if (!standard.empty() && (roots.empty() || roots.front() != standard)) {
        roots.push_back(standard);
    }
    return roots;
}

// Takes the folder out of the game's place in one rename, which changes nothing while any file
// inside is open. From then on the game reads as not installed, however far the deletion
// gets; what is left is removed later.
bool MoveAside(const std::wstring& canonical, fs::path& movedTo) {
    const std::wstring guid = NewGuidText();
    if (guid.empty()) return false;
    const std::wstring from = longPathPrefix + canonical;
    movedTo = longPathPrefix + WorkFolderPath(canonical, removingInfix, guid).wstring();
    return MoveFileExW(from.c_str(), movedTo.c_str(), 0) != FALSE;
}

bool IsNotFound(const std::error_code& ec) {
    return ec.value() == ERROR_FILE_NOT_FOUND || ec.value() == ERROR_PATH_NOT_FOUND ||
           ec == std::errc::no_such_file_or_directory;
}

// Copies the flagship-style settings and saves out of the game into the kept settings folder.
bool KeepSettings(const fs::path& exeFolder, const fs::path& keepFolder) {
    std::error_code ec;
    fs::create_directories(keepFolder, ec);
    if (ec) return false;
    for (const std::wstring_view name : keptFlagshipSettingsFiles) {
        const fs::file_status status = fs::status(exeFolder / name, ec);
        if (ec && !IsNotFound(ec)) return false;
        ec.clear();
        if (fs::is_regular_file(status) &&
            CopyFileOver(exeFolder / name, keepFolder / name) != ERROR_SUCCESS) {
            return false;
        }
    }
    if (fs::is_directory(fs::status(exeFolder / L"saves", ec)) &&
        CopyFolderOver(exeFolder / L"saves", keepFolder / L"saves") != ERROR_SUCCESS) {
        return false;
    }
    return true;
}

}  // namespace

namespace {

// A catalogue game's version folders, each checked as one game's folder is; the canonical
// forms of all of them, or nothing when any check refused.
std::optional<std::vector<std::wstring>> CheckVersionFolders(
    const std::vector<InstalledCatalogueGame>& versions, std::wstring_view ownerKey,
    const std::atomic<bool>* stop) {
    std::vector<std::wstring> canonicals;
    for (const InstalledCatalogueGame& version : versions) {
        const fs::path owner = version.folder.parent_path().parent_path().parent_path();
        if (owner.filename().wstring() != ownerKey) return std::nullopt;
        std::wstring canonical;
        if (!IsReachedDirectly(version.folder, canonical)) return std::nullopt;
        if (!IsRemovableTree(longPathPrefix + canonical, stop)) return std::nullopt;
        canonicals.push_back(std::move(canonical));
    }
    if (Stopped(stop)) return std::nullopt;
    return canonicals;
}

// The checked folders moved aside one after another. Nothing when the first could not be
// moved; a later one that could not stays where it is, installed.
std::optional<MovedAsideGame> MoveVersionsAside(
    const std::vector<InstalledCatalogueGame>& versions, std::wstring_view ownerKey,
    const std::atomic<bool>* stop) {
    if (versions.empty()) return std::nullopt;
    const auto canonicals = CheckVersionFolders(versions, ownerKey, stop);
    if (!canonicals) return std::nullopt;
    std::optional<MovedAsideGame> moved;
    for (std::size_t n = 0; n < versions.size(); ++n) {
        fs::path movedAside;
        if (!MoveAside((*canonicals)[n], movedAside)) {
            if (!moved) return std::nullopt;
            continue;
        }
        DiscardPartialDownload(versions[n].folder);
        if (!moved) {
            moved = MovedAsideGame{std::move(movedAside), versions[n].folder, {}};
        } else {
            moved->more.push_back({std::move(movedAside), versions[n].folder});
        }
    }
    return moved;
}

}  // namespace

std::optional<MovedAsideGame> MoveGameAside(const GamePackage& entry, std::wstring_view ownerKey,
                                            const std::atomic<bool>* stop) {
    if (!IsOwnerKey(ownerKey)) return std::nullopt;
    if (entry.fromCatalog) {
        return MoveVersionsAside(VersionsOf(FindInstalledCatalogueGames(ownerKey), entry.id),
                                 ownerKey, stop);
    }
    const fs::path dir = ResolveInstallDir(entry, ownerKey);
    const fs::path owner = OwnerFolderOf(entry, dir);

    const std::wstring name = dir.filename().wstring();
    const bool expectedName =
        !dir.empty() && (name == entry.installFolder ||
                         (entry.id == flagshipId && name == olderFlagshipFolderName));
    if (!expectedName) return std::nullopt;
    if (!IsInstalled(entry, dir) || owner.filename().wstring() != ownerKey) return std::nullopt;

    std::wstring canonical;
    if (!IsReachedDirectly(dir, canonical)) return std::nullopt;
    const fs::path longPath = longPathPrefix + canonical;
    if (!IsRemovableTree(longPath, stop)) return std::nullopt;

    const fs::path exeFolder = GameExecutable(entry, dir).parent_path();
    if (!KeepSettings(exeFolder, KeptFlagshipSettingsFolder(dir))) return std::nullopt;
    // A stop that came during the copy: the settings kept are a copy, the game is untouched.
    if (Stopped(stop)) return std::nullopt;
    fs::path movedAside;
    if (!MoveAside(canonical, movedAside)) return std::nullopt;
    // The game is uninstalled now; a deletion cut short leaves only a folder nobody reads.
    DiscardPartialDownload(dir);
    return MovedAsideGame{std::move(movedAside), dir, {}};
}

std::optional<MovedAsideGame> MoveOtherVersionsAside(const GamePackage& entry,
                                                     std::wstring_view ownerKey,
                                                     const std::atomic<bool>* stop) {
    if (!IsOwnerKey(ownerKey) || !entry.fromCatalog) return std::nullopt;
    // Only a ready new version replaces the old ones: until then they are the game.
    const fs::path current = ResolveInstallDir(entry, ownerKey);
    if (current.empty() || !IsInstalled(entry, current)) return std::nullopt;
    std::vector<InstalledCatalogueGame> others;
    for (InstalledCatalogueGame& version :
         VersionsOf(FindInstalledCatalogueGames(ownerKey), entry.id)) {
        if (version.folder.filename().wstring() != entry.installFolder) {
            others.push_back(std::move(version));
        }
    }
    return MoveVersionsAside(others, ownerKey, stop);
}

std::uint64_t DeleteMovedAside(const MovedAsideGame& moved, const std::atomic<bool>* stop) {
    TreeDeletion deletion{stop};
    DeleteTreeNoFollow(moved.folder, deletion);
    RemoveMovedAsideFolders(moved.installDir, deletion);
    for (const MovedAsideFolder& other : moved.more) {
        DeleteTreeNoFollow(other.folder, deletion);
        RemoveMovedAsideFolders(other.installDir, deletion);
    }
    return deletion.bytesFreed;
}

std::uint64_t SweepMovedAsideFolders(std::wstring_view ownerKey, const std::atomic<bool>* stop) {
    TreeDeletion deletion{stop};
    if (!IsOwnerKey(ownerKey)) return 0;
    for (const fs::path& root : GamesRoots()) {
        for (const fs::path& games : GameFoldersOf(root / ownerKey)) {
            // Only a folder reached without links is looked into.
            std::wstring canonical;
            if (!IsReachedDirectly(games, canonical)) continue;
            for (const fs::path& folder : MovedAsideFoldersIn(canonical)) {
                DeleteTreeNoFollow(folder, deletion);
            }
        }
    }
    return deletion.bytesFreed;
}

bool UninstallGame(const GamePackage& entry, std::wstring_view ownerKey) {
    const std::optional<MovedAsideGame> moved = MoveGameAside(entry, ownerKey);
    if (!moved) return false;
    DeleteMovedAside(*moved, nullptr);
    return true;
}

}  // namespace talvoren
