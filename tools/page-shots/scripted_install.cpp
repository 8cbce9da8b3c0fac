/*
 * Stands in for the install worker: a test thread queues statuses and the work function plays them
 * back in order on the thread that runs it. Progress statuses are passed on and the loop
 * continues; a final one ends the run by returning or throwing. The queue is the only state the
 * two sides share, guarded by its lock.
 */
#include "scripted_install.h"

#include <windows.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "install/install_pipeline.h"

namespace talvoren {

namespace {

struct Step {
    int status = 0;
    std::optional<DownloadFailure> download;
    InstallFailureDetail detail;
};

}  // namespace

struct ScriptedInstall::Queue {
    std::mutex lock;
    std::deque<Step> steps;

    // Never waits: an empty queue gives nullopt, and the lock is released before the caller sleeps
    // or reports, so Report and Fail are not held up.
    std::optional<Step> Next() {
        std::lock_guard<std::mutex> hold(lock);
        if (steps.empty()) return std::nullopt;
        Step step = std::move(steps.front());
        steps.pop_front();
        return step;
    }
};

ScriptedInstall::ScriptedInstall() : queue_(std::make_shared<Queue>()) {}

InstallJob::Work ScriptedInstall::Work() const {
    // The captured shared_ptr keeps the queue alive even if the ScriptedInstall goes first.
    return [queue = queue_](const GamePackage&, const std::filesystem::path&,
                            const std::atomic<bool>& cancel, const InstallProgress& progress) {
        // Steps left unread on cancel stay queued and would open the next run.
        while (!cancel) {
            const std::optional<Step> step = queue->Next();
            if (!step) {
                Sleep(5);
                continue;
            }
            const int status = step->status;
            if (IsInstallProgressStatus(status)) {
                progress(status);
                continue;
            }
            if (status == InstallStatus::Installed) return;
            // Both details must go out before the throw, which ends the run.
            if (step->download) progress.DownloadFailed(*step->download);
            progress.FailureSeen(step->detail);
            // Reported as the install's own failures are: by value, or as anything else.
            if (status == InstallStatus::GenericFailure) throw std::runtime_error("scripted");
            throw static_cast<GameInstallFailure>(status);
        }
        throw std::runtime_error("cancelled");
    };
}

void ScriptedInstall::Report(int status) {
    std::lock_guard<std::mutex> hold(queue_->lock);
    queue_->steps.push_back({status, std::nullopt, {}});
}

void ScriptedInstall::Fail(int status, const DownloadFailure& download,
                           const InstallFailureDetail& detail) {
    std::lock_guard<std::mutex> hold(queue_->lock);
    queue_->steps.push_back({status, download, detail});
}

}  // namespace talvoren
