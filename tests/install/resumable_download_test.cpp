// Downloads that resume what an earlier call kept, against the loopback HTTPS server and its
// request log: what is asked for, what is sent, and that kept bytes never decide the result.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "install/package_download.h"
#include "support/https_test_server.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

namespace fs = std::filesystem;
using testing::PackageBytes;
using testing::ReadFile;
using testing::ServerRequest;
using testing::ServerSite;
using testing::TempDir;
using testing::WriteFile;

constexpr std::uint64_t packageSize = 3 * 1024 * 1024 + 12345;
constexpr std::uint64_t chunk = 262144;
constexpr std::uint64_t at40 = packageSize * 40 / 100;

std::string ResumeFrom(std::uint64_t offset) { return "bytes=" + std::to_string(offset) + "-"; }

std::vector<std::string> Ranges(const std::vector<ServerRequest>& requests) {
    std::vector<std::string> ranges;
    for (const ServerRequest& request : requests) ranges.push_back(request.range);
    return ranges;
}

std::uint64_t Sent(const std::vector<ServerRequest>& requests) {
    std::uint64_t sent = 0;
    for (const ServerRequest& request : requests) sent += request.sent;
    return sent;
}

class ResumableDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(site.available());
        site.Put("package.bin", content);
        url = site.Url("package.bin");
        sha256 = site.Sha256("package.bin");
    }
    GamePackage Entry() const {
        GamePackage entry;
        entry.id = L"prueba";
        entry.url = url;
        entry.sha256 = sha256;
        entry.packageSize = packageSize;
        return entry;
    }
    // Runs a download the way the pipeline does; false when it threw.
    bool Resume(const std::atomic<bool>& cancel, std::vector<int>* progress = nullptr) {
        try {
            ResumePackageDownload(Entry(), partial, cancel, [&](int status) {
                if (progress) progress->push_back(status);
            });
            return true;
        } catch (const std::runtime_error&) {
            return false;
        }
    }
    bool Resume() {
        const std::atomic<bool> cancel{false};
        return Resume(cancel);
    }
    std::vector<ServerRequest> Requests() const { return site.Requests("package.bin"); }

    ServerSite site;
    TempDir temp;
    const std::string content = PackageBytes(packageSize, 19);
    std::wstring url, sha256;
    const ResumableDownload partial{temp / L"juego.partial-package", temp / L"juego.partial-record"};
};

// What an earlier call left beside the install folder, and what the next call must ask for.
struct KeptCase {
    const char* name;
    std::string kept;                 // bytes of the partial file
    const char* record;               // "match", "other digest", "other size", "other url",
                                      // "garbage" or "none"
    const char* script;               // the server's script for the package
    std::vector<std::string> ranges;  // of every request, in order
};

void PrintTo(const KeptCase& row, std::ostream* out) { *out << row.name; }

std::string Flipped(std::string bytes, std::size_t at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    return bytes;
}

std::vector<KeptCase> KeptCases() {
    const std::string content = PackageBytes(packageSize, 19);
    const std::string first40 = content.substr(0, at40);
    return {
        {"bytes of this package resume at their length", first40, "match", "[]",
         {ResumeFrom(at40)}},
        {"a record of another digest is discarded", first40, "other digest", "[]", {""}},
        {"a record of another size is discarded", first40, "other size", "[]", {""}},
        {"a record of another address is discarded", first40, "other url", "[]", {""}},
        {"an unreadable record is discarded", first40, "garbage", "[]", {""}},
        {"bytes without a record are discarded", first40, "none", "[]", {""}},
        {"a partial longer than the package is discarded", content + "xx", "match", "[]", {""}},
        {"one flipped byte costs one whole download, once", Flipped(first40, 1000), "match", "[]",
         {ResumeFrom(at40), ""}},
        {"a server that ignores the range sends it all", first40, "match", R"([{"status":200}])",
         {ResumeFrom(at40)}},
        {"a whole kept package needs no request", content, "match", "[]", {}},
        {"a whole kept package with a flipped byte is fetched again", Flipped(content, 5), "match",
         "[]", {""}},
    };
}

