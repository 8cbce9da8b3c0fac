#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/install_layout.h"
#include "launch/game_settings.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

constexpr wchar_t ownerKey[] = L"fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";

const GamePackage& Flagship() { return *FindBuiltInPackage(flagshipId); }

GamePackage CatalogueGame() {
    GamePackage game;
    game.id = L"skyline-iv";
    game.installFolder = L"catalog-skyline-iv-1.0.0";
    game.exePath = L"Skyline.exe";
    game.fromCatalog = true;
    return game;
}

void MarkInstalled(const GamePackage& entry, const fs::path& dir) {
    WriteFile(dir / readyMarkerName, "");
    WriteFile(dir / entry.exePath, "MZ");
}

bool SameSettings(const GameSettings& a, const GameSettings& b) {
    return a.language == b.language && a.keyboardMovement == b.keyboardMovement &&
           a.mouseSensitivity == b.mouseSensitivity;
}

std::string Describe(const GameSettings& s) {
    return std::to_string(s.language) + "/" + (s.keyboardMovement ? "1" : "0") + "/" +
           std::to_string(s.mouseSensitivity);
}

TEST(ReadGameSettings, FollowsTheReadingRules) {
    const GameSettings defaults{-1, true, 0};
    struct ReadCase {
        const char* bytes;  // null: no file
        GameSettings expected;
    };
    const ReadCase cases[] = {
        {"2 0 125\r\n", {2, false, 125}},
        {"1 1\r\n", {1, true, 0}},            // no third value
        {"1 1 80\r\n", {1, true, 0}},         // not one of the steps
        {"3 1 100\r\n", defaults},            // language out of range
        {"0 2 100\r\n", defaults},            // movement neither 0 nor 1
        {"-1 1 0\r\n", defaults},
        {nullptr, defaults},
        {"", defaults},
        {"0", defaults},
        {"0 1 0\r\n", {0, true, 0}},
        {"  +1\t0\n\n200", {1, false, 200}},  // white space of any kind, a plus sign
        {"2 1 150 trailing words", {2, true, 150}},
        {"1 1 50x", {1, true, 50}},           // reading stops at the first non-digit
        {"1 1 abc", {1, true, 0}},
        {"1 1 -50", {1, true, 0}},
        {"1 1 0075", {1, true, 75}},
        {"1 1 99999999999", {1, true, 0}},    // does not fit: unreadable
        {"99999999999 1 0", defaults},
        {"1 x 50", defaults},
        {"1,1,50", defaults},
        {"- 1 1", defaults},
        {"\xEF\xBB\xBF" "1 1 50", defaults},  // a byte-order mark is not white space
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.bytes == nullptr ? "no file" : c.bytes);
        TempDir folder;
        if (c.bytes != nullptr) WriteFile(folder / gameSettingsFileName, c.bytes);
        const GameSettings read = ReadGameSettings(folder.path());
        EXPECT_TRUE(SameSettings(read, c.expected))
            << Describe(read) << " instead of " << Describe(c.expected);
    }
}

TEST(WriteGameSettings, WritesOneLineThroughThePendingTwin) {
    TempDir folder;
    ASSERT_EQ(WriteGameSettings(folder.path(), {0, true, 0}), S_OK);
    EXPECT_EQ(ReadFile(folder / gameSettingsFileName), std::string("0 1 0\r\n"));
    EXPECT_FALSE(fs::exists(folder / gameSettingsPendingName));

    ASSERT_EQ(WriteGameSettings(folder.path(), {2, false, 200}), S_OK);
    EXPECT_EQ(ReadFile(folder / gameSettingsFileName), std::string("2 0 200\r\n"));
    EXPECT_TRUE(SameSettings(ReadGameSettings(folder.path()), {2, false, 200}));

    // A pending file left by an earlier failed write is simply overwritten.
    WriteFile(folder / gameSettingsPendingName, "garbage that is longer than the line");
    ASSERT_EQ(WriteGameSettings(folder.path(), {1, true, 75}), S_OK);
    EXPECT_EQ(ReadFile(folder / gameSettingsFileName), std::string("1 1 75\r\n"));
}

