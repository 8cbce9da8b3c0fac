#include "install/package_download.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <filesystem>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/https_test_server.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

using testing::PackageBytes;
using testing::ServerRequest;
using testing::ServerSite;
using testing::TempDir;

// Many network reads and disk chunks, and a multiple of neither.
constexpr std::uint64_t packageSize = 3 * 1024 * 1024 + 12345;
constexpr std::uint64_t readSize = 262144;

std::uint64_t PercentOfPackage(int percent) { return packageSize * percent / 100; }

// The strings a GamePackage views.
struct TestPackage {
    std::wstring url;
    std::wstring sha256;
    std::uint64_t size = 0;

    GamePackage Entry() const {
        GamePackage entry;
        entry.id = L"test-game";
        entry.url = url;
        entry.sha256 = sha256;
        entry.packageSize = size;
        return entry;
    }
};

struct DownloadRun {
    bool succeeded = false;
    std::string error;
    std::vector<int> progress;
};

DownloadRun Download(const TestPackage& package, const std::filesystem::path& target,
                     const std::atomic<bool>& cancel,
                     const std::function<void(int)>& observe = {}) {
    DownloadRun run;
    const InstallProgress progress = [&](int status) {
        run.progress.push_back(status);
        if (observe) observe(status);
    };
    try {
        DownloadPackage(package.Entry(), target, cancel, progress);
        run.succeeded = true;
    } catch (const std::runtime_error& error) {
        run.error = error.what();
    }
    return run;
}

DownloadRun Download(const TestPackage& package, const std::filesystem::path& target) {
    const std::atomic<bool> cancel{false};
    return Download(package, target, cancel);
}

std::vector<std::string> Ranges(const std::vector<ServerRequest>& requests) {
    std::vector<std::string> ranges;
    for (const ServerRequest& request : requests) ranges.push_back(request.range);
    return ranges;
}

std::string ResumeFrom(std::uint64_t offset) { return "bytes=" + std::to_string(offset) + "-"; }

// 0..99 rising once per value, then a single 100 as the very last report.
void ExpectDownloadProgressShape(const std::vector<int>& progress) {
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    EXPECT_EQ(std::count(progress.begin(), progress.end(), 100), 1);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(std::adjacent_find(progress.begin(), progress.end()), progress.end());
    EXPECT_GE(progress.front(), 0);
}

std::wstring Uppercase(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

class PackageDownloadTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(site.available()); }

    // Serves content under name and describes it as the catalogue would.
    TestPackage Publish(const std::string& bytes, const std::string& name = "package.bin") {
        site.Put(name, bytes);
        return {site.Url(name), site.Sha256(name), bytes.size()};
    }
    TestPackage Publish() { return Publish(content); }

    std::filesystem::path Target() const { return temp / L"package.download"; }

    ServerSite site;
    TempDir temp;
    const std::string content = PackageBytes(packageSize);
};

// ---- Scripted server behaviour -----------------------------------------------------------------

struct ScriptCase {
    std::string name;
    std::string steps;                // the server's script for the package path
    bool succeeds;
    std::vector<std::string> ranges;  // Range header of every request, in order; "" for none
    std::uint64_t size = packageSize;
};

void PrintTo(const ScriptCase& row, std::ostream* out) { *out << row.name; }

