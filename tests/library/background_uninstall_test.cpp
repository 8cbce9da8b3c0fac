// Uninstalling a large game from the real main window: the game shows as being uninstalled at
// once, the window keeps answering while a worker checks the game, moves it aside and deletes
// its files, the notice tells the space freed; a file in use keeps the game whole and the
// player is told; a client closed mid-check leaves the game whole, and one closed mid-deletion
// leaves the rest to the next start's sweep.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "app/desktop_window.h"
#include "common/text_encoding.h"
#include "common/unique_handle.h"
#include "install/install_layout.h"
#include "library/library_texts.h"
#include "support/dialog_closer.h"
#include "support/library_games.h"
#include "support/main_window.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

namespace fs = std::filesystem;
using testing::Click;
using testing::WindowText;

// Enough small files that their deletion outlasts a message's round trip many times over, and
// one large file written sparse (its length, not its blocks), as a game's data can be.
constexpr int smallFiles = 6000;
constexpr std::uint64_t smallBytes = 10000;
constexpr std::uint64_t largeBytes = 6640000000;

void WriteSparse(const fs::path& file, std::uint64_t length) {
    const UniqueKernelHandle handle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr,
                                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(handle);
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(length);
    ASSERT_TRUE(SetFilePointerEx(handle.get(), end, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(handle.get()));
}

// A game marked installed with a large body: its bytes in all.
std::uint64_t InstallLargeGame(const GamePackage& package) {
    testing::MarkInstalled(package);  // "MZ" and an empty marker
    const fs::path data = testing::LibraryInstallDir(package) / L"data";
    fs::create_directories(data);
    const std::string bytes(smallBytes, 'd');
    for (int n = 0; n < smallFiles; ++n) {
        testing::WriteFile(data / (std::to_wstring(n) + L".bin"), bytes);
    }
    WriteSparse(data / L"mundo.pak", largeBytes);
    return 2 + smallFiles * smallBytes + largeBytes;
}

// The moved-aside folders beside a game's install folder.
std::vector<fs::path> MovedAside(const fs::path& installDir) {
    std::vector<fs::path> found;
    for (const fs::path& folder : testing::WorkFolders(installDir.parent_path())) {
        if (folder.filename().wstring().find(removingInfix) != std::wstring::npos) {
            found.push_back(folder);
        }
    }
    return found;
}

// The library open over a catalogue of one game, installed large.
class BackgroundUninstallTest : public testing::OpenLibraryTest {
protected:
    void SetUp() override {
        OpenLibraryTest::SetUp();
        SetForegroundWindow(desktop.Window());
        DeliverCatalogue(testing::MakeCatalogue({{L"grande", L"Juego Grande"}}));
        package = &desktop.Library().Entries().at(0)->package;
        dir = testing::LibraryInstallDir(*package);
        total = InstallLargeGame(*package);
        testing::SelectGame(desktop, 1);
        ASSERT_EQ(WindowText(f.primaryButton), L"Jugar");
    }

    const GamePackage* package = nullptr;
    fs::path dir;
    std::uint64_t total = 0;
};

// What the window's worker is doing, as another thread sees it: a game's checks (the game still
// in its place), or the deletion of the folder it moved aside.
enum class Work { Other, Checking, Deleting };

TEST_F(BackgroundUninstallTest, TheWindowAnswersWhileAWorkerChecksAndDeletesAndTheSpaceIsTold) {
    ASSERT_TRUE(testing::WaitUntil([&] { return !desktop.FolderRemovalBusy(); }))
        << "the start's sweep";
    // Writing the game kept this thread from its queue long enough to count as hung.
    testing::PumpMessages();
    const auto work = [&] {
        if (!desktop.FolderRemovalBusy()) return Work::Other;
        if (fs::exists(dir) && MovedAside(dir).empty()) return Work::Checking;
        if (!fs::exists(dir) && MovedAside(dir).size() == 1) return Work::Deleting;
        return Work::Other;
    };
    // Another thread asks the window for an answer again and again, and notes each answer that
    // came while the worker did the same work from before the question to after the answer.
    std::atomic<bool> done{false};
    std::atomic<bool> ended{false};
    std::atomic<bool> unanswered{false};
    std::atomic<bool> answeredChecking{false};
    std::atomic<bool> answeredDeleting{false};
    const HWND window = desktop.Window();
    std::thread asker([&] {
        while (!done) {
            const Work before = work();
            DWORD_PTR result = 0;
            if (SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 20000, &result) ==
                0) {
                unanswered = true;
            } else if (work() == before) {
                if (before == Work::Checking) answeredChecking = true;
                if (before == Work::Deleting) answeredDeleting = true;
            }
            Sleep(50);
        }
        ended = true;
    });
    {
        testing::DialogCloser yes(libraryMessageCaption, IDYES);
        Click(desktop, UninstallCommand);
    }
    // At once: being uninstalled, and nothing may play, install or change it meanwhile.
    EXPECT_EQ(WindowText(f.gameStatusLabel), uninstallingText);
    EXPECT_EQ(WindowText(f.primaryButton), L"Jugar");
    for (const HWND button :
         {f.primaryButton, f.languageButton, f.locationButton, f.uninstallButton}) {
        EXPECT_FALSE(testing::IsEnabled(button)) << WindowText(button);
    }
    EXPECT_TRUE(testing::IsEnabled(f.gameList));
    EXPECT_EQ(f.rowUninstalling, (std::vector<bool>{false, true}));
    EXPECT_EQ(GetFocus(), f.gameList);
    // The flagship's card meanwhile is its own.
    testing::SelectGame(desktop, 0);
    EXPECT_EQ(WindowText(f.primaryButton), L"Instalar");
    EXPECT_TRUE(testing::IsEnabled(f.primaryButton));
    EXPECT_TRUE(testing::IsEnabled(f.locationButton));
    testing::SelectGame(desktop, 1);
    SetFocus(f.gameList);

    // Then out of its place: not installed, its card and its row say so.
    ASSERT_TRUE(testing::WaitUntil([&] { return WindowText(f.primaryButton) == L"Instalar"; },
                                   std::chrono::seconds(90)));
    EXPECT_FALSE(IsInstalled(*package, dir));
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_TRUE(testing::IsEnabled(f.primaryButton));
    EXPECT_FALSE(testing::IsEnabled(f.uninstallButton));
    EXPECT_EQ(WindowText(f.gameStatusLabel), L"1,05 GB de descarga  ·  Versión\u00A01.0.0");
    EXPECT_EQ(f.rowUninstalling, (std::vector<bool>{false, false}));
    EXPECT_EQ(f.rowInstalled, (std::vector<bool>{false, false}));
    EXPECT_EQ(GetFocus(), f.primaryButton);

    // The end: the space freed, in the library's sizes, where the catalogue's notice goes.
    ASSERT_TRUE(testing::WaitUntil([&] { return IsWindowVisible(f.notice) != FALSE; },
                                   std::chrono::seconds(120)));
    // Its last question is answered before it is joined.
    done = true;
    EXPECT_TRUE(testing::WaitUntil([&] { return ended.load(); }));
    asker.join();
    EXPECT_FALSE(unanswered) << "the window stopped answering";
    EXPECT_TRUE(answeredChecking) << "no answer came while the game was being checked";
    EXPECT_TRUE(answeredDeleting) << "no answer came while its files were being deleted";
    EXPECT_FALSE(desktop.FolderRemovalBusy());
    EXPECT_TRUE(MovedAside(dir).empty());
    ASSERT_EQ(total, 6700000002u);
    EXPECT_EQ(WindowText(f.notice), L"Se liberaron 6,7\u00A0GB");
    EXPECT_FALSE(IsWindowVisible(f.retryLink)) << "nothing to retry";
    // It goes when its time is up.
    SendMessageW(desktop.Library().Window(), WM_TIMER, freedNoticeTimerId, 0);
    EXPECT_FALSE(IsWindowVisible(f.notice));
}

