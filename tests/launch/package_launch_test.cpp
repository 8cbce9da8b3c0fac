// The launch dispatcher for catalogue games and the Skyline IV emulator package, with the
// test game standing in for the games, the emulator and its companion.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <memory>

#include "install/install_layout.h"
#include "launch/game_settings.h"
#include "launch/package_launch.h"
#include "support/test_game.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ReadRecord;
using testing::RecordOption;
using testing::ScopedGameOptions;
using testing::WriteFile;

std::unique_ptr<CatalogueEntry> Entry(const wchar_t* id, const wchar_t* exePath) {
    CatalogueEntry::Fields fields;
    fields.id = id;
    fields.title = L"Juego";
    fields.version = L"1.0.0";
    fields.url = L"https://localhost/talvoren-games/juego.zip";
    fields.sha256 = std::wstring(64, L'0');
    fields.exePath = exePath;
    fields.packageSize = 1;
    // LaunchSkyline4 takes its language as an argument, so a test can hand it fr-CA although the
    // entry does not list it.
    fields.languages = {L"es-419", L"en-US"};
    return std::make_unique<CatalogueEntry>(std::move(fields));
}

class PackageLaunchTest : public ::testing::Test {
protected:
    // Installs the entry under owner/catalog/id/... with the test game as its program.
    fs::path Install(const GamePackage& entry) {
        const fs::path dir = StandardInstallDir(entry, owner);
        const fs::path exe = dir / fs::path(entry.exePath);
        fs::create_directories(exe.parent_path());
        fs::copy_file(testing::TestGame(), exe, fs::copy_options::overwrite_existing);
        WriteFile(dir / L".talvo-ready", "");
        return dir;
    }
    // Dropping the job ends what the test started while the temporary folder and the options still
    // exist.
    void TearDown() override { launch = SessionLaunch{}; }

    // Declared first because owner, recordFile and options are initialised from it, in that order.
    testing::TempDir root;
    fs::path owner = root.path() / std::wstring(64, L'd');
    fs::path recordFile = root.path() / L"record.txt";
    ScopedGameOptions options{RecordOption(recordFile)};
    SessionLaunch launch;
};

TEST_F(PackageLaunchTest, CatalogueGameGetsItsLanguageAndSavesFolder) {
    auto entry = Entry(L"prueba", L"bin/juego.exe");
    const fs::path dir = Install(entry->package);
    // Has to come before the launch, which returns -1 for a game with no language written.
    ASSERT_TRUE(WriteGameLanguage(entry->package, dir, L"en-US"));

    ASSERT_EQ(LaunchPackage(entry->package, dir, L"prueba", nullptr, &launch), 103);
    // Joined from separate parts, so it has backslashes where the entry's exePath has a slash; the
    // command line must show this form.
    const fs::path exe = dir / L"bin" / L"juego.exe";
    const fs::path saves = owner / L"settings-prueba";
    EXPECT_EQ(ReadRecord(recordFile).at("command_line"),
              L"\"" + exe.wstring() + L"\" --talvoren-language=en-US --talvoren-saves=\"" +
                  saves.wstring() + L"\"");
    EXPECT_TRUE(launch.adoptLargestWindow);
    // The working folder is the program's own bin folder, not the install folder above it.
    EXPECT_TRUE(fs::equivalent(ReadRecord(recordFile).at("working_folder"), exe.parent_path()));
}

TEST_F(PackageLaunchTest, RefusesWhatCannotBeStarted) {
    auto entry = Entry(L"prueba", L"bin/juego.exe");
    auto missing = Entry(L"otro", L"juego.exe");
    const fs::path dir = Install(entry->package);

    // Must run before the language is written below. After that, the next two calls each change
    // one argument of a launch that would otherwise work.
    EXPECT_EQ(LaunchPackage(entry->package, dir, L"prueba", nullptr, &launch), -1);  // no language
    ASSERT_TRUE(WriteGameLanguage(entry->package, dir, L"es-419"));
    EXPECT_EQ(LaunchPackage(entry->package, dir, L"Prueba", nullptr, &launch), -1);  // other id
    EXPECT_EQ(LaunchPackage(entry->package, dir, L"prueba", nullptr, nullptr), -1);  // unsupervised
    EXPECT_EQ(LaunchPackage(missing->package, StandardInstallDir(missing->package, owner),
                            L"otro", nullptr, &launch), -1);  // not installed
    const GamePackage& ashfall = *FindBuiltInPackage(L"ashfall");
    EXPECT_EQ(LaunchPackage(ashfall, Install(ashfall), L"ashfall", nullptr, &launch), -1);
    // The same launch and record file serve all the calls above, so these two checks cover every
    // refusal at once.
    EXPECT_FALSE(launch.process);
    EXPECT_FALSE(fs::exists(recordFile));
}

