#include "install/install_job.h"

#include <exception>
#include <utility>

#include "install/install_pipeline.h"
#include "install/install_repair.h"

namespace talvoren {

// The real install reads the record to write, or the repair what to put back, from the job,
// set before its worker started.
InstallJob::InstallJob(Work work)
    : work_(work ? std::move(work)
                 : Work([this](const GamePackage& package, const std::filesystem::path& folder,
                               const std::atomic<bool>& cancel, const InstallProgress& progress) {
                       if (repair_) {
                           RepairInstall(package, folder, repair_->record, repair_->found, cancel,
                                         progress);
                           return;
                       }
                       InstallPackage(package, folder, cancel, progress, AvailableDiskSpace,
                                      Recorded());
                   })) {}

InstallJob::~InstallJob() {
    Cancel();
    Join();
}

bool InstallJob::Start(const GamePackage& package, std::filesystem::path folder, Report report,
                       std::optional<RecordedGame> recorded) {
    if (Running()) return false;
    recorded_ = std::move(recorded);
    repair_.reset();
    return Launch(package, std::move(folder), std::move(report));
}

bool InstallJob::StartRepair(const GamePackage& package, std::filesystem::path folder,
                             InstallRecord record, VerificationReport found, Report report) {
    if (Running()) return false;
    recorded_.reset();
    repair_ = Repair{std::move(record), std::move(found)};
    return Launch(package, std::move(folder), std::move(report));
}

bool InstallJob::Launch(const GamePackage& package, std::filesystem::path folder, Report report) {
    cancel_.store(false);
    pause_.store(false);
    bytesDone_.store(0);
    bytesTotal_.store(0);
    failureProblem_.store(0);
    failureStatus_.store(0);
    {
        const std::lock_guard<std::mutex> hold(detailLock_);
        failureDetail_ = {};
    }
    package_ = &package;
    folder_ = folder;
    try {
        thread_ = std::thread(&InstallJob::Run, this, std::cref(package), std::move(folder),
                              std::move(report));
    } catch (const std::exception&) {
        package_ = nullptr;
        return false;
    }
    return true;
}

// The worker's inputs are its own arguments; of the job it reads the cancel flag and writes the
// byte counts only.
void InstallJob::Run(const GamePackage& package, std::filesystem::path folder, Report report) {
    int result = InstallStatus::Installed;
    const InstallProgress progress(
        report,
        [this](std::uint64_t done, std::uint64_t total) {
            bytesTotal_.store(total, std::memory_order_relaxed);
            bytesDone_.store(done, std::memory_order_relaxed);
        },
        [this](const DownloadFailure& failure) {
            // Stored before the end is reported, which the window reads after it.
            failureStatus_.store(failure.httpStatus);
            failureProblem_.store(static_cast<int>(failure.problem));
        },
        [this](const InstallFailureDetail& detail) {
            const std::lock_guard<std::mutex> hold(detailLock_);
            failureDetail_ = detail;
        });
    // Read once the work has stopped: a pause comes while it runs.
    const auto stopped = [this] { return pause_ ? InstallStatus::Paused : InstallStatus::Cancelled; };
    try {
        work_(package, folder, cancel_, progress);
    } catch (GameInstallFailure failure) {
        result = cancel_ ? stopped() : static_cast<int>(failure);
    } catch (...) {
        result = cancel_ ? stopped() : InstallStatus::GenericFailure;
    }
    report(result);
}

DownloadFailure InstallJob::LastDownloadFailure() const noexcept {
    return {static_cast<DownloadProblem>(failureProblem_.load()), failureStatus_.load()};
}

InstallFailureDetail InstallJob::LastFailureDetail() const {
    const std::lock_guard<std::mutex> hold(detailLock_);
    return failureDetail_;
}

void InstallJob::Cancel() noexcept { cancel_.store(true); }

// Told before the cancel, so that the worker that sees the cancel sees the pause too.
void InstallJob::Pause() noexcept {
    pause_.store(true);
    cancel_.store(true);
}

void InstallJob::Join() noexcept {
    if (thread_.joinable()) thread_.join();
}

// The worker is joined: what was asked of it is over too.
void InstallJob::Forget() noexcept {
    cancel_.store(false);
    pause_.store(false);
    package_ = nullptr;
    folder_.clear();
    recorded_.reset();
    repair_.reset();
}

}  // namespace talvoren
