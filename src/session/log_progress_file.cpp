// The file side of the log reader: one shared open per tick, the game keeps writing.
#include <windows.h>

#include <algorithm>
#include <string>

#include "common/unique_handle.h"
#include "session/log_progress.h"

namespace talvoren {

void ReadLogProgress(const std::wstring& path, std::int64_t& offset, SessionPhase& stage) {
    if (path.empty() || stage == SessionPhase::Ready) return;
    // Shared for everything: the game keeps writing, and may replace the file.
    constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const UniqueKernelHandle log(CreateFileW(path.c_str(), GENERIC_READ, shareAll, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!log) return;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(log.get(), &size)) return;
    // A relaunched game starts a new log: its stages must not be missed.
    if (size.QuadPart < offset) offset = 0;
    const std::int64_t available = size.QuadPart - offset;
    if (available <= 0) return;
    LARGE_INTEGER position{};
    position.QuadPart = offset;
    if (!SetFilePointerEx(log.get(), position, nullptr, FILE_BEGIN)) return;

    const std::int64_t wanted =
        std::min<std::int64_t>(available, static_cast<std::int64_t>(logBytesPerTick));
    std::string bytes(static_cast<std::size_t>(wanted), '\0');
    DWORD read = 0;
    if (!ReadFile(log.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) {
        return;
    }
    bytes.resize(read);
    const LogScan scan = ScanLogLines(bytes, stage);
    offset += static_cast<std::int64_t>(scan.consumed);
    stage = scan.stage;
}

}  // namespace talvoren
