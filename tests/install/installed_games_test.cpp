// Installed catalogue games found on disk: the scan of an owner's version folders with their
// records, links and false markers; the folder names and versions; entries made from what was
// found; and the uninstall of every version of a game, or of the old ones after an update.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "deployment_settings.h"
#include "install/install_layout.h"
#include "install/install_record.h"
#include "install/installed_games.h"
#include "install/uninstall.h"
#include "support/library_games.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::UnixSymlink;
using testing::WriteFile;

// The record describes the same program that MakeVersion puts on disk, so a record made for a
// folder's own id and version agrees with that folder. A case that passes a different id or
// version here differs from a good one in just that respect.
RecordedGame Recorded(const std::wstring& id, const std::wstring& version) {
    RecordedGame game;
    game.id = id;
    game.title = L"Juego " + id;
    game.version = version;
    game.program = L"bin/game.exe";
    game.sha256 = std::wstring(64, L'a');
    game.packageSize = 1000;
    game.installSize = 2000;
    game.languages = {L"es-419", L"en-US"};
    return game;
}

// The bytes are parsed back before use, so that when a scan drops this record the cause is its
// mismatch with the folder and not malformed text. The check is an EXPECT because gtest's ASSERT
// macros can't be used in a function that returns a value.
std::string RecordBytes(const RecordedGame& game) {
    InstallRecord record;
    record.game = game;
    record.manifestKnown = true;
    // The 2 equals the length of the "MZ" that MakeVersion writes as the program.
    record.files = {{L"bin\\game.exe", 2, 0x12345678u}};
    std::string bytes = SerializeInstallRecord(record);
    EXPECT_TRUE(ParseInstallRecord(bytes)) << "the test's record is one the parser takes";
    return bytes;
}

// A version folder as an install leaves it: program, ready marker and, unless empty, a record.
fs::path MakeVersion(const fs::path& owner, const std::wstring& id, const std::wstring& version,
                     std::optional<std::string> record) {
    const fs::path folder = owner / L"catalog" / id / (L"catalog-" + id + L"-" + version);
    WriteFile(folder / L"bin" / L"game.exe", "MZ");
    // The marker has no content; its presence as a file is what marks the folder as ready.
    WriteFile(folder / std::wstring(readyMarkerName), "");
    // nullopt and an empty string are different cases: nullopt leaves the folder without a record
    // file, while an empty string writes a record file of zero bytes.
    if (record) WriteFile(folder / std::wstring(installRecordName), *record);
    return folder;
}

// Returns a pointer into the caller's vector, so it holds only while that vector lives and isn't
// changed; keep the scan's result in a variable first. The version is matched as exact text, and
// null means no such folder was listed.
const InstalledCatalogueGame* Found(const std::vector<InstalledCatalogueGame>& found,
                                    const std::wstring& id, const std::wstring& version) {
    for (const InstalledCatalogueGame& game : found) {
        if (game.id == id && game.version == version) return &game;
    }
    return nullptr;
}

// A record is extra knowledge about an install, not proof of it: a folder with a missing, broken
// or foreign record must still be listed, just without a record.
TEST(InstalledGamesScan, EachVersionFolderIsListedWithItsRecordOrAsUnknown) {
    TempDir root;
    const fs::path owner = root / L"propietario";
    struct Case {
        const wchar_t* what;
        std::wstring id, version;
        std::optional<std::string> record;
        bool recordKept;
    };
    // The ids differ from case to case, so the folders don't collide and a lookup by id and
    // version finds one case's folder. The last two records parse well but name another id or
    // version than their folder, so they must be dropped.
    const Case cases[] = {
        {L"record as written", L"uno", L"1.0.0", RecordBytes(Recorded(L"uno", L"1.0.0")), true},
        {L"no record", L"dos", L"2.1", std::nullopt, false},
        {L"broken record", L"tres", L"0.9.1", std::string("TALVOREN-INSTALL-1\nbasura"), false},
        {L"empty record", L"cuatro", L"1.0", std::string(), false},
        {L"record of another id", L"cinco", L"1.0.0", RecordBytes(Recorded(L"otro", L"1.0.0")),
         false},
        {L"record of another version", L"seis", L"1.0.0", RecordBytes(Recorded(L"seis", L"1.0.1")),
         false},
    };
    for (const Case& c : cases) MakeVersion(owner, c.id, c.version, c.record);
    // The same game at a second version: both folders are listed.
    MakeVersion(owner, L"uno", L"1.1.0", std::nullopt);

    const std::vector<InstalledCatalogueGame> found = FindInstalledCatalogueGamesIn(owner);
    // Six cases plus the second version of "uno" make seven folders.
    EXPECT_EQ(found.size(), std::size(cases) + 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(fs::path(c.what).string());
        const InstalledCatalogueGame* game = Found(found, c.id, c.version);
        ASSERT_NE(game, nullptr) << "installed, whatever its record says";
        EXPECT_EQ(game->folder,
                  owner / L"catalog" / c.id / (L"catalog-" + c.id + L"-" + c.version));
        EXPECT_EQ(game->record.has_value(), c.recordKept);
    }
    const InstalledCatalogueGame* recorded = Found(found, L"uno", L"1.0.0");
    // Both pointers are tested before the lines below read through them; the lookup and the
    // optional record can each be empty.
    ASSERT_TRUE(recorded && recorded->record);
    EXPECT_EQ(recorded->record->game.title, L"Juego uno");
    EXPECT_EQ(recorded->record->game.program, L"bin/game.exe");
    EXPECT_NE(Found(found, L"uno", L"1.1.0"), nullptr);
    EXPECT_EQ(VersionsOf(found, L"uno").size(), 2u);
}

