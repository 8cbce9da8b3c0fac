// Walking and deleting folder trees without ever following a link. Every entry is opened as
// itself (FILE_FLAG_OPEN_REPARSE_POINT) and counts as plain only when it is no reparse point and
// its handle names the place it was found (its path on the volume is its folder's and its
// name): Wine shows a Unix link to a file as a plain file, but a handle opened on it resolves
// to the target, so the second test catches what the first cannot see.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>

namespace talvoren {

// What a walk of a tree found first; None when every entry passed.
enum class TreeFault {
    None,
    Link,        // a symbolic link, junction or other reparse point, or an entry seen elsewhere
    InUse,       // another handle keeps an entry from being deleted
    Unreadable,  // an entry or folder listing could not be opened, or a flush failed
    Stopped,     // the walk was told to stop before it had seen every entry
};

// What a walk does to each entry besides checking that it is plain.
enum class TreeWalk {
    Inspect,
    FlushFiles,   // each file's data reaches the disk (FlushFileBuffers), once
    ProbeDelete,  // each entry can be opened for deletion right now
};

// Checks root and everything under it; root itself must be a plain folder. A set `stop` ends
// the walk before its next entry.
TreeFault CheckPlainTree(const std::filesystem::path& root, TreeWalk walk,
                         const std::atomic<bool>* stop = nullptr) noexcept;

// Deletes root and everything under it. A link anywhere, root included, is removed itself and
// never what it points at; an entry that resolves elsewhere without showing as a link is left
// in place. True when root is gone (or was never there).
bool DeleteTreeNoFollow(const std::filesystem::path& root) noexcept;

// A deletion that may be ended early and counts what it freed.
struct TreeDeletion {
    const std::atomic<bool>* stop = nullptr;  // once set, no further entry is deleted
    std::uint64_t bytesFreed = 0;             // the sizes of the files deleted so far
};
// As above; a set `stop` ends it soon with false, what is left staying in place.
bool DeleteTreeNoFollow(const std::filesystem::path& root, TreeDeletion& deletion) noexcept;

// Deletes one file, empty folder or link (the link itself), never following it. True when it is
// gone; false when it could not be deleted or was never there.
bool DeleteEntryNoFollow(const std::filesystem::path& entry) noexcept;

// Flushes one regular file's data to disk; false when it cannot be opened or flushed.
bool FlushFileToDisk(const std::filesystem::path& file) noexcept;

}  // namespace talvoren
