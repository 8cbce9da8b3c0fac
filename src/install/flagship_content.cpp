#include "install/flagship_content.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "common/text_encoding.h"
#include "common/unique_handle.h"
#include "install/disc_image_reader.h"

namespace talvoren {
namespace {

constexpr wchar_t gamePathFileName[] = L"asf2_game_path.txt";
constexpr std::size_t gamePathReadLimit = 131072;
constexpr std::size_t gamePathMaxLength = 131071;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

// Raw bytes with shared access: the user may have the image or the game open elsewhere.
UniqueKernelHandle OpenForReading(const std::filesystem::path& file) {
    return UniqueKernelHandle(::CreateFileW(
        file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr));
}

// One open file read only at explicit offsets, adding what it reads to a tally.
class ContentFile {
public:
    ContentFile(const std::filesystem::path& file, ContentReadTally& tally)
        : handle_(OpenForReading(file)), tally_(tally) {}

    explicit operator bool() const { return static_cast<bool>(handle_); }

    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) {
        if (size > MAXDWORD) return false;
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD transferred = 0;
        const BOOL read =
            ::ReadFile(handle_.get(), buffer, static_cast<DWORD>(size), &transferred, &at);
        ++tally_.reads;
        tally_.bytes += transferred;
        return read && transferred == size;
    }

private:
    UniqueKernelHandle handle_;
    ContentReadTally& tally_;
};

// The size of a regular file (links followed); empty on any error, also for a directory.
std::optional<std::uint64_t> RegularFileSize(const std::filesystem::path& file) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error) return std::nullopt;
    return size;
}

// The first line's bytes without its line feed, at most gamePathReadLimit of them.
std::string ReadFirstLine(const std::filesystem::path& file) {
    std::string line;
    const UniqueKernelHandle handle = OpenForReading(file);
    if (!handle) return line;
    char chunk[4096];
    while (line.size() < gamePathReadLimit) {
        const DWORD wanted =
            static_cast<DWORD>(std::min(sizeof chunk, gamePathReadLimit - line.size()));
        DWORD transferred = 0;
        if (!::ReadFile(handle.get(), chunk, wanted, &transferred, nullptr) || transferred == 0) {
            break;
        }
        const std::string_view bytes(chunk, transferred);
        const std::size_t lineFeed = bytes.find('\n');
        line.append(bytes.substr(0, lineFeed));
        if (lineFeed != std::string_view::npos) break;
    }
    return line;
}

std::optional<std::filesystem::path> DecodeGamePathLine(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.size() > gamePathMaxLength) return std::nullopt;
    if (line.find('\0') != std::string::npos) return std::nullopt;
    // A line that is not UTF-8 names no folder we could open: treat it like a missing file.
    std::optional<std::wstring> text = DecodeUtf8(line);
    if (!text) return std::nullopt;
    return std::filesystem::path(std::move(*text));
}

}  // namespace

bool IsAbsoluteContentPath(const std::filesystem::path& path) {
    const std::wstring& text = path.native();
    if (text.size() < 3) return false;
    if (IsAsciiLetter(text[0]) && text[1] == L':' && IsSeparator(text[2])) return true;
    // "\\server\share", "\\?\..." and "\\.\...": a root name of their own.
    return IsSeparator(text[0]) && IsSeparator(text[1]) && !IsSeparator(text[2]);
}

bool HasDiscImageExtension(const std::filesystem::path& file) {
    std::wstring_view name = file.native();
    const std::size_t separator = name.find_last_of(L"\\/");
    if (separator != std::wstring_view::npos) name.remove_prefix(separator + 1);
    name = name.substr(0, name.find(L':'));  // an alternate-stream suffix is not part of it
    if (name == L"." || name == L"..") return false;
    const std::size_t period = name.rfind(L'.');
    // No period, or only a leading one (".iso" is a name, not an extension).
    if (period == std::wstring_view::npos || period == 0) return false;
    const std::wstring_view extension = name.substr(period);
    return ::CompareStringOrdinal(extension.data(), static_cast<int>(extension.size()), L".iso",
                                  4, TRUE) == CSTR_EQUAL;
}

bool IsGameFolder(const std::filesystem::path& dir, ContentReadTally& tally) {
    if (!IsAbsoluteContentPath(dir)) return false;
    std::error_code error;
    if (!std::filesystem::is_directory(dir / L"AshenGame", error)) return false;
    const std::filesystem::path xexPath = dir / L"default.xex";
    const std::optional<std::uint64_t> size = RegularFileSize(xexPath);
    if (!size) return false;
    ContentFile xex(xexPath, tally);
    return xex && IsFlagshipXex(ReaderOver(xex), 0, *size);
}

bool IsGameFolder(const std::filesystem::path& dir) {
    ContentReadTally unused;
    return IsGameFolder(dir, unused);
}

bool IsGameDiscImage(const std::filesystem::path& file, ContentReadTally& tally) {
    if (!IsAbsoluteContentPath(file) || !HasDiscImageExtension(file)) return false;
    const std::optional<std::uint64_t> size = RegularFileSize(file);
    if (!size) return false;
    ContentFile image(file, tally);
    return image && IsFlagshipDiscImage(ReaderOver(image), *size);
}

bool IsGameDiscImage(const std::filesystem::path& file) {
    ContentReadTally unused;
    return IsGameDiscImage(file, unused);
}

std::filesystem::path ReadGamePathFile(const std::filesystem::path& exeDir) {
    // An empty folder would make the file name relative to the current folder.
    if (exeDir.empty()) return {};
    std::optional<std::filesystem::path> folder =
        DecodeGamePathLine(ReadFirstLine(exeDir / gamePathFileName));
    if (!folder || !IsGameFolder(*folder)) return {};
    return std::move(*folder);
}

}  // namespace talvoren
