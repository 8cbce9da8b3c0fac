// Installed catalogue games in the real main window: listed and played when the catalogue does
// not have them (not reached, no kept copy), the update offered when it lists another version,
// and updates from the loopback HTTPS server that end with the old version gone, or, cut short,
// leave it exactly as it was.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/desktop_window.h"
#include "deployment_settings.h"
#include "install/install_layout.h"
#include "install/install_record.h"
#include "install/installed_games.h"
#include "launch/game_settings.h"
#include "library/library_texts.h"
#include "support/dialog_closer.h"
#include "support/https_test_server.h"
#include "support/library_games.h"
#include "support/main_window.h"
#include "support/test_game.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

namespace fs = std::filesystem;
using testing::Click;
using testing::IsEnabled;
using testing::IsShown;
using testing::WindowText;

// The parts of a catalogue entry that the tests vary. Id, title and version come first so that a
// brace list of three strings leaves the rest at their defaults. The default size of 250000000
// bytes is what a later test reads back as "250 MB".
struct EntryText {
    std::wstring id, title, version;
    std::wstring url = L"https://localhost/nada.zip";
    std::wstring sha256 = std::wstring(64, L'0');
    std::uint64_t packageSize = 250000000;
};

// Builds the entry as the catalogue would list it and hands ownership to the caller, who moves it
// into a CatalogueList or reads its package and lets it go. The install size is simply twice the
// package size.
std::unique_ptr<CatalogueEntry> Entry(const EntryText& text) {
    CatalogueEntry::Fields fields;
    fields.id = text.id;
    fields.title = text.title;
    fields.version = text.version;
    fields.url = text.url;
    fields.sha256 = text.sha256;
    fields.exePath = L"bin/game.exe";
    fields.packageSize = text.packageSize;
    fields.installSize = 2 * text.packageSize;
    fields.languages = {L"es-419", L"en-US"};
    return std::make_unique<CatalogueEntry>(std::move(fields));
}

// Every file under a folder and its bytes.
std::map<fs::path, std::string> Snapshot(const fs::path& folder) {
    // Keys are paths relative to the folder, so two snapshots of one tree compare equal with ==
    // exactly when the same files hold the same bytes. Folders without files leave no trace in the
    // map.
    std::map<fs::path, std::string> files;
    std::error_code ec;
    // The error_code forms do not throw. A folder that is missing gives an empty map, and an error
    // on the way ends the walk with what was gathered so far, which is why one caller asserts that
    // its first snapshot is not empty.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file()) {
            files[fs::relative(it->path(), folder)] = testing::ReadFile(it->path());
        }
    }
    return files;
}

// Holds the real main window, a scripted catalogue and temporary folders. A test lays out
// installed versions on disk first, scripts the first catalogue answer if it needs one, and then
// calls Open, which waits for the first refresh; later catalogues come through Deliver.
class InstalledLibraryTest : public ::testing::Test {
protected:
    // Runs after the members, the window object included, are constructed but before a test body
    // opens the window.
    void SetUp() override { testing::SetGamesLocation(gamesRoot.path()); }
    // Closes the window while the members it works with still exist; their destructors run after
    // this.
    void TearDown() override { testing::CloseMainWindow(desktop); }

    // Opens the window on the library and returns once the refresh that follows has ended, so rows
    // and labels can be read at once. A failed ASSERT here leaves this helper, not the test that
    // called it.
    void Open() {
        ASSERT_TRUE(testing::OpenMainWindow(desktop));
        desktop.OpenLibrary();
        ASSERT_EQ(desktop.CurrentFace(), Face::Library);
        ASSERT_TRUE(testing::WaitUntil([&] { return !desktop.CatalogueRefreshing(); }));
        testing::PumpMessages();
    }

    // Replaces the catalogue with a list of this single entry and waits until the window has taken
    // it in. Games that were in an earlier list and are not in this one are no longer listed by
    // the catalogue.
    void Deliver(std::unique_ptr<CatalogueEntry> entry) {
        CatalogueList list;
        list.push_back(std::move(entry));
        // A refresh still in flight is waited for first, so the answer set next belongs to the
        // refresh started right after it.
        ASSERT_TRUE(testing::WaitUntil([&] { return !desktop.CatalogueRefreshing(); }));
        catalogue.Next(std::move(list));
        desktop.StartCatalogueRefresh();
        ASSERT_TRUE(testing::WaitUntil([&] { return !desktop.CatalogueRefreshing(); }));
        testing::PumpMessages();
    }

