// The package directory reader over archives from real writers and archives built byte by
// byte, damaged, hostile or past the 32-bit limits.
#include "install/zip_directory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "common/crc32.h"
#include "common/text_encoding.h"
#include "install/zip_builder.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;
using testing::ZipBuilder;

// An archive in memory; reads outside it fail, and every read is counted.
struct MemoryFile {
    std::string bytes;
    std::uint64_t bytesRead = 0;

    // The offset is compared first so that the subtraction cannot wrap: with 100 bytes, a read of
    // 20 at offset 90 fails because 10 are left. A refused read is counted too.
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) {
        bytesRead += size;
        if (offset > bytes.size() || bytes.size() - offset < size) return false;
        std::memcpy(buffer, bytes.data() + offset, size);
        return true;
    }
};

// Hands the reader the true length of the bytes; tests that need the read count build their own
// MemoryFile instead.
std::optional<std::vector<ZipDirectoryMember>> Read(const std::string& bytes) {
    MemoryFile file{bytes};
    return ReadZipDirectory(ReaderOver(file), bytes.size());
}

// Made by tools/prefix.d/21-zip-fixtures.sh with Info-ZIP's zip and Python's zipfile.
fs::path Fixture(const wchar_t* name) {
    // The fixtures lie beside the folder of the test binaries, not inside it.
    return testing::BinaryDir().parent_path() / L"test-fixtures" / L"zip" / name;
}

TEST(ZipDirectoryTest, ReadsNamesSizesChecksumsAndFolders) {
    // The comment holds the signature of an end record, closer to the end of the file than the
    // real one, so a search from the end meets the false one first and has to go on. The last
    // member has no UTF-8 flag, which is accepted because its name is plain ASCII.
    const std::string archive = ZipBuilder()
                                    .Add("bin/", "")
                                    .Add("bin/game.exe", "MZ game")
                                    .Add("datos/canción ñandú.ogg", std::string(4099, 'o'))
                                    .Add("LEEME.TXT", "ascii name without the flag", 0)
                                    .Comment("a comment with PK\x05\x06 inside")
                                    .Build();
    const auto members = Read(archive);
    ASSERT_TRUE(members.has_value());
    ASSERT_EQ(members->size(), 4u);
    EXPECT_EQ((*members)[0].name, "bin/");
    EXPECT_TRUE((*members)[0].isFolder);
    EXPECT_EQ((*members)[1].name, "bin/game.exe");
    EXPECT_EQ((*members)[1].size, 7u);
    EXPECT_EQ((*members)[1].crc32, Crc32Of("MZ game"));
    EXPECT_FALSE((*members)[1].isFolder);
    EXPECT_EQ((*members)[2].name, "datos/canción ñandú.ogg");
    EXPECT_EQ((*members)[2].size, 4099u);
    EXPECT_EQ((*members)[3].name, "LEEME.TXT");

    // The folder entry yields no file, so four members become three files. Their order stays and
    // the slashes turn into backslashes.
    const auto files = ManifestFromZip(*members);
    ASSERT_TRUE(files.has_value());
    ASSERT_EQ(files->size(), 3u);
    EXPECT_EQ((*files)[0].path, L"bin\\game.exe");
    EXPECT_EQ((*files)[0].size, 7u);
    EXPECT_EQ((*files)[0].crc32, Crc32Of("MZ game"));
    EXPECT_EQ((*files)[1].path, L"datos\\canción ñandú.ogg");
    EXPECT_EQ((*files)[2].path, L"LEEME.TXT");
}

