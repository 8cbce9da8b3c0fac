// Checking an installed game's files against its record: real files and folders, Unix links
// made through Wine, files large enough to be checked in several pieces on several threads.
#include "install/file_verification.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/crc32.h"
#include "common/unique_handle.h"
#include "support/https_test_server.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
using Paths = std::vector<std::wstring>;

// A game folder written by hand and the record of what it holds.
class FileVerificationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Record paths come with either separator; the report always says "\".
        Add(L"bin/game.exe", "MZ juego de prueba");
        Add(L"data\\level.bin", testing::PackageBytes(300000, 7));
        // Two whole pieces and a short one: the pieces' CRCs are joined.
        Add(L"data/big.bin", testing::PackageBytes(2 * verificationPieceBytes + 777, 9));
        Add(L"vacío.txt", "");
        WriteFile(dir / L".talvo-install", "TALVOREN-INSTALL-1\n");
        WriteFile(dir / L".talvo-ready", "");
    }

    void Add(const std::wstring& path, const std::string& bytes) {
        WriteFile(dir / WindowsSeparators(path), bytes);
        record.files.push_back({path, bytes.size(), Crc32Of(bytes)});
    }

    VerificationResult Verify() { return VerifyInstalledFiles(dir, record, cancel, Observe()); }

    VerificationProgress Observe() {
        return [this](std::uint64_t done, std::uint64_t total) {
            if (!seen.empty()) {
                EXPECT_GE(done, seen.back().first) << "progress went backwards";
            }
            seen.emplace_back(done, total);
        };
    }

    std::uint64_t ListedBytes() const {
        std::uint64_t total = 0;
        for (const InstalledFile& file : record.files) total += file.size;
        return total;
    }

    TempDir root;
    const fs::path dir = root / L"juego";
    InstallRecord record{.manifestKnown = true};
    std::atomic<bool> cancel{false};
    std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
};

void FlipByte(const fs::path& file, std::size_t at) {
    std::string bytes = ReadFile(file);
    ASSERT_LT(at, bytes.size());
    bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
    WriteFile(file, bytes);
}

TEST_F(FileVerificationTest, UntouchedFolderIsWholeAndEveryByteIsCounted) {
    const VerificationResult result = Verify();
    ASSERT_EQ(result.outcome, VerificationOutcome::Done);
    EXPECT_TRUE(result.report.Whole());
    EXPECT_EQ(result.report.damaged, Paths{});
    EXPECT_EQ(result.report.missing, Paths{});
    EXPECT_EQ(result.report.extra, Paths{});  // the record and the ready marker are not extra
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), std::make_pair(ListedBytes(), ListedBytes()));
}

