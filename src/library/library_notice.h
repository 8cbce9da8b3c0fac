// The notice line under the list's caption: what the last catalogue refresh could not do, else
// what a finished uninstall freed. Plain functions of their inputs, so tables can check them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "catalog/remote_catalogue.h"

namespace talvoren {

inline constexpr wchar_t retryCatalogueText[] = L"Reintentar";
inline constexpr wchar_t catalogueNotUpdatedText[] = L"No se pudo actualizar el catálogo";
// How long the space a deletion freed stays told.
inline constexpr unsigned freedNoticeMs = 10000;

enum class NoticeKind { None, CatalogueNotUpdated, CatalogueCached, SpaceFreed };

struct LibraryNoticeInput {
    std::optional<CatalogueState> catalogue;  // none before the first refresh has ended
    std::uint64_t now = 0;                    // FILETIME ticks, UTC, as the cache time
    std::optional<std::uint64_t> freedBytes;  // a finished uninstall's, while it is told
};

struct LibraryNotice {
    NoticeKind kind = NoticeKind::None;
    std::wstring text;
    bool retry = false;  // "Reintentar" follows the text
};

// One notice at a time: the catalogue's first (a list the server did not give now), then the
// space freed; none when the list is fresh and nothing was freed lately.
LibraryNotice DecideLibraryNotice(const LibraryNoticeInput& input);

// Whole seconds from `then` to `now` (FILETIME ticks); a `then` in the future is just now.
std::uint64_t SecondsSince(std::uint64_t then, std::uint64_t now) noexcept;

// "hace menos de 1 min", "hace 12 min", "hace 3 h", "hace 1 día", "hace 9 días" (each number
// bound to its unit by a no-break space): always rounded down.
std::wstring AgeText(std::uint64_t seconds);

// "Se liberaron 6,7 GB", the size in one piece.
std::wstring FreedSpaceText(std::uint64_t bytes);

}  // namespace talvoren
