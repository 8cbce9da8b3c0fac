// Throughput probes for the package download and check, run by bench/run-download-bench.sh.
// Each mode does one thing and prints "key=value" pairs on one line:
//   download_bench.exe idle                        started and left idle for a second: the
//                                                  working set the client has before any work
//   download_bench.exe winhttp-read URL            plain WinHTTP read loop, bytes discarded
//   download_bench.exe client-read URL             the client's own asynchronous reads
//                                                  (HttpsGet), bytes discarded; reads= counts them
//   download_bench.exe cng-hash FILE               plain CNG SHA-256 loop over a file
//   download_bench.exe download URL SIZE SHA256 TARGET
//   download_bench.exe verify FILE SIZE SHA256
//   download_bench.exe adopt URL SIZE SHA256 PARTIAL   writes PARTIAL's record, so that bytes
//                                                      put there by other means count as kept
//   download_bench.exe resume URL SIZE SHA256 PARTIAL  ResumePackageDownload into PARTIAL
//                                                      (record: PARTIAL.record); kept= tells how
//                                                      many bytes it found to resume
#include <windows.h>
#include <bcrypt.h>
#include <psapi.h>
#include <winhttp.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "catalog/game_package.h"
#include "common/https_request.h"
#include "common/unique_handle.h"
#include "install/package_download.h"

namespace talvoren {
namespace {

// The plain network loop, the client loop and the hash loop all ask for this many bytes at a time
// (256 KiB), so their figures compare at the same read size. In the two plain loops it is both the
// buffer's size and the length passed to the read call, so the two must stay equal.
constexpr DWORD chunkSize = 262144;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The peak covers the process's whole life up to this call, not just the timed part, so figures
// stay separate only while each run performs one mode. A failed query gives 0.
std::size_t PeakWorkingSet() {
    PROCESS_MEMORY_COUNTERS counters{sizeof(counters)};
    return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))
               ? counters.PeakWorkingSetSize
               : 0;
}

// Callers pass SecondsSince(start) as an argument, so the clock is read before the working set
// query and the printing, and neither counts as measured time. `extra` must already be in
// key=value form, since it is printed as it stands at the end of the line.
void Report(const char* mode, unsigned long long bytes, double seconds, const char* extra = "") {
    std::printf("mode=%s bytes=%llu seconds=%.3f peak_working_set=%zu %s\n", mode, bytes, seconds,
                PeakWorkingSet(), extra);
}

// Long enough for the script's sampling of the Linux view to see the process.
int Idle() {
    const auto start = Clock::now();
    Sleep(1000);
    Report("idle", 0, SecondsSince(start));
    return 0;
}

// The host, port and path of a bench address; nothing when it is not one.
struct BenchUrl {
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring path;
};
std::optional<BenchUrl> CrackBenchUrl(const std::wstring& url) {
    // The first member is the structure's size, which WinHTTP requires; the rest start as zero, so
    // the component pointers are null.
    URL_COMPONENTS parts{sizeof(parts)};
    // A null pointer with a nonzero length asks WinHttpCrackUrl to return a pointer into the
    // original text instead of filling a buffer.
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return std::nullopt;
    // The returned pointers lead into `url` and are not terminated at the component's end, so each
    // string is built from pointer and length. The copies also let the result outlive `url`.
    return BenchUrl{std::wstring(parts.lpszHostName, parts.dwHostNameLength), parts.nPort,
                    std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength)};
}

