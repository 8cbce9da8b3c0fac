// The library's pages, wide and narrow, at the display's DPI, saved as pictures.
#pragma once

#include <filesystem>

namespace talvoren {

int RunLibraryShots(const std::filesystem::path& folder);

}  // namespace talvoren
