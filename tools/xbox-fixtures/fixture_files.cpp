/*
 * Writes fixtures to disk and reports a failed write as false. An image goes through
 * WriteImageFile, which has a Win32 and a standard-library form; both replace an existing file,
 * write each piece at its own offset, cut at the image's size, and set the file's length last.
 * Errors in creating a parent folder are ignored, because opening the file then fails and gives
 * the result.
 */
#include "xbox-fixtures/fixture_files.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>

#include "common/unique_handle.h"
#endif

namespace talvoren::fixtures {
namespace {

#ifdef _WIN32
// The loop can advance by whole chunks because a short write has already returned false. 2.5 MiB
// go out as 1, 1 and 0.5 MiB.
bool WriteAt(HANDLE file, std::uint64_t offset, const char* bytes, std::size_t size) {
    while (size > 0) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
        DWORD written = 0;
        if (!::WriteFile(file, bytes, chunk, &written, &at) || written != chunk) return false;
        offset += chunk;
        bytes += chunk;
        size -= chunk;
    }
    return true;
}

bool WriteImageFile(const std::filesystem::path& path, const SparseImage& image) {
    UniqueKernelHandle file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    // Without the sparse flag NTFS would fill the gaps with zeros; its failure only costs space.
    DWORD returned = 0;
    ::DeviceIoControl(file.get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    for (const SparseImage::Piece& piece : image.pieces) {
        // This must come before the subtraction below, which would wrap for a piece past the end.
        // A piece of 2048 bytes at 4096 in an image of 5000 keeps 904.
        if (piece.offset >= image.size) continue;
        const std::size_t size =
            static_cast<std::size_t>(std::min<std::uint64_t>(piece.bytes.size(), image.size - piece.offset));
        if (!WriteAt(file.get(), piece.offset, piece.bytes.data(), size)) return false;
    }
    LARGE_INTEGER end{};
    // Sets the length even when the last piece ends earlier, so the image's empty tail counts
    // towards the file size.
    end.QuadPart = static_cast<LONGLONG>(image.size);
    return ::SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) && ::SetEndOfFile(file.get());
}
#else
bool WriteImageFile(const std::filesystem::path& path, const SparseImage& image) {
    {
        // The inner scope closes the stream, and so flushes it, before resize_file sets the
        // length.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        for (const SparseImage::Piece& piece : image.pieces) {
            if (piece.offset >= image.size) continue;
            const auto size = std::min<std::uint64_t>(piece.bytes.size(), image.size - piece.offset);
            out.seekp(static_cast<std::streamoff>(piece.offset));
            out.write(piece.bytes.data(), static_cast<std::streamsize>(size));
        }
        if (!out) return false;
    }
    std::error_code error;
    std::filesystem::resize_file(path, image.size, error);
    return !error;
}
#endif

}  // namespace

bool WriteSparseImage(const std::filesystem::path& file, const SparseImage& image) {
    std::error_code ignored;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ignored);
    return WriteImageFile(file, image);
}

bool WriteBytes(const std::filesystem::path& file, std::string_view bytes) {
    std::error_code ignored;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ignored);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Existing folders are no error, so a game folder can be written again and its default.xex is
// replaced.
bool WriteGameFolder(const std::filesystem::path& dir, std::string_view defaultXex,
                     bool withAshenGame) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) return false;
    if (withAshenGame) {
        std::filesystem::create_directories(dir / "AshenGame", error);
        if (error) return false;
    }
    return WriteBytes(dir / "default.xex", defaultXex);
}

}  // namespace talvoren::fixtures
