// What the client knows of one installable game, and the built-in games.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/unique_handle.h"
#include "deployment_settings.h"

namespace talvoren {

// Non-owning: built-in rows point at static text, remote rows into their CatalogueEntry.
struct GamePackage {
    std::wstring_view id;
    std::wstring_view title;
    std::wstring_view installFolder;
    std::wstring_view url;
    std::wstring_view sha256;
    std::wstring_view exePath;
    std::uint64_t packageSize = 0;
    bool portableLayout = false;
    bool fromCatalog = false;
    std::uint64_t installSize = 0;
};

// One remote catalogue line in owned form. Its `package` views point into its own strings,
// so an entry never moves: it lives on the heap, owned by the list that holds it.
class CatalogueEntry {
public:
    struct Fields {
        std::wstring id;
        std::wstring title;
        std::wstring version;
        std::wstring url;
        std::wstring sha256;
        std::wstring exePath;
        std::uint64_t packageSize = 0;
        std::uint64_t installSize = 0;
        std::vector<std::wstring> languages;
        HBITMAP cover = nullptr;  // ownership passes to the entry
        std::string coverField;   // the catalogue's cover field as it came, for the record
    };

    explicit CatalogueEntry(Fields fields);
    CatalogueEntry(const CatalogueEntry&) = delete;
    CatalogueEntry& operator=(const CatalogueEntry&) = delete;

    const std::wstring id;
    const std::wstring title;
    const std::wstring version;
    const std::wstring installFolder;
    const std::wstring url;
    const std::wstring sha256;
    const std::wstring exePath;
    const std::vector<std::wstring> languages;
    const std::string coverField;
    const GamePackage package;
    UniqueBitmap cover;
};

using CatalogueList = std::vector<std::unique_ptr<CatalogueEntry>>;

// A package with texts of its own, for a worker that may outlive the list it came from. It never
// moves: its package's views point into its own strings.
class OwnedPackage {
public:
    explicit OwnedPackage(const GamePackage& source);
    OwnedPackage(const OwnedPackage&) = delete;
    OwnedPackage& operator=(const OwnedPackage&) = delete;

    const GamePackage& Package() const noexcept { return package_; }

private:
    const std::wstring id_, title_, installFolder_, url_, sha256_, exePath_;
    const GamePackage package_;
};

inline constexpr std::wstring_view flagshipId = L"ashfall-2";
inline constexpr std::wstring_view skylineIvId = L"skyline-iv";
inline constexpr std::wstring_view ashenVerdictAlias = L"ashen-verdict";

inline constexpr std::array<GamePackage, 7> BuiltInPackages = {{
    {L"ashfall", L"Ashfall", L"cinderbox-0.6.9", deployment::builtInPackageUrls[0],
     deployment::builtInPackageDigests[0], L"CinderBox.exe", deployment::builtInPackageSizes[0],
     false, false, 0},
    {L"ashfall-2", L"Ashfall 2", L"ashen2-0.4.11-managed", deployment::builtInPackageUrls[1],
     deployment::builtInPackageDigests[1], L"asf2-recomp-0.4.11-win64/asf2.exe",
     deployment::builtInPackageSizes[1], true, false, deployment::flagshipInstallSize},
    {L"ashfall-3", L"Ashfall 3", L"ashen3-0.3.1", deployment::builtInPackageUrls[2],
     deployment::builtInPackageDigests[2], L"asf3-recomp-0.3.1-win64/asf3.exe",
     deployment::builtInPackageSizes[2], false, false, 0},
    {L"sylvan-lyre", L"Lyre of Ages", L"lyreworks-9.3.1", deployment::builtInPackageUrls[3],
     deployment::builtInPackageDigests[3], L"lyrex.exe", deployment::builtInPackageSizes[3],
     false, false, 0},
    {L"sylvan-hollow", L"The Hollow Mask", L"sylvan64-1.2.2", deployment::builtInPackageUrls[4],
     deployment::builtInPackageDigests[4], L"Sylvan64Recompiled.exe",
     deployment::builtInPackageSizes[4], false, false, 0},
    {L"sylvan-gloaming", L"Dusk Regent", L"gloamport-2.0.3", deployment::builtInPackageUrls[5],
     deployment::builtInPackageDigests[5], L"gloamport.exe", deployment::builtInPackageSizes[5],
     false, false, 0},
    {L"sylvan-tears", L"Tears of the Realm", L"realmtears-0.4.0",
     deployment::builtInPackageUrls[6], deployment::builtInPackageDigests[6],
     L"RealmTears-0.4.0-windows-x86_64/RealmTears Launcher.exe", deployment::builtInPackageSizes[6],
     false, false, 0},
}};

// Null when the id names no built-in game; "ashen-verdict" finds row 0.
const GamePackage* FindBuiltInPackage(std::wstring_view id) noexcept;

// The flagship row: library position 0 and the fallback for any position out of range.
const GamePackage& FlagshipPackage() noexcept;

// Library position n >= 1 is the n-th remote entry; anything else is the flagship.
const GamePackage& PackageAtLibraryPosition(const CatalogueList& entries, int position) noexcept;

// The titles the library lists, in order: the flagship, then the remote entries in file order.
std::vector<std::wstring_view> LibraryTitles(const CatalogueList& entries);

}  // namespace talvoren
