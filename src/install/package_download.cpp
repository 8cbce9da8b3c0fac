#include "install/package_download.h"

#include <windows.h>
#include <bcrypt.h>
#include <winhttp.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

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
        progress_.Transferred(done, total);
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

// The answer's headers, sent or trickled, within the sum of the steps' time-outs.
bool SendAndReceive(HttpsGet& request, std::uint64_t received, const std::atomic<bool>& cancel) {
    const std::wstring headers = received == 0 ? std::wstring() : RangeRequestHeader(received);
    return request.Send(headers, LimitFromNow(AnswerWaitMs(packageTimeouts), &cancel));
}

DWORD StatusCode(const HttpsGet& request) {
    const std::optional<DWORD> status = request.StatusCode();
    if (!status) RefusePackage();
    return *status;
}

// Statuses that say "try again" rather than "no".
bool IsRetryableStatus(DWORD status) { return status == 408 || status == 429 || status >= 500; }

void CheckContentRange(const HttpsGet& request, std::uint64_t received, std::uint64_t size) {
    if (request.Header(WINHTTP_QUERY_CONTENT_RANGE) != ExpectedContentRange(received, size))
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
    BYTE* buffer;  // chunkSize bytes, for the kept bytes on disk
    std::uint64_t received = 0;
    // What went wrong last, for the player: no answer yet, an answer then silence, an error.
    bool answered = false;
    DownloadFailure failure{DownloadProblem::NoConnection, 0};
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

// A silent server fails the read at the receive time-out; a cancel ends it at once.
WaitLimit BodyWaitLimit(const std::atomic<bool>& cancel) {
    return LimitFromNow(static_cast<ULONGLONG>(packageTimeouts.receiveMs), &cancel);
}

// ---- The body, read on a thread of its own -----------------------------------------------------

// Bytes read and not yet written: at most this many buffers of chunkSize. A network faster
// than the disk and the hash waits for a free buffer, so memory stays bounded whatever the
// speeds; a buffer is at most one chunk, as the progress reports may trail the file by one.
constexpr std::size_t bodyBufferCount = 4;

// How long read bytes may wait for their buffer to fill before the caller takes them anyway.
// Network reads are small (a TLS record); waking the writer once per buffer rather than once
// per read saves a trip to the wineserver each, and a slow network's bytes still reach the
// file a moment after they come.
constexpr std::chrono::milliseconds gatherWait{10};

// Reads one answer's body on a thread of its own, so that WinHTTP fetches the next bytes while
// the caller writes and hashes these. Read bytes go behind those not taken yet, filling
// buffers; the caller takes a buffer once it is full, or after gatherWait. The destructor
// stops the thread (a wait for a free buffer or for the network ends at once) and joins it.
class BodyReader {
public:
    // Reads up to `expected` bytes of request's body; the request is the thread's until the
    // destructor.
    BodyReader(HttpsGet& request, std::uint64_t expected)
        : request_(request),
          expected_(expected),
          buffers_(std::make_unique_for_overwrite<BYTE[]>(bodyBufferCount * chunkSize)) {
        try {
            thread_ = std::thread(&BodyReader::Run, this);
        } catch (const std::system_error&) {
            RefusePackage();
        }
    }
    ~BodyReader() {
        {
            // Under the lock, so that a reader about to wait for a buffer sees it.
            const std::lock_guard held(lock_);
            stop_ = true;
        }
        spaceFreed_.notify_one();
        thread_.join();
    }
    BodyReader(const BodyReader&) = delete;
    BodyReader& operator=(const BodyReader&) = delete;

    // The next bytes in order, valid until the next call; nullopt once every byte read has been
    // taken and the reading has stopped, or at a cancel.
    std::optional<std::span<const BYTE>> Next(const std::atomic<bool>& cancel) {
        bool released = false;
        {
            const std::lock_guard held(lock_);
            if (taken_) {
                taken_ = false;
                head_ = (head_ + 1) % bodyBufferCount;
                released = true;
            }
        }
        if (released) spaceFreed_.notify_one();
        std::unique_lock held(lock_);
        // The cancel is a flag, not an event: it is looked at between slices of the wait. Bytes
        // already there wait only gatherWait for the rest of their buffer.
        while (!HeadFull() && !ended_ && !cancel) {
            const auto slice =
                ready_ > 0 ? gatherWait : std::chrono::milliseconds(cancelPollMs);
            if (!bytesReady_.wait_for(held, slice, [&] { return HeadFull() || ended_; }) &&
                ready_ > 0) {
                break;
            }
        }
        if (ready_ == 0 || cancel) return std::nullopt;
        --ready_;
        taken_ = true;
        return std::span<const BYTE>(Buffer(head_), sizes_[head_]);
    }

    // Once Next has said the end: throws when the reading stopped on more bytes than expected
    // or on an exception of its own; a body that simply ended or broke off is not an error here.
    void ThrowIfRefused() {
        const std::lock_guard held(lock_);
        if (error_) std::rethrow_exception(error_);
        if (tooLong_) RefusePackage();
    }

private:
    BYTE* Buffer(std::size_t index) { return buffers_.get() + index * chunkSize; }

    // Only the newest buffer may be short: the oldest not taken is full when another follows.
    // Called with lock_ held.
    bool HeadFull() const {
        return ready_ > 1 || (ready_ == 1 && sizes_[(head_ + (taken_ ? 1 : 0)) % bodyBufferCount] ==
                                                 chunkSize);
    }

    void Run() {
        bool tooLong = false;
        std::exception_ptr error;
        try {
            std::uint64_t left = expected_;
            while (left > 0 && !stop_) {
                const auto bytes = request_.Read(chunkSize, BodyWaitLimit(stop_));
                if (!bytes || bytes->empty()) break;
                if (bytes->size() > left) {
                    tooLong = true;
                    break;
                }
                if (!Put(*bytes)) break;
                left -= bytes->size();
            }
        } catch (...) {
            error = std::current_exception();
        }
        {
            const std::lock_guard held(lock_);
            ended_ = true;
            tooLong_ = tooLong;
            error_ = error;
        }
        bytesReady_.notify_one();
    }

    // Copies bytes behind those not taken yet, waiting for a free buffer when all are full;
    // false when stopped first.
    bool Put(std::span<const BYTE> bytes) {
        bool filled = false;
        {
            std::unique_lock held(lock_);
            while (!bytes.empty()) {
                const std::size_t used = ready_ + (taken_ ? 1 : 0);
                const std::size_t tail = (head_ + used + bodyBufferCount - 1) % bodyBufferCount;
                if (ready_ > 0 && sizes_[tail] < chunkSize) {
                    const auto count =
                        static_cast<DWORD>(std::min<std::size_t>(chunkSize - sizes_[tail],
                                                                 bytes.size()));
                    std::memcpy(Buffer(tail) + sizes_[tail], bytes.data(), count);
                    sizes_[tail] += count;
                    filled = filled || sizes_[tail] == chunkSize;
                    bytes = bytes.subspan(count);
                } else if (used < bodyBufferCount) {
                    sizes_[(head_ + used) % bodyBufferCount] = 0;
                    ++ready_;
                } else {
                    spaceFreed_.wait(held, [&] {
                        return stop_ || ready_ + (taken_ ? 1 : 0) < bodyBufferCount;
                    });
                    if (stop_) return false;
                }
            }
        }
        if (filled) bytesReady_.notify_one();
        return true;
    }

    HttpsGet& request_;
    const std::uint64_t expected_;
    std::unique_ptr<BYTE[]> buffers_;  // bodyBufferCount buffers of chunkSize, used as a ring
    std::array<DWORD, bodyBufferCount> sizes_{};
    std::mutex lock_;
    std::condition_variable bytesReady_;
    std::condition_variable spaceFreed_;
    // Guarded by lock_: the ring from head_ holds the caller's buffer (when taken_), then
    // ready_ buffers not taken yet.
    std::size_t head_ = 0;
    std::size_t ready_ = 0;
    bool taken_ = false;
    bool ended_ = false;
    bool tooLong_ = false;
    std::exception_ptr error_;
    // Also the reader's WaitLimit flag, so that a stop ends a network wait too.
    std::atomic<bool> stop_{false};
    std::thread thread_;  // last: it starts once everything above exists
};

// Reads until the declared size or until the body ends early; a short body is not an error here.
// The network is read on another thread while this one writes and hashes, and reports only
// what it has written and hashed.
void ReceiveBody(HttpsGet& request, Transfer& transfer) {
    const std::uint64_t size = transfer.entry.packageSize;
    if (transfer.received >= size) return;
    if (transfer.cancel) RefusePackage();
    BodyReader reader(request, size - transfer.received);
    for (;;) {
        if (transfer.cancel) RefusePackage();
        const auto bytes = reader.Next(transfer.cancel);
        if (!bytes) break;
        const auto count = static_cast<DWORD>(bytes->size());
        if (!transfer.file.Write(bytes->data(), count)) RefusePackage();
        if (!transfer.hash.Add(bytes->data(), count)) RefusePackage();
        transfer.received += count;
        transfer.percent.Update(transfer.received, size);
    }
    if (transfer.cancel) RefusePackage();
    reader.ThrowIfRefused();
}

// The server must have nothing left once the declared size has arrived.
void ExpectEndOfBody(HttpsGet& request, const std::atomic<bool>& cancel) {
    const auto extra = request.Read(1, BodyWaitLimit(cancel));
    if (!extra || !extra->empty()) RefusePackage();
}

void RunAttempt(HINTERNET connection, const std::wstring& requestPath, Transfer& transfer) {
    // Other HTTPS locations are followed; a step down to plain HTTP is not.
    HttpsGet request(connection, requestPath, 0,
                     WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP, packageTimeouts);
    if (!request) RefusePackage();
    if (!SendAndReceive(request, transfer.received, transfer.cancel)) {
        if (transfer.answered) transfer.failure = {DownloadProblem::ConnectionLost, 0};
        return;
    }
    const DWORD status = StatusCode(request);
    transfer.answered = true;
    transfer.failure = {DownloadProblem::ServerError, static_cast<int>(status)};
    if (IsRetryableStatus(status)) return;
    const bool restartWhole = transfer.keptBytesUnconfirmed && status == 200;
    transfer.keptBytesUnconfirmed = false;
    if (restartWhole) {
        StartOver(transfer);
    } else if (status != (transfer.received == 0 ? 200u : 206u)) {
        RefusePackage();
    }
    if (transfer.received > 0)
        CheckContentRange(request, transfer.received, transfer.entry.packageSize);
    // From here a failure is bytes that stopped coming.
    transfer.failure = {DownloadProblem::ConnectionLost, 0};
    ReceiveBody(request, transfer);
    if (transfer.received == transfer.entry.packageSize) ExpectEndOfBody(request, transfer.cancel);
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

// The attempts, the digest and one more whole fetch when kept bytes spoiled it.
void DownloadInto(Transfer& transfer, std::uint64_t kept, const std::wstring& requestPath,
                  HINTERNET connection, const InstallProgress& progress) {
    const GamePackage& entry = transfer.entry;
    const std::atomic<bool>& cancel = transfer.cancel;
    PackageFile& file = transfer.file;
    HashKeptBytes(kept, transfer);
    transfer.keptBytesUnconfirmed = transfer.received > 0;
    const bool resumed = transfer.received > 0;
    RunAttempts(connection, requestPath, transfer);

    bool matches = !cancel && transfer.received == entry.packageSize && DigestMatches(transfer);
    // Kept bytes never decide the result: a resumed download that does not match is fetched
    // again whole, once.
    if (resumed && !matches && !cancel && transfer.received == entry.packageSize) {
        StartOver(transfer);
        RunAttempts(connection, requestPath, transfer);
        matches = !cancel && transfer.received == entry.packageSize && DigestMatches(transfer);
    }
    if (cancel) RefusePackage();
    // 100 says "downloaded": a download that failed stays at the percent it reached.
    if (matches) progress(100);
    if (!matches) {
        // A whole package with the wrong digest is worth nothing to a later call.
        if (transfer.received == entry.packageSize) {
            transfer.failure = {DownloadProblem::NotTheGame, 0};
            file.Truncate(0);
        }
        RefusePackage();
    }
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
    try {
        DownloadInto(transfer, kept, address->requestPath, connection.get(), progress);
    } catch (...) {
        // A cancel is no failure to explain.
        if (!cancel) progress.DownloadFailed(transfer.failure);
        throw;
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