// Most folders here are made nearly right, with a single thing wrong, so that a scan which skipped
// one check would list an extra game.
TEST(InstalledGamesScan, FoldersThatAreNotReadyInstallsAreNotListed) {
    TempDir root;
    const fs::path owner = root / L"propietario";
    const fs::path games = owner / L"catalog";
    TempDir elsewhere;
    // A complete install outside the owner's folders serves as the target of the links below. A
    // scan that followed either link would find a ready marker there.
    const fs::path outsideGame = MakeVersion(elsewhere.path(), L"fuera", L"1.0.0", std::nullopt);

    // A marker that is a folder marks nothing.
    const fs::path folderMarker = games / L"uno" / L"catalog-uno-1.0.0";
    // Creates a directory under the marker's own name. The program is written beside it, so the
    // kind of the marker is the one thing that rules this folder out.
    fs::create_directories(folderMarker / std::wstring(readyMarkerName));
    WriteFile(folderMarker / L"bin" / L"game.exe", "MZ");
    // No marker: an install that never finished.
    WriteFile(games / L"dos" / L"catalog-dos-1.0.0" / L"bin" / L"game.exe", "MZ");
    // Names that are not this game's version folders.
    // (A trailing dot is no case here: Windows drops it from the name it creates.)
    for (const wchar_t* name : {L"catalog-otro-1.0.0", L"catalog-tres-",
                                L"catalog-tres-1.0.0.staging-x", L"tres-1.0.0",
                                L"catalog-tres-1.a"}) {
        // The loop rewrites the same version 9 folder on each pass, so it still counts once in the
        // result.
        MakeVersion(owner, L"tres", L"9", std::nullopt);  // one real version beside them
        // The badly named folders do get a ready marker, so their names alone must exclude them:
        // "catalog-tres-" has no version after the prefix, and "catalog-tres-1.a" has a letter in
        // it.
        WriteFile(games / L"tres" / name / std::wstring(readyMarkerName), "");
    }
    // A file, not a folder, with a version folder's name.
    WriteFile(games / L"cuatro" / L"catalog-cuatro-1.0.0", "");
    // A folder whose name is no catalogue id.
    MakeVersion(owner, L"Mayus", L"1.0.0", std::nullopt);
    // A link as the version folder, and a link as a game's folder: never followed.
    fs::create_directories(games / L"cinco");
    // The game's folder "cinco" is real and just the version folder inside it is a link. The next
    // line covers the other level, where the game's folder is itself the link and its version
    // folder has a matching name.
    const UnixSymlink versionLink(outsideGame, games / L"cinco" / L"catalog-cinco-1.0.0");
    const UnixSymlink gameLink(outsideGame.parent_path(), games / L"fuera");
    // Without this check a link that couldn't be created would let the test pass with nothing to
    // refuse.
    ASSERT_TRUE(versionLink.made());
    ASSERT_TRUE(gameLink.made());

    const std::vector<InstalledCatalogueGame> found = FindInstalledCatalogueGamesIn(owner);
    // Runs before the size check so that a wrongly listed folder is named in the failure, not just
    // counted.
    for (const InstalledCatalogueGame& game : found) {
        EXPECT_EQ(game.version, L"9") << game.folder.string();
    }
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, L"tres");
    EXPECT_EQ(found[0].version, L"9");

    // The catalogue folder itself a link: nothing under it is listed.
    TempDir other;
    // The link leads to the catalogue that has just given one game, so an empty result here comes
    // from refusing the link. The last line checks that an owner folder that doesn't exist gives
    // an empty list too.
    const fs::path linkedOwner = other / L"propietario";
    fs::create_directories(linkedOwner);
    const UnixSymlink catalogLink(games, linkedOwner / L"catalog");
    ASSERT_TRUE(catalogLink.made());
    EXPECT_TRUE(FindInstalledCatalogueGamesIn(linkedOwner).empty());
    EXPECT_TRUE(FindInstalledCatalogueGamesIn(root / L"nadie").empty());
}

