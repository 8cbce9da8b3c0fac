#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/client_registry.h"
#include "install/install_layout.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

namespace fs = std::filesystem;
using testing::ScopedUserRegistry;
using testing::TempDir;
using testing::WriteFile;

// Four repeats of the sixteen lowercase hex digits give 64 characters, a well-formed key. The bad
// keys below are mostly cut from this value, so each differs from a good one in a single respect.
constexpr wchar_t ownerKey[] = L"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Drive letters that tools/prefix.d/30-test-drives.sh configures.
constexpr wchar_t removableDrive[] = L"R:\\";
constexpr wchar_t cdromDrive[] = L"V:\\";
constexpr wchar_t networkDrive[] = L"N:\\";

// Relies on the built-in packages having an entry for flagshipId. This is a reference, not a copy,
// so a test that needs another exePath copies the package first.
const GamePackage& Flagship() { return *FindBuiltInPackage(flagshipId); }

// With fromCatalog set, the expected paths gain two levels: catalog, then the id, between the
// owner folder and installFolder.
GamePackage CatalogueGame() {
    GamePackage game;
    game.id = L"skyline-iv";
    game.title = L"Skyline IV";
    game.installFolder = L"catalog-skyline-iv-1.0.0";
    game.exePath = L"bin/Skyline IV.exe";
    game.fromCatalog = true;
    return game;
}

// Returns void because ASSERT_EQ leaves the function it stands in. A failed write ends this helper
// and marks the test failed, but the calling test runs on. `bytes` counts bytes, and for text it
// has to include the terminator.
void SetUserValue(const wchar_t* subKey, const wchar_t* name, DWORD type, const void* data,
                  DWORD bytes) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, subKey, name, type, data, bytes),
              ERROR_SUCCESS);
}

