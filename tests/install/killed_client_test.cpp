// The client killed in the middle of an install or an uninstall, the way a crash or a power cut
// ends it (SIGKILL to its Wine process: no Windows code runs on the way out), then started
// again. The killed client is a second copy of this test program running the real pipeline
// (KilledClient.ChildRunsUntilKilled); "started again" is this process running the next
// install.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "catalog/game_package.h"
#include "common/unique_handle.h"
#include "install/install_layout.h"
#include "install/install_pipeline.h"
#include "install/uninstall.h"
#include "launch/job_launch.h"
#include "support/https_test_server.h"
#include "support/test_game.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ServerSite;
using testing::TempDir;
using testing::WorkFolders;
using testing::WriteFile;

// What the parent tells the child, through environment variables the child inherits.
constexpr wchar_t jobVariable[] = L"TALVOREN_KILL_JOB";  // "install" or "uninstall"
constexpr wchar_t urlVariable[] = L"TALVOREN_KILL_URL";
constexpr wchar_t sha256Variable[] = L"TALVOREN_KILL_SHA256";
constexpr wchar_t sizeVariable[] = L"TALVOREN_KILL_SIZE";
constexpr wchar_t placeVariable[] = L"TALVOREN_KILL_PLACE";  // install folder, or games root
constexpr wchar_t statusVariable[] = L"TALVOREN_KILL_STATUS";  // file the child logs to
constexpr wchar_t holdKeptVariable[] = L"TALVOREN_KILL_HOLD_KEPT";
constexpr wchar_t pauseVariable[] = L"TALVOREN_TAR_MEMBER_PAUSE_MS";  // read by the tool

const std::wstring ownerKey(64, L'c');

std::wstring Variable(const wchar_t* name) {
    wchar_t value[4096] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, 4096);
    return length > 0 && length < 4096 ? std::wstring(value, length) : std::wstring();
}

std::unique_ptr<CatalogueEntry> CatalogueGame(std::wstring url, std::wstring sha256,
                                              std::uint64_t size) {
    CatalogueEntry::Fields fields;
    fields.id = L"prueba";
    fields.title = L"Juego de prueba";
    fields.version = L"1.0.0";
    fields.url = std::move(url);
    fields.sha256 = std::move(sha256);
    fields.exePath = L"bin/game.exe";
    fields.packageSize = size;
    fields.installSize = 66u << 20;
    return std::make_unique<CatalogueEntry>(std::move(fields));
}

