#include "install/package_download.h"

#include <windows.h>
#include <bcrypt.h>
#include <winhttp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "common/file_checks.h"
#include "common/https_request.h"
#include "common/link_safe_tree.h"
#include "common/sha256.h"
#include "common/text_encoding.h"
#include "common/unique_handle.h"

namespace talvoren {
namespace {

constexpr wchar_t packageUserAgent[] = L"TALVOREN Games/1.0";
constexpr INTERNET_PORT packagePort = 443;
constexpr HttpsTimeouts packageTimeouts{.resolveMs = 8000, .connectMs = 8000, .sendMs = 15000,
                                        .receiveMs = 15000};
constexpr int maxAttempts = 4;
constexpr DWORD chunkSize = 262144;
constexpr int verifyProgressBase = 400;

[[noreturn]] void RefusePackage() { throw std::runtime_error("game package"); }

// ---- Texts compared or sent byte for byte ----------------------------------------------------


std::wstring RangeRequestHeader(std::uint64_t received) {
    return L"Range: bytes=" + std::to_wstring(received) + L"-\r\n";
}

// The only Content-Range a resumed reply may carry: from the first missing byte to the end.
std::wstring ExpectedContentRange(std::uint64_t received, std::uint64_t size) {
    return L"bytes " + std::to_wstring(received) + L"-" + std::to_wstring(size - 1) + L"/" +
           std::to_wstring(size);
}

// Reports min(done * 100 / total, 99) plus a stage base, once per distinct value.
class PercentReporter {
public:
    PercentReporter(const InstallProgress& progress, int base) : progress_(progress), base_(base) {}

