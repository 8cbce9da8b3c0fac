#include "scripted_install.h"

#include <windows.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "install/install_pipeline.h"

namespace talvoren {

struct ScriptedInstall::Queue {
    std::mutex lock;
    std::deque<int> statuses;

    std::optional<int> Next() {
        std::lock_guard<std::mutex> hold(lock);
        if (statuses.empty()) return std::nullopt;
        const int status = statuses.front();
        statuses.pop_front();
        return status;
    }
};

ScriptedInstall::ScriptedInstall() : queue_(std::make_shared<Queue>()) {}

InstallJob::Work ScriptedInstall::Work() const {
    return [queue = queue_](const GamePackage&, const std::filesystem::path&,
                            const std::atomic<bool>& cancel, const InstallProgress& progress) {
        while (!cancel) {
            const std::optional<int> status = queue->Next();
            if (!status) {
                Sleep(5);
                continue;
            }
            if (IsInstallProgressStatus(*status)) {
                progress(*status);
                continue;
            }
            if (*status == InstallStatus::Installed) return;
            // Reported as the install's own failures are: by value, or as anything else.
            if (*status == InstallStatus::GenericFailure) throw std::runtime_error("scripted");
            throw static_cast<GameInstallFailure>(*status);
        }
        throw std::runtime_error("cancelled");
    };
}

void ScriptedInstall::Report(int status) {
    std::lock_guard<std::mutex> hold(queue_->lock);
    queue_->statuses.push_back(status);
}

}  // namespace talvoren
