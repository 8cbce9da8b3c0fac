// Removes an installed game's folder once it is proven to be exactly the folder the layout
// assigns, reached without links, with no link inside; built-in games keep settings and saves.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "catalog/game_package.h"

namespace talvoren {

// One folder taken out of its place, still to be deleted.
struct MovedAsideFolder {
    std::filesystem::path folder;      // the moved-aside copy
    std::filesystem::path installDir;  // where it was
};

// A game's folder taken out of its place, still to be deleted, and for a catalogue game the
// folders of its other installed versions taken with it.
struct MovedAsideGame {
    std::filesystem::path folder;      // the moved-aside copy
    std::filesystem::path installDir;  // where the game was
    std::vector<MovedAsideFolder> more;
};

// Every check and the settings kept, then the one rename that uninstalls the game; the deletion
// comes after. Nothing when a check or the rename failed: the game is still installed then. A
// set `stop` ends the checks before their next entry, and the rename never happens. A catalogue
// game is every installed version folder of its id (FindInstalledCatalogueGames), each checked
// as one game is; none moves unless all pass.
std::optional<MovedAsideGame> MoveGameAside(const GamePackage& entry, std::wstring_view ownerKey,
                                            const std::atomic<bool>* stop = nullptr);

// Once this catalogue entry's version is installed: its game's other installed version folders,
// checked and moved aside as an uninstall does. Nothing when there are none, when this version
// is not installed, or when a check refused (they stay, and stay playable).
std::optional<MovedAsideGame> MoveOtherVersionsAside(const GamePackage& entry,
                                                     std::wstring_view ownerKey,
                                                     const std::atomic<bool>* stop = nullptr);

// Deletes the moved-aside copy and whatever earlier uninstalls of the game left, never
// following a link; the bytes of the files deleted. A set `stop` ends it soon, and the rest
// waits for the next sweep.
std::uint64_t DeleteMovedAside(const MovedAsideGame& moved, const std::atomic<bool>* stop);

// The sweep at a start: the moved-aside folders that uninstalls cut short (the client closed
// mid-deletion, or killed) left in the owner's folders, under the games root in use and the
// default one. Returns the bytes deleted.
std::uint64_t SweepMovedAsideFolders(std::wstring_view ownerKey, const std::atomic<bool>* stop);

// MoveGameAside and DeleteMovedAside in one.
bool UninstallGame(const GamePackage& entry, std::wstring_view ownerKey);

}  // namespace talvoren