TEST(InstalledGamesScan, FolderNamesGiveTheVersionOnlyWhenExactlyTheGames) {
    struct Case {
        const wchar_t* id;
        const wchar_t* name;
        std::optional<std::wstring> version;
    };
    // The id is taken whole, dashes included: for "uno-dos" the prefix is "catalog-uno-dos-",
    // which leaves "2". What remains must be a well-formed version, so an empty one, a trailing
    // dot, a trailing space and a run of 25 digits are refused. Case matters in the prefix, and
    // "Uno" is refused as an id even though the folder name repeats it exactly.
    const Case cases[] = {
        {L"uno", L"catalog-uno-1.0.0", L"1.0.0"},
        {L"uno-dos", L"catalog-uno-dos-2", L"2"},
        {L"uno", L"catalog-uno-", std::nullopt},
        {L"uno", L"catalog-uno-1.0.", std::nullopt},
        {L"uno", L"catalog-uno-1..0x", std::nullopt},
        {L"uno", L"catalog-uno1.0", std::nullopt},
        {L"uno", L"catalog-dos-1.0", std::nullopt},
        {L"uno", L"Catalog-uno-1.0", std::nullopt},
        {L"uno", L"catalog-uno-1.0.0 ", std::nullopt},
        {L"uno", L"catalog-uno-1234567890123456789012345", std::nullopt},
        {L"Uno", L"catalog-Uno-1.0", std::nullopt},
        {L"", L"catalog--1.0", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VersionOfFolderName(c.id, c.name), c.version) << fs::path(c.name).string();
    }
}

TEST(InstalledGamesScan, VersionsCompareComponentByComponentAsNumbers) {
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        bool earlier;
    };
    // 1.9 comes before 1.10 because 9 is less than 10, where a text comparison would say the
    // reverse. "01.2" has 1 as its first number, so 2 against 10 decides. When one version runs
    // out first, the shorter is earlier: 1.0 before 1.0.0. Equal versions give false both ways, as
    // a strict order needs.
    const Case cases[] = {
        {L"1.0.0", L"1.1.0", true},  {L"1.1.0", L"1.0.0", false}, {L"1.9", L"1.10", true},
        {L"1.10", L"1.9", false},    {L"1.0", L"1.0.0", true},    {L"1.0.0", L"1.0", false},
        {L"1.0.0", L"1.0.0", false}, {L"01.2", L"1.10", true},    {L"2", L"10", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsEarlierVersion(c.a, c.b), c.earlier)
            << fs::path(c.a).string() << " " << fs::path(c.b).string();
    }
}

