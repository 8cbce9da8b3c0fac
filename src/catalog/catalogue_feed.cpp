#include "catalog/catalogue_feed.h"

#include <exception>
#include <memory>
#include <utility>

namespace talvoren {

// The first line of the last catalogue accepted in this run lives with the fetch: only one
// refresh runs at a time, so only one thread uses it at once.
CatalogueFeed::Fetch CatalogueFetchFrom(CatalogueSource source, std::filesystem::path cachePath) {
    auto signatureLine = std::make_shared<std::string>();
    return [source = std::move(source), cachePath = std::move(cachePath),
            signatureLine](const std::atomic<bool>& stop) {
        return RefreshCatalogue(*signatureLine, source, cachePath, &stop);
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
            std::optional<CatalogueList> result;
            try {
                result = fetch_(stop_);
            } catch (...) {
                result.reset();  // counts as no result
            }
            // A failure leaves the last list waiting, if one does.
            if (result) fresh_ = std::move(result);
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
