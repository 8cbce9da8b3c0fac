// How install steps report: integer statuses (percentages offset by stage) and, while a package
// is fetched, the bytes it has and the bytes it will have.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

namespace talvoren {

class InstallProgress {
public:
    using Status = std::function<void(int status)>;
    using Bytes = std::function<void(std::uint64_t done, std::uint64_t total)>;

    InstallProgress() = default;
    // Statuses only, as most steps and tests need.
    template <typename F>
        requires std::invocable<F&, int> && (!std::same_as<std::remove_cvref_t<F>, InstallProgress>)
    InstallProgress(F status) : status_(std::move(status)) {}
    InstallProgress(Status status, Bytes bytes)
        : status_(std::move(status)), bytes_(std::move(bytes)) {}

    void operator()(int status) const {
        if (status_) status_(status);
    }
    void Transferred(std::uint64_t done, std::uint64_t total) const {
        if (bytes_) bytes_(done, total);
    }

private:
    Status status_;
    Bytes bytes_;
};

}  // namespace talvoren
