// Free space available to the caller on a folder's volume; a seam that tests can replace.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace talvoren {

using FreeSpaceQuery = std::function<std::optional<std::uint64_t>(const std::filesystem::path&)>;

// GetDiskFreeSpaceExW's bytes available to the caller; nullopt when the call fails.
std::optional<std::uint64_t> AvailableDiskSpace(const std::filesystem::path& folder);

}  // namespace talvoren