TEST(WriteGameSettings, FailedWriteLeavesTheOldFileIntact) {
    const std::string old = "2 0 150\r\n";
    {
        SCOPED_TRACE("pending twin cannot be created");
        TempDir folder;
        WriteFile(folder / gameSettingsFileName, old);
        fs::create_directories(folder / gameSettingsPendingName);
        EXPECT_EQ(WriteGameSettings(folder.path(), {0, true, 0}), E_FAIL);
        EXPECT_EQ(ReadFile(folder / gameSettingsFileName), old);
    }
    {
        SCOPED_TRACE("settings file cannot be replaced");
        TempDir folder;
        WriteFile(folder / gameSettingsFileName, old);
        const fs::path target = folder / gameSettingsFileName;
        // Open without delete sharing, as a game reading its settings would hold it.
        UniqueKernelHandle held(CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                            nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        EXPECT_EQ(WriteGameSettings(folder.path(), {0, true, 0}), E_FAIL);
        held.reset();
        EXPECT_EQ(ReadFile(target), old);
    }
    {
        SCOPED_TRACE("folder missing");
        TempDir parent;
        const fs::path folder = parent / L"missing";
        EXPECT_EQ(WriteGameSettings(folder, {0, true, 0}), E_FAIL);
        EXPECT_FALSE(fs::exists(folder));
    }
}

TEST(FlagshipSettingsFolder, IsTheExecutableFolderOnlyWhileInstalled) {
    TempDir owner;
    const fs::path install = owner / L"ashen2-0.4.11-managed";
    EXPECT_EQ(FlagshipSettingsFolder(install), owner / L"settings-ashen2");
    MarkInstalled(Flagship(), install);
    EXPECT_EQ(FlagshipSettingsFolder(install), install / L"asf2-recomp-0.4.11-win64");
    EXPECT_TRUE(FlagshipSettingsFolder(fs::path()).empty());
}

TEST(SetFlagshipLanguage, ChangesOnlyTheLanguageOfTheRecord) {
    TempDir owner;
    const fs::path install = owner / L"ashen2-0.4.11-managed";

    // Not installed: the kept-settings folder is created and a fresh record written.
    ASSERT_TRUE(SetFlagshipLanguage(install, 2));
    EXPECT_EQ(ReadFile(owner / L"settings-ashen2" / gameSettingsFileName),
              std::string("2 1 0\r\n"));
    EXPECT_EQ(CurrentFlagshipLanguage(install), 2);

    // Installed: beside the executable, keeping the other two fields.
    MarkInstalled(Flagship(), install);
    const fs::path gameFolder = install / L"asf2-recomp-0.4.11-win64";
    WriteFile(gameFolder / gameSettingsFileName, "1 0 125\r\n");
    ASSERT_TRUE(SetFlagshipLanguage(install, 0));
    EXPECT_EQ(ReadFile(gameFolder / gameSettingsFileName), std::string("0 0 125\r\n"));
    EXPECT_EQ(CurrentFlagshipLanguage(install), 0);
}

TEST(SetFlagshipLanguage, RefusesIndexesOutsideTheThreeLanguagesAndWritesNothing) {
    for (const int index : {-1, 3}) {
        SCOPED_TRACE(index);
        TempDir owner;
        const fs::path install = owner / L"ashen2-0.4.11-managed";
        EXPECT_FALSE(SetFlagshipLanguage(install, index));
        EXPECT_TRUE(fs::is_empty(owner.path()));

        MarkInstalled(Flagship(), install);
        const fs::path gameFolder = install / L"asf2-recomp-0.4.11-win64";
        WriteFile(gameFolder / gameSettingsFileName, "1 0 125\r\n");
        EXPECT_FALSE(SetFlagshipLanguage(install, index));
        EXPECT_EQ(ReadFile(gameFolder / gameSettingsFileName), std::string("1 0 125\r\n"));
        EXPECT_FALSE(fs::exists(gameFolder / gameSettingsPendingName));
    }
    EXPECT_FALSE(SetFlagshipLanguage(fs::path(), 0));
}

TEST(IsSpanishLanguagePair, InterfaceLanguageFirstThenDefaultLanguage) {
    struct PairCase {
        LANGID interfaceLanguage;
        LANGID defaultLanguage;
        bool spanish;
    };
    const PairCase cases[] = {
        {0x080A, 0x0409, true},   // Spanish (Mexico) interface
        {0x0C0A, 0x0C0A, true},
        {0x540A, 0x0409, true},   // Spanish (United States)
        {0x0409, 0x0C0A, true},   // English interface, Spanish default language
        {0x0409, 0x0409, false},
        {0x040C, 0x0407, false},  // French, German
        {0x0416, 0x0816, false},  // Portuguese
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.interfaceLanguage << " "
                                          << c.defaultLanguage);
        EXPECT_EQ(IsSpanishLanguagePair(c.interfaceLanguage, c.defaultLanguage), c.spanish);
    }
}

