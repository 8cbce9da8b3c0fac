/*
 * Walks the disk from games root to owner folder, catalogue folder, id folder and version folder,
 * and turns each version folder with a ready marker into an entry. The folder names decide which
 * game and version an entry is; the record inside only adds details, and is dropped when it
 * disagrees with them. Each level is checked to be a plain folder before its contents are listed.
 * A missing or unreadable folder gives an empty list rather than an error. Helpers at the end pick
 * one game's versions and convert between catalogue entries and records.
 */
#include "install/installed_games.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "catalog/remote_catalogue.h"
#include "common/file_checks.h"
#include "common/unique_handle.h"
#include "install/install_layout.h"

namespace talvoren {
namespace fs = std::filesystem;
namespace {

constexpr std::wstring_view folderPrefix = L"catalog-";
constexpr std::size_t maxIdChars = 38;
constexpr std::size_t maxVersionChars = 24;

// A folder itself, not a link, junction or other reparse point to one: neither the name's
// attributes nor its own handle may say otherwise (Wine shows its links in the first only).
bool IsPlainFolder(const fs::path& folder) noexcept {
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return false;
    }
    // Backup semantics are what lets CreateFileW open a directory at all, and the reparse flag
    // opens a link itself instead of its target. Sharing everything, delete included, keeps this
    // short look from blocking other users of the folder.
    const UniqueKernelHandle handle(CreateFileW(
        folder.c_str(), FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) return false;
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &info, sizeof(info))) {
        return false;
    }
    return (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// The names of the plain folders in a folder; links among them are left out.
std::vector<std::wstring> PlainSubfolders(const fs::path& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data{};
    const std::wstring pattern = (folder / L"*").wstring();
    // The basic information level leaves out the short 8.3 names, which nothing here reads.
    const UniqueFindHandle find(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                                 FindExSearchNameMatch, nullptr, 0));
    // A folder that is absent or cannot be listed counts as having no subfolders.
    if (!find) return names;
    do {
        const std::wstring_view name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        const DWORD attributes = data.dwFileAttributes;
        // The attributes that came with the listing sort out files and links first; only what is
        // left costs the extra calls of IsPlainFolder.
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || !IsPlainFolder(folder / name)) {
            continue;
        }
        names.emplace_back(name);
    } while (FindNextFileW(find.get(), &data));
    return names;
}

// A dot at the end is refused because Windows drops it from a file name, so such a version could
// not be told from the one without it.
bool IsVersionText(std::wstring_view text) noexcept {
    if (text.empty() || text.size() > maxVersionChars || text.back() == L'.') return false;
    return std::all_of(text.begin(), text.end(),
                       [](wchar_t c) { return (c >= L'0' && c <= L'9') || c == L'.'; });
}

// The whole file when it is a plain file no larger than the limit.
std::optional<std::string> ReadBoundedFile(const fs::path& file, std::size_t limit) {
    // Sharing for reading only makes the open fail while another handle has write access, and
    // keeps new writers out until this one closes. Without backup semantics a directory does not
    // open either.
    const UniqueKernelHandle handle(CreateFileW(
        file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!handle) return std::nullopt;
    FILE_ATTRIBUTE_TAG_INFO tag{};
    // Asked of the open handle, so the answer is about the very file read below, even if its name
    // is given to another one meanwhile.
    if (!GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &tag, sizeof(tag)) ||
        (tag.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        return std::nullopt;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle.get(), &size) || size.QuadPart < 0 ||
        static_cast<std::uint64_t>(size.QuadPart) > limit) {
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        // At most 1 MiB a call, so the cast to DWORD cannot cut the count: 2.5 MiB left is read as
        // 1, 1 and 0.5 MiB when each read is filled.
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        DWORD read = 0;
        if (!ReadFile(handle.get(), bytes.data() + done, ask, &read, nullptr)) return std::nullopt;
        if (read == 0) return std::nullopt;  // shorter than it said: changing under us
        done += read;
    }
    // Grown since its size was read: not the record that was written.
    char extra = 0;
    // At the end of a file ReadFile succeeds with a count of 0, so the count, not the result,
    // shows that there was more.
    DWORD more = 0;
    if (ReadFile(handle.get(), &extra, 1, &more, nullptr) && more != 0) return std::nullopt;
    return bytes;
}

