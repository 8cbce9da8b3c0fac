// The notice under the library's list caption: the age of a kept catalogue in a player's
// words, which notice wins, and the space an uninstall freed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/text_encoding.h"
#include "library/library_notice.h"

namespace talvoren {
namespace {

// Checks the wording and the rules of the library notice without a window, by comparing results
// with exact Spanish texts. Times go in as FILETIME ticks of 100 ns, SecondsSince reduces two of
// them to whole seconds, and AgeText puts seconds into words. DecideLibraryNotice is given the
// catalogue state, the current time and the freed bytes, and returns one kind with its text and
// retry flag. The number and its unit are joined by a no-break space, which the expected texts
// must keep.
constexpr std::uint64_t second = 10000000;  // FILETIME ticks
constexpr std::uint64_t minute = 60 * second;
constexpr std::uint64_t hour = 60 * minute;
constexpr std::uint64_t day = 24 * hour;
// 2024-03-01 12:00 UTC, as FILETIME ticks.
constexpr std::uint64_t now = 133537968000000000;

// The cases sit on both sides of each change of unit: 59 and 60, 3599 and 3600, 86399 and 86400.
// Smaller units are dropped, not rounded: 12 * 60 + 59 is 779 seconds and still reads 12 min. Days
// are the largest unit, so 400 days stay days.
TEST(LibraryNotice, AgeReadsAsAPlayerReadsIt) {
    struct Case {
        std::uint64_t seconds;
        const wchar_t* text;
    };
    const Case cases[] = {
        {0, L"hace menos de 1\u00A0min"},   {59, L"hace menos de 1\u00A0min"},
        {60, L"hace 1\u00A0min"},           {119, L"hace 1\u00A0min"},
        {12 * 60 + 59, L"hace 12\u00A0min"}, {3599, L"hace 59\u00A0min"},
        {3600, L"hace 1\u00A0h"},           {3 * 3600 + 3599, L"hace 3\u00A0h"},
        {86399, L"hace 23\u00A0h"},         {86400, L"hace 1\u00A0día"},
        {2 * 86400 - 1, L"hace 1\u00A0día"}, {2 * 86400, L"hace 2\u00A0días"},
        {400 * 86400, L"hace 400\u00A0días"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AgeText(c.seconds), c.text) << c.seconds;
    }
}

TEST(LibraryNotice, SecondsSinceAKeptCopy) {
    EXPECT_EQ(SecondsSince(now - 3 * hour, now), 3u * 3600u);
    // 90 seconds and one tick are 900000001 ticks; divided by 10000000 that is 90, and the odd
    // tick is dropped.
    EXPECT_EQ(SecondsSince(now - 90 * second - 1, now), 90u) << "whole seconds, down";
    EXPECT_EQ(SecondsSince(now, now), 0u);
    // A clock set back after the copy was written: the copy is as new as can be.
    EXPECT_EQ(SecondsSince(now + 5 * day, now), 0u);
}

TEST(LibraryNotice, OneNoticeAtATimeTheCataloguesFirst) {
    const CatalogueState fetched{CatalogueReach::Fetched};
    const CatalogueState notUpdated{CatalogueReach::Unreachable};
    const CatalogueState cached{CatalogueReach::Cached, now - 3 * hour - 10 * minute};
    const CatalogueState cachedLater{CatalogueReach::Cached, now + hour};
    // A time of 0 means unknown. Taken as a real time it would give an age of more than 154000
    // days, so the notice falls back to the text without an age.
    const CatalogueState cachedUnknown{CatalogueReach::Cached, 0};
    const std::uint64_t freed = 6700000000;
    struct Case {
        const char* what;
        LibraryNoticeInput input;
        NoticeKind kind;
        const wchar_t* text;
        bool retry;
    };
    // Freed space shows when the catalogue is fresh or not yet refreshed; a cached or unreachable
    // catalogue wins over it. Retry is true for exactly those two catalogue kinds.
    const Case cases[] = {
        {"before the first refresh", {std::nullopt, now, std::nullopt}, NoticeKind::None, L"",
         false},
        {"fresh", {fetched, now, std::nullopt}, NoticeKind::None, L"", false},
        {"not reached, nothing kept", {notUpdated, now, std::nullopt},
         NoticeKind::CatalogueNotUpdated, L"No se pudo actualizar el catálogo", true},
        {"the kept copy", {cached, now, std::nullopt}, NoticeKind::CatalogueCached,
         L"Catálogo de hace 3\u00A0h", true},
        {"a kept copy from the future", {cachedLater, now, std::nullopt},
         NoticeKind::CatalogueCached, L"Catálogo de hace menos de 1\u00A0min", true},
        {"a kept copy of no known time", {cachedUnknown, now, std::nullopt},
         NoticeKind::CatalogueNotUpdated, L"No se pudo actualizar el catálogo", true},
        {"freed, fresh", {fetched, now, freed}, NoticeKind::SpaceFreed, L"Se liberaron 6,7\u00A0GB",
         false},
        {"freed, before any refresh", {std::nullopt, now, freed}, NoticeKind::SpaceFreed,
         L"Se liberaron 6,7\u00A0GB", false},
        {"freed, not reached", {notUpdated, now, freed}, NoticeKind::CatalogueNotUpdated,
         L"No se pudo actualizar el catálogo", true},
        {"freed, kept copy", {cached, now, freed}, NoticeKind::CatalogueCached,
         L"Catálogo de hace 3\u00A0h", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LibraryNotice notice = DecideLibraryNotice(c.input);
        EXPECT_EQ(notice.kind, c.kind);
        EXPECT_EQ(EncodeUtf8(notice.text), EncodeUtf8(c.text));
        EXPECT_EQ(notice.retry, c.retry);
    }
}

TEST(LibraryNotice, FreedSpaceInTheLibrarysSizes) {
    // Sizes are decimal: 6700000000 / 10^9 is 6,7, where 2^30 as the divisor would give about 6,2.
    EXPECT_EQ(FreedSpaceText(6700000000), L"Se liberaron 6,7\u00A0GB");
    EXPECT_EQ(FreedSpaceText(6749999999), L"Se liberaron 6,7\u00A0GB");
    EXPECT_EQ(FreedSpaceText(12500000000), L"Se liberaron 12,5\u00A0GB");
    EXPECT_EQ(FreedSpaceText(350000000), L"Se liberaron 350\u00A0MB");
    EXPECT_EQ(FreedSpaceText(4096), L"Se liberaron 4\u00A0KB");
    EXPECT_EQ(FreedSpaceText(1), L"Se liberaron 1\u00A0KB") << "a byte freed is not nothing";
    EXPECT_EQ(FreedSpaceText(0), L"Se liberaron 0\u00A0MB");
}

}  // namespace
}  // namespace talvoren