std::vector<ScriptCase> ScriptCases() {
    const std::uint64_t at10 = PercentOfPackage(10);
    const std::uint64_t at20 = PercentOfPackage(20);
    const std::uint64_t at40 = PercentOfPackage(40);
    const std::string dropAt40 = "{\"drop_after\":" + std::to_string(at40) + "}";
    const std::string dropAt10 = "{\"drop_after\":" + std::to_string(at10) + "}";
    const std::string last = std::to_string(packageSize - 1);
    const std::string total = std::to_string(packageSize);
    return {
        {"PlainBody", "[]", true, {""}},
        {"ChunkedBodyWithoutLength", R"([{"chunked":true}])", true, {""}},
        {"ThreeUnavailableThenBody", R"([{"status":503,"times":3}])", true, {"", "", "", ""}},
        {"TooManyTimeoutAndServerErrorThenBody",
         R"([{"status":429},{"status":408},{"status":500}])", true, {"", "", "", ""}},
        {"FourUnavailable", R"([{"status":503,"times":4}])", false, {"", "", "", ""}},
        {"DropAt40PercentResumesFromReceivedCount", "[" + dropAt40 + "]", true,
         {"", ResumeFrom(at40)}},
        {"DropThenUnavailableThenResume", "[" + dropAt40 + R"(,{"status":503}])", true,
         {"", ResumeFrom(at40), ResumeFrom(at40)}},
        {"ThreeDropsThenRestOnFourthAttempt",
         "[{\"drop_after\":" + std::to_string(at20) + ",\"times\":3}]", true,
         {"", ResumeFrom(at20), ResumeFrom(2 * at20), ResumeFrom(3 * at20)}},
        {"FourDrops", "[" + dropAt10 + "," + dropAt10 + "," + dropAt10 + "," + dropAt10 + "]", false,
         {"", ResumeFrom(at10), ResumeFrom(2 * at10), ResumeFrom(3 * at10)}},
        {"PartialReplyToFirstRequest", R"([{"status":206}])", false, {""}},
        {"FullReplyToResumedRequest", "[" + dropAt40 + R"(,{"status":200}])", false,
         {"", ResumeFrom(at40)}},
        {"ContentRangeWithOtherTotal",
         "[" + dropAt40 + ",{\"content_range\":\"bytes " + std::to_string(at40) + "-" + last +
             "/" + std::to_string(packageSize + 1) + "\"}]",
         false, {"", ResumeFrom(at40)}},
        {"ContentRangeWithOtherStart",
         "[" + dropAt40 + ",{\"content_range\":\"bytes " + std::to_string(at40 - 1) + "-" + last +
             "/" + total + "\"}]",
         false, {"", ResumeFrom(at40)}},
        {"ContentRangeWithSpaces",
         "[" + dropAt40 + ",{\"content_range\":\"bytes " + std::to_string(at40) + " - " + last +
             "/" + total + "\"}]",
         false, {"", ResumeFrom(at40)}},
        {"ContentRangeMissing", "[" + dropAt40 + R"(,{"content_range":null}])", false,
         {"", ResumeFrom(at40)}},
        {"OneByteTooMany", R"([{"extra_bytes":1}])", false, {""}},
        {"OneByteTooManyChunked", R"([{"extra_bytes":1,"chunked":true}])", false, {""}},
        // The declared size arrives first; the extra byte comes after a pause.
        {"OneByteTooManyAfterAPause",
         "[{\"extra_bytes\":1,\"stall_after\":" + total + ",\"stall_ms\":300}]", false, {""}},
        // Whole reads end exactly at the declared size, so only the final read sees the rest.
        {"OneByteTooManyAfterWholeReads", R"([{"extra_bytes":1}])", false, {""}, 4 * readSize},
        {"NotFound", R"([{"status":404}])", false, {""}},
        {"RangeNotSatisfiableOnResume", "[" + dropAt40 + R"(,{"status":416}])", false,
         {"", ResumeFrom(at40)}},
    };
}

class DownloadScriptTest : public PackageDownloadTest,
                           public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(DownloadScriptTest, EndsAsScriptedWithTheExpectedRequests) {
    const ScriptCase& row = GetParam();
    const std::string bytes = PackageBytes(row.size);
    const TestPackage package = Publish(bytes);
    site.Script("package.bin", row.steps);

    const DownloadRun run = Download(package, Target());

    EXPECT_EQ(run.succeeded, row.succeeds) << run.error;
    if (row.succeeds) {
        EXPECT_TRUE(testing::ReadFile(Target()) == bytes);
        ExpectDownloadProgressShape(run.progress);
    } else {
        EXPECT_EQ(run.error, "game package");
    }
    const auto requests = site.AllRequests();
    EXPECT_EQ(Ranges(requests), row.ranges);
    for (const ServerRequest& request : requests) {
        EXPECT_EQ(request.listener, "https:443");
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.target, site.Path("package.bin"));
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, DownloadScriptTest, ::testing::ValuesIn(ScriptCases()),
                         [](const auto& info) { return info.param.name; });

// ---- Redirects ---------------------------------------------------------------------------------

struct RedirectCase {
    std::string name;
    std::wstring origin;  // every request for the package is sent here, to "/moved.bin"
    bool succeeds;
    // Every request under the site, in order: listener and document name.
    std::vector<std::pair<std::string, std::string>> requests;
};

void PrintTo(const RedirectCase& row, std::ostream* out) { *out << row.name; }

