// The download's progress line and the speed behind it, as tables: sizes at each magnitude,
// speeds, the time left and its edges, and the meter fed as a download feeds it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "library/download_progress.h"

namespace talvoren {
namespace {

// '~' stands for the no-break space, which the tables would otherwise hide.
std::wstring Nb(std::wstring text) {
    // Replaces each '~' in place, so a literal tilde can't appear in an expected text. The copy
    // taken by value leaves the table's literals alone.
    for (wchar_t& c : text) {
        if (c == L'~') c = L'\u00A0';
    }
    return text;
}

// A row is one whole line. The bytes are there in each row, the speed only when the rate is a
// positive number, and the time left only with a known total, bytes still to come, a steady speed
// and an estimate short enough to show.
TEST(DownloadProgress, TheLineReadsAsAPlayerReadsIt) {
    constexpr std::uint64_t mb = 1000000;
    constexpr bool steady = true;
    struct Case {
        std::uint64_t done;
        std::optional<std::uint64_t> total;
        double bytesPerSecond;
        bool steady;
        const wchar_t* expected;
    };
    // Done bytes round down while short of the total, which rounds to nearest: 999999999 stays at
    // 999 MB. Speeds round first and pick their unit after, so 999500 B/s becomes 1,0 MB/s. At 1
    // MB/s, 61 s left reads 2 min, exactly 60 s reads 1 min, 59,9 s reads less than one, and 3900
    // s is 65 min, shown as 1 h 5 min.
    const Case cases[] = {
        // 485,8 s left: minutes round up.
        {1234567890, 6724100809, 11.3e6, steady,
         L"1,2~GB de 6,7~GB  ·  11,3~MB/s  ·  quedan 9~min"},
        {0, 6724100809, 0, !steady, L"0~GB de 6,7~GB"},
        {0, 300000, 0, !steady, L"0~KB de 300~KB"},
        {512, 300000, 0, !steady, L"1~KB de 300~KB"},
        {350400000, 6724100809, 0, !steady, L"350~MB de 6,7~GB"},
        {999999999, 6724100809, 0, !steady, L"999~MB de 6,7~GB"},
        // One byte short reads 6,7, not the total's 6,8.
        {6749999999, 6750000000, 0, !steady, L"6,7~GB de 6,8~GB"},
        {6750000000, 6750000000, 2e6, steady, L"6,8~GB de 6,8~GB  ·  2,0~MB/s"},
        {7000000000, 6750000000, 2e6, steady, L"7,0~GB de 6,8~GB  ·  2,0~MB/s"},
        {1234567890, std::nullopt, 850400, steady, L"1,2~GB  ·  850~KB/s"},
        {0, std::nullopt, 0, !steady, L"0~MB"},
        {350 * mb, std::nullopt, 999400, !steady, L"350~MB  ·  999~KB/s"},
        {350 * mb, std::nullopt, 999500, !steady, L"350~MB  ·  1,0~MB/s"},
        {350 * mb, std::nullopt, 300, !steady, L"350~MB  ·  1~KB/s"},
        {350 * mb, std::nullopt, -5, steady, L"350~MB"},
        {350 * mb, std::nullopt, std::numeric_limits<double>::quiet_NaN(), steady, L"350~MB"},
        // Time left at 1 MB/s of 6 GB.
        {5940000000, 6000 * mb, 1e6, !steady, L"5,9~GB de 6,0~GB  ·  1,0~MB/s"},
        {5940100000, 6000 * mb, 1e6, steady,
         L"5,9~GB de 6,0~GB  ·  1,0~MB/s  ·  quedan menos de 1~min"},
        {5940000000, 6000 * mb, 1e6, steady, L"5,9~GB de 6,0~GB  ·  1,0~MB/s  ·  quedan 1~min"},
        {5939000000, 6000 * mb, 1e6, steady, L"5,9~GB de 6,0~GB  ·  1,0~MB/s  ·  quedan 2~min"},
        {2400000000, 6000 * mb, 1e6, steady, L"2,4~GB de 6,0~GB  ·  1,0~MB/s  ·  quedan 1~h"},
        {2100000000, 6000 * mb, 1e6, steady,
         L"2,1~GB de 6,0~GB  ·  1,0~MB/s  ·  quedan 1~h~5~min"},
        // 1 666 hours at 1 KB/s: no estimate worth the room.
        {0, 6000 * mb, 1000, steady, L"0~GB de 6,0~GB  ·  1~KB/s"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DownloadProgressText(c.done, c.total, c.bytesPerSecond, c.steady),
                  Nb(c.expected))
            << c.done << " at " << c.bytesPerSecond;
    }
}

// Samples as a download gives them: single ones, or a steady pace every `stepMs`.
struct Feed {
    struct Sample {
        std::uint64_t bytes;
        std::int64_t ms;
    };
    std::vector<Sample> samples;

