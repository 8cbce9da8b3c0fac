#include "common/known_folder.h"

#include <shlobj.h>

#include "common/unique_handle.h"

namespace talvoren {

std::filesystem::path KnownFolder(const KNOWNFOLDERID& id) {
    // The shell allocates the string even on some failures; the owner frees it either way.
    UniqueCoTaskMem<wchar_t> folder;
    if (FAILED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, folder.put())) || !folder) {
        return {};
    }
    return std::filesystem::path(folder.get());
}

std::filesystem::path ClientDataFolder() {
    const std::filesystem::path local = KnownFolder(FOLDERID_LocalAppData);
    return local.empty() ? local : local / L"TALVOREN";
}

}  // namespace talvoren
