// How install steps report: integer statuses (percentages offset by stage) and, while a package
// is fetched, the bytes it has and the bytes it will have.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

namespace talvoren {

// Why a package download failed, as far as the download can tell.
enum class DownloadProblem : int {
    None = 0,
    NoConnection,    // no attempt reached the server
    ConnectionLost,  // the server answered, then the bytes stopped coming
    ServerError,     // the server answered with an error status
    NotTheGame,      // every byte came, and they were not the package
};

struct DownloadFailure {
    DownloadProblem problem = DownloadProblem::None;
    int httpStatus = 0;  // ServerError: the last status the server gave
};

class InstallProgress {
public:
    using Status = std::function<void(int status)>;
    using Bytes = std::function<void(std::uint64_t done, std::uint64_t total)>;
    using Failure = std::function<void(const DownloadFailure& failure)>;

    InstallProgress() = default;
    // Statuses only, as most steps and tests need.
    template <typename F>
        requires std::invocable<F&, int> && (!std::same_as<std::remove_cvref_t<F>, InstallProgress>)
    InstallProgress(F status) : status_(std::move(status)) {}
    InstallProgress(Status status, Bytes bytes, Failure failure = {})
        : status_(std::move(status)), bytes_(std::move(bytes)), failure_(std::move(failure)) {}

    void operator()(int status) const {
        if (status_) status_(status);
    }
    void Transferred(std::uint64_t done, std::uint64_t total) const {
        if (bytes_) bytes_(done, total);
    }
    // Told once, just before a failed download throws.
    void DownloadFailed(const DownloadFailure& failure) const {
        if (failure_) failure_(failure);
    }

private:
    Status status_;
    Bytes bytes_;
    Failure failure_;
};

}  // namespace talvoren
