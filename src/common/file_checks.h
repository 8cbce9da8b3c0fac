// File tests used for decisions: they never throw, and any error reads as "no such file".
#pragma once

#include <filesystem>

namespace talvoren {

// Anything at all under that name (file, folder or link).
bool PathExists(const std::filesystem::path& path) noexcept;

// A regular file, following links.
bool IsRegularFile(const std::filesystem::path& file) noexcept;

// A regular file that is itself no symbolic link, junction or other name-surrogate reparse
// point. A name whose attributes cannot be read counts as a link.
bool IsRegularNonLinkFile(const std::filesystem::path& file) noexcept;

}  // namespace talvoren
