// The install pipeline end to end: real packages from the loopback HTTPS server, the real
// archive tool stand-in, real folders, locks and resources.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "app/client_entry.h"
#include "app/desktop_window.h"
#include "common/crc32.h"
#include "install/install_layout.h"
#include "install/install_pipeline.h"
#include "install/install_record.h"
#include "install/package_download.h"
#include "install/uninstall.h"
#include "install/zip_builder.h"
#include "support/https_test_server.h"
#include "support/library_games.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ServerSite;
using testing::TempDir;
using testing::WorkFolders;
using testing::WriteFile;

// A catalogue entry whose package is a fixture served by this test's site.
std::unique_ptr<CatalogueEntry> ServedEntry(ServerSite& site, const char* fixture,
                                            const wchar_t* id, const wchar_t* exePath,
                                            std::uint64_t installSize = 1000000) {
    // The title is fixed here and the record test compares against it. The install size is a
    // declared figure for the free-space check, not the real size of the unpacked fixture.
    return testing::ServedEntry(site, fixture, id, L"Juego de prueba", exePath, installSize);
}

// The flagship's record with its package served by this test's site.
struct ServedFlagship {
    // Starts from the real flagship record and replaces where the package comes from and its
    // sizes. The bytes are put on the site first, since the address and hash are then asked for by
    // the same name. packageSize is the true length, because a package of another length is
    // refused; installSize is just a round figure.
    ServedFlagship(ServerSite& site, const char* fixture) {
        const std::string bytes = ReadFile(testing::InstallFixture(fixture));
        site.Put(fixture, bytes);
        url = site.Url(fixture);
        sha256 = site.Sha256(fixture);
        package = FlagshipPackage();
        package.url = url;
        package.sha256 = sha256;
        package.packageSize = bytes.size();
        package.installSize = 1000000;
    }
    std::wstring url, sha256;
    GamePackage package;
};

// Collects the statuses an install reports so that a test can compare their order without
// depending on how many percentages happened to be sent.
class Statuses {
public:
    // The callback captures this object by pointer, so the object has to stay in place for as long
    // as an install may still report.
    InstallProgress Callback() {
        return [this](int status) { seen.push_back(status); };
    }
    // Grows across installs. A test that wants the shape of a later install clears it first.
    std::vector<int> seen;

    // The statuses with each run of percentages (0..99, 201..299, 400..499) folded to one
    // marker, after checking that every run rises.
    std::vector<int> Shape() const {
        // For example, 0, 40, 99, 100, 101, 250, 300 becomes -100, 100, 101, -200, 300.
        std::vector<int> shape;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            const int s = seen[i];
            // 100, 101, 200 and 300 lie outside the three ranges on purpose: they mark steps and
            // are kept as they are.
            const int band = (s >= 0 && s <= 99) ? 1 : (s >= 201 && s <= 299) ? 2
                             : (s >= 400 && s <= 499) ? 4 : 0;
            if (band == 0) {
                shape.push_back(s);
                continue;
            }
            // Negative markers cannot be confused with a percentage or a step that was kept.
            const int marker = band == 1 ? -100 : band == 2 ? -200 : -400;
            // A run ends when a status of another kind comes between, so a second download after a
            // failed check would add a second marker.
            if (shape.empty() || shape.back() != marker) {
                shape.push_back(marker);
            } else {
                // When the last marker matches, the previous status belongs to the same run, so
                // seen[i - 1] exists and is comparable. The comparison is strict, so a repeated
                // percentage fails as well. EXPECT is used because ASSERT cannot stand in a
                // function that returns a value.
                EXPECT_GT(s, seen[i - 1]) << "progress went backwards";
            }
        }
        return shape;
    }
};

// Names for two of the markers that Shape makes. No expected list in these tests contains the -200
// one.
constexpr int downloading = -100, verifying = -400;

// Gives each test its own server, folder, cancel flag and status list. The parent of the install
// folder is where the tests look for the lock, the kept package and the staging folders.
class InstallPipelineTest : public ::testing::Test {
protected:
    fs::path InstallDirFor(const GamePackage& entry) const {
        // The owner folder is named with 64 letters "a", which has the form of a valid owner key.
        return StandardInstallDir(entry, root.path() / std::wstring(64, L'a'));
    }
    // Anything named with a GUID left in the parent: a staging or moved-aside folder.
    static bool HasStagingFolder(const fs::path& parent) { return !WorkFolders(parent).empty(); }
    // The suffix is spelled out here and not taken from VerifiedPackagePath, so a change of the
    // name on disk makes these tests fail instead of going unnoticed.
    static fs::path Kept(const fs::path& dir) {
        return dir.parent_path() / (dir.filename().wstring() + L".verified-package");
    }
    // Runs the pipeline the way the worker does: the failure class as a status.
    int Install(const GamePackage& entry, const fs::path& dir,
                const FreeSpaceQuery& freeSpace = AvailableDiskSpace,
                const RecordedGame* recorded = nullptr) {
        // The failure is thrown as a plain enum value, so its handler has to come before the
        // catch-all. Turning both outcomes into an int lets a test compare success and failure in
        // one expression.
        try {
            InstallPackage(entry, dir, cancel, statuses.Callback(), freeSpace, recorded);
            return InstallStatus::Installed;
        } catch (GameInstallFailure failure) {
            return static_cast<int>(failure);
        } catch (...) {
            return InstallStatus::GenericFailure;
        }
    }

    ServerSite site;
    TempDir root;
    // Install passes this flag on and does not reset it. A test that sets it has to clear it
    // before it installs again.
    std::atomic<bool> cancel{false};
    Statuses statuses;
};

TEST_F(InstallPipelineTest, FreshInstallPutsTheGameInPlace) {
    auto entry = ServedEntry(site, "plain-game.zip", L"prueba", L"bin/game.exe");
    const fs::path dir = InstallDirFor(entry->package);
    ASSERT_EQ(Install(entry->package, dir), InstallStatus::Installed);

    EXPECT_EQ(statuses.Shape(), (std::vector<int>{downloading, 100, 101, 300}));
    EXPECT_TRUE(IsInstalled(entry->package, dir));
    EXPECT_EQ(ReadFile(dir / L"bin" / L"game.exe"), "MZ plain game");
    EXPECT_FALSE(fs::exists(Kept(dir)));
    // The lock file stays after a successful install. What locks is an open handle that shares
    // nothing, not the presence of the file, so the leftover does not block a later install.
    EXPECT_TRUE(fs::exists(dir.parent_path() / (dir.filename().wstring() + L".install-lock")));
    EXPECT_FALSE(HasStagingFolder(dir.parent_path()));
    EXPECT_EQ(site.Requests("plain-game.zip").size(), 1u);
}

// A complete game with nothing left over beside it returns before the lock, so not even a lock
// file appears. InstalledGameLosesAPackageAKillLeftBesideIt covers the case with leftovers.
TEST_F(InstallPipelineTest, InstalledGameNeedsNoLockAndNoRequest) {
    auto entry = ServedEntry(site, "plain-game.zip", L"prueba", L"bin/game.exe");
    const fs::path dir = InstallDirFor(entry->package);
    WriteFile(dir / L".talvo-ready", "");
    WriteFile(dir / L"bin" / L"game.exe", "MZ");
    ASSERT_EQ(Install(entry->package, dir), InstallStatus::Installed);
    EXPECT_TRUE(statuses.seen.empty());
    EXPECT_TRUE(site.AllRequests().empty());
    EXPECT_FALSE(fs::exists(dir.parent_path() / (dir.filename().wstring() + L".install-lock")));
}

TEST_F(InstallPipelineTest, RetryAfterAnUnpackFailureReusesTheKeptPackage) {
    auto entry = ServedEntry(site, "plain-game.zip", L"prueba", L"bin/game.exe");
    const fs::path dir = InstallDirFor(entry->package);
    // What an attempt whose unpack failed leaves: the verified package beside the folder.
    WriteFile(Kept(dir), ReadFile(testing::InstallFixture("plain-game.zip")));

    // The kept package goes through the full check before it is unpacked, which is why verifying
    // percentages take the place of the download and the server sees no request.
    ASSERT_EQ(Install(entry->package, dir), InstallStatus::Installed);
    EXPECT_EQ(statuses.Shape(), (std::vector<int>{100, verifying, 101, 300}));
    EXPECT_TRUE(site.AllRequests().empty());
    EXPECT_TRUE(IsInstalled(entry->package, dir));
    EXPECT_FALSE(fs::exists(Kept(dir)));
}

