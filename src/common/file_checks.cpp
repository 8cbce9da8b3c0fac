#include "common/file_checks.h"

#include <windows.h>

#include <system_error>

#include "common/unique_handle.h"

namespace talvoren {
namespace {

// The standard library on this toolchain never reports links, so ask for the reparse tag.
bool IsLink(const std::filesystem::path& file) {
    UniqueKernelHandle handle(CreateFileW(
        file.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
        nullptr));
    if (!handle) return true;
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &info, sizeof(info))) {
        return true;
    }
    return (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           IsReparseTagNameSurrogate(info.ReparseTag);
}

}  // namespace

bool PathExists(const std::filesystem::path& path) noexcept {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsRegularFile(const std::filesystem::path& file) noexcept {
    std::error_code error;
    return std::filesystem::is_regular_file(file, error);
}

bool IsRegularNonLinkFile(const std::filesystem::path& file) noexcept {
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::status(file, error))) return false;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(file, error))) return false;
    return !IsLink(file);
}

}  // namespace talvoren