TEST(InstalledGamesScan, EntriesComeFromTheRecordOrFromTheNamesAndTheCatalogue) {
    TempDir root;
    RecordedGame recorded = Recorded(L"uno", L"1.0.0");
    // A 2x1 24-bit bitmap in Base64, as a catalogue's cover field carries it.
    recorded.coverField =
        "Qk0+AAAAAAAAADYAAAAoAAAAAgAAAAEAAAABABgAAAAAAAgAAAATCwAAEwsAAAAAAAAAAAAAAAD/AP8AAAA=";
    // The temporary folder itself acts as the owner's folder here, so the catalogue sits directly
    // under it.
    const fs::path withRecord =
        MakeVersion(root.path(), L"uno", L"1.0.0", RecordBytes(recorded));
    MakeVersion(root.path(), L"dos", L"0.5", std::nullopt);
    const auto found = FindInstalledCatalogueGamesIn(root.path());
    const InstalledCatalogueGame* uno = Found(found, L"uno", L"1.0.0");
    const InstalledCatalogueGame* dos = Found(found, L"dos", L"0.5");
    ASSERT_TRUE(uno && dos);
    ASSERT_TRUE(uno->record);

    // Null means the catalogue has no entry for this game, and the final argument asks for the
    // cover: with false, further down, the same record gives none.
    const auto fromRecord = EntryOfInstalled(*uno, nullptr, true);
    EXPECT_EQ(fromRecord->title, L"Juego uno");
    // The entry holds the version folder's name alone, not its full path.
    EXPECT_EQ(fromRecord->installFolder, withRecord.filename().wstring());
    EXPECT_EQ(fromRecord->exePath, L"bin/game.exe");
    EXPECT_EQ(fromRecord->languages, recorded.languages);
    EXPECT_TRUE(fromRecord->package.fromCatalog);
    EXPECT_TRUE(IsInstalled(fromRecord->package, withRecord)) << "playable from its record";
    EXPECT_TRUE(fromRecord->cover) << "the record's cover";
    EXPECT_FALSE(EntryOfInstalled(*uno, nullptr, false)->cover);

    // No record: the id as the title; the program only when the catalogue's entry gives it.
    const auto unknown = EntryOfInstalled(*dos, nullptr, true);
    EXPECT_EQ(unknown->title, L"dos");
    EXPECT_EQ(unknown->version, L"0.5");
    EXPECT_TRUE(unknown->exePath.empty());
    // The ready marker is there, but with no record and no catalogue entry the program to start is
    // unknown, so the folder doesn't count as installed.
    EXPECT_FALSE(IsInstalled(unknown->package, dos->folder)) << "not playable";
    testing::EntrySpec spec{L"dos", L"Juego Dos"};
    const auto listed = testing::MakeEntry(spec);
    // The catalogue's entry supplies the program, while the install folder still comes from what
    // was found on disk: it stays at 0.5 whatever version the catalogue lists.
    const auto known = EntryOfInstalled(*dos, listed.get(), false);
    EXPECT_EQ(known->exePath, L"bin/game.exe");
    EXPECT_EQ(known->installFolder, L"catalog-dos-0.5");
    EXPECT_TRUE(IsInstalled(known->package, dos->folder));

    // What an install of an entry records of it.
    const RecordedGame back = RecordedGameOf(*listed);
    EXPECT_EQ(back.id, L"dos");
    EXPECT_EQ(back.version, listed->version);
    EXPECT_EQ(back.program, listed->exePath);
    EXPECT_EQ(back.sha256, listed->sha256);
    EXPECT_EQ(back.packageSize, listed->package.packageSize);
    EXPECT_EQ(back.languages, listed->languages);
}

// The uninstall machinery over a private games location, as the library uses it.
class VersionRemovalTest : public ::testing::Test {
protected:
    // The registry member is constructed before SetUp runs, so the games location is set while the
    // scoped registry is already in place.
    void SetUp() override { testing::SetGamesLocation(games.path()); }
    // Built from the same key that the tests pass to the uninstall calls, so the folders made here
    // are the ones those calls work on.
    fs::path Owner() const { return games / deployment::libraryKey; }

    testing::ScopedUserRegistry registry;
    TempDir games;
};

TEST_F(VersionRemovalTest, UninstallTakesEveryVersionFolderOfTheGameAndOnlyItsOwn) {
    const fs::path old = MakeVersion(Owner(), L"uno", L"1.0.0", std::nullopt);
    const fs::path current = MakeVersion(Owner(), L"uno", L"1.1.0",
                                         RecordBytes(Recorded(L"uno", L"1.1.0")));
    const fs::path otherGame = MakeVersion(Owner(), L"dos", L"1.0.0", std::nullopt);
    WriteFile(Owner() / L"settings-uno" / L"idioma.txt", "es-419");
    // The catalogue no longer lists it: the entry made from its record uninstalls it.
    const auto found = FindInstalledCatalogueGames(deployment::libraryKey);
    // The entry is for 1.1.0, yet the uninstall below must also take 1.0.0, which the entry
    // doesn't mention.
    const auto entry = EntryOfInstalled(*Found(found, L"uno", L"1.1.0"), nullptr, true);

    const std::optional<MovedAsideGame> moved =
        MoveGameAside(entry->package, deployment::libraryKey);
    ASSERT_TRUE(moved);
    // One of the two version folders is held apart from this list, so two versions leave one in
    // it.
    EXPECT_EQ(moved->more.size(), 1u);
    EXPECT_FALSE(fs::exists(old));
    EXPECT_FALSE(fs::exists(current));
    EXPECT_TRUE(fs::exists(otherGame / std::wstring(readyMarkerName)));
    // Uninstalling has two stages: the folders are first moved aside, which already makes the game
    // vanish from its place, and the files are deleted afterwards.
    EXPECT_GT(DeleteMovedAside(*moved, nullptr), 0u);
    EXPECT_TRUE(testing::WorkFolders(Owner() / L"catalog" / L"uno").empty())
        << "every moved-aside folder deleted";
    EXPECT_EQ(ReadFile(Owner() / L"settings-uno" / L"idioma.txt"), "es-419")
        << "the game's settings stay, as for any catalogue game";
    // With no version folder remaining, the result is an empty optional.
    EXPECT_FALSE(MoveGameAside(entry->package, deployment::libraryKey)) << "nothing left";
}

