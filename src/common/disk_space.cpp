#include "common/disk_space.h"

#include <windows.h>

namespace talvoren {

std::optional<std::uint64_t> AvailableDiskSpace(const std::filesystem::path& folder) {
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) return std::nullopt;
    return available.QuadPart;
}

}  // namespace talvoren
