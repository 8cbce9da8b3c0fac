// The absolute form of a path as the system completes it (GetFullPathNameW): current drive and
// folder filled in, "." and ".." resolved, no file-system access.
#pragma once

#include <filesystem>
#include <string>

namespace talvoren {

// Empty when the system cannot complete the path.
std::wstring FullPathName(const std::filesystem::path& path);

}  // namespace talvoren
