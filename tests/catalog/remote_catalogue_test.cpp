// The signed catalogue: signature and structure over files signed with the development key
// (tools/sign-catalogue, made before the tests), the download against the loopback HTTPS
// server, the cache on disk, and the refresh worker of the real main window.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>

#include "common/system_time.h"
#include "app/client_entry.h"
#include "app/desktop_window.h"
#include "catalog/catalogue_feed.h"
#include "catalog/remote_catalogue.h"
#include "common/unique_handle.h"
#include "support/https_test_server.h"
#include "support/main_window.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ServerSite;
using testing::WriteFile;

std::string Fixture(const wchar_t* name) {
    return ReadFile(testing::BinaryDir().parent_path() / L"test-fixtures" / L"catalogue" / name);
}

TEST(CatalogueFile, SignedFixturesAcceptedOrRefusedWhole) {
    const auto good = ParseCatalogue(Fixture(L"good.txt"));
    ASSERT_TRUE(good);
    ASSERT_EQ(good->size(), 3u);
    EXPECT_EQ((*good)[0]->id, L"prueba-1");
    EXPECT_EQ((*good)[1]->title, L"Canción del Ñandú");
    EXPECT_TRUE((*good)[0]->cover);
    EXPECT_TRUE((*good)[1]->cover);
    EXPECT_FALSE((*good)[2]->cover);

    const auto empty = ParseCatalogue(Fixture(L"empty.txt"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    const auto forty = ParseCatalogue(Fixture(L"lines-40.txt"));
    ASSERT_TRUE(forty);
    EXPECT_EQ(forty->size(), 40u);

    for (const wchar_t* refused : {L"lines-41.txt", L"crlf.txt", L"no-final-newline.txt",
                                   L"empty-middle-line.txt", L"builtin-id.txt",
                                   L"duplicate-id.txt", L"cover-32bit.txt", L"cover-wide.txt"}) {
        const std::string bytes = Fixture(refused);
        ASSERT_GE(bytes.size(), 530u) << "fixture missing: " << fs::path(refused).string();
        EXPECT_FALSE(ParseCatalogue(bytes)) << fs::path(refused).string();
    }
}

TEST(CatalogueFile, EverySingleByteChangeAnywhereInTheFileIsRefused) {
    const std::string good = Fixture(L"good.txt");
    ASSERT_TRUE(ParseCatalogue(good));
    std::size_t tried = 0;
    std::size_t accepted = 0;
    // The signature line, the header, every entry line with its cover, every line feed.
    for (std::size_t at = 0; at < good.size(); ++at) {
        std::string changed = good;
        for (int value = 0; value < 256; ++value) {
            if (static_cast<char>(value) == good[at]) continue;
            changed[at] = static_cast<char>(value);
            ++tried;
            if (ParseCatalogue(changed)) {
                ++accepted;
                ADD_FAILURE() << "accepted with byte " << at << " set to " << value;
            }
        }
    }
    EXPECT_EQ(tried, good.size() * 255);
    EXPECT_EQ(accepted, 0u);
}

TEST(CatalogueFile, OnlyAStrictSignatureLineIsRead) {
    const std::string good = Fixture(L"good.txt");
    const std::string signature = good.substr(0, 512);
    const std::string rest = good.substr(512);
    EXPECT_FALSE(ParseCatalogue(signature.substr(0, 511) + rest)) << "511 characters";
    EXPECT_FALSE(ParseCatalogue(signature + "A" + rest)) << "513 characters";
    for (const char outside : {'-', '_', '=', ' ', '\r', '.', '\0'}) {
        std::string changed = good;
        changed[100] = outside;
        EXPECT_FALSE(ParseCatalogue(changed)) << "character " << static_cast<int>(outside);
        changed = good;
        changed[511] = outside;
        EXPECT_FALSE(ParseCatalogue(changed)) << "last character " << static_cast<int>(outside);
    }
    // Another valid signature text, of another signature, is refused too.
    std::string other = good;
    other[0] = other[0] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(ParseCatalogue(other));
    EXPECT_FALSE(ParseCatalogue(good.substr(0, 529))) << "shorter than signature and header";
    EXPECT_FALSE(ParseCatalogue(good + std::string(2097152, 'x'))) << "over 2 MiB";
}

class CatalogueDownloadTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(site.available()); }
    CatalogueSource Source(std::string_view name) const {
        const std::string path = site.Path(name);
        return CatalogueSource{L"localhost", 443, std::wstring(path.begin(), path.end())};
    }
    ServerSite site;
    testing::TempDir folder;
    fs::path cache = folder / L"TALVOREN" / L"windows-games-catalog-v1.txt";
};

