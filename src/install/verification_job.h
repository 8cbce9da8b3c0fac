// One check of an installed game's files at a time, on a worker thread of its own, so that
// reading a whole game never holds the window up. The worker knows no window: its result waits
// here and the callback it was given only posts.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "install/file_verification.h"
#include "install/install_record.h"

namespace talvoren {

class VerificationJob {
public:
    // What the worker runs: the verification itself unless a test gives its own.
    using Work = std::function<VerificationResult(const std::filesystem::path& folder,
                                                  const InstallRecord& record,
                                                  const std::atomic<bool>& cancel,
                                                  const VerificationProgress& progress)>;
    // Called once on the worker thread when the result waits in TakeResult().
    using Report = std::function<void()>;

    explicit VerificationJob(Work work = {});
    ~VerificationJob();  // cancels and joins
    VerificationJob(const VerificationJob&) = delete;
    VerificationJob& operator=(const VerificationJob&) = delete;

    // Checks the files of the game `gameId` in `folder` against `record`; false when one is
    // running already or no thread could be started.
    bool Start(std::wstring gameId, std::filesystem::path folder, InstallRecord record,
               Report report);
    void Cancel() noexcept;
    // Started and its result not taken yet.
    bool Running() const noexcept { return thread_.joinable(); }
    // The game being checked, until its result is taken.
    const std::wstring& GameId() const noexcept { return gameId_; }

    // Bytes checked so far and in all, as the worker last told them; read from any thread.
    std::uint64_t BytesDone() const noexcept { return bytesDone_.load(std::memory_order_relaxed); }
    std::uint64_t BytesTotal() const noexcept {
        return bytesTotal_.load(std::memory_order_relaxed);
    }

    // Once reported: joins the worker and hands over its result (nothing before the report).
    std::optional<VerificationResult> TakeResult();

private:
    void Run(std::filesystem::path folder, InstallRecord record, Report report);

    Work work_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> ended_{false};
    std::atomic<std::uint64_t> bytesDone_{0};
    std::atomic<std::uint64_t> bytesTotal_{0};
    std::wstring gameId_;
    std::mutex resultLock_;
    VerificationResult result_;  // under resultLock_, written once by the worker
    std::thread thread_;
};

}  // namespace talvoren
