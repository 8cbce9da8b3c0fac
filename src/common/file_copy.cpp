#include "common/file_copy.h"

#include <system_error>

namespace talvoren {
namespace fs = std::filesystem;

DWORD CopyFileOver(const fs::path& from, const fs::path& to) {
    return CopyFileW(from.c_str(), to.c_str(), FALSE) ? ERROR_SUCCESS : GetLastError();
}

DWORD CopyFolderOver(const fs::path& from, const fs::path& to) {
    if (!CreateDirectoryW(to.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        return GetLastError();
    }
    std::error_code ec;
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path target = to / it->path().filename();
        const DWORD attributes = GetFileAttributesW(it->path().c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError();
        const DWORD result = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                                 ? CopyFolderOver(it->path(), target)
                                 : CopyFileOver(it->path(), target);
        if (result != ERROR_SUCCESS) return result;
    }
    return ec ? static_cast<DWORD>(ERROR_READ_FAULT) : static_cast<DWORD>(ERROR_SUCCESS);
}

}  // namespace talvoren
