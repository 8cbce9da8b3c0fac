// The install record written beside a game: what is written reads back the same, and any
// text that is not exactly what a writer makes is refused whole.
#include "install/install_record.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/text_encoding.h"

namespace talvoren {
namespace {

using namespace std::string_literals;

// Checks the text form of an install record from both sides: a sample is written out, compared
// byte for byte with the expected text and read back, and then altered copies of that text must be
// refused. The sample made here feeds the round trips and the edited cases alike, so changing one
// of its values also means changing the expected text and the pieces that Edited searches for.
// WithFiles keeps the sample's heading lines and swaps the file list, which lets one path be tried
// at a time. The last test asks the path rule directly, with no record around it.
InstallRecord SampleRecord() {
    InstallRecord record;
    record.game.id = L"juego-de-prueba";
    record.game.title = L"Canción del Ñandú: edición «final»";
    record.game.version = L"1.10.2";
    record.game.program = L"bin/Juego Final.exe";
    record.game.sha256 = L"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    // This is 2 to the power 35, so a size squeezed through 32 bits would come back as 0 and the
    // round trip would fail.
    record.game.packageSize = 34359738368;
    // The largest value 64 bits can hold. One more, 18446744073709551616, is the overflowing size
    // that the refusal cases expect to fail.
    record.game.installSize = 18446744073709551615u;
    record.game.languages = {L"es-419", L"en-US"};
    record.game.coverField = "Qk1GAAAAAAAAADYAAAAoAAAAAgAAAAIAAAABABgAAAAAAAAAAAA=";
    record.manifestKnown = true;
    // Paths are held with "\" but written with "/", so the round trip also proves that the reader
    // turns the separators back. The first checksum starts with a zero digit, which shows that
    // eight digits are written, and the sizes cover both ends, 0 and the 64-bit maximum.
    record.files = {{L"bin\\Juego Final.exe", 1234, 0x0badf00d},
                    {L"datos\\música\\tema 🎮.ogg", 0, 0},
                    {L"LÉEME.txt", 18446744073709551615u, 0xffffffff}};
    return record;
}

// Compares field by field, so a failure names the field that differs. Files are matched by
// position, which means the order of the list has to survive as well as its contents.
void ExpectSame(const InstallRecord& a, const InstallRecord& b) {
    EXPECT_EQ(a.game.id, b.game.id);
    EXPECT_EQ(a.game.title, b.game.title);
    EXPECT_EQ(a.game.version, b.game.version);
    EXPECT_EQ(a.game.program, b.game.program);
    EXPECT_EQ(a.game.sha256, b.game.sha256);
    EXPECT_EQ(a.game.packageSize, b.game.packageSize);
    EXPECT_EQ(a.game.installSize, b.game.installSize);
    EXPECT_EQ(a.game.languages, b.game.languages);
    EXPECT_EQ(a.game.coverField, b.game.coverField);
    EXPECT_EQ(a.manifestKnown, b.manifestKnown);
    // The loop below indexes both lists, so unequal lengths must stop here. ASSERT leaves only
    // this helper; the calling test goes on.
    ASSERT_EQ(a.files.size(), b.files.size());
    for (std::size_t i = 0; i < a.files.size(); ++i) {
        EXPECT_EQ(a.files[i].path, b.files[i].path);
        EXPECT_EQ(a.files[i].size, b.files[i].size);
        EXPECT_EQ(a.files[i].crc32, b.files[i].crc32);
    }
}

TEST(InstallRecordTest, WhatIsWrittenReadsBackTheSame) {
    const InstallRecord record = SampleRecord();
    const std::string text = SerializeInstallRecord(record);
    // The whole text is spelled out instead of relying on the round trip alone: a writer and
    // reader that changed together would still agree with each other, but records already on disk
    // would no longer be readable.
    EXPECT_EQ(text,
              "TALVOREN-INSTALL-1\n"
              "id=juego-de-prueba\n"
              "title=Canción del Ñandú: edición «final»\n"
              "version=1.10.2\n"
              "program=bin/Juego Final.exe\n"
              "sha256=0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\n"
              "package-size=34359738368\n"
              "install-size=18446744073709551615\n"
              "languages=es-419,en-US\n"
              "cover=Qk1GAAAAAAAAADYAAAAoAAAAAgAAAAIAAAABABgAAAAAAAAAAAA=\n"
              "manifest=known\n"
              "files=3\n"
              "0badf00d 1234 bin/Juego Final.exe\n"
              "00000000 0 datos/música/tema 🎮.ogg\n"
              "ffffffff 18446744073709551615 LÉEME.txt\n");
    const auto parsed = ParseInstallRecord(text);
    // Reading through an empty optional is undefined, so a refused text has to end the test before
    // the comparison.
    ASSERT_TRUE(parsed.has_value());
    ExpectSame(*parsed, record);

    // An unknown manifest writes no files even when some are held; empty languages and cover.
    InstallRecord unknown = SampleRecord();
    unknown.manifestKnown = false;
    unknown.game.languages.clear();
    unknown.game.coverField.clear();
    const std::string unknownText = SerializeInstallRecord(unknown);
    EXPECT_TRUE(unknownText.ends_with("languages=\ncover=\nmanifest=unknown\nfiles=0\n"));
    const auto parsedUnknown = ParseInstallRecord(unknownText);
    ASSERT_TRUE(parsedUnknown.has_value());
    // The three files were still held when the text was written with files=0, so they are dropped
    // here to match what a reader can get back.
    unknown.files.clear();
    ExpectSame(*parsedUnknown, unknown);

    // A known manifest of no files at all.
    InstallRecord none = SampleRecord();
    none.files.clear();
    const auto parsedNone = ParseInstallRecord(SerializeInstallRecord(none));
    ASSERT_TRUE(parsedNone.has_value());
    // An empty list alone does not tell this case from an unknown manifest, since both write
    // files=0. The manifest line carries the difference.
    EXPECT_TRUE(parsedNone->manifestKnown);
    EXPECT_TRUE(parsedNone->files.empty());
}

// The sample's text with one piece replaced.
std::string Edited(std::string_view from, std::string_view to) {
    std::string text = SerializeInstallRecord(SampleRecord());
    // Only the first match is replaced, so a piece must be long enough to hit the intended line: "
    // 1234 " with its spaces finds the first file's size and not digits inside the digest.
    const std::size_t at = text.find(from);
    // EXPECT is used because ASSERT cannot return from a function that yields a value. A piece
    // that is not found leaves the text unedited and marks the test as failed, so an outdated case
    // cannot pass unnoticed.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Checksum and size are fixed and well formed, leaving the path as the only possible reason for a
// refusal. The view carries its length, so a path with a zero byte inside is copied whole.
std::string FileLine(std::string_view path) { return "00000001 5 "s + std::string(path) + "\n"; }

// The sample with its files replaced by these lines.
std::string WithFiles(const std::string& lines, std::size_t count) {
    std::string text = SerializeInstallRecord(SampleRecord());
    // Erases from the count line to the end of the text, file lines included. The new count is
    // given apart from the lines so that a case can make the two disagree.
    text.erase(text.find("files=3\n"));
    return text + "files=" + std::to_string(count) + "\n" + lines;
}

TEST(InstallRecordTest, AnythingNotExactlyAsWrittenIsRefused) {
    const std::string good = SerializeInstallRecord(SampleRecord());
    // Both starting texts must be accepted first. If either were refused for some other reason,
    // the cases built on it would pass without testing anything.
    ASSERT_TRUE(ParseInstallRecord(good).has_value());
    ASSERT_TRUE(ParseInstallRecord(WithFiles(FileLine("a/b.txt"), 1)).has_value());
    std::string crlf;
    for (const char c : good) crlf += c == '\n' ? "\r\n" : std::string(1, c);
    struct Case {
        const char* name;
        std::string text;
    };
    // A case usually spoils one thing in an accepted text. The short digest, for example, loses
    // one of its first 16 digits and is left with 63, and the unknown manifest keeps its three
    // files. The control character case splits its literal because "\x01b" would be read as the
    // single character 0x1b. Sizes, counts and checksums have one accepted spelling, so leading
    // zeros, signs and capitals are refused even though they could be converted.
    const Case cases[] = {
        {"empty", ""},
        {"another header", Edited("TALVOREN-INSTALL-1", "TALVOREN-INSTALL-2")},
        {"line ends CRLF", crlf},
        {"last line without its line feed", good.substr(0, good.size() - 1)},
        {"bytes after the last line", good + "x"},
        {"a line after the last file", good + "00000001 5 extra.txt\n"},
        {"a key missing", Edited("version=1.10.2\n", "")},
        {"a key twice", Edited("version=1.10.2\n", "version=1.10.2\nversion=1.10.2\n")},
        {"keys out of order", Edited("id=juego-de-prueba\ntitle=Canción del Ñandú: edición «final»\n",
                                     "title=Canción del Ñandú: edición «final»\nid=juego-de-prueba\n")},
        {"an extra key", Edited("cover=", "icon=x\ncover=")},
        {"a key without its equals sign", Edited("version=", "version ")},
        {"space around the equals sign", Edited("version=", "version =")},
        {"id with capitals", Edited("id=juego", "id=Juego")},
        {"id empty", Edited("id=juego-de-prueba", "id=")},
        {"id too long", Edited("id=juego-de-prueba", "id=" + std::string(39, 'a'))},
        {"title empty", Edited("title=Canción del Ñandú: edición «final»", "title=")},
        {"title with a control character", Edited("title=Canción", "title=Can\tción")},
        {"title too long", Edited("title=Canción", "title=" + std::string(161, 'a'))},
        {"title not UTF-8", Edited("title=Canción", "title=Canci\xF3n")},
        {"title with an overlong form", Edited("title=Canción", "title=Canci\xC0\xAFn")},
        {"title with a surrogate", Edited("title=Canción", "title=Canci\xED\xA0\x80n")},
        {"version with a letter", Edited("version=1.10.2", "version=1.10b")},
        {"version ending in a dot", Edited("version=1.10.2", "version=1.10.")},
        {"program absolute", Edited("program=bin/", "program=/bin/")},
        {"program with a backslash", Edited("program=bin/", "program=bin\\")},
        {"program leaving the folder", Edited("program=bin/", "program=../bin/")},
        {"digest in capitals", Edited("sha256=0123456789abcdef", "sha256=0123456789ABCDEF")},
        {"digest short", Edited("sha256=0123456789abcdef", "sha256=0123456789abcde")},
        {"size with a leading zero", Edited("package-size=34359738368", "package-size=034359738368")},
        {"size with a sign", Edited("package-size=34359738368", "package-size=+34359738368")},
        {"size overflowing", Edited("install-size=18446744073709551615", "install-size=18446744073709551616")},
        {"size empty", Edited("install-size=18446744073709551615", "install-size=")},
        {"language empty in a list", Edited("languages=es-419,en-US", "languages=es-419,,en-US")},
        {"language twice", Edited("languages=es-419,en-US", "languages=es-419,es-419")},
        {"language with a space", Edited("languages=es-419,en-US", "languages=es 419")},
        {"nine languages", Edited("languages=es-419,en-US", "languages=a1,a2,a3,a4,a5,a6,a7,a8,a9")},
        {"cover with a space", Edited("cover=Qk1G", "cover=Qk 1G")},
        {"cover too long", Edited("cover=Qk1G", "cover=" + std::string(90001, 'A'))},
        {"manifest neither known nor unknown", Edited("manifest=known", "manifest=yes")},
        {"unknown manifest with files", Edited("manifest=known", "manifest=unknown")},
        {"count larger than the lines", Edited("files=3", "files=4")},
        {"count smaller than the lines", Edited("files=3", "files=2")},
        {"count with a leading zero", Edited("files=3", "files=03")},
        {"count past the limit", WithFiles("", installRecordMaxFiles + 1)},
        {"count overflowing", Edited("files=3", "files=99999999999999999999")},
        {"crc in capitals", Edited("0badf00d", "0BADF00D")},
        {"crc short", Edited("0badf00d ", "badf00d ")},
        {"file size with a leading zero", Edited(" 1234 ", " 01234 ")},
        {"file size missing", Edited(" 1234 ", " ")},
        {"path empty", WithFiles("00000001 5 \n", 1)},
        {"parent", WithFiles(FileLine(".."), 1)},
        {"parent inside", WithFiles(FileLine("a/../../b"), 1)},
        {"dot", WithFiles(FileLine("."), 1)},
        {"dot component", WithFiles(FileLine("a/./b"), 1)},
        {"drive", WithFiles(FileLine("C:\\x"), 1)},
        {"drive with a slash", WithFiles(FileLine("C:/x"), 1)},
        {"server share", WithFiles(FileLine("\\\\server\\x"), 1)},
        {"root", WithFiles(FileLine("/x"), 1)},
        {"backslash separator", WithFiles(FileLine("a\\b"), 1)},
        {"stream", WithFiles(FileLine("a:b"), 1)},
        {"empty component", WithFiles(FileLine("a//b"), 1)},
        {"trailing separator", WithFiles(FileLine("a/"), 1)},
        {"control character", WithFiles(FileLine("a\x01" "b"), 1)},
        {"zero byte", WithFiles(FileLine("a"s + '\0' + "b"), 1)},
        {"trailing dot", WithFiles(FileLine("a/b."), 1)},
        {"trailing space", WithFiles(FileLine("a/b "), 1)},
        {"folder with a trailing dot", WithFiles(FileLine("a./b"), 1)},
        {"wildcard", WithFiles(FileLine("a*b"), 1)},
        {"device", WithFiles(FileLine("CON"), 1)},
        {"device with an extension", WithFiles(FileLine("bin/nul.txt"), 1)},
        {"device as a folder", WithFiles(FileLine("com1/readme.txt"), 1)},
        {"device in lower case with spaces", WithFiles(FileLine("lpt1 .log"), 1)},
        {"device aux", WithFiles(FileLine("Aux"), 1)},
        {"device prn", WithFiles(FileLine("prn.dat"), 1)},
        {"device with a superscript digit", WithFiles(FileLine("COM\xC2\xB9"), 1)},
        {"path too long", WithFiles(FileLine(std::string(1025, 'a')), 1)},
        {"path not UTF-8", WithFiles(FileLine("a\xFF"), 1)},
        {"duplicate path", WithFiles(FileLine("a/b.txt") + FileLine("a/b.txt"), 2)},
        {"duplicate path in another case", WithFiles(FileLine("Datos/B.txt") + FileLine("datos/b.TXT"), 2)},
        {"over the size limit", good + std::string(installRecordMaxBytes, 'x')},
    };
    for (const Case& c : cases) {
        // Adds the case's name to a failure message; the loop's check would otherwise look the
        // same for every entry.
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ParseInstallRecord(c.text).has_value());
    }
}

TEST(InstallRecordTest, ContainedRelativePaths) {
    // Both separators are accepted here, while the record's text takes only "/". Several names
    // come close to a reserved device without being one: com10 has a digit too many, lpt has none,
    // and conin.txt lacks the dollar sign.
    const std::wstring_view contained[] = {
        L"a", L"bin\\game.exe", L"bin/game.exe", L"datos/música/tema 🎮.ogg", L".hidden",
        L"a.b.c", L" leading space", L"console.txt", L"com10", L"lpt", L"nullable/x", L"xnul",
        L"conin.txt"};
    for (const std::wstring_view path : contained) {
        EXPECT_TRUE(IsContainedRelativePath(path)) << EncodeUtf8(path);
    }
    // Tries the limit from both sides: a path of exactly the maximum length is accepted and one
    // character more is refused.
    const std::wstring longest(installRecordMaxPathChars, L'a');
    EXPECT_TRUE(IsContainedRelativePath(longest));
    EXPECT_FALSE(IsContainedRelativePath(longest + L"a"));
    // A device name counts whatever its case and whatever follows the first dot, so Con.tar.gz is
    // refused like CON. Names ending in a dot or space are refused because Windows normally strips
    // those endings, which would let two spellings reach one file.
    const std::wstring_view refused[] = {
        L"", L".", L"..", L"a\\..", L"\\a", L"/a", L"a\\", L"C:\\x", L"C:x", L"\\\\server\\x",
        L"\\\\?\\C:\\x", L"a:b", L"a\\\\b", L"a.", L"a ", L"CON", L"con.txt", L"Con.tar.gz",
        L"CON ", L"NUL.", L"AUX", L"prn", L"COM1", L"com0.log", L"LPT9", L"conin$", L"CONOUT$.log",
        L"LPT\u00B3.txt", L"a\u0001b", L"a\u007Fb", L"a<b", L"a>b", L"a\"b", L"a|b", L"a?b"};
    for (const std::wstring_view path : refused) {
        // The path is converted to UTF-8 because a failure message is a narrow stream and cannot
        // take wide text directly.
        EXPECT_FALSE(IsContainedRelativePath(path)) << EncodeUtf8(path);
    }
}

}  // namespace
}  // namespace talvoren