class DownloadRedirectTest : public PackageDownloadTest,
                             public ::testing::WithParamInterface<RedirectCase> {};

TEST_P(DownloadRedirectTest, FollowsOnlyHttpsLocations) {
    const RedirectCase& row = GetParam();
    const TestPackage package = Publish();
    site.Put("moved.bin", content);
    const std::string location(row.origin.begin(), row.origin.end());
    site.Script("package.bin", "[{\"redirect\":\"" + location + site.Path("moved.bin") +
                                   "\",\"times\":0}]");

    const DownloadRun run = Download(package, Target());

    EXPECT_EQ(run.succeeded, row.succeeds) << run.error;
    std::vector<std::string> seen;
    for (const ServerRequest& request : site.AllRequests())
        seen.push_back(request.listener + " " + request.target);
    std::vector<std::string> expected;
    for (const auto& [listener, name] : row.requests)
        expected.push_back(listener + " " + site.Path(name));
    EXPECT_EQ(seen, expected);
    if (row.succeeds) {
        EXPECT_TRUE(testing::ReadFile(Target()) == content);
    }
}

// WinHTTP fails the receive of a redirect its policy refuses, so that case costs all four
// attempts; plain HTTP is never contacted.
INSTANTIATE_TEST_SUITE_P(
    Redirects, DownloadRedirectTest,
    ::testing::Values(
        RedirectCase{"HttpsToHttps", L"https://localhost", true,
                     {{"https:443", "package.bin"}, {"https:443", "moved.bin"}}},
        RedirectCase{"HttpsToHttpsOnOtherPort", L"https://localhost:8443", true,
                     {{"https:443", "package.bin"}, {"https:8443", "moved.bin"}}},
        RedirectCase{"HttpsToHttp", L"http://localhost", false,
                     {{"https:443", "package.bin"},
                      {"https:443", "package.bin"},
                      {"https:443", "package.bin"},
                      {"https:443", "package.bin"}}}),
    [](const auto& info) { return info.param.name; });

// ---- Addresses refused before any connection ---------------------------------------------------

struct AddressCase {
    std::string name;
    std::wstring origin;  // the site's package path is appended unless withPath is false
    bool withPath = true;
};

void PrintTo(const AddressCase& row, std::ostream* out) { *out << row.name; }

class DownloadAddressTest : public PackageDownloadTest,
                            public ::testing::WithParamInterface<AddressCase> {};

