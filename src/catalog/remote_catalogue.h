// The games catalogue the service publishes: its download, signature check, parsing into
// entries, and the verified copy kept on disk.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/catalogue_format.h"
#include "catalog/game_package.h"

namespace talvoren {

inline constexpr wchar_t catalogueUserAgent[] = L"TALVOREN Games Catalog/1";
inline constexpr wchar_t catalogueRequestPath[] = L"/downloads/windows/games-catalog-v1.txt";
inline constexpr wchar_t catalogueCacheName[] = L"windows-games-catalog-v1.txt";
// The whole download, from the connection to the last byte, whatever the server does.
inline constexpr DWORD catalogueFetchLimitMs = 8000;

// Where the catalogue is fetched from; the deployment's by default.
struct CatalogueSource {
    std::wstring host;
    INTERNET_PORT port = 443;
    std::wstring path = catalogueRequestPath;
};
CatalogueSource DeploymentCatalogueSource();

// Everything before "/talvoren-games/" in the flagship's package address.
std::wstring PackageHostOrigin();

// RSASSA-PKCS1-v1_5 with SHA-256 by the built-in public key.
bool VerifyCatalogueSignature(std::string_view signedData, std::string_view signatureText);

// A bitmap made from the checked values only; null on failure.
HBITMAP DecodeCover(const CoverImage& cover);

std::unique_ptr<CatalogueEntry> ParseCatalogueLine(std::string_view line,
                                                   std::wstring_view packageHostOrigin);
std::optional<CatalogueList> ParseCatalogue(std::string_view bytes);

// The body of a 200 answer, read within the size and time limits; nothing on any failure, or
// soon after `stop` is set.
std::optional<std::string> FetchCatalogue(const CatalogueSource& source,
                                          const std::atomic<bool>* stop = nullptr);

// The catalogue file kept beside the client's other data; empty when there is no such folder.
std::filesystem::path CatalogueCachePath();

// One refresh: the download, or else (while nothing was accepted in this run) the cache.
// `signatureLine` is the first line of the last catalogue accepted in this run. A set `stop`
// ends it soon, with nothing.
std::optional<CatalogueList> RefreshCatalogue(std::string& signatureLine,
                                              const CatalogueSource& source,
                                              const std::filesystem::path& cachePath,
                                              const std::atomic<bool>* stop = nullptr);

// Whether the last refresh reached the server, as the library tells the player.
enum class CatalogueReach {
    Fetched,      // the server answered with a verified catalogue, new or unchanged
    Cached,       // not reached, or refused; the kept copy is what is shown
    Unreachable,  // not reached, or refused; nothing kept stands in
};
struct CatalogueState {
    CatalogueReach reach = CatalogueReach::Fetched;
    // Cached: when the kept copy was last fetched from the server (FILETIME ticks, UTC).
    std::uint64_t cacheTime = 0;
};

// What the refreshes of one run of the client have accepted so far.
struct CatalogueRun {
    std::string signatureLine;  // the first line of the last catalogue accepted
    bool fromCache = false;     // ... which was the kept copy
    std::uint64_t cacheTime = 0;
};

struct CatalogueRefresh {
    CatalogueState state;
    std::optional<CatalogueList> list;  // one not accepted before in this run
};

// RefreshCatalogue above, telling how it ended. A verified download, new or unchanged, stamps
// the kept copy with the time, so that its age is that of the last answer of the server.
CatalogueRefresh RefreshCatalogue(CatalogueRun& run, const CatalogueSource& source,
                                  const std::filesystem::path& cachePath,
                                  const std::atomic<bool>* stop = nullptr);

}  // namespace talvoren
