#include "common/link_safe_tree.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "common/full_path.h"
#include "common/unique_handle.h"

namespace talvoren {
namespace {

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Folders need backup semantics to be opened at all; a reparse point is opened as itself.
constexpr DWORD openAsItself = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;

// The path of a handle's file on its volume ("\\folder\\name"), as the file system resolved it;
// empty on error. Unlike the final path, Wine gives it for paths longer than MAX_PATH too.
std::wstring VolumePathOf(HANDLE handle) {
    std::vector<unsigned char> buffer(sizeof(FILE_NAME_INFO) + 32768 * sizeof(wchar_t));
    if (!GetFileInformationByHandleEx(handle, FileNameInfo, buffer.data(),
                                      static_cast<DWORD>(buffer.size()))) {
        return {};
    }
    const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(buffer.data());
    return std::wstring(info->FileName, info->FileNameLength / sizeof(wchar_t));
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
    return !a.empty() && CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// One name of a folder listing.
struct ListedEntry {
    std::wstring path;        // to open it by: its folder's path and the listed name
    std::wstring volumePath;  // where it must resolve: its folder's volume path and the name
    bool folder = false;
    bool reparse = false;
};

// One entry opened as itself.
struct OpenedEntry {
    UniqueKernelHandle handle;
    bool folder = false;
    bool reparse = false;    // a reparse point, by its listing or by its handle
    bool elsewhere = false;  // the handle resolved to another place: a link not shown as one
    bool IsLink() const { return reparse || elsewhere; }
};

// Opens a listed entry as itself; a Win32 error code.
DWORD Open(const ListedEntry& listed, DWORD access, OpenedEntry& opened) {
    if (listed.folder) access |= FILE_LIST_DIRECTORY;
    opened.handle.reset(CreateFileW(listed.path.c_str(), access | FILE_READ_ATTRIBUTES, shareAll,
                                    nullptr, OPEN_EXISTING, openAsItself, nullptr));
    if (!opened.handle) return GetLastError();
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!GetFileInformationByHandleEx(opened.handle.get(), FileAttributeTagInfo, &info,
                                      sizeof(info))) {
        return GetLastError();
    }
    opened.folder = (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    opened.reparse = listed.reparse || (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    opened.elsewhere = !SamePath(VolumePathOf(opened.handle.get()), listed.volumePath);
    return ERROR_SUCCESS;
}

ListedEntry Child(const ListedEntry& folder, std::wstring_view name, DWORD attributes) {
    return {folder.path + L"\\" + std::wstring(name),
            folder.volumePath + L"\\" + std::wstring(name),
            (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0};
}

bool IsDotName(std::wstring_view name) { return name == L"." || name == L".."; }

// The entries of an opened folder, read whole through its own handle before any of them is
// changed (a second opening by name could meet another folder, and would conflict with the
// delete access the handle may hold); false when the listing fails.
bool ListFolder(HANDLE folder, const ListedEntry& listed, std::vector<ListedEntry>& children) {
    std::vector<unsigned char> buffer(64 * 1024);
    FILE_INFO_BY_HANDLE_CLASS request = FileFullDirectoryRestartInfo;
    for (;;) {
        if (!GetFileInformationByHandleEx(folder, request, buffer.data(),
                                          static_cast<DWORD>(buffer.size()))) {
            return GetLastError() == ERROR_NO_MORE_FILES;
        }
        request = FileFullDirectoryInfo;
        for (std::size_t offset = 0;;) {
            const auto* info = reinterpret_cast<const FILE_FULL_DIR_INFO*>(buffer.data() + offset);
            const std::wstring_view name(info->FileName, info->FileNameLength / sizeof(wchar_t));
            if (!IsDotName(name)) children.push_back(Child(listed, name, info->FileAttributes));
            if (info->NextEntryOffset == 0) break;
            offset += info->NextEntryOffset;
        }
    }
}

enum class RootLookup { Found, Absent, Failed };

// "\\?\\" and the absolute path, so that deep trees open past MAX_PATH.
std::wstring LongPathOf(const std::filesystem::path& path) {
    const std::wstring& text = path.native();
    if (text.rfind(L"\\\\?\\", 0) == 0) return text;
    const std::wstring full = FullPathName(path);
    if (full.empty()) return {};
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// The root as its parent lists it, so that it is checked the same way as every entry below
// it.
RootLookup ListRoot(const std::filesystem::path& root, ListedEntry& listed) {
    const std::filesystem::path longRoot = LongPathOf(root);
    const std::filesystem::path parent = longRoot.parent_path();
    if (longRoot.empty() || !longRoot.has_filename() || parent.empty() || parent == longRoot) {
        return RootLookup::Failed;
    }
    WIN32_FIND_DATAW data{};
    UniqueFindHandle find(FindFirstFileExW(longRoot.c_str(), FindExInfoBasic, &data,
                                           FindExSearchNameMatch, nullptr, 0));
    if (!find) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                   ? RootLookup::Absent
                   : RootLookup::Failed;
    }
    UniqueKernelHandle parentHandle(CreateFileW(parent.c_str(), FILE_READ_ATTRIBUTES, shareAll,
                                                nullptr, OPEN_EXISTING,
                                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!parentHandle) return RootLookup::Failed;
    ListedEntry parentEntry{parent.native(), VolumePathOf(parentHandle.get())};
    if (parentEntry.volumePath.empty()) return RootLookup::Failed;
    // A volume's root reads as "\\"; its children must not start with two separators.
    if (parentEntry.volumePath == L"\\") parentEntry.volumePath.clear();
    listed = Child(parentEntry, data.cFileName, data.dwFileAttributes);
    return RootLookup::Found;
}

// Clears the read-only attribute through the handle; the attributes it had, or nullopt when the
// file was not read-only or the change failed.
std::optional<FILE_BASIC_INFO> ClearReadOnly(HANDLE handle) {
    FILE_BASIC_INFO before{};
    if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &before, sizeof(before)) ||
        (before.FileAttributes & FILE_ATTRIBUTE_READONLY) == 0) {
        return std::nullopt;
    }
    FILE_BASIC_INFO writable = before;
    writable.FileAttributes &= ~FILE_ATTRIBUTE_READONLY;
    if (writable.FileAttributes == 0) writable.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(handle, FileBasicInfo, &writable, sizeof(writable))) {
        return std::nullopt;
    }
    return before;
}

TreeFault FaultOfOpenError(DWORD error) {
    return error == ERROR_SHARING_VIOLATION ? TreeFault::InUse : TreeFault::Unreadable;
}

// A read-only file cannot be opened for writing: its attribute is cleared for the flush and
// put back afterwards.
bool FlushReadOnlyFile(const ListedEntry& listed) {
    OpenedEntry opened;
    if (Open(listed, FILE_WRITE_ATTRIBUTES, opened) != ERROR_SUCCESS || opened.IsLink()) {
        return false;
    }
    const std::optional<FILE_BASIC_INFO> before = ClearReadOnly(opened.handle.get());
    if (!before) return false;
    OpenedEntry writer;
    const bool flushed = Open(listed, GENERIC_WRITE, writer) == ERROR_SUCCESS &&
                         !writer.IsLink() && FlushFileBuffers(writer.handle.get());
    writer.handle.reset();
    FILE_BASIC_INFO restore = *before;
    const bool restored =
        SetFileInformationByHandle(opened.handle.get(), FileBasicInfo, &restore, sizeof(restore));
    return flushed && restored;
}

// A walk and what may end it early.
struct TreeCheck {
    TreeWalk walk;
    const std::atomic<bool>* stop;
};

TreeFault CheckFolderEntries(HANDLE folder, const ListedEntry& listed, const TreeCheck& check);

TreeFault CheckEntry(const ListedEntry& listed, const TreeCheck& check) {
    // Checked before each entry, so that a large tree never holds up the one who stops it.
    if (check.stop != nullptr && check.stop->load()) return TreeFault::Stopped;
    if (listed.reparse) return TreeFault::Link;
    const TreeWalk walk = check.walk;
    DWORD access = 0;
    if (walk == TreeWalk::ProbeDelete) access = DELETE;
    if (walk == TreeWalk::FlushFiles && !listed.folder) access = GENERIC_WRITE;
    OpenedEntry opened;
    const DWORD error = Open(listed, access, opened);
    if (error == ERROR_ACCESS_DENIED && walk == TreeWalk::FlushFiles && !listed.folder) {
        return FlushReadOnlyFile(listed) ? TreeFault::None : TreeFault::Unreadable;
    }
    if (error != ERROR_SUCCESS) return FaultOfOpenError(error);
    if (opened.IsLink()) return TreeFault::Link;
    if (opened.folder) return CheckFolderEntries(opened.handle.get(), listed, check);
    if (walk == TreeWalk::FlushFiles && !FlushFileBuffers(opened.handle.get())) {
        return TreeFault::Unreadable;
    }
    return TreeFault::None;
}

TreeFault CheckFolderEntries(HANDLE folder, const ListedEntry& listed, const TreeCheck& check) {
    std::vector<ListedEntry> children;
    if (!ListFolder(folder, listed, children)) return TreeFault::Unreadable;
    for (const ListedEntry& child : children) {
        if (const TreeFault fault = CheckEntry(child, check); fault != TreeFault::None) {
            return fault;
        }
    }
    return TreeFault::None;
}

// Deletion takes effect when the handle closes, so it removes exactly the object the handle
// was checked to be.
bool MarkForDeletion(HANDLE handle) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                   sizeof(disposition))) {
        return true;
    }
    // A read-only file refuses deletion until its attribute is cleared.
    return ClearReadOnly(handle) &&
           SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof(disposition));
}

