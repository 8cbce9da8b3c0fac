// Writes fixtures to disk: sparse disc images, single files and extracted game folders.
#pragma once

#include <filesystem>
#include <string_view>

#include "xbox-fixtures/fixture_bytes.h"

namespace talvoren::fixtures {

// Writes only the image's pieces; the rest stays a hole, so a 7 GiB image costs a few KiB.
// False when the file cannot be written.
bool WriteSparseImage(const std::filesystem::path& file, const SparseImage& image);

bool WriteBytes(const std::filesystem::path& file, std::string_view bytes);

// An extracted game folder: dir\default.xex and, when asked, the folder dir\AshenGame.
bool WriteGameFolder(const std::filesystem::path& dir, std::string_view defaultXex,
                     bool withAshenGame = true);

}  // namespace talvoren::fixtures