TEST_F(InstallPipelineTest, KeptPackageThatFailsItsCheckIsDownloadedAgain) {
    auto entry = ServedEntry(site, "plain-game.zip", L"prueba", L"bin/game.exe");
    const fs::path dir = InstallDirFor(entry->package);
    // Wrong size: refused without reading, so no check percentages.
    WriteFile(Kept(dir), "not the package");
    // The first 100 belongs to the kept package. After the refusal a normal download follows with
    // its own 100, so that number appears twice.
    ASSERT_EQ(Install(entry->package, dir), InstallStatus::Installed);
    EXPECT_EQ(statuses.Shape(), (std::vector<int>{100, downloading, 100, 101, 300}));
    EXPECT_EQ(site.Requests("plain-game.zip").size(), 1u);

    // Right size, wrong bytes: read through, then deleted and downloaded again.
    auto second = ServedEntry(site, "plain-game.zip", L"otro", L"bin/game.exe");
    // Another id gives another install folder, so the game installed above does not end this
    // attempt early. The server's count goes on from the first half, hence two requests at the
    // end.
    const fs::path secondDir = InstallDirFor(second->package);
    // The same length with wrong bytes gets past the size comparison, so only reading the file
    // through can expose it.
    WriteFile(Kept(secondDir), std::string(second->package.packageSize, 'x'));
    statuses.seen.clear();
    ASSERT_EQ(Install(second->package, secondDir), InstallStatus::Installed);
    EXPECT_EQ(statuses.Shape(), (std::vector<int>{100, verifying, downloading, 100, 101, 300}));
    EXPECT_EQ(site.Requests("plain-game.zip").size(), 2u);
}

TEST_F(InstallPipelineTest, FreeSpaceMustCoverPackageUnpackedSizeAndMargin) {
    auto entry = ServedEntry(site, "plain-game.zip", L"prueba", L"bin/game.exe", 5000000);
    const fs::path dir = InstallDirFor(entry->package);
    // All three parts count together because the package and the unpacked files are on the disk at
    // the same time during the unpack.
    const std::uint64_t need =
        entry->package.packageSize + entry->package.installSize + installFreeSpaceMargin;
    fs::path asked;
    // Builds a free-space answer that reports a fixed figure and notes which folder was asked
    // about. `bytes` is copied because the inner function outlives this call, while `asked` is
    // shared with the test.
    auto exactly = [&](std::uint64_t bytes) {
        return [&asked, bytes](const fs::path& folder) -> std::optional<std::uint64_t> {
            asked = folder;
            return bytes;
        };
    };
    // One byte too few is refused before any request is sent or staging folder made. The exact
    // amount is accepted further down, so the limit itself is enough.
    EXPECT_EQ(Install(entry->package, dir, exactly(need - 1)),
              static_cast<int>(GameInstallFailure::NotEnoughSpace));
    // The install folder does not exist yet, so the question goes to its parent.
    EXPECT_EQ(asked, dir.parent_path());
    EXPECT_TRUE(site.AllRequests().empty());
    EXPECT_FALSE(HasStagingFolder(dir.parent_path()));

    EXPECT_EQ(Install(entry->package, dir, exactly(need)), InstallStatus::Installed);

    // Bytes a cancelled or failed download kept are not asked for again.
    auto resumed = ServedEntry(site, "plain-game.zip", L"reanudado", L"bin/game.exe", 5000000);
    const fs::path resumedDir = InstallDirFor(resumed->package);
    fs::create_directories(resumedDir.parent_path());
    WriteFile(PartialPackagePath(resumedDir),
              ReadFile(testing::InstallFixture("plain-game.zip")).substr(0, 1000));
    // The record ties the partial bytes to this package. With another version's record no range is
    // asked for, as KeptDownloadBytesNeverDecideTheResult shows.
    WriteFile(PartialRecordPath(resumedDir), PartialRecordText(resumed->package));
    // `need` still fits because the fixture and install size are the same. With 1,000 bytes on
    // disk, need - 1000 is the new limit and need - 1001 is one byte short. The refusal must also
    // leave the partial file alone, or the next call would need the full amount again.
    EXPECT_EQ(Install(resumed->package, resumedDir, exactly(need - 1001)),
              static_cast<int>(GameInstallFailure::NotEnoughSpace));
    EXPECT_EQ(Install(resumed->package, resumedDir, exactly(need - 1000)),
              InstallStatus::Installed);

    // A reusable kept package is not counted again.
    auto second = ServedEntry(site, "plain-game.zip", L"otro", L"bin/game.exe", 5000000);
    const fs::path secondDir = InstallDirFor(second->package);
    WriteFile(Kept(secondDir), ReadFile(testing::InstallFixture("plain-game.zip")));
    // The whole package size drops out of the sum, since the file is already there.
    EXPECT_EQ(Install(second->package, secondDir,
                      exactly(second->package.installSize + installFreeSpaceMargin)),
              InstallStatus::Installed);

    // And the real figure: nobody has an exabyte to spare.
    auto huge = ServedEntry(site, "plain-game.zip", L"enorme", L"bin/game.exe",
                            std::uint64_t{1} << 60);
    EXPECT_EQ(Install(huge->package, InstallDirFor(huge->package)),
              static_cast<int>(GameInstallFailure::NotEnoughSpace));
}

TEST_F(InstallPipelineTest, FolderInTheWayIsLeftUntouched) {
    auto entry = ServedEntry(site, "plain-game.zip", L"prueba", L"bin/game.exe");
    const fs::path dir = InstallDirFor(entry->package);
    // A folder without the ready marker does not count as installed, yet it may hold someone's
    // files. The install gives way to it before it downloads anything.
    WriteFile(dir / L"partida.sav", "mine");
    EXPECT_EQ(Install(entry->package, dir),
              static_cast<int>(GameInstallFailure::FolderUnavailable));
    EXPECT_EQ(ReadFile(dir / L"partida.sav"), "mine");
    EXPECT_TRUE(site.AllRequests().empty());
}

TEST_F(InstallPipelineTest, KeptPackageThatCannotBeDeletedMakesTheFolderUnavailable) {
    auto entry = ServedEntry(site, "plain-game.zip", L"prueba", L"bin/game.exe");
    const fs::path dir = InstallDirFor(entry->package);
    // A non-empty folder under the kept package's name fails the check and cannot be deleted.
    WriteFile(Kept(dir) / L"inside.bin", "x");
    // The fresh package would need the same name once it is verified, so the attempt ends before
    // the download and not after it.
    EXPECT_EQ(Install(entry->package, dir),
              static_cast<int>(GameInstallFailure::FolderUnavailable));
    EXPECT_TRUE(fs::exists(Kept(dir) / L"inside.bin"));
    EXPECT_TRUE(site.AllRequests().empty());
}

TEST_F(InstallPipelineTest, FailedDownloadLeavesOnlyWhatItFetched) {
    auto entry = ServedEntry(site, "plain-game.zip", L"prueba", L"bin/game.exe");
    // The script holds a single reply, a 404 for the package.
    site.Script("plain-game.zip", R"([{"status":404}])");
    const fs::path dir = InstallDirFor(entry->package);
    EXPECT_EQ(Install(entry->package, dir),
              static_cast<int>(GameInstallFailure::DownloadFailed));
    EXPECT_FALSE(fs::exists(Kept(dir)));
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_FALSE(HasStagingFolder(dir.parent_path()));
    // file_size throws if there is no file, so this also shows that the partial file was created,
    // though no package byte reached it.
    EXPECT_EQ(fs::file_size(PartialPackagePath(dir)), 0u);
}

