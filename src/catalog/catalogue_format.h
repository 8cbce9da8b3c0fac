// The signed games catalogue file as bytes: its structure, its entry lines and their covers.
// Plain C++ over outside bytes (no Win32 types), so that it also builds natively for fuzzing;
// the system's locale check and the built-in ids are passed in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvoren {

inline constexpr std::size_t catalogueMaxBytes = 2097152;
inline constexpr std::size_t catalogueSignatureChars = 512;
inline constexpr std::size_t catalogueSignatureBytes = 384;
inline constexpr std::string_view catalogueHeader = "TALVOREN-GAMES-1";
inline constexpr std::size_t catalogueMaxEntries = 40;
inline constexpr std::uint64_t catalogueMaxGameBytes = 34359738368;  // 32 GiB

// Standard Base64 with "=" padding, nothing else: no white space, no missing padding, and
// no bits set past the data in the last character.
std::optional<std::vector<std::uint8_t>> DecodeStrictBase64(std::string_view text);

struct CatalogueFileParts {
    std::string_view signature;   // the 512 Base64 characters of line 1
    std::string_view signedData;  // from the header line to the end of the file
    std::vector<std::string_view> entryLines;  // without their line feeds
};

// The file's structure: sizes, the signature line, the header, and the entry lines, each
// ending with a line feed, at most 40 of them. Nothing about the lines' contents.
std::optional<CatalogueFileParts> SplitCatalogueFile(std::string_view bytes);

// A cover as checked: the header values GDI will be given are these, rebuilt, never the
// file's own bytes.
struct CoverImage {
    std::int32_t width = 0;
    std::int32_t height = 0;  // negative: rows stored top-down
    std::vector<std::uint8_t> pixels;  // exactly |height| rows of the padded row size
};

std::optional<CoverImage> CheckCover(std::string_view field);

struct CatalogueLine {
    std::wstring id;
    std::wstring title;
    std::wstring version;
    std::wstring packageFile;
    std::wstring sha256;
    std::wstring program;
    std::uint64_t packageSize = 0;
    std::uint64_t installSize = 0;
    std::vector<std::wstring> languages;
    std::optional<CoverImage> cover;
    std::string coverField;  // the checked cover's field as it came; empty without a cover
};

struct CatalogueLineRules {
    std::function<bool(std::wstring_view)> isValidLocale;
    std::function<bool(std::wstring_view)> isBuiltInId;
};

// One entry line, checked field by field; any failure gives nothing.
std::optional<CatalogueLine> CheckCatalogueLine(std::string_view line,
                                                const CatalogueLineRules& rules);

}  // namespace talvoren
