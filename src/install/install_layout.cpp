#include "install/install_layout.h"

#include <knownfolders.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <system_error>
#include <vector>

#include "common/client_registry.h"
#include "common/dialog_placement.h"
#include "common/file_checks.h"
#include "common/file_dialog.h"
#include "common/known_folder.h"
#include "common/link_safe_tree.h"
#include "common/unique_handle.h"
#include "launch/flagship_data.h"

namespace talvoren {
namespace {

constexpr DWORD gamesStorageBufferBytes = 65536;
constexpr FILEOPENDIALOGOPTIONS folderPickerOptions =
    FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST;  // 0x860

bool IsSeparator(wchar_t c) noexcept { return c == L'\\' || c == L'/'; }

bool IsAsciiLetter(wchar_t c) noexcept {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

// Length of the root name in the way Windows path libraries split it: "X:", the prefixes
// "\\?", "\\." and "\??", or "\\server". Zero when there is none.
size_t RootNameLength(std::wstring_view path) noexcept {
    if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == L':') return 2;
    if (path.size() < 3 || !IsSeparator(path[0])) return 0;
    const bool devicePrefix =
        path.size() >= 4 && IsSeparator(path[3]) &&
        ((IsSeparator(path[1]) && (path[2] == L'?' || path[2] == L'.')) ||
         (path[1] == L'?' && path[2] == L'?'));
    if (devicePrefix) return 3;
    if (IsSeparator(path[1]) && !IsSeparator(path[2])) {
        size_t end = 3;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        return end;
    }
    return 0;
}

// The root to ask GetDriveTypeW about (root name plus the separators after it), or empty
// when the path is not absolute in one of the accepted forms.
std::wstring DriveRootOf(std::wstring_view path) {
    const size_t nameLength = RootNameLength(path);
    if (nameLength == 0) return {};
    const bool driveLetterForm = path[1] == L':';
    if (driveLetterForm && (path.size() < 3 || !IsSeparator(path[2]))) return {};
    size_t end = nameLength;
    while (end < path.size() && IsSeparator(path[end])) ++end;
    return std::wstring(path.substr(0, end));
}

bool IsFolder(const std::filesystem::path& folder) noexcept {
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Creates the folder and its missing parents; a Win32 error code, ERROR_SUCCESS when the
// folder exists afterwards.
DWORD CreateFolderTree(const std::filesystem::path& folder) {
    if (IsFolder(folder)) return ERROR_SUCCESS;
    const std::filesystem::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder) {
        if (const DWORD error = CreateFolderTree(parent); error != ERROR_SUCCESS) return error;
    }
    if (CreateDirectoryW(folder.c_str(), nullptr)) return ERROR_SUCCESS;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS && IsFolder(folder)) return ERROR_SUCCESS;
    return error;
}

// The games root in use: the chosen one, else the default one.
std::filesystem::path CurrentGamesRoot() {
    const std::wstring custom = ReadGamesStorage();
    return custom.empty() ? DefaultGamesRoot() : std::filesystem::path(custom);
}

// The folder that holds TALVOREN\Games of the current root: where the picker opens.
std::filesystem::path PickerStartFolder() { return CurrentGamesRoot().parent_path().parent_path(); }

// Creates a games root and stores it as the chosen one.
HRESULT StoreGamesRoot(const std::filesystem::path& root) {
    if (const DWORD error = CreateFolderTree(root); error != ERROR_SUCCESS) {
        return HRESULT_FROM_WIN32(error);
    }
    const LSTATUS stored = WriteGamesStorage(root.native());
    return stored == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(stored);
}

HRESULT PrepareFolderPicker(IFileOpenDialog& dialog) {
    // Options first: switching to folder picking may reset the title to a default one.
    if (FAILED(dialog.SetOptions(folderPickerOptions)) ||
        FAILED(dialog.SetTitle(gamesStorageTitle)) ||
        FAILED(dialog.SetOkButtonLabel(gamesStorageOkLabel))) {
        return E_FAIL;
    }
    const std::filesystem::path start = PickerStartFolder();
    if (start.empty()) return S_OK;
    ComPtr<IShellItem> startItem;
    if (SUCCEEDED(SHCreateItemFromParsingName(start.c_str(), nullptr, IID_IShellItem,
                                              reinterpret_cast<void**>(startItem.put())))) {
        dialog.SetFolder(startItem.get());  // only a starting point; the picker works without
    }
    return S_OK;
}

}  // namespace

