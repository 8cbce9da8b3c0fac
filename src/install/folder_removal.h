// Uninstalls off the window's thread, one step after another on a worker thread of its own, so
// that a large game never holds the window up: a game's checks and its move out of its place,
// and the deletions of folders already out of their place. The worker knows no window: what a
// step ended with waits here, and the callback it was given only posts.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "install/uninstall.h"

namespace talvoren {

class FolderRemoval {
public:
    // One deletion: the bytes it freed. Once `stop` is set it ends soon, leaving the rest.
    using Work = std::function<std::uint64_t(const std::atomic<bool>& stop)>;
    // Called on the worker thread when a step has ended and what it ended with waits here.
    using Report = std::function<void()>;
    // One game's checks and its move aside (MoveGameAside): nothing when they refused, or when
    // `stop` ended them first.
    using Move = std::function<std::optional<MovedAsideGame>(const std::atomic<bool>& stop)>;
    struct Moved {
        std::wstring gameId;
        std::optional<MovedAsideGame> moved;
    };

    FolderRemoval() = default;
    ~FolderRemoval();  // stops and joins: what is left waits for the next start's sweep
    FolderRemoval(const FolderRemoval&) = delete;
    FolderRemoval& operator=(const FolderRemoval&) = delete;

    // Queued behind the others; without a report nobody is told of its end. False when no
    // worker could be started or it was stopped.
    bool Add(Work work, Report report = {});
    // A game's move aside, queued as a deletion is; its end waits in TakeMoved().
    bool AddMove(std::wstring gameId, Move move, Report report);
    // The running step ends soon (a move then never renames), the queued ones never start.
    void Stop() noexcept;
    // A step queued or running.
    bool Busy() const;
    // What each reported deletion freed since the last call, oldest first.
    std::vector<std::uint64_t> TakeFreed();
    // How each move aside ended since the last call, oldest first.
    std::vector<Moved> TakeMoved();

private:
    struct Job {
        std::function<void(const std::atomic<bool>& stop)> step;  // keeps its own result
        Report report;
    };
    bool Queue(Job job);
    void Run();
    bool NextJob(Job& job);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool working_ = false;  // the worker runs a job
    std::vector<std::uint64_t> freed_;
    std::vector<Moved> moved_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace talvoren