bool Stopped(const TreeDeletion* deletion) {
    return deletion != nullptr && deletion->stop != nullptr && deletion->stop->load();
}

// The length of an opened file's data; zero for a folder or when it cannot be read.
std::uint64_t DataSizeOf(HANDLE handle) {
    FILE_STANDARD_INFO info{};
    if (!GetFileInformationByHandleEx(handle, FileStandardInfo, &info, sizeof(info)) ||
        info.Directory || info.EndOfFile.QuadPart < 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(info.EndOfFile.QuadPart);
}

bool DeleteEntry(const ListedEntry& listed, bool withContents, TreeDeletion* deletion) {
    if (Stopped(deletion)) return false;
    OpenedEntry opened;
    if (Open(listed, DELETE | FILE_WRITE_ATTRIBUTES, opened) != ERROR_SUCCESS) return false;
    // A link whose handle is the link itself is removed; one that resolved elsewhere stays.
    if (opened.elsewhere) return false;
    if (withContents && !opened.reparse && opened.folder) {
        std::vector<ListedEntry> children;
        if (!ListFolder(opened.handle.get(), listed, children)) return false;
        bool all = true;
        for (const ListedEntry& child : children) all = DeleteEntry(child, true, deletion) && all;
        if (!all) return false;
    }
    // A link's own size is not the space a player gets back.
    const bool counted = deletion != nullptr && !opened.folder && !opened.reparse;
    const std::uint64_t size = counted ? DataSizeOf(opened.handle.get()) : 0;
    if (!MarkForDeletion(opened.handle.get())) return false;
    if (deletion != nullptr) deletion->bytesFreed += size;
    return true;
}

bool DeleteTree(const std::filesystem::path& root, TreeDeletion* deletion) noexcept {
    try {
        ListedEntry listed;
        switch (ListRoot(root, listed)) {
            case RootLookup::Absent:
                return true;
            case RootLookup::Failed:
                return false;
            case RootLookup::Found:
                break;
        }
        return DeleteEntry(listed, true, deletion);
    } catch (...) {
        return false;
    }
}

}  // namespace