// The same request the client makes, minus hashing and the file: the network's own pace.
int PlainWinHttpRead(const std::wstring& url) {
    const std::optional<BenchUrl> address = CrackBenchUrl(url);
    if (!address) return 2;
    const std::wstring& host = address->host;
    const std::wstring& path = address->path;
    // Session, connection and request are declared in the order they depend on each other, so they
    // are released in reverse: request first, session last. Exit code 1 means a call failed; 2
    // means the address did not parse.
    UniqueInternetHandle session(WinHttpOpen(L"TALVOREN Games/1.0",
                                             WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                             WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return 1;
    UniqueInternetHandle connection(WinHttpConnect(session.get(), host.c_str(), address->port, 0));
    if (!connection) return 1;
    // WinHttpConnect only prepares a handle and sends nothing, so name lookup, connection and TLS
    // handshake fall inside the timed part, along with the wait for the answer.
    const auto start = Clock::now();
    UniqueInternetHandle request(WinHttpOpenRequest(connection.get(), L"GET", path.c_str(),
                                                    nullptr, WINHTTP_NO_REFERER,
                                                    WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                    WINHTTP_FLAG_SECURE));
    if (!request || !WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                                        WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(request.get(), nullptr))
        return 1;
    std::vector<BYTE> buffer(chunkSize);
    unsigned long long total = 0;
    DWORD count = 0;
    // A successful read of zero bytes marks the end of the body.
    while (WinHttpReadData(request.get(), buffer.data(), chunkSize, &count) && count > 0)
        total += count;
    Report("winhttp-read", total, SecondsSince(start));
    return 0;
}

// What DownloadPackage's reading costs alone: its session, request and read calls.
int ClientRead(const std::wstring& url) {
    const std::optional<BenchUrl> address = CrackBenchUrl(url);
    if (!address) return 2;
    const std::wstring& host = address->host;
    const std::wstring& path = address->path;
    // The same limits go to the session, the request and the waits below, so a change here reaches
    // all three.
    constexpr HttpsTimeouts timeouts{.resolveMs = 8000, .connectMs = 8000, .sendMs = 15000,
                                     .receiveMs = 15000};
    const UniqueInternetHandle session = OpenHttpsSession(L"TALVOREN Games/1.0", timeouts);
    if (!session) return 1;
    UniqueInternetHandle connection(WinHttpConnect(session.get(), host.c_str(), address->port, 0));
    if (!connection) return 1;
    const auto start = Clock::now();
    HttpsGet request(connection.get(), path, 0,
                     WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP, timeouts);
    if (!request || !request.Send(L"", LimitFromNow(AnswerWaitMs(timeouts), nullptr))) return 1;
    unsigned long long total = 0;
    unsigned long long reads = 0;
    for (;;) {
        // The limit is made anew for each read. 15 seconds therefore bounds a single wait, and a
        // transfer may take far longer in total as long as its reads keep finishing.
        const auto bytes = request.Read(chunkSize, LimitFromNow(timeouts.receiveMs, nullptr));
        // No value means the read failed, while an empty block means the body has ended. The empty
        // one is not counted: three blocks and then the end give reads=3.
        if (!bytes) return 1;
        if (bytes->empty()) break;
        total += bytes->size();
        ++reads;
    }
    const std::string extra = "reads=" + std::to_string(reads);
    Report("client-read", total, SecondsSince(start), extra.c_str());
    return 0;
}

int PlainCngHash(const std::wstring& file) {
    UniqueKernelHandle handle(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!handle) return 1;
    // The hash is declared after its provider so that it is destroyed first, while the provider is
    // still open.
    UniqueAlgorithmHandle algorithm;
    UniqueHashHandle hash;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(algorithm.put(), BCRYPT_SHA256_ALGORITHM,
                                                    nullptr, 0)) ||
        !BCRYPT_SUCCESS(BCryptCreateHash(algorithm.get(), hash.put(), nullptr, 0, nullptr, 0, 0)))
        return 1;
    // Opening the file and the provider is left out of the time; reading, hashing and finishing
    // the digest are in it.
    const auto start = Clock::now();
    std::vector<BYTE> buffer(chunkSize);
    unsigned long long total = 0;
    DWORD count = 0;
    while (ReadFile(handle.get(), buffer.data(), chunkSize, &count, nullptr) && count > 0) {
        if (!BCRYPT_SUCCESS(BCryptHashData(hash.get(), buffer.data(), count, 0))) return 1;
        total += count;
    }
    // A SHA-256 digest is 32 bytes, and BCryptFinishHash requires exactly that length. The value
    // is dropped, because only the time matters here.
    BYTE digest[32];
    if (!BCRYPT_SUCCESS(BCryptFinishHash(hash.get(), digest, sizeof(digest), 0))) return 1;
    Report("cng-hash", total, SecondsSince(start));
    return 0;
}

// Builds the catalogue entry that the package functions expect from command line text. The size is
// read as decimal up to the first character that is not a digit, and text without a leading number
// gives 0.
GamePackage BenchPackage(const std::wstring& url, const wchar_t* size, const std::wstring& sha256) {
    GamePackage entry;
    entry.id = L"bench";
    entry.url = url;
    entry.sha256 = sha256;
    entry.packageSize = std::wcstoull(size, nullptr, 10);
    return entry;
}

