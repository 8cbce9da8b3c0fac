// Repairing an installed game end to end: a real install from the loopback HTTPS server, files
// damaged by hand, the package fetched (or reused) and unpacked again, only the damaged and
// missing files put back.
#include "install/install_repair.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/crc32.h"
#include "common/unique_handle.h"
#include "install/file_verification.h"
#include "install/install_layout.h"
#include "install/install_pipeline.h"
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
using Paths = std::vector<std::wstring>;

// The package's folder holding the game and its runtime files.
const fs::path base = L"asf2-recomp-0.4.11-win64";
// Bare file names, joined to the package's folder where they are used, because the paths in a
// record and in a report start from the install folder.
const std::wstring exe = L"asf2.exe", toml = L"asf2.toml";
// Lies two folders below the package's folder, so a test can remove its parent and make the repair
// create a folder again as well as a file.
const fs::path data = fs::path(L"game") / L"AshenGame" / L"data.bin";

// Each run of percentages folded to one marker (downloading -100, unpacking -200, checking a
// kept package -400), after checking that each rises.
std::vector<int> Shape(const std::vector<int>& seen) {
    std::vector<int> shape;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const int s = seen[i];
        // Markers are negative so that they cannot be mistaken for a status, and 0 means the
        // status stands for itself. The statuses 0, 37, 99, 100, 101, 300 therefore fold to -100,
        // 100, 101, 300.
        const int marker = s >= 0 && s <= 99     ? -100
                           : s >= 201 && s <= 299 ? -200
                           : s >= 400 && s <= 499 ? -400
                                                  : 0;
        if (marker == 0) {
            shape.push_back(s);
        } else if (shape.empty() || shape.back() != marker) {
            shape.push_back(marker);
        } else {
            // The last marker matches only when the status before this one belonged to the same
            // run, so i is at least 1 here. The check is strict: 40 followed by 40 fails too.
            EXPECT_GT(s, seen[i - 1]) << "progress went backwards";
        }
    }
    return shape;
}
constexpr int downloading = -100, verifying = -400;