    void Update(std::uint64_t done, std::uint64_t total) {
        const int percent = static_cast<int>(std::min<std::uint64_t>(done * 100 / total, 99));
        if (percent == last_) return;
        last_ = percent;
        progress_(base_ + percent);
    }

private:
    const InstallProgress& progress_;
    int base_;
    int last_ = -1;
};

// ---- The package address -----------------------------------------------------------------------

struct PackageAddress {
    std::wstring host;
    std::wstring requestPath;  // URL path followed by the query
};

std::wstring_view UrlPart(const wchar_t* text, DWORD length) {
    return text ? std::wstring_view(text, length) : std::wstring_view();
}

// Only HTTPS on port 443, without credentials, with a path: anything else is never contacted.
std::optional<PackageAddress> CrackPackageUrl(std::wstring_view url) {
    const std::wstring text(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    parts.dwUserNameLength = static_cast<DWORD>(-1);
    parts.dwPasswordLength = static_cast<DWORD>(-1);
    if (text.empty() || !WinHttpCrackUrl(text.c_str(), static_cast<DWORD>(text.size()), 0, &parts))
        return std::nullopt;
    if (parts.nScheme != INTERNET_SCHEME_HTTPS || parts.nPort != packagePort) return std::nullopt;
    if (parts.dwUserNameLength != 0 || parts.dwPasswordLength != 0) return std::nullopt;
    if (parts.dwHostNameLength == 0) return std::nullopt;
    PackageAddress address{std::wstring(UrlPart(parts.lpszHostName, parts.dwHostNameLength)),
                           std::wstring(UrlPart(parts.lpszUrlPath, parts.dwUrlPathLength))};
    address.requestPath += UrlPart(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (address.requestPath.empty() || address.requestPath.front() != L'/') return std::nullopt;
    return address;
}

// ---- WinHTTP, synchronous ----------------------------------------------------------------------

UniqueInternetHandle OpenPackageSession() {
    UniqueInternetHandle session = OpenHttpsSession(
        packageUserAgent, packageTimeouts);
    if (!session) RefusePackage();
    return session;
}

UniqueInternetHandle ConnectPackageHost(HINTERNET session, const std::wstring& host) {
    UniqueInternetHandle connection(WinHttpConnect(session, host.c_str(), packagePort, 0));
    if (!connection) RefusePackage();
    return connection;
}

UniqueInternetHandle OpenPackageRequest(HINTERNET connection, const std::wstring& requestPath) {
    // Other HTTPS locations are followed; a step down to plain HTTP is not.
    UniqueInternetHandle request =
        OpenHttpsGet(connection, requestPath, 0,
                     WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP, packageTimeouts);
    if (!request) RefusePackage();
    return request;
}

bool SendAndReceive(HINTERNET request, std::uint64_t received) {
    const std::wstring headers = received == 0 ? std::wstring() : RangeRequestHeader(received);
    return WinHttpSendRequest(request,
                              headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                              static_cast<DWORD>(headers.size()), WINHTTP_NO_REQUEST_DATA, 0, 0,
                              0) &&
           WinHttpReceiveResponse(request, nullptr);
}

DWORD StatusCode(HINTERNET request) {
    const std::optional<DWORD> status = HttpStatusCode(request);
    if (!status) RefusePackage();
    return *status;
}

// Statuses that say "try again" rather than "no".
bool IsRetryableStatus(DWORD status) { return status == 408 || status == 429 || status >= 500; }

void CheckContentRange(HINTERNET request, std::uint64_t received, std::uint64_t size) {
    wchar_t text[128] = {};
    DWORD bytes = sizeof(text);
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_RANGE, WINHTTP_HEADER_NAME_BY_INDEX,
                             text, &bytes, WINHTTP_NO_HEADER_INDEX))
        RefusePackage();
    if (std::wstring_view(text, bytes / sizeof(wchar_t)) != ExpectedContentRange(received, size))
        RefusePackage();
}

// ---- The package file --------------------------------------------------------------------------

// Written straight to the system with no buffer of ours, so that every byte a call wrote is in
// the file even when the process is killed right after.
class PackageFile {
public:
    bool Open(const std::filesystem::path& path, bool keepContent) {
        handle_.reset(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  keepContent ? OPEN_ALWAYS : CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        return static_cast<bool>(handle_);
    }
    std::optional<std::uint64_t> Size() const {
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(handle_.get(), &size)) return std::nullopt;
        return static_cast<std::uint64_t>(size.QuadPart);
    }
    bool Read(BYTE* buffer, DWORD count, DWORD& read) {
        return ReadFile(handle_.get(), buffer, count, &read, nullptr) != FALSE;
    }
    bool Write(const BYTE* bytes, DWORD count) {
        DWORD written = 0;
        return WriteFile(handle_.get(), bytes, count, &written, nullptr) && written == count;
    }
    // Cuts the file at `size` and writes on from there.
    bool Truncate(std::uint64_t size) {
        LARGE_INTEGER position{};
        position.QuadPart = static_cast<LONGLONG>(size);
        return SetFilePointerEx(handle_.get(), position, nullptr, FILE_BEGIN) &&
               SetEndOfFile(handle_.get());
    }
    bool Close() { return CloseHandle(handle_.release()) != FALSE; }

private:
    UniqueKernelHandle handle_;
};

// What one call carries from attempt to attempt.
struct Transfer {
    const GamePackage& entry;
    const std::atomic<bool>& cancel;
    PackageFile& file;
    Sha256& hash;
    PercentReporter& percent;
    BYTE* buffer;  // chunkSize bytes
    std::uint64_t received = 0;
    // Set while the received bytes come from an earlier call: a server that ignores the Range
    // for them (200) sends the whole package, which is taken from byte 0.
    bool keptBytesUnconfirmed = false;
};

// Forgets every byte so far: the file is emptied and the hash starts again.
void StartOver(Transfer& transfer) {
    if (!transfer.file.Truncate(0)) RefusePackage();
    transfer.hash.Reset();
    if (!transfer.hash.Open()) RefusePackage();
    transfer.received = 0;
}

// Reads until the declared size or until the body ends early; a short body is not an error here.
void ReceiveBody(HINTERNET request, Transfer& transfer) {
    const std::uint64_t size = transfer.entry.packageSize;
    while (transfer.received < size) {
        if (transfer.cancel) RefusePackage();
        DWORD count = 0;
        if (!WinHttpReadData(request, transfer.buffer, chunkSize, &count) || count == 0) return;
        if (count > size - transfer.received) RefusePackage();
        if (!transfer.file.Write(transfer.buffer, count)) RefusePackage();
        if (!transfer.hash.Add(transfer.buffer, count)) RefusePackage();
        transfer.received += count;
        transfer.percent.Update(transfer.received, size);
    }
}

// The server must have nothing left once the declared size has arrived.
void ExpectEndOfBody(HINTERNET request) {
    BYTE extra = 0;
    DWORD count = 0;
    if (!WinHttpReadData(request, &extra, 1, &count) || count != 0) RefusePackage();
}

void RunAttempt(HINTERNET connection, const std::wstring& requestPath, Transfer& transfer) {
    UniqueInternetHandle request = OpenPackageRequest(connection, requestPath);
    if (!SendAndReceive(request.get(), transfer.received)) return;
    const DWORD status = StatusCode(request.get());
    if (IsRetryableStatus(status)) return;
    const bool restartWhole = transfer.keptBytesUnconfirmed && status == 200;
    transfer.keptBytesUnconfirmed = false;
    if (restartWhole) {
        StartOver(transfer);
    } else if (status != (transfer.received == 0 ? 200u : 206u)) {
        RefusePackage();
    }
    if (transfer.received > 0)
        CheckContentRange(request.get(), transfer.received, transfer.entry.packageSize);
    ReceiveBody(request.get(), transfer);
    if (transfer.received == transfer.entry.packageSize) ExpectEndOfBody(request.get());
}

void RunAttempts(HINTERNET connection, const std::wstring& requestPath, Transfer& transfer) {
    for (int attempt = 0; attempt < maxAttempts && transfer.received < transfer.entry.packageSize;
         ++attempt) {
        if (transfer.cancel) RefusePackage();
        RunAttempt(connection, requestPath, transfer);
    }
}

// Hashes the bytes an earlier call left, reporting them as download progress. Bytes that
// cannot be read are forgotten.
void HashKeptBytes(std::uint64_t kept, Transfer& transfer) {
    while (transfer.received < kept) {
        if (transfer.cancel) RefusePackage();
        const auto want =
            static_cast<DWORD>(std::min<std::uint64_t>(chunkSize, kept - transfer.received));
        DWORD count = 0;
        if (!transfer.file.Read(transfer.buffer, want, count) || count == 0) {
            StartOver(transfer);
            return;
        }
        if (!transfer.hash.Add(transfer.buffer, count)) RefusePackage();
        transfer.received += count;
        transfer.percent.Update(transfer.received, transfer.entry.packageSize);
    }
}

bool DigestMatches(Transfer& transfer) {
    const std::optional<std::wstring> digest = transfer.hash.FinishHex();
    return digest && *digest == transfer.entry.sha256;
}

// One download into an open file whose first `kept` bytes are already there.
void Download(const GamePackage& entry, PackageFile& file, std::uint64_t kept,
              const std::atomic<bool>& cancel, const InstallProgress& progress) {
    // An empty package has no percentage and nothing worth fetching.
    if (entry.packageSize == 0) RefusePackage();
    const std::optional<PackageAddress> address = CrackPackageUrl(entry.url);
    if (!address) RefusePackage();
    const UniqueInternetHandle session = OpenPackageSession();
    const UniqueInternetHandle connection = ConnectPackageHost(session.get(), address->host);
    Sha256 hash;
    if (!hash.Open()) RefusePackage();

    PercentReporter percent(progress, 0);
    BYTE buffer[chunkSize];
    Transfer transfer{entry, cancel, file, hash, percent, buffer};
    HashKeptBytes(kept, transfer);
    transfer.keptBytesUnconfirmed = transfer.received > 0;
    const bool resumed = transfer.received > 0;
    RunAttempts(connection.get(), address->requestPath, transfer);

    bool matches = !cancel && transfer.received == entry.packageSize && DigestMatches(transfer);
    // Kept bytes never decide the result: a resumed download that does not match is fetched
    // again whole, once.
    if (resumed && !matches && !cancel && transfer.received == entry.packageSize) {
        StartOver(transfer);
        RunAttempts(connection.get(), address->requestPath, transfer);
        matches = !cancel && transfer.received == entry.packageSize && DigestMatches(transfer);
    }
    if (cancel) RefusePackage();
    progress(100);
    if (!matches) {
        // A whole package with the wrong digest is worth nothing to a later call.
        if (transfer.received == entry.packageSize) file.Truncate(0);
        RefusePackage();
    }
}

// ---- Files -------------------------------------------------------------------------------------

// The record is a few hundred bytes; anything larger is not one of ours.
std::string ReadSmallFile(const std::filesystem::path& file) {
    constexpr std::size_t limit = 16384;
    std::ifstream in(file, std::ios::binary);
    std::string bytes(limit + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes.size() > limit ? std::string() : bytes;
}

bool WriteSmallFile(const std::filesystem::path& file, const std::string& bytes) {
    const UniqueKernelHandle out(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr,
                                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return out && WriteFile(out.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                            nullptr) &&
           written == bytes.size();
}

bool HasSize(const std::filesystem::path& file, std::uint64_t size) {
    std::error_code error;
    const std::uintmax_t actual = std::filesystem::file_size(file, error);
    return !error && actual == size;
}

}  // namespace

void DownloadPackage(const GamePackage& entry, const std::filesystem::path& target,
                     const std::atomic<bool>& cancel, const InstallProgress& progress) {
    PackageFile file;
    if (!file.Open(target, false)) RefusePackage();
    Download(entry, file, 0, cancel, progress);
    if (!file.Close()) RefusePackage();
}

std::string PartialRecordText(const GamePackage& entry) {
    return std::string(partialRecordHeader) + "\n" + EncodeUtf8(entry.url) + "\n" +
           std::to_string(entry.packageSize) + "\n" + EncodeUtf8(entry.sha256) + "\n";
}

std::uint64_t ResumableBytes(const GamePackage& entry, const ResumableDownload& partial) {
    if (!IsRegularNonLinkFile(partial.file)) return 0;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(partial.file, error);
    if (error || size > entry.packageSize) return 0;
    return ReadSmallFile(partial.record) == PartialRecordText(entry) ? size : 0;
}

void ResumePackageDownload(const GamePackage& entry, const ResumableDownload& partial,
                           const std::atomic<bool>& cancel, const InstallProgress& progress) {
    const std::uint64_t kept = ResumableBytes(entry, partial);
    if (kept == 0) {
        // Whatever is there belongs to something else: the file goes, then the new record is
        // written before the first byte.
        if (PathExists(partial.file) && !DeleteEntryNoFollow(partial.file)) RefusePackage();
        if (!WriteSmallFile(partial.record, PartialRecordText(entry))) RefusePackage();
    }
    PackageFile file;
    if (!file.Open(partial.file, true)) RefusePackage();
    Download(entry, file, kept, cancel, progress);
    if (!file.Close()) RefusePackage();
}

bool VerifyPackageFile(const GamePackage& entry, const std::filesystem::path& file,
                       const std::atomic<bool>& cancel, const InstallProgress& progress) {
    if (entry.packageSize == 0 || !IsRegularNonLinkFile(file) || !HasSize(file, entry.packageSize))
        return false;
    Sha256 hash;
    if (!hash.Open()) return false;
    std::ifstream in(file, std::ios::binary);

    PercentReporter percent(progress, verifyProgressBase);
    std::uint64_t total = 0;
    char buffer[chunkSize];
    while (in && !cancel) {
        in.read(buffer, chunkSize);
        const auto count = static_cast<DWORD>(in.gcount());
        if (count > 0 && !hash.Add(buffer, count)) return false;
        total += count;
        percent.Update(total, entry.packageSize);
    }
    if (cancel || !in.eof() || in.bad() || total != entry.packageSize) return false;
    const std::optional<std::wstring> digest = hash.FinishHex();
    return digest && *digest == entry.sha256;
}

}  // namespace talvoren