TreeFault CheckPlainTree(const std::filesystem::path& root, TreeWalk walk,
                         const std::atomic<bool>* stop) noexcept {
    try {
        ListedEntry listed;
        if (ListRoot(root, listed) != RootLookup::Found) return TreeFault::Unreadable;
        if (!listed.folder) return listed.reparse ? TreeFault::Link : TreeFault::Unreadable;
        return CheckEntry(listed, TreeCheck{walk, stop});
    } catch (...) {  // out of memory for a path
        return TreeFault::Unreadable;
    }
}

bool DeleteTreeNoFollow(const std::filesystem::path& root) noexcept {
    return DeleteTree(root, nullptr);
}

bool DeleteTreeNoFollow(const std::filesystem::path& root, TreeDeletion& deletion) noexcept {
    return DeleteTree(root, &deletion);
}

bool DeleteEntryNoFollow(const std::filesystem::path& entry) noexcept {
    try {
        ListedEntry listed;
        return ListRoot(entry, listed) == RootLookup::Found && DeleteEntry(listed, false, nullptr);
    } catch (...) {
        return false;
    }
}

bool FlushFileToDisk(const std::filesystem::path& file) noexcept {
    UniqueKernelHandle handle(CreateFileW(file.c_str(), GENERIC_WRITE, shareAll, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return handle && FlushFileBuffers(handle.get());
}

}  // namespace talvoren