std::filesystem::path DefaultGamesRoot() {
    const std::filesystem::path client = ClientDataFolder();
    return client.empty() ? client : client / L"Games";
}

std::wstring ReadGamesStorage() {
    std::vector<wchar_t> buffer(gamesStorageBufferBytes / sizeof(wchar_t));
    DWORD size = gamesStorageBufferBytes;
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, clientRegistryKey, gamesStorageValue,
                     RRF_RT_REG_SZ | RRF_NOEXPAND, nullptr, buffer.data(), &size);
    if (status != ERROR_SUCCESS) return {};
    return std::wstring(buffer.data());
}

bool HasCustomGamesStorage() { return !ReadGamesStorage().empty(); }

bool IsUsableGamesRoot(std::wstring_view root) {
    const std::wstring driveRoot = DriveRootOf(root);
    return !driveRoot.empty() && GetDriveTypeW(driveRoot.c_str()) == DRIVE_FIXED;
}

bool IsOwnerKey(std::wstring_view text) noexcept {
    if (text.size() != 64) return false;
    for (const wchar_t c : text) {
        const bool hexDigit = (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f');
        if (!hexDigit) return false;
    }
    return true;
}

std::filesystem::path ResolveInstallDir(const GamePackage& entry, std::wstring_view ownerKey) {
    if (!IsOwnerKey(ownerKey)) return {};
    const std::filesystem::path defaultRoot = DefaultGamesRoot();
    const std::wstring custom = ReadGamesStorage();
    const std::filesystem::path customRoot(custom);
    if (!custom.empty()) {
        if (!IsUsableGamesRoot(custom)) return {};
        std::filesystem::path found = FindExistingInstall(entry, customRoot / ownerKey);
        if (!found.empty()) return found;
    }
    // Games installed under the default root stay playable after another root was chosen.
    if (!defaultRoot.empty() && defaultRoot != customRoot) {
        std::filesystem::path found = FindExistingInstall(entry, defaultRoot / ownerKey);
        if (!found.empty()) return found;
    }
    const std::filesystem::path& base = custom.empty() ? defaultRoot : customRoot;
    if (base.empty()) return {};
    return StandardInstallDir(entry, base / ownerKey);
}

std::filesystem::path StandardInstallDir(const GamePackage& entry,
                                         const std::filesystem::path& ownerFolder) {
    if (entry.fromCatalog) {
        return ownerFolder / catalogFolderName / entry.id / entry.installFolder;
    }
    return ownerFolder / entry.installFolder;
}

std::filesystem::path FindExistingInstall(const GamePackage& entry,
                                          const std::filesystem::path& ownerFolder) {
    return FindExistingInstall(entry, ownerFolder, &HasFlagshipContent);
}

std::filesystem::path FindExistingInstall(const GamePackage& entry,
                                          const std::filesystem::path& ownerFolder,
                                          FlagshipContentTest hasFlagshipContent) {
    if (ownerFolder.empty()) return {};
    std::filesystem::path standard = StandardInstallDir(entry, ownerFolder);
    if (IsInstalled(entry, standard)) return standard;
    if (entry.fromCatalog) return {};
    if (entry.id != flagshipId || entry.installFolder == olderFlagshipFolderName) return {};
    // The older folder may hold only a launcher without the game's data: it counts only
    // when the content is there too.
    std::filesystem::path older = ownerFolder / olderFlagshipFolderName;
    if (IsInstalled(entry, older) && hasFlagshipContent != nullptr && hasFlagshipContent(older)) {
        return older;
    }
    return {};
}

std::filesystem::path OwnerFolderOf(const GamePackage& entry,
                                    const std::filesystem::path& installDir) {
    std::filesystem::path parent = installDir.parent_path();
    if (entry.fromCatalog && parent.filename() == std::filesystem::path(entry.id) &&
        parent.parent_path().filename() == std::filesystem::path(catalogFolderName)) {
        return parent.parent_path().parent_path();
    }
    return parent;
}

bool IsInstalled(const GamePackage& entry, const std::filesystem::path& dir) noexcept {
    try {
        if (dir.empty()) return false;
        return IsRegularFile(dir / readyMarkerName) && IsRegularFile(GameExecutable(entry, dir));
    } catch (...) {
        return false;  // only allocation can fail here; a decision test never throws
    }
}

namespace {

// The install folder's own name with a suffix, in the same folder.
std::filesystem::path BesideInstallFolder(const std::filesystem::path& installDir,
                                          std::wstring_view suffix) {
    std::filesystem::path file = installDir;
    file += suffix;
    return file;
}

}  // namespace

std::filesystem::path VerifiedPackagePath(const std::filesystem::path& installDir) {
    return BesideInstallFolder(installDir, verifiedPackageSuffix);
}

std::filesystem::path InstallLockPath(const std::filesystem::path& installDir) {
    return BesideInstallFolder(installDir, installLockSuffix);
}

std::filesystem::path KeptFlagshipSettingsFolder(const std::filesystem::path& installDir) {
    return installDir.parent_path() / keptFlagshipSettingsName;
}

std::filesystem::path PartialPackagePath(const std::filesystem::path& installDir) {
    return BesideInstallFolder(installDir, partialPackageSuffix);
}

std::filesystem::path PartialRecordPath(const std::filesystem::path& installDir) {
    return BesideInstallFolder(installDir, partialRecordSuffix);
}

void DiscardPartialDownload(const std::filesystem::path& installDir) {
    DeleteEntryNoFollow(PartialPackagePath(installDir));
    DeleteEntryNoFollow(PartialRecordPath(installDir));
}

namespace {

bool EndsWith(std::wstring_view text, std::wstring_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

void RemovePartialDownloadsIn(const std::filesystem::path& folder,
                              const std::filesystem::path& keepFor) {
    const std::filesystem::path keepFile = keepFor.empty() ? keepFor : PartialPackagePath(keepFor);
    const std::filesystem::path keepRecord = keepFor.empty() ? keepFor : PartialRecordPath(keepFor);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::wstring name = it->path().filename().wstring();
        const bool partial =
            EndsWith(name, partialPackageSuffix) || EndsWith(name, partialRecordSuffix);
        if (partial && it->path() != keepFile && it->path() != keepRecord) {
            DeleteEntryNoFollow(it->path());
        }
    }
}

void RemovePartialDownloads(const std::filesystem::path& gamesRoot) {
    std::error_code ec;
    for (std::filesystem::directory_iterator owner(gamesRoot, ec), end; !ec && owner != end;
         owner.increment(ec)) {
        if (!IsOwnerKey(owner->path().filename().wstring())) continue;
        RemovePartialDownloadsIn(owner->path(), {});
        const std::filesystem::path catalog = owner->path() / catalogFolderName;
        std::error_code inner;
        for (std::filesystem::directory_iterator game(catalog, inner), last;
             !inner && game != last; game.increment(inner)) {
            RemovePartialDownloadsIn(game->path(), {});
        }
    }
}

std::wstring NewGuidText() {
    GUID guid{};
    if (FAILED(CoCreateGuid(&guid))) return {};
    wchar_t text[40] = {};
    if (StringFromGUID2(guid, text, 40) <= 0) return {};
    return text;
}

std::filesystem::path WorkFolderPath(const std::filesystem::path& installDir,
                                     std::wstring_view infix, std::wstring_view guidText) {
    std::wstring name = installDir.filename().wstring();
    name.append(infix);
    name.append(guidText);
    return installDir.parent_path() / name;
}

namespace {

// "{8-4-4-4-12}" in hexadecimal digits, as StringFromGUID2 writes it.
bool IsGuidText(std::wstring_view text) noexcept {
    if (text.size() != 38 || text.front() != L'{' || text.back() != L'}') return false;
    for (size_t i = 1; i < 37; ++i) {
        const wchar_t c = text[i];
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        const bool hex = (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F') ||
                         (c >= L'a' && c <= L'f');
        if (dash ? c != L'-' : !hex) return false;
    }
    return true;
}

}  // namespace

bool IsWorkFolderName(const std::filesystem::path& installDir, std::wstring_view name) {
    const std::wstring own = installDir.filename().wstring();
    if (own.empty() || name.size() <= own.size() || name.substr(0, own.size()) != own) {
        return false;
    }
    const std::wstring_view rest = name.substr(own.size());
    for (const std::wstring_view infix : {stagingInfix, removingInfix}) {
        if (rest.substr(0, infix.size()) == infix && IsGuidText(rest.substr(infix.size()))) {
            return true;
        }
    }
    return false;
}

std::vector<std::filesystem::path> WorkFoldersOf(const std::filesystem::path& installDir) {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(installDir.parent_path(), ec), end;
         !ec && it != end; it.increment(ec)) {
        if (IsWorkFolderName(installDir, it->path().filename().wstring())) {
            found.push_back(it->path());
        }
    }
    return found;
}

HRESULT PickGamesStorageFolder(HWND owner, std::wstring& chosen) {
    ComPtr<IFileOpenDialog> dialog;
    const HRESULT created =
        CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                         IID_IFileOpenDialog, reinterpret_cast<void**>(dialog.put()));
    if (FAILED(created)) return created;
    if (const HRESULT prepared = PrepareFolderPicker(*dialog.get()); FAILED(prepared)) {
        return prepared;
    }
    const CentreDialogsOn centred(owner);  // left alone, Wine opens it at the owner's corner
    if (const HRESULT shown = dialog.get()->Show(owner); FAILED(shown)) return shown;
    return ReadChosenFileSystemPath(*dialog.get(), chosen);
}

LSTATUS WriteGamesStorage(const std::wstring& root) {
    const DWORD bytes = static_cast<DWORD>((root.size() + 1) * sizeof(wchar_t));
    return RegSetKeyValueW(HKEY_CURRENT_USER, clientRegistryKey, gamesStorageValue, REG_SZ,
                           root.c_str(), bytes);
}

HRESULT ApplyGamesStorageChoice(std::wstring_view chosen) {
    if (!IsUsableGamesRoot(chosen)) return HRESULT_FROM_WIN32(ERROR_INVALID_DRIVE);
    const std::filesystem::path before = CurrentGamesRoot();
    const std::filesystem::path root = std::filesystem::path(chosen) / L"TALVOREN" / L"Games";
    if (const HRESULT stored = StoreGamesRoot(root); FAILED(stored)) return stored;
    if (!before.empty() && before != root) RemovePartialDownloads(before);
    return S_OK;
}

HRESULT KeepCurrentGamesStorage() {
    const std::filesystem::path root = CurrentGamesRoot();
    if (root.empty() || !IsUsableGamesRoot(root.native())) {
        return HRESULT_FROM_WIN32(ERROR_INVALID_DRIVE);
    }
    return StoreGamesRoot(root);
}

HRESULT ChooseGamesStorage(HWND owner) {
    std::wstring chosen;
    if (const HRESULT picked = PickGamesStorageFolder(owner, chosen); FAILED(picked)) {
        return picked;
    }
    return ApplyGamesStorageChoice(chosen);
}

std::filesystem::path GameExecutable(const GamePackage& entry,
                                     const std::filesystem::path& dir) {
    return (dir / std::filesystem::path(entry.exePath)).make_preferred();
}

}  // namespace talvoren