TEST_F(CatalogueDownloadTest, OnlyA200BodyWithinTheLimitsIsRead) {
    const std::string good = Fixture(L"good.txt");
    site.Put("cat.txt", good);
    EXPECT_EQ(FetchCatalogue(Source("cat.txt")), good);

    site.Put("full.txt", std::string(2097152, 'x'));
    EXPECT_EQ(FetchCatalogue(Source("full.txt")).value_or("").size(), 2097152u);
    site.Put("over.txt", std::string(2097153, 'x'));
    EXPECT_FALSE(FetchCatalogue(Source("over.txt")));

    for (const char* step : {R"([{"redirect":"https://localhost/other.txt","times":0}])",
                             R"([{"redirect":"https://localhost/other.txt","status":301}])",
                             R"([{"status":404}])", R"([{"status":500}])"}) {
        site.Script("cat.txt", step);
        EXPECT_FALSE(FetchCatalogue(Source("cat.txt"))) << step;
        site.Script("cat.txt", "[]");
    }
    EXPECT_EQ(site.Requests("other.txt").size(), 0u) << "redirects are never followed";
    EXPECT_FALSE(FetchCatalogue(Source("missing.txt")));
}

TEST_F(CatalogueDownloadTest, ABodyThatTricklesPastEightSecondsFails) {
    site.Put("slow.txt", std::string(64 * 1024, 'x'));
    // 4 KiB every 1.5 s: each read is within the receive time-out, the whole is not.
    site.Script("slow.txt", R"([{"trickle_bytes":4096,"trickle_ms":1500}])");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(FetchCatalogue(Source("slow.txt")));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, std::chrono::milliseconds(7500));
    EXPECT_LT(took, std::chrono::seconds(12));
}

// Servers that hold the download of a catalogue that is good when served plainly.
struct HoldingCase {
    const char* name;
    const char* steps;
    bool keepsSending;  // only the limit can end it
};

void PrintTo(const HoldingCase& row, std::ostream* out) { *out << row.name; }

class CatalogueHoldingTest : public CatalogueDownloadTest,
                             public ::testing::WithParamInterface<HoldingCase> {};

TEST_P(CatalogueHoldingTest, IsRefusedWithinTheLimit) {
    const HoldingCase& row = GetParam();
    site.Put("cat.txt", Fixture(L"good.txt"));
    site.Script("cat.txt", row.steps);
    const ULONGLONG started = GetTickCount64();
    EXPECT_FALSE(FetchCatalogue(Source("cat.txt")));
    const ULONGLONG took = GetTickCount64() - started;
    EXPECT_LE(took, catalogueFetchLimitMs + 1000);
    if (row.keepsSending) {
        EXPECT_GE(took, catalogueFetchLimitMs - 500);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Servers, CatalogueHoldingTest,
    ::testing::Values(
        // Each byte alone: no read may wait for a whole buffer.
        HoldingCase{"OneBytePerSecond", R"([{"trickle_bytes":1,"trickle_ms":1000}])", true},
        HoldingCase{"SilentAfterSomeBytes", R"([{"stall_after":100,"stall_ms":30000}])", false},
        HoldingCase{"NoAnswer", R"([{"delay_ms":30000}])", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CatalogueDownloadTest, TheCacheHoldsOnlyVerifiedDownloadsAndStandsInForAFailure) {
    const std::string good = Fixture(L"good.txt");
    const std::string empty = Fixture(L"empty.txt");
    site.Put("cat.txt", good);
    std::string signature;
    auto list = RefreshCatalogue(signature, Source("cat.txt"), cache);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 3u);
    EXPECT_EQ(signature, good.substr(0, 512));
    EXPECT_EQ(ReadFile(cache), good);

    // The same first line again: not parsed, no list.
    EXPECT_FALSE(RefreshCatalogue(signature, Source("cat.txt"), cache));

    // A tampered download is refused and never reaches the cache.
    std::string tampered = empty;
    tampered[520] = 'X';
    site.Put("cat.txt", tampered);
    EXPECT_FALSE(RefreshCatalogue(signature, Source("cat.txt"), cache));
    EXPECT_EQ(ReadFile(cache), good);

    // A new run (nothing accepted yet) whose download fails reads the verified cache.
    for (const char* step : {R"([{"status":500}])", R"([{"redirect":"https://localhost/x"}])"}) {
        site.Script("cat.txt", step);
        std::string fresh;
        list = RefreshCatalogue(fresh, Source("cat.txt"), cache);
        ASSERT_TRUE(list) << step;
        EXPECT_EQ(list->size(), 3u);
        EXPECT_EQ(fresh, good.substr(0, 512));
    }
    // ...but not once something was accepted in this run.
    site.Script("cat.txt", R"([{"status":404}])");
    EXPECT_FALSE(RefreshCatalogue(signature, Source("cat.txt"), cache));

    // A tampered cache is not used.
    tampered = good;
    tampered[600] ^= 1;
    WriteFile(cache, tampered);
    site.Script("cat.txt", R"([{"status":404}])");
    std::string fresh;
    EXPECT_FALSE(RefreshCatalogue(fresh, Source("cat.txt"), cache));
    EXPECT_TRUE(fresh.empty());
}

TEST_F(CatalogueDownloadTest, AFailedCacheWriteLeavesTheOldCache) {
    const std::string good = Fixture(L"good.txt");
    fs::create_directories(cache.parent_path());
    WriteFile(cache, good);
    fs::path next = cache;
    next += L".next";
    fs::create_directory(next);  // the twin cannot be written
    site.Put("cat.txt", Fixture(L"empty.txt"));
    std::string signature;
    const auto list = RefreshCatalogue(signature, Source("cat.txt"), cache);
    ASSERT_TRUE(list) << "the download itself was good";
    EXPECT_TRUE(list->empty());
    EXPECT_EQ(ReadFile(cache), good);
}

std::uint64_t WriteTime(const fs::path& file) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data)) return 0;
    return static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 |
           data.ftLastWriteTime.dwLowDateTime;
}

