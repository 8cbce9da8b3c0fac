#include "catalog/game_package.h"

#include <utility>

namespace talvoren {
namespace {

constexpr bool IsLowerHexDigest(std::wstring_view text) {
    if (text.size() != 64) return false;
    for (wchar_t c : text) {
        if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) return false;
    }
    return true;
}

constexpr bool AllDigestsValid() {
    for (const GamePackage& row : BuiltInPackages) {
        if (!IsLowerHexDigest(row.sha256)) return false;
    }
    return true;
}
static_assert(AllDigestsValid(),
              "every built-in package digest must be 64 lowercase hexadecimal characters");
static_assert(BuiltInPackages[1].id == flagshipId);

}  // namespace

CatalogueEntry::CatalogueEntry(Fields fields)
    : id(std::move(fields.id)),
      title(std::move(fields.title)),
      version(std::move(fields.version)),
      installFolder(L"catalog-" + id + L"-" + version),
      url(std::move(fields.url)),
      sha256(std::move(fields.sha256)),
      exePath(std::move(fields.exePath)),
      languages(std::move(fields.languages)),
      coverField(std::move(fields.coverField)),
      package{id, title, installFolder, url, sha256, exePath, fields.packageSize, false, true,
              fields.installSize},
      cover(fields.cover) {}

OwnedPackage::OwnedPackage(const GamePackage& source)
    : id_(source.id),
      title_(source.title),
      installFolder_(source.installFolder),
      url_(source.url),
      sha256_(source.sha256),
      exePath_(source.exePath),
      package_{id_,
               title_,
               installFolder_,
               url_,
               sha256_,
               exePath_,
               source.packageSize,
               source.portableLayout,
               source.fromCatalog,
               source.installSize} {}

const GamePackage* FindBuiltInPackage(std::wstring_view id) noexcept {
    if (id == ashenVerdictAlias) return &BuiltInPackages[0];
    for (const GamePackage& row : BuiltInPackages) {
        if (row.id == id) return &row;
    }
    return nullptr;
}

const GamePackage& FlagshipPackage() noexcept { return BuiltInPackages[1]; }

const GamePackage& PackageAtLibraryPosition(const CatalogueList& entries, int position) noexcept {
    if (position >= 1 && static_cast<std::size_t>(position) <= entries.size()) {
        return entries[static_cast<std::size_t>(position) - 1]->package;
    }
    return FlagshipPackage();
}

std::vector<std::wstring_view> LibraryTitles(const CatalogueList& entries) {
    std::vector<std::wstring_view> titles;
    titles.reserve(entries.size() + 1);
    titles.push_back(FlagshipPackage().title);
    for (const auto& entry : entries) titles.push_back(entry->package.title);
    return titles;
}

}  // namespace talvoren