TEST_F(InstallPipelineTest, CorruptArchiveKeepsTheVerifiedPackage) {
    auto entry = ServedEntry(site, "corrupt.zip", L"prueba", L"bin/game.exe");
    const fs::path dir = InstallDirFor(entry->package);
    EXPECT_EQ(Install(entry->package, dir), static_cast<int>(GameInstallFailure::UnpackFailed));
    // The list stops at 101, where a successful install would go on to 300.
    EXPECT_EQ(statuses.Shape(), (std::vector<int>{downloading, 100, 101}));
    // The bytes passed their check and only the unpack failed, so the package stays for the next
    // attempt, as in RetryAfterAnUnpackFailureReusesTheKeptPackage.
    EXPECT_TRUE(fs::exists(Kept(dir)));
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_FALSE(HasStagingFolder(dir.parent_path()));
}

// Both archives unpack without trouble, so the failure is FinishFailed and not UnpackFailed. One
// lacks a file that the flagship needs; the other is whole, but its entry names a program that the
// package does not contain.
TEST_F(InstallPipelineTest, IncompleteGameFilesFailToFinishAndKeepThePackage) {
    ServedFlagship flagshipWithoutGpuRuntime(site, "flagship-no-gpu-dll.zip");
    auto catalogueGameWithoutProgram =
        ServedEntry(site, "plain-game.zip", L"prueba", L"bin/missing.exe");
    const GamePackage* packages[] = {&flagshipWithoutGpuRuntime.package,
                                     &catalogueGameWithoutProgram->package};
    for (const GamePackage* package : packages) {
        SCOPED_TRACE(std::wstring(package->id));
        const fs::path dir = InstallDirFor(*package);
        EXPECT_EQ(Install(*package, dir), static_cast<int>(GameInstallFailure::FinishFailed));
        EXPECT_TRUE(fs::exists(Kept(dir)));
        // The check comes before the move into place, so an incomplete game is not seen under the
        // install folder's name.
        EXPECT_FALSE(fs::exists(dir));
        EXPECT_FALSE(IsInstalled(*package, dir));
        EXPECT_FALSE(HasStagingFolder(dir.parent_path()));
    }
}

