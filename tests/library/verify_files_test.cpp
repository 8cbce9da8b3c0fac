// Checking an installed game's files from the library in the real main window: a game installed
// through the real pipeline from the loopback HTTPS server, damaged on disk, checked, and
// repaired from its package again; a check cancelled midway; a game whose record lists no files.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "app/desktop_window.h"
#include "common/text_encoding.h"
#include "deployment_settings.h"
#include "install/install_layout.h"
#include "install/install_record.h"
#include "install/installed_games.h"
#include "library/library_texts.h"
#include "library/verification_texts.h"
#include "support/dialog_closer.h"
#include "support/https_test_server.h"
#include "support/library_games.h"
#include "support/main_window.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

namespace fs = std::filesystem;
using testing::Click;
using testing::IsEnabled;
using testing::IsShown;
using testing::WindowText;

// Every file under a folder and its bytes.
std::map<fs::path, std::string> Snapshot(const fs::path& folder) {
    std::map<fs::path, std::string> files;
    std::error_code ec;
    // The error code keeps the walk from throwing: a folder that cannot be opened gives an empty
    // map, and a failure midway ends the loop with the files read so far.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file()) {
            // Keys are relative to the folder, so two snapshots compare directly and a file can be
            // looked up by its place in the game. Folders themselves are not recorded.
            files[fs::relative(it->path(), folder)] = testing::ReadFile(it->path());
        }
    }
    return files;
}

// Holds one window over a temporary games folder, a scripted catalogue and a loopback site. The
// helpers build on each other: DeliverGame lists and selects the game, InstallGame needs that
// selection, and Verify needs the installed game.
class VerifyFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the window exists, so the window starts with its games folder already in the
        // temporary directory.
        testing::SetGamesLocation(gamesRoot.path());
        // Workers is virtual, so it is called here and not in a constructor, where a derived
        // fixture's override would not be reached. That is also why the window is held by pointer.
        desktop = std::make_unique<DesktopWindow>(GetModuleHandleW(nullptr), Workers());
        ASSERT_TRUE(testing::OpenMainWindow(*desktop));
        desktop->OpenLibrary();
        // Opening the library starts a refresh of its own. It has to end here, so that the one
        // DeliverGame starts is a separate one.
        ASSERT_TRUE(testing::WaitUntil([&] { return !desktop->CatalogueRefreshing(); }));
        testing::PumpMessages();
    }
    void TearDown() override {
        // TearDown runs even when SetUp ended early, and the pointer is still null if the window
        // was never made.
        if (desktop) testing::CloseMainWindow(*desktop);
    }
    // The real install and check unless a test gives its own.
    virtual FrameWorkers Workers() { return FrameWorkers{catalogue.Fetch(), {}}; }

    const LibraryParts& Parts() const { return desktop->Library().Parts(); }

    // The catalogue listing the plain test game, served from the loopback site.
    void DeliverGame() {
        CatalogueList list;
        list.push_back(testing::ServedEntry(site, "plain-game.zip", L"uno", L"Juego Uno",
                                            L"bin/game.exe"));
        catalogue.Next(std::move(list));
        desktop->StartCatalogueRefresh();
        ASSERT_TRUE(testing::WaitUntil([&] { return !desktop->CatalogueRefreshing(); }));
        testing::PumpMessages();
        // Row 0 is the flagship, so the first game of the catalogue is row 1.
        testing::SelectGame(*desktop, 1);
    }

    // Entries holds the catalogue's games without the flagship: the game at row 1 of the list is
    // entry 0 here. It needs DeliverGame to have run.
    fs::path GameFolder() const {
        return ResolveInstallDir(desktop->Library().Entries().at(0)->package,
                                 deployment::libraryKey);
    }

    // Installed from its confirmation page by the real pipeline, which writes the record.
    void InstallGame() {
        // The first click only opens the confirmation page; the install starts with the second.
        Click(*desktop, PrimaryActionCommand);
        ASSERT_EQ(Parts().libraryPage, LibraryPage::InstallConfirm);
        Click(*desktop, ConfirmPageCommand);
        RunInstall();
        // The install view also closes after a cancel, so its closing alone does not prove
        // success; the marker in the folder does.
        ASSERT_TRUE(fs::exists(GameFolder() / std::wstring(readyMarkerName)));
    }

    // Used for installs and repairs alike. The view must already be up on entry, otherwise the
    // wait for it to close would succeed at once.
    void RunInstall() {
        ASSERT_TRUE(Parts().installShown);
        ASSERT_TRUE(testing::WaitUntil([&] { return !Parts().installShown; },
                                       std::chrono::seconds(90)));
        testing::PumpMessages();
    }

    // Clicks "Verificar archivos" (or "Reparar") and runs the check to its end.
    void Verify() {
        Click(*desktop, VerifyFilesCommand);
        // The view is expected as soon as the click returns. A check that cannot start leaves it
        // hidden and gives the reason in the hint, so the hint is printed on failure.
        EXPECT_TRUE(Parts().verifyShown) << EncodeUtf8(WindowText(Parts().settingsHint));
        ASSERT_TRUE(testing::WaitUntil([&] { return !Parts().verifyShown; },
                                       std::chrono::seconds(60)));
        testing::PumpMessages();
    }

    testing::ScopedUserRegistry registry;
    testing::TempDir gamesRoot;
    testing::ScriptedCatalogue catalogue;
    testing::ServerSite site;
    // Declared last, so it is destroyed first, while the folder, the catalogue and the site it
    // works with still exist.
    std::unique_ptr<DesktopWindow> desktop;
};

