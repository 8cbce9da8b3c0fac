// WinHTTP's GET over HTTPS, set up one way for every download of the client. WinHTTP runs in
// its asynchronous mode so that every wait is ours and has a limit whatever the peer does:
// under Wine a synchronous call ends only when its bytes come or its time-out passes, and
// closing its handle from another thread does not end it.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "common/unique_handle.h"

namespace talvoren {

struct HttpsTimeouts {
    int resolveMs;
    int connectMs;
    int sendMs;
    int receiveMs;  // also the wait for the answer's headers
};

// Each of WinHTTP's steps is bounded against a silent peer; their sum bounds sending and the
// answer's headers against one that trickles.
ULONGLONG AnswerWaitMs(const HttpsTimeouts& timeouts);

// How long one wait may last: until `deadline` (a GetTickCount64 time), or until `cancel` is
// set (seen within cancelPollMs).
struct WaitLimit {
    ULONGLONG deadline = 0;
    const std::atomic<bool>* cancel = nullptr;
};
inline constexpr DWORD cancelPollMs = 50;

// A limit `ms` from now.
WaitLimit LimitFromNow(ULONGLONG ms, const std::atomic<bool>* cancel);

// An asynchronous session with these time-outs, for HttpsGet; null on failure.
UniqueInternetHandle OpenHttpsSession(const wchar_t* userAgent, const HttpsTimeouts& timeouts);

struct HttpsGetState;

// One GET request. Each call waits for its completion within a WaitLimit; at the limit, at a
// cancel or on a failure the request handle is closed and every later call fails at once.
// WinHTTP ends the call it was making on its own time (under Wine, when a byte or its
// time-out comes); nothing waits for that, and its result lands in memory kept for it.
class HttpsGet {
public:
    // A GET for `path` (WINHTTP_FLAG_SECURE plus `extraFlags`) on a connection of an
    // OpenHttpsSession session, with this redirect policy; false (operator bool) on failure.
    HttpsGet(HINTERNET connection, const std::wstring& path, DWORD extraFlags,
             DWORD redirectPolicy, const HttpsTimeouts& timeouts);
    ~HttpsGet();
    HttpsGet(const HttpsGet&) = delete;
    HttpsGet& operator=(const HttpsGet&) = delete;

    explicit operator bool() const noexcept { return static_cast<bool>(request_); }

    // Sends the request with `headers` (CRLF-terminated lines, or empty) and waits for the
    // answer's headers.
    bool Send(const std::wstring& headers, const WaitLimit& limit);

    // The answer's status code; nullopt when it cannot be read.
    std::optional<DWORD> StatusCode() const;
    // The text of one header of the answer (a WINHTTP_QUERY_ value); nullopt when absent.
    std::optional<std::wstring> Header(DWORD query) const;

    // Waits for body bytes and reads at most `capacity` of them: while the body comes slowly,
    // only those already there, so that no read waits for bytes the peer has not sent; while it
    // comes fast, what a quarter second brings at its rate. Empty at the end of the body;
    // nullopt on a failure, at the limit or at a cancel. The bytes stay valid until the next
    // call.
    std::optional<std::span<const BYTE>> Read(DWORD capacity, const WaitLimit& limit);

private:
    bool Await(const WaitLimit& limit);
    bool Fail();
    DWORD BurstBytes() const;
    void NoteRead(DWORD bytes);

    // Declared first, so released after the request handle is closed.
    std::shared_ptr<HttpsGetState> state_;
    DWORD_PTR context_ = 0;  // WinHTTP's reference to state_, handed back when the handle closes
    UniqueInternetHandle request_;
    DWORD available_ = 0;  // announced by WinHttpQueryDataAvailable and not read yet
    bool queryAhead_ = false;  // a WinHttpQueryDataAvailable made before the next Read
    // The body's rate as last measured, and the window being measured (performance counter).
    std::uint64_t bytesPerSecond_ = 0;
    LONGLONG windowStart_ = 0;
    std::uint64_t windowBytes_ = 0;
};

}  // namespace talvoren