// Each result ends in a space, so the next arguments can be appended directly.
TEST(SkylineGraphics, ProfileChoosesRendererAndScale) {
    EXPECT_EQ(SkylineGraphicsArguments(0),
              L"--gpu=vulkan --draw_resolution_scale_x=1 --draw_resolution_scale_y=1 ");
    EXPECT_EQ(SkylineGraphicsArguments(1),
              L"--gpu=vulkan --draw_resolution_scale_x=2 --draw_resolution_scale_y=2 ");
    EXPECT_EQ(SkylineGraphicsArguments(2),
              L"--gpu=d3d12 --draw_resolution_scale_x=1 --draw_resolution_scale_y=1 ");
    // An unknown profile number falls back to profile 0.
    EXPECT_EQ(SkylineGraphicsArguments(7), SkylineGraphicsArguments(0));
}

TEST(ConsoleSettings, GameLanguageSetsConsoleLanguageAndCountry) {
    struct Case {
        const wchar_t* language;
        std::uint8_t console, country;
    };
    for (const Case c : {Case{L"en-GB", 1, 103}, Case{L"fr-CA", 4, 34}, Case{L"es-419", 5, 71},
                         Case{L"pt-BR", 5, 71}, Case{L"EN-us", 5, 71}}) {
        ConsoleSettingsImage image;
        // A filler that is neither zero nor an expected value shows stray writes, and proves that
        // the three zero bytes were written and not just left.
        image.fill(0xAB);
        PatchConsoleSettings(image, c.language);
        for (std::size_t i = 0; i < image.size(); ++i) {
            std::uint8_t expected = 0xAB;
            // The console value takes four bytes with the highest first, so fr-CA gives 0, 0, 0, 4
            // from 2322 to 2325. The country is the single byte at 2342.
            if (i >= 2322 && i <= 2324) expected = 0;
            if (i == 2325) expected = c.console;
            if (i == 2342) expected = c.country;
            // Stops at the first wrong byte instead of reporting thousands.
            ASSERT_EQ(image[i], expected) << std::wstring(c.language) << " byte " << i;
        }
    }
}

// The Skyline IV package: the emulator (the test game), its files, and the companion.
class SkylineLaunchTest : public PackageLaunchTest {
protected:
    // Constructed after the base's options, so this relative path is the one in force. The
    // emulator and the companion have different working folders and so write separate records.
    SkylineLaunchTest() : relativeRecord(L"--record=record.txt") {}
    void SetUp() override {
        entry = Entry(L"skyline-iv", L"xenia/xenia_canary.exe");
        // Creates the install folder and its xenia folder, which the copy below needs.
        dir = Install(entry->package);
        emulatorFolder = dir / L"xenia";
        fs::copy_file(testing::TestGame(), dir / L"Skyline4-Entrada.exe");
        WriteFile(dir / L"Skyline-IV.zar", "archive");
        WriteFile(dir / L"Skyline4-Cursor.dll", "cursor");
        WriteFile(emulatorFolder / L"portable.txt", "");
        WriteFile(emulatorFolder / L"xenia-canary.config.toml", "");
        WriteFile(emulatorFolder / L"patches" / L"5E1A7C03 - Skyline Rush IV.patch.toml", "");
        settings = owner / L"settings-skyline-iv";
    }
    ScopedGameOptions relativeRecord;
    std::unique_ptr<CatalogueEntry> entry;
    fs::path dir, emulatorFolder, settings;
};

// Whether a process of that program name still runs.
bool IsRunning(const wchar_t* exeName) {
    UniqueKernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    // The size has to be set before Process32FirstW, which fails without it.
    PROCESSENTRY32W entry{sizeof(entry)};
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        // Matches by name across the whole machine, ignoring case, so a process from elsewhere
        // with this name counts too.
        if (_wcsicmp(entry.szExeFile, exeName) == 0) return true;
    }
    return false;
}