// The same call is made three times: before the new version exists, once it is ready, and when it
// is the sole version. Just the middle one may move anything, or a player could be left with no
// playable version.
TEST_F(VersionRemovalTest, OldVersionsGoOnlyOnceTheNewOneIsReady) {
    const fs::path old = MakeVersion(Owner(), L"uno", L"1.0.0", std::nullopt);
    const fs::path older = MakeVersion(Owner(), L"uno", L"0.9", std::nullopt);
    CatalogueEntry::Fields fields;
    fields.id = L"uno";
    fields.title = L"Juego uno";
    fields.version = L"1.1.0";
    fields.exePath = L"bin/game.exe";
    fields.sha256 = std::wstring(64, L'a');
    const CatalogueEntry entry(std::move(fields));

    EXPECT_FALSE(MoveOtherVersionsAside(entry.package, deployment::libraryKey))
        << "1.1.0 is not installed: 1.0.0 is the game";
    // The refused call must leave the old version usable where it was, ready marker included.
    EXPECT_TRUE(fs::exists(old / std::wstring(readyMarkerName)));

    const fs::path current = MakeVersion(Owner(), L"uno", L"1.1.0", std::nullopt);
    const std::optional<MovedAsideGame> moved =
        MoveOtherVersionsAside(entry.package, deployment::libraryKey);
    ASSERT_TRUE(moved);
    EXPECT_FALSE(fs::exists(old));
    EXPECT_FALSE(fs::exists(older));
    EXPECT_TRUE(IsInstalled(entry.package, current)) << "the new version stays";
    DeleteMovedAside(*moved, nullptr);
    // The scan confirms that 1.1.0 is the one version left and that nothing moved aside is still
    // listed as a game.
    EXPECT_EQ(FindInstalledCatalogueGames(deployment::libraryKey).size(), 1u);
    EXPECT_FALSE(MoveOtherVersionsAside(entry.package, deployment::libraryKey))
        << "no other version left";
}

TEST_F(VersionRemovalTest, AVersionFolderInUseKeepsEveryVersionInPlace) {
    const fs::path old = MakeVersion(Owner(), L"uno", L"1.0.0", std::nullopt);
    const fs::path current = MakeVersion(Owner(), L"uno", L"1.1.0", std::nullopt);
    testing::EntrySpec spec{L"uno", L"Juego uno"};
    // The entry names 1.0.0 while the file held open below belongs to 1.1.0, so a lock on a
    // version other than the entry's own must stop the uninstall too.
    const auto entry = testing::MakeEntry(spec);  // version 1.0.0
    {
        // A running game holds its program open.
        const UniqueKernelHandle held(CreateFileW((current / L"bin" / L"game.exe").c_str(),
                                                  GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                  OPEN_EXISTING, 0, nullptr));
        // If the open failed, nothing would be in use and the refusal below would prove nothing.
        ASSERT_TRUE(held);
        // Windows won't rename a folder while a file inside it is open, so 1.1.0 can't be moved
        // aside. The uninstall then has to fail as a whole and not remove 1.0.0 alone.
        EXPECT_FALSE(MoveGameAside(entry->package, deployment::libraryKey));
    }
    // The block above has closed the handle by now, which also lets the temporary folder be
    // deleted at the end. Both markers must be at their original paths, so no version is left half
    // uninstalled.
    EXPECT_TRUE(fs::exists(old / std::wstring(readyMarkerName)));
    EXPECT_TRUE(fs::exists(current / std::wstring(readyMarkerName)));
}

}  // namespace
}  // namespace talvoren
