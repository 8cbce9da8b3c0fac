/*
 * Checks how content of one game title is recognised, from raw executable headers up through disc
 * images, path names, game folders and a text file that names such a folder. Most tests build
 * valid content from a fixture spec, spoil or move a detail of it, and compare the verdict with a
 * table. The in-memory tests pass a stream or sparse image through ReaderOver, so a counting
 * reader can also show which offsets were read and how many bytes. The later tests write real
 * files into temporary folders, and some change the current directory so that relative paths would
 * resolve. Verdicts and read counts are both part of what is tested, so reading more than needed
 * can fail a test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/text_encoding.h"
#include "install/disc_image_reader.h"
#include "install/flagship_content.h"
#include "install/xex_header.h"
#include "support/test_support.h"
#include "xbox-fixtures/fixture_bytes.h"
#include "xbox-fixtures/fixture_files.h"
#include "xbox-fixtures/fuzz_input.h"

namespace talvoren {
namespace {

namespace fs = std::filesystem;
using fixtures::DiscImageSpec;
using fixtures::DiscNode;
using fixtures::SparseImage;
using fixtures::SparseImageReader;
using fixtures::TreeShape;
using fixtures::XexSpec;
using testing::TempDir;

// A title id for the rejection cases. It has to differ from the one MakeXex writes by default, or
// those cases would be accepted.
constexpr std::uint32_t otherTitle = 0x4D5307E6;
constexpr std::uint64_t gib = 1ull << 30;

// Builds a spec in place inside a table row. The parameter is a plain function pointer, so the
// lambdas passed here cannot capture; they may still use otherTitle because it is a
// namespace-scope constant.
XexSpec Xex(void (*adjust)(XexSpec&)) {
    XexSpec spec;
    adjust(spec);
    return spec;
}

// The valid disc from which Disc derives its cases. With the five fillers a000 to a004 the root
// has seven entries, so a balanced tree has a003 on top and default.xex as its right child. Cases
// that break links rely on that order, so changing the number of fillers changes what they test.
DiscImageSpec FlagshipDisc(std::uint64_t partitionStart = 0) {
    DiscImageSpec spec;
    spec.partitionStart = partitionStart;
    spec.root = fixtures::FillerFiles(5);
    spec.root.push_back(fixtures::File("default.xex", fixtures::MakeXex({})));
    spec.root.push_back(fixtures::File("zz-video.wmv", ""));
    return spec;
}

// Returns a pointer into the vector, valid until the vector is changed, or nullptr when no node
// has that exact name. The comparison is case-sensitive. Callers dereference the result at once,
// so they must ask for a name that the spec holds.
DiscNode* FindNode(std::vector<DiscNode>& nodes, const std::string& name) {
    auto found = std::find_if(nodes.begin(), nodes.end(),
                              [&](const DiscNode& node) { return node.name == name; });
    return found == nodes.end() ? nullptr : &*found;
}

// Makes relative paths resolve to a folder where they would name valid content.
class ScopedCurrentDirectory {
public:
    // Saves the old directory before changing it. Tests declare this object after their TempDir,
    // so it is destroyed first and the process has left the folder by the time the TempDir goes.
    explicit ScopedCurrentDirectory(const fs::path& dir) : previous_(fs::current_path()) {
        fs::current_path(dir);
    }
    ~ScopedCurrentDirectory() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

// Turns each wide character into one byte, so "ñ" becomes the single byte 0xF1. That byte at the
// end of a string is not valid UTF-8, which the game-path test depends on.
std::string Latin1(const std::wstring& text) {
    return std::string(text.begin(), text.end());  // every character here is below U+0100
}

// Matches the start of a read, not its range: a read at 0xFFF0 that runs across 0x10000 does not
// count as a read from 0x10000. The tests therefore expect a volume descriptor to be read from its
// exact first byte.
bool ReadFrom(const std::vector<std::pair<std::uint64_t, std::size_t>>& reads,
              std::uint64_t offset) {
    return std::any_of(reads.begin(), reads.end(),
                       [&](const auto& read) { return read.first == offset; });
}

// ---------------------------------------------------------------- XEX2 header

struct XexCase {
    const char* what;
    std::string bytes;
    // Where the executable starts within bytes; nonzero when it is embedded in a larger stream or
    // when the range itself is under test.
    std::uint64_t offset;
    std::optional<std::uint64_t> length;  // default: the rest of the stream
    bool flagship;
};

// Returns an executable with two execution-info entries that disagree, the flagship's being
// second. Accepting it would mean that the search went on after the first entry.
std::string WithSecondExecutionInfo() {
    // The first execution-info entry names another title; a later one names the flagship.
    XexSpec spec;
    spec.optionalHeaderCount = 2;
    spec.titleId = otherTitle;
    std::string bytes = fixtures::MakeXex(spec);
    // The new block goes at the end of the file, so the old size is its offset. It must be taken
    // before the append below.
    const std::uint32_t second = static_cast<std::uint32_t>(bytes.size());
    bytes += std::string(24, '\0');
    // An optional-header entry is a four-byte key followed by a four-byte offset, both big-endian.
    // The casts are required because brace initialisation rejects a narrowing conversion to char.
    const char entry[] = {0x00, 0x04, 0x00, 0x06, static_cast<char>(second >> 24),
                          static_cast<char>(second >> 16), static_cast<char>(second >> 8),
                          static_cast<char>(second)};
    // The header array starts at byte 24 and an entry takes 8 bytes, so the second entry is at 24
    // + 8 = 32. Its previous content is overwritten.
    std::memcpy(bytes.data() + 32, entry, 8);
    const char title[] = {0x3C, 0x61, static_cast<char>(0xA9), static_cast<char>(0xD4)};
    // The title id is 12 bytes into an execution-info block and 4 bytes long, so the block is
    // needed up to its byte 16.
    std::memcpy(bytes.data() + second + 12, title, 4);
    return bytes;
}

TEST(IsFlagshipXex, AcceptsOnlyTheFlagshipTitle) {
    const std::string flagship = fixtures::MakeXex({});
    // This gives 32. The title id then occupies bytes 44 to 47, so a file cut to 48 bytes still
    // passes and one cut to 47 does not.
    const std::uint32_t infoAt = 24 + 8;  // one optional header, block right after it
    const XexCase cases[] = {
        {"flagship", flagship, 0, {}, true},
        {"another title id", fixtures::MakeXex(Xex([](XexSpec& s) { s.titleId = otherTitle; })),
         0, {}, false},
        {"not XEX2", fixtures::MakeXex(Xex([](XexSpec& s) { s.magic = "XEX1"; })), 0, {}, false},
        {"PE file", "MZ" + flagship.substr(2), 0, {}, false},
        {"shorter than the header", flagship.substr(0, 23), 0, {}, false},
        {"1,024 optional headers, execution info last",
         fixtures::MakeXex(Xex([](XexSpec& s) {
             // 1,024 is the highest header count accepted. The entry sits in the last slot, so the
             // search has to go through the whole array to find it.
             s.optionalHeaderCount = 1024;
             s.executionInfoSlot = 1023;
         })),
         0, {}, true},
        {"1,025 optional headers",
         fixtures::MakeXex(Xex([](XexSpec& s) {
             // The entry is in the first slot here, so it would be found at once if the count were
             // not checked beforehand.
             s.optionalHeaderCount = 1025;
             s.executionInfoSlot = 0;
         })),
         0, {}, false},
        {"count claims 1,025 headers",
         fixtures::MakeXex(Xex([](XexSpec& s) { s.declaredHeaderCount = 1025; })), 0, {}, false},
        {"header array longer than the file",
         fixtures::MakeXex(Xex([](XexSpec& s) { s.declaredHeaderCount = 9; })), 0, 24 + 8 * 9 - 1,
         false},
        {"no execution info",
         fixtures::MakeXex(Xex([](XexSpec& s) {
             // Six well-formed entries, none of them execution info: the search must end at the
             // declared count and reject.
             s.optionalHeaderCount = 6;
             s.executionInfoSlot = std::nullopt;
         })),
         0, {}, false},
        {"execution-info offset past the end",
         fixtures::MakeXex(Xex([](XexSpec& s) {
             // The offset is 1 MiB, far beyond the 4,096 bytes given as the length, so there is no
             // title id to read.
             s.executionInfoOffset = 0x00100000;
             s.length = 4096;
         })),
         0, {}, false},
        {"execution-info offset near 2^32",
         fixtures::MakeXex(Xex([](XexSpec& s) {
             // Near the top of the 32-bit range the sum can wrap: 0xFFFFFFF8 + 12 is 4 in 32 bits,
             // and the title id would seem to end at 8, inside the file. The bounds check has to
             // work in wider arithmetic or compare without adding.
             s.executionInfoOffset = 0xFFFFFFF8;
             s.length = 4096;
         })),
         0, {}, false},
        {"title id ends exactly at the end", flagship.substr(0, infoAt + 16), 0, {}, true},
        {"title id one byte past the end", flagship.substr(0, infoAt + 15), 0, {}, false},
        {"only the first execution info counts", WithSecondExecutionInfo(), 0, {}, false},
        {"inside a larger stream", std::string(300, 'Z') + flagship + "tail", 300,
         flagship.size(), true},
        {"length beyond the stream", flagship, 0, flagship.size() + 100, true},
        {"header read comes back short", flagship, flagship.size() - 10, 100, false},
        {"offset and length overflow", flagship, ~0ull - 10, 100, false},
    };
    // The last two rows test the range, not the content. One claims 100 bytes where 10 remain, so
    // the read itself must report failure. The other starts at 2^64 - 11, where adding 100 wraps
    // to 89 and would look like a small valid end.
    for (const XexCase& c : cases) {
        SCOPED_TRACE(c.what);
        const fixtures::MemoryStream stream(c.bytes);
        // The subtraction is unsigned, so a row whose offset lies beyond its bytes must give an
        // explicit length; the default would wrap to a huge number.
        const std::uint64_t length = c.length ? *c.length : c.bytes.size() - c.offset;
        EXPECT_EQ(IsFlagshipXex(ReaderOver(stream), c.offset, length), c.flagship);
    }
}

// Fixes the exact read cost: 24 header bytes, 8 for each entry up to and including execution info,
// and 4 for the title id. Nothing else of the executable may be read.
TEST(IsFlagshipXex, ReadsHeaderArrayUpToExecutionInfoAndFourTitleBytes) {
    XexSpec spec;
    spec.optionalHeaderCount = 1024;
    spec.executionInfoSlot = 1023;
    const std::string bytes = fixtures::MakeXex(spec);
    const SparseImage image{bytes.size(), {{0, bytes}}};
    SparseImageReader reader(image);
    EXPECT_TRUE(IsFlagshipXex(ReaderOver(reader), 0, bytes.size()));
    // With the entry in slot 1023 all 1,024 entries are read: 24 + 8192 + 4 = 8220 bytes.
    EXPECT_EQ(reader.bytesRead, 24u + 8u * 1024 + 4);

    spec.executionInfoSlot = 2;  // the rest of the array is not read
    const std::string early = fixtures::MakeXex(spec);
    const SparseImage earlyImage{early.size(), {{0, early}}};
    SparseImageReader earlyReader(earlyImage);
    EXPECT_TRUE(IsFlagshipXex(ReaderOver(earlyReader), 0, early.size()));
    // Slot 2 is the third entry, so 24 + 24 + 4 = 52 bytes, although the header still declares
    // 1,024 entries. Reading the array in one piece would fail here.
    EXPECT_EQ(earlyReader.bytesRead, 24u + 8u * 3 + 4);
}

// ---------------------------------------------------------------- XDVDFS image

struct DiscCase {
    const char* what;
    DiscImageSpec spec;
    bool flagship;
};

// Gives a case the valid disc at partition 0 with one adjustment, so a rejection can be traced to
// that adjustment. As with Xex, the lambda cannot capture.
DiscImageSpec Disc(void (*adjust)(DiscImageSpec&)) {
    DiscImageSpec spec = FlagshipDisc();
    adjust(spec);
    return spec;
}

// Builds a root in which each entry links to the next, with default.xex after the fillers.
// Reaching it takes fillers + 1 steps, which lets a test set the depth of the search exactly.
DiscImageSpec ChainOfFillers(int fillers) {
    DiscImageSpec spec;
    spec.rootShape = TreeShape::Chain;
    spec.root = fixtures::FillerFiles(fillers);
    spec.root.push_back(fixtures::File("default.xex", fixtures::MakeXex({})));
    return spec;
}

// The search compares names from the top entry, goes left or right by sort order, and judges the
// executable once default.xex is found. Accepted rows cover partition starts, name order and the
// step limit; rejected ones break a link, a bound or the target.
TEST(IsFlagshipDiscImage, WalksTheRootDirectoryTree) {
    const DiscCase cases[] = {
        {"flagship at partition 0", FlagshipDisc(0), true},
        {"flagship at 0x18300000", FlagshipDisc(0x18300000), true},
        {"flagship at 0xFD90000", FlagshipDisc(0xFD90000), true},
        {"flagship at 0x2080000", FlagshipDisc(0x2080000), true},
        {"DEFAULT.XEX in capitals", Disc([](DiscImageSpec& s) {
             FindNode(s.root, "default.xex")->name = "DEFAULT.XEX";
         }),
         true},
        // "[" and "_" sort after letters folded to upper case, before them in lower case: the
        // top entry "[x]" sends the search left to "default.xex".
        {"names folded to upper case", Disc([](DiscImageSpec& s) {
             // In upper case "D" is 0x44 and sorts before "[" at 0x5B; in lower case "d" is 0x64
             // and sorts after it. A search that compared in lower case would go right and miss
             // the file.
             s.root = {fixtures::File("a", ""), fixtures::File("[x]", ""),
                       fixtures::File("_cache", ""),
                       fixtures::File("default.xex", fixtures::MakeXex({}))};
         }),
         true},
        // "default.xex.bak" is the tree's top; the shorter name sorts before it.
        {"a longer name starting with default.xex", Disc([](DiscImageSpec& s) {
             // The longer name holds content that is no executable, so a comparison that stopped
             // after eleven characters would pick the wrong entry and reject the disc.
             s.root = {fixtures::File("default.xex.bak", "not an executable"),
                       fixtures::File("default.xex", fixtures::MakeXex({})),
                       fixtures::File("zz", "")};
         }),
         true},
        {"another title", Disc([](DiscImageSpec& s) {
             FindNode(s.root, "default.xex")->content =
                 fixtures::MakeXex(Xex([](XexSpec& x) { x.titleId = otherTitle; }));
         }),
         false},
        {"no default.xex", Disc([](DiscImageSpec& s) {
             FindNode(s.root, "default.xex")->name = "default.xbe";
         }),
         false},
        {"default.xex in a subfolder", Disc([](DiscImageSpec& s) {
             // The subfolder holds a valid executable, so a search that descended into folders
             // would accept this disc.
             s.root = {fixtures::File("a", ""),
                       fixtures::Folder("media", {fixtures::File("default.xex",
                                                                 fixtures::MakeXex({}))})};
         }),
         false},
        {"default.xex is a directory", Disc([](DiscImageSpec& s) {
             // The name matches, but the entry is a folder. The valid file inside has the same
             // name, which must not help.
             s.root = {fixtures::Folder("default.xex", {fixtures::File("default.xex",
                                                                       fixtures::MakeXex({}))})};
         }),
         false},
        {"child link 0xFFFF", Disc([](DiscImageSpec& s) {
             s.rootShape = TreeShape::Chain;
             // a004 is the last filler, and in a chain its right link is the sole way to
             // default.xex. Replacing it leaves a valid executable that cannot be reached.
             FindNode(s.root, "a004")->rightLink = 0xFFFF;
         }),
         false},
        {"child link 0", Disc([](DiscImageSpec& s) {
             s.rootShape = TreeShape::Chain;
             FindNode(s.root, "a004")->rightLink = 0;
         }),
         false},
        {"child link outside the directory", Disc([](DiscImageSpec& s) {
             // Links count units of 4 bytes, so 0x2000 means byte 32768, beyond this small
             // directory. The search needs this very link, as default.xex sorts after a003.
             FindNode(s.root, "a003")->rightLink = 0x2000;  // a003 is the tree's top
         }),
         false},
        {"a link that loops", Disc([](DiscImageSpec& s) {
             s.rootShape = TreeShape::Chain;
             // An entry has 14 fixed bytes and a 4-letter name, 18 in all, padded to 20. The
             // second entry is thus at byte 20, which is link 5. The search would circle through
             // a001, a002 and a003 without end if steps were not limited.
             FindNode(s.root, "a003")->rightLink = 20 / 4;  // back to a001, the second entry
         }),
         false},
        {"found in the 64th step", ChainOfFillers(63), true},
        {"needs a 65th step", ChainOfFillers(64), false},
        {"entry without a name", Disc([](DiscImageSpec& s) {
             s.rootShape = TreeShape::Chain;
             // The nameless entry sorts first and so is the start of the chain. It rejects the
             // disc although a valid default.xex follows.
             s.root = {fixtures::File("", ""), fixtures::File("default.xex", fixtures::MakeXex({}))};
         }),
         false},
        {"wrong volume magic", Disc([](DiscImageSpec& s) { s.magic = "MICROSOFT*XBOX*MEDIX"; }),
         false},
        {"root directory past the end", Disc([](DiscImageSpec& s) { s.rootSector = 0x00100000; }),
         false},
        {"root directory larger than the image",
         Disc([](DiscImageSpec& s) { s.rootSize = 0x40000000; }), false},
        {"root size cuts the first entry", Disc([](DiscImageSpec& s) { s.rootSize = 13; }), false},
        {"executable past the end", Disc([](DiscImageSpec& s) {
             FindNode(s.root, "default.xex")->sector = 0x01000000;
             // Sector 0x01000000 starts at byte 2^35, and the image ends one byte before it. The
             // multiplication must be 64-bit: in 32 bits 2^35 becomes 0, which would look like a
             // position inside the image. Being sparse, the image need not hold 32 GiB in memory.
             s.imageSize = 0x01000000ull * 2048 - 1;
         }),
         false},
        {"executable larger than the image", Disc([](DiscImageSpec& s) {
             // The content is valid and in place; the size in the directory entry, nearly 2 GiB,
             // is what exceeds the image.
             FindNode(s.root, "default.xex")->declaredSize = 0x7FFFFFFF;
         }),
         false},
        {"empty root directory", Disc([](DiscImageSpec& s) { s.root.clear(); }), false},
    };
    for (const DiscCase& c : cases) {
        SCOPED_TRACE(c.what);
        const SparseImage image = fixtures::MakeDiscImage(c.spec);
        SparseImageReader reader(image);
        EXPECT_EQ(IsFlagshipDiscImage(ReaderOver(reader), image.size), c.flagship);
    }
}

// Shows the order in which partition starts are tried (0, 0x18300000, 0xFD90000, 0x2080000) and
// that the search stops at the first start with a valid magic. Each descriptor is 0x10000 bytes
// after its start, hence the offsets checked below.
TEST(IsFlagshipDiscImage, TriesPartitionStartsInOrderAndTheFirstMagicDecides) {
    // Descriptor only at 0xFD90000: starts 0 and 0x18300000 are read and rejected first.
    DiscImageSpec spec = FlagshipDisc(0xFD90000);
    // Makes the image long enough to contain a descriptor for the start at 0x18300000. Otherwise
    // that start would be skipped for lack of room and its read could not be observed.
    spec.imageSize = 0x18300000ull + 65536 + 4096;
    SparseImage image = fixtures::MakeDiscImage(spec);
    SparseImageReader reader(image);
    EXPECT_TRUE(IsFlagshipDiscImage(ReaderOver(reader), image.size));
    EXPECT_TRUE(ReadFrom(reader.reads, 0x10000));
    EXPECT_TRUE(ReadFrom(reader.reads, 0x18310000));
    EXPECT_TRUE(ReadFrom(reader.reads, 0xFDA0000));
    EXPECT_FALSE(ReadFrom(reader.reads, 0x2090000));

    // One byte too short for the descriptor at 0x18300000: that start is skipped unread.
    image.size = 0x18300000ull + 65564 - 1;
    // A descriptor takes 28 bytes at 65536, so a start needs 65536 + 28 = 65564 bytes after it.
    // The volume at 0xFD90000 lies well below the shortened end and is still found.
    SparseImageReader shortReader(image);
    EXPECT_TRUE(IsFlagshipDiscImage(ReaderOver(shortReader), image.size));
    EXPECT_FALSE(ReadFrom(shortReader.reads, 0x18310000));
    EXPECT_TRUE(ReadFrom(shortReader.reads, 0xFDA0000));

    image.size = 0x18300000ull + 65564;  // just long enough: read, and its magic is absent
    SparseImageReader exactReader(image);
    EXPECT_TRUE(IsFlagshipDiscImage(ReaderOver(exactReader), image.size));
    EXPECT_TRUE(ReadFrom(exactReader.reads, 0x18310000));

    // A volume at 0 whose root lacks the game decides, though 0x2080000 holds a valid one.
    DiscImageSpec first = FlagshipDisc(0);
    // The volume stays well formed with its magic intact and merely lacks default.xex, so the
    // rejection comes from the directory search.
    FindNode(first.root, "default.xex")->name = "other.xex";
    SparseImage both = fixtures::MakeDiscImage(first);
    const SparseImage valid = fixtures::MakeDiscImage(FlagshipDisc(0x2080000));
    both.pieces.insert(both.pieces.end(), valid.pieces.begin(), valid.pieces.end());
    // The second volume must lie within the stated size. If it did not, its start could be skipped
    // for length and the test would prove nothing about which magic decides.
    both.size = valid.size;
    SparseImageReader bothReader(both);
    EXPECT_FALSE(IsFlagshipDiscImage(ReaderOver(bothReader), both.size));
    EXPECT_FALSE(ReadFrom(bothReader.reads, 0x2090000));
}

// A first run on a good image counts the reads; further runs repeat it with one read failing. A
// failure at any point has to give false, not a verdict drawn from an unfilled buffer.
TEST(IsFlagshipDiscImage, AFailedReadRejectsTheImage) {
    const SparseImage image = fixtures::MakeDiscImage(FlagshipDisc(0));
    SparseImageReader probe(image);
    // An assertion, because the loop takes its number of passes from this run. A run that stopped
    // early would leave later reads untested.
    ASSERT_TRUE(IsFlagshipDiscImage(ReaderOver(probe), image.size));
    // Fail each read in turn (descriptor, entries, names, header, array, title id).
    for (unsigned failing = 1; failing <= probe.reads.size(); ++failing) {
        SCOPED_TRACE(failing);
        struct FailingReader {
            SparseImageReader inner;
            unsigned failing;
            unsigned count = 0;
            bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) {
                // Counting starts at 1 to match the loop. On the chosen read the inner reader is
                // not called, so the buffer stays as the caller left it.
                return ++count != failing && inner.ReadAt(offset, buffer, size);
            }
        } reader{SparseImageReader(image), failing};
        EXPECT_FALSE(IsFlagshipDiscImage(ReaderOver(reader), image.size));
    }
}

// ---------------------------------------------------------------- paths

TEST(IsAbsoluteContentPath, NeedsDriveAndSeparatorOrRootName) {
    // A drive needs a letter, a colon and a separator; "C:Games" and "\Games" still depend on a
    // current directory or drive. Two leading separators need a name after them, which a third
    // separator is not. Forward slashes count as separators.
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"C:\\Games\\Ashen", true},   {L"c:/Games", true},       {L"C:\\", true},
        {L"C:Games", false},           {L"C:", false},            {L"\\Games", false},
        {L"Games\\Ashen", false},      {L"", false},              {L"\\\\server\\share", true},
        {L"\\\\?\\C:\\Games", true},   {L"//server/share", true}, {L"\\\\\\x", false},
        {L"1:\\Games", false},
    };
    for (const auto& [text, absolute] : cases) {
        EXPECT_EQ(IsAbsoluteContentPath(text), absolute) << fs::path(text).string();
    }
}

TEST(HasDiscImageExtension, TakesTheLastComponentsLastPeriod) {
    // A period that opens the name does not start an extension, so ".iso" has none, while in
    // "..iso" the last period is the second character and counts. A trailing space belongs to the
    // extension and spoils it, and a trailing separator leaves no last component.
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"C:\\d\\ashfall2.iso", true},
        {L"C:\\d\\ASHFALL2.ISO", true},
        {L"C:\\d\\ashfall2.IsO", true},
        {L"C:/d/ashfall2.iso", true},
        {L"C:\\d\\ashfall2.iso:Zone.Identifier", true},  // stream suffix ignored
        {L"C:\\d\\ashfall2.img", false},
        {L"C:\\d\\ashfall2.iso.img", false},
        {L"C:\\d\\ashfall2.isox", false},
        {L"C:\\d\\ashfall2.iso ", false},
        {L"C:\\d\\.iso", false},  // only a leading period
        {L"C:\\d\\..iso", true},
        {L"C:\\d\\iso", false},
        {L"C:\\d.iso\\ashfall2", false},
        {L"C:\\d\\ashfall2.iso\\", false},
        {L"C:\\d\\..", false},
        {L"C:\\d\\ashfall2.", false},
    };
    for (const auto& [text, iso] : cases) {
        EXPECT_EQ(HasDiscImageExtension(text), iso) << fs::path(text).string();
    }
}

// ---------------------------------------------------------------- files on disk

TEST(IsGameFolder, NeedsAshenGameAndAFlagshipExecutable) {
    TempDir temp;
    const std::string flagship = fixtures::MakeXex({});
    ASSERT_TRUE(fixtures::WriteGameFolder(temp / L"valid", flagship));
    ASSERT_TRUE(fixtures::WriteGameFolder(temp / L"no-ashengame", flagship, false));
    ASSERT_TRUE(fixtures::WriteGameFolder(
        temp / L"other-title", fixtures::MakeXex(Xex([](XexSpec& s) { s.titleId = otherTitle; }))));
    // The space after \x90 matters: a hex escape takes in every hex digit that follows, so a
    // letter from a to f there would change the byte.
    ASSERT_TRUE(fixtures::WriteGameFolder(temp / L"not-xex2", "MZ\x90 not an XEX2 file"));
    ASSERT_TRUE(fixtures::WriteGameFolder(temp / L"ashengame-file", flagship, false));
    // Puts a file where the folder AshenGame is expected. The row fails if the check asks merely
    // whether the name exists.
    testing::WriteFile(temp / L"ashengame-file" / L"AshenGame", "");
    fs::create_directories(temp / L"xex-folder" / L"AshenGame");
    // The same idea for the executable: default.xex exists here but is a folder, so it cannot be
    // read as a file.
    fs::create_directories(temp / L"xex-folder" / L"default.xex");
    ASSERT_TRUE(fixtures::WriteGameFolder(temp / L"carpeta ñ juego", flagship));

    const ScopedCurrentDirectory inTemp(temp.path());
    const std::pair<fs::path, bool> cases[] = {
        {temp / L"valid", true},
        {temp / L"VALID", true},  // the file system ignores case
        {fs::path(temp / L"valid").wstring() + L"\\", true},
        {temp / L"carpeta ñ juego", true},
        {temp / L"no-ashengame", false},
        {temp / L"other-title", false},
        {temp / L"not-xex2", false},
        {temp / L"ashengame-file", false},
        {temp / L"xex-folder", false},
        {temp / L"missing", false},
        {temp / L"valid" / L"default.xex", false},
        {L"valid", false},  // relative, though it resolves to valid content
        {L"", false},
    };
    for (const auto& [dir, valid] : cases) {
        EXPECT_EQ(IsGameFolder(dir), valid) << dir.string();
    }
}

TEST(IsGameDiscImage, ExaminesOnlyIsoFiles) {
    TempDir temp;
    const SparseImage image = fixtures::MakeDiscImage(FlagshipDisc(0x2080000));
    // Writes identical valid bytes under every name, so different verdicts can come from the name
    // alone. The first two names are one file on a file system that ignores case, and the second
    // write repeats the same content.
    for (const wchar_t* name : {L"ashfall2.iso", L"ASHFALL2.ISO", L"ashfall2.img", L".iso",
                                L"ashfall2"}) {
        ASSERT_TRUE(fixtures::WriteSparseImage(temp / name, image));
    }
    // Has the right extension but is a folder, so the name check alone is not enough to reject it.
    fs::create_directories(temp / L"folder.iso");

    struct Case {
        fs::path file;
        bool flagship;
        bool read;  // whether any byte of it is read
    };
    const Case cases[] = {
        {temp / L"ashfall2.iso", true, true},
        {temp / L"ASHFALL2.ISO", true, true},
        {temp / L"ashfall2.img", false, false},
        {temp / L".iso", false, false},
        {temp / L"ashfall2", false, false},
        {temp / L"folder.iso", false, false},
        {temp / L"missing.iso", false, false},
        {L"ashfall2.iso", false, false},  // relative
    };
    const ScopedCurrentDirectory inTemp(temp.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        // A fresh tally for each row, so the count shows what this call read. For rows with read
        // false, zero reads means that the path was turned down before any content was examined.
        ContentReadTally tally;
        EXPECT_EQ(IsGameDiscImage(c.file, tally), c.flagship);
        EXPECT_EQ(tally.reads > 0, c.read);
        // The overload without a tally must give the same verdict.
        EXPECT_EQ(IsGameDiscImage(c.file), c.flagship);
    }
}

// Linux's count of bytes this process read through read system calls (Wine reads files with
// them); nullopt off Linux.
std::optional<std::uint64_t> KernelReadBytes() {
    // Wine maps drive Z: to the Linux root by default. Elsewhere the text is not found, and the
    // caller then leaves out the kernel check.
    const std::string io = testing::ReadFile(L"Z:\\proc\\self\\io");
    const std::size_t at = io.find("rchar: ");
    if (at == std::string::npos) return std::nullopt;
    // Skips the 7 characters of "rchar: "; stoull stops at the line break after the number.
    return std::stoull(io.substr(at + 7));
}

struct SevenGibImage {
    const char* what;
    std::vector<std::wstring> arguments;  // for the fixture maker
    std::uint64_t expectedBytes;
};

// Measures the reads of a full-size image in two ways: exactly through the tally and, on Linux,
// roughly through the kernel's counter.
TEST(IsGameDiscImage, ReadsAFewKibibytesOfASevenGibibyteImage) {
    TempDir temp;
    // The executable goes 512 MiB before the end, at sector 3407872 counted from the partition
    // start. The largest start, 0x18300000, is 387 MiB, so the executable stays inside the image
    // wherever the partition begins.
    const std::uint64_t size = 7 * gib;
    // Near the end of the image from any partition start.
    const std::wstring xexSector = std::to_wstring((size - 512 * (1 << 20)) / 2048);
    // A directory entry costs 14 fixed bytes plus its name: 4 letters for a filler, 11 for
    // default.xex. The first row comes to 28 + 54 + 25 + 24 + 8 + 4 = 143 bytes, the second to 84
    // + 1134 + 25 + 24 + 8192 + 4 = 9463.
    const SevenGibImage images[] = {
        // One descriptor, 4 entries on the way down a 21-entry tree ("a010", "a016", "a019",
        // "default.xex"), the XEX2 header, one optional header, the title id.
        {"typical: descriptor at 0, balanced root, one optional header",
         {L"--partition", L"0", L"--fillers", L"20"},
         28 + 3 * (14 + 4) + (14 + 11) + 24 + 8 + 4},
        // Three descriptors, 64 entries, the XEX2 header, 1,024 optional headers, the title id.
        {"worst: descriptor at 0xFD90000, 64-step chain, 1,024 optional headers",
         {L"--partition", L"2", L"--shape", L"chain", L"--fillers", L"63", L"--headers",
          L"1024", L"--exec-slot", L"1023"},
         3 * 28 + 63 * (14 + 4) + (14 + 11) + 24 + 8 * 1024 + 4},
    };
    for (const SevenGibImage& image : images) {
        SCOPED_TRACE(image.what);
        const fs::path file = temp / L"ashfall2.iso";
        // The path is quoted because a temporary folder's name may contain spaces. Both rows use
        // the same file name, so the second image replaces the first.
        std::wstring command = L"image \"" + file.wstring() + L"\" --size " +
                               std::to_wstring(size) + L" --xex-sector " + xexSector;
        for (const std::wstring& argument : image.arguments) command += L" " + argument;
        testing::ChildProcess maker =
            testing::ChildProcess::Start(testing::BinaryDir() / L"xbox-fixtures.exe", command);
        // The maker must have finished before the first counter reading. As a separate process,
        // its own reads and writes do not enter this process's count.
        ASSERT_EQ(maker.Wait(std::chrono::seconds(30)), 0);
        ASSERT_EQ(fs::file_size(file), size);

        const std::optional<std::uint64_t> kernelBefore = KernelReadBytes();
        ContentReadTally tally;
        EXPECT_TRUE(IsGameDiscImage(file, tally));
        const std::optional<std::uint64_t> kernelAfter = KernelReadBytes();

        // Exact equality: one extra read or any read-ahead through the tally fails the test, even
        // if the verdict is right.
        EXPECT_EQ(tally.bytes, image.expectedBytes);
        std::printf("  %s: %llu reads, %llu bytes", image.what,
                    static_cast<unsigned long long>(tally.reads),
                    static_cast<unsigned long long>(tally.bytes));
        if (kernelBefore && kernelAfter) {
            // Linux also counts Wine's traffic with its server (some 60 bytes for each file
            // read, more when the machine is busy) and the read of /proc/self/io itself; the
            // exact figure is the tally above. A sequential pass would count 7 GiB.
            const std::uint64_t kernelBytes = *kernelAfter - *kernelBefore;
            EXPECT_LE(kernelBytes, 1024u * 1024);
            std::printf(", Linux rchar +%llu", static_cast<unsigned long long>(kernelBytes));
        }
        std::printf("\n");
    }
}

// ---------------------------------------------------------------- game-path file

TEST(ReadGamePathFile, TakesTheFirstLineWhenItNamesAGameFolder) {
    // The function returns the folder named on the first line, or an empty path when that line is
    // unusable. Wrong encodings, line-break variants and unsuitable targets must all end in the
    // empty path without an error being reported.
    TempDir temp;
    const fs::path content = temp / L"contenido ñ";
    ASSERT_TRUE(fixtures::WriteGameFolder(content, fixtures::MakeXex({})));
    ASSERT_TRUE(fixtures::WriteGameFolder(temp / L"no-ashengame", fixtures::MakeXex({}), false));
    const fs::path image = temp / L"ashfall2.iso";
    ASSERT_TRUE(fixtures::WriteSparseImage(image, fixtures::MakeDiscImage(FlagshipDisc())));
    const std::string folder = EncodeUtf8(content.wstring());

    struct Case {
        const char* what;
        std::optional<std::string> file;  // nullopt: no game-path file
        fs::path expected;
    };
    // One line break is removed, so with two carriage returns the first remains part of the name
    // and spoils it. A leading empty line is itself the first line, and the valid folder below it
    // is ignored. A trailing separator is kept in the result.
    const Case cases[] = {
        {"CR LF", folder + "\r\n", content},
        {"LF and more lines", folder + "\nC:\\elsewhere\r\n", content},
        {"no line break", folder, content},
        {"trailing separator", folder + "\\\r\n", content.wstring() + L"\\"},
        {"zero byte", folder + std::string(1, '\0') + "\r\n", {}},
        {"disc image", EncodeUtf8(image.wstring()) + "\r\n", {}},
        {"folder without AshenGame", EncodeUtf8((temp / L"no-ashengame").wstring()), {}},
        {"not UTF-8", folder + "\xC3\r\n", {}},
        {"Latin-1 instead of UTF-8", Latin1(content.wstring()), {}},
        {"two carriage returns", folder + "\r\r\n", {}},
        {"empty file", "", {}},
        {"empty line", "\r\n" + folder, {}},
        {"relative path", EncodeUtf8(content.filename().wstring()) + "\r\n", {}},
        {"131,072 bytes without a line break", std::string(131072, 'a'), {}},
        {"no file", std::nullopt, {}},
    };
    const ScopedCurrentDirectory inTemp(temp.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each row, so the row without a file cannot find one left by an earlier
        // row.
        TempDir exeDir;
        if (c.file) testing::WriteFile(exeDir / L"asf2_game_path.txt", *c.file);
        // Compares the text of the paths, so a change in separators or a lost trailing one would
        // show.
        EXPECT_EQ(ReadGamePathFile(exeDir.path()).wstring(), c.expected.wstring());
    }
    EXPECT_TRUE(ReadGamePathFile(L"").empty());
}

}  // namespace
}  // namespace talvoren