// One line per status, written straight through so that the parent sees each at once.
class StatusLog {
public:
    explicit StatusLog(const fs::path& file)
        : file_(CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    void Append(int status) {
        const std::string line = std::to_string(status) + "\n";
        DWORD written = 0;
        ::WriteFile(file_.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }

private:
    UniqueKernelHandle file_;
};

void RunInstall(StatusLog& log) {
    auto entry = CatalogueGame(Variable(urlVariable), Variable(sha256Variable),
                               std::stoull(Variable(sizeVariable)));
    const fs::path dir = Variable(placeVariable);
    const bool holdKept = Variable(holdKeptVariable) == L"1";
    UniqueKernelHandle heldKept;
    std::atomic<bool> cancel{false};
    InstallProgress progress = [&](int status) {
        // As a scanner might hold it: readable, but not deletable while held.
        if (holdKept && status == InstallStatus::UnpackStarted) {
            heldKept.reset(CreateFileW(VerifiedPackagePath(dir).c_str(), GENERIC_READ,
                                       FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        }
        log.Append(status);
    };
    try {
        InstallPackage(entry->package, dir, cancel, progress);
        log.Append(InstallStatus::Installed);
    } catch (...) {
        log.Append(InstallStatus::GenericFailure);
    }
}

void RunUninstall(StatusLog& log) {
    testing::ScopedUserRegistry registry;
    const std::wstring root = Variable(placeVariable);
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Quillon Arts\\TALVOREN", L"GamesStorage",
                    REG_SZ, root.c_str(), static_cast<DWORD>((root.size() + 1) * sizeof(wchar_t)));
    auto entry = CatalogueGame(Variable(urlVariable), Variable(sha256Variable),
                               std::stoull(Variable(sizeVariable)));
    log.Append(UninstallGame(entry->package, ownerKey) ? 1 : 0);
}

TEST(KilledClient, ChildRunsUntilKilled) {
    const std::wstring job = Variable(jobVariable);
    if (job.empty()) GTEST_SKIP() << "runs only as the child of the killed-client tests";
    StatusLog log(Variable(statusVariable));
    if (job == L"install") RunInstall(log);
    if (job == L"uninstall") RunUninstall(log);
    Sleep(60000);  // the parent kills it long before
}

// Sets a variable for the children started while it lives.
class ScopedVariable {
public:
    ScopedVariable(const wchar_t* name, const std::wstring& value) : name_(name) {
        SetEnvironmentVariableW(name, value.c_str());
    }
    ~ScopedVariable() { SetEnvironmentVariableW(name_, nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const wchar_t* name_;
};

class KilledClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string bytes = ReadFile(testing::BinaryDir().parent_path() / L"test-fixtures" /
                                           L"install" / L"large-game.zip");
        ASSERT_FALSE(bytes.empty()) << "no fixture: run tools/prefix.d/40-install-fixtures.sh";
        site.Put(package, bytes);
        entry = CatalogueGame(site.Url(package), site.Sha256(package), bytes.size());
        dir = StandardInstallDir(entry->package, gamesRoot / ownerKey);
    }

    // Starts the killed client with the given job; its command line carries a marker of its
    // own for the kill.
    void StartChild(const wchar_t* job, const fs::path& place) {
        marker = L"kill-marker=" + NewGuidText().substr(1, 36);
        const ScopedVariable variables[] = {
            {jobVariable, job},
            {urlVariable, std::wstring(entry->package.url)},
            {sha256Variable, std::wstring(entry->package.sha256)},
            {sizeVariable, std::to_wstring(entry->package.packageSize)},
            {placeVariable, place.wstring()},
            {statusVariable, statusFile.wstring()},
        };
        child = testing::ChildProcess::Start(
            testing::BinaryDir() / L"install_tests.exe",
            L"--gtest_filter=KilledClient.ChildRunsUntilKilled --" + marker);
        ASSERT_TRUE(child.started());
    }

    std::vector<int> Statuses() const {
        std::vector<int> seen;
        std::istringstream lines(ReadFile(statusFile));
        for (int status = 0; lines >> status;) seen.push_back(status);
        return seen;
    }
    bool Reached(bool (*test)(int)) const {
        for (const int status : Statuses()) {
            if (test(status)) return true;
        }
        return false;
    }

    void KillChild() {
        ASSERT_TRUE(testing::KillUnixProcesses(marker));
        ASSERT_EQ(WaitForSingleObject(child.handle(), 10000), WAIT_OBJECT_0) << "not killed";
    }

    // The client started again: the next install of the same game.
    void ExpectNextInstallSucceedsAndLeavesNothing() {
        std::atomic<bool> cancel{false};
        EXPECT_NO_THROW(InstallPackage(entry->package, dir, cancel, [](int) {}));
        EXPECT_TRUE(IsInstalled(entry->package, dir));
        EXPECT_EQ(ReadFile(dir / L"data" / L"part-63.bin").size(), 1u << 20);
        EXPECT_TRUE(WorkFolders(dir.parent_path()).empty());
        EXPECT_FALSE(fs::exists(VerifiedPackagePath(dir)));
        EXPECT_FALSE(fs::exists(PartialPackagePath(dir)));
        EXPECT_FALSE(fs::exists(PartialRecordPath(dir)));
    }

    // Bytes the partial download holds now; the next request must start right there.
    std::uint64_t PartialLength() const {
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(PartialPackagePath(dir), ec);
        return ec ? 0 : size;
    }

    // After an interrupted first run: the next install asks only for what is missing, and the
    // server sends the package about once in all.
    void ExpectNextInstallResumesAt(std::uint64_t partialLength) {
        ASSERT_GT(partialLength, 0u);
        const std::size_t before = site.Requests(package).size();
        ExpectNextInstallSucceedsAndLeavesNothing();
        const std::vector<testing::ServerRequest> requests = site.Requests(package);
        ASSERT_GT(requests.size(), before);
        EXPECT_EQ(requests[before].range, "bytes=" + std::to_string(partialLength) + "-");
        std::uint64_t sent = 0;
        for (const testing::ServerRequest& request : requests) sent += request.sent;
        EXPECT_LE(sent, entry->package.packageSize + chunk) << "bytes fetched twice";
    }

    // The installed game starts.
    void ExpectTheGameRuns() {
        const fs::path record = root / L"juego-record.txt";
        const testing::ScopedGameOptions options(testing::RecordOption(record));
        SessionLaunch launch;
        ASSERT_EQ(StartInJob(dir / L"bin" / L"game.exe", dir / L"bin", L"", launch), 103);
        EXPECT_TRUE(testing::WaitUntil([&] { return !testing::ReadRecord(record).empty(); }));
    }

    static constexpr std::uint64_t chunk = 262144;

    // Where the server pauses: about 40 percent in, on a whole read chunk.
    std::uint64_t StallPointNear40Percent() const {
        return entry->package.packageSize * 40 / 100 / chunk * chunk;
    }

    // Waits until the client has written what came before the server's pause. A fast body is
    // read in bursts, so the last read chunk may still wait for bytes the pause holds back:
    // what is written stops within one chunk of the pause and stays there.
    bool WrittenUpToTheStall(std::uint64_t stall) const {
        std::uint64_t last = 0;
        int still = 0;
        return testing::WaitUntil(
            [&] {
                const std::uint64_t now = PartialLength();
                const bool withinAChunk = now <= stall && now + chunk >= stall;
                still = withinAChunk && now == last ? still + 1 : 0;
                last = now;
                return still >= 10;
            },
            std::chrono::seconds(30));
    }

    ServerSite site;
    TempDir root;
    const fs::path gamesRoot = root / L"Juegos";
    const fs::path statusFile = root / L"estados.txt";
    const char* package = "large-game.zip";
    std::unique_ptr<CatalogueEntry> entry;
    fs::path dir;
    std::wstring marker;
    testing::ChildProcess child;
};

TEST_F(KilledClientTest, DuringTheDownloadThenResumesWhereItStopped) {
    const std::uint64_t at40 = StallPointNear40Percent();
    site.Script(package, R"([{"stall_after":)" + std::to_string(at40) + R"(,"stall_ms":60000}])");
    StartChild(L"install", dir);
    ASSERT_TRUE(WrittenUpToTheStall(at40))
        << PartialLength() << " of " << at40 << " bytes arrived";
    KillChild();
    ASSERT_EQ(WorkFolders(dir.parent_path()).size(), 1u) << "the dead attempt's staging folder";

    site.Script(package, "[]");
    ExpectNextInstallResumesAt(PartialLength());
    ExpectTheGameRuns();
}

TEST_F(KilledClientTest, AfterAFailedDownloadTheNextInstallResumes) {
    const std::string drop =
        R"({"drop_after":)" + std::to_string(entry->package.packageSize / 10) + "}";
    site.Script(package, "[" + drop + "," + drop + "," + drop + "," + drop + "," + drop + "]");
    std::atomic<bool> cancel{false};
    try {
        InstallPackage(entry->package, dir, cancel, [](int) {});
        FAIL() << "installed through four broken connections";
    } catch (GameInstallFailure failure) {
        EXPECT_EQ(failure, GameInstallFailure::DownloadFailed);
    }
    ExpectNextInstallResumesAt(PartialLength());
}

TEST_F(KilledClientTest, AfterACancelTheNextInstallResumes) {
    const std::uint64_t at40 = StallPointNear40Percent();
    // The player cancels while the download waits on the server; the connection then breaks,
    // so that the cancel lands before anything more is sent.
    const std::string stop = std::to_string(at40);
    site.Script(package, R"([{"stall_after":)" + stop + R"(,"stall_ms":2000,"drop_after":)" + stop +
                             "}]");
    std::atomic<bool> cancel{false};
    std::thread player([&] {
        WrittenUpToTheStall(at40);
        cancel = true;
    });
    EXPECT_THROW(InstallPackage(entry->package, dir, cancel, [](int) {}), GameInstallFailure);
    player.join();
    ExpectNextInstallResumesAt(PartialLength());
}

TEST_F(KilledClientTest, DuringTheExtractionTheToolDiesWithIt) {
    {
        const ScopedVariable slowTool(pauseVariable, L"500");
        StartChild(L"install", dir);
    }
    std::vector<DWORD> tools;
    ASSERT_TRUE(testing::WaitUntil(
        [&] {
            tools = testing::ChildProcessIds(child.id(), L"tar.exe");
            return !tools.empty();
        },
        std::chrono::seconds(30)));
    UniqueKernelHandle tool(OpenProcess(SYNCHRONIZE, FALSE, tools.front()));
    ASSERT_TRUE(tool);
    ASSERT_EQ(WaitForSingleObject(tool.get(), 0), WAIT_TIMEOUT);

    KillChild();
    EXPECT_EQ(WaitForSingleObject(tool.get(), 1000), WAIT_OBJECT_0)
        << "the archive tool outlived the client by more than a second";
    const std::vector<fs::path> staging = WorkFolders(dir.parent_path());
    ASSERT_EQ(staging.size(), 1u);
    const std::size_t unpacked = testing::CountFiles(staging[0]);
    Sleep(1500);
    EXPECT_EQ(testing::CountFiles(staging[0]), unpacked) << "something still writes into the dead attempt";

    ExpectNextInstallSucceedsAndLeavesNothing();
    EXPECT_EQ(site.Requests(package).size(), 1u) << "the kept package is used again";
}

TEST_F(KilledClientTest, AfterTheFinalRename) {
    // The package is held open (as a scanner may) so that it outlives the rename; the kill then
    // leaves what a kill between the rename and the package's deletion leaves.
    {
        const ScopedVariable holdKept(holdKeptVariable, L"1");
        StartChild(L"install", dir);
    }
    ASSERT_TRUE(testing::WaitUntil(
        [&] { return Reached([](int s) { return s == InstallStatus::Installed; }); },
        std::chrono::seconds(60)));
    KillChild();
    ASSERT_TRUE(IsInstalled(entry->package, dir));
    ASSERT_TRUE(fs::exists(VerifiedPackagePath(dir)));

    ExpectNextInstallSucceedsAndLeavesNothing();
    EXPECT_EQ(site.Requests(package).size(), 1u);
}

TEST_F(KilledClientTest, DuringAnUninstall) {
    std::atomic<bool> cancel{false};
    ASSERT_NO_THROW(InstallPackage(entry->package, dir, cancel, [](int) {}));
    // Enough files that deleting them takes longer than the kill takes to land.
    const fs::path many = dir / L"data" / L"muchos";
    fs::create_directories(many);
    for (int i = 0; i < 6000; ++i) {
        UniqueKernelHandle file(CreateFileW((many / (std::to_wstring(i) + L".bin")).c_str(),
                                            GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file);
    }

    StartChild(L"uninstall", gamesRoot);
    ASSERT_TRUE(testing::WaitUntil([&] { return !fs::exists(dir); }, std::chrono::seconds(60)));
    KillChild();
    EXPECT_TRUE(Statuses().empty()) << "the uninstall ended before the kill";
    const std::vector<fs::path> movedAside = WorkFolders(dir.parent_path());
    ASSERT_EQ(movedAside.size(), 1u);
    EXPECT_NE(movedAside[0].filename().wstring().find(L".removing-"), std::wstring::npos);
    EXPECT_GT(testing::CountFiles(movedAside[0]), 0u) << "the kill should land mid-deletion";
    EXPECT_FALSE(IsInstalled(entry->package, dir));

    ExpectNextInstallSucceedsAndLeavesNothing();
}

}  // namespace
}  // namespace talvoren