class KeptBytesTest : public ResumableDownloadTest,
                      public ::testing::WithParamInterface<KeptCase> {};

TEST_P(KeptBytesTest, AreResumedOnlyWhenTheyAreThisPackages) {
    const KeptCase& c = GetParam();
    const std::string kind = c.record;
    GamePackage recorded = Entry();
    const std::wstring otherDigest(64, L'0');
    const std::wstring otherUrl = url + L"?v=2";
    if (kind == "other digest") recorded.sha256 = otherDigest;
    if (kind == "other size") recorded.packageSize += 1;
    if (kind == "other url") recorded.url = otherUrl;
    WriteFile(partial.file, c.kept);
    if (kind == "garbage") WriteFile(partial.record, "\x01\x02");
    if (kind != "garbage" && kind != "none") WriteFile(partial.record, PartialRecordText(recorded));
    site.Script("package.bin", c.script);

    ASSERT_TRUE(Resume());
    EXPECT_EQ(ReadFile(partial.file), content);
    EXPECT_EQ(ReadFile(partial.record), PartialRecordText(Entry()));
    EXPECT_EQ(Ranges(Requests()), c.ranges);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeptBytesTest, ::testing::ValuesIn(KeptCases()));

TEST_F(ResumableDownloadTest, AFailedCallKeepsItsBytesForTheNext) {
    const std::string drop = R"({"drop_after":)" + std::to_string(at40 / 4) + "}";
    site.Script("package.bin", "[" + drop + "," + drop + "," + drop + "," + drop + "]");
    ASSERT_FALSE(Resume()) << "four broken attempts fail the call";
    const std::uint64_t kept = fs::file_size(partial.file);
    ASSERT_GT(kept, 0u);
    EXPECT_EQ(content.compare(0, kept, ReadFile(partial.file)), 0);

    ASSERT_TRUE(Resume());
    EXPECT_EQ(ReadFile(partial.file), content);
    const std::vector<ServerRequest> requests = Requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests.back().range, ResumeFrom(kept));
    EXPECT_LE(Sent(requests), packageSize + chunk) << "no verified byte is fetched twice";
}

TEST_F(ResumableDownloadTest, ACancelKeepsTheBytesAndTheirCheckShowsAsDownloadProgress) {
    std::atomic<bool> cancel{false};
    std::vector<int> first;
    site.Script("package.bin", R"([{"stall_after":)" + std::to_string(at40) +
                                   R"(,"stall_ms":2000}])");
    try {
        ResumePackageDownload(Entry(), partial, cancel, [&](int status) {
            first.push_back(status);
            if (status >= 39) cancel = true;
        });
        FAIL() << "a cancelled download returned";
    } catch (const std::runtime_error&) {
    }
    const std::uint64_t kept = fs::file_size(partial.file);
    ASSERT_GE(kept, packageSize * 39 / 100);

    std::vector<int> second;
    cancel = false;
    ASSERT_TRUE(Resume(cancel, &second));
    EXPECT_EQ(ReadFile(partial.file), content);
    EXPECT_EQ(Ranges(Requests()), (std::vector<std::string>{"", ResumeFrom(kept)}));
    // The kept bytes are checked first and shown as the download's own percentages: one
    // rising run from the first chunk to 99, then a single 100.
    ASSERT_FALSE(second.empty());
    EXPECT_LT(second.front(), 10) << "the check of the kept bytes is shown from its first chunk";
    EXPECT_EQ(second.back(), 100);
    EXPECT_TRUE(std::is_sorted(second.begin(), second.end()));
    EXPECT_EQ(std::adjacent_find(second.begin(), second.end()), second.end());
    EXPECT_NE(std::find(second.begin(), second.end(), static_cast<int>(kept * 100 / packageSize)),
              second.end());
}

}  // namespace
}  // namespace talvoren
