// The remote catalogue's refreshes, one at a time on a worker thread of their own. The worker
// knows no window: it reports its end, whatever happened, through the callback it was given,
// which only posts. A list it brings waits here until the user-interface thread takes it.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "catalog/catalogue_format.h"
#include "catalog/remote_catalogue.h"

namespace talvoren {

class CatalogueFeed {
public:
    // One refresh: how it ended, and a list or nothing; soon nothing once `stop` is set.
    using Fetch = std::function<CatalogueRefresh(const std::atomic<bool>& stop)>;
    // Called on the worker thread when a refresh has ended.
    using Report = std::function<void()>;

    explicit CatalogueFeed(Fetch fetch);
    ~CatalogueFeed();  // stops and joins
    CatalogueFeed(const CatalogueFeed&) = delete;
    CatalogueFeed& operator=(const CatalogueFeed&) = delete;

    // False when one is running already or no thread could be started.
    bool Start(Report report);
    // Asks a running refresh to end soon.
    void Stop() noexcept { stop_.store(true); }
    bool Running() const noexcept { return thread_.joinable(); }
    // Waits for the worker: short once it has reported its end.
    void Join() noexcept;

    // A list a finished refresh brought and nobody has taken yet; only once joined.
    bool HasFresh() const noexcept { return !Running() && fresh_.has_value(); }
    std::optional<CatalogueList> TakeFresh();
    // How the last finished refresh ended; only once joined, nothing before the first.
    std::optional<CatalogueState> LastState() const noexcept {
        return Running() ? std::nullopt : last_;
    }

private:
    Fetch fetch_;
    std::atomic<bool> stop_{false};
    // Written by the worker, read once it is joined.
    std::optional<CatalogueList> fresh_;
    std::optional<CatalogueState> last_;
    std::thread thread_;
};

// Refreshes from `source`, or else (while nothing was accepted in this run) from the copy kept
// at `cachePath`, and tells which.
CatalogueFeed::Fetch CatalogueFetchFrom(CatalogueSource source, std::filesystem::path cachePath);

}  // namespace talvoren