// The record when it names exactly this folder's game and version and a program inside it.
std::optional<InstallRecord> MatchingRecord(const fs::path& folder, std::wstring_view id,
                                            std::wstring_view version) {
    std::optional<InstallRecord> record = ReadInstallRecord(folder);
    if (!record || record->game.id != id || record->game.version != version) return std::nullopt;
    // An empty program passes: the record still holds, it just names nothing to start.
    if (!record->game.program.empty() && !IsContainedRelativePath(record->game.program)) {
        return std::nullopt;
    }
    return record;
}

void ScanGame(const fs::path& gameFolder, const std::wstring& id,
              std::vector<InstalledCatalogueGame>& found) {
    for (const std::wstring& name : PlainSubfolders(gameFolder)) {
        std::optional<std::wstring> version = VersionOfFolderName(id, name);
        if (!version) continue;
        const fs::path folder = gameFolder / name;
        // A marker that is a folder or a link marks nothing.
        if (!IsRegularNonLinkFile(folder / readyMarkerName)) continue;
        // The version is moved into the entry here, so the match below must read game.version; the
        // local one no longer holds it.
        InstalledCatalogueGame game{folder, id, std::move(*version), std::nullopt};
        game.record = MatchingRecord(folder, game.id, game.version);
        found.push_back(std::move(game));
    }
}

}  // namespace

bool IsCatalogueIdName(std::wstring_view name) noexcept {
    if (name.empty() || name.size() > maxIdChars) return false;
    return std::all_of(name.begin(), name.end(), [](wchar_t c) {
        return (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'-';
    });
}

std::optional<std::wstring> VersionOfFolderName(std::wstring_view id, std::wstring_view name) {
    if (!IsCatalogueIdName(id)) return std::nullopt;
    // Where the version starts: for the id "chess" 8 + 5 + 1 = 14, so in "catalog-chess-1.10" the
    // dash is at 13 and "1.10" begins at 14.
    const std::size_t head = folderPrefix.size() + id.size() + 1;
    // The length test comes first: it keeps name[head - 1] in range and leaves at least one
    // character for the version.
    if (name.size() <= head || name.substr(0, folderPrefix.size()) != folderPrefix ||
        name.substr(folderPrefix.size(), id.size()) != id || name[head - 1] != L'-') {
        return std::nullopt;
    }
    const std::wstring_view version = name.substr(head);
    // Ids may hold dashes themselves. With the id "chess", the folder "catalog-chess-2-1.0" leaves
    // "2-1.0", which is refused here for its dash, so it is not taken for a version of "chess".
    if (!IsVersionText(version)) return std::nullopt;
    return std::wstring(version);
}

// Equal versions give false both ways, as a sort needs; "1.02" and "1.2" count as equal.
bool IsEarlierVersion(std::wstring_view a, std::wstring_view b) noexcept {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() || j < b.size()) {
        // All components so far were equal and one text has run out: "1" is earlier than "1.0",
        // not the other way round.
        if (i >= a.size()) return true;
        if (j >= b.size()) return false;
        // Components compared as numbers: leading zeros dropped, then length, then digits.
        const std::size_t aEnd = std::min(a.find(L'.', i), a.size());
        const std::size_t bEnd = std::min(b.find(L'.', j), b.size());
        std::wstring_view x = a.substr(i, aEnd - i);
        std::wstring_view y = b.substr(j, bEnd - j);
        while (x.size() > 1 && x.front() == L'0') x.remove_prefix(1);
        while (y.size() > 1 && y.front() == L'0') y.remove_prefix(1);
        // With no leading zeros, more digits mean a larger number: in "1.9" against "1.10" the
        // lengths 1 and 2 decide. Nothing is converted to an integer, so a component of 24 digits
        // cannot overflow.
        if (x.size() != y.size()) return x.size() < y.size();
        if (x != y) return x < y;
        // Steps over the dot, or one past the end after the last component, which is why the tests
        // above use >= and not ==.
        i = aEnd + 1;
        j = bEnd + 1;
    }
    return false;
}

std::optional<InstallRecord> ReadInstallRecord(const fs::path& installDir) {
    try {
        const std::optional<std::string> bytes =
            ReadBoundedFile(installDir / installRecordName, installRecordMaxBytes);
        if (!bytes) return std::nullopt;
        return ParseInstallRecord(*bytes);
    } catch (...) {
        return std::nullopt;  // out of memory for a large record: details unknown
    }
}

