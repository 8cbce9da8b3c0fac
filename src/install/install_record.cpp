/*
 * Writes an install record as line-based text and reads it back, refusing input that departs from
 * the written form. SerializeInstallRecord puts out a header line, one key=value line per entry of
 * keys, then one line per file; ParseInstallRecord walks the same sequence through a Lines cursor.
 * Fields pass their own checks, paths end up in IsContainedRelativePath, and the first failure
 * makes the whole parse return nothing. Parsing works on views into the caller's bytes until a
 * field is copied into the record, and no state is kept between calls.
 */
#include "install/install_record.h"

#include <algorithm>
#include <charconv>
#include <unordered_set>

#include "common/text_encoding.h"

namespace talvoren {
namespace {

// The catalogue line's character rules for the fields it checked (catalog/catalogue_format.cpp
// keeps its own copy private): a record holds only what a catalogue line could.
constexpr std::string_view idCharacters = "abcdefghijklmnopqrstuvwxyz0123456789-";
constexpr std::string_view versionCharacters = "0123456789.";
constexpr std::string_view hexCharacters = "0123456789abcdef";
constexpr std::string_view localeCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-";
constexpr std::string_view base64Characters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
constexpr std::size_t maxIdChars = 38;
// Compared with the UTF-8 length, so a title with multi-byte characters reaches the limit with
// fewer than 160 characters.
constexpr std::size_t maxTitleBytes = 160;
constexpr std::size_t maxVersionChars = 24;
constexpr std::size_t maxLanguages = 8;
constexpr std::size_t maxLanguageChars = 23;
constexpr std::size_t maxCoverChars = 90000;

// The position in this table is the index used for the values array in SerializeInstallRecord, for
// v in ParseGame, and for values[9] and values[10] in ParseInstallRecord. Reordering or inserting
// a key means changing all of them, and records already on disk would no longer parse.
constexpr std::string_view keys[] = {"id",           "title",        "version",   "program",
                                     "sha256",       "package-size", "install-size",
                                     "languages",    "cover",        "manifest",  "files"};

// True for empty text as well, so a caller whose field must not be empty tests that separately.
bool OnlyFrom(std::string_view text, std::string_view allowed) {
    return text.find_first_not_of(allowed) == std::string_view::npos;
}

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// Folds only A to Z, independent of locale; other letters keep their case.
wchar_t FoldAscii(wchar_t c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; }

// Only text is folded, so lower must already be lower case. The size test comes first because
// std::equal reads as many characters from lower as text has.
bool EqualsFolded(std::wstring_view text, std::wstring_view lower) {
    return text.size() == lower.size() &&
           std::equal(text.begin(), text.end(), lower.begin(),
                      [](wchar_t a, wchar_t b) { return FoldAscii(a) == b; });
}

// Windows opens a device for these names whatever follows the first dot, and whatever spaces
// end the part before it ("con.txt", "Aux .dat", "COM¹").
bool IsDeviceName(std::wstring_view component) {
    // Without a dot, find gives npos and the whole component is the base. For "Aux .dat" the base
    // is "Aux ", and the loop below trims it to "Aux".
    std::wstring_view base = component.substr(0, component.find(L'.'));
    while (!base.empty() && base.back() == L' ') base.remove_suffix(1);
    for (const std::wstring_view device : {L"con", L"prn", L"aux", L"nul", L"conin$", L"conout$"}) {
        if (EqualsFolded(base, device)) return true;
    }
    // What remains are the numbered ports, a three-letter stem and one digit: "com1" is refused,
    // while "com10" and "com" are ordinary names.
    if (base.size() != 4) return false;
    const std::wstring_view stem = base.substr(0, 3);
    const wchar_t last = base[3];
    const bool numbered = (last >= L'0' && last <= L'9') || last == L'\u00B9' ||
                          last == L'\u00B2' || last == L'\u00B3';
    return numbered && (EqualsFolded(stem, L"com") || EqualsFolded(stem, L"lpt"));
}

bool IsContainedComponent(std::wstring_view component) {
    // An empty component is how a leading, doubled or trailing separator shows up: "/a", "a//b"
    // and "a/" all fail here.
    if (component.empty() || component == L"." || component == L"..") return false;
    if (component.back() == L'.' || component.back() == L' ') return false;
    for (const wchar_t c : component) {
        if (c < 0x20 || c == 0x7F) return false;
        // Refusing the colon excludes both a drive such as "C:" and a stream such as "a.txt:s".
        if (std::wstring_view(L":<>\"|?*").find(c) != std::wstring_view::npos) return false;
    }
    return !IsDeviceName(component);
}

// A decimal as written by std::to_chars: digits only, no leading zero, within 64 bits.
std::optional<std::uint64_t> Decimal(std::string_view text) {
    // One number has one accepted spelling: "0" passes, while "007", "+7" and an empty field do
    // not.
    if (text.empty() || !OnlyFrom(text, "0123456789") || (text.size() > 1 && text[0] == '0')) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits alone can still overflow: 18446744073709551616 is one past the 64-bit maximum and
    // gives an error here.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::uint32_t> Hex32(std::string_view text) {
    if (text.size() != 8 || !OnlyFrom(text, hexCharacters)) return std::nullopt;
    std::uint32_t value = 0;
    // The result needs no check, since exactly eight hexadecimal digits always fit 32 bits.
    std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return value;
}

bool IsVersion(std::string_view text) {
    return !text.empty() && text.size() <= maxVersionChars && OnlyFrom(text, versionCharacters) &&
           text.back() != '.';
}

// An empty field is a valid empty list. Otherwise "en,fr" gives two names, and an empty item, a
// repeated name or a ninth name refuses the whole field.
std::optional<std::vector<std::wstring>> Languages(std::string_view field) {
    std::vector<std::wstring> languages;
    if (field.empty()) return languages;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = field.find(',', start);
        // For the last item comma is npos, and substr cuts the huge length down to what is left.
        // After a trailing comma start equals the field's size, so the item is empty and refused.
        const std::string_view item = field.substr(start, comma - start);
        if (item.empty() || item.size() > maxLanguageChars || !OnlyFrom(item, localeCharacters) ||
            languages.size() == maxLanguages) {
            return std::nullopt;
        }
        std::wstring name(item.begin(), item.end());  // ASCII, checked above
        if (std::find(languages.begin(), languages.end(), name) != languages.end()) {
            return std::nullopt;
        }
        languages.push_back(std::move(name));
        if (comma == std::string_view::npos) return languages;
        start = comma + 1;
    }
}

// Text without control characters; strict UTF-8.
std::optional<std::wstring> PlainText(std::string_view bytes) {
    auto text = DecodeUtf8(bytes);
    if (!text) return std::nullopt;
    for (const wchar_t c : *text) {
        if (c < 0x20 || c == 0x7F) return std::nullopt;
    }
    return text;
}

// A path as the record writes it: "/" between components, nothing else.
std::optional<std::wstring> RecordPath(std::string_view bytes) {
    // IsContainedRelativePath accepts both separators, so the backslash has to be refused here.
    if (bytes.find('\\') != std::string_view::npos) return std::nullopt;
    auto path = DecodeUtf8(bytes);
    if (!path || !IsContainedRelativePath(*path)) return std::nullopt;
    return path;
}

std::string WithForwardSlashes(std::wstring_view path) {
    std::string text = EncodeUtf8(path);
    // Replacing bytes after encoding is sound because in UTF-8 the backslash byte never occurs
    // inside a multi-byte character.
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// Lines of the record, each ending with a line feed; a final piece without one is refused.
class Lines {
public:
    explicit Lines(std::string_view bytes) : rest_(bytes) {}
    std::optional<std::string_view> Next() {
        const std::size_t end = rest_.find('\n');
        if (end == std::string_view::npos) return std::nullopt;
        // The view points into the bytes given to the constructor, which must outlive it. A
        // carriage return before the line feed stays in the line, so a header ending in CR LF does
        // not match.
        const std::string_view line = rest_.substr(0, end);
        rest_.remove_prefix(end + 1);
        return line;
    }
    bool AtEnd() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

// Takes the next line whatever it is, so a missing, reordered or unknown key fails the parse. The
// size test also keeps the index at key.size() within the line.
std::optional<std::string_view> Value(Lines& lines, std::string_view key) {
    const auto line = lines.Next();
    // The value itself may be empty; each field's own check says whether it can be.
    if (!line || line->size() <= key.size() || !line->starts_with(key) ||
        (*line)[key.size()] != '=') {
        return std::nullopt;
    }
    return line->substr(key.size() + 1);
}

// Handles the first nine values; the manifest state and file count are left to ParseInstallRecord.
// The cover may be empty, and the program keeps its "/" separators.
std::optional<RecordedGame> ParseGame(const std::string_view (&v)[std::size(keys)]) {
    RecordedGame game;
    if (v[0].empty() || v[0].size() > maxIdChars || !OnlyFrom(v[0], idCharacters)) {
        return std::nullopt;
    }
    if (v[1].empty() || v[1].size() > maxTitleBytes || !IsVersion(v[2]) || v[4].size() != 64 ||
        !OnlyFrom(v[4], hexCharacters) || v[8].size() > maxCoverChars ||
        !OnlyFrom(v[8], base64Characters)) {
        return std::nullopt;
    }
    auto title = PlainText(v[1]);
    auto program = RecordPath(v[3]);
    const auto packageSize = Decimal(v[5]);
    const auto installSize = Decimal(v[6]);
    auto languages = Languages(v[7]);
    if (!title || !program || !packageSize || !installSize || !languages) return std::nullopt;
    // Widening byte by byte is enough here because the id was limited to ASCII above; the version
    // and digest are copied the same way.
    game.id.assign(v[0].begin(), v[0].end());
    game.title = std::move(*title);
    game.version.assign(v[2].begin(), v[2].end());
    game.program = std::move(*program);
    game.sha256.assign(v[4].begin(), v[4].end());
    game.packageSize = *packageSize;
    game.installSize = *installSize;
    game.languages = std::move(*languages);
    game.coverField = std::string(v[8]);
    return game;
}

// "<crc32> <size> <path>"
std::optional<InstalledFile> ParseFileLine(std::string_view line) {
    // In "0a1b2c3d 1234 data/a b.bin" the checksum fills positions 0 to 7 and the size runs from 9
    // to the next space. Everything after that space is the path, which may itself contain spaces.
    if (line.size() < 9 || line[8] != ' ') return std::nullopt;
    const auto crc = Hex32(line.substr(0, 8));
    const std::size_t sizeEnd = line.find(' ', 9);
    if (!crc || sizeEnd == std::string_view::npos) return std::nullopt;
    const auto size = Decimal(line.substr(9, sizeEnd - 9));
    auto path = RecordPath(line.substr(sizeEnd + 1));
    if (!size || !path) return std::nullopt;
    std::replace(path->begin(), path->end(), L'/', L'\\');
    return InstalledFile{std::move(*path), *size, *crc};
}

}  // namespace

bool IsContainedRelativePath(std::wstring_view path) noexcept {
    if (path.empty() || path.size() > installRecordMaxPathChars) return false;
    std::size_t start = 0;
    for (;;) {
        // For "a/b" the first pass checks "a" and moves start to 2; the second finds no separator,
        // checks "b" and returns true.
        const auto end = std::find_if(path.begin() + static_cast<std::ptrdiff_t>(start),
                                      path.end(), IsSeparator);
        const std::size_t stop = static_cast<std::size_t>(end - path.begin());
        if (!IsContainedComponent(path.substr(start, stop - start))) return false;
        if (end == path.end()) return true;
        start = stop + 1;
    }
}

std::string SerializeInstallRecord(const InstallRecord& record) {
    const RecordedGame& game = record.game;
    std::string languages;
    for (const std::wstring& language : game.languages) {
        if (!languages.empty()) languages += ',';
        languages += EncodeUtf8(language);
    }
    // An unknown manifest is written with a count of 0 even if files holds entries, because the
    // parser refuses any other count with it.
    const std::size_t files = record.manifestKnown ? record.files.size() : 0;
    std::string text;
    text.reserve(512 + game.coverField.size() + files * 64);
    text.append(installRecordHeader).append("\n");
    // One value per entry of keys, in the same order; the loop below pairs them by index.
    const std::string values[] = {
        EncodeUtf8(game.id),      EncodeUtf8(game.title),
        EncodeUtf8(game.version), WithForwardSlashes(game.program),
        EncodeUtf8(game.sha256),  std::to_string(game.packageSize),
        std::to_string(game.installSize), languages,
        game.coverField,          record.manifestKnown ? "known" : "unknown",
        std::to_string(files)};
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        text.append(keys[i]).append("=").append(values[i]).append("\n");
    }
    for (std::size_t i = 0; i < files; ++i) {
        const InstalledFile& file = record.files[i];
        char crc[9];
        for (int digit = 0; digit < 8; ++digit) {
            // Takes four bits at a time from the top, keeping leading zeros: 0x0A1B2C3D shifts by
            // 28 for '0', then by 24 for 'a', and so on to '3d'. Hex32 requires all eight digits.
            crc[digit] = hexCharacters[file.crc32 >> (28 - 4 * digit) & 0xF];
        }
        crc[8] = ' ';
        text.append(crc, 9).append(std::to_string(file.size)).append(" ");
        text.append(WithForwardSlashes(file.path)).append("\n");
    }
    return text;
}

std::optional<InstallRecord> ParseInstallRecord(std::string_view bytes) {
    if (bytes.size() > installRecordMaxBytes) return std::nullopt;
    Lines lines(bytes);
    // On input without a line feed Next returns nothing, which compares unequal to the header, so
    // empty input is refused too.
    if (lines.Next() != installRecordHeader) return std::nullopt;
    std::string_view values[std::size(keys)];
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        const auto value = Value(lines, keys[i]);
        if (!value) return std::nullopt;
        values[i] = *value;
    }
    InstallRecord record;
    auto game = ParseGame(values);
    if (!game) return std::nullopt;
    record.game = std::move(*game);
    const std::string_view manifest = values[9];
    const auto count = Decimal(values[10]);
    if (manifest != "known" && manifest != "unknown") return std::nullopt;
    record.manifestKnown = manifest == "known";
    // The count comes from the input, so it is bounded before the reservations below use it to
    // allocate memory.
    if (!count || *count > installRecordMaxFiles || (!record.manifestKnown && *count != 0)) {
        return std::nullopt;
    }
    record.files.reserve(static_cast<std::size_t>(*count));
    // Windows folds case, so two names that differ only in ASCII case are one file.
    std::unordered_set<std::wstring> seen;
    seen.reserve(static_cast<std::size_t>(*count));
    for (std::uint64_t i = 0; i < *count; ++i) {
        const auto line = lines.Next();
        if (!line) return std::nullopt;
        auto file = ParseFileLine(*line);
        if (!file) return std::nullopt;
        std::wstring key = file->path;
        // The path already has "\" separators, so only case can differ: "Data\A.bin" and
        // "data\a.bin" give one key and the second is refused. The stored path keeps its own case.
        std::transform(key.begin(), key.end(), key.begin(), FoldAscii);
        if (!seen.insert(std::move(key)).second) return std::nullopt;
        record.files.push_back(std::move(*file));
    }
    // Anything after the announced number of file lines, even a blank line, refuses the record.
    if (!lines.AtEnd()) return std::nullopt;
    return record;
}

}  // namespace talvoren
