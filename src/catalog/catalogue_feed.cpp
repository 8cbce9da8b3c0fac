#include "catalog/catalogue_feed.h"

#include <exception>
#include <memory>
#include <utility>

namespace talvoren {

// What this run accepted lives with the fetch: only one refresh runs at a time, so only one
// thread uses it at once.
CatalogueFeed::Fetch CatalogueFetchFrom(CatalogueSource source, std::filesystem::path cachePath) {
    auto run = std::make_shared<CatalogueRun>();
    return [source = std::move(source), cachePath = std::move(cachePath),
            run](const std::atomic<bool>& stop) {
        return RefreshCatalogue(*run, source, cachePath, &stop);
    };
}

CatalogueFeed::CatalogueFeed(Fetch fetch) : fetch_(std::move(fetch)) {}

CatalogueFeed::~CatalogueFeed() {
    Stop();
    Join();
}

bool CatalogueFeed::Start(Report report) {
    if (Running()) return false;
    stop_.store(false);
    try {
        thread_ = std::thread([this, report = std::move(report)] {
            CatalogueRefresh result;
            try {
                result = fetch_(stop_);
            } catch (...) {
                result = {{CatalogueReach::Unreachable}};  // counts as no result
            }
            // A failure leaves the last list waiting, if one does.
            if (result.list) fresh_ = std::move(result.list);
            last_ = result.state;
            report();
        });
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void CatalogueFeed::Join() noexcept {
    if (thread_.joinable()) thread_.join();
}

std::optional<CatalogueList> CatalogueFeed::TakeFresh() {
    if (Running()) return std::nullopt;
    return std::exchange(fresh_, std::nullopt);
}

}  // namespace talvoren
