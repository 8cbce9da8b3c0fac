// How install steps report: integer statuses (percentages offset by stage) and, while a package
// is fetched, the bytes it has and the bytes it will have.
#pragma once

#include <concepts>
#include <cstdint>
#include <filesystem>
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

// What a failed install saw besides its class, for the player's message.
struct InstallFailureDetail {
    std::filesystem::path folder;  // the folder that had no room or could not be written
    std::uint64_t bytesNeeded = 0;  // no room: what the install needs there
    std::uint64_t bytesFree = 0;    // ... and what there is
    int systemError = 0;            // a Win32 error code the failing step saw, if any
};

class InstallProgress {
public:
    using Status = std::function<void(int status)>;
    using Bytes = std::function<void(std::uint64_t done, std::uint64_t total)>;
    using Failure = std::function<void(const DownloadFailure& failure)>;
    using Detail = std::function<void(const InstallFailureDetail& detail)>;

    InstallProgress() = default;
    // Statuses only, as most steps and tests need.
    template <typename F>
        requires std::invocable<F&, int> && (!std::same_as<std::remove_cvref_t<F>, InstallProgress>)
    InstallProgress(F status) : status_(std::move(status)) {}
    InstallProgress(Status status, Bytes bytes, Failure failure = {}, Detail detail = {})
        : status_(std::move(status)),
          bytes_(std::move(bytes)),
          failure_(std::move(failure)),
          detail_(std::move(detail)) {}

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
    // Told just before an install step throws its failure class.
    void FailureSeen(const InstallFailureDetail& detail) const {
        if (detail_) detail_(detail);
    }

private:
    Status status_;
    Bytes bytes_;
    Failure failure_;
    Detail detail_;
};

}  // namespace talvoren