    // The folder that holds both the "catalog" tree of versions and the "settings-<id>" folders,
    // which is why settings outlive a version's folder.
    fs::path Owner() const { return gamesRoot / deployment::libraryKey; }
    // For id "uno" and version "1.0.0" this gives catalog/uno/catalog-uno-1.0.0 under Owner(). The
    // last part names both game and version, so finding it in a command line proves which version
    // was started.
    fs::path VersionFolder(const std::wstring& id, const std::wstring& version) const {
        return Owner() / L"catalog" / id / (L"catalog-" + id + L"-" + version);
    }

    // An installed version as an install leaves it: the test game as its program, its ready
    // marker and, when given, its record.
    fs::path Install(const std::wstring& id, const std::wstring& version,
                     const std::optional<std::wstring>& recordedTitle) {
        // Returns the version's folder. With nullopt for the title no record is written, which
        // leaves a version whose program and title the library cannot look up.
        const fs::path folder = VersionFolder(id, version);
        fs::create_directories(folder / L"bin");
        EXPECT_TRUE(CopyFileW(testing::TestGame().c_str(), (folder / L"bin" / L"game.exe").c_str(),
                              FALSE));
        // The content depends on the version, so files of two versions differ. The string is
        // narrowed character by character, which suits the plain ASCII versions used here.
        testing::WriteFile(folder / L"data.bin",
                           "datos de " + std::string(version.begin(), version.end()));
        if (recordedTitle) {
            InstallRecord record;
            record.game = {id, *recordedTitle, version, L"bin/game.exe", std::wstring(64, L'a'),
                           1000, 2000, {L"es-419", L"en-US"}, {}};
            // The bytes are parsed back before they are written: a record its own reader rejects
            // would turn this install into one without a record, and the tests would then fail far
            // from the cause.
            const std::string bytes = SerializeInstallRecord(record);
            EXPECT_TRUE(ParseInstallRecord(bytes));
            testing::WriteFile(folder / std::wstring(installRecordName), bytes);
        }
        // An empty file is enough, since the tests look at its existence. It is written after the
        // program, the data and the record, so the marker stands for a complete folder.
        testing::WriteFile(folder / std::wstring(readyMarkerName), "");
        // The language chosen at its first install, kept per game beside the folder.
        EXPECT_TRUE(WriteGameLanguage(Entry({id, id, version})->package, folder, L"es-419"));
        return folder;
    }

    // The first row with exactly this title, or -1 when there is none. Callers that need a row
    // other than 0 check for a result greater than 0, which rules out both cases at once.
    int RowOf(const std::wstring& title) const {
        const auto count = static_cast<int>(SendMessageW(f.gameList, LB_GETCOUNT, 0, 0));
        for (int row = 0; row < count; ++row) {
            wchar_t text[256] = {};
            // The buffer holds 255 characters and the terminating null, and LB_GETTEXT takes no
            // buffer size, so longer rows must be skipped before the copy.
            if (SendMessageW(f.gameList, LB_GETTEXTLEN, row, 0) >= 255) continue;
            SendMessageW(f.gameList, LB_GETTEXT, row, reinterpret_cast<LPARAM>(text));
            if (title == text) return row;
        }
        return -1;
    }