// Passing another `type` stores the same text under that registry type, which is how the tests
// show that the type matters and not just the characters.
void SetGamesStorage(const std::wstring& value, DWORD type = REG_SZ) {
    SetUserValue(clientRegistryKey, gamesStorageValue, type, value.c_str(),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// The marker is empty and the executable holds two letters, so what this plants satisfies an
// installed check by the files' presence alone.
void MarkInstalled(const GamePackage& entry, const fs::path& dir) {
    WriteFile(dir / readyMarkerName, "");
    WriteFile(dir / entry.exePath, "MZ");
}

// Every test gets its own per-user registry and its own local application data folder (the
// shell reads it from the user's "User Shell Folders" key), so the default games root is a
// private temporary folder too.
class InstallLayoutTest : public ::testing::Test {
protected:
    // The redirect has to be written before anything asks for the default games root, because the
    // tests create files below that root.
    void SetUp() override {
        const std::wstring folder = localAppData.path().wstring();
        SetUserValue(L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
                     L"Local AppData", REG_EXPAND_SZ, folder.c_str(),
                     static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
        // Stops the test before it starts if the shell still answers with another folder;
        // otherwise later steps would plant files outside the temporary one.
        ASSERT_EQ(DefaultGamesRoot(), localAppData / L"TALVOREN" / L"Games");
    }

    fs::path DefaultOwner() const { return DefaultGamesRoot() / ownerKey; }

    // Declared first, so it is destroyed last: the redirected registry outlives the temporary
    // folder that its value names.
    ScopedUserRegistry registry;
    TempDir localAppData;
    // Holds custom games roots and owner folders, apart from the default root, so a test can tell
    // which of the two a path came from.
    TempDir storage;
};

TEST_F(InstallLayoutTest, OnlySixtyFourLowercaseHexDigitsAreAnOwnerKey) {
    struct KeyCase {
        std::wstring key;
        bool valid;
    };
    const std::wstring good = ownerKey;
    const KeyCase cases[] = {
        {good, true},
        {std::wstring(64, L'f'), true},
        {good.substr(0, 63), false},
        {good + L"0", false},
        {L"A" + good.substr(1), false},           // uppercase hex digit
        {good.substr(0, 63) + L"g", false},       // not hex
        {good.substr(0, 32) + L" " + good.substr(33), false},
        {good.substr(0, 63) + L"\u0661", false},  // a digit, but not an ASCII one
        {L"", false},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "key \"" << c.key << "\"");
        EXPECT_EQ(IsOwnerKey(c.key), c.valid);
        // Resolving must refuse a bad key by itself, without relying on the caller to ask
        // IsOwnerKey first. No custom root is set here, so a good key gets a path under the
        // default root.
        EXPECT_EQ(ResolveInstallDir(Flagship(), c.key).empty(), !c.valid);
    }
}

// The steps overwrite one value in turn, so each expectation depends on the write just before it.
TEST_F(InstallLayoutTest, GamesStorageValueIsReadLiterallyAndOnlyAsText) {
    EXPECT_EQ(ReadGamesStorage(), L"");
    EXPECT_FALSE(HasCustomGamesStorage());

    SetGamesStorage(L"D:\\Juegos\\TALVOREN\\Games");
    EXPECT_EQ(ReadGamesStorage(), L"D:\\Juegos\\TALVOREN\\Games");
    EXPECT_TRUE(HasCustomGamesStorage());

    SetGamesStorage(L"%LOCALAPPDATA%\\x");
    EXPECT_EQ(ReadGamesStorage(), L"%LOCALAPPDATA%\\x");

    SetGamesStorage(L"");
    EXPECT_FALSE(HasCustomGamesStorage());

    // An expandable string is another type: it reads as unset, never expanded.
    SetGamesStorage(L"%LOCALAPPDATA%\\x", REG_EXPAND_SZ);
    EXPECT_EQ(ReadGamesStorage(), L"");

    // Four bytes of REG_DWORD are not text, so they must count as no custom root instead of being
    // read as characters.
    const DWORD number = 7;
    SetUserValue(clientRegistryKey, gamesStorageValue, REG_DWORD, &number, sizeof(number));
    EXPECT_FALSE(HasCustomGamesStorage());

    // Longer than the 65,536-byte buffer.
    SetGamesStorage(L"C:\\" + std::wstring(33000, L'a'));
    // 3 + 33,000 characters and the terminator make 33,004, or 66,008 bytes at two bytes each. The
    // value reads as unset, not as a shortened path that would name some other folder.
    EXPECT_EQ(ReadGamesStorage(), L"");
}

TEST_F(InstallLayoutTest, CustomRootMustBeAnAbsolutePathOnAFixedDrive) {
    // These three checks guard the refusals below. An R: that was not set up would be refused for
    // having no drive at all, and its case would pass without testing removable drives.
    ASSERT_EQ(GetDriveTypeW(removableDrive), static_cast<UINT>(DRIVE_REMOVABLE))
        << "R: should be a removable drive (tools/prefix.d/30-test-drives.sh)";
    ASSERT_EQ(GetDriveTypeW(cdromDrive), static_cast<UINT>(DRIVE_CDROM))
        << "V: should be a CD-ROM drive (tools/prefix.d/30-test-drives.sh)";
    ASSERT_EQ(GetDriveTypeW(networkDrive), static_cast<UINT>(DRIVE_REMOTE))
        << "N: should be a network drive (tools/prefix.d/30-test-drives.sh)";

    // The temporary folder exists but nothing creates the levels below it, so a root is usable
    // before its folder has been made.
    const std::wstring fixed = (storage / L"Juegos\\TALVOREN\\Games").wstring();
    std::wstring forwardSlashes = fixed;
    for (wchar_t& c : forwardSlashes) c = c == L'\\' ? L'/' : c;
    std::wstring lowercaseDrive = fixed;
    lowercaseDrive[0] = static_cast<wchar_t>(towlower(lowercaseDrive[0]));

    struct RootCase {
        std::wstring root;
        bool usable;
    };
    const RootCase cases[] = {
        {fixed, true},
        {forwardSlashes, true},
        {lowercaseDrive, true},
        {L"R:\\Juegos\\TALVOREN\\Games", false},  // USB stick
        {L"V:\\Juegos\\TALVOREN\\Games", false},  // DVD drive
        {L"N:\\Juegos\\TALVOREN\\Games", false},  // mapped network share
        {L"Q:\\Juegos", false},                   // no such drive
        {L"\\\\server\\share\\games", false},
        {L"%LOCALAPPDATA%\\x", false},  // taken literally: not absolute
        {L"C:Juegos", false},           // relative to the drive's current folder
        {L"\\Juegos", false},           // no drive
        {L"Juegos", false},
    };
    for (const RootCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "GamesStorage \"" << c.root << "\"");
        SetGamesStorage(c.root);
        EXPECT_EQ(IsUsableGamesRoot(c.root), c.usable);
        const fs::path resolved = ResolveInstallDir(Flagship(), ownerKey);
        if (c.usable) {
            // The expected path starts from the root as it was written. Path comparison accepts
            // either slash as a separator but tells letter case apart, so the lowercase drive
            // letter has to come through unchanged.
            EXPECT_EQ(resolved, fs::path(c.root) / ownerKey / L"ashen2-0.4.11-managed");
        } else {
            // No fallback to the default root.
            EXPECT_TRUE(resolved.empty()) << resolved;
        }
    }
}

// Nothing is installed and GamesStorage is unset, so these are the plain default locations: a
// built-in game directly in the owner folder, a catalogue game two levels deeper.
TEST_F(InstallLayoutTest, ResolvesUnderTheDefaultRootWithoutACustomRoot) {
    const GamePackage game = CatalogueGame();
    EXPECT_EQ(ResolveInstallDir(Flagship(), ownerKey),
              DefaultOwner() / L"ashen2-0.4.11-managed");
    EXPECT_EQ(ResolveInstallDir(game, ownerKey),
              DefaultOwner() / L"catalog" / L"skyline-iv" / L"catalog-skyline-iv-1.0.0");
}

// The suffix is added to the whole folder name. Replacing the extension instead would cut at the
// last dot and turn ashen2-0.4.11-managed into ashen2-0.4.verified-package. The settings folder
// carries no version and lies outside the install folder, so removing that folder does not take it
// along.
TEST_F(InstallLayoutTest, FilesBesideAnInstallFolderFollowTheLayout) {
    const fs::path flagship = ResolveInstallDir(Flagship(), ownerKey);
    EXPECT_EQ(VerifiedPackagePath(flagship),
              DefaultOwner() / L"ashen2-0.4.11-managed.verified-package");
    EXPECT_EQ(InstallLockPath(flagship), DefaultOwner() / L"ashen2-0.4.11-managed.install-lock");
    EXPECT_EQ(KeptFlagshipSettingsFolder(flagship), DefaultOwner() / L"settings-ashen2");

    const fs::path game = ResolveInstallDir(CatalogueGame(), ownerKey);
    const fs::path gameParent = DefaultOwner() / L"catalog" / L"skyline-iv";
    EXPECT_EQ(VerifiedPackagePath(game), gameParent / L"catalog-skyline-iv-1.0.0.verified-package");
    EXPECT_EQ(InstallLockPath(game), gameParent / L"catalog-skyline-iv-1.0.0.install-lock");
}

// Without this rule, choosing a custom root would make a game that is already on disk look
// uninstalled. Files are added and not removed along the way, so the order of the steps is what
// the test is about.
TEST_F(InstallLayoutTest, CopyUnderTheDefaultRootStaysFoundAfterACustomRootWasChosen) {
    const fs::path customRoot = storage / L"TALVOREN" / L"Games";
    SetGamesStorage(customRoot.wstring());
    const fs::path customCopy = customRoot / ownerKey / L"ashen2-0.4.11-managed";
    const fs::path defaultCopy = DefaultOwner() / L"ashen2-0.4.11-managed";

    // Installed nowhere: new installs go to the custom root.
    EXPECT_EQ(ResolveInstallDir(Flagship(), ownerKey), customCopy);

    // The custom root is still empty at this point, so the installed copy wins over the place
    // where a new install would go.
    MarkInstalled(Flagship(), defaultCopy);
    EXPECT_EQ(ResolveInstallDir(Flagship(), ownerKey), defaultCopy);

    // A copy under the custom root comes first.
    MarkInstalled(Flagship(), customCopy);
    EXPECT_EQ(ResolveInstallDir(Flagship(), ownerKey), customCopy);

    // Catalogue games follow the same rule.
    const GamePackage game = CatalogueGame();
    const fs::path gameCopy = DefaultOwner() / L"catalog/skyline-iv/catalog-skyline-iv-1.0.0";
    MarkInstalled(game, gameCopy);
    EXPECT_EQ(ResolveInstallDir(game, ownerKey), gameCopy);
}

// The copy is complete and would be found with no custom root or with a usable one. The unusable
// root ends the search before installed copies count.
TEST_F(InstallLayoutTest, UnusableCustomRootHidesEvenCopiesUnderTheDefaultRoot) {
    MarkInstalled(Flagship(), DefaultOwner() / L"ashen2-0.4.11-managed");
    SetGamesStorage(L"R:\\Juegos\\TALVOREN\\Games");
    EXPECT_TRUE(ResolveInstallDir(Flagship(), ownerKey).empty());
}

// Stand-in for the flagship content check: content is found only where the test put it.
fs::path folderWithContent;
std::vector<fs::path> contentQueries;

// Notes the folder before answering, so the test can check whether the question was asked and
// about which folder. An empty folderWithContent means that no folder has content.
bool StandInContentTest(const fs::path& installDir) {
    contentQueries.push_back(installDir);
    return !folderWithContent.empty() && installDir == folderWithContent;
}

// The owner folder is passed in directly, so neither the registry nor the default root plays a
// part in these searches.
TEST_F(InstallLayoutTest, OlderFlagshipFolderCountsOnlyWithGameContent) {
    const fs::path owner = storage / ownerKey;
    const fs::path standard = owner / L"ashen2-0.4.11-managed";
    const fs::path older = owner / L"ashen2-0.4.11";
    contentQueries.clear();
    folderWithContent.clear();

    // Not installed anywhere: nothing found and the content test is not asked.
    EXPECT_TRUE(FindExistingInstall(Flagship(), owner, &StandInContentTest).empty());
    EXPECT_TRUE(contentQueries.empty());

    // Installed in the older folder but without the game's content.
    MarkInstalled(Flagship(), older);
    EXPECT_TRUE(FindExistingInstall(Flagship(), owner, &StandInContentTest).empty());
    // Exactly one question has been asked so far, and it was about the older folder. The first
    // search added none, and the standard folder was not asked about.
    EXPECT_EQ(contentQueries, std::vector<fs::path>{older});

    folderWithContent = older;
    EXPECT_EQ(FindExistingInstall(Flagship(), owner, &StandInContentTest), older);

    // Content alone is not enough: the older folder must be installed too.
    fs::remove(older / readyMarkerName);
    EXPECT_TRUE(FindExistingInstall(Flagship(), owner, &StandInContentTest).empty());
    MarkInstalled(Flagship(), older);

    // The standard folder comes first.
    MarkInstalled(Flagship(), standard);
    EXPECT_EQ(FindExistingInstall(Flagship(), owner, &StandInContentTest), standard);

    // Only the flagship has an older folder.
    GamePackage other = BuiltInPackages[0];
    // The marker is already there and this adds the other game's own executable. The search
    // therefore comes back empty because of which game is asked for, not because files are absent.
    MarkInstalled(other, owner / L"ashen2-0.4.11");
    EXPECT_TRUE(FindExistingInstall(other, owner, &StandInContentTest).empty());
    EXPECT_TRUE(FindExistingInstall(CatalogueGame(), owner, &StandInContentTest).empty());

    // Joined to an empty owner, a folder name would become a path relative to the current
    // directory, so the search must find nothing.
    EXPECT_TRUE(FindExistingInstall(Flagship(), fs::path(), &StandInContentTest).empty());
}

TEST_F(InstallLayoutTest, OlderFlagshipFolderWithoutGameDataResolvesToTheStandardFolder) {
    // An older folder that holds the launcher files but none of the game's data.
    MarkInstalled(Flagship(), DefaultOwner() / L"ashen2-0.4.11");
    EXPECT_EQ(ResolveInstallDir(Flagship(), ownerKey),
              DefaultOwner() / L"ashen2-0.4.11-managed");
}

TEST_F(InstallLayoutTest, InstalledMeansReadyMarkerAndExecutableAreRegularFiles) {
    GamePackage slashes = Flagship();  // "asf2-recomp-0.4.11-win64/asf2.exe"
    GamePackage backslashes = Flagship();
    // The same program spelled with a backslash, so that both spellings are checked against the
    // same files on disk.
    backslashes.exePath = L"asf2-recomp-0.4.11-win64\\asf2.exe";
    GamePackage plain = BuiltInPackages[0];  // "CinderBox.exe"

    struct InstalledCase {
        const char* name;
        const GamePackage* entry;
        std::vector<std::wstring> files;
        std::vector<std::wstring> folders;
        bool installed;
    };
    const InstalledCase cases[] = {
        {"exe path with /", &slashes, {L".talvo-ready", L"asf2-recomp-0.4.11-win64/asf2.exe"},
         {}, true},
        {"exe path with \\", &backslashes,
         {L".talvo-ready", L"asf2-recomp-0.4.11-win64/asf2.exe"}, {}, true},
        {"exe at the top", &plain, {L".talvo-ready", L"CinderBox.exe"}, {}, true},
        {"no ready marker", &slashes, {L"asf2-recomp-0.4.11-win64/asf2.exe"}, {}, false},
        {"no executable", &slashes, {L".talvo-ready"}, {}, false},
        {"ready marker is a folder", &slashes, {L"asf2-recomp-0.4.11-win64/asf2.exe"},
         {L".talvo-ready"}, false},
        {"executable is a folder", &plain, {L".talvo-ready"}, {L"CinderBox.exe"}, false},
        {"empty folder", &plain, {}, {}, false},
    };
    for (const InstalledCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so files from one case cannot make the next one count as
        // installed.
        TempDir dir;
        for (const std::wstring& file : c.files) WriteFile(dir / file, "x");
        for (const std::wstring& folder : c.folders) fs::create_directories(dir / folder);
        EXPECT_EQ(IsInstalled(*c.entry, dir.path()), c.installed);
    }
    // An empty path and a folder that does not exist both answer false and do not throw.
    EXPECT_FALSE(IsInstalled(plain, fs::path()));
    EXPECT_FALSE(IsInstalled(plain, storage / L"missing"));
}

TEST(OwnerFolderOf, FindsTheOwnerOfBuiltInAndCatalogueLayouts) {
    const GamePackage game = CatalogueGame();
    const GamePackage& flagship = Flagship();
    const fs::path owner = fs::path(L"C:\\Games") / ownerKey;

    // For a catalogue game the owner is three levels above the install folder, but only if the
    // parent is named exactly like the id and the grandparent is exactly "catalog". Otherwise the
    // answer is the direct parent: with catalog\other it is owner\catalog\other. A built-in game
    // gets its direct parent even when the folders around it look like the catalogue layout.
    struct OwnerCase {
        const char* name;
        const GamePackage* entry;
        fs::path installDir;
        fs::path owner;
    };
    const OwnerCase cases[] = {
        {"built-in", &flagship, owner / L"ashen2-0.4.11-managed", owner},
        {"catalogue", &game, owner / L"catalog\\skyline-iv\\catalog-skyline-iv-1.0.0", owner},
        {"catalogue, parent not named like the id", &game,
         owner / L"catalog\\other\\catalog-skyline-iv-1.0.0", owner / L"catalog\\other"},
        {"catalogue, grandparent not catalog", &game,
         owner / L"games\\skyline-iv\\catalog-skyline-iv-1.0.0", owner / L"games\\skyline-iv"},
        {"catalogue, names compared exactly", &game,
         owner / L"Catalog\\Skyline-IV\\catalog-skyline-iv-1.0.0",
         owner / L"Catalog\\Skyline-IV"},
        {"built-in in a catalogue-like layout", &flagship,
         owner / L"catalog\\ashfall-2\\ashen2-0.4.11-managed", owner / L"catalog\\ashfall-2"},
    };
    for (const OwnerCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OwnerFolderOf(*c.entry, c.installDir), c.owner);
    }
}

}  // namespace
}  // namespace talvoren
