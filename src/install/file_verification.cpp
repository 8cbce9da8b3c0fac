#include "install/file_verification.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <unordered_set>

#include "common/crc32.h"
#include "common/full_path.h"
#include "install/install_layout.h"

namespace talvoren {
namespace fs = std::filesystem;
namespace {

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Folders need backup semantics to be opened at all; a reparse point is opened as itself.
constexpr DWORD openAsItself = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;

// One read; large enough that a read costs little besides its copy, small enough that a cancel
// is seen soon even from a slow disk.
constexpr std::size_t readBytes = 1u << 20;
constexpr std::uint64_t pieceBytes = verificationPieceBytes;
// Sizes come from the record: however large they claim to be, the plan stays this small (16 TiB
// in pieces); past it a file is one piece, which its size check ends at once when it lies.
constexpr std::uint64_t maxSplitPieces = 1u << 18;
constexpr auto progressInterval = std::chrono::milliseconds(100);

// The path of a handle's file on its volume ("\\folder\\name"), as the file system resolved it;
// empty on error.
std::wstring VolumePathOf(HANDLE handle) {
    std::vector<unsigned char> buffer(sizeof(FILE_NAME_INFO) + 32768 * sizeof(wchar_t));
    if (!GetFileInformationByHandleEx(handle, FileNameInfo, buffer.data(),
                                      static_cast<DWORD>(buffer.size()))) {
        return {};
    }
    const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(buffer.data());
    return std::wstring(info->FileName, info->FileNameLength / sizeof(wchar_t));
}

bool SamePathIgnoringCase(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring UpperCase(std::wstring text) {
    if (!text.empty()) CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// x^n mod the CRC polynomial, in the reflected bit order CRC-32 keeps its register in:
// the product of two such values.
std::uint32_t MultiplyModPolynomial(std::uint32_t a, std::uint32_t b) {
    std::uint32_t product = 0;
    for (std::uint32_t bit = 1u << 31; bit != 0; bit >>= 1) {
        if (a & bit) product ^= b;
        b = (b & 1) ? (b >> 1) ^ 0xEDB88320u : b >> 1;
    }
    return product;
}

// The CRC of A followed by B from the CRCs of each and B's length: A's register moved past
// B's bits (a multiplication by x^(8 * length)), then B's CRC added. The pieces of a file are
// checked on several threads and joined this way.
std::uint32_t Crc32Concat(std::uint32_t first, std::uint32_t second, std::uint64_t secondBytes) {
    std::uint32_t shift = 1u << 31;             // x^0
    std::uint32_t square = 1u << 23;            // x^8: one byte
    for (std::uint64_t n = secondBytes; n != 0; n >>= 1) {
        if (n & 1) shift = MultiplyModPolynomial(shift, square);
        square = MultiplyModPolynomial(square, square);
    }
    return MultiplyModPolynomial(shift, first) ^ second;
}

enum class FileState : int { Whole, Missing, Damaged };

// One listed file while its pieces are checked.
struct FileCheck {
    std::wstring path;  // "\" separators
    std::uint64_t size = 0;
    std::uint32_t crc32 = 0;
    std::vector<std::uint32_t> pieceCrcs;
    std::atomic<int> piecesLeft{0};
    std::atomic<int> state{static_cast<int>(FileState::Whole)};

    // Missing wins over nothing, damaged over both: pieces may see the file at different times.
    void Mark(FileState seen) {
        int current = state.load();
        while (static_cast<int>(seen) > current &&
               !state.compare_exchange_weak(current, static_cast<int>(seen))) {
        }
    }
};

struct Piece {
    std::size_t file = 0;
    std::size_t index = 0;  // within the file
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// Several threads take the pieces of the listed files in order, each reading its piece with its
// own handle and buffer; the caller's thread meanwhile reports progress.
class ParallelCheck {
public:
    ParallelCheck(const ContainedTree& tree, std::vector<FileCheck>& files,
                  const std::atomic<bool>& cancel)
        : tree_(tree), files_(files), cancel_(cancel) {
        std::uint64_t split = 0;
        for (std::size_t f = 0; f < files_.size(); ++f) {
            FileCheck& file = files_[f];
            std::uint64_t count = file.size / pieceBytes + (file.size % pieceBytes != 0);
            if (count <= 1 || split + count > maxSplitPieces) {
                count = 1;
            } else {
                split += count;
            }
            file.pieceCrcs.assign(static_cast<std::size_t>(count), 0);
            file.piecesLeft = static_cast<int>(count);
            for (std::uint64_t p = 0; p < count; ++p) {
                const std::uint64_t offset = p * pieceBytes;
                const std::uint64_t length =
                    count == 1 ? file.size : std::min(pieceBytes, file.size - offset);
                pieces_.push_back({f, static_cast<std::size_t>(p), offset, length});
            }
            total_ += file.size;
        }
    }

    // False when cancelled (or a thread could not be started): the states are then partial.
    bool Run(const VerificationProgress& progress) {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const std::size_t count =
            std::min<std::size_t>({cores, 4, std::max<std::size_t>(1, pieces_.size())});
        running_ = count;  // before any thread can end
        std::vector<std::thread> threads;
        try {
            for (std::size_t i = 0; i < count; ++i) {
                threads.emplace_back(&ParallelCheck::Work, this);
            }
        } catch (...) {
            stop_ = true;
            std::lock_guard lock(mutex_);
            running_ -= count - threads.size();
        }
        {
            // Reported once before anything else, however soon the threads end.
            std::unique_lock lock(mutex_);
            do {
                if (cancel_) stop_ = true;
                if (progress && !stop_) progress(done_.load(), total_);
                if (running_ != 0) ended_.wait_for(lock, progressInterval);
            } while (running_ != 0);
        }
        for (std::thread& thread : threads) thread.join();
        if (stop_ || cancel_ || threads.size() != count) return false;
        if (progress) progress(done_.load(), total_);
        return true;
    }

private:
    void Work() noexcept {
        try {
            std::unique_ptr<unsigned char[]> buffer(new unsigned char[readBytes]);
            for (;;) {
                const std::size_t next = next_.fetch_add(1);
                if (next >= pieces_.size() || stop_ || cancel_) break;
                CheckPiece(pieces_[next], buffer.get());
            }
        } catch (...) {
            stop_ = true;  // out of memory: the check cannot finish
        }
        std::lock_guard lock(mutex_);
        --running_;
        ended_.notify_all();
    }

    void CheckPiece(const Piece& piece, unsigned char* buffer) {
        FileCheck& file = files_[piece.file];
        if (file.state.load() == static_cast<int>(FileState::Whole)) {
            const std::optional<std::uint32_t> crc = ReadPiece(file, piece, buffer);
            if (crc) file.pieceCrcs[piece.index] = *crc;
        }
        done_ += piece.length;
        // The last piece to end joins the CRCs; every other piece's write happened before.
        if (file.piecesLeft.fetch_sub(1) != 1 || cancel_ || stop_) return;
        if (file.state.load() != static_cast<int>(FileState::Whole)) return;
        std::uint32_t crc = file.pieceCrcs[0];
        for (std::size_t p = 1; p < file.pieceCrcs.size(); ++p) {
            const std::uint64_t length = std::min(pieceBytes, file.size - p * pieceBytes);
            crc = Crc32Concat(crc, file.pieceCrcs[p], length);
        }
        if (crc != file.crc32) file.Mark(FileState::Damaged);
    }

    // The CRC of one piece, or nothing when the file is not there as listed (marked).
    std::optional<std::uint32_t> ReadPiece(FileCheck& file, const Piece& piece,
                                           unsigned char* buffer) {
        UniqueKernelHandle handle;
        const ContainedTree::Entry entry =
            tree_.Open(file.path, GENERIC_READ, FILE_FLAG_SEQUENTIAL_SCAN, handle);
        if (entry != ContainedTree::Entry::File) {
            file.Mark(entry == ContainedTree::Entry::Missing ? FileState::Missing
                                                             : FileState::Damaged);
            return std::nullopt;
        }
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(handle.get(), &size) ||
            static_cast<std::uint64_t>(size.QuadPart) != file.size) {
            file.Mark(FileState::Damaged);
            return std::nullopt;
        }
        LARGE_INTEGER offset{};
        offset.QuadPart = static_cast<LONGLONG>(piece.offset);
        if (!SetFilePointerEx(handle.get(), offset, nullptr, FILE_BEGIN)) {
            file.Mark(FileState::Damaged);
            return std::nullopt;
        }
        std::uint32_t crc = 0;
        for (std::uint64_t left = piece.length; left != 0;) {
            if (cancel_ || stop_) return std::nullopt;
            const DWORD want = static_cast<DWORD>(std::min<std::uint64_t>(left, readBytes));
            DWORD got = 0;
            // A file cut short while it is read reads as damaged, as does any read error.
            if (!ReadFile(handle.get(), buffer, want, &got, nullptr) || got == 0) {
                file.Mark(FileState::Damaged);
                return std::nullopt;
            }
            crc = Crc32Update(crc, buffer, got);
            left -= got;
        }
        return crc;
    }

    const ContainedTree& tree_;
    std::vector<FileCheck>& files_;
    const std::atomic<bool>& cancel_;
    std::vector<Piece> pieces_;
    std::uint64_t total_ = 0;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::uint64_t> done_{0};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable ended_;
    std::size_t running_ = 0;  // under mutex_
};

// The listed files as checks, each path checked again for staying inside the folder: the list
// comes from a file on disk. Empty with false when one does not.
bool PrepareChecks(const std::vector<InstalledFile>& listed, std::vector<FileCheck>& files) {
    for (const InstalledFile& file : listed) {
        if (!IsContainedRelativePath(file.path)) return false;
    }
    files = std::vector<FileCheck>(listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        files[i].path = WindowsSeparators(listed[i].path);
        files[i].size = listed[i].size;
        files[i].crc32 = listed[i].crc32;
    }
    return true;
}

void CollectStates(const std::vector<FileCheck>& files, VerificationReport& report) {
    for (const FileCheck& file : files) {
        switch (static_cast<FileState>(file.state.load())) {
            case FileState::Whole:
                break;
            case FileState::Missing:
                report.missing.push_back(file.path);
                break;
            case FileState::Damaged:
                report.damaged.push_back(file.path);
                break;
        }
    }
}

// Walks the folder for entries the list does not name, never entering a link. False when a
// folder cannot be listed or the walk was cancelled.
class ExtraFiles {
public:
    ExtraFiles(const ContainedTree& tree, const std::vector<FileCheck>& files,
               const std::atomic<bool>& cancel)
        : tree_(tree), cancel_(cancel) {
        for (const FileCheck& file : files) listed_.insert(UpperCase(file.path));
        listed_.insert(UpperCase(std::wstring(installRecordName)));
        listed_.insert(UpperCase(std::wstring(readyMarkerName)));
    }

    bool Walk(std::vector<std::wstring>& extra) {
        if (!WalkFolder(L"", extra)) return false;
        std::sort(extra.begin(), extra.end());
        return true;
    }

private:
    bool WalkFolder(const std::wstring& relative, std::vector<std::wstring>& extra) {
        if (cancel_) return false;
        UniqueKernelHandle folder;
        const ContainedTree::Entry entry =
            relative.empty() ? OpenRoot(folder)
                             : tree_.Open(relative, FILE_LIST_DIRECTORY, 0, folder);
        if (entry == ContainedTree::Entry::Link) {
            extra.push_back(relative);  // a link in a folder's place: reported, never entered
            return true;
        }
        if (entry != ContainedTree::Entry::Folder) return false;
        std::vector<std::pair<std::wstring, DWORD>> children;
        if (!ListFolder(folder.get(), children)) return false;
        folder.reset();
        for (const auto& [name, attributes] : children) {
            const std::wstring child = relative.empty() ? name : relative + L"\\" + name;
            const bool isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                                  (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
            if (isFolder) {
                if (!WalkFolder(child, extra)) return false;
            } else if (!listed_.contains(UpperCase(child))) {
                extra.push_back(child);
            }
        }
        return true;
    }

    ContainedTree::Entry OpenRoot(UniqueKernelHandle& folder) const {
        folder.reset(CreateFileW(tree_.LongPath(L"").c_str(),
                                 FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, shareAll, nullptr,
                                 OPEN_EXISTING, openAsItself, nullptr));
        return folder ? ContainedTree::Entry::Folder : ContainedTree::Entry::Unreadable;
    }

    // The names of an opened folder, read through its own handle.
    static bool ListFolder(HANDLE folder, std::vector<std::pair<std::wstring, DWORD>>& children) {
        std::vector<unsigned char> buffer(64 * 1024);
        FILE_INFO_BY_HANDLE_CLASS request = FileFullDirectoryRestartInfo;
        for (;;) {
            if (!GetFileInformationByHandleEx(folder, request, buffer.data(),
                                              static_cast<DWORD>(buffer.size()))) {
                return GetLastError() == ERROR_NO_MORE_FILES;
            }
            request = FileFullDirectoryInfo;
            for (std::size_t offset = 0;;) {
                const auto* info =
                    reinterpret_cast<const FILE_FULL_DIR_INFO*>(buffer.data() + offset);
                const std::wstring_view name(info->FileName,
                                             info->FileNameLength / sizeof(wchar_t));
                if (name != L"." && name != L"..") {
                    children.emplace_back(std::wstring(name), info->FileAttributes);
                }
                if (info->NextEntryOffset == 0) break;
                offset += info->NextEntryOffset;
            }
        }
    }

    const ContainedTree& tree_;
    const std::atomic<bool>& cancel_;
    std::unordered_set<std::wstring> listed_;  // upper case
};

VerificationResult VerifyFiles(const fs::path& folder, const std::vector<InstalledFile>& listed,
                               bool withExtras, const std::atomic<bool>& cancel,
                               const VerificationProgress& progress) {
    VerificationResult result;
    std::vector<FileCheck> files;
    if (!PrepareChecks(listed, files)) {
        result.outcome = VerificationOutcome::Unavailable;
        return result;
    }
    const ContainedTree tree(folder);
    if (!tree.Opened()) return result;  // Failed
    if (withExtras) {
        ExtraFiles extras(tree, files, cancel);
        if (!extras.Walk(result.report.extra)) {
            result.outcome = cancel ? VerificationOutcome::Cancelled : VerificationOutcome::Failed;
            result.report = {};
            return result;
        }
    }
    ParallelCheck check(tree, files, cancel);
    if (!check.Run(progress)) {
        result.outcome = cancel ? VerificationOutcome::Cancelled : VerificationOutcome::Failed;
        result.report = {};
        return result;
    }
    CollectStates(files, result.report);
    result.outcome = VerificationOutcome::Done;
    return result;
}

// Out of memory for a plan or a path: the check could not be made.
VerificationResult Verify(const fs::path& folder, const std::vector<InstalledFile>& listed,
                          bool withExtras, const std::atomic<bool>& cancel,
                          const VerificationProgress& progress) {
    try {
        return VerifyFiles(folder, listed, withExtras, cancel, progress);
    } catch (const std::bad_alloc&) {
        return {VerificationOutcome::Failed, {}};
    }
}

}  // namespace

std::wstring WindowsSeparators(std::wstring_view path) {
    std::wstring text(path);
    std::replace(text.begin(), text.end(), L'/', L'\\');
    return text;
}

VerificationResult VerifyInstalledFiles(const fs::path& installDir, const InstallRecord& record,
                                        const std::atomic<bool>& cancel,
                                        const VerificationProgress& progress) {
    if (!record.manifestKnown) return {VerificationOutcome::Unavailable, {}};
    return Verify(installDir, record.files, true, cancel, progress);
}

VerificationResult VerifyListedFiles(const fs::path& folder,
                                     const std::vector<InstalledFile>& files,
                                     const std::atomic<bool>& cancel,
                                     const VerificationProgress& progress) {
    return Verify(folder, files, false, cancel, progress);
}

// The root is checked as its parent lists it, as every entry below it is: a listing that shows
// no reparse point and a handle that resolves to the parent's path and that name. Links above
// the root (a games folder moved elsewhere and linked back) are the owner's choice.
ContainedTree::ContainedTree(const fs::path& root) {
    std::wstring full = FullPathName(root);
    if (full.empty() || full.rfind(L"\\\\", 0) == 0) return;  // network and device paths: not here
    while (!full.empty() && full.back() == L'\\') full.pop_back();
    const std::size_t slash = full.rfind(L'\\');
    if (slash == std::wstring::npos || slash + 1 == full.size()) return;
    longRoot_ = L"\\\\?\\" + full;
    std::wstring longParent = L"\\\\?\\" + full.substr(0, slash);
    if (longParent.back() == L':') longParent += L'\\';  // a drive's root folder

    WIN32_FIND_DATAW found{};
    const UniqueFindHandle find(FindFirstFileExW(longRoot_.c_str(), FindExInfoBasic, &found,
                                                 FindExSearchNameMatch, nullptr, 0));
    if (!find || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return;
    }
    const UniqueKernelHandle parent(CreateFileW(longParent.c_str(), FILE_READ_ATTRIBUTES,
                                                shareAll, nullptr, OPEN_EXISTING,
                                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    const UniqueKernelHandle handle(CreateFileW(longRoot_.c_str(), FILE_READ_ATTRIBUTES, shareAll,
                                                nullptr, OPEN_EXISTING, openAsItself, nullptr));
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!parent || !handle ||
        !GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &info, sizeof(info)) ||
        (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return;
    }
    std::wstring expected = VolumePathOf(parent.get());
    if (expected.empty()) return;
    if (expected == L"\\") expected.clear();  // a volume's root
    expected += L"\\" + std::wstring(found.cFileName);
    const std::wstring volumePath = VolumePathOf(handle.get());
    if (SamePathIgnoringCase(volumePath, expected)) rootVolumePath_ = volumePath;
}

std::wstring ContainedTree::LongPath(std::wstring_view relative) const {
    if (relative.empty()) return longRoot_;
    return longRoot_ + L"\\" + std::wstring(relative);
}

ContainedTree::Entry ContainedTree::Open(std::wstring_view relative, DWORD access, DWORD flags,
                                         UniqueKernelHandle& handle) const {
    handle.reset();
    if (!Opened()) return Entry::Unreadable;
    UniqueKernelHandle opened(CreateFileW(LongPath(relative).c_str(), access | FILE_READ_ATTRIBUTES,
                                          shareAll, nullptr, OPEN_EXISTING, openAsItself | flags,
                                          nullptr));
    if (!opened) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Entry::Missing
                                                                               : Entry::Unreadable;
    }
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!GetFileInformationByHandleEx(opened.get(), FileAttributeTagInfo, &info, sizeof(info))) {
        return Entry::Unreadable;
    }
    if ((info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return Entry::Link;
    // Resolved elsewhere: a link on the way, or one that does not show as one.
    const std::wstring expected = rootVolumePath_ + L"\\" + std::wstring(relative);
    const std::wstring found = VolumePathOf(opened.get());
    if (found.empty()) return Entry::Unreadable;
    if (!SamePathIgnoringCase(found, expected)) return Entry::Link;
    handle = std::move(opened);
    return (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Entry::Folder : Entry::File;
}

bool ContainedTree::MakeFolders(std::wstring_view relative) const {
    if (!Opened()) return false;
    if (relative.empty()) return true;
    for (std::size_t end = 0; end != std::wstring_view::npos;) {
        end = relative.find(L'\\', end + 1);
        const std::wstring_view part = relative.substr(0, end);
        if (!CreateDirectoryW(LongPath(part).c_str(), nullptr) &&
            GetLastError() != ERROR_ALREADY_EXISTS) {
            return false;
        }
        UniqueKernelHandle folder;
        if (Open(part, 0, 0, folder) != Entry::Folder) return false;
    }
    return true;
}

}  // namespace talvoren