TEST_F(BackgroundUninstallTest, AFileInUseKeepsTheGameInstalledAndThePlayerIsTold) {
    const std::size_t files = testing::CountFiles(dir);
    // As a running game holds its data: no delete sharing.
    const UniqueKernelHandle held(CreateFileW((dir / L"data" / L"5999.bin").c_str(), GENERIC_READ,
                                              FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                              nullptr));
    ASSERT_TRUE(held);
    {
        testing::DialogCloser yes(libraryMessageCaption, IDYES);
        Click(desktop, UninstallCommand);
    }
    EXPECT_EQ(WindowText(f.gameStatusLabel), uninstallingText);
    std::vector<testing::DialogCloser::Seen> seen;
    {
        testing::DialogCloser ok(libraryMessageCaption, IDOK);
        ASSERT_TRUE(testing::WaitUntil([&] { return !ok.seen().empty(); },
                                       std::chrono::seconds(90)));
        seen = ok.seen();
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].owner, desktop.Window());
    EXPECT_NE(seen[0].texts.find(L"No se pudo eliminar la carpeta del juego. Cierra cualquier "
                                 L"sesión del juego e inténtalo de nuevo."),
              std::wstring::npos)
        << seen[0].texts;

    // Whole and in its place, and usable again.
    EXPECT_TRUE(IsInstalled(*package, dir));
    EXPECT_EQ(testing::CountFiles(dir), files);
    EXPECT_TRUE(MovedAside(dir).empty());
    EXPECT_EQ(WindowText(f.gameStatusLabel), L"Instalado en este equipo");
    EXPECT_EQ(WindowText(f.primaryButton), L"Jugar");
    EXPECT_TRUE(testing::IsEnabled(f.primaryButton));
    EXPECT_TRUE(testing::IsEnabled(f.uninstallButton));
    EXPECT_EQ(f.rowUninstalling, (std::vector<bool>{false, false}));
    EXPECT_EQ(f.rowInstalled, (std::vector<bool>{false, true}));
    EXPECT_EQ(GetFocus(), f.primaryButton);
}