TEST(GameSettingsFolder, LivesInTheOwnerFolderOfTheLayout) {
    const GamePackage game = CatalogueGame();
    const fs::path owner = fs::path(L"C:\\Games") / ownerKey;
    struct FolderCase {
        const char* name;
        const GamePackage* entry;
        fs::path installDir;
        fs::path settings;
    };
    const FolderCase cases[] = {
        {"catalogue layout", &game, owner / L"catalog\\skyline-iv\\catalog-skyline-iv-1.0.0",
         owner / L"settings-skyline-iv"},
        {"parent not named like the id", &game,
         owner / L"catalog\\skyline\\catalog-skyline-iv-1.0.0",
         owner / L"catalog\\skyline\\settings-skyline-iv"},
        {"built-in", &Flagship(), owner / L"ashen2-0.4.11-managed", owner / L"settings-ashfall-2"},
        {"no install folder", &game, fs::path(), fs::path()},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GameSettingsFolder(*c.entry, c.installDir), c.settings);
    }
}

TEST(GameLanguage, IsKeptInLauncherIniOfTheSettingsFolder) {
    TempDir owner;
    const GamePackage game = CatalogueGame();
    const fs::path install = owner / L"catalog\\skyline-iv\\catalog-skyline-iv-1.0.0";
    const fs::path ini = owner / L"settings-skyline-iv" / L"launcher.ini";

    EXPECT_EQ(ReadGameLanguage(game, install), L"");
    ASSERT_TRUE(WriteGameLanguage(game, install, L"es-MX"));
    EXPECT_EQ(ReadGameLanguage(game, install), L"es-MX");
    const std::string content = ReadFile(ini);
    EXPECT_NE(content.find("[Juegos]"), std::string::npos) << content;
    EXPECT_NE(content.find("Idioma=es-MX"), std::string::npos) << content;

    ASSERT_TRUE(WriteGameLanguage(game, install, L"fr-FR"));
    EXPECT_EQ(ReadGameLanguage(game, install), L"fr-FR");
    EXPECT_FALSE(WriteGameLanguage(game, fs::path(), L"fr-FR"));
}

TEST(GameLanguage, InvalidLocaleNameReadsAsEmptyAndIsRefusedOnWrite) {
    TempDir owner;
    const GamePackage game = CatalogueGame();
    const fs::path install = owner / L"catalog\\skyline-iv\\catalog-skyline-iv-1.0.0";
    const fs::path ini = owner / L"settings-skyline-iv" / L"launcher.ini";

    for (const char* value : {"klingon", "xx-invalid", "es-MX junk", ""}) {
        SCOPED_TRACE(value);
        WriteFile(ini, std::string("[Juegos]\r\nIdioma=") + value + "\r\n");
        EXPECT_EQ(ReadGameLanguage(game, install), L"");
    }

    const std::string before = "[Juegos]\r\nIdioma=es-MX\r\n";
    WriteFile(ini, before);
    for (const wchar_t* value : {L"klingon", L"xx-invalid", L"es-MX junk", L""}) {
        SCOPED_TRACE(::testing::Message() << value);
        EXPECT_FALSE(WriteGameLanguage(game, install, value));
        EXPECT_EQ(ReadFile(ini), before);
    }
    EXPECT_FALSE(WriteGameLanguage(game, install, std::wstring(L"es-MX\0x", 7)));
    EXPECT_EQ(ReadFile(ini), before);
}

