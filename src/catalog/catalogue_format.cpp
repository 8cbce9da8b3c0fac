#include "catalog/catalogue_format.h"

#include <algorithm>

#include "common/text_encoding.h"

namespace talvoren {
namespace {

constexpr std::string_view idCharacters = "abcdefghijklmnopqrstuvwxyz0123456789-";
constexpr std::string_view versionCharacters = "0123456789.";
constexpr std::string_view hexCharacters = "0123456789abcdef";
constexpr std::string_view pathCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_. /";
constexpr std::string_view localeCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-";
constexpr std::size_t fieldCount = 10;
constexpr std::size_t maxIdChars = 38;
constexpr std::size_t maxTitleBytes = 160;
constexpr std::size_t maxVersionChars = 24;
constexpr std::size_t maxPathChars = 140;
constexpr std::size_t maxLanguages = 8;
constexpr std::size_t maxLanguageChars = 23;
constexpr std::size_t maxSizeDigits = 11;
constexpr std::size_t maxCoverChars = 90000;
constexpr std::size_t minCoverBytes = 54;
constexpr std::size_t maxCoverBytes = 65536;
constexpr std::int32_t maxCoverWidth = 320;
constexpr std::int32_t maxCoverHeight = 180;

bool OnlyFrom(std::string_view text, std::string_view allowed) {
    return text.find_first_not_of(allowed) == std::string_view::npos;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return pieces;
        start = end + 1;
    }
}

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Digits only, 1 to 32 GiB. Leading zeros change no value; past them at most 11 digits are
// left (checked before any arithmetic, so nothing overflows).
std::optional<std::uint64_t> GameSize(std::string_view text) {
    if (text.empty() || !OnlyFrom(text, "0123456789")) return std::nullopt;
    const std::string_view significant =
        text.substr(std::min(text.find_first_not_of('0'), text.size()));
    if (significant.size() > maxSizeDigits) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : significant) value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value < 1 || value > catalogueMaxGameBytes) return std::nullopt;
    return value;
}

// Decoded field text: strict UTF-8 without control characters.
std::optional<std::wstring> FieldText(std::string_view bytes) {
    auto text = DecodeUtf8(bytes);
    if (!text) return std::nullopt;
    for (const wchar_t c : *text) {
        if (c < 0x20 || c == 0x7F) return std::nullopt;
    }
    return text;
}

std::uint32_t ReadLittle32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::uint16_t ReadLittle16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

bool IsVersion(std::string_view text) {
    // A trailing dot would be stripped from the folder name, so two versions would share one.
    return !text.empty() && text.size() <= maxVersionChars && OnlyFrom(text, versionCharacters) &&
           text.back() != '.';
}

