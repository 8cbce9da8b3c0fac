// The catalogue games installed under an owner's folders, found on disk rather than in the
// catalogue: each "catalog\<id>\catalog-<id>-<version>" folder with a ready marker, with the
// record its install left when that is there and whole. The library lists from it the games the
// catalogue no longer has (or cannot be reached for), and updates find the older versions.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/game_package.h"
#include "install/install_record.h"

namespace talvoren {

// One installed version folder of a catalogue game.
struct InstalledCatalogueGame {
    std::filesystem::path folder;  // owner\catalog\<id>\catalog-<id>-<version>
    std::wstring id;               // from the folder names
    std::wstring version;          // from the folder's name
    // Nothing when the record is missing, unreadable, broken or names another id or version:
    // the game is installed, its details are unknown.
    std::optional<InstallRecord> record;
};

// A catalogue id as a folder name: 1 to 38 of "a-z", "0-9" and "-".
bool IsCatalogueIdName(std::wstring_view name) noexcept;

// The version in "catalog-<id>-<version>" when the name is exactly that with a version as the
// catalogue writes them (digits and dots, not ending in a dot, at most 24); nothing otherwise.
std::optional<std::wstring> VersionOfFolderName(std::wstring_view id, std::wstring_view name);

// Whether version `a` comes before `b`, component by component as numbers ("1.9" before
// "1.10"); a version that is a prefix of another comes first.
bool IsEarlierVersion(std::wstring_view a, std::wstring_view b) noexcept;

// The record in an install folder, read without following a link and only up to its size
// limit; nothing when it is absent, a link, too large or not exactly as written.
std::optional<InstallRecord> ReadInstallRecord(const std::filesystem::path& installDir);

// The installed version folders under one owner folder; links (at any level down to the version
// folder and its marker) are never followed and what sits behind them is not listed.
std::vector<InstalledCatalogueGame> FindInstalledCatalogueGamesIn(
    const std::filesystem::path& ownerFolder);

// The same under the owner's folder of each games root ResolveInstallDir searches (the chosen
// one, then the default one); a version found under both is listed once, as the chosen root has
// it.
std::vector<InstalledCatalogueGame> FindInstalledCatalogueGames(std::wstring_view ownerKey);

// The folders of one game, by id, out of a scan.
std::vector<InstalledCatalogueGame> VersionsOf(const std::vector<InstalledCatalogueGame>& found,
                                               std::wstring_view id);

// What an install of this entry records of it.
RecordedGame RecordedGameOf(const CatalogueEntry& entry);

// An entry for an installed version, so that it can be listed, played and uninstalled as the
// catalogue's are: from its record (its cover too, when `withCover`), or without one from the
// folder's names (the title is the id) and what `listed`, the catalogue's entry of the same
// game, says of the program and languages. Without either the program is unknown (empty): the
// game cannot be played.
std::unique_ptr<CatalogueEntry> EntryOfInstalled(const InstalledCatalogueGame& game,
                                                 const CatalogueEntry* listed, bool withCover);

}  // namespace talvoren