// Gives each test its own freshly installed game, with dir and record describing it. A test
// usually damages files, passes the report from Verify to Repair, and verifies again. GoogleTest
// builds a new fixture for each test, so damage and collected statuses do not carry over.
class InstallRepairTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The program path is passed with "/" separators, as asf2-recomp-0.4.11-win64/asf2.exe,
        // which is the form the record's program line accepts.
        entry = testing::ServedEntry(site, "flagship.zip", L"reparable", L"Juego de prueba",
                                     (base / exe).generic_wstring());
        dir = StandardInstallDir(entry->package, root / std::wstring(64, L'a'));
        const RecordedGame recorded{entry->id, entry->title, entry->version, entry->exePath,
                                    entry->sha256, entry->package.packageSize,
                                    entry->package.installSize, entry->languages, ""};
        // The recorded details are handed over so that the install writes its record beside the
        // game; the rest of the setup reads that record back.
        ASSERT_NO_THROW(
            InstallPackage(entry->package, dir, cancel, {}, AvailableDiskSpace, &recorded));
        // The record the install wrote lists what a listing of the folder finds, and a fresh
        // install checks whole against it.
        const auto written = ParseInstallRecord(ReadFile(dir / installRecordName));
        ASSERT_TRUE(written.has_value());
        record = *written;
        ASSERT_TRUE(record.manifestKnown);
        // Guards against a record that parses but lists next to nothing, which would make the
        // comparisons below pass too easily.
        ASSERT_GE(record.files.size(), 10u);
        EXPECT_EQ(Listed(record), Listed(RecordOf(dir)));
        const VerificationResult fresh = Verify();
        ASSERT_EQ(fresh.outcome, VerificationOutcome::Done);
        EXPECT_TRUE(fresh.report.Whole());
        // The install record itself lies in this folder and is not in its own list, so an empty
        // result shows that verification does not report it as an extra file.
        EXPECT_EQ(fresh.report.extra, Paths{});
        // Files of the player's that the package never had.
        WriteFile(dir / base / L"saves" / L"partida.sav", "progreso");
        WriteFile(dir / base / L"ajustes-del-jugador.ini", "volumen=3");
    }

    // A record's files as "path size crc" lines, sorted, with "\" separators.
    static std::vector<std::wstring> Listed(const InstallRecord& listed) {
        std::vector<std::wstring> lines;
        for (const InstalledFile& file : listed.files) {
            lines.push_back(WindowsSeparators(file.path) + L" " + std::to_wstring(file.size) +
                            L" " + std::to_wstring(file.crc32));
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    // What the install put there, read back by hand.
    InstallRecord RecordOf(const fs::path& folder) const {
        InstallRecord made{.manifestKnown = true};
        made.game.id = entry->id;
        made.game.sha256 = entry->sha256;
        for (fs::recursive_directory_iterator it(folder), end; it != end; ++it) {
            const std::wstring relative = fs::relative(it->path(), folder).wstring();
            // Folders are skipped, and so are the marker and the record, which the install adds
            // and the package does not contain. The names are compared with the whole relative
            // path, so a file of the same name deeper down would still be listed.
            if (!it->is_regular_file() || relative == readyMarkerName ||
                relative == installRecordName) {
                continue;
            }
            const std::string bytes = ReadFile(it->path());
            made.files.push_back({relative, bytes.size(), Crc32Of(bytes)});
        }
        // A directory walk gives no fixed order, so sorting makes the result repeatable.
        std::sort(made.files.begin(), made.files.end(),
                  [](const InstalledFile& a, const InstalledFile& b) { return a.path < b.path; });
        return made;
    }

    // Three files damaged: one with a byte changed, one cut short, one gone with its folder.
    void DamageThreeFiles() {
        std::string program = ReadFile(dir / base / exe);
        // XOR with a nonzero value is certain to change the byte while the size stays the same, so
        // only the checksum can reveal this damage. The shortened file below can be told by its
        // size.
        program[program.size() / 2] ^= 0x55;
        WriteFile(dir / base / exe, program);
        fs::resize_file(dir / base / toml, 3);
        fs::remove_all(dir / base / data.parent_path());
    }

    // Reads the fixture's current dir and record. A test that alters either of them must put it
    // back before relying on this result.
    VerificationResult Verify() { return VerifyInstalledFiles(dir, record, cancel); }

    // RepairInstall as a worker runs it: the failure class as a status.
    int Repair(const VerificationReport& found) {
        try {
            // Statuses are appended and not cleared between calls, so a test that checks their
            // shape repairs only once.
            RepairInstall(entry->package, dir, record, found, cancel,
                          [this](int status) { statuses.push_back(status); });
            return InstallStatus::Installed;
        } catch (GameInstallFailure failure) {
            // Failures are thrown as enum values whose numbers serve as statuses. This lets a test
            // compare one int whether the repair succeeded or failed.
            return static_cast<int>(failure);
        } catch (...) {
            return InstallStatus::GenericFailure;
        }
    }

    ServerSite site;
    TempDir root;
    std::unique_ptr<CatalogueEntry> entry;
    fs::path dir;
    InstallRecord record;
    // Shared by the install, the verification and the repair. No test here sets it, so these runs
    // go through uncancelled.
    std::atomic<bool> cancel{false};
    std::vector<int> statuses;
};

TEST_F(InstallRepairTest, PutsBackTheDamagedAndMissingFilesAndNothingElse) {
    // An undamaged file keeps its own write time: it is never rewritten.
    const fs::path untouched = dir / base / L"rexruntime.dll";
    testing::SetWriteTime(untouched, 130000000000000000);
    // The time is read back through the filesystem library after being set, so the later
    // comparison is between two values of the same kind.
    const auto untouchedTime = fs::last_write_time(untouched);
    DamageThreeFiles();

    const VerificationResult before = Verify();
    ASSERT_EQ(before.outcome, VerificationOutcome::Done);
    // The lists are compared as whole vectors, so the order counts too: the program comes before
    // its settings file.
    EXPECT_EQ(before.report.damaged, (Paths{(base / exe).wstring(), (base / toml).wstring()}));
    EXPECT_EQ(before.report.missing, Paths{(base / data).wstring()});
    const Paths playerFiles{(base / L"ajustes-del-jugador.ini").wstring(),
                            (base / L"saves" / L"partida.sav").wstring()};
    EXPECT_EQ(before.report.extra, playerFiles);

    ASSERT_EQ(Repair(before.report), InstallStatus::Installed);
    // The run of percentages shows a real download. No -400 appears because no kept package was
    // there to be checked.
    EXPECT_EQ(Shape(statuses), (std::vector<int>{downloading, 100, 101, 300}));

    const VerificationResult after = Verify();
    ASSERT_EQ(after.outcome, VerificationOutcome::Done);
    // The report counts as whole although the player's two files are still listed as extra: files
    // the package never had are not damage.
    EXPECT_TRUE(after.report.Whole());
    EXPECT_EQ(after.report.extra, playerFiles);
    EXPECT_EQ(ReadFile(dir / base / L"saves" / L"partida.sav"), "progreso");
    EXPECT_EQ(ReadFile(dir / base / L"ajustes-del-jugador.ini"), "volumen=3");
    EXPECT_EQ(fs::last_write_time(untouched), untouchedTime);
    EXPECT_TRUE(IsInstalled(entry->package, dir));

    // Nothing of the repair stays beside the game; the package was fetched once more.
    EXPECT_TRUE(WorkFolders(dir.parent_path()).empty());
    EXPECT_FALSE(fs::exists(VerifiedPackagePath(dir)));
    EXPECT_FALSE(fs::exists(PartialPackagePath(dir)));
    // One request came from the install in SetUp and one from the repair.
    EXPECT_EQ(site.Requests("flagship.zip").size(), 2u);
}

TEST_F(InstallRepairTest, AKeptVerifiedPackageIsUsedWithoutARequest) {
    DamageThreeFiles();
    // Puts the genuine package where a finished download is kept, so the repair finds it without
    // asking the server.
    WriteFile(VerifiedPackagePath(dir), ReadFile(testing::InstallFixture("flagship.zip")));
    const std::size_t requests = site.AllRequests().size();

    ASSERT_EQ(Repair(Verify().report), InstallStatus::Installed);
    // Status 100 comes first, then the kept file is checked before it is unpacked. A run of -100
    // would mean that it had been downloaded again.
    EXPECT_EQ(Shape(statuses), (std::vector<int>{100, verifying, 101, 300}));
    EXPECT_EQ(site.AllRequests().size(), requests);
    EXPECT_TRUE(Verify().report.Whole());
    EXPECT_FALSE(fs::exists(VerifiedPackagePath(dir)));
}

TEST_F(InstallRepairTest, APackageThatIsNotTheGameChangesNothing) {
    DamageThreeFiles();
    const VerificationReport found = Verify().report;
    const std::string program = ReadFile(dir / base / exe);
    const std::string settings = ReadFile(dir / base / toml);
    // The same size, one byte different: only the digest can tell.
    std::string served = ReadFile(testing::InstallFixture("flagship.zip"));
    // Flipping one bit keeps the length the same. The entry still holds the digest of the original
    // package, taken in SetUp.
    served[served.size() / 3] ^= 0x01;
    site.Put("flagship.zip", served);

    EXPECT_EQ(Repair(found), static_cast<int>(GameInstallFailure::DownloadFailed));
    // The files must still hold their damaged contents, which shows that the repair touched
    // nothing before the package had passed its check.
    EXPECT_EQ(ReadFile(dir / base / exe), program);
    EXPECT_EQ(ReadFile(dir / base / toml), settings);
    EXPECT_FALSE(fs::exists(dir / base / data.parent_path()));
    EXPECT_TRUE(WorkFolders(dir.parent_path()).empty());
    EXPECT_FALSE(fs::exists(VerifiedPackagePath(dir)));
    const VerificationResult again = Verify();
    EXPECT_EQ(again.report.damaged, found.damaged);
    EXPECT_EQ(again.report.missing, found.missing);
}

// What the record cannot vouch for is refused before anything is fetched.
TEST_F(InstallRepairTest, RepairsTheRecordCannotDescribeAreRefusedWithoutARequest) {
    DamageThreeFiles();
    const VerificationReport found = Verify().report;
    const InstallRecord whole = record;
    const std::size_t requests = site.AllRequests().size();
    struct Case {
        const char* name;
        std::function<void(InstallRecord&, VerificationReport&)> change;
        GameInstallFailure failure;
    };
    // Each case breaks one link between record, report and package. The path that leaves the
    // folder is added to both record and report, so it cannot be refused merely for being
    // unlisted.
    const Case cases[] = {
        {"no file list", [](InstallRecord& r, VerificationReport&) { r.manifestKnown = false; },
         GameInstallFailure::FinishFailed},
        {"another package's record",
         [](InstallRecord& r, VerificationReport&) { r.game.sha256 = std::wstring(64, L'0'); },
         GameInstallFailure::FinishFailed},
        {"a file the record does not list",
         [](InstallRecord&, VerificationReport& v) {
             v.missing.push_back((base / L"saves" / L"partida.sav").wstring());
         },
         GameInstallFailure::FinishFailed},
        {"a path leaving the folder",
         [](InstallRecord& r, VerificationReport& v) {
             r.files.push_back({L"..\\fuera.dll", 1, 0});
             v.missing.push_back(L"..\\fuera.dll");
         },
         GameInstallFailure::FinishFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Repair reads the fixture's record, so the previous case's change has to be undone before
        // the next one is applied.
        record = whole;
        VerificationReport asked = found;
        c.change(record, asked);
        EXPECT_EQ(Repair(asked), static_cast<int>(c.failure));
    }
    record = whole;
    fs::path installed = dir;
    // The record is whole again at this point, which leaves the missing folder as the only reason
    // to refuse.
    dir = root / L"no-existe";
    EXPECT_EQ(Repair(found), static_cast<int>(GameInstallFailure::FolderUnavailable));
    dir = installed;
    EXPECT_EQ(site.AllRequests().size(), requests);
    // Statuses pile up over all five attempts, so this one check shows that none of them reported
    // progress.
    EXPECT_TRUE(statuses.empty());
    const VerificationResult again = Verify();
    EXPECT_EQ(again.report.damaged, found.damaged);
    EXPECT_EQ(again.report.missing, found.missing);
}

TEST_F(InstallRepairTest, ALockHeldByAnotherRunRefusesTheRepair) {
    DamageThreeFiles();
    // A share mode of 0 makes any other attempt to open the lock file fail while this handle is
    // open. The handle closes itself when the test ends.
    const UniqueKernelHandle held(CreateFileW(InstallLockPath(dir).c_str(),
                                              GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    EXPECT_EQ(Repair(Verify().report), static_cast<int>(GameInstallFailure::InstallLocked));
    EXPECT_FALSE(fs::exists(dir / base / data));
}

// A link where a file belongs is replaced itself, what it points at untouched; a link where a
// folder belongs stops the repair before anything is written through it.
TEST_F(InstallRepairTest, LinksInTheGameAreNeverWrittenThrough) {
    TempDir elsewhere;
    WriteFile(elsewhere / L"ajeno.toml", "de otro");
    fs::create_directories(elsewhere / L"carpeta");
    fs::remove(dir / base / toml);
    const testing::UnixSymlink fileLink(elsewhere / L"ajeno.toml", dir / base / toml);
    ASSERT_TRUE(fileLink.made());

    const VerificationReport found = Verify().report;
    // The link counts as damaged and not as missing, although the file it leads to exists and can
    // be read.
    EXPECT_EQ(found.damaged, Paths{(base / toml).wstring()});
    ASSERT_EQ(Repair(found), InstallStatus::Installed);
    EXPECT_TRUE(Verify().report.Whole());
    EXPECT_EQ(ReadFile(elsewhere / L"ajeno.toml"), "de otro");

    fs::remove_all(dir / base / data.parent_path());
    const testing::UnixSymlink folderLink(elsewhere / L"carpeta", dir / base / data.parent_path());
    ASSERT_TRUE(folderLink.made());
    const VerificationReport throughLink = Verify().report;
    // Verification looks through the folder link and finds no data file there, so the report alone
    // does not reveal the link. The repair has to notice it when putting the file back.
    EXPECT_EQ(throughLink.missing, Paths{(base / data).wstring()});
    EXPECT_EQ(Repair(throughLink), static_cast<int>(GameInstallFailure::FinishFailed));
    EXPECT_TRUE(fs::is_empty(elsewhere / L"carpeta"));
    // The work folder is removed after a failed repair too, not only after a successful one.
    EXPECT_TRUE(WorkFolders(dir.parent_path()).empty());
}

}  // namespace
}  // namespace talvoren