// What each writer's archive lists is exactly the folder it was made from: every file's path,
// size and CRC-32 of its bytes on disk.
TEST(ZipDirectoryTest, ArchivesOfRealWritersListTheirSourceFolder) {
    struct Case {
        const wchar_t* archive;
        const wchar_t* source;
    };
    const Case cases[] = {
        {L"tree-python.zip", L"tree"},
        {L"tree-python-stream.zip", L"tree"},  // data descriptors, ZIP64 local headers
        {L"tree-ascii-zip.zip", L"tree-ascii"},
        {L"tree-ascii-zip64.zip", L"tree-ascii"},  // ZIP64 extra fields and end records
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fs::path(c.archive).string());
        // Keyed by path, so the order in which the disk or the archive lists the files does not
        // matter to the comparison.
        std::map<std::wstring, std::pair<std::uint64_t, std::uint32_t>> expected;
        const fs::path source = Fixture(c.source);
        for (const auto& item : fs::recursive_directory_iterator(source)) {
            // Folders are left out here because the manifest has no entries for them either.
            if (!item.is_regular_file()) continue;
            const std::string bytes = testing::ReadFile(item.path());
            expected[item.path().lexically_relative(source).wstring()] = {bytes.size(),
                                                                            Crc32Of(bytes)};
        }
        // Without this, an empty source folder would match an archive that lists nothing.
        ASSERT_GE(expected.size(), 4u);

        // Kept in a variable rather than passed through Read, because its byte count is checked at
        // the end.
        MemoryFile file{testing::ReadFile(Fixture(c.archive))};
        const auto members = ReadZipDirectory(ReaderOver(file), file.bytes.size());
        ASSERT_TRUE(members.has_value());
        const auto files = ManifestFromZip(*members);
        ASSERT_TRUE(files.has_value());
        std::map<std::wstring, std::pair<std::uint64_t, std::uint32_t>> listed;
        for (const InstalledFile& f : *files) listed[f.path] = {f.size, f.crc32};
        EXPECT_EQ(listed, expected);
        // Only the end of the file and the directory are read, never the members' data.
        EXPECT_LT(file.bytesRead, 70000u + file.bytes.size() / 100);
    }
}

TEST(ZipDirectoryTest, Zip64RecordsCarrySizesPastFourGiB) {
    // In hexadecimal 0x140000000, one digit too many for 32 bits: a reader that cut it short would
    // report 1 GiB.
    const std::uint64_t huge = 5368709120;  // 5 GiB, claimed over a few stored bytes
    // The directory gives ten packed bytes and an unpacked size of 5 GiB for a stored member; the
    // reader passes on the claim without comparing the two.
    ZipBuilder::Member big{"datos/enorme.bin", "0123456789", 0x0800, 0x12345678, huge, true};
    const std::string archive =
        ZipBuilder().Add("bin/game.exe", "MZ").Add(big).Zip64End().Build();
    const auto members = Read(archive);
    ASSERT_TRUE(members.has_value());
    ASSERT_EQ(members->size(), 2u);
    EXPECT_EQ((*members)[1].size, huge);
    EXPECT_EQ((*members)[1].crc32, 0x12345678u);
    // A member with ordinary 32-bit fields reads correctly beside one with a ZIP64 extra field.
    EXPECT_EQ((*members)[0].size, 2u);

    // A saturated end record without the ZIP64 records it needs, and a saturated size without
    // its extra field.
    std::string noRecords = ZipBuilder().Add("a.txt", "a").Build();
    // An end record without a comment is 22 bytes long, so it starts that far from the end.
    const std::size_t end = noRecords.size() - 22;
    // Bytes 8 to 11 are the two record counts. At 0xFFFF they say that the real count is in a
    // ZIP64 end record, and this archive has none.
    std::memset(&noRecords[end + 8], 0xFF, 4);
    EXPECT_FALSE(Read(noRecords).has_value());
    std::string noExtra = ZipBuilder().Add("a.txt", "a").Build();
    const std::size_t record = noExtra.find("PK\x01\x02");
    // Offset 24 of a directory record is the unpacked size. At 0xFFFFFFFF it refers to an extra
    // field, and this record has none.
    std::memset(&noExtra[record + 24], 0xFF, 4);
    EXPECT_FALSE(Read(noExtra).has_value());
}

