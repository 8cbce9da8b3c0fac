// One install at a time, on a worker thread of its own. The worker knows no window: it works on
// its own copies of its inputs and reports each status through the callback it was given,
// which only posts. The cancel flag is set only through Cancel().
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "catalog/game_package.h"
#include "install/file_verification.h"
#include "install/install_progress.h"
#include "install/install_record.h"

namespace talvoren {

class InstallJob {
public:
    // What the worker runs: the install itself unless a test gives its own. It returns when the
    // game is installed and throws otherwise, as the install does.
    using Work = std::function<void(const GamePackage& package, const std::filesystem::path& folder,
                                    const std::atomic<bool>& cancel,
                                    const InstallProgress& progress)>;
    // Called on the worker thread for every status, the last one being its end.
    using Report = std::function<void(int status)>;

    explicit InstallJob(Work work = {});
    ~InstallJob();  // cancels and joins
    InstallJob(const InstallJob&) = delete;
    InstallJob& operator=(const InstallJob&) = delete;

    // False when one is running already or no thread could be started. `recorded`, the entry as
    // the client checked it, goes into the game's install record (the real install writes it).
    bool Start(const GamePackage& package, std::filesystem::path folder, Report report,
               std::optional<RecordedGame> recorded = std::nullopt);
    // The same, as a repair of the installed game in `folder`: the real work puts back only the
    // files `found` names, from the package fetched again (RepairInstall); a test's work is
    // called as for an install, and reads Repairing().
    bool StartRepair(const GamePackage& package, std::filesystem::path folder, InstallRecord record,
                     VerificationReport found, Report report);
    // The job started last is a repair.
    bool Repairing() const noexcept { return repair_.has_value(); }
    void Cancel() noexcept;
    bool CancelRequested() const noexcept { return cancel_.load(); }
    // Stops the install as a cancel does, keeping what was downloaded; its end reads Paused.
    void Pause() noexcept;
    bool PauseRequested() const noexcept { return pause_.load(); }
    // Started and not yet joined.
    bool Running() const noexcept { return thread_.joinable(); }
    // Waits for the worker: short once it has reported its end.
    void Join() noexcept;

    // The package's bytes fetched so far and its size, as the worker last told them (zero
    // before it has); read from any thread.
    std::uint64_t BytesDone() const noexcept { return bytesDone_.load(std::memory_order_relaxed); }
    std::uint64_t BytesTotal() const noexcept { return bytesTotal_.load(std::memory_order_relaxed); }

    // Why the download of the install started last failed, if it did.
    DownloadFailure LastDownloadFailure() const noexcept;
    // What the install started last saw when it failed (see InstallFailureDetail).
    InstallFailureDetail LastFailureDetail() const;

    // The install started last, until Forget() (once joined; it also clears the cancel and the
    // pause asked of it): its result still has to be carried out.
    const GamePackage* Package() const noexcept { return package_; }
    // What the install started last records of its game; null when nothing was given.
    const RecordedGame* Recorded() const noexcept { return recorded_ ? &*recorded_ : nullptr; }
    const std::filesystem::path& Folder() const noexcept { return folder_; }
    void Forget() noexcept;

private:
    struct Repair {
        InstallRecord record;
        VerificationReport found;
    };
    bool Launch(const GamePackage& package, std::filesystem::path folder, Report report);
    void Run(const GamePackage& package, std::filesystem::path folder, Report report);

    Work work_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> pause_{false};
    std::atomic<std::uint64_t> bytesDone_{0};
    std::atomic<std::uint64_t> bytesTotal_{0};
    std::atomic<int> failureProblem_{0};
    std::atomic<int> failureStatus_{0};
    mutable std::mutex detailLock_;
    InstallFailureDetail failureDetail_;  // under detailLock_
    const GamePackage* package_ = nullptr;
    std::filesystem::path folder_;
    std::optional<RecordedGame> recorded_;  // set before the worker starts, read by it
    std::optional<Repair> repair_;          // the same
    std::thread thread_;
};

}  // namespace talvoren