std::vector<InstalledCatalogueGame> FindInstalledCatalogueGamesIn(const fs::path& ownerFolder) {
    std::vector<InstalledCatalogueGame> found;
    // PlainSubfolders checks the children of a folder, not the folder itself, so the owner and
    // catalogue folders are checked here.
    if (ownerFolder.empty() || !IsPlainFolder(ownerFolder)) return found;
    const fs::path catalog = ownerFolder / catalogFolderName;
    if (!IsPlainFolder(catalog)) return found;
    std::vector<std::wstring> ids = PlainSubfolders(catalog);
    // The file system sets the order of a listing; sorting gives the games a steady order by id.
    // Versions of one game stay in listing order.
    std::sort(ids.begin(), ids.end());
    for (const std::wstring& id : ids) {
        if (IsCatalogueIdName(id)) ScanGame(catalog / id, id, found);
    }
    return found;
}

std::vector<InstalledCatalogueGame> FindInstalledCatalogueGames(std::wstring_view ownerKey) {
    std::vector<InstalledCatalogueGame> found;
    // The key becomes part of a path below, so it is checked before any folder is looked at.
    if (!IsOwnerKey(ownerKey)) return found;
    std::vector<fs::path> roots;
    const std::wstring chosen = ReadGamesStorage();
    if (!chosen.empty() && IsUsableGamesRoot(chosen)) roots.emplace_back(chosen);
    const fs::path standard = DefaultGamesRoot();
    // Skips a second scan when both roots are the same path. One folder spelled in two ways is
    // scanned twice, and the id and version test below drops the repeats.
    if (!standard.empty() && (roots.empty() || roots.front() != standard)) {
        roots.push_back(standard);
    }
    for (const fs::path& root : roots) {
        for (InstalledCatalogueGame& game : FindInstalledCatalogueGamesIn(root / ownerKey)) {
            // The chosen root is scanned first, so its copy is already in the list when the
            // default root offers the same id and version.
            const bool known = std::any_of(found.begin(), found.end(), [&game](const auto& seen) {
                return seen.id == game.id && seen.version == game.version;
            });
            if (!known) found.push_back(std::move(game));
        }
    }
    return found;
}

// Returns copies in scan order, not sorted by version; they stay valid when the scan's list is
// gone.
std::vector<InstalledCatalogueGame> VersionsOf(const std::vector<InstalledCatalogueGame>& found,
                                               std::wstring_view id) {
    std::vector<InstalledCatalogueGame> versions;
    for (const InstalledCatalogueGame& game : found) {
        if (game.id == id) versions.push_back(game);
    }
    return versions;
}

// EntryOfInstalled reads these fields back, with program as exePath, so a field added here has to
// be added there to reach the rebuilt entry.
RecordedGame RecordedGameOf(const CatalogueEntry& entry) {
    RecordedGame game;
    game.id = entry.id;
    game.title = entry.title;
    game.version = entry.version;
    game.program = entry.exePath;
    game.sha256 = entry.sha256;
    game.packageSize = entry.package.packageSize;
    game.installSize = entry.package.installSize;
    game.languages = entry.languages;
    game.coverField = entry.coverField;
    return game;
}

std::unique_ptr<CatalogueEntry> EntryOfInstalled(const InstalledCatalogueGame& game,
                                                 const CatalogueEntry* listed, bool withCover) {
    CatalogueEntry::Fields fields;
    fields.id = game.id;
    fields.version = game.version;
    if (game.record) {
        const RecordedGame& recorded = game.record->game;
        fields.title = recorded.title.empty() ? game.id : recorded.title;
        fields.exePath = recorded.program;
        fields.sha256 = recorded.sha256;
        fields.packageSize = recorded.packageSize;
        fields.installSize = recorded.installSize;
        fields.languages = recorded.languages;
        if (withCover && !recorded.coverField.empty()) {
            // A cover the catalogue would refuse is left out: the default look instead.
            if (const std::optional<CoverImage> cover = CheckCover(recorded.coverField)) {
                fields.cover = DecodeCover(*cover);
                // The text is kept only with an image that decoded, so the entry has both or
                // neither.
                if (fields.cover != nullptr) fields.coverField = recorded.coverField;
            }
        }
    } else {
        fields.title = game.id;
        // Only the id has to match; the listed version may be another one. The digest and package
        // sizes are therefore not taken from it and keep their defaults.
        if (listed != nullptr && listed->id == game.id) {
            fields.exePath = listed->exePath;
            fields.languages = listed->languages;
        }
    }
    return std::make_unique<CatalogueEntry>(std::move(fields));
}

}  // namespace talvoren