TEST_P(DownloadAddressTest, IsRefusedWithoutAnyRequest) {
    const AddressCase& row = GetParam();
    TestPackage package = Publish();
    package.url = row.withPath ? site.UrlAt(row.origin, "package.bin") : row.origin;

    const DownloadRun run = Download(package, Target());

    EXPECT_FALSE(run.succeeded);
    EXPECT_EQ(run.error, "game package");
    EXPECT_TRUE(run.progress.empty());
    EXPECT_TRUE(site.AllRequests().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, DownloadAddressTest,
    ::testing::Values(AddressCase{"PlainHttp", L"http://localhost"},
                      AddressCase{"HttpsOnPort8443", L"https://localhost:8443"},
                      AddressCase{"UserName", L"https://tester@localhost"},
                      AddressCase{"UserNameAndPassword", L"https://tester:secret@localhost"},
                      AddressCase{"OtherScheme", L"ftp://localhost"},
                      AddressCase{"NoScheme", L"localhost"},
                      AddressCase{"EmptyPath", L"https://localhost", false},
                      AddressCase{"QueryWithoutPath", L"https://localhost?file=1", false},
                      AddressCase{"Empty", L"", false}),
    [](const auto& info) { return info.param.name; });

TEST_F(PackageDownloadTest, AFailureSaysWhatTheDownloadSaw) {
    struct Case {
        const char* what;
        std::string steps;
        bool wrongDigest;
        DownloadFailure expected;
    };
    const std::string drop = "1000";  // each attempt brings a little, never enough
    const Case cases[] = {
        {"an error that is final", R"([{"status":404,"times":0}])", false,
         {DownloadProblem::ServerError, 404}},
        {"an error on every attempt", R"([{"status":503,"times":0}])", false,
         {DownloadProblem::ServerError, 503}},
        {"bytes that stop on every attempt", R"([{"drop_after":)" + drop + R"(,"times":0}])",
         false, {DownloadProblem::ConnectionLost, 0}},
        {"every byte, but not the package", "[]", true, {DownloadProblem::NotTheGame, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestPackage package = Publish();
        if (c.wrongDigest) package.sha256 = std::wstring(64, L'0');
        site.Script("package.bin", c.steps);
        std::vector<DownloadFailure> told;
        const InstallProgress progress({}, {}, [&](const DownloadFailure& failure) {
            told.push_back(failure);
        });
        const std::atomic<bool> cancel{false};
        EXPECT_THROW(DownloadPackage(package.Entry(), Target(), cancel, progress),
                     std::runtime_error);
        ASSERT_EQ(told.size(), 1u) << "told once";
        EXPECT_EQ(told[0].problem, c.expected.problem);
        EXPECT_EQ(told[0].httpStatus, c.expected.httpStatus);
    }
}

TEST_F(PackageDownloadTest, ExplicitPort443IsTheSameAddress) {
    TestPackage package = Publish();
    package.url = site.UrlAt(L"https://localhost:443", "package.bin");
    const DownloadRun run = Download(package, Target());
    EXPECT_TRUE(run.succeeded) << run.error;
    EXPECT_EQ(site.AllRequests().size(), 1u);
}

// ---- What the entry promises -------------------------------------------------------------------

struct EntryCase {
    std::string name;
    void (*adjust)(TestPackage&);
    std::vector<std::string> ranges;
};

void PrintTo(const EntryCase& row, std::ostream* out) { *out << row.name; }

class DownloadEntryTest : public PackageDownloadTest,
                          public ::testing::WithParamInterface<EntryCase> {};

TEST_P(DownloadEntryTest, FailsWhenTheBodyIsNotWhatTheEntrySays) {
    const EntryCase& row = GetParam();
    TestPackage package = Publish();
    row.adjust(package);

    const DownloadRun run = Download(package, Target());

    EXPECT_FALSE(run.succeeded);
    EXPECT_EQ(run.error, "game package");
    EXPECT_EQ(Ranges(site.AllRequests()), row.ranges);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, DownloadEntryTest,
    ::testing::Values(
        EntryCase{"UppercaseDigest",
                  [](TestPackage& p) { p.sha256 = Uppercase(p.sha256); },
                  {""}},
        EntryCase{"DigestWithOneDigitChanged",
                  [](TestPackage& p) {
                      p.sha256.back() = p.sha256.back() == L'0' ? L'1' : L'0';
                  },
                  {""}},
        // One byte longer than served: every later request asks beyond the end.
        EntryCase{"SizeOneByteMoreThanServed",
                  [](TestPackage& p) { ++p.size; },
                  {"", ResumeFrom(packageSize)}},
        EntryCase{"SizeOneByteLessThanServed",
                  [](TestPackage& p) { --p.size; }, {""}},
        EntryCase{"ZeroSize", [](TestPackage& p) { p.size = 0; }, {}}),
    [](const auto& info) { return info.param.name; });

// ---- Progress ----------------------------------------------------------------------------------

TEST_F(PackageDownloadTest, OneBytePackageReports99Then100) {
    TestPackage package = Publish("a", "one.bin");
    EXPECT_EQ(package.sha256, L"ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb");

    const DownloadRun run = Download(package, Target());

    EXPECT_TRUE(run.succeeded) << run.error;
    EXPECT_EQ(run.progress, (std::vector<int>{99, 100}));
    EXPECT_EQ(testing::ReadFile(Target()), "a");
}

TEST_F(PackageDownloadTest, ProgressAcrossAResumeRisesAndReaches100OnlyAtTheEnd) {
    const TestPackage package = Publish();
    site.Script("package.bin", "[{\"drop_after\":" + std::to_string(PercentOfPackage(40)) + "}]");
    std::atomic<bool> cancel{false};
    std::size_t requestsAt100 = 0;

    const DownloadRun run = Download(package, Target(), cancel, [&](int status) {
        if (status == 100) requestsAt100 = site.AllRequests().size();
    });

    ASSERT_TRUE(run.succeeded) << run.error;
    ExpectDownloadProgressShape(run.progress);
    EXPECT_EQ(run.progress[run.progress.size() - 2], 99);
    // 100 came after the second request had delivered the rest.
    EXPECT_EQ(requestsAt100, 2u);
    EXPECT_GT(run.progress.size(), 10u);
}

TEST_F(PackageDownloadTest, AFailedDownloadStaysAtThePercentItReached) {
    const TestPackage package = Publish();
    // Cut at 40 %, then refused for the rest of the attempts: a service going down.
    site.Script("package.bin", "[{\"drop_after\":" + std::to_string(PercentOfPackage(40)) +
                                   "},{\"status\":503,\"times\":3}]");
    const DownloadRun run = Download(package, Target());
    ASSERT_FALSE(run.succeeded);
    ASSERT_FALSE(run.progress.empty());
    EXPECT_EQ(std::count(run.progress.begin(), run.progress.end(), 100), 0)
        << "100 would say the package was downloaded";
    EXPECT_GE(run.progress.back(), 39);
    EXPECT_LE(run.progress.back(), 40);
}

TEST_F(PackageDownloadTest, EarlierContentOfTheTargetIsDiscarded) {
    const TestPackage package = Publish();
    testing::WriteFile(Target(), std::string(packageSize + 100, 'z'));
    const DownloadRun run = Download(package, Target());
    EXPECT_TRUE(run.succeeded) << run.error;
    EXPECT_TRUE(testing::ReadFile(Target()) == content);
}

// ---- Cancellation at every check point ---------------------------------------------------------

TEST_F(PackageDownloadTest, CancelBeforeTheFirstAttemptSendsNothing) {
    const TestPackage package = Publish();
    const std::atomic<bool> cancel{true};
    const DownloadRun run = Download(package, Target(), cancel);
    EXPECT_EQ(run.error, "game package");
    EXPECT_TRUE(run.progress.empty());
    EXPECT_TRUE(site.AllRequests().empty());
}

TEST_F(PackageDownloadTest, CancelDuringTheBodyStopsBeforeTheNextRead) {
    const TestPackage package = Publish();
    std::atomic<bool> cancel{false};

    const DownloadRun run = Download(package, Target(), cancel, [&](int) { cancel = true; });

    EXPECT_EQ(run.error, "game package");
    ASSERT_EQ(run.progress.size(), 1u);
    // The file holds exactly one read, the one that made the single report.
    const std::uint64_t written = std::filesystem::file_size(Target());
    EXPECT_GT(written, 0u);
    EXPECT_LE(written, readSize);
    EXPECT_EQ(run.progress[0], static_cast<int>(std::min<std::uint64_t>(written * 100 / packageSize, 99)));
    EXPECT_EQ(site.AllRequests().size(), 1u);
}

TEST_F(PackageDownloadTest, ACancelWhileOneByteASecondTricklesEndsWithinASecondAndKeepsThem) {
    // Each byte alone: no read may wait for a whole buffer.
    const std::string bytes = PackageBytes(40, 5);
    const TestPackage package = Publish(bytes, "slow.bin");
    site.Script("slow.bin", R"([{"trickle_bytes":1,"trickle_ms":1000}])");
    const ResumableDownload partial{temp / L"slow.partial", temp / L"slow.record"};
    const auto keptSize = [&] {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(partial.file, error);
        return error ? std::uintmax_t{0} : size;
    };
    std::atomic<bool> cancel{false};
    std::atomic<ULONGLONG> endedAt{0};
    std::string error;

    std::thread download([&] {
        try {
            ResumePackageDownload(package.Entry(), partial, cancel, [](int) {});
        } catch (const std::runtime_error& failure) {
            error = failure.what();
        }
        endedAt = GetTickCount64();
    });
    const bool trickling = testing::WaitUntil([&] { return keptSize() >= 3; });
    const ULONGLONG cancelledAt = GetTickCount64();
    cancel = true;
    download.join();

    EXPECT_TRUE(trickling) << "each byte reaches the file as it comes";
    EXPECT_EQ(error, "game package");
    EXPECT_LE(endedAt - cancelledAt, 1000u);
    const std::string kept = testing::ReadFile(partial.file);
    EXPECT_GE(kept.size(), 3u);
    EXPECT_LT(kept.size(), bytes.size());
    EXPECT_EQ(bytes.compare(0, kept.size(), kept), 0);
    EXPECT_EQ(ResumableBytes(package.Entry(), partial), kept.size()) << "the next call resumes";
    EXPECT_EQ(site.AllRequests().size(), 1u);
}

// A disk slower than the network: the first write is reported, then the disk takes its time
// while the network goes on (until the server pauses), then the player cancels.
struct LaggingDiskCase {
    const char* name;
    std::uint64_t stallAfter;  // body bytes before the server pauses for a minute
};

void PrintTo(const LaggingDiskCase& row, std::ostream* out) { *out << row.name; }

class LaggingDiskTest : public PackageDownloadTest,
                        public ::testing::WithParamInterface<LaggingDiskCase> {};

TEST_P(LaggingDiskTest, ACancelEndsTheCallAtOnceWithExactlyTheReportedBytesOnDisk) {
    const TestPackage package = Publish();
    site.Script("package.bin", "[{\"stall_after\":" + std::to_string(GetParam().stallAfter) +
                                   ",\"stall_ms\":60000}]");
    std::atomic<bool> cancel{false};
    std::uint64_t reported = 0;
    ULONGLONG cancelledAt = 0;
    const InstallProgress progress([](int) {}, [&](std::uint64_t done, std::uint64_t) {
        reported = done;
        Sleep(300);
        cancelledAt = GetTickCount64();
        cancel = true;
    });

    std::string error;
    try {
        DownloadPackage(package.Entry(), Target(), cancel, progress);
    } catch (const std::runtime_error& failure) {
        error = failure.what();
    }
    const ULONGLONG endedAt = GetTickCount64();

    EXPECT_EQ(error, "game package");
    ASSERT_NE(cancelledAt, 0u);
    EXPECT_LE(endedAt - cancelledAt, 1000u);
    ASSERT_GT(reported, 0u);
    const std::string written = testing::ReadFile(Target());
    EXPECT_EQ(written.size(), reported) << "no byte written after the last report, none missing";
    EXPECT_EQ(content.compare(0, written.size(), written), 0);
    EXPECT_EQ(site.AllRequests().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Stalls, LaggingDiskTest,
    ::testing::Values(
        // Far more than the client keeps in memory: the network waits for the disk.
        LaggingDiskCase{"NetworkWaitsForTheDisk", 2 * 1024 * 1024},
        // Just past the first read: the network waits for the server.
        LaggingDiskCase{"NetworkWaitsForTheServer", readSize + 1000}),
    [](const auto& info) { return info.param.name; });

TEST_F(PackageDownloadTest, CancelWhileARetryableReplyIsPendingStartsNoFurtherAttempt) {
    const TestPackage package = Publish();
    site.Script("package.bin", R"([{"status":503,"delay_ms":1000}])");
    std::atomic<bool> cancel{false};

    std::thread canceller([&] {
        testing::WaitUntil([&] { return !site.Requests("package.bin").empty(); });
        cancel = true;
    });
    const DownloadRun run = Download(package, Target(), cancel);
    canceller.join();

    EXPECT_EQ(run.error, "game package");
    EXPECT_TRUE(run.progress.empty());
    EXPECT_EQ(site.AllRequests().size(), 1u);
}

TEST_F(PackageDownloadTest, CancelAfterTheLastChunkStillRefusesAndNeverReports100) {
    const TestPackage package = Publish();
    std::atomic<bool> cancel{false};

    const DownloadRun run =
        Download(package, Target(), cancel, [&](int status) { cancel = status == 99; });

    EXPECT_EQ(run.error, "game package");
    ASSERT_FALSE(run.progress.empty());
    EXPECT_EQ(run.progress.back(), 99);
    EXPECT_EQ(site.AllRequests().size(), 1u);
}

// ---- VerifyPackageFile -------------------------------------------------------------------------

class VerifyPackageTest : public PackageDownloadTest {
protected:
    // A kept package in a local folder, and its entry (digest from the server's own hashing).
    TestPackage Keep(const std::string& bytes) {
        TestPackage package = Publish(bytes);
        testing::WriteFile(Kept(), bytes);
        return package;
    }
    std::filesystem::path Kept() const { return temp / L".verified-package"; }

    bool Verify(const TestPackage& package, const std::filesystem::path& file,
                std::vector<int>& progress, const std::atomic<bool>& cancel,
                const std::function<void(int)>& observe = {}) {
        return VerifyPackageFile(package.Entry(), file, cancel, [&](int status) {
            progress.push_back(status);
            if (observe) observe(status);
        });
    }
};

class VerifyGoodFileTest : public VerifyPackageTest,
                           public ::testing::WithParamInterface<std::uint64_t> {};

TEST_P(VerifyGoodFileTest, IsTrueWithProgressFrom400To499) {
    const TestPackage package = Keep(PackageBytes(GetParam(), 7));
    std::vector<int> progress;
    const std::atomic<bool> cancel{false};

    EXPECT_TRUE(Verify(package, Kept(), progress, cancel));

    ASSERT_FALSE(progress.empty());
    EXPECT_GE(progress.front(), 400);
    EXPECT_EQ(progress.back(), 499);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(std::adjacent_find(progress.begin(), progress.end()), progress.end());
}

// One byte; exactly two disk chunks (the loop ends on an empty read); many uneven chunks.
INSTANTIATE_TEST_SUITE_P(Sizes, VerifyGoodFileTest,
                         ::testing::Values(1, 2 * readSize, packageSize));

enum class KeptFile { Good, OneByteShort, OneByteLong, Missing, Folder };
enum class CancelAt { Never, Start, FirstReport };

struct VerifyCase {
    std::string name;
    KeptFile file;
    void (*adjust)(TestPackage&);
    CancelAt cancel;
    bool readsFile;
};

void PrintTo(const VerifyCase& row, std::ostream* out) { *out << row.name; }

class VerifyFailureTest : public VerifyPackageTest,
                          public ::testing::WithParamInterface<VerifyCase> {};

TEST_P(VerifyFailureTest, IsFalse) {
    const VerifyCase& row = GetParam();
    TestPackage package = Keep(content);
    if (row.adjust) row.adjust(package);
    switch (row.file) {
    case KeptFile::Good: break;
    case KeptFile::OneByteShort: testing::WriteFile(Kept(), content.substr(1)); break;
    case KeptFile::OneByteLong: testing::WriteFile(Kept(), content + "x"); break;
    case KeptFile::Missing: std::filesystem::remove(Kept()); break;
    case KeptFile::Folder:
        std::filesystem::remove(Kept());
        std::filesystem::create_directory(Kept());
        break;
    }
    std::atomic<bool> cancel{row.cancel == CancelAt::Start};
    std::vector<int> progress;

    EXPECT_FALSE(Verify(package, Kept(), progress, cancel, [&](int) {
        if (row.cancel == CancelAt::FirstReport) cancel = true;
    }));

    if (!row.readsFile) {
        EXPECT_TRUE(progress.empty());
    } else if (row.cancel == CancelAt::FirstReport) {
        EXPECT_EQ(progress.size(), 1u);
    } else {
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), 499);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VerifyFailureTest,
    ::testing::Values(
        VerifyCase{"OneByteShort", KeptFile::OneByteShort, nullptr, CancelAt::Never, false},
        VerifyCase{"OneByteLong", KeptFile::OneByteLong, nullptr, CancelAt::Never, false},
        VerifyCase{"Missing", KeptFile::Missing, nullptr, CancelAt::Never, false},
        VerifyCase{"Folder", KeptFile::Folder, nullptr, CancelAt::Never, false},
        VerifyCase{"WrongDigest", KeptFile::Good,
                   [](TestPackage& p) { p.sha256.assign(64, L'0'); }, CancelAt::Never, true},
        VerifyCase{"UppercaseDigest", KeptFile::Good,
                   [](TestPackage& p) { p.sha256 = Uppercase(p.sha256); }, CancelAt::Never, true},
        VerifyCase{"ZeroSize", KeptFile::Good, [](TestPackage& p) { p.size = 0; },
                   CancelAt::Never, false},
        VerifyCase{"CancelledBeforeStart", KeptFile::Good, nullptr, CancelAt::Start, false},
        VerifyCase{"CancelledWhileReading", KeptFile::Good, nullptr, CancelAt::FirstReport,
                   true}),
    [](const auto& info) { return info.param.name; });

TEST_F(VerifyPackageTest, SymbolicLinkToAGoodPackageIsFalseWithoutReadingIt) {
    const TestPackage package = Keep(content);
    const std::filesystem::path link = temp / L"linked-package";
    const testing::UnixSymlink symlink(Kept(), link);
    ASSERT_TRUE(symlink.made());
    if ((GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        GTEST_SKIP() << "this platform shows the link as the plain file it names (Wine 8 does "
                        "so for Unix links to files), so no Windows program can tell them apart";
    }
    std::vector<int> progress;
    const std::atomic<bool> cancel{false};

    EXPECT_FALSE(Verify(package, link, progress, cancel));
    EXPECT_TRUE(progress.empty());
}

}  // namespace
}  // namespace talvoren