TEST_F(SkylineLaunchTest, EmulatorCommandLineAndNewConsoleSettings) {
    // Profile 1 selects vulkan at scale 2, which the expected command line below repeats.
    WriteFile(settings / L"skyline4-graficos.ini", "[Graficos]\r\nPerfil=1\r\n");
    ASSERT_EQ(LaunchSkyline4(entry->package, dir, L"fr-CA", launch), 103);
    EXPECT_STREQ(launch.windowClass, L"XeniaWindowClass");

    const fs::path emulator = emulatorFolder / L"xenia_canary.exe";
    const std::wstring expected =
        L"\"" + emulator.wstring() +
        L"\" --gpu=vulkan --draw_resolution_scale_x=2 --draw_resolution_scale_y=2 "
        L"--apu=xaudio2 --xma_decoder=old --cache_root=cache-skyline4-60622f4 --content_root=\"" +
        (settings / L"content").wstring() + L"\" \"" + (dir / L"Skyline-IV.zar").wstring() + L"\"";
    // Each program records in its own working folder.
    const auto emulatorRecord = ReadRecord(emulatorFolder / L"record.txt");
    ASSERT_TRUE(emulatorRecord.count("command_line"));
    EXPECT_EQ(emulatorRecord.at("command_line"), expected);
    const auto companionRecord = ReadRecord(dir / L"record.txt");
    ASSERT_TRUE(companionRecord.count("command_line"));
    // The companion is given the emulator's process id, so the emulator has to be started first.
    EXPECT_EQ(companionRecord.at("command_line"),
              L"\"" + (dir / L"Skyline4-Entrada.exe").wstring() + L"\" " +
                  emulatorRecord.at("process_id") + L" hosted");
    // Unlike a game started by StartInJob, the companion gets no startup flags, so it is not asked
    // to hide.
    EXPECT_EQ(companionRecord.at("startup_flags"), L"0");
    EXPECT_TRUE(fs::is_directory(settings / L"content"));

    const std::string image = ReadFile(emulatorFolder / L"xconfig.settings");
    ASSERT_EQ(image.size(), 6680u);
    EXPECT_EQ(static_cast<unsigned char>(image[2325]), 4);
    EXPECT_EQ(static_cast<unsigned char>(image[2342]), 34);
    // The length is given because the text holds a zero byte; without it the string would end
    // after GMT.
    EXPECT_EQ(image.substr(2290, 7), std::string("GMT\0BST", 7));
    // No file with the .next suffix may remain beside the finished settings.
    EXPECT_FALSE(fs::exists(emulatorFolder / L"xconfig.settings.next"));
}

TEST_F(SkylineLaunchTest, ExistingConsoleSettingsKeepTheirOtherBytes) {
    std::string existing(6680, '\0');
    // Neighbouring bytes differ, so shifted content would show. The patched bytes also start out
    // different: 2325 holds 139 and becomes 1, and 2342 holds 154 and becomes 103.
    for (std::size_t i = 0; i < existing.size(); ++i) existing[i] = static_cast<char>(i * 31);
    WriteFile(emulatorFolder / L"xconfig.settings", existing);
    ASSERT_TRUE(WriteConsoleSettings(emulatorFolder, L"en-GB"));
    const std::string after = ReadFile(emulatorFolder / L"xconfig.settings");
    ASSERT_EQ(after.size(), existing.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (i >= 2322 && i <= 2325) continue;
        if (i == 2342) continue;
        ASSERT_EQ(after[i], existing[i]) << "byte " << i;
    }
    EXPECT_EQ(after.substr(2322, 4), std::string("\0\0\0\x01", 4));
    EXPECT_EQ(static_cast<unsigned char>(after[2342]), 103);
}

TEST_F(SkylineLaunchTest, WrongSizedConsoleSettingsStopTheLaunch) {
    // One byte short of the 6680 that a settings file has. The launch must refuse it, leave it
    // unchanged and not start the emulator.
    const std::string shortImage(6679, '\x11');
    WriteFile(emulatorFolder / L"xconfig.settings", shortImage);
    EXPECT_EQ(LaunchSkyline4(entry->package, dir, L"en-US", launch), -1);
    EXPECT_EQ(ReadFile(emulatorFolder / L"xconfig.settings"), shortImage);
    EXPECT_FALSE(launch.process);
    EXPECT_FALSE(fs::exists(emulatorFolder / L"record.txt"));
}

TEST_F(SkylineLaunchTest, CompanionThatCannotStartEndsTheEmulator) {
    // The file is still there, so a check for presence passes, and the failure comes when Windows
    // tries to run it, after the emulator has started.
    WriteFile(dir / L"Skyline4-Entrada.exe", "not a program");
    // Without a language LaunchPackage would return -1 before it reached the companion.
    ASSERT_TRUE(WriteGameLanguage(entry->package, dir, L"es-419"));
    EXPECT_EQ(LaunchPackage(entry->package, dir, L"skyline-iv", nullptr, &launch), -1);
    EXPECT_FALSE(launch.process);
    EXPECT_FALSE(launch.job);
    // The caller's record must still hold its defaults, with nothing left of the emulator's window
    // class from the failed attempt.
    EXPECT_STREQ(launch.windowClass, L"SDL_app");
    EXPECT_FALSE(launch.adoptLargestWindow);
    EXPECT_TRUE(launch.logPath.empty());

    // The emulator, started in its job, is gone with the job.
    EXPECT_TRUE(testing::WaitUntil([] { return !IsRunning(L"xenia_canary.exe"); }));
}

TEST_F(SkylineLaunchTest, MissingPackageFileStopsTheLaunch) {
    fs::remove(emulatorFolder / L"patches" / L"5E1A7C03 - Skyline Rush IV.patch.toml");
    EXPECT_EQ(LaunchSkyline4(entry->package, dir, L"en-US", launch), -1);
    // SetUp does not create this file, so finding it would mean that settings were written before
    // the package was found incomplete.
    EXPECT_FALSE(fs::exists(emulatorFolder / L"xconfig.settings"));
}

}  // namespace
}  // namespace talvoren
