// Installs started from the main window: the worker's statuses arrive as WM_APP + 2, and a
// close during an install waits for the worker before the window goes.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "app/client_entry.h"
#include "app/desktop_window.h"
#include "install/install_layout.h"
#include "install/install_pipeline.h"
#include "library/library_texts.h"
#include "support/dialog_closer.h"
#include "support/https_test_server.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;

// Runs installs through a real main window, whose worker reports by posting statuses to it,
// against a test server whose answers can be scripted. SetUp prepares the window, a catalogue
// entry and an install folder, and StartGameDownload sets the worker going. CollectStatuses takes
// the posts out of the queue, so the window does not learn that an install has ended until the
// test sends it the final status by hand. The test that closes the window runs the real message
// loop instead, because there the end message itself has to finish the close.
class InstallWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A window class stays registered for the whole process, so a later test finds it already
        // there. The error is read only when registration has just failed.
        ASSERT_TRUE(RegisterMainWindowClass(GetModuleHandleW(nullptr)) ||
                    GetLastError() == ERROR_CLASS_ALREADY_EXISTS);
        ASSERT_NE(CreateMainWindow(desktop), nullptr);

        const std::string bytes = ReadFile(testing::BinaryDir().parent_path() / L"test-fixtures" /
                                           L"install" / L"plain-game.zip");
        site.Put("game.zip", bytes);
        CatalogueEntry::Fields fields;
        fields.id = L"prueba";
        fields.title = L"Prueba";
        fields.version = L"2.0";
        fields.url = site.Url("game.zip");
        fields.sha256 = site.Sha256("game.zip");
        fields.exePath = L"bin/game.exe";
        fields.packageSize = bytes.size();
        fields.installSize = 400000;
        entry = std::make_unique<CatalogueEntry>(std::move(fields));
        dir = StandardInstallDir(entry->package, root.path() / key);
    }
    void TearDown() override {
        // One test closes the window itself, which leaves nothing to destroy here.
        if (desktop.Window() != nullptr) DestroyWindow(desktop.Window());
    }
    // Collects the worker's posts until its final status, without dispatching them.
    std::vector<int> CollectStatuses() {
        std::vector<int> seen;
        // Gives up after a minute, so a worker that never finishes shows up as a wrong list of
        // statuses and not as a hang.
        const ULONGLONG deadline = GetTickCount64() + 60000;
        while (GetTickCount64() < deadline) {
            MSG message{};
            while (PeekMessageW(&message, desktop.Window(), WM_INSTALL_STATUS, WM_INSTALL_STATUS,
                                PM_REMOVE)) {
                // WM_QUIT can be returned whatever range is asked for, so the message is checked
                // again before its lParam is read as a status.
                if (message.message != WM_INSTALL_STATUS) continue;
                seen.push_back(static_cast<int>(message.lParam));
            }
            // Looked at only once the queue is empty. Progress values keep the loop going; the
            // first other status in last place ends it.
            if (!seen.empty() && !IsInstallProgressStatus(seen.back())) break;
            Sleep(10);
        }
        return seen;
    }

    DesktopWindow desktop{GetModuleHandleW(nullptr)};
    testing::ServerSite site;
    testing::TempDir root;
    const std::wstring key = std::wstring(64, L'c');
    std::unique_ptr<CatalogueEntry> entry;
    fs::path dir;
};

TEST_F(InstallWindowTest, WorkerPostsEveryStageThenInstalled) {
    desktop.StartGameDownload(entry->package, dir, L"prueba:" + key);
    ASSERT_TRUE(desktop.InstallRunning());
    const std::vector<int> seen = CollectStatuses();
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen.back(), InstallStatus::Installed);
    const std::vector<int> tail(seen.end() - 4, seen.end());
    EXPECT_EQ(tail, (std::vector<int>{100, 101, 300, 102}));
    // Adding 4 to i avoids the wrap that subtracting from a smaller unsigned size would cause.
    // With 0, 40, 99, 100, 101, 300, 102 it visits the first three, which must be rising
    // percentages.
    for (std::size_t i = 0; i + 4 < seen.size(); ++i) {
        EXPECT_TRUE(seen[i] >= 0 && seen[i] <= 99) << seen[i];
        if (i > 0) {
            EXPECT_GT(seen[i], seen[i - 1]);
        }
    }

    // The final status completes the install: the worker is joined and forgotten.
    SendMessageW(desktop.Window(), WM_INSTALL_STATUS, 0, seen.back());
    EXPECT_FALSE(desktop.InstallRunning());
    EXPECT_EQ(desktop.InstallPackageShown(), nullptr);
    EXPECT_TRUE(IsInstalled(entry->package, dir));
}

TEST_F(InstallWindowTest, AlreadyInstalledGameIsReportedInstalledAtOnce) {
    // The marker and the program are put there by hand, which is enough for the game to count as
    // installed. The worker then reports 102 alone and sends no request.
    testing::WriteFile(dir / L".talvo-ready", "");
    testing::WriteFile(dir / L"bin" / L"game.exe", "MZ");
    desktop.StartGameDownload(entry->package, dir, L"prueba:" + key);
    EXPECT_EQ(CollectStatuses(), (std::vector<int>{102}));
    EXPECT_TRUE(site.AllRequests().empty());
    SendMessageW(desktop.Window(), WM_INSTALL_STATUS, 0, 102);
}

