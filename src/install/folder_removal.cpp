#include "install/folder_removal.h"

#include <exception>
#include <utility>

namespace talvoren {

FolderRemoval::~FolderRemoval() {
    Stop();
    if (thread_.joinable()) thread_.join();
}

bool FolderRemoval::Add(Work work, Report report) {
    const bool told = static_cast<bool>(report);
    auto step = [this, work = std::move(work), told](const std::atomic<bool>& stop) {
        std::uint64_t bytes = 0;
        try {
            bytes = work(stop);
        } catch (...) {
            bytes = 0;  // out of memory for a path: what is left waits for the sweep
        }
        if (!told) return;
        const std::lock_guard<std::mutex> hold(mutex_);
        freed_.push_back(bytes);
    };
    return Queue({std::move(step), std::move(report)});
}

bool FolderRemoval::AddMove(std::wstring gameId, Move move, Report report) {
    auto step = [this, gameId = std::move(gameId), move = std::move(move)](
                    const std::atomic<bool>& stop) {
        std::optional<MovedAsideGame> moved;
        try {
            moved = move(stop);
        } catch (...) {
            moved.reset();  // out of memory for a path: the game reads as it is on disk
        }
        const std::lock_guard<std::mutex> hold(mutex_);
        moved_.push_back({gameId, std::move(moved)});
    };
    return Queue({std::move(step), std::move(report)});
}

bool FolderRemoval::Queue(Job job) {
    std::unique_lock<std::mutex> hold(mutex_);
    if (stop_.load()) return false;
    // The worker starts with the first step and then waits for the next one.
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread(&FolderRemoval::Run, this);
        } catch (const std::exception&) {
            return false;
        }
    }
    jobs_.push_back(std::move(job));
    hold.unlock();
    wake_.notify_one();
    return true;
}

void FolderRemoval::Stop() noexcept {
    {
        // Under the lock, so that a worker about to wait cannot miss it.
        const std::lock_guard<std::mutex> hold(mutex_);
        stop_.store(true);
    }
    wake_.notify_all();
}

bool FolderRemoval::Busy() const {
    const std::lock_guard<std::mutex> hold(mutex_);
    return working_ || !jobs_.empty();
}

std::vector<std::uint64_t> FolderRemoval::TakeFreed() {
    const std::lock_guard<std::mutex> hold(mutex_);
    return std::exchange(freed_, {});
}

std::vector<FolderRemoval::Moved> FolderRemoval::TakeMoved() {
    const std::lock_guard<std::mutex> hold(mutex_);
    return std::exchange(moved_, {});
}

// Waits for a job, or for the stop; false once stopped.
bool FolderRemoval::NextJob(Job& job) {
    std::unique_lock<std::mutex> hold(mutex_);
    wake_.wait(hold, [this] { return stop_.load() || !jobs_.empty(); });
    if (stop_.load()) return false;
    job = std::move(jobs_.front());
    jobs_.pop_front();
    working_ = true;
    return true;
}

void FolderRemoval::Run() {
    Job job;
    while (NextJob(job)) {
        try {
            job.step(stop_);
        } catch (...) {
            // Only keeping a result can throw here (out of memory): nothing is told then.
            job.report = nullptr;
        }
        {
            // Not busy any more by the time the report arrives.
            const std::lock_guard<std::mutex> hold(mutex_);
            working_ = false;
        }
        if (job.report) job.report();
    }
}

}  // namespace talvoren