    // Plays through `command`, stops the game as a player does, and returns the command line
    // the test game was started with.
    std::wstring PlayWith(WORD command) {
        // The record of an earlier run is removed first; otherwise a launch that wrote nothing
        // could pass with the previous command line.
        const fs::path record = recordFolder / L"juego.txt";
        std::error_code ec;
        fs::remove(record, ec);
        // Any box (a launch that failed, a game that ended badly) is closed and fails the test.
        testing::DialogCloser closer;
        {
            // The options tell the test game where to write its record and which window to show.
            // They are scoped to the launch, so the block has to contain the click.
            const testing::ScopedGameOptions options(testing::RecordOption(record) +
                                                     L" --window=SDL_app --visible");
            Click(desktop, command);
        }
        const auto seen = testing::ReadRecord(record);
        // Checked and then tested again because EXPECT goes on after a failure, and the session's
        // window is wanted only while a session is active.
        EXPECT_TRUE(desktop.IsSessionActive());
        if (desktop.IsSessionActive()) {
            SendMessageW(desktop.Session().Window(), WM_COMMAND, StopGameCommand, 0);
        }
        // The boxes are read after the session has ended and the messages are pumped, so one shown
        // because of how the game ended is counted too.
        EXPECT_TRUE(testing::WaitUntil([&] { return !desktop.IsSessionActive(); },
                                       std::chrono::seconds(30)));
        testing::PumpMessages();
        const auto boxes = closer.seen();
        // The streamed text is evaluated only when the expectation fails, that is, when there is a
        // first box to read.
        EXPECT_TRUE(boxes.empty()) << boxes.front().texts;
        const auto line = seen.find("command_line");
        // Without a recorded command line the result is empty, so a caller searching it for a
        // folder name gets npos and fails.
        return line == seen.end() ? std::wstring() : line->second;
    }

    // Runs the message loop until the install view has closed or stopped.
    void RunInstall() {
        // Needed before the wait: an install that did not start would meet the condition "no
        // longer shown" at once and pass as finished.
        ASSERT_TRUE(f.installShown);
        ASSERT_TRUE(testing::WaitUntil(
            [&] { return !f.installShown || f.installMode != InstallViewMode::Running; },
            std::chrono::seconds(90)));
    }

    // Members are destroyed in reverse order, so the window goes before the catalogue, the folders
    // and the registry scope it was built after.
    testing::ScopedUserRegistry registry;
    testing::TempDir gamesRoot;
    testing::TempDir recordFolder;
    testing::ScriptedCatalogue catalogue;
    // The real install, which writes the record it is given.
    DesktopWindow desktop{GetModuleHandleW(nullptr), FrameWorkers{catalogue.Fetch(), {}}};
    // A reference into the window's own library, so it shows live state and must stay declared
    // after `desktop`.
    const LibraryParts& f = desktop.Library().Parts();
};