TEST_F(InstallWindowTest, FailureWhileCancelledIsReportedAsCancelled) {
    site.Script("game.zip", R"([{"status":404}])");
    desktop.StartGameDownload(entry->package, dir, L"prueba:" + key);
    EXPECT_EQ(CollectStatuses(), (std::vector<int>{-7}));
    // Completes the failed install so that the window has let go of its worker before the second
    // one is started.
    SendMessageW(desktop.Window(), WM_INSTALL_STATUS, 0, -7);

    site.Script("game.zip", R"([{"stall_after":1000,"stall_ms":2000}])");
    desktop.StartGameDownload(entry->package, dir, L"prueba:" + key);
    // The count includes the request that got the 404, so two means the second download has
    // reached the server before it is cancelled.
    ASSERT_TRUE(testing::WaitUntil([&] { return site.Requests("game.zip").size() >= 2; }));
    desktop.CancelInstall();
    const std::vector<int> seen = CollectStatuses();
    EXPECT_EQ(seen.back(), InstallStatus::Cancelled);
    SendMessageW(desktop.Window(), WM_INSTALL_STATUS, 0, seen.back());
    EXPECT_FALSE(fs::exists(dir.parent_path() / L"catalog-prueba-2.0.verified-package"));
}

TEST_F(InstallWindowTest, ClosingWhileTheDownloadTricklesPausesItAndWaitsUnderASecond) {
    // One byte a second, each alone: no read may wait for a whole buffer.
    site.Script("game.zip", R"([{"trickle_bytes":1,"trickle_ms":1000}])");
    desktop.StartGameDownload(entry->package, dir, L"prueba:" + key);
    // Two bytes must have been sent before the close, because the end of the test expects at least
    // that much in the partial file.
    ASSERT_TRUE(testing::WaitUntil([&] {
        const auto requests = site.Requests("game.zip");
        return !requests.empty() && requests.back().sent >= 2;
    }));

    std::vector<testing::DialogCloser::Seen> seen;
    {
        testing::DialogCloser yes(libraryMessageCaption, IDYES);
        // SendMessageW returns only after the question has been answered, so the closer has to
        // exist before this call.
        SendMessageW(desktop.Window(), WM_CLOSE, 0, 0);
        seen = yes.seen();
    }
    ASSERT_EQ(seen.size(), 1u) << "asked first";
    EXPECT_NE(seen[0].texts.find(closeDuringInstallQuestion), std::wstring::npos);
    const ULONGLONG closedAt = GetTickCount64();
    // The close waits for the worker's end message, not on this thread.
    EXPECT_TRUE(desktop.ClosePending());
    EXPECT_TRUE(desktop.InstallCancelRequested());
    EXPECT_TRUE(desktop.InstallPauseRequested());
    ASSERT_NE(desktop.Window(), nullptr);
    EXPECT_TRUE(desktop.InstallRunning());

    EXPECT_EQ(RunMessageLoop(desktop), 0);
    // The time runs from the answered question to the end of the message loop. At one byte a
    // second, waiting for the rest of the package would take far longer than this limit.
    EXPECT_LE(GetTickCount64() - closedAt, 1000u);
    EXPECT_EQ(desktop.Window(), nullptr);
    EXPECT_FALSE(desktop.InstallRunning());
    EXPECT_EQ(desktop.InstallPackageShown(), nullptr);
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_GE(fs::file_size(PartialPackagePath(dir)), 2u) << "what came is there for the next start";
}

TEST_F(InstallWindowTest, AnsweringNoToTheCloseKeepsTheWindowAndTheDownload) {
    site.Script("game.zip", R"([{"trickle_bytes":1,"trickle_ms":1000}])");
    desktop.StartGameDownload(entry->package, dir, L"prueba:" + key);
    ASSERT_TRUE(testing::WaitUntil([&] { return !site.Requests("game.zip").empty(); }));
    {
        testing::DialogCloser no(libraryMessageCaption, IDNO);
        SendMessageW(desktop.Window(), WM_CLOSE, 0, 0);
        EXPECT_EQ(no.seen().size(), 1u);
    }
    EXPECT_NE(desktop.Window(), nullptr);
    EXPECT_FALSE(desktop.ClosePending());
    EXPECT_FALSE(desktop.InstallCancelRequested());
    EXPECT_TRUE(desktop.InstallRunning());
    EXPECT_FALSE(desktop.ModalBusy());
    // The download would go on for as many seconds as the package has bytes, so it is cancelled to
    // let the worker finish within the test.
    desktop.CancelInstall();
    const std::vector<int> statuses = CollectStatuses();
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), InstallStatus::Cancelled);
    SendMessageW(desktop.Window(), WM_INSTALL_STATUS, 0, statuses.back());
}

}  // namespace
}  // namespace talvoren
