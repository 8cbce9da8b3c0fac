// Checking an installed game's files against the list its install record keeps: which are
// damaged, which are missing, and which files lie there that the package never put there.
// Nothing is ever followed through a link, and the record's paths (read back from the disk)
// are checked again before they are joined to the folder.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/unique_handle.h"
#include "install/install_record.h"

namespace talvoren {

enum class VerificationOutcome {
    Done,
    Cancelled,
    Unavailable,  // the record knows no file list, or names a path outside the folder
    Failed,       // the install folder could not be opened or listed
};

// Paths relative to the install folder, "\" between components: damaged and missing in the
// record's order and spelling, extra sorted as the disk spells them.
struct VerificationReport {
    // There, but not as installed: another size or CRC-32, a link or a folder in the file's
    // place, or a file that cannot be read.
    std::vector<std::wstring> damaged;
    std::vector<std::wstring> missing;
    // Files (and links) the record does not list, besides the record itself and the ready
    // marker: settings, saves, whatever the player or the game added. Only ever reported.
    std::vector<std::wstring> extra;

    bool Whole() const noexcept { return damaged.empty() && missing.empty(); }
};

struct VerificationResult {
    VerificationOutcome outcome = VerificationOutcome::Failed;
    VerificationReport report;  // complete only when the outcome is Done
};

// Files are checked in pieces of this size at most, so that the threads share a large file too.
// Each piece is opened and its path checked anew, and the system's read-ahead starts again with
// each handle: pieces of 64 MiB rather than 16 read a game from a cold cache about a tenth
// faster, as fast as a plain read (bench/run-verify-bench.sh).
inline constexpr std::uint64_t verificationPieceBytes = 64u << 20;

// Bytes of the listed files checked so far and in all; called on the caller's thread once as
// the reading starts, then about every 100 ms, and once more at the end (never after a cancel).
using VerificationProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Reads every listed file (on a few threads, in large sequential reads) and walks the folder
// for extra files. A set `cancel` ends it within about 100 ms with Cancelled.
VerificationResult VerifyInstalledFiles(const std::filesystem::path& installDir,
                                        const InstallRecord& record,
                                        const std::atomic<bool>& cancel,
                                        const VerificationProgress& progress = {});

// The same check of the given files only, with no walk for extra files (the report's extra
// stays empty): what a repair asks of its unpacked package and of the files it replaced.
VerificationResult VerifyListedFiles(const std::filesystem::path& folder,
                                     const std::vector<InstalledFile>& files,
                                     const std::atomic<bool>& cancel,
                                     const VerificationProgress& progress = {});

// A record path with "\" between its components.
std::wstring WindowsSeparators(std::wstring_view path);

// A folder opened as itself, for reaching what lies under it by relative paths without ever
// passing through a link: an entry counts only when it is no reparse point and its handle
// names the place it was asked for (Wine shows a Unix link to a file as a plain file, but a
// handle opened on it resolves to the target).
class ContainedTree {
public:
    enum class Entry { File, Folder, Missing, Link, Unreadable };

    // Check Opened(): false when root is missing, is a link, a volume's root or cannot be
    // opened.
    explicit ContainedTree(const std::filesystem::path& root);
    bool Opened() const noexcept { return !rootVolumePath_.empty(); }

    // "\\?\" and the absolute path of root joined with relative ("\" separators), so that
    // deep paths work past MAX_PATH.
    std::wstring LongPath(std::wstring_view relative) const;

    // Opens relative (a contained path, "\" separators) as itself with the access asked for
    // (plus FILE_READ_ATTRIBUTES); `handle` is set only for File and Folder.
    Entry Open(std::wstring_view relative, DWORD access, DWORD flags,
               UniqueKernelHandle& handle) const;

    // Creates the folders of relative that do not exist, each checked to be a plain folder
    // right here; false when one cannot be made or is no plain folder.
    bool MakeFolders(std::wstring_view relative) const;

private:
    std::wstring longRoot_;
    std::wstring rootVolumePath_;  // the root's path on its volume ("\\folder\\name")
};

}  // namespace talvoren