TEST_F(CatalogueDownloadTest, EachRefreshTellsWhetherTheServerGaveTheList) {
    constexpr std::uint64_t hour = 36000000000;  // FILETIME ticks
    const std::string good = Fixture(L"good.txt");
    site.Put("cat.txt", good);
    const char* refused = R"([{"status":503,"times":0}])";

    // Nothing kept yet and no answer: nothing stands in.
    site.Script("cat.txt", refused);
    CatalogueRun run;
    CatalogueRefresh refresh = RefreshCatalogue(run, Source("cat.txt"), cache);
    EXPECT_EQ(refresh.state.reach, CatalogueReach::Unreachable);
    EXPECT_FALSE(refresh.list);

    // The server answers: fetched, and kept.
    site.Script("cat.txt", "[]");
    refresh = RefreshCatalogue(run, Source("cat.txt"), cache);
    EXPECT_EQ(refresh.state.reach, CatalogueReach::Fetched);
    ASSERT_TRUE(refresh.list);
    EXPECT_EQ(refresh.list->size(), 3u);
    // Then not: the list shown came from the server, so the notice says it was not updated.
    site.Script("cat.txt", refused);
    refresh = RefreshCatalogue(run, Source("cat.txt"), cache);
    EXPECT_EQ(refresh.state.reach, CatalogueReach::Unreachable);
    EXPECT_FALSE(refresh.list);

    // The next run, offline, shows the kept copy with the time it was last fetched, on every
    // refresh until the server answers.
    const std::uint64_t fetchedAt = SystemTimeTicks() - 3 * hour;
    testing::SetWriteTime(cache, fetchedAt);
    CatalogueRun next;
    for (int attempt = 0; attempt < 2; ++attempt) {
        refresh = RefreshCatalogue(next, Source("cat.txt"), cache);
        EXPECT_EQ(refresh.state.reach, CatalogueReach::Cached) << attempt;
        EXPECT_EQ(refresh.state.cacheTime, fetchedAt) << attempt;
        EXPECT_EQ(refresh.list.has_value(), attempt == 0) << "the list comes once";
    }
    // The server is back with the same catalogue: fresh again, nothing to parse, and the kept
    // copy now as recent as that answer.
    site.Script("cat.txt", "[]");
    const std::uint64_t before = SystemTimeTicks();
    refresh = RefreshCatalogue(next, Source("cat.txt"), cache);
    EXPECT_EQ(refresh.state.reach, CatalogueReach::Fetched);
    EXPECT_FALSE(refresh.list);
    EXPECT_GE(WriteTime(cache) + 20000000, before) << "stamped when confirmed";
    EXPECT_EQ(ReadFile(cache), good);

    // A kept copy stamped in the future (a clock set back since) is told as it is; the library
    // reads it as just fetched.
    site.Script("cat.txt", refused);
    const std::uint64_t later = SystemTimeTicks() + 48 * hour;
    testing::SetWriteTime(cache, later);
    CatalogueRun third;
    refresh = RefreshCatalogue(third, Source("cat.txt"), cache);
    EXPECT_EQ(refresh.state.reach, CatalogueReach::Cached);
    EXPECT_EQ(refresh.state.cacheTime, later);
    // A kept copy that does not verify is no stand-in.
    std::string tampered = good;
    tampered[600] ^= 1;
    WriteFile(cache, tampered);
    CatalogueRun fourth;
    refresh = RefreshCatalogue(fourth, Source("cat.txt"), cache);
    EXPECT_EQ(refresh.state.reach, CatalogueReach::Unreachable);
    EXPECT_FALSE(refresh.list);
}