    // Returns the feed itself so that calls chain. In the tables that feed is a temporary, which
    // the row copies before it ends.
    Feed& At(std::uint64_t bytes, std::int64_t ms) {
        samples.push_back({bytes, ms});
        return *this;
    }
    // Goes on from the last sample, or from 0 bytes at 0 ms in an empty feed, and never passes
    // `untilMs`: Pace(1000, 2500, 500) gives six samples, the last with 2500000 bytes at 2500 ms.
    Feed& Pace(std::uint64_t bytesPerMs, std::int64_t untilMs, std::int64_t stepMs) {
        if (samples.empty()) samples.push_back({0, 0});
        for (Sample s = samples.back(); s.ms + stepMs <= untilMs;) {
            s = {s.bytes + bytesPerMs * static_cast<std::uint64_t>(stepMs), s.ms + stepMs};
            samples.push_back(s);
        }
        return *this;
    }
};

TEST(DownloadProgress, SpeedMeterFollowsTheLastSeconds) {
    struct Case {
        const char* what;
        Feed feed;
        double bytesPerSecond;
        bool steady;
    };
    // The rate is the bytes gained over the last 5 s of samples. After 4 s of silence the window
    // runs from 9000 to 14000 ms and holds 1000000 bytes, hence 2e5. A clock or byte count that
    // goes back drops the earlier samples, so the 3 s needed for a steady speed are counted anew.
    const Case cases[] = {
        {"a resumed download's first sample is its base",
         Feed().At(5000000000, 0).At(5001000000, 1000), 1e6, false},
        {"under 3 s of samples", Feed().Pace(1000, 2500, 500), 1e6, false},
        {"3 s of samples", Feed().Pace(1000, 3000, 500), 1e6, true},
        // 2 s at 1 MB/s and 3 s at 3 MB/s.
        {"10 minutes added every millisecond: the rate spans the last 5 s",
         Feed().Pace(1000, 597000, 1).Pace(3000, 600000, 1), 2.2e6, true},
        {"4 s without bytes slow the pace", Feed().Pace(1000, 10000, 500).Pace(0, 14000, 1000),
         2e5, true},
        {"5 s without bytes", Feed().Pace(1000, 10000, 500).Pace(0, 15000, 1000), 0, false},
        {"a clock that does not move", Feed().At(0, 1000).At(1000000, 1000).At(2000000, 1000), 0,
         false},
        {"a clock that goes back starts over",
         Feed().Pace(1000, 4000, 500).At(5000000, 2000).At(5500000, 3000), 5e5, false},
        {"fewer bytes (a download started again) starts over",
         Feed().Pace(1000, 4000, 500).At(1000000, 4500).At(2000000, 5500), 1e6, false},
    };
    for (const Case& c : cases) {
        SpeedMeter meter;
        // The samples carry their own clock, so ten minutes of download are fed without waiting,
        // and the results describe the moment of the last sample.
        for (const Feed::Sample& s : c.feed.samples) meter.Add(s.bytes, s.ms);
        EXPECT_DOUBLE_EQ(meter.BytesPerSecond(), c.bytesPerSecond) << c.what;
        EXPECT_EQ(meter.Steady(), c.steady) << c.what;
    }
}

}  // namespace
}  // namespace talvoren