// Byte patches of a good archive: each one alone makes the directory unreadable.
TEST(ZipDirectoryTest, DamagedOrImplausibleDirectoriesAreRefused) {
    const std::string good = ZipBuilder().Add("bin/game.exe", "MZ game").Add("a.txt", "a").Build();
    // Shows that the archive is readable before a patch, so a refusal below comes from the change
    // made to it.
    ASSERT_TRUE(Read(good).has_value());
    const std::size_t directory = good.find("PK\x01\x02");
    // The search starts one byte further on, or it would find the first record again.
    const std::size_t second = good.find("PK\x01\x02", directory + 1);
    const std::size_t end = good.size() - 22;
    // Overwrites in place, so the length of the archive and the offsets inside it stay as they
    // were. The patches need the sv suffix: as plain literals they would end at their first zero
    // byte.
    auto patched = [&](std::size_t at, std::string_view bytes) {
        std::string copy = good;
        copy.replace(at, bytes.size(), bytes);
        return copy;
    };
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Unpatched, the members fill bytes 0 to 84, the directory 85 to 193, and the end record
    // starts at 194. A directory size of 255 would thus reach byte 340, beyond the end record. The
    // second member's header is at 49, so 255 bytes of data would run past 85. An extra length of
    // 4 on the first record takes in the signature of the second, which read as a block claims 513
    // bytes. The last four archives are whole but have names that cannot be decoded reliably.
    const Case cases[] = {
        {"empty file", ""},
        {"plain text", std::string(200, 'x')},
        {"last byte cut", good.substr(0, good.size() - 1)},
        {"directory cut short", good.substr(0, directory + 10) + good.substr(end)},
        {"garbled record signature", patched(second, "PK\x01\x03"sv)},
        {"name running past the directory", patched(second + 28, "\xFF\x00"sv)},
        {"extra field running past the directory", patched(second + 30, "\x40\x00"sv)},
        {"extra field shorter than the block it holds", patched(directory + 30, "\x04\x00"sv)},
        {"more records claimed than present", patched(end + 8, "\x03\x00\x03\x00"sv)},
        {"fewer records claimed than present", patched(end + 8, "\x01\x00\x01\x00"sv)},
        {"records on another disk", patched(end + 4, "\x01\x00"sv)},
        {"directory offset past the file", patched(end + 16, "\xFF\xFF\xFF\x7F"sv)},
        {"directory size past its end record", patched(end + 12, "\xFF\x00\x00\x00"sv)},
        {"member header past the directory", patched(second + 42, "\xFF\xFF\x00\x00"sv)},
        {"member data running into the directory", patched(second + 20, "\xFF\x00\x00\x00"sv)},
        {"member on another disk", patched(second + 34, "\x01\x00"sv)},
        {"empty name", patched(second + 28, "\x00\x00"sv)},
        {"comment length past the end", patched(end + 20, "\x05\x00"sv)},
        {"code page name without the UTF-8 flag",
         ZipBuilder().Add("caf\x82.txt", "x", 0).Build()},
        {"flagged name that is not UTF-8", ZipBuilder().Add("caf\xC3.txt", "x").Build()},
        {"flagged name with an overlong form", ZipBuilder().Add("\xC0\xAF.txt", "x").Build()},
        {"flagged name with a surrogate", ZipBuilder().Add("\xED\xA0\x80.txt", "x").Build()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Read(c.bytes).has_value());
    }
}

// A file of any size whose last bytes are an end record; the rest reads as zeros, and a test
// fails when more is read than allowed.
struct SparseFile {
    // Lets a test claim a file of 200 MB while it holds no more than the tail in memory.
    std::uint64_t size = 0;
    std::string tail;
    std::uint64_t allowed = 0;
    std::uint64_t bytesRead = 0;

    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t length) {
        // Counted before the limit is tested. The refused read alone would also make the reader
        // give up, so the tests look at this count to tell an early refusal from a failed large
        // read.
        bytesRead += length;
        if (bytesRead > allowed || offset > size || size - offset < length) return false;
        auto* out = static_cast<char*>(buffer);
        // The tail must not be longer than the file, or this would wrap.
        const std::uint64_t tailStart = size - tail.size();
        for (std::size_t i = 0; i < length; ++i) {
            const std::uint64_t at = offset + i;
            out[i] = at >= tailStart ? tail[static_cast<std::size_t>(at - tailStart)] : '\0';
        }
        return true;
    }
};

// Builds the 22 bytes in little-endian order: 8 of signature and disk numbers, the count twice,
// size and offset, then a comment length of zero. A count of 10 becomes 0A 00 0A 00.
std::string EndRecord(std::uint16_t count, std::uint32_t size, std::uint32_t offset) {
    // The explicit length keeps the four zero bytes, which would otherwise end the string.
    std::string end("PK\x05\x06\0\0\0\0", 8);
    for (const std::uint16_t v : {count, count}) end += {static_cast<char>(v), static_cast<char>(v >> 8)};
    for (const std::uint32_t v : {size, offset}) {
        for (int k = 0; k < 4; ++k) end += static_cast<char>(v >> (8 * k));
    }
    return end + std::string(2, '\0');
}

