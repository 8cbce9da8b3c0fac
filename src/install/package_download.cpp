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
#include "common/unique_handle.h"

namespace talvoren {
namespace {

constexpr wchar_t packageUserAgent[] = L"TALVOREN Games/1.0";
constexpr INTERNET_PORT packagePort = 443;
constexpr int resolveTimeoutMs = 8000;
constexpr int connectTimeoutMs = 8000;
constexpr int sendTimeoutMs = 15000;
constexpr int receiveTimeoutMs = 15000;
constexpr int maxAttempts = 4;
constexpr DWORD chunkSize = 262144;
constexpr int verifyProgressBase = 400;

using Sha256Digest = std::array<std::uint8_t, 32>;

[[noreturn]] void RefusePackage() { throw std::runtime_error("game package"); }

// ---- Texts compared or sent byte for byte ----------------------------------------------------

std::wstring LowercaseHex(const Sha256Digest& digest) {
    constexpr wchar_t digits[] = L"0123456789abcdef";
    std::wstring text;
    text.reserve(digest.size() * 2);
    for (const std::uint8_t byte : digest) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}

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

// ---- SHA-256 through CNG -----------------------------------------------------------------------

class Sha256 {
public:
    bool Open() {
        if (!BCRYPT_SUCCESS(
                BCryptOpenAlgorithmProvider(algorithm_.put(), BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
            return false;
        return BCRYPT_SUCCESS(
            BCryptCreateHash(algorithm_.get(), hash_.put(), nullptr, 0, nullptr, 0, 0));
    }

    bool Add(const void* bytes, DWORD count) {
        return BCRYPT_SUCCESS(BCryptHashData(
            hash_.get(), static_cast<PUCHAR>(const_cast<void*>(bytes)), count, 0));
    }

    std::optional<std::wstring> FinishHex() {
        Sha256Digest digest{};
        if (!BCRYPT_SUCCESS(BCryptFinishHash(hash_.get(), digest.data(),
                                             static_cast<ULONG>(digest.size()), 0)))
            return std::nullopt;
        return LowercaseHex(digest);
    }

private:
    // Members end in reverse order: the hash is destroyed before its provider closes.
    UniqueAlgorithmHandle algorithm_;
    UniqueHashHandle hash_;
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
    UniqueInternetHandle session(WinHttpOpen(packageUserAgent, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                             WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) RefusePackage();
    if (!WinHttpSetTimeouts(session.get(), resolveTimeoutMs, connectTimeoutMs, sendTimeoutMs,
                            receiveTimeoutMs))
        RefusePackage();
    return session;
}

UniqueInternetHandle ConnectPackageHost(HINTERNET session, const std::wstring& host) {
    UniqueInternetHandle connection(WinHttpConnect(session, host.c_str(), packagePort, 0));
    if (!connection) RefusePackage();
    return connection;
}

UniqueInternetHandle OpenPackageRequest(HINTERNET connection, const std::wstring& requestPath) {
    UniqueInternetHandle request(WinHttpOpenRequest(connection, L"GET", requestPath.c_str(),
                                                    nullptr, WINHTTP_NO_REFERER,
                                                    WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                    WINHTTP_FLAG_SECURE));
    if (!request) RefusePackage();
    // Other HTTPS locations are followed; a step down to plain HTTP is not.
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
    if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof(policy)))
        RefusePackage();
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
    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                             WINHTTP_NO_HEADER_INDEX))
        RefusePackage();
    return status;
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

// What one call carries from attempt to attempt.
struct Transfer {
    const GamePackage& entry;
    const std::atomic<bool>& cancel;
    std::ofstream& file;
    Sha256& hash;
    PercentReporter& percent;
    BYTE* buffer;  // chunkSize bytes
    std::uint64_t received = 0;
};

// Reads until the declared size or until the body ends early; a short body is not an error here.
void ReceiveBody(HINTERNET request, Transfer& transfer) {
    const std::uint64_t size = transfer.entry.packageSize;
    while (transfer.received < size) {
        if (transfer.cancel) RefusePackage();
        DWORD count = 0;
        if (!WinHttpReadData(request, transfer.buffer, chunkSize, &count) || count == 0) return;
        if (count > size - transfer.received) RefusePackage();
        if (!transfer.file.write(reinterpret_cast<const char*>(transfer.buffer), count))
            RefusePackage();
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
    if (status != (transfer.received == 0 ? 200u : 206u)) RefusePackage();
    if (transfer.received > 0)
        CheckContentRange(request.get(), transfer.received, transfer.entry.packageSize);
    ReceiveBody(request.get(), transfer);
    if (transfer.received == transfer.entry.packageSize) ExpectEndOfBody(request.get());
}

// ---- Files -------------------------------------------------------------------------------------

bool HasSize(const std::filesystem::path& file, std::uint64_t size) {
    std::error_code error;
    const std::uintmax_t actual = std::filesystem::file_size(file, error);
    return !error && actual == size;
}

}  // namespace

void DownloadPackage(const GamePackage& entry, const std::filesystem::path& target,
                     const std::atomic<bool>& cancel, const InstallProgress& progress) {
    // An empty package has no percentage and nothing worth fetching.
    if (entry.packageSize == 0) RefusePackage();
    const std::optional<PackageAddress> address = CrackPackageUrl(entry.url);
    if (!address) RefusePackage();
    const UniqueInternetHandle session = OpenPackageSession();
    const UniqueInternetHandle connection = ConnectPackageHost(session.get(), address->host);
    Sha256 hash;
    if (!hash.Open()) RefusePackage();
    std::ofstream file(target, std::ios::binary | std::ios::trunc);
    if (!file) RefusePackage();

    PercentReporter percent(progress, 0);
    BYTE buffer[chunkSize];
    Transfer transfer{entry, cancel, file, hash, percent, buffer};
    for (int attempt = 0; attempt < maxAttempts && transfer.received < entry.packageSize;
         ++attempt) {
        if (cancel) RefusePackage();
        RunAttempt(connection.get(), address->requestPath, transfer);
    }

    if (cancel) RefusePackage();
    progress(100);
    file.close();
    if (!file || transfer.received != entry.packageSize) RefusePackage();
    const std::optional<std::wstring> digest = hash.FinishHex();
    if (!digest || *digest != entry.sha256) RefusePackage();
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
