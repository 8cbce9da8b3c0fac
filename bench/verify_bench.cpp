// Throughput probes for checking an installed game's files, run by bench/run-verify-bench.sh.
// LIST names the files of FOLDER, one a line: "size crc32-in-hex path" (path with "\").
// Each mode does one thing and prints "key=value" pairs on one line:
//   verify_bench.exe plain FOLDER LIST    each listed file read once with a plain ReadFile loop
//                                         (1 MiB reads, sequential scan), bytes discarded
//   verify_bench.exe verify FOLDER LIST   VerifyInstalledFiles with the list as the record
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "common/text_encoding.h"
#include "common/unique_handle.h"
#include "install/file_verification.h"
#include "install/install_record.h"

namespace talvoren {
namespace {

using Clock = std::chrono::steady_clock;
constexpr DWORD readSize = 1u << 20;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The list as a record; nothing when a line does not read.
std::optional<InstallRecord> ReadList(const std::wstring& list) {
    std::ifstream in(std::filesystem::path(list), std::ios::binary);
    if (!in) return std::nullopt;
    InstallRecord record{.manifestKnown = true};
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::istringstream fields(line);
        unsigned long long size = 0;
        std::string crc, path;
        if (!(fields >> size >> crc) || !std::getline(fields >> std::ws, path)) return std::nullopt;
        const std::optional<std::wstring> name = DecodeUtf8(path);
        if (!name) return std::nullopt;
        const auto crc32 = static_cast<std::uint32_t>(std::strtoul(crc.c_str(), nullptr, 16));
        record.files.push_back({*name, size, crc32});
    }
    return record;
}

// What the check is measured against: the same files, read the plainest way.
int PlainRead(const std::wstring& folder, const InstallRecord& record) {
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[readSize]);
    unsigned long long bytes = 0;
    const auto start = Clock::now();
    for (const InstalledFile& file : record.files) {
        const std::wstring path = folder + L"\\" + file.path;
        UniqueKernelHandle handle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!handle) return 1;
        DWORD got = 0;
        while (ReadFile(handle.get(), buffer.get(), readSize, &got, nullptr) && got != 0) {
            bytes += got;
        }
    }
    std::printf("mode=plain bytes=%llu seconds=%.3f\n", bytes, SecondsSince(start));
    return 0;
}

int Verify(const std::wstring& folder, const InstallRecord& record) {
    const std::atomic<bool> cancel{false};
    unsigned long long bytes = 0;
    const auto start = Clock::now();
    const VerificationResult result =
        VerifyInstalledFiles(folder, record, cancel,
                             [&](std::uint64_t done, std::uint64_t) { bytes = done; });
    const double seconds = SecondsSince(start);
    std::printf("mode=verify bytes=%llu seconds=%.3f outcome=%d damaged=%zu missing=%zu "
                "extra=%zu\n",
                bytes, seconds, static_cast<int>(result.outcome), result.report.damaged.size(),
                result.report.missing.size(), result.report.extra.size());
    return result.outcome == VerificationOutcome::Done && result.report.Whole() ? 0 : 1;
}

int Run(int argc, wchar_t** argv) {
    if (argc != 4) return 2;
    const std::wstring mode = argv[1];
    const std::optional<InstallRecord> record = ReadList(argv[3]);
    if (!record) return 2;
    if (mode == L"plain") return PlainRead(argv[2], *record);
    if (mode == L"verify") return Verify(argv[2], *record);
    return 2;
}

}  // namespace
}  // namespace talvoren

int wmain(int argc, wchar_t** argv) { return talvoren::Run(argc, argv); }