TEST(LanguageDisplayName, NamesALocaleInItsOwnLanguage) {
    EXPECT_EQ(LanguageDisplayName(L"es-MX"), L"español (México)");
    EXPECT_EQ(LanguageDisplayName(L"fr-FR"), L"français (France)");
    EXPECT_EQ(LanguageDisplayName(L"klingon"), L"klingon");
}

// --- The interface language of a whole process ---------------------------------------------
//
// Wine takes a process's languages from LC_ALL of its Unix environment. A Windows process
// that sets LC_ALL with SetEnvironmentVariableW and starts this program with CreateProcessW
// changes nothing: the child keeps the parent's languages. So the child is started as a Unix
// program, the shell, which sets LC_ALL and runs this test program under wine again. Wine
// gives no process handle for Unix programs, so the child reports through a file.

constexpr wchar_t reportVariable[] = L"TALVOREN_LANGUAGE_REPORT";

std::wstring EnvironmentValue(const wchar_t* name) {
    wchar_t value[1024] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, 1024);
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

// Runs only in the child: writes "spanish defaultLanguage currentLanguage" for this process.
TEST(LanguageReport, WritesTheLanguagesOfThisProcess) {
    const std::wstring report = EnvironmentValue(reportVariable);
    if (report.empty()) GTEST_SKIP() << "runs in the child process of the IsSpanishUser test";
    TempDir owner;
    const std::string line = std::to_string(IsSpanishUser() ? 1 : 0) + " " +
                             std::to_string(DefaultFlagshipLanguage()) + " " +
                             std::to_string(CurrentFlagshipLanguage(owner / L"ashen2-x"));
    const fs::path partial = report + L".partial";
    WriteFile(partial, line);
    ASSERT_TRUE(MoveFileExW(partial.c_str(), report.c_str(), MOVEFILE_REPLACE_EXISTING));
}

std::string LanguagesUnder(const wchar_t* unixLocale) {
    TempDir folder;
    const fs::path report = folder / L"languages.txt";
    const fs::path self = testing::BinaryDir() / L"launch_tests.exe";
    // The child's own test output would only clutter this test's.
    std::wstring command = std::wstring(L"/bin/sh -c \"LC_ALL=") + unixLocale + L" " +
                           reportVariable + L"='" + report.wstring() + L"' exec wine '" +
                           self.wstring() +
                           L"' --gtest_filter=LanguageReport.WritesTheLanguagesOfThisProcess"
                           L" >/dev/null 2>&1\"";
    STARTUPINFOW startup{sizeof(STARTUPINFOW)};
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
        return "child not started";
    }
    // Wine hands back no usable handles for a Unix program: nothing to close. The report is
    // moved into place; a read right after the move can still fail for a moment, so wait for
    // its text.
    std::string text;
    if (!testing::WaitUntil([&] { return !(text = ReadFile(report)).empty(); },
                            std::chrono::seconds(60))) {
        return "no report";
    }
    return text;
}

TEST(IsSpanishUser, FollowsTheLanguageOfTheUser) {
    struct LocaleCase {
        const wchar_t* unixLocale;
        const char* report;  // IsSpanishUser, default flagship language, current language
    };
    const LocaleCase cases[] = {
        {L"es_ES.UTF-8", "1 0 0"},
        {L"es_MX.UTF-8", "1 0 0"},
        {L"en_US.UTF-8", "0 1 1"},
        {L"fr_FR.UTF-8", "0 1 1"},
    };
    for (const LocaleCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.unixLocale);
        EXPECT_EQ(LanguagesUnder(c.unixLocale), c.report);
    }
}

}  // namespace
}  // namespace talvoren
