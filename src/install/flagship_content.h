// Whether a folder, a disc image or an executable holds the flagship game's console content,
// and the game-path file that can point the flagship at a content folder. None of these
// modifies anything; every failure answers false (or an empty path).
#pragma once

#include <cstdint>
#include <filesystem>

#include "install/positioned_reader.h"
#include "install/xex_header.h"

namespace talvoren {

// An extracted game folder: absolute, with a folder "AshenGame" and a flagship "default.xex".
bool IsGameFolder(const std::filesystem::path& dir);

// An absolute ".iso" file whose XDVDFS root holds a flagship "default.xex".
bool IsGameDiscImage(const std::filesystem::path& file);

// The folder named by the first line of exeDir\"asf2_game_path.txt" when it passes
// IsGameFolder; otherwise empty.
std::filesystem::path ReadGamePathFile(const std::filesystem::path& exeDir);

// IsFlagshipXex(stream, offset, length) lives in install/xex_header.h.

// Drive letter, colon and separator, or another root name such as a UNC prefix.
bool IsAbsoluteContentPath(const std::filesystem::path& path);

// The last component's extension (an alternate-stream suffix ignored) is ".iso" in any case.
bool HasDiscImageExtension(const std::filesystem::path& file);

// What the content checks read from files; lets a test show that an image is never read whole.
struct ContentReadTally {
    std::uint64_t reads = 0;
    std::uint64_t bytes = 0;
};

// The same checks, adding every file read they make to the tally.
bool IsGameFolder(const std::filesystem::path& dir, ContentReadTally& tally);
bool IsGameDiscImage(const std::filesystem::path& file, ContentReadTally& tally);

}  // namespace talvoren