TEST_F(InstalledLibraryTest, WithNoCatalogueInstalledGamesAreListedPlayedAndUninstalled) {
    const fs::path recorded = Install(L"perdido", L"1.2.0", L"Juego Perdido");
    // No record: this one can be found by its folder alone.
    const fs::path unknown = Install(L"sinregistro", L"0.3", std::nullopt);
    // The catalogue cannot be reached and nothing was kept of it.
    catalogue.Next(CatalogueRefresh{{CatalogueReach::Unreachable}, std::nullopt});
    // The answer above has to be set before this call, because opening the library is what runs
    // the first refresh.
    Open();

    ASSERT_EQ(desktop.Library().UnlistedEntries().size(), 2u);
    // Row 0 is a game that is not installed here; the two found on disk follow it.
    EXPECT_EQ(SendMessageW(f.gameList, LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(WindowText(f.libraryCaption), LibraryCaptionText(3));
    EXPECT_EQ(f.rowInstalled, (std::vector<bool>{false, true, true}));

    // From its record: title, status, playable, uninstallable.
    const int recordedRow = RowOf(L"Juego Perdido");
    ASSERT_GT(recordedRow, 0);
    testing::SelectGame(desktop, recordedRow);
    EXPECT_EQ(WindowText(f.gameTitleLabel), L"Juego Perdido");
    EXPECT_EQ(WindowText(f.gameStatusLabel), L"No disponible en el catálogo");
    EXPECT_EQ(WindowText(f.primaryButton), L"Jugar");
    EXPECT_TRUE(IsEnabled(f.primaryButton));
    EXPECT_TRUE(IsEnabled(f.uninstallButton));
    EXPECT_FALSE(IsShown(f.playInstalledButton));
    const std::wstring started = PlayWith(PrimaryActionCommand);
    // The folder name, catalog-perdido-1.2.0, shows that the program started is the one in the
    // recorded version's folder.
    EXPECT_NE(started.find(recorded.filename().wstring()), std::wstring::npos) << started;

    // Without a record: the id as its title, nothing to start, still uninstallable.
    const int unknownRow = RowOf(L"sinregistro");
    ASSERT_GT(unknownRow, 0);
    testing::SelectGame(desktop, unknownRow);
    EXPECT_EQ(WindowText(f.gameStatusLabel), L"No disponible en el catálogo");
    EXPECT_EQ(WindowText(f.primaryButton), L"Jugar");
    EXPECT_FALSE(IsEnabled(f.primaryButton)) << "its program is not known";
    EXPECT_TRUE(IsEnabled(f.uninstallButton));
    {
        // Answers Yes to the uninstall's question. The block ends with the click, so the next
        // closer meets only boxes that come afterwards.
        testing::DialogCloser yes(libraryMessageCaption, IDYES);
        Click(desktop, UninstallCommand);
    }
    {
        testing::DialogCloser refused(libraryMessageCaption);
        // The folder and the row are waited for together, since the files going and the list being
        // told are separate events.
        ASSERT_TRUE(testing::WaitUntil(
            [&] { return !fs::exists(unknown) && RowOf(L"sinregistro") < 0; },
            std::chrono::seconds(30)));
        const auto boxes = refused.seen();
        EXPECT_TRUE(boxes.empty()) << boxes.front().texts;
    }
    // Removing one game must leave the other one's folder ready and its row in place.
    EXPECT_TRUE(fs::exists(recorded / std::wstring(readyMarkerName)));
    EXPECT_EQ(desktop.Library().UnlistedEntries().size(), 1u);
    EXPECT_EQ(f.rowInstalled, (std::vector<bool>{false, true}));

    // The catalogue back and listing it: one row, the catalogue's.
    Deliver(Entry({L"perdido", L"Perdido Encontrado", L"1.2.0"}));
    // The same id is now in the catalogue, so the row made from the record gives way to the entry,
    // under the entry's title. The versions are equal, hence "Instalado" and no update.
    EXPECT_TRUE(desktop.Library().UnlistedEntries().empty());
    EXPECT_EQ(SendMessageW(f.gameList, LB_GETCOUNT, 0, 0), 2);
    testing::SelectGame(desktop, 1);
    EXPECT_EQ(WindowText(f.gameStatusLabel), L"Instalado en este equipo");
}

TEST_F(InstalledLibraryTest, AnotherVersionInTheCatalogueOffersTheUpdateAndKeepsTheGamePlayable) {
    const fs::path installed = Install(L"uno", L"1.0.0", L"Juego Uno");
    // No catalogue holding this game has been delivered yet, so its row comes from the record on
    // disk.
    Open();
    ASSERT_EQ(RowOf(L"Juego Uno"), 1) << "listed from its record until the catalogue comes";
    testing::SelectGame(desktop, 1);
    EXPECT_EQ(WindowText(f.gameStatusLabel), L"No disponible en el catálogo");

    // Version 1.1.0 against 1.0.0 on disk: the primary button turns into the update, and playing
    // what is installed moves to a second button.
    Deliver(Entry({L"uno", L"Juego Uno", L"1.1.0"}));
    EXPECT_TRUE(desktop.Library().UnlistedEntries().empty());
    EXPECT_EQ(SendMessageW(f.gameList, LB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageW(f.gameList, LB_GETCURSEL, 0, 0), 1) << "the selection kept by id";
    EXPECT_EQ(WindowText(f.gameStatusLabel),
              L"Actualización disponible · Versión 1.1.0 · 250 MB");
    EXPECT_EQ(WindowText(f.primaryButton), L"Actualizar");
    EXPECT_TRUE(IsEnabled(f.primaryButton));
    EXPECT_TRUE(IsShown(f.playInstalledButton));
    EXPECT_EQ(WindowText(f.playInstalledButton), L"Jugar");
    EXPECT_TRUE(IsEnabled(f.playInstalledButton));
    EXPECT_TRUE(IsEnabled(f.uninstallButton));
    EXPECT_TRUE(IsEnabled(f.languageButton));
    EXPECT_EQ(f.rowInstalled, (std::vector<bool>{false, true}));
    // The three card buttons side by side, none over another.
    const HWND card = GetParent(f.primaryButton);
    // All three boxes are measured in the same parent, so their edges can be compared directly.
    const Box primary = testing::PlacedIn(card, f.primaryButton);
    const Box play = testing::PlacedIn(card, f.playInstalledButton);
    const Box controls = testing::PlacedIn(card, f.controlsButton);
    EXPECT_LE(primary.right(), play.x);
    EXPECT_LE(play.right(), controls.x);
    EXPECT_EQ(primary.y, play.y);

    // Starts what is installed, not what the catalogue lists: the command line must name
    // catalog-uno-1.0.0.
    const std::wstring started = PlayWith(PlayInstalledCommand);
    EXPECT_NE(started.find(installed.filename().wstring()), std::wstring::npos) << started;
    EXPECT_EQ(WindowText(f.primaryButton), L"Actualizar") << "still on offer after the game";

    // Another game selected: its card has no second play button.
    testing::SelectGame(desktop, 0);
    EXPECT_FALSE(IsShown(f.playInstalledButton));
}

// Adds a local HTTPS server with a package for each version. Its member is destroyed before those
// of the base fixture, but TearDown has closed the window by then.
class LibraryUpdateTest : public InstalledLibraryTest {
protected:
    void SetUp() override {
        InstalledLibraryTest::SetUp();
        const std::string bytes = testing::ReadFile(testing::InstallFixture("plain-game.zip"));
        // A fatal failure in SetUp keeps the test body from running, so a missing fixture file is
        // reported here and not as a failed download.
        ASSERT_FALSE(bytes.empty());
        // Both names serve the same bytes. What makes them two versions is the catalogue entry,
        // which also decides the folder and the record.
        site.Put("uno-1.0.0.zip", bytes);
        site.Put("uno-1.1.0.zip", bytes);
        packageSize = bytes.size();
    }

    // Address, digest and size all come from what the server really serves, so the download passes
    // its checks unless a test alters one of them.
    EntryText Version(const std::wstring& version) {
        const std::string name = "uno-" + std::string(version.begin(), version.end()) + ".zip";
        return {L"uno", L"Juego Uno", version, site.Url(name), site.Sha256(name), packageSize};
    }

    testing::ServerSite site;
    std::uint64_t packageSize = 0;
};

TEST_F(LibraryUpdateTest, AnUpdateInstallsBesideTheOldVersionWhichGoesOnceTheNewOneIsReady) {
    Open();
    std::vector<testing::DialogCloser::Seen> seen;
    // Lives for the whole test and collects each library box; the last check expects none, the
    // removal of the old version included.
    testing::DialogCloser closer(libraryMessageCaption);

    // The first install, from the confirmation page, with the second language.
    Deliver(Entry(Version(L"1.0.0")));
    testing::SelectGame(desktop, 1);
    Click(desktop, PrimaryActionCommand);
    ASSERT_EQ(f.libraryPage, LibraryPage::InstallConfirm);
    // Options count from 0, so +1 picks the second language of the entry, en-US. It is read back
    // after the update to show that the choice carried over.
    Click(desktop, FirstLanguageOptionCommand + 1);
    Click(desktop, ConfirmPageCommand);
    RunInstall();
    const fs::path old = VersionFolder(L"uno", L"1.0.0");
    ASSERT_TRUE(fs::exists(old / std::wstring(readyMarkerName)));
    const auto oldRecord = ReadInstallRecord(old);
    ASSERT_TRUE(oldRecord) << "every install from the library records its game";
    EXPECT_EQ(oldRecord->game.version, L"1.0.0");
    EXPECT_EQ(oldRecord->game.sha256, site.Sha256("uno-1.0.0.zip"));
    const fs::path settings = Owner() / L"settings-uno";
    // Taken after the first install has stored the language and compared once the update has
    // replaced the version.
    const auto settingsBefore = Snapshot(settings);
    ASSERT_FALSE(settingsBefore.empty()) << "the language chosen is kept per game";

    // 1.1.0 published: offered, then installed into a folder of its own.
    Deliver(Entry(Version(L"1.1.0")));
    testing::SelectGame(desktop, 1);
    ASSERT_EQ(WindowText(f.primaryButton), L"Actualizar");
    Click(desktop, PrimaryActionCommand);
    EXPECT_EQ(f.libraryPage, LibraryPage::Library) << "an update asks nothing again";
    EXPECT_FALSE(IsShown(f.playInstalledButton)) << "the progress view instead";
    RunInstall();
    EXPECT_FALSE(f.installShown);
    const fs::path fresh = VersionFolder(L"uno", L"1.1.0");
    EXPECT_TRUE(fs::exists(fresh / std::wstring(readyMarkerName)));
    const auto freshRecord = ReadInstallRecord(fresh);
    ASSERT_TRUE(freshRecord);
    EXPECT_EQ(freshRecord->game.version, L"1.1.0");

    // The old version goes through the uninstall's worker, quietly.
    ASSERT_TRUE(testing::WaitUntil([&] { return !fs::exists(old) && !desktop.FolderRemovalBusy(); },
                                   std::chrono::seconds(60)));
    // The wait above needs both conditions: the old path disappears when the folder is moved
    // aside, while the deletion of the moved copy may still be going on.
    EXPECT_TRUE(testing::WorkFolders(old.parent_path()).empty()) << "its moved-aside copy deleted";
    EXPECT_EQ(Snapshot(settings), settingsBefore) << "settings and language carry over";
    // The language is asked for with the new entry and the new folder, yet it is the one chosen
    // when 1.0.0 was installed.
    EXPECT_EQ(ReadGameLanguage(desktop.Library().Entries().at(0)->package, fresh), L"en-US");
    EXPECT_EQ(WindowText(f.gameStatusLabel), L"Instalado en este equipo");
    EXPECT_EQ(WindowText(f.primaryButton), L"Jugar");
    EXPECT_FALSE(IsShown(f.playInstalledButton));
    seen = closer.seen();
    EXPECT_TRUE(seen.empty()) << seen.front().texts;
}

TEST_F(LibraryUpdateTest, AnUpdateCutShortLeavesTheInstalledVersionExactlyAsItWas) {
    const fs::path installed = Install(L"uno", L"1.0.0", L"Juego Uno");
    // The reference for both cases, taken before the window opens, so whatever the library does to
    // this folder would show.
    const auto before = Snapshot(installed);
    Open();
    struct Case {
        const char* what;
        std::string script;  // of the new package's address
        bool wrongDigest;
    };
    // One failure is found after the whole package has arrived, through its digest; the other
    // stops the download itself.
    const Case cases[] = {
        {"the package is not the one listed", "[]", true},
        {"the server stops answering", R"([{"status":503,"times":0}])", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        site.Script("uno-1.1.0.zip", c.script);
        EntryText text = Version(L"1.1.0");
        // Replaces the real digest in the entry, while the server goes on sending the same
        // package.
        if (c.wrongDigest) text.sha256 = std::wstring(64, L'b');
        Deliver(Entry(text));
        testing::SelectGame(desktop, 1);
        ASSERT_EQ(WindowText(f.primaryButton), L"Actualizar");
        {
            // Scoped to the install, so it is gone before PlayWith sets up a closer of its own.
            testing::DialogCloser closer(libraryMessageCaption);
            Click(desktop, PrimaryActionCommand);
            RunInstall();
            // Stopped with its failure in the panel; the player leaves it.
            if (f.installShown) {
                EXPECT_EQ(f.installMode, InstallViewMode::Failed);
                Click(desktop, CancelDownloadCommand);
            }
            testing::PumpMessages();
        }
        EXPECT_FALSE(f.installShown);
        // The marker is what makes a version count as installed, so its absence is checked rather
        // than that of the folder.
        EXPECT_FALSE(fs::exists(VersionFolder(L"uno", L"1.1.0") / std::wstring(readyMarkerName)));
        EXPECT_EQ(Snapshot(installed), before) << "byte for byte";
        EXPECT_EQ(WindowText(f.primaryButton), L"Actualizar");
        EXPECT_TRUE(IsEnabled(f.playInstalledButton));
        const std::wstring started = PlayWith(PlayInstalledCommand);
        EXPECT_NE(started.find(installed.filename().wstring()), std::wstring::npos) << started;
    }
    // Repeated after the loop because each case plays the game after its own comparison.
    EXPECT_EQ(Snapshot(installed), before);
}

}  // namespace
}  // namespace talvoren