std::optional<std::vector<std::wstring>> Languages(std::string_view field,
                                                   const CatalogueLineRules& rules) {
    std::vector<std::wstring> languages;
    for (const std::string_view item : Split(field, ',')) {
        if (item.empty() || item.size() > maxLanguageChars || !OnlyFrom(item, localeCharacters)) {
            return std::nullopt;
        }
        const std::wstring name(item.begin(), item.end());  // ASCII only, checked above
        if (!rules.isValidLocale || !rules.isValidLocale(name)) return std::nullopt;
        if (std::find(languages.begin(), languages.end(), name) != languages.end()) {
            return std::nullopt;
        }
        languages.push_back(name);
    }
    return languages;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> DecodeStrictBase64(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    if (text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int values[4] = {};
        for (std::size_t k = 0; k < 4; ++k) {
            const bool padded = last && k >= 4 - padding;
            values[k] = padded ? 0 : Base64Value(text[i + k]);
            if (values[k] < 0) return std::nullopt;
        }
        const std::uint32_t group = static_cast<std::uint32_t>(values[0]) << 18 |
                                    static_cast<std::uint32_t>(values[1]) << 12 |
                                    static_cast<std::uint32_t>(values[2]) << 6 |
                                    static_cast<std::uint32_t>(values[3]);
        bytes.push_back(static_cast<std::uint8_t>(group >> 16));
        if (!(last && padding == 2)) bytes.push_back(static_cast<std::uint8_t>(group >> 8));
        if (!(last && padding >= 1)) bytes.push_back(static_cast<std::uint8_t>(group));
        // Bits past the data must be zero, so that one byte string has one spelling.
        if (last && padding == 2 && (values[1] & 0x0F) != 0) return std::nullopt;
        if (last && padding == 1 && (values[2] & 0x03) != 0) return std::nullopt;
    }
    return bytes;
}

std::optional<CatalogueFileParts> SplitCatalogueFile(std::string_view bytes) {
    constexpr std::size_t headerStart = catalogueSignatureChars + 1;
    constexpr std::size_t entriesStart = headerStart + catalogueHeader.size() + 1;
    if (bytes.empty() || bytes.size() > catalogueMaxBytes || bytes.size() < entriesStart) {
        return std::nullopt;
    }
    if (bytes.find('\n') != catalogueSignatureChars) return std::nullopt;
    if (bytes.substr(headerStart, catalogueHeader.size()) != catalogueHeader ||
        bytes[entriesStart - 1] != '\n') {
        return std::nullopt;
    }
    CatalogueFileParts parts;
    parts.signature = bytes.substr(0, catalogueSignatureChars);
    parts.signedData = bytes.substr(headerStart);
    std::vector<std::string_view> pieces = Split(bytes.substr(entriesStart), '\n');
    if (pieces.size() > catalogueMaxEntries + 1 || !pieces.back().empty()) return std::nullopt;
    pieces.pop_back();
    parts.entryLines = std::move(pieces);
    return parts;
}

std::optional<CoverImage> CheckCover(std::string_view field) {
    if (field.empty() || field.size() > maxCoverChars) return std::nullopt;
    const auto bytes = DecodeStrictBase64(field);
    if (!bytes || bytes->size() < minCoverBytes || bytes->size() > maxCoverBytes) {
        return std::nullopt;
    }
    const std::vector<std::uint8_t>& b = *bytes;
    const std::uint32_t offset = ReadLittle32(b, 10);
    const auto width = static_cast<std::int32_t>(ReadLittle32(b, 18));
    const auto height = static_cast<std::int32_t>(ReadLittle32(b, 22));
    if (b[0] != 'B' || b[1] != 'M' || offset <= 53 || offset > b.size() ||
        ReadLittle32(b, 14) != 40 || width < 1 || width > maxCoverWidth || height == 0 ||
        height < -maxCoverHeight || height > maxCoverHeight || ReadLittle16(b, 26) != 1 ||
        ReadLittle16(b, 28) != 24 || ReadLittle32(b, 30) != 0) {
        return std::nullopt;
    }
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    const std::size_t rows = static_cast<std::size_t>(height < 0 ? -height : height);
    if (b.size() - offset < rowBytes * rows) return std::nullopt;
    CoverImage cover{width, height, {}};
    cover.pixels.assign(b.begin() + offset, b.begin() + offset + rowBytes * rows);
    return cover;
}

namespace {

// A relative path of a catalogue line (package file or program).
bool IsCatalogueRelativePath(std::string_view path, std::string_view extension,
                             bool allowSpaces) {
    if (path.empty() || path.size() > maxPathChars || !OnlyFrom(path, pathCharacters)) {
        return false;
    }
    if (!allowSpaces && path.find(' ') != std::string_view::npos) return false;
    for (const std::string_view segment : Split(path, '/')) {
        if (segment.empty() || segment == "." || segment == ".." || segment.front() == ' ' ||
            segment.back() == '.' || segment.back() == ' ') {
            return false;
        }
    }
    return path.size() > extension.size() && path.ends_with(extension);
}

}  // namespace

std::optional<CatalogueLine> CheckCatalogueLine(std::string_view line,
                                                const CatalogueLineRules& rules) {
    const std::vector<std::string_view> f = Split(line, '\t');
    if (f.size() != fieldCount) return std::nullopt;
    // Cheap checks on the raw bytes first, in the order that rejects early.
    const auto packageSize = GameSize(f[6]);
    const auto installSize = GameSize(f[7]);
    if (!packageSize || !installSize) return std::nullopt;
    if (f[0].empty() || f[0].size() > maxIdChars || !OnlyFrom(f[0], idCharacters)) {
        return std::nullopt;
    }
    if (!IsVersion(f[2])) return std::nullopt;
    if (!IsCatalogueRelativePath(f[3], ".zip", false)) return std::nullopt;
    if (f[4].size() != 64 || !OnlyFrom(f[4], hexCharacters)) return std::nullopt;
    if (!IsCatalogueRelativePath(f[5], ".exe", true)) return std::nullopt;
    if (f[1].size() > maxTitleBytes) return std::nullopt;
    const std::size_t languageCount = static_cast<std::size_t>(std::count(f[8].begin(), f[8].end(), ',')) + 1;
    if (languageCount > maxLanguages) return std::nullopt;

    CatalogueLine entry;
    auto id = FieldText(f[0]);
    auto title = FieldText(f[1]);
    if (!id || !title || title->empty()) return std::nullopt;
    if (!rules.isBuiltInId || rules.isBuiltInId(*id)) return std::nullopt;
    auto languages = Languages(f[8], rules);
    auto version = FieldText(f[2]);
    auto packageFile = FieldText(f[3]);
    auto sha256 = FieldText(f[4]);
    auto program = FieldText(f[5]);
    if (!languages || !version || !packageFile || !sha256 || !program) return std::nullopt;
    entry.id = std::move(*id);
    entry.title = std::move(*title);
    entry.version = std::move(*version);
    entry.packageFile = std::move(*packageFile);
    entry.sha256 = std::move(*sha256);
    entry.program = std::move(*program);
    entry.packageSize = *packageSize;
    entry.installSize = *installSize;
    entry.languages = std::move(*languages);
    if (!f[9].empty()) {
        entry.cover = CheckCover(f[9]);
        if (!entry.cover) return std::nullopt;
        entry.coverField = std::string(f[9]);
    }
    return entry;
}

}  // namespace talvoren