int Download(const std::wstring& url, const wchar_t* size, const std::wstring& sha256,
             const std::wstring& target) {
    const GamePackage entry = BenchPackage(url, size, sha256);
    const std::atomic<bool> cancel{false};
    // Starts at -1, a value distinct from the 100 tested below, so a run that never reports
    // progress also shows as progress=bad.
    int last = -1;
    const auto start = Clock::now();
    try {
        DownloadPackage(entry, target, cancel, [&](int status) { last = status; });
    } catch (const std::exception& error) {
        std::fprintf(stderr, "download failed: %s\n", error.what());
        return 1;
    }
    // bytes= is the size given on the command line, not a count of what arrived. A last status
    // other than 100 only adds progress=bad; the exit code remains 0.
    Report("download", entry.packageSize, SecondsSince(start), last == 100 ? "" : "progress=bad");
    return 0;
}

int Verify(const std::wstring& file, const wchar_t* size, const std::wstring& sha256) {
    const GamePackage entry = BenchPackage(L"", size, sha256);
    const std::atomic<bool> cancel{false};
    const auto start = Clock::now();
    const bool good = VerifyPackageFile(entry, file, cancel, [](int) {});
    // The line is printed for a failed check too, so its time is still available; the exit code
    // repeats the result.
    Report("verify", entry.packageSize, SecondsSince(start), good ? "result=true" : "result=false");
    return good ? 0 : 1;
}

// Adopt and Resume both take their paths from here, so the record one writes is the record the
// other looks for: game.zip goes with game.zip.record.
ResumableDownload PartialAt(const std::wstring& partial) {
    return {partial, partial + L".record"};
}

int Adopt(const std::wstring& url, const wchar_t* size, const std::wstring& sha256,
          const std::wstring& partial) {
    const GamePackage entry = BenchPackage(url, size, sha256);
    const std::string record = PartialRecordText(entry);
    // CREATE_ALWAYS replaces an earlier record. The partial file itself is neither opened nor
    // checked.
    UniqueKernelHandle file(CreateFileW(PartialAt(partial).record.c_str(), GENERIC_WRITE, 0,
                                        nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    // The conditional applies to the whole chain, so a file that did not open, a failed write and
    // a short write all give 1.
    return file && WriteFile(file.get(), record.data(), static_cast<DWORD>(record.size()),
                             &written, nullptr) && written == record.size()
               ? 0
               : 1;
}

int Resume(const std::wstring& url, const wchar_t* size, const std::wstring& sha256,
           const std::wstring& partial) {
    const GamePackage entry = BenchPackage(url, size, sha256);
    const std::atomic<bool> cancel{false};
    // Asked before the resume starts, because the download adds to the partial file, and before
    // the clock, so the question costs no measured time.
    const std::uint64_t kept = ResumableBytes(entry, PartialAt(partial));
    const auto start = Clock::now();
    try {
        ResumePackageDownload(entry, PartialAt(partial), cancel, [](int) {});
    } catch (const std::exception& error) {
        std::fprintf(stderr, "resume failed: %s\n", error.what());
        return 1;
    }
    const std::string extra = "kept=" + std::to_string(kept);
    // bytes= is the whole package, including what was kept. For the rate of the resumed part,
    // subtract kept= first: a size of 1000 with kept=400 leaves 600 bytes for the measured
    // seconds.
    Report("resume", entry.packageSize, SecondsSince(start), extra.c_str());
    return 0;
}

// argc includes the program's name, so a mode with one argument needs 3. A known mode with the
// wrong number of arguments falls through to the usage message and 2, just like an unknown one.
int Run(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"idle" && argc == 2) return Idle();
    if (mode == L"winhttp-read" && argc == 3) return PlainWinHttpRead(argv[2]);
    if (mode == L"client-read" && argc == 3) return ClientRead(argv[2]);
    if (mode == L"cng-hash" && argc == 3) return PlainCngHash(argv[2]);
    if (mode == L"download" && argc == 6) return Download(argv[2], argv[3], argv[4], argv[5]);
    if (mode == L"verify" && argc == 5) return Verify(argv[2], argv[3], argv[4]);
    if (mode == L"adopt" && argc == 6) return Adopt(argv[2], argv[3], argv[4], argv[5]);
    if (mode == L"resume" && argc == 6) return Resume(argv[2], argv[3], argv[4], argv[5]);
    std::fprintf(stderr, "usage: see the top of download_bench.cpp\n");
    return 2;
}

}  // namespace
}  // namespace talvoren

int wmain(int argc, wchar_t** argv) { return talvoren::Run(argc, argv); }
