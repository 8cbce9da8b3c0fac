/*
 * Starts the test game through StartInJob and checks both outcomes: 103 with a process and a job
 * handle filled in, or -1 with neither. The game writes what it saw of its own start to a record
 * file, and the tests compare that with what they asked for. The job handle owns the lifetime of
 * the processes, so dropping it ends the game and its child.
 */
#include "launch/job_launch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "common/text_encoding.h"
#include "common/unique_handle.h"
#include "support/test_game.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

namespace fs = std::filesystem;
using testing::BinaryDir;
using testing::ReadRecord;
using testing::RecordOption;
using testing::ScopedGameOptions;
using testing::TestGame;
using testing::TempDir;
using testing::WaitUntil;


bool HasEnded(HANDLE process, DWORD waitMs) {
    // A timeout and a failed wait both read as not ended; a wait of 0 just polls.
    return WaitForSingleObject(process, waitMs) == WAIT_OBJECT_0;
}

// Wine answers this only for handles with full query rights.
bool InJob(HANDLE process, HANDLE job) {
    BOOL inJob = FALSE;
    // A failed query counts as not in the job. A null job would ask about any job at all, so the
    // handle has to be valid here.
    return IsProcessInJob(process, job, &inJob) && inJob;
}

// A record with every field away from its default, to see which ones a launch touches.
SessionLaunch MarkedLaunch() {
    SessionLaunch launch;
    launch.logPath = L"C:\\games\\logs\\talvoren-session.log";
    launch.windowClass = L"XeniaWindowClass";
    launch.adoptLargestWindow = true;
    return launch;
}

void ExpectMarksKept(const SessionLaunch& launch) {
    EXPECT_EQ(launch.logPath, L"C:\\games\\logs\\talvoren-session.log");
    // Compared as a string, because comparing the pointers would not compare the text.
    EXPECT_EQ(std::wstring(launch.windowClass), L"XeniaWindowClass");
    EXPECT_TRUE(launch.adoptLargestWindow);
}

TEST(StartInJob, StartsTheGameHiddenInItsJobWithTheExactCommandLine) {
    const wchar_t* const argumentCases[] = {
        L"--talvoren-language=en-US --talvoren-saves=\"C:\\Users\\Ana María\\saves\"",
        L"",  // the quoted path and one trailing space
        L"  two leading spaces kept",
    };
    for (const wchar_t* arguments : argumentCases) {
        SCOPED_TRACE(::testing::Message() << "arguments \"" << std::wstring(arguments) << "\"");
        TempDir work;
        const fs::path record = work / L"record.txt";
        ScopedGameOptions options(RecordOption(record));
        SessionLaunch launch = MarkedLaunch();

        ASSERT_EQ(StartInJob(TestGame(), work.path(), arguments, launch), 103);

        ASSERT_TRUE(launch.process);
        ASSERT_TRUE(launch.job);
        ExpectMarksKept(launch);
        EXPECT_TRUE(InJob(launch.process.get(), launch.job.get()));
        const auto seen = ReadRecord(record);
        ASSERT_FALSE(seen.empty());
        // The arguments follow the quoted path and one space unchanged: an empty string leaves
        // that space at the end, and the case with two leading spaces gives three in a row.
        EXPECT_EQ(seen.at("command_line"), L"\"" + TestGame().wstring() + L"\" " + arguments);
        EXPECT_TRUE(fs::equivalent(fs::path(seen.at("working_folder")), work.path()));
        EXPECT_EQ(seen.at("process_id"), std::to_wstring(GetProcessId(launch.process.get())));
        EXPECT_EQ(seen.at("parent_id"), std::to_wstring(GetCurrentProcessId()));
        // An exact match, so an extra startup flag fails too. Windows ignores the show value below
        // unless this flag is set.
        EXPECT_EQ(seen.at("startup_flags"), std::to_wstring(STARTF_USESHOWWINDOW));
        EXPECT_EQ(seen.at("show_window"), std::to_wstring(SW_HIDE));
        launch = SessionLaunch{};
    }
}

TEST(StartInJob, ClosingTheJobEndsTheGameAndTheProcessItStarted) {
    TempDir work;
    const fs::path record = work / L"record.txt";
    ScopedGameOptions options(RecordOption(record) + L" --spawn-child");
    SessionLaunch launch;
    ASSERT_EQ(StartInJob(TestGame(), work.path(), L"", launch), 103);

    const auto child = ReadRecord(fs::path(record.wstring() + L".child"));
    ASSERT_FALSE(child.empty());
    EXPECT_EQ(child.at("parent_id"), std::to_wstring(GetProcessId(launch.process.get())));
    // Opened while the child still runs, so its end can be waited for later and its id cannot pass
    // to another process. Waiting needs SYNCHRONIZE, the job query the other right.
    UniqueKernelHandle grandchild(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE,
                                              std::stoul(child.at("process_id"))));
    ASSERT_TRUE(grandchild);
    EXPECT_TRUE(InJob(grandchild.get(), launch.job.get()));
    // Both must be alive first, or a game that exited by itself would pass the checks after the
    // job closes.
    EXPECT_FALSE(HasEnded(launch.process.get(), 0));
    EXPECT_FALSE(HasEnded(grandchild.get(), 0));

    // The process handle stays open, since the wait below needs it.
    launch.job.reset();

    EXPECT_TRUE(HasEnded(launch.process.get(), 5000));
    EXPECT_TRUE(HasEnded(grandchild.get(), 5000));
}

TEST(StartInJob, FailedStartReturnsMinusOneAndLeavesTheRecordAlone) {
    TempDir work;
    // Each case breaks one thing: the first has a valid folder, the second a valid program.
    const struct {
        const char* what;
        fs::path executable;
        fs::path folder;
    } cases[] = {
        {"missing executable", work / L"no-such-game.exe", work.path()},
        {"missing working folder", TestGame(), work / L"no-such-folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SessionLaunch launch = MarkedLaunch();

        EXPECT_EQ(StartInJob(c.executable, c.folder, L"--x", launch), -1);

        EXPECT_FALSE(launch.process);
        EXPECT_FALSE(launch.job);
        ExpectMarksKept(launch);
    }
}

}  // namespace
}  // namespace talvoren