TEST_F(VerifyFilesTest, DamageFoundIsRepairedFromThePackageLeavingThePlayersFilesAlone) {
    DeliverGame();
    EXPECT_FALSE(IsShown(Parts().verifyButton)) << "nothing installed, nothing to check";
    // Lives through the install, both checks and the repair, as the test ends by requiring that no
    // message box was seen in all that time.
    testing::DialogCloser closer(libraryMessageCaption);
    InstallGame();
    const fs::path folder = GameFolder();
    const auto installed = Snapshot(folder);

    // Whole as installed.
    ASSERT_TRUE(IsShown(Parts().verifyButton));
    EXPECT_TRUE(IsEnabled(Parts().verifyButton));
    EXPECT_EQ(WindowText(Parts().verifyButton), verifyButtonText);
    Verify();
    // rfind with position 0 is a starts-with test, leaving room for more text after the verdict.
    EXPECT_EQ(WindowText(Parts().settingsHint).rfind(verifiedWholeText, 0), 0u)
        << "whole as installed";
    EXPECT_EQ(WindowText(Parts().verifyButton), verifyButtonText);

    // One byte flipped, one file gone, and a save of the player's own.
    std::string level = testing::ReadFile(folder / L"bin" / L"data" / L"level.bin");
    ASSERT_FALSE(level.empty());
    // XOR with a non-zero value always changes the byte, and the length stays the same, so
    // comparing sizes would not reveal the damage.
    level[level.size() / 2] = static_cast<char>(level[level.size() / 2] ^ 0x5A);
    testing::WriteFile(folder / L"bin" / L"data" / L"level.bin", level);
    ASSERT_TRUE(fs::remove(folder / L"bin" / L"game.exe"));
    fs::create_directories(folder / L"saves");
    testing::WriteFile(folder / L"saves" / L"partida.sav", "la partida del jugador");

    Verify();
    // Searched for, not compared whole: the player's save is an extra file, and a clause about it
    // can follow.
    EXPECT_NE(WindowText(Parts().settingsHint).find(L"1 archivo dañado y falta 1 archivo"),
              std::wstring::npos)
        << EncodeUtf8(WindowText(Parts().settingsHint));
    EXPECT_EQ(WindowText(Parts().verifyButton), repairButtonText);
    EXPECT_TRUE(IsEnabled(Parts().verifyButton));
    EXPECT_EQ(GetFocus(), Parts().verifyButton) << "Enter goes on to the repair";

    // The repair through the install view, from the server again.
    const std::size_t requestsBefore = site.Requests("plain-game.zip").size();
    // The same command as the check: after a finding with damage the button offers the repair, and
    // the click opens the install view instead.
    Click(*desktop, VerifyFilesCommand);
    ASSERT_TRUE(Parts().installShown);
    EXPECT_TRUE(Parts().repairShown);
    RunInstall();
    EXPECT_GT(site.Requests("plain-game.zip").size(), requestsBefore) << "fetched again";
    auto repaired = Snapshot(folder);
    // operator[] adds an empty entry for a missing file, so a deleted save fails this comparison
    // with "" and does not throw.
    EXPECT_EQ(repaired[fs::path(L"saves") / L"partida.sav"], "la partida del jugador")
        << "the player's file untouched";
    // With the save taken out, the rest must equal the first snapshot. That one covers the whole
    // folder, so the record and the ready marker must match byte for byte too.
    repaired.erase(fs::path(L"saves") / L"partida.sav");
    EXPECT_EQ(repaired, installed) << "byte for byte as installed";
    EXPECT_EQ(WindowText(Parts().settingsHint), repairedText);
    EXPECT_EQ(WindowText(Parts().verifyButton), verifyButtonText);
    EXPECT_EQ(WindowText(Parts().primaryButton), L"Jugar");
    EXPECT_TRUE(IsEnabled(Parts().primaryButton));
    const auto boxes = closer.seen();
    // The streamed message is evaluated only when the expectation fails, so front() is never
    // called on an empty list.
    EXPECT_TRUE(boxes.empty()) << boxes.front().texts;

    // The note lasts until the selection changes.
    testing::SelectGame(*desktop, 0);
    testing::SelectGame(*desktop, 1);
    EXPECT_NE(WindowText(Parts().settingsHint), repairedText);
}