using CatalogueWorkerTest = CatalogueDownloadTest;

TEST_F(CatalogueWorkerTest, OneRefreshAtATimeAndAFailureLeavesTheWaitingListAlone) {
    site.Put("cat.txt", Fixture(L"good.txt"));
    std::string file = "cat.txt";
    CatalogueRun run;
    std::atomic<int> ends{0};
    CatalogueFeed feed([&](const std::atomic<bool>& stop) {
        return RefreshCatalogue(run, Source(file), cache, &stop);
    });
    const auto reportEnd = [&] { ++ends; };
    ASSERT_TRUE(feed.Start(reportEnd));
    EXPECT_FALSE(feed.Start(reportEnd)) << "one at a time";
    ASSERT_TRUE(testing::WaitUntil([&] { return ends == 1; }));
    EXPECT_FALSE(feed.HasFresh()) << "nothing is read before the worker is joined";
    feed.Join();
    ASSERT_TRUE(feed.HasFresh());

    // A failure reports its end too, and leaves the list that waits alone.
    file = "missing.txt";
    ASSERT_TRUE(feed.Start(reportEnd));
    ASSERT_TRUE(testing::WaitUntil([&] { return ends == 2; }));
    feed.Join();
    std::optional<CatalogueList> list = feed.TakeFresh();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 3u);
    EXPECT_FALSE(feed.HasFresh()) << "taken once";
}

TEST_F(CatalogueWorkerTest, TheWindowJoinsTheWorkerWhenItsEndArrives) {
    site.Put("cat.txt", Fixture(L"good.txt"));
    DesktopWindow desktop{GetModuleHandleW(nullptr),
                          FrameWorkers{CatalogueFetchFrom(Source("cat.txt"), cache), {}}};
    ASSERT_TRUE(testing::OpenMainWindow(desktop));
    desktop.StartCatalogueRefresh();
    ASSERT_TRUE(desktop.CatalogueRefreshing());
    ASSERT_TRUE(testing::WaitUntil([&] { return !desktop.CatalogueRefreshing(); }))
        << "WM_APP + 4 joins the worker";
    EXPECT_TRUE(desktop.CatalogueWaiting()) << "kept for the library";
    testing::CloseMainWindow(desktop);
}

TEST_F(CatalogueWorkerTest, AWindowClosedDuringAHeldRefreshIsGoneWithinASecond) {
    struct Case {
        const char* name;
        const char* steps;
        bool bodyStarted;  // the close comes once body bytes have been sent
        bool destroy;      // DestroyWindow rather than WM_CLOSE
    };
    const char* trickle = R"([{"trickle_bytes":1,"trickle_ms":1000}])";
    const Case cases[] = {
        {"closed while the answer is withheld", R"([{"delay_ms":30000}])", false, false},
        {"closed while one byte a second trickles", trickle, true, false},
        {"destroyed while one byte a second trickles", trickle, true, true},
    };
    site.Put("cat.txt", Fixture(L"good.txt"));
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        DesktopWindow closing{GetModuleHandleW(nullptr),
                              FrameWorkers{CatalogueFetchFrom(Source("cat.txt"), cache), {}}};
        ASSERT_TRUE(testing::OpenMainWindow(closing));
        const std::size_t earlier = site.Requests("cat.txt").size();
        site.Script("cat.txt", row.steps);
        closing.StartCatalogueRefresh();
        if (!testing::WaitUntil([&] {
                const auto requests = site.Requests("cat.txt");
                return requests.size() > earlier && (!row.bodyStarted || requests.back().sent >= 2);
            })) {
            ADD_FAILURE() << "the refresh did not reach the server";
            testing::CloseMainWindow(closing);
            continue;
        }

        const HWND window = closing.Window();
        const ULONGLONG closedAt = GetTickCount64();
        if (row.destroy) {
            DestroyWindow(window);
        } else {
            SendMessageW(window, WM_CLOSE, 0, 0);
            // The close waits for the worker's end message, not on this thread.
            EXPECT_TRUE(closing.ClosePending());
            EXPECT_TRUE(IsWindow(window));
            EXPECT_TRUE(closing.CatalogueRefreshing());
            testing::WaitUntil([&] { return closing.Window() == nullptr; });
        }
        EXPECT_LE(GetTickCount64() - closedAt, 1000u);
        EXPECT_FALSE(IsWindow(window));
        EXPECT_FALSE(closing.CatalogueRefreshing());
        testing::CloseMainWindow(closing);
    }
}

}  // namespace
}  // namespace talvoren