// Two starts of the client, one after the other, over the same games location.
class ClosedMidDeletionTest : public ::testing::Test {
protected:
    void SetUp() override { testing::SetGamesLocation(gamesRoot.path()); }
    void TearDown() override {
        if (client) testing::CloseMainWindow(*client);
    }
    void Start() {
        client.emplace(GetModuleHandleW(nullptr), FrameWorkers{catalogue.Fetch(), {}});
        ASSERT_TRUE(testing::OpenMainWindow(*client));
    }
    // The library open over the large game, installed and selected.
    void StartWithTheGameSelected() {
        Start();
        SetForegroundWindow(client->Window());
        client->OpenLibrary();
        ASSERT_TRUE(testing::WaitUntil([&] { return !client->CatalogueRefreshing(); }));
        catalogue.Next(testing::MakeCatalogue({{L"grande", L"Juego Grande"}}));
        client->StartCatalogueRefresh();
        ASSERT_TRUE(testing::WaitUntil([&] { return !client->CatalogueRefreshing(); }));
        dir = testing::LibraryInstallDir(game->package);
        InstallLargeGame(game->package);
        testing::SelectGame(*client, 1);
    }

    testing::ScopedUserRegistry registry;
    testing::TempDir gamesRoot;
    testing::ScriptedCatalogue catalogue;
    std::optional<DesktopWindow> client;
    // The game as the catalogue gives it, kept beyond the window that lists it.
    const std::unique_ptr<CatalogueEntry> game = testing::MakeEntry({L"grande", L"Juego Grande"});
    fs::path dir;  // its install folder, once the games location is set
};

TEST_F(ClosedMidDeletionTest, TheRestIsSweptAtTheNextStart) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheGameSelected());
    {
        testing::DialogCloser yes(libraryMessageCaption, IDYES);
        Click(*client, UninstallCommand);
    }
    // Its checks end and it is moved aside; its deletion has only begun.
    ASSERT_TRUE(testing::WaitUntil(
        [&] { return WindowText(client->Library().Parts().primaryButton) == L"Instalar"; },
        std::chrono::seconds(90)));
    ASSERT_FALSE(IsInstalled(game->package, dir));
    ASSERT_TRUE(client->FolderRemovalBusy());

    // Nothing holds the close back; the end of the run stops the worker within a file.
    SendMessageW(client->Window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(client->Window(), nullptr);
    testing::CloseMainWindow(*client);
    client.reset();
    const std::vector<fs::path> left = MovedAside(dir);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_GT(testing::CountFiles(left[0]), 0u) << "the close should land mid-deletion";

    // The next start sweeps it, library opened or not.
    Start();
    EXPECT_TRUE(testing::WaitUntil([&] { return MovedAside(dir).empty(); },
                                   std::chrono::seconds(120)));
    EXPECT_FALSE(IsInstalled(game->package, dir));
}

TEST_F(ClosedMidDeletionTest, ACloseDuringTheChecksLeavesTheGameWhole) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheGameSelected());
    const std::size_t files = testing::CountFiles(dir);
    {
        testing::DialogCloser yes(libraryMessageCaption, IDYES);
        Click(*client, UninstallCommand);
    }
    ASSERT_TRUE(client->FolderRemovalBusy());

    // Nothing holds the close back; the end of the run stops the checks within an entry.
    SendMessageW(client->Window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(client->Window(), nullptr);
    testing::CloseMainWindow(*client);
    client.reset();
    // The rename is the one change, and it never came: the game is whole, in its place.
    EXPECT_TRUE(IsInstalled(game->package, dir)) << "the close should land mid-check";
    EXPECT_EQ(testing::CountFiles(dir), files);
    EXPECT_TRUE(MovedAside(dir).empty());
}

}  // namespace
}  // namespace talvoren
