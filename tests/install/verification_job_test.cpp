// The file check on its own worker: its result reaches the caller once reported, a cancel ends
// it, and a second check waits for the first.
#include "install/verification_job.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

#include "common/crc32.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

namespace fs = std::filesystem;

// Each test starts from two real files and a record built from the same bytes, so a check has
// nothing to report until a test changes a file.
class VerificationJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        Add(L"bin\\game.exe", "MZ juego");
        Add(L"data\\level.bin", std::string(200000, 'x'));
        record.manifestKnown = true;
    }

    // Size and checksum come from the bytes just written, which keeps the record and the disk in
    // step.
    void Add(const std::wstring& path, const std::string& bytes) {
        testing::WriteFile(dir / path, bytes);
        record.files.push_back({path, bytes.size(), Crc32Of(bytes)});
    }

    // Starts a check and waits for its report.
    std::optional<VerificationResult> CheckAndWait(VerificationJob& job) {
        // The callback holds this local by reference, so the wait below also keeps it in scope
        // until the report has come.
        std::atomic<bool> reported{false};
        EXPECT_TRUE(job.Start(L"prueba", dir, record, [&] { reported = true; }));
        EXPECT_TRUE(testing::WaitUntil([&] { return reported.load(); }));
        // Taken after the report, because a running check has no result to give.
        return job.TakeResult();
    }

    testing::TempDir root;
    // Built from root, so it has to stay declared after it: members are initialised in declaration
    // order.
    const fs::path dir = root / L"catalog-prueba-1.0.0";
    InstallRecord record;
};

TEST_F(VerificationJobTest, TheRealCheckFindsADamagedFileOnTheWorker) {
    // The new content has the same 200000 bytes in length, so the size still matches and the
    // checksum has to reveal the damage.
    testing::WriteFile(dir / L"data\\level.bin", std::string(200000, 'y'));
    VerificationJob job;
    const std::optional<VerificationResult> result = CheckAndWait(job);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, VerificationOutcome::Done);
    EXPECT_EQ(result->report.damaged, std::vector<std::wstring>{L"data\\level.bin"});
    EXPECT_FALSE(job.Running());
    EXPECT_EQ(job.BytesDone(), job.BytesTotal());
    // The two files of SetUp: 200000 bytes of level data and the 8 bytes of "MZ juego".
    EXPECT_EQ(job.BytesTotal(), 200000u + 8u);
}

TEST_F(VerificationJobTest, NoResultBeforeTheReportAndOneCheckAtATime) {
    // Declared before the job, so it outlives the worker that polls it through a reference.
    std::atomic<bool> release{false};
    VerificationJob job([&](const fs::path&, const InstallRecord&, const std::atomic<bool>&,
                            const VerificationProgress& progress) {
        // The total of 10 tells the waiting test that the worker is inside the check, where it
        // stays until release is set.
        progress(5, 10);
        while (!release) Sleep(5);
        return VerificationResult{VerificationOutcome::Done, {}};
    });
    std::atomic<bool> reported{false};
    ASSERT_TRUE(job.Start(L"prueba", dir, record, [&] { reported = true; }));
    EXPECT_TRUE(testing::WaitUntil([&] { return job.BytesTotal() == 10; }));
    EXPECT_EQ(job.GameId(), L"prueba");
    // Asking too early must not use up the result: the same call succeeds after the report.
    EXPECT_FALSE(job.TakeResult()) << "a result before the worker ended";
    EXPECT_FALSE(job.Start(L"otro", dir, record, {})) << "two checks at once";
    release = true;
    ASSERT_TRUE(testing::WaitUntil([&] { return reported.load(); }));
    const std::optional<VerificationResult> result = job.TakeResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, VerificationOutcome::Done);
    // Taking the result also clears the game's id and leaves the job ready for another start.
    EXPECT_TRUE(job.GameId().empty());
    EXPECT_TRUE(job.Start(L"otro", dir, record, {})) << "the next check after the result";
}

TEST_F(VerificationJobTest, ACancelEndsTheCheckAsCancelled) {
    // This check has no other way out than the cancel flag, so a report proves that Cancel reached
    // the worker.
    VerificationJob job([](const fs::path&, const InstallRecord&,
                           const std::atomic<bool>& cancel, const VerificationProgress&) {
        while (!cancel) Sleep(5);
        return VerificationResult{VerificationOutcome::Cancelled, {}};
    });
    std::atomic<bool> reported{false};
    ASSERT_TRUE(job.Start(L"prueba", dir, record, [&] { reported = true; }));
    job.Cancel();
    ASSERT_TRUE(testing::WaitUntil([&] { return reported.load(); }));
    EXPECT_EQ(job.TakeResult()->outcome, VerificationOutcome::Cancelled);
}

TEST_F(VerificationJobTest, AFailingCheckReportsFailedAndADestroyedJobStopsItsWorker) {
    {
        VerificationJob job([](const fs::path&, const InstallRecord&, const std::atomic<bool>&,
                               const VerificationProgress&) -> VerificationResult {
            // An exception that left a thread's function would end the process, so the job has to
            // catch it and still report.
            throw std::bad_alloc();
        });
        const std::optional<VerificationResult> result = CheckAndWait(job);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->outcome, VerificationOutcome::Failed);
    }
    std::atomic<bool> stopped{false};
    {
        VerificationJob job([&](const fs::path&, const InstallRecord&,
                                const std::atomic<bool>& cancel, const VerificationProgress&) {
            while (!cancel) Sleep(5);
            // Set after the loop, so it is true right behind the block if the destructor both
            // cancels and waits for the worker.
            stopped = true;
            return VerificationResult{VerificationOutcome::Cancelled, {}};
        });
        ASSERT_TRUE(job.Start(L"prueba", dir, record, {}));
    }
    EXPECT_TRUE(stopped) << "the job went while its worker still ran";
}

}  // namespace
}  // namespace talvoren
