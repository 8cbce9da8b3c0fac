/*
 * Runs one check of installed files on a worker thread and holds its outcome for the owner. Start
 * launches Run, which stores the result, raises ended_ and then reports; TakeResult joins the
 * thread and gives the result out. A joinable thread_ is what marks the job as busy, so Start
 * refuses a new check until the finished one has been taken.
 */
#include "install/verification_job.h"

#include <exception>
#include <utility>

namespace talvoren {

VerificationJob::VerificationJob(Work work)
    : work_(work ? std::move(work) : Work([](const std::filesystem::path& folder,
                                             const InstallRecord& record,
                                             const std::atomic<bool>& cancel,
                                             const VerificationProgress& progress) {
          return VerifyInstalledFiles(folder, record, cancel, progress);
      })) {}

VerificationJob::~VerificationJob() {
    Cancel();
    if (thread_.joinable()) thread_.join();
}

bool VerificationJob::Start(std::wstring gameId, std::filesystem::path folder,
                            InstallRecord record, Report report) {
    if (Running()) return false;
    // Reset before the thread exists, so the worker cannot see the last run's cancel; a Cancel
    // made before Start is therefore forgotten.
    cancel_.store(false);
    ended_.store(false);
    bytesDone_.store(0);
    bytesTotal_.store(0);
    gameId_ = std::move(gameId);
    try {
        thread_ = std::thread(&VerificationJob::Run, this, std::move(folder), std::move(record),
                              std::move(report));
    } catch (const std::exception&) {
        gameId_.clear();
        return false;
    }
    return true;
}

void VerificationJob::Cancel() noexcept { cancel_.store(true); }

// The worker's inputs are its own arguments; of the job it reads the cancel flag and writes the
// byte counts and the result only.
void VerificationJob::Run(std::filesystem::path folder, InstallRecord record, Report report) {
    VerificationResult result;  // Failed, unless the check itself says otherwise
    try {
        result = work_(folder, record, cancel_, [this](std::uint64_t done, std::uint64_t total) {
            bytesTotal_.store(total, std::memory_order_relaxed);
            bytesDone_.store(done, std::memory_order_relaxed);
        });
    } catch (const std::exception&) {
    }
    {
        const std::lock_guard<std::mutex> hold(resultLock_);
        result_ = std::move(result);
    }
    // Raised only after the result is stored, so whoever sees it set finds the result complete.
    ended_.store(true);
    if (report) report();
}

std::optional<VerificationResult> VerificationJob::TakeResult() {
    if (!thread_.joinable() || !ended_.load()) return std::nullopt;
    // The report may still be running here, so it must not wait for the thread that calls this.
    thread_.join();
    gameId_.clear();
    const std::lock_guard<std::mutex> hold(resultLock_);
    return std::move(result_);
}

}  // namespace talvoren
