#include "install/package_extraction.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include "common/elapsed.h"
#include "common/job_process.h"
#include "common/unique_handle.h"

namespace talvoren {
namespace {

constexpr DWORD pollPeriodMs = 250;
constexpr DWORD graceWaitMs = 3000;
constexpr UINT terminatedExitCode = 1;
constexpr int extractionStatusBase = 200;
constexpr std::uint64_t highestPercent = 99;

[[noreturn]] void Refuse() { throw std::runtime_error("game package"); }

std::filesystem::path SystemArchiveTool() {
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length < 1 || length > MAX_PATH - 1) Refuse();
    return std::filesystem::path(folder) / L"tar.exe";
}

std::wstring ExtractionCommandLine(const std::filesystem::path& tool,
                                   const std::filesystem::path& archive) {
    return L"\"" + tool.wstring() + L"\" -xf \"" + archive.wstring() + L"\"";
}

// The tool runs in a kill-on-close job: if this process dies mid-extraction, the tool dies with
// it instead of writing on into a folder nobody will finish.
JobProcess StartTool(const std::filesystem::path& tool, std::wstring commandLine,
                     const std::filesystem::path& destination) {
    STARTUPINFOW startup{sizeof(startup)};
    JobProcess started;
    if (!StartProcessInJob(tool, std::move(commandLine), destination, CREATE_NO_WINDOW, startup,
                           started)) {
        Refuse();
    }
    return started;
}

// Share of `expected` written so far, capped at 99 so that 100 means "done" elsewhere.
int ExtractionPercent(std::uint64_t written, std::uint64_t expected) {
    const std::uint64_t done = std::min(written, expected);
    // Huge sizes would overflow done * 100; then done / (expected / 100) is exact enough.
    const std::uint64_t percent = done <= std::numeric_limits<std::uint64_t>::max() / 100
                                      ? done * 100 / expected
                                      : done / (expected / 100);
    return static_cast<int>(std::min(percent, highestPercent));
}

// What one run of the tool has shown so far.
struct ToolProgress {
    std::uint64_t largestWritten = 0;
    ULONGLONG lastIncrease = 0;
    int reportedPercent = 0;
};

void ReadWritten(HANDLE process, const ExtractionWatch& watch, ULONGLONG now, ToolProgress& seen) {
    std::uint64_t written = 0;
    if (watch.writtenBytes && watch.writtenBytes(process, written) && written > seen.largestWritten) {
        seen.largestWritten = written;
        seen.lastIncrease = now;
    }
}

void ReportPercent(std::uint64_t expected, const InstallProgress& progress, ToolProgress& seen) {
    if (expected == 0) return;
    const int percent = ExtractionPercent(seen.largestWritten, expected);
    if (percent <= seen.reportedPercent) return;
    seen.reportedPercent = percent;
    progress(extractionStatusBase + percent);
}

// Polls the tool until it ends; a cancel or a stall ends it. Returns the last wait result,
// which is WAIT_OBJECT_0 only when the tool ended by itself.
DWORD WatchTool(HANDLE process, const std::atomic<bool>& cancel, std::uint64_t expected,
                const InstallProgress& progress, const ExtractionWatch& watch,
                ULONGLONG started) {
    ToolProgress seen;
    seen.lastIncrease = started;
    const auto stallLimit = static_cast<ULONGLONG>(watch.stallLimit.count());
    for (;;) {
        const DWORD wait = WaitForSingleObject(process, pollPeriodMs);
        if (wait != WAIT_TIMEOUT) return wait;
        const ULONGLONG now = GetTickCount64();
        ReadWritten(process, watch, now, seen);
        if (cancel.load() || Elapsed(now, seen.lastIncrease) > stallLimit) {
            TerminateProcess(process, terminatedExitCode);
            WaitForSingleObject(process, graceWaitMs);
            return WAIT_TIMEOUT;
        }
        ReportPercent(expected, progress, seen);
    }
}

DWORD ExitCodeOf(HANDLE process) {
    DWORD code = 1;
    if (!GetExitCodeProcess(process, &code)) code = 1;
    return code;
}

}  // namespace

bool ReadProcessWrittenBytes(HANDLE process, std::uint64_t& written) {
    IO_COUNTERS counters{};
    if (!GetProcessIoCounters(process, &counters)) return false;
    written = counters.WriteTransferCount;
    return true;
}

void ExtractPackage(const std::filesystem::path& archive, const std::filesystem::path& destination,
                    const std::atomic<bool>& cancel, std::uint64_t expected,
                    const InstallProgress& progress) {
    ExtractPackage(archive, destination, cancel, expected, progress, ExtractionWatch{});
}

void ExtractPackage(const std::filesystem::path& archive, const std::filesystem::path& destination,
                    const std::atomic<bool>& cancel, std::uint64_t expected,
                    const InstallProgress& progress, const ExtractionWatch& watch) {
    const std::filesystem::path tool = watch.tool.empty() ? SystemArchiveTool() : watch.tool;
    JobProcess run = StartTool(tool, ExtractionCommandLine(tool, archive), destination);
    const ULONGLONG started = GetTickCount64();

    const DWORD waitResult =
        WatchTool(run.process.get(), cancel, expected, progress, watch, started);
    const DWORD exitCode = ExitCodeOf(run.process.get());
    run.process.reset();
    run.job.reset();  // ends anything the tool left running
    if (waitResult != WAIT_OBJECT_0 || cancel.load() || exitCode != 0) Refuse();
}

}  // namespace talvoren
