// Timings for the install's unpack step, run by bench/run-unpack-bench.sh.
// Each mode does one thing and prints "key=value" pairs on one line:
//   unpack_bench.exe extract ARCHIVE DEST   ExtractPackage alone into a new folder DEST
//   unpack_bench.exe inspect DEST           CheckPlainTree Inspect: the walk without the flush
//   unpack_bench.exe seal DEST              CheckPlainTree FlushFiles, as after an extraction
//   unpack_bench.exe unpack ARCHIVE DEST    both, in one process, as the install runs them
// files= and bytes= count the regular files under DEST, after the timed part.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/link_safe_tree.h"
#include "install/package_extraction.h"

namespace talvoren {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

const char* FaultName(TreeFault fault) {
    switch (fault) {
        case TreeFault::None:
            return "none";
        case TreeFault::Link:
            return "link";
        case TreeFault::InUse:
            return "in-use";
        case TreeFault::Unreadable:
            return "unreadable";
        case TreeFault::Stopped:
            return "stopped";
    }
    return "unknown";
}

struct TreeSize {
    unsigned long long files = 0;
    unsigned long long bytes = 0;
};

// Counted only after the timed part, so that the count never warms what is being timed.
TreeSize SizeOf(const std::filesystem::path& root) {
    TreeSize size;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const auto bytes = it->file_size(ec);
        if (ec) break;
        ++size.files;
        size.bytes += bytes;
    }
    return size;
}

void Report(const char* mode, const std::filesystem::path& root, double seconds,
            const std::string& extra) {
    const TreeSize size = SizeOf(root);
    std::printf("mode=%s files=%llu bytes=%llu seconds=%.3f %s\n", mode, size.files, size.bytes,
                seconds, extra.c_str());
}

std::uint64_t FileSize(const std::filesystem::path& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    return ec ? 0 : size;
}

// A fresh folder, as the install makes its staging payload folder before unpacking into it.
bool MakeFreshFolder(const std::filesystem::path& folder) {
    if (CreateDirectoryW(folder.c_str(), nullptr)) return true;
    std::fprintf(stderr, "cannot make a new folder (error %lu)\n", GetLastError());
    return false;
}

// The install's own call: its expected size and progress only shape the reports.
bool Extract(const std::filesystem::path& archive, const std::filesystem::path& dest) {
    const std::atomic<bool> cancel{false};
    try {
        ExtractPackage(archive, dest, cancel, FileSize(archive), [](int) {});
        return true;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "extraction failed: %s\n", error.what());
        return false;
    }
}

int ExtractAlone(const std::filesystem::path& archive, const std::filesystem::path& dest) {
    if (!MakeFreshFolder(dest)) return 1;
    const auto start = Clock::now();
    const bool good = Extract(archive, dest);
    const double seconds = SecondsSince(start);
    if (!good) return 1;
    Report("extract", dest, seconds, "");
    return 0;
}

int Walk(const char* mode, const std::filesystem::path& dest, TreeWalk walk) {
    const auto start = Clock::now();
    const TreeFault fault = CheckPlainTree(dest, walk);
    const double seconds = SecondsSince(start);
    Report(mode, dest, seconds, std::string("fault=") + FaultName(fault));
    return fault == TreeFault::None ? 0 : 1;
}

int Unpack(const std::filesystem::path& archive, const std::filesystem::path& dest) {
    if (!MakeFreshFolder(dest)) return 1;
    const auto start = Clock::now();
    if (!Extract(archive, dest)) return 1;
    const auto extracted = Clock::now();
    const TreeFault fault = CheckPlainTree(dest, TreeWalk::FlushFiles);
    const double seconds = SecondsSince(start);
    char extra[128];
    std::snprintf(extra, sizeof(extra), "extract_seconds=%.3f seal_seconds=%.3f fault=%s",
                  std::chrono::duration<double>(extracted - start).count(),
                  SecondsSince(extracted), FaultName(fault));
    Report("unpack", dest, seconds, extra);
    return fault == TreeFault::None ? 0 : 1;
}

int Run(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"extract" && argc == 4) return ExtractAlone(argv[2], argv[3]);
    if (mode == L"inspect" && argc == 3) return Walk("inspect", argv[2], TreeWalk::Inspect);
    if (mode == L"seal" && argc == 3) return Walk("seal", argv[2], TreeWalk::FlushFiles);
    if (mode == L"unpack" && argc == 4) return Unpack(argv[2], argv[3]);
    std::fprintf(stderr, "usage: see the top of unpack_bench.cpp\n");
    return 2;
}

}  // namespace
}  // namespace talvoren

int wmain(int argc, wchar_t** argv) { return talvoren::Run(argc, argv); }