TEST(ZipDirectoryTest, BoundsAreCheckedBeforeAnythingLargeIsRead) {
    const std::uint64_t fileSize = 200000000;
    // A directory of 65 MiB that ends right at its end record.
    const std::uint32_t tooLarge = 68157440;
    // The offset comes to 131842538, so directory and end record meet exactly and the size is the
    // one thing left to object to.
    SparseFile large{fileSize, EndRecord(10, tooLarge, static_cast<std::uint32_t>(fileSize - 22 - tooLarge)), 70000};
    EXPECT_FALSE(ReadZipDirectory(ReaderOver(large), large.size).has_value());
    EXPECT_LE(large.bytesRead, 70000u);

    // More records than an install may hold, through the ZIP64 end record.
    std::string zip64Tail;
    // Appends the lowest bytes of the value, least significant first.
    auto put = [&](std::uint64_t v, int bytes) {
        for (int k = 0; k < bytes; ++k) zip64Tail += static_cast<char>(v >> (8 * k));
    };
    const std::uint64_t count = installRecordMaxFiles + 1;
    // A directory record takes at least 46 bytes, so the size is large enough for the claimed
    // count and does not contradict it.
    const std::uint64_t size = count * 46 + 100;
    // The three closing records take 56, 20 and 22 bytes, which puts the first of them at
    // 199999902. The field value 44 below is 56 less the 12 bytes of signature and size field.
    const std::uint64_t recordAt = fileSize - 22 - 20 - 56;
    put(0x06064B50, 4), put(44, 8), put(45, 2), put(45, 2), put(0, 4), put(0, 4);
    put(count, 8), put(count, 8), put(size, 8), put(recordAt - size, 8);
    put(0x07064B50, 4), put(0, 4), put(recordAt, 8), put(1, 4);
    // The saturated fields send the reader to the ZIP64 record for the real values.
    zip64Tail += EndRecord(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    SparseFile many{fileSize, zip64Tail, 70000};
    EXPECT_FALSE(ReadZipDirectory(ReaderOver(many), many.size).has_value());
    EXPECT_LE(many.bytesRead, 70000u);
}

TEST(ZipDirectoryTest, ManifestRefusesAnyUnsafeOrDoubledName) {
    struct Case {
        const char* name;
        std::vector<std::string> names;
        bool safe;
    };
    // One bad name refuses the whole list, not just its own entry. Folder entries give no file but
    // are still checked, as "../" shows. Paths are compared without regard to case, because
    // Windows would unpack Data/A.txt and data/a.TXT onto the same file.
    const Case cases[] = {
        {"plain names, a folder entry, the root entry", {"./", "bin/", "bin/a.exe", "b c.txt"}, true},
        {"a leading ./ is dropped", {"./bin/a.exe"}, true},
        {"backslashes read as separators", {"bin\\a.exe"}, true},
        {"parent", {"../a.txt"}, false},
        {"parent inside", {"bin/../../a.txt"}, false},
        {"parent behind a backslash", {"bin\\..\\..\\a.txt"}, false},
        {"parent as a folder entry", {"../"}, false},
        {"absolute", {"/a.txt"}, false},
        {"drive", {"C:/a.txt"}, false},
        {"stream", {"a.txt:hidden"}, false},
        {"empty component", {"bin//a.txt"}, false},
        {"dot component", {"bin/./a.txt"}, false},
        {"device name", {"bin/con.txt"}, false},
        {"device folder", {"LPT1/a.txt"}, false},
        {"trailing dot", {"a.txt."}, false},
        {"trailing space", {"a.txt "}, false},
        {"control character", {"a\x01.txt"}, false},
        {"two files on one path", {"Data/A.txt", "data/a.TXT"}, false},
        {"one file twice", {"a.txt", "./a.txt"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ZipDirectoryMember> members;
        for (const std::string& name : c.names) {
            // Size 1 and checksum 2 are fillers, since the outcome depends on the names; the
            // folder mark follows the trailing slash.
            members.push_back({name, 1, 2, name.ends_with('/')});
        }
        EXPECT_EQ(ManifestFromZip(members).has_value(), c.safe);
    }
}

}  // namespace
}  // namespace talvoren