TEST_F(FileVerificationTest, EachKindOfDamageIsFoundAndNothingIsChanged) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& dir)> change;
        Paths damaged, missing, extra;
    };
    const std::string level = ReadFile(dir / L"data" / L"level.bin");
    const Case cases[] = {
        {"a flipped byte", [](const fs::path& d) { FlipByte(d / L"data" / L"level.bin", 150000); },
         {L"data\\level.bin"}, {}, {}},
        {"a flipped byte in the last piece of a large file",
         [](const fs::path& d) {
             FlipByte(d / L"data" / L"big.bin", 2 * verificationPieceBytes + 700);
         },
         {L"data\\big.bin"}, {}, {}},
        {"a flipped byte in its first piece",
         [](const fs::path& d) { FlipByte(d / L"data" / L"big.bin", 3); },
         {L"data\\big.bin"}, {}, {}},
        {"a truncated file",
         [](const fs::path& d) { fs::resize_file(d / L"bin" / L"game.exe", 5); },
         {L"bin\\game.exe"}, {}, {}},
        {"a longer file", [](const fs::path& d) { WriteFile(d / L"vacío.txt", "x"); },
         {L"vacío.txt"}, {}, {}},
        {"a missing file", [](const fs::path& d) { fs::remove(d / L"data" / L"level.bin"); },
         {}, {L"data\\level.bin"}, {}},
        {"a missing folder", [](const fs::path& d) { fs::remove_all(d / L"bin"); },
         {}, {L"bin\\game.exe"}, {}},
        {"a folder in a file's place",
         [](const fs::path& d) {
             fs::remove(d / L"vacío.txt");
             WriteFile(d / L"vacío.txt" / L"dentro.txt", "y");
         },
         {L"vacío.txt"}, {}, {L"vacío.txt\\dentro.txt"}},
        {"extra files, sorted",
         [](const fs::path& d) {
             WriteFile(d / L"saves" / L"partida.sav", "progreso");
             WriteFile(d / L"ajustes.ini", "volumen=3");
             WriteFile(d / L"bin" / L".talvo-ready", "");  // the marker counts only at the top
         },
         {}, {}, {L"ajustes.ini", L"bin\\.talvo-ready", L"saves\\partida.sav"}},
        {"everything at once",
         [](const fs::path& d) {
             FlipByte(d / L"bin" / L"game.exe", 0);
             fs::remove(d / L"data" / L"big.bin");
             WriteFile(d / L"data" / L"mod.pak", "mod");
         },
         {L"bin\\game.exe"}, {L"data\\big.bin"}, {L"data\\mod.pak"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        record.files.clear();
        seen.clear();
        SetUp();
        c.change(dir);
        const auto before = testing::CountFiles(dir);
        const VerificationResult result = Verify();
        ASSERT_EQ(result.outcome, VerificationOutcome::Done);
        EXPECT_EQ(result.report.damaged, c.damaged);
        EXPECT_EQ(result.report.missing, c.missing);
        EXPECT_EQ(result.report.extra, c.extra);
        EXPECT_EQ(result.report.Whole(), c.damaged.empty() && c.missing.empty());
        // Reported, never deleted or mended.
        EXPECT_EQ(testing::CountFiles(dir), before);
        for (const std::wstring& extra : c.extra) EXPECT_TRUE(fs::exists(dir / extra));
    }
    EXPECT_EQ(ReadFile(dir / L"data" / L"level.bin"), level);
}

// Wine shows a Unix link to a file as a plain file and one to a folder as a reparse point: both
// are caught, and neither is read through, though what they point at matches the record.
TEST_F(FileVerificationTest, LinksAreNeverFollowed) {
    TempDir elsewhere;
    fs::copy_file(dir / L"data" / L"level.bin", elsewhere / L"level.bin");
    fs::create_directories(elsewhere / L"bin");
    fs::copy_file(dir / L"bin" / L"game.exe", elsewhere / L"bin" / L"game.exe");
    WriteFile(elsewhere / L"bin" / L"ajeno.txt", "not the game's");
    fs::remove(dir / L"data" / L"level.bin");
    fs::remove_all(dir / L"bin");
    const testing::UnixSymlink fileLink(elsewhere / L"level.bin", dir / L"data" / L"level.bin");
    const testing::UnixSymlink folderLink(elsewhere / L"bin", dir / L"bin");
    ASSERT_TRUE(fileLink.made());
    ASSERT_TRUE(folderLink.made());

    const VerificationResult result = Verify();
    ASSERT_EQ(result.outcome, VerificationOutcome::Done);
    EXPECT_EQ(result.report.damaged, (Paths{L"bin\\game.exe", L"data\\level.bin"}));
    EXPECT_EQ(result.report.missing, Paths{});
    // The folder link is reported itself and never entered: nothing of what it points at.
    EXPECT_EQ(result.report.extra, Paths{L"bin"});
}

TEST_F(FileVerificationTest, RecordPathsLeavingTheFolderAreRefusedBeforeAnythingIsRead) {
    WriteFile(root / L"secreto.bin", "fuera");
    const std::wstring refused[] = {
        L"..\\secreto.bin", L"data/../../secreto.bin", L"C:\\secreto.bin", L"\\secreto.bin",
        L"bin\\game.exe:oculto", L"data\\.\\level.bin", L"", L"bin\\\\game.exe",
    };
    const InstallRecord whole = record;
    for (const std::wstring& path : refused) {
        SCOPED_TRACE(::testing::PrintToString(path));
        record = whole;
        record.files.push_back({path, 5, Crc32Of("fuera")});
        seen.clear();
        const VerificationResult result = Verify();
        EXPECT_EQ(result.outcome, VerificationOutcome::Unavailable);
        EXPECT_TRUE(result.report.damaged.empty() && result.report.missing.empty() &&
                    result.report.extra.empty());
        EXPECT_TRUE(seen.empty()) << "files were read";
    }
}

TEST_F(FileVerificationTest, UnknownFileListIsUnavailableAndAMissingFolderFailed) {
    record.manifestKnown = false;
    EXPECT_EQ(Verify().outcome, VerificationOutcome::Unavailable);
    record.manifestKnown = true;
    EXPECT_EQ(VerifyInstalledFiles(root / L"otro", record, cancel).outcome,
              VerificationOutcome::Failed);
    // An install folder that is itself a link is not read either.
    const testing::UnixSymlink linked(dir, root / L"enlazado");
    ASSERT_TRUE(linked.made());
    EXPECT_EQ(VerifyInstalledFiles(root / L"enlazado", record, cancel).outcome,
              VerificationOutcome::Failed);
    EXPECT_EQ(VerifyInstalledFiles(dir, record, cancel).outcome, VerificationOutcome::Done);
}

TEST_F(FileVerificationTest, CancelEndsTheCheck) {
    cancel = true;
    EXPECT_EQ(Verify().outcome, VerificationOutcome::Cancelled);
    EXPECT_TRUE(seen.empty());

    // Asked at the first report, while the files are read.
    cancel = false;
    const VerificationResult result =
        VerifyInstalledFiles(dir, record, cancel, [&](std::uint64_t done, std::uint64_t total) {
            seen.emplace_back(done, total);
            cancel = true;
        });
    EXPECT_EQ(result.outcome, VerificationOutcome::Cancelled);
    EXPECT_TRUE(result.report.damaged.empty() && result.report.missing.empty());
    EXPECT_EQ(seen.size(), 1u);  // no report after the cancel, and no final one
}

// The same check serves a repair: only the listed files, no walk for extra ones.
TEST_F(FileVerificationTest, ListedFilesOnly) {
    WriteFile(dir / L"ajustes.ini", "volumen=3");
    FlipByte(dir / L"bin" / L"game.exe", 1);
    const std::vector<InstalledFile> some(record.files.begin(), record.files.begin() + 2);
    const VerificationResult result = VerifyListedFiles(dir, some, cancel);
    ASSERT_EQ(result.outcome, VerificationOutcome::Done);
    EXPECT_EQ(result.report.damaged, Paths{L"bin\\game.exe"});
    EXPECT_EQ(result.report.extra, Paths{});

    // A size no file has (the record is read from the disk) is damage, not a plan of pieces.
    const std::vector<InstalledFile> huge{{L"data\\level.bin", std::uint64_t{1} << 60, 0}};
    const VerificationResult lying = VerifyListedFiles(dir, huge, cancel);
    ASSERT_EQ(lying.outcome, VerificationOutcome::Done);
    EXPECT_EQ(lying.report.damaged, Paths{L"data\\level.bin"});
}

}  // namespace
}  // namespace talvoren
