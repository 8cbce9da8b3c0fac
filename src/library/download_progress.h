// The download's progress line under the bar: how much has come, how fast, how long is left.
// The meter and the text are plain functions of the samples and values given, so tables check
// them without a download.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace talvoren {

// The download speed over about the last five seconds, so the number does not jump with every
// chunk. Feed it on a timer as well as when bytes arrive: a stall shows only through samples
// that bring no new bytes.
class SpeedMeter {
public:
    // `bytesDone`: all bytes so far; a resumed download starts high, so the first sample is the
    // base, not speed. `nowMs`: a monotonic clock. A clock that goes back, or fewer bytes than
    // before, starts the meter over from this sample.
    void Add(std::uint64_t bytesDone, std::int64_t nowMs) noexcept;

    // 0 until two samples apart in time, and after no new bytes for the whole window.
    double BytesPerSecond() const noexcept;

    // At least three seconds of samples and bytes moving: a time left from the first jittery
    // second would promise too much.
    bool Steady() const noexcept;

private:
    struct Sample {
        std::uint64_t bytes = 0;
        std::int64_t ms = 0;
    };
    static constexpr std::int64_t windowMs = 5000;
    static constexpr std::int64_t steadyMs = 3000;
    // Kept samples are at least this far apart, so a window of them fits the array however
    // often the caller adds.
    static constexpr std::int64_t spacingMs = 500;
    static constexpr std::size_t capacity = 16;

    void DropFront() noexcept;

    std::array<Sample, capacity> samples_{};
    std::size_t count_ = 0;
};

// "1,2 GB de 6,7 GB  ·  11,3 MB/s  ·  quedan 8 min". Without a total only the bytes done; the
// speed when it is above 0; the time left only when `steady`, the total is known and not yet
// reached. Numbers and their units are joined by a no-break space, so a line never breaks
// inside "6,7 GB".
std::wstring DownloadProgressText(std::uint64_t done, std::optional<std::uint64_t> total,
                                  double bytesPerSecond, bool steady);

}  // namespace talvoren