TEST_F(InstallPipelineTest, LockedFolderRefusesASecondInstall) {
    auto entry = ServedEntry(site, "plain-game.zip", L"prueba", L"bin/game.exe");
    const fs::path dir = InstallDirFor(entry->package);
    // OPEN_ALWAYS creates the lock file but not its folders, and here the test opens it before any
    // install has made them.
    fs::create_directories(dir.parent_path());
    const fs::path lockFile = dir.parent_path() / (dir.filename().wstring() + L".install-lock");

    {   // Held by this process.
        // A share mode of 0 refuses a second open even from the same process, so one process is
        // enough for the first case.
        UniqueKernelHandle held(CreateFileW(lockFile.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(held);
        EXPECT_EQ(Install(entry->package, dir),
                  static_cast<int>(GameInstallFailure::InstallLocked));
    }
    {   // Held by another process.
        // The process id in the name keeps two test runs at the same time from signalling each
        // other.
        const std::wstring events = L"Local\\talvoren-test-lock-" +
                                    std::to_wstring(GetCurrentProcessId());
        // Both events must exist before the child starts, because the child opens them by name and
        // does not create them. They are manual-reset, so a signal set before the other side waits
        // is not lost.
        UniqueKernelHandle release(
            CreateEventW(nullptr, TRUE, FALSE, (events + L"-release").c_str()));
        UniqueKernelHandle held(CreateEventW(nullptr, TRUE, FALSE, (events + L"-held").c_str()));
        // The child inherits these variables when it starts. They are removed right afterwards so
        // that processes started later do not take themselves for the holder.
        SetEnvironmentVariableW(L"TALVOREN_TEST_LOCK_FILE", lockFile.c_str());
        SetEnvironmentVariableW(L"TALVOREN_TEST_LOCK_EVENTS", events.c_str());
        auto holder = testing::ChildProcess::Start(
            testing::BinaryDir() / L"install_tests.exe",
            L"--gtest_filter=InstallLockHolder.HoldsTheLockUntilReleased");
        SetEnvironmentVariableW(L"TALVOREN_TEST_LOCK_FILE", nullptr);
        SetEnvironmentVariableW(L"TALVOREN_TEST_LOCK_EVENTS", nullptr);
        // Told, not probed: a probe's own exclusive open could make the holder's fail.
        ASSERT_EQ(WaitForSingleObject(held.get(), 20000), WAIT_OBJECT_0);
        // Confirms that the child really has the file, so the refusal below cannot have another
        // cause. The error code has to be read before another system call replaces it.
        UniqueKernelHandle probe(CreateFileW(lockFile.c_str(), GENERIC_READ, 0, nullptr,
                                             OPEN_EXISTING, 0, nullptr));
        ASSERT_FALSE(probe);
        ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        EXPECT_EQ(Install(entry->package, dir),
                  static_cast<int>(GameInstallFailure::InstallLocked));
        SetEvent(release.get());
        // Exit code 0 means the child's own checks passed too, including its wait for the release.
        EXPECT_EQ(holder.Wait(std::chrono::seconds(10)), 0);
    }
    {   // Held by another pipeline in the middle of its download.
        // The reply pauses for four seconds after 1,000 bytes, which leaves time for the second
        // install while the first still holds the lock.
        site.Script("plain-game.zip", R"([{"stall_after":1000,"stall_ms":4000}])");
        std::atomic<bool> otherCancel{false};
        // An exception that leaves a thread's function ends the whole process, so it is swallowed
        // here; the check after the join tells whether this install worked. The thread uses locals
        // by reference and therefore has to be joined before the block ends.
        std::thread first([&] {
            try {
                InstallPackage(entry->package, dir, otherCancel, [](int) {});
            } catch (...) {
            }
        });
        // The download starts after the lock is taken, so a request seen by the server proves that
        // the first pipeline holds it.
        ASSERT_TRUE(testing::WaitUntil([&] { return !site.Requests("plain-game.zip").empty(); }));
        EXPECT_EQ(Install(entry->package, dir),
                  static_cast<int>(GameInstallFailure::InstallLocked));
        // The refused attempt must not have disturbed the first one, which still completes.
        first.join();
        EXPECT_TRUE(IsInstalled(entry->package, dir));
    }
    EXPECT_FALSE(HasStagingFolder(dir.parent_path()));
}

// Run by LockedFolderRefusesASecondInstall as a second process.
TEST(InstallLockHolder, HoldsTheLockUntilReleased) {
    wchar_t lockFile[MAX_PATH] = {}, events[128] = {};
    // An ordinary run of the test program reaches this test too. The variables are not set then,
    // and it skips itself.
    if (GetEnvironmentVariableW(L"TALVOREN_TEST_LOCK_FILE", lockFile, MAX_PATH) == 0 ||
        GetEnvironmentVariableW(L"TALVOREN_TEST_LOCK_EVENTS", events, 128) == 0) {
        GTEST_SKIP() << "runs only as the child of LockedFolderRefusesASecondInstall";
    }
    // The pipeline's own lock: open always, no sharing.
    UniqueKernelHandle lock(CreateFileW(lockFile, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(lock);
    // Each handle asks for just the right it uses: SYNCHRONIZE to wait for the release,
    // EVENT_MODIFY_STATE to signal that the lock is held.
    UniqueKernelHandle release(
        OpenEventW(SYNCHRONIZE, FALSE, (std::wstring(events) + L"-release").c_str()));
    UniqueKernelHandle held(
        OpenEventW(EVENT_MODIFY_STATE, FALSE, (std::wstring(events) + L"-held").c_str()));
    ASSERT_TRUE(release);
    ASSERT_TRUE(held);
    // Signalled once the lock is open and both events are in hand, because the parent starts its
    // checks as soon as it sees this.
    ASSERT_TRUE(SetEvent(held.get()));
    // The time limit lets the child end by itself if the parent goes away without releasing it.
    EXPECT_EQ(WaitForSingleObject(release.get(), 30000), WAIT_OBJECT_0);
}

TEST_F(InstallPipelineTest, CancelDuringTheDownloadKeepsNoPackage) {
    auto entry = ServedEntry(site, "plain-game.zip", L"prueba", L"bin/game.exe");
    // The pause in the middle of the reply gives the cancel time to take effect before the last
    // byte arrives.
    site.Script("plain-game.zip", R"([{"stall_after":100000,"stall_ms":1500}])");
    const fs::path dir = InstallDirFor(entry->package);
    InstallProgress cancelAtFirstPercent = [&](int status) {
        statuses.seen.push_back(status);
        // A status of 0 can come before a whole percent has arrived. Waiting for at least 1 makes
        // sure that there are bytes to keep.
        if (status >= 1 && status <= 99) cancel = true;
    };
    EXPECT_THROW(InstallPackage(entry->package, dir, cancel, cancelAtFirstPercent),
                 GameInstallFailure);
    EXPECT_FALSE(fs::exists(Kept(dir)));
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_FALSE(HasStagingFolder(dir.parent_path()));
    // What arrived stays for the next attempt, which asks for the rest only.
    const std::uint64_t partial = fs::file_size(PartialPackagePath(dir));
    EXPECT_GT(partial, 0u);
    // The two figures agree only if the record beside the partial file matches this package, so
    // this checks the record as well as the bytes.
    EXPECT_EQ(KeptDownloadBytes(entry->package, dir), partial);
}

// By the time the unpack starts, the package has been downloaded and verified. A cancel here
// therefore keeps the package, unlike a cancel during the download.
TEST_F(InstallPipelineTest, CancelDuringExtractionKeepsThePackage) {
    auto entry = ServedEntry(site, "plain-game.zip", L"prueba", L"bin/game.exe");
    const fs::path dir = InstallDirFor(entry->package);
    InstallProgress cancelAtUnpack = [&](int status) {
        if (status == InstallStatus::UnpackStarted) cancel = true;
    };
    EXPECT_THROW(InstallPackage(entry->package, dir, cancel, cancelAtUnpack), GameInstallFailure);
    EXPECT_TRUE(fs::exists(Kept(dir)));
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_FALSE(HasStagingFolder(dir.parent_path()));
}

// The unpacked files of a package hold a folder link: whatever ends the attempt, nothing the
// link leads to is deleted or written. No Windows program can make a link under Wine, so the
// link is made (a real Unix link) in the staging folder as the unpack begins, where a package
// would have put it.
TEST_F(InstallPipelineTest, LinksInUnpackedFilesNeverLeadOutside) {
    struct Case {
        const char* name;
        const char* fixture;
        bool flagship;
        const wchar_t* linkAt;  // in the unpacked folder
        bool cancelAtUnpack;
        GameInstallFailure failure;
    };
    const Case cases[] = {
        {"good package: refused before it is moved into place", "plain-game.zip", false,
         L"bin\\data\\enlace", false, GameInstallFailure::UnpackFailed},
        {"archive the tool cannot unpack", "corrupt.zip", false, L"bin\\enlace", false,
         GameInstallFailure::UnpackFailed},
        {"install cancelled while unpacking", "plain-game.zip", false, L"bin\\enlace", true,
         GameInstallFailure::UnpackFailed},
        {"kept saves would be restored through the link", "flagship.zip", true,
         L"asf2-recomp-0.4.11-win64\\saves", false, GameInstallFailure::UnpackFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A separate temporary folder, so that the link's target lies outside everything the
        // install may delete.
        TempDir outsideRoot;
        const fs::path outside = outsideRoot / L"fuera";
        WriteFile(outside / L"importante.txt", "no borrar");
        std::unique_ptr<CatalogueEntry> catalogueEntry;
        std::unique_ptr<ServedFlagship> flagship;
        const GamePackage* package = nullptr;
        if (c.flagship) {
            flagship = std::make_unique<ServedFlagship>(site, c.fixture);
            package = &flagship->package;
        } else {
            catalogueEntry = ServedEntry(site, c.fixture, L"prueba", L"bin/game.exe");
            package = &catalogueEntry->package;
        }
        const fs::path dir = InstallDirFor(*package);
        // A flagship install copies kept saves into its saves folder. In the last case that folder
        // is the link, so the copy would land in the outside folder unless the link is noticed
        // first.
        WriteFile(dir.parent_path() / L"settings-ashen2" / L"saves" / L"partida.sav", "progreso");

        std::unique_ptr<testing::UnixSymlink> link;
        cancel = false;
        InstallProgress linkAtUnpack = [&](int status) {
            if (status != InstallStatus::UnpackStarted) return;
            // Each case begins with an empty parent, so the one work folder found here is this
            // attempt's staging folder. A failed ASSERT leaves just this callback, not the test.
            const std::vector<fs::path> staging = WorkFolders(dir.parent_path());
            ASSERT_EQ(staging.size(), 1u);
            const fs::path at = staging[0] / L"payload" / c.linkAt;
            // Nothing has been unpacked yet, so the folders above the link have to be made first.
            fs::create_directories(at.parent_path());
            link = std::make_unique<testing::UnixSymlink>(outside, at);
            ASSERT_TRUE(link->made());
            if (c.cancelAtUnpack) cancel = true;
        };
        try {
            InstallPackage(*package, dir, cancel, linkAtUnpack);
            ADD_FAILURE() << "installed with a link inside";
        } catch (GameInstallFailure failure) {
            EXPECT_EQ(failure, c.failure);
        }
        // These two checks cover both directions: nothing outside was deleted, and no save was
        // written there.
        EXPECT_EQ(ReadFile(outside / L"importante.txt"), "no borrar");
        EXPECT_FALSE(fs::exists(outside / L"partida.sav"));
        EXPECT_FALSE(IsInstalled(*package, dir));
        // The package was verified before the unpack, so it stays in each of the four cases.
        EXPECT_TRUE(fs::exists(Kept(dir)));

        // What the link kept from being deleted goes with the next install's sweep.
        link.reset();
        cancel = false;
        const int next = Install(*package, dir);
        // A corrupt archive fails on the second attempt as well, so only the removal of the
        // leftovers is expected of it.
        if (std::string_view(c.fixture) != "corrupt.zip") {
            EXPECT_EQ(next, InstallStatus::Installed);
        }
        EXPECT_TRUE(WorkFolders(dir.parent_path()).empty());
        // Three of the cases share the id "prueba" and so the same folders. Without this, a game
        // installed by one case would end the next attempt before it unpacks anything.
        fs::remove_all(dir.parent_path());
    }
}

// What an earlier attempt kept never decides what gets installed.
TEST_F(InstallPipelineTest, KeptDownloadBytesNeverDecideTheResult) {
    const std::string package = ReadFile(testing::InstallFixture("plain-game.zip"));
    const std::size_t half = package.size() / 2;
    struct Case {
        const char* name;
        std::string kept;
        bool recordOfAnotherVersion;
        const char* script;
        // The Range header of each request in order; an empty one asks for the whole package.
        std::vector<std::string> ranges;
    };
    std::string flipped = package.substr(0, half);
    // XOR with a non-zero value is certain to change the byte. The length stays the same, so the
    // damage shows only once the finished file is hashed.
    flipped[half / 2] = static_cast<char>(flipped[half / 2] ^ 0x10);
    // If half were 5000, this would read "bytes=5000-": everything from that byte to the end.
    const std::string resume = "bytes=" + std::to_string(half) + "-";
    // In the first case the resumed file fails its hash and a single full download follows, hence
    // two requests. In the second the foreign record rules out a resume. In the third the server
    // answers 200 with the whole file, which is used as it comes, so there is no second request.
    const Case cases[] = {
        {"one flipped byte: one restart from byte 0", flipped, false, "[]", {resume, ""}},
        {"another version's bytes: no range asked", package.substr(0, half), true, "[]", {""}},
        {"a server that ignores the range", package.substr(0, half), false,
         R"([{"status":200}])", {resume}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto entry = ServedEntry(site, "plain-game.zip", L"prueba", L"bin/game.exe");
        const fs::path dir = InstallDirFor(entry->package);
        fs::create_directories(dir.parent_path());
        WriteFile(PartialPackagePath(dir), c.kept);
        // Same id, address and size as the real entry but another version and hash, so the size
        // alone cannot tell the two apart. This entry is used for its record text and is not
        // installed.
        CatalogueEntry::Fields other;
        other.id = L"prueba";
        other.version = L"0.9.0";
        other.url = entry->url;
        other.sha256 = std::wstring(64, L'e');
        other.exePath = L"bin/game.exe";
        other.packageSize = entry->package.packageSize;
        const CatalogueEntry older(std::move(other));
        WriteFile(PartialRecordPath(dir),
                  PartialRecordText(c.recordOfAnotherVersion ? older.package : entry->package));
        site.Script("plain-game.zip", c.script);
        // The server's list covers the whole test, so counting from here leaves out the requests
        // of earlier cases.
        const std::size_t before = site.Requests("plain-game.zip").size();

        ASSERT_EQ(Install(entry->package, dir), InstallStatus::Installed);
        EXPECT_EQ(ReadFile(dir / L"bin" / L"game.exe"), "MZ plain game");
        std::vector<std::string> ranges;
        const auto requests = site.Requests("plain-game.zip");
        for (std::size_t i = before; i < requests.size(); ++i) ranges.push_back(requests[i].range);
        EXPECT_EQ(ranges, c.ranges);
        // A finished install leaves no partial bytes behind, whichever way it got the package.
        EXPECT_FALSE(fs::exists(PartialPackagePath(dir)));
        fs::remove_all(dir.parent_path());
    }
}

// Folders named "<install folder>.staging-{GUID}" and "<install folder>.removing-{GUID}".
fs::path WorkFolderOf(const fs::path& dir, const wchar_t* infix, const wchar_t* guid) {
    // For catalog-prueba-1.0.0 and ".staging-" this gives catalog-prueba-1.0.0.staging-{...}
    // beside the install folder.
    return dir.parent_path() / (dir.filename().wstring() + infix + guid);
}

TEST_F(InstallPipelineTest, NextInstallSweepsWhatDeadAttemptsOfTheSameGameLeft) {
    auto entry = ServedEntry(site, "plain-game.zip", L"prueba", L"bin/game.exe");
    const fs::path dir = InstallDirFor(entry->package);
    const wchar_t* guid = L"{6B29FC40-CA47-1067-B31D-00DD010662DA}";
    const fs::path deadStaging = WorkFolderOf(dir, L".staging-", guid);
    const fs::path deadUninstall = WorkFolderOf(dir, L".removing-", guid);
    WriteFile(deadStaging / L"package", std::string(1000, 'p'));
    WriteFile(deadStaging / L"payload" / L"bin" / L"game.exe", "MZ half");
    WriteFile(deadUninstall / L"bin" / L"data" / L"level.bin", "half deleted");
    // Not this game's: another game's staging folder (perhaps a live install), and names that
    // only look alike.
    const fs::path otherGame = dir.parent_path() / (L"otro.staging-" + std::wstring(guid));
    // The name starts correctly but the part in braces is no GUID. Both parts have to match before
    // a folder is deleted.
    const fs::path notAGuid = WorkFolderOf(dir, L".staging-", L"{mine}");
    WriteFile(otherGame / L"package", "p");
    WriteFile(notAGuid / L"x", "x");
    // An older version's partial download: the catalogue now offers this one.
    const fs::path olderPartial = dir.parent_path() / L"catalog-prueba-0.9.0.partial-package";
    WriteFile(olderPartial, "p");

    ASSERT_EQ(Install(entry->package, dir), InstallStatus::Installed);
    EXPECT_FALSE(fs::exists(deadStaging));
    EXPECT_FALSE(fs::exists(deadUninstall));
    EXPECT_TRUE(fs::exists(otherGame / L"package"));
    EXPECT_TRUE(fs::exists(notAGuid / L"x"));
    EXPECT_FALSE(fs::exists(olderPartial));
}

TEST_F(InstallPipelineTest, InstalledGameLosesAPackageAKillLeftBesideIt) {
    auto entry = ServedEntry(site, "plain-game.zip", L"prueba", L"bin/game.exe");
    const fs::path dir = InstallDirFor(entry->package);
    ASSERT_EQ(Install(entry->package, dir), InstallStatus::Installed);
    // A kill between the final rename and the package's deletion; a partial download left
    // from an earlier attempt.
    WriteFile(Kept(dir), ReadFile(testing::InstallFixture("plain-game.zip")));
    WriteFile(PartialPackagePath(dir), "partial");
    WriteFile(PartialRecordPath(dir), PartialRecordText(entry->package));
    const fs::path deadStaging =
        WorkFolderOf(dir, L".staging-", L"{6B29FC40-CA47-1067-B31D-00DD010662DA}");
    WriteFile(deadStaging / L"package", "p");

    {   // While another attempt holds the lock, an installed game is still simply installed.
        // Leftovers can belong to a running attempt, so they are removed under the lock. If the
        // lock is taken, the removal is skipped, and the game still counts as installed.
        UniqueKernelHandle held(CreateFileW(InstallLockPath(dir).c_str(),
                                            GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(held);
        EXPECT_EQ(Install(entry->package, dir), InstallStatus::Installed);
        EXPECT_TRUE(fs::exists(Kept(dir)));
    }
    statuses.seen.clear();
    // The lock is free again, so this call removes the leftovers without reporting progress or
    // asking the server.
    EXPECT_EQ(Install(entry->package, dir), InstallStatus::Installed);
    EXPECT_FALSE(fs::exists(Kept(dir)));
    EXPECT_FALSE(fs::exists(PartialPackagePath(dir)));
    EXPECT_FALSE(fs::exists(PartialRecordPath(dir)));
    EXPECT_FALSE(fs::exists(deadStaging));
    EXPECT_TRUE(IsInstalled(entry->package, dir));
    EXPECT_TRUE(statuses.seen.empty());
    // The one request is from the first install above.
    EXPECT_EQ(site.Requests("plain-game.zip").size(), 1u);
}

// Reads one text from a program's version resource and returns an empty string if any step fails,
// so a program without that resource fails the comparison instead of crashing the test.
std::wstring FileVersionString(const fs::path& exe, const wchar_t* key) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
    if (size == 0) return {};
    std::vector<char> block(size);
    if (!GetFileVersionInfoW(exe.c_str(), 0, size, block.data())) return {};
    wchar_t* value = nullptr;
    UINT length = 0;
    // 0409 is US English and 04b0 is code page 1200, Unicode, both in hexadecimal. The text is
    // found only if it was stored under that pair.
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + key;
    if (!VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length)) {
        return {};
    }
    // The length counts the terminator, so one is taken off, with a guard for zero. `value` points
    // into `block`, so the text is copied before the block goes away.
    return std::wstring(value, length > 0 ? length - 1 : 0);
}

TEST_F(InstallPipelineTest, FlagshipInstallStampsItsProgramAndRestoresKeptSettings) {
    ServedFlagship flagship(site, "flagship.zip");
    const fs::path dir = InstallDirFor(flagship.package);
    const fs::path kept = dir.parent_path() / L"settings-ashen2";
    // These stand for what an earlier uninstall left. The line ending in the second file checks
    // that the files come back byte for byte.
    WriteFile(kept / L"asf2.toml", "keybind_a=Q\n");
    WriteFile(kept / L"talvoren-game-settings.txt", "2 0 125\r\n");
    WriteFile(kept / L"saves" / L"slot1" / L"partida.sav", "progreso");

    ASSERT_EQ(Install(flagship.package, dir), InstallStatus::Installed);
    const fs::path exeFolder = dir / L"asf2-recomp-0.4.11-win64";
    EXPECT_EQ(ReadFile(exeFolder / L"asf2.toml"), "keybind_a=Q\n");
    EXPECT_EQ(ReadFile(exeFolder / L"talvoren-game-settings.txt"), "2 0 125\r\n");
    EXPECT_EQ(ReadFile(exeFolder / L"saves" / L"slot1" / L"partida.sav"), "progreso");
    EXPECT_TRUE(fs::is_regular_file(exeFolder / L"portable.txt"));

    const fs::path exe = exeFolder / L"asf2.exe";
    EXPECT_EQ(FileVersionString(exe, L"FileDescription"), L"TALVOREN Juegos");
    EXPECT_EQ(FileVersionString(exe, L"ProductName"), L"TALVOREN Juegos");
    // Opened as data, the program is mapped for its resources without running any of its code.
    HMODULE image = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(image, nullptr);
    EXPECT_NE(FindResourceExW(image, RT_GROUP_ICON, MAKEINTRESOURCEW(1), 1033), nullptr);
    // The group icon lists its pictures by id, so the group would be of no use if one of the six
    // were absent. 1033 is 0x0409, the same language as the version texts.
    for (WORD id = 1; id <= 6; ++id) {
        EXPECT_NE(FindResourceExW(image, RT_ICON, MAKEINTRESOURCEW(id), 1033), nullptr) << id;
    }
    // Releases the file so that the temporary folder can be deleted.
    FreeLibrary(image);
}

TEST_F(InstallPipelineTest, FlagshipWithoutKeptSettingsUsesThePackagedFiles) {
    ServedFlagship flagship(site, "flagship.zip");
    const fs::path dir = InstallDirFor(flagship.package);
    ASSERT_EQ(Install(flagship.package, dir), InstallStatus::Installed);
    const fs::path exeFolder = dir / L"asf2-recomp-0.4.11-win64";
    // The package brings its own asf2.toml, so the test above shows the kept file replacing this
    // one and not merely filling a gap.
    EXPECT_EQ(ReadFile(exeFolder / L"asf2.toml"), "# packaged settings\nkeybind_b=E\n");
    EXPECT_FALSE(fs::exists(exeFolder / L"saves"));
}

// The catalogue entry as the library passes it to an install.
RecordedGame RecordOf(const CatalogueEntry& entry) {
    // The values are given by position, so their order must follow the fields of RecordedGame. The
    // two sizes stand side by side and would swap without a compile error.
    return {entry.id,     entry.title,        entry.version,
            entry.exePath, entry.sha256,      entry.package.packageSize,
            entry.package.installSize, entry.languages, "Qk1GAAAA"};
}

// An entry whose package is these bytes, served by the site under `name`.
std::unique_ptr<CatalogueEntry> ServedBytes(ServerSite& site, const char* name,
                                            const std::string& bytes) {
    // Every entry made here has the id "hecho", so two of them in one test would share a parent
    // folder.
    site.Put(name, bytes);
    testing::EntrySpec spec{L"hecho", L"Juego hecho a mano"};
    spec.url = site.Url(name);
    spec.sha256 = site.Sha256(name);
    spec.packageSize = bytes.size();
    spec.installSize = 1000000;
    return testing::MakeEntry(spec);
}

using FileList = std::map<std::wstring, std::pair<std::uint64_t, std::uint32_t>>;

// The regular files under an installed folder, with sizes and the CRC-32 of their bytes; the
// client's own marker and record left out.
FileList InstalledFiles(const fs::path& dir) {
    // Built from what is on the disk and independently of the record, so that the two lists can be
    // compared.
    FileList files;
    for (const auto& item : fs::recursive_directory_iterator(dir)) {
        const std::wstring name = item.path().filename().wstring();
        if (!item.is_regular_file() || name == readyMarkerName || name == installRecordName) {
            continue;
        }
        const std::string bytes = ReadFile(item.path());
        // Paths are kept relative to the install folder in the system's own spelling, and the
        // record's paths are expected to match them character for character.
        files[item.path().lexically_relative(dir).wstring()] = {bytes.size(), Crc32Of(bytes)};
    }
    return files;
}

// The map drops the order of the record's list, so a comparison covers paths, sizes and checksums
// but not the sequence.
FileList Listed(const InstallRecord& record) {
    FileList files;
    for (const InstalledFile& file : record.files) files[file.path] = {file.size, file.crc32};
    return files;
}

// Gives nullopt when there is no record file, and passes on whatever the parser returns for one
// that exists.
std::optional<InstallRecord> RecordIn(const fs::path& dir) {
    const fs::path file = dir / installRecordName;
    if (!fs::exists(file)) return std::nullopt;
    return ParseInstallRecord(ReadFile(file));
}

// The names added to a folder, in the order the system reports them, from construction on.
class FolderAdditions {
public:
    // Opening a folder needs FILE_FLAG_BACKUP_SEMANTICS. Sharing includes delete so that the
    // pipeline can still rename the folder while it is being watched.
    explicit FolderAdditions(const fs::path& folder)
        : folder_(CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED,
                              nullptr)),
          event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        // The first read starts here, so an addition made right after construction is not lost. It
        // needs both handles, and the object counts as not watching if one failed to open.
        armed_ = folder_ && event_ && Arm();
    }
    // The system writes to the buffer and the overlapped structure until the read has ended.
    // Cancelling only asks for that end, so the wait has to follow before the memory goes away.
    ~FolderAdditions() {
        if (armed_) {
            CancelIoEx(folder_.get(), &overlapped_);
            DWORD ignored = 0;
            GetOverlappedResult(folder_.get(), &overlapped_, &ignored, TRUE);
        }
    }
    bool watching() const { return armed_; }

    // What was added until `last` was (waiting for it at most ten seconds).
    std::vector<std::wstring> AddedUntil(std::wstring_view last) {
        std::vector<std::wstring> added;
        // The ten seconds apply to each wait, so every batch of changes starts them again.
        while (armed_ && WaitForSingleObject(event_.get(), 10000) == WAIT_OBJECT_0) {
            DWORD bytes = 0;
            // A read that ends with zero bytes means the changes did not fit the buffer. The names
            // are lost then, so watching stops.
            armed_ = GetOverlappedResult(folder_.get(), &overlapped_, &bytes, FALSE) && bytes > 0;
            for (std::size_t at = 0; armed_;) {
                // One read can deliver several entries. Each gives the distance to the next, and a
                // distance of 0 marks the last one.
                const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer_ + at);
                if (info->Action == FILE_ACTION_ADDED) {
                    // The name has no terminator and its length is in bytes: ".talvo-ready" comes
                    // as 24 bytes and is 12 characters.
                    added.emplace_back(info->FileName, info->FileNameLength / sizeof(wchar_t));
                }
                if (info->NextEntryOffset == 0) break;
                at += info->NextEntryOffset;
            }
            // Tested after the whole batch, so a name that followed `last` in the same batch is in
            // the list too and shows up in the comparison.
            if (!added.empty() && added.back() == last) break;
            // The system keeps changes for this handle between two reads, so nothing is missed
            // while the batch is being handled.
            armed_ = armed_ && Arm();
        }
        return added;
    }

private:
    bool Arm() {
        // The event is manual-reset and would otherwise still be signalled from the last batch.
        // The overlapped structure is cleared for the new read, which also wipes the event, so
        // that is set again.
        ResetEvent(event_.get());
        overlapped_ = {};
        overlapped_.hEvent = event_.get();
        // FALSE leaves out subfolders, so only additions directly in the folder are reported.
        return ReadDirectoryChangesW(folder_.get(), buffer_, sizeof buffer_, FALSE,
                                     FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME,
                                     nullptr, &overlapped_, nullptr) != FALSE;
    }

    UniqueKernelHandle folder_;
    UniqueKernelHandle event_;
    // The system holds pointers to this and to the buffer while a read is pending, so the object
    // must not move. The test keeps it behind a unique_ptr.
    OVERLAPPED overlapped_{};
    // ReadDirectoryChangesW requires a buffer aligned to a DWORD.
    alignas(DWORD) unsigned char buffer_[16384];
    bool armed_ = false;
};

// Fresh from the server or from a package an earlier attempt kept: the record holds the entry
// and every file the package put there, each with its true size and CRC-32, and it reached the
// folder before the ready marker did.
TEST_F(InstallPipelineTest, RecordListsTheEntryAndEveryInstalledFile) {
    // The two passes use different ids and so different install folders; otherwise the second
    // would find the game already installed.
    for (const bool keptPackage : {false, true}) {
        SCOPED_TRACE(keptPackage ? "kept package" : "fresh download");
        auto entry = ServedEntry(site, "plain-game.zip", keptPackage ? L"guardado" : L"prueba",
                                 L"bin/game.exe");
        const fs::path dir = InstallDirFor(entry->package);
        if (keptPackage) WriteFile(Kept(dir), ReadFile(testing::InstallFixture("plain-game.zip")));
        const RecordedGame recorded = RecordOf(*entry);
        statuses.seen.clear();
        // Watched from the end of the unpack, when only the completion is left.
        std::unique_ptr<FolderAdditions> payload;
        const InstallProgress watchCompletion = [&](int status) {
            statuses.seen.push_back(status);
            if (status != InstallStatus::Unpacked) return;
            // The unpacked files are still in the staging folder at this moment. The watch begins
            // after they are written, so what it reports is the completion's own work.
            const std::vector<fs::path> staging = WorkFolders(dir.parent_path());
            ASSERT_EQ(staging.size(), 1u);
            payload = std::make_unique<FolderAdditions>(staging[0] / L"payload");
        };
        ASSERT_NO_THROW(InstallPackage(entry->package, dir, cancel, watchCompletion,
                                       AvailableDiskSpace, &recorded));
        // Separates a watch that could not be started from one that saw the wrong names.
        ASSERT_TRUE(payload && payload->watching());
        // The handle stays with the folder when it is renamed into place, so the names can be read
        // after the install. The list has to match in full: the record first, the ready marker
        // second and nothing else.
        EXPECT_EQ(payload->AddedUntil(readyMarkerName),
                  (std::vector<std::wstring>{L".talvo-install", L".talvo-ready"}));
        EXPECT_EQ(statuses.Shape(),
                  keptPackage ? (std::vector<int>{100, verifying, 101, 300})
                              : (std::vector<int>{downloading, 100, 101, 300}));

        const auto record = RecordIn(dir);
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->game.id, entry->id);
        EXPECT_EQ(record->game.title, L"Juego de prueba");
        EXPECT_EQ(record->game.version, entry->version);
        EXPECT_EQ(record->game.program, L"bin/game.exe");
        EXPECT_EQ(record->game.sha256, entry->sha256);
        EXPECT_EQ(record->game.packageSize, entry->package.packageSize);
        EXPECT_EQ(record->game.coverField, "Qk1GAAAA");
        EXPECT_TRUE(record->manifestKnown);
        const FileList installed = InstalledFiles(dir);
        // The fixture holds bin/game.exe and bin/data/level.bin. The fixed number keeps the
        // comparison below from passing with two empty lists.
        EXPECT_EQ(installed.size(), 2u);
        EXPECT_EQ(Listed(*record), installed);
        EXPECT_FALSE(fs::exists(Kept(dir)));
    }
}

TEST_F(InstallPipelineTest, NoRecordWithoutAnEntryToRecordOrForABuiltInGame) {
    auto entry = ServedEntry(site, "plain-game.zip", L"prueba", L"bin/game.exe");
    const fs::path dir = InstallDirFor(entry->package);
    ASSERT_EQ(Install(entry->package, dir), InstallStatus::Installed);
    EXPECT_TRUE(IsInstalled(entry->package, dir));
    EXPECT_FALSE(fs::exists(dir / installRecordName));

    ServedFlagship flagship(site, "flagship.zip");
    const fs::path flagshipDir = InstallDirFor(flagship.package);
    // A filled-in record is passed along with a built-in game, so its absence afterwards is due to
    // the kind of game and not to a null pointer.
    const RecordedGame recorded = RecordOf(*entry);
    ASSERT_EQ(Install(flagship.package, flagshipDir, AvailableDiskSpace, &recorded),
              InstallStatus::Installed);
    EXPECT_FALSE(fs::exists(flagshipDir / installRecordName));
}

// The archive tool unpacks a name in the old code page; the directory reader takes only ASCII
// without the UTF-8 flag, so the game installs with its entry and no list of files.
TEST_F(InstallPipelineTest, UnreadableDirectoryInstallsWithAnUnknownManifest) {
    // The byte 0x82 is an e with an acute accent in code page 437, which is the name the check
    // below expects on disk. The 0 leaves the UTF-8 flag off for that name.
    const std::string package = testing::ZipBuilder()
                                    .Add("bin/game.exe", "MZ hecho")
                                    .Add("caf\x82.txt", "code page 437", 0)
                                    .Build();
    auto entry = ServedBytes(site, "code-page.zip", package);
    const fs::path dir = InstallDirFor(entry->package);
    const RecordedGame recorded = RecordOf(*entry);
    ASSERT_EQ(Install(entry->package, dir, AvailableDiskSpace, &recorded),
              InstallStatus::Installed);
    EXPECT_EQ(statuses.Shape(), (std::vector<int>{downloading, 100, 101, 300}));
    EXPECT_EQ(ReadFile(dir / L"caf\u00E9.txt"), "code page 437");
    const auto record = RecordIn(dir);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->game.id, L"hecho");
    // The flag tells "no list could be made" from a list that is known to be empty; the files
    // alone would look the same in both cases.
    EXPECT_FALSE(record->manifestKnown);
    EXPECT_TRUE(record->files.empty());
}

// A record that cannot be written fails the finish like any other completion step, and the
// game is never marked ready without it.
TEST_F(InstallPipelineTest, RecordThatCannotBeWrittenFailsTheFinish) {
    // A folder where the record goes.
    const std::string package = testing::ZipBuilder()
                                    .Add("bin/game.exe", "MZ hecho")
                                    .Add(".talvo-install/dentro.txt", "x")
                                    .Build();
    auto entry = ServedBytes(site, "record-in-the-way.zip", package);
    const fs::path dir = InstallDirFor(entry->package);
    const RecordedGame recorded = RecordOf(*entry);
    // The archive itself is sound and unpacks, so the failure belongs to the completion. It
    // happens in the staging folder, which is why the install folder does not appear.
    EXPECT_EQ(Install(entry->package, dir, AvailableDiskSpace, &recorded),
              static_cast<int>(GameInstallFailure::FinishFailed));
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_TRUE(fs::exists(Kept(dir)));
    EXPECT_FALSE(HasStagingFolder(dir.parent_path()));

    // Without a record to write, the same package installs.
    EXPECT_EQ(Install(entry->package, dir), InstallStatus::Installed);
    // With no record to write, a folder of that name is ordinary game data and has to arrive
    // unchanged.
    EXPECT_EQ(ReadFile(dir / L".talvo-install" / L"dentro.txt"), "x");
}

// Installs under a custom games root, as the library does, so that uninstall finds the game.
class UninstallTest : public InstallPipelineTest {
protected:
    // The registry member is built before SetUp runs, so this value goes into the test's own
    // registry and not the user's.
    void SetUp() override {
        gamesRoot = root.path() / L"Juegos";
        fs::create_directories(gamesRoot);
        SetGamesRoot(gamesRoot);
    }
    // Can be called again later in a test: the link test uses it to point the client at another
    // root for the same game.
    static void SetGamesRoot(const fs::path& folder) {
        const std::wstring text = folder.wstring();
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Quillon Arts\\TALVOREN",
                                  L"GamesStorage", REG_SZ, text.c_str(),
                                  static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    // UninstallGame gets just the entry and the key and has to work out the folder itself.
    // Resolving here in the same way makes the install land where the uninstall will look.
    fs::path InstallFor(const GamePackage& entry) {
        const fs::path dir = ResolveInstallDir(entry, key);
        EXPECT_EQ(Install(entry, dir), InstallStatus::Installed);
        return dir;
    }

    testing::ScopedUserRegistry registry;
    fs::path gamesRoot;
    const std::wstring key = std::wstring(64, L'b');
};

TEST_F(UninstallTest, FlagshipSettingsSurviveUninstallAndReinstall) {
    ServedFlagship flagship(site, "flagship.zip");
    const fs::path dir = InstallFor(flagship.package);
    const fs::path exeFolder = dir / L"asf2-recomp-0.4.11-win64";
    // Changed after the install, so finding these texts again later proves that the player's files
    // came back and not the packaged ones.
    WriteFile(exeFolder / L"asf2.toml", "keybind_a=Q\n");
    WriteFile(exeFolder / L"talvoren-game-settings.txt", "1 1 50\r\n");
    WriteFile(exeFolder / L"saves" / L"partida.sav", "nivel 7");

    ASSERT_TRUE(UninstallGame(flagship.package, key));
    EXPECT_FALSE(fs::exists(dir));
    // The kept settings lie beside the install folder, so they outlast its removal.
    const fs::path kept = dir.parent_path() / L"settings-ashen2";
    EXPECT_EQ(ReadFile(kept / L"asf2.toml"), "keybind_a=Q\n");
    EXPECT_EQ(ReadFile(kept / L"saves" / L"partida.sav"), "nivel 7");

    InstallFor(flagship.package);
    EXPECT_EQ(ReadFile(exeFolder / L"asf2.toml"), "keybind_a=Q\n");
    EXPECT_EQ(ReadFile(exeFolder / L"talvoren-game-settings.txt"), "1 1 50\r\n");
    EXPECT_EQ(ReadFile(exeFolder / L"saves" / L"partida.sav"), "nivel 7");
}

TEST_F(UninstallTest, CatalogueGameIsRemovedWholeAndBuiltInsKeepAnEmptySettingsFolder) {
    auto entry = ServedEntry(site, "plain-game.zip", L"prueba", L"bin/game.exe");
    const fs::path dir = InstallFor(entry->package);
    // Planted by hand, since a finished install leaves no partial download. Uninstall has to
    // remove these too, though they lie outside the install folder.
    WriteFile(PartialPackagePath(dir), "partial");
    WriteFile(PartialRecordPath(dir), PartialRecordText(entry->package));
    ASSERT_TRUE(UninstallGame(entry->package, key));
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_FALSE(fs::exists(PartialPackagePath(dir)));
    EXPECT_FALSE(fs::exists(PartialRecordPath(dir)));
    // The lock file remains, as it does after an install.
    EXPECT_TRUE(fs::exists(dir.parent_path() / L"catalog-prueba-1.0.0.install-lock"));
    EXPECT_FALSE(fs::exists(gamesRoot / key / L"settings-ashen2"));
}

TEST_F(UninstallTest, RefusesWithoutTouchingAnything) {
    auto entry = ServedEntry(site, "plain-game.zip", L"prueba", L"bin/game.exe");
    const fs::path dir = InstallFor(entry->package);

    // An uppercase letter and a length of 63 each break the rule for owner keys. The game is
    // installed under the good key, so finding it by a loose match would show here.
    EXPECT_FALSE(UninstallGame(entry->package, std::wstring(64, L'B')));  // bad key
    EXPECT_FALSE(UninstallGame(entry->package, std::wstring(63, L'b')));
    auto other = ServedEntry(site, "plain-game.zip", L"otro", L"bin/game.exe");
    EXPECT_FALSE(UninstallGame(other->package, key));  // not installed
    // Everything but the marker is still in place. Without it the folder does not count as an
    // installed game, so nothing in it may be deleted.
    fs::remove(dir / L".talvo-ready");
    EXPECT_FALSE(UninstallGame(entry->package, key));  // a half-removed folder is not ours
    EXPECT_TRUE(fs::exists(dir / L"bin" / L"game.exe"));
}

TEST_F(UninstallTest, FileInUseKeepsTheGameWholeUntilItIsReleased) {
    auto entry = ServedEntry(site, "plain-game.zip", L"prueba", L"bin/game.exe");
    const fs::path dir = InstallFor(entry->package);
    const fs::path level = dir / L"bin" / L"data" / L"level.bin";
    const std::string levelBytes = ReadFile(level);
    {   // As a running game holds its data: no delete sharing.
        // Windows does not rename a folder while a file inside is open in this way. The uninstall
        // therefore stops at its first change, and the other files stay as they were.
        UniqueKernelHandle held(CreateFileW(level.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                            nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        EXPECT_FALSE(UninstallGame(entry->package, key));
        EXPECT_TRUE(IsInstalled(entry->package, dir));
        EXPECT_EQ(ReadFile(dir / L"bin" / L"game.exe"), "MZ plain game");
        // No half-moved copy may remain either.
        EXPECT_TRUE(WorkFolders(dir.parent_path()).empty());
    }
    EXPECT_EQ(ReadFile(level), levelBytes);
    // The handle was closed at the end of the block, so the same call now succeeds.
    EXPECT_TRUE(UninstallGame(entry->package, key));
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_TRUE(WorkFolders(dir.parent_path()).empty());
}

TEST_F(UninstallTest, AStopEndsTheChecksAndTheGameIsNotMoved) {
    auto entry = ServedEntry(site, "plain-game.zip", L"prueba", L"bin/game.exe");
    const fs::path dir = InstallFor(entry->package);
    const std::atomic<bool> stop{true};
    // The stop is set before the call, so the game has to be left exactly where it is.
    EXPECT_FALSE(MoveGameAside(entry->package, key, &stop).has_value());
    EXPECT_TRUE(IsInstalled(entry->package, dir));
    EXPECT_EQ(ReadFile(dir / L"bin" / L"game.exe"), "MZ plain game");
    EXPECT_TRUE(WorkFolders(dir.parent_path()).empty());

    const std::atomic<bool> going{false};
    // Uninstalling has two stages. This one renames the whole game out of its place, so it is gone
    // from the library's view while its files are still complete in the moved folder.
    const std::optional<MovedAsideGame> moved = MoveGameAside(entry->package, key, &going);
    ASSERT_TRUE(moved.has_value());
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_EQ(ReadFile(moved->folder / L"bin" / L"game.exe"), "MZ plain game");
    // The second stage deletes the moved folder and works from the value that the first one
    // returned.
    DeleteMovedAside(*moved, &going);
    EXPECT_TRUE(WorkFolders(dir.parent_path()).empty());
}

TEST_F(UninstallTest, RefusesAGamesRootReachedThroughALink) {
    auto entry = ServedEntry(site, "plain-game.zip", L"prueba", L"bin/game.exe");
    const fs::path dir = InstallFor(entry->package);
    const fs::path linkedRoot = root.path() / L"Enlace";
    const testing::UnixSymlink symlink(gamesRoot, linkedRoot);
    ASSERT_TRUE(symlink.made());
    SetGamesRoot(linkedRoot);
    // The game is visible through the link, so the refusal that follows is about the link and not
    // about a game that was not found.
    ASSERT_TRUE(IsInstalled(entry->package, ResolveInstallDir(entry->package, key)));
    EXPECT_FALSE(UninstallGame(entry->package, key));
    // Checked by the real path, which does not pass through the link.
    EXPECT_TRUE(IsInstalled(entry->package, dir));
}

TEST_F(UninstallTest, RefusesAFolderWithALinkInside) {
    auto entry = ServedEntry(site, "plain-game.zip", L"prueba", L"bin/game.exe");
    const fs::path dir = InstallFor(entry->package);
    const fs::path elsewhere = root.path() / L"fuera";
    WriteFile(elsewhere / L"importante.txt", "no borrar");
    // A link to a folder, and one to a file (which Wine shows as a plain file).
    const fs::path targets[] = {elsewhere, elsewhere / L"importante.txt"};
    for (const fs::path& target : targets) {
        SCOPED_TRACE(target.string());
        // Both rounds use the same link path. The link belongs to this object and ends with the
        // round, which frees the name for the next one.
        const testing::UnixSymlink symlink(target, dir / L"bin" / L"data" / L"enlace");
        ASSERT_TRUE(symlink.made());
        // The refusal has to come before anything is moved or deleted. The checks that follow look
        // at both sides: the game is whole and the link's target is untouched.
        EXPECT_FALSE(UninstallGame(entry->package, key));
        EXPECT_TRUE(IsInstalled(entry->package, dir));
        EXPECT_EQ(ReadFile(dir / L"bin" / L"game.exe"), "MZ plain game");
        EXPECT_EQ(ReadFile(elsewhere / L"importante.txt"), "no borrar");
    }
}

}  // namespace
}  // namespace talvoren