TEST_F(VerifyFilesTest, AGameWhoseRecordListsNoFilesCannotBeChecked) {
    DeliverGame();
    InstallGame();
    const fs::path folder = GameFolder();
    // As an install before records listed their files leaves it.
    auto record = ReadInstallRecord(folder);
    ASSERT_TRUE(record);
    // The flag and the list are cleared together, leaving a record that can still be read but says
    // nothing about files.
    record->manifestKnown = false;
    record->files.clear();
    testing::WriteFile(folder / std::wstring(installRecordName), SerializeInstallRecord(*record));
    // Taken after the record is rewritten, so the test's own edit does not count as a change.
    const auto before = Snapshot(folder);

    // Clicked directly, because Verify expects the checking view to appear and here it must not.
    Click(*desktop, VerifyFilesCommand);
    testing::PumpMessages();
    EXPECT_FALSE(Parts().verifyShown) << "nothing runs";
    EXPECT_FALSE(desktop->VerificationRunning());
    EXPECT_EQ(WindowText(Parts().settingsHint), verifyUnavailableText);
    EXPECT_EQ(WindowText(Parts().verifyButton), verifyButtonText);

    // No record at all: the same.
    fs::remove(folder / std::wstring(installRecordName));
    Click(*desktop, VerifyFilesCommand);
    testing::PumpMessages();
    EXPECT_FALSE(Parts().verifyShown);
    EXPECT_EQ(WindowText(Parts().settingsHint), verifyUnavailableText);
    auto after = Snapshot(folder);
    EXPECT_EQ(after.size() + 1, before.size()) << "only the record removed, by the test";
}

// A check that runs until it is cancelled, half way through.
class CancelledVerifyTest : public VerifyFilesTest {
protected:
    // Only the verification is replaced, so InstallGame still goes through the real pipeline.
    FrameWorkers Workers() override {
        FrameWorkers workers{catalogue.Fetch(), {}};
        workers.verification = [this](const fs::path&, const InstallRecord&,
                                      const std::atomic<bool>& cancel,
                                      const VerificationProgress& progress) {
            // 500 of 1000 is the 50% the test waits for, and the same pair gives the expected
            // detail text.
            progress(500, 1000);
            started = true;
            while (!cancel) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Reached only once `cancel` is set: a test that starts this check must also cancel
            // it, or the worker never returns.
            return VerificationResult{VerificationOutcome::Cancelled, {}};
        };
        return workers;
    }
    // Atomic because the check's worker sets it while the test's own thread reads it.
    std::atomic<bool> started{false};
};

TEST_F(CancelledVerifyTest, ACancelledCheckBringsThePanelBackWithNothingChanged) {
    DeliverGame();
    InstallGame();
    const auto before = Snapshot(GameFolder());
    const std::wstring hintBefore = WindowText(Parts().settingsHint);

    Click(*desktop, VerifyFilesCommand);
    ASSERT_TRUE(Parts().verifyShown);
    ASSERT_TRUE(testing::WaitUntil([&] {
        testing::PumpMessages();
        // Both are needed: `started` says the worker has reported, the percentage that the report
        // has reached the window, which takes pumped messages.
        return started.load() && WindowText(Parts().progressPercent) == L"50%";
    }));
    // The verification view in the progress view's place; the game held meanwhile.
    EXPECT_EQ(WindowText(Parts().downloadCaption), verifyingCaptionText);
    EXPECT_EQ(WindowText(Parts().downloadDetail), VerifyingDetailText(500, 1000));
    EXPECT_TRUE(IsShown(Parts().progressBar));
    EXPECT_TRUE(IsShown(Parts().cancelDownloadButton));
    EXPECT_EQ(WindowText(Parts().cancelDownloadButton), cancelVerifyButtonText);
    EXPECT_FALSE(IsShown(Parts().pauseButton));
    for (const HWND held : {Parts().primaryButton, Parts().uninstallButton,
                            Parts().languageButton, Parts().verifyButton}) {
        // Hidden or disabled both count as held; only a control that is shown and enabled fails.
        EXPECT_FALSE(IsShown(held) && IsEnabled(held));
    }
    EXPECT_FALSE(IsEnabled(Parts().gameList));
    // The window answers meanwhile.
    DWORD_PTR answer = 0;
    EXPECT_NE(SendMessageTimeoutW(desktop->Window(), WM_NULL, 0, 0, SMTO_BLOCK, 2000, &answer), 0);
    Click(*desktop, PrimaryActionCommand);
    EXPECT_FALSE(desktop->InstallRunning()) << "no install of the game being checked";

    // The check borrows the download's cancel button and command; the click reaches the worker
    // through its `cancel` flag.
    Click(*desktop, CancelDownloadCommand);
    ASSERT_TRUE(testing::WaitUntil([&] {
        testing::PumpMessages();
        return !Parts().verifyShown;
    }));
    EXPECT_FALSE(desktop->VerificationRunning());
    EXPECT_TRUE(IsShown(Parts().verifyButton));
    EXPECT_EQ(WindowText(Parts().verifyButton), verifyButtonText);
    EXPECT_EQ(WindowText(Parts().settingsHint), hintBefore) << "no finding after a cancel";
    EXPECT_FALSE(IsShown(Parts().progressBar));
    EXPECT_TRUE(IsEnabled(Parts().primaryButton));
    EXPECT_TRUE(IsEnabled(Parts().gameList));
    EXPECT_EQ(Snapshot(GameFolder()), before);
}

}  // namespace
}  // namespace talvoren
