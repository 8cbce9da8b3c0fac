#include "install/uninstall.h"

#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "common/file_copy.h"
#include "common/unique_handle.h"
#include "install/install_layout.h"

namespace talvoren {
namespace fs = std::filesystem;
namespace {


std::wstring WithBackslashes(std::wstring text) {
    for (wchar_t& c : text) {
        if (c == L'/') c = L'\\';
    }
    return text;
}

// The folder as written: absolute and lexically normal.
std::wstring AbsoluteForm(const fs::path& dir) {
    const DWORD needed = GetFullPathNameW(dir.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return {};
    std::wstring full(needed, L'\0');
    const DWORD written = GetFullPathNameW(dir.c_str(), needed, full.data(), nullptr);
    if (written == 0 || written >= needed) return {};
    full.resize(written);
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
    constexpr std::wstring_view prefix = L"\\\\?\\";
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

// True only when the walk completes and nothing in the tree is a reparse point.
bool TreeHasNoLinks(const fs::path& root) {
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
    if (ec) return false;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return false;
        const DWORD attributes = GetFileAttributesW(it->path().c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES ||
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            return false;
        }
    }
    return !ec;
}

bool DeleteTree(const fs::path& root) {
    std::error_code ec;
    if (fs::remove(root, ec)) return true;
    ec.clear();
    fs::remove_all(root, ec);
    return !ec;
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

bool UninstallGame(const GamePackage& entry, std::wstring_view ownerKey) {
    if (!IsOwnerKey(ownerKey)) return false;
    const fs::path dir = ResolveInstallDir(entry, ownerKey);
    const fs::path owner = OwnerFolderOf(entry, dir);

    const std::wstring name = dir.filename().wstring();
    const bool expectedName =
        !dir.empty() && (name == entry.installFolder ||
                         (entry.id == flagshipId && name == olderFlagshipFolderName));
    if (!expectedName) return false;
    if (!IsInstalled(entry, dir) || owner.filename().wstring() != ownerKey) return false;

    std::wstring canonical;
    if (!IsReachedDirectly(dir, canonical)) return false;
    const fs::path longPath = L"\\\\?\\" + canonical;
    if (!TreeHasNoLinks(longPath)) return false;

    if (!entry.fromCatalog) {
        const fs::path exeFolder = GameExecutable(entry, dir).parent_path();
        if (!KeepSettings(exeFolder, KeptFlagshipSettingsFolder(dir))) return false;
    }
    return DeleteTree(longPath);
}

}  // namespace talvoren
