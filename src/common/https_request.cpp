#include "common/https_request.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace talvoren {

// What a request shares with WinHTTP's callbacks. WinHTTP holds a reference of its own until
// the request handle's last callback, so a call we stop waiting for may still finish here.
// A condition variable rather than an event: under Wine it needs no trip to the wineserver,
// which halves the cost of each small read.
struct HttpsGetState {
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
    bool completed = false;  // the call made has ended; the fields below are its result
    DWORD status = 0;        // a WINHTTP_CALLBACK_STATUS_ value
    DWORD count = 0;         // bytes announced or read
    std::vector<BYTE> buffer;  // read into here, never into a caller's buffer
};

namespace {

class ExclusiveLock {
public:
    explicit ExclusiveLock(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
    ~ExclusiveLock() { ReleaseSRWLockExclusive(&lock_); }
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;

private:
    SRWLOCK& lock_;
};

void Complete(HttpsGetState& state, DWORD status, DWORD count) {
    {
        const ExclusiveLock held(state.lock);
        state.completed = true;
        state.status = status;
        state.count = count;
    }
    WakeConditionVariable(&state.changed);
}

using StateReference = std::shared_ptr<HttpsGetState>;

constexpr DWORD callbackFlags =
    WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES;

void CALLBACK OnRequestStatus(HINTERNET, DWORD_PTR context, DWORD status, void* info,
                              DWORD length) {
    auto* reference = reinterpret_cast<StateReference*>(context);
    if (reference == nullptr) return;
    if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
        delete reference;  // the last callback of the handle
        return;
    }
    switch (status) {
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
        Complete(**reference, status, *static_cast<const DWORD*>(info));
        return;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
        Complete(**reference, status, length);
        return;
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
        Complete(**reference, status, 0);
        return;
    default:
        return;  // not the end of a call
    }
}

bool SetRequestOptions(HINTERNET request, DWORD redirectPolicy, const HttpsTimeouts& timeouts) {
    // The wait for the answer's headers has a time-out of its own, which Wine does not take
    // from the session's receive time-out.
    DWORD responseTimeout = static_cast<DWORD>(timeouts.receiveMs);
    return WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &redirectPolicy,
                            sizeof(redirectPolicy)) &&
           WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseTimeout,
                            sizeof(responseTimeout));
}

// Hands WinHTTP its reference to the state; false when it did not take it.
bool AttachCallback(HINTERNET request, StateReference* reference) {
    auto context = reinterpret_cast<DWORD_PTR>(reference);
    return WinHttpSetOption(request, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof(context)) &&
           WinHttpSetStatusCallback(request, OnRequestStatus, callbackFlags, 0) !=
               WINHTTP_INVALID_STATUS_CALLBACK;
}

}  // namespace

ULONGLONG AnswerWaitMs(const HttpsTimeouts& timeouts) {
    return static_cast<ULONGLONG>(timeouts.resolveMs) + timeouts.connectMs + timeouts.sendMs +
           timeouts.receiveMs;
}

WaitLimit LimitFromNow(ULONGLONG ms, const std::atomic<bool>* cancel) {
    return WaitLimit{GetTickCount64() + ms, cancel};
}

UniqueInternetHandle OpenHttpsSession(const wchar_t* userAgent, const HttpsTimeouts& timeouts) {
    UniqueInternetHandle session(WinHttpOpen(userAgent, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                             WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                                             WINHTTP_FLAG_ASYNC));
    if (session && !WinHttpSetTimeouts(session.get(), timeouts.resolveMs, timeouts.connectMs,
                                       timeouts.sendMs, timeouts.receiveMs)) {
        session.reset();
    }
    return session;
}

HttpsGet::HttpsGet(HINTERNET connection, const std::wstring& path, DWORD extraFlags,
                   DWORD redirectPolicy, const HttpsTimeouts& timeouts)
    : state_(std::make_shared<HttpsGetState>()) {
    request_.reset(WinHttpOpenRequest(connection, L"GET", path.c_str(), nullptr,
                                      WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                      WINHTTP_FLAG_SECURE | extraFlags));
    if (!request_ || !SetRequestOptions(request_.get(), redirectPolicy, timeouts)) {
        request_.reset();
        return;
    }
    auto* reference = new StateReference(state_);
    if (!AttachCallback(request_.get(), reference)) {
        request_.reset();  // no callback can come: the reference is still ours
        delete reference;
        return;
    }
    context_ = reinterpret_cast<DWORD_PTR>(reference);
}

HttpsGet::~HttpsGet() = default;

bool HttpsGet::Send(const std::wstring& headers, const WaitLimit& limit) {
    if (!request_) return false;
    // The context goes again with the send, which would otherwise replace it.
    if (!WinHttpSendRequest(request_.get(),
                            headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                            static_cast<DWORD>(headers.size()), WINHTTP_NO_REQUEST_DATA, 0, 0,
                            context_) ||
        !Await(limit)) {
        return Fail();
    }
    if (!WinHttpReceiveResponse(request_.get(), nullptr) || !Await(limit)) return Fail();
    return true;
}

std::optional<DWORD> HttpsGet::StatusCode() const {
    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!request_ ||
        !WinHttpQueryHeaders(request_.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
        return std::nullopt;
    }
    return status;
}

std::optional<std::wstring> HttpsGet::Header(DWORD query) const {
    if (!request_) return std::nullopt;
    DWORD bytes = 0;
    WinHttpQueryHeaders(request_.get(), query, WINHTTP_HEADER_NAME_BY_INDEX,
                        WINHTTP_NO_OUTPUT_BUFFER, &bytes, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || bytes == 0) return std::nullopt;
    std::wstring text(bytes / sizeof(wchar_t), L'\0');
    if (!WinHttpQueryHeaders(request_.get(), query, WINHTTP_HEADER_NAME_BY_INDEX, text.data(),
                             &bytes, WINHTTP_NO_HEADER_INDEX)) {
        return std::nullopt;
    }
    text.resize(bytes / sizeof(wchar_t));
    return text;
}

std::optional<std::span<const BYTE>> HttpsGet::Read(DWORD capacity, const WaitLimit& limit) {
    if (!request_ || capacity == 0) return std::nullopt;
    const DWORD burst = std::min(capacity, BurstBytes());
    if (available_ == 0 && burst == 0) {
        // Under Wine a read returns only once its buffer is full: ask first what has come.
        const bool asked = std::exchange(queryAhead_, false) ||
                           WinHttpQueryDataAvailable(request_.get(), nullptr);
        if (!asked || !Await(limit)) {
            Fail();
            return std::nullopt;
        }
        available_ = state_->count;
        if (available_ == 0) return std::span<const BYTE>();
    } else if (queryAhead_) {
        // The question asked ahead has to end before a read may start.
        queryAhead_ = false;
        if (!Await(limit)) {
            Fail();
            return std::nullopt;
        }
        available_ = state_->count;
        if (available_ == 0) return std::span<const BYTE>();
    }
    const DWORD wanted = std::max(std::min(available_, capacity), burst);
    if (state_->buffer.size() < wanted) state_->buffer.resize(wanted);
    if (!WinHttpReadData(request_.get(), state_->buffer.data(), wanted, nullptr) ||
        !Await(limit) || state_->count > wanted) {
        Fail();
        return std::nullopt;
    }
    const DWORD read = state_->count;
    // A burst read comes back short only at the body's end; an announced read never empty.
    if (read == 0 && available_ > 0) {
        Fail();
        return std::nullopt;
    }
    available_ = read < available_ ? available_ - read : 0;
    NoteRead(read);
    // Asked ahead (its answer may come at any time now): WinHTTP waits for the next bytes
    // while the caller uses these, which the question does not touch.
    if (available_ == 0 && read > 0 && BurstBytes() == 0) {
        queryAhead_ = WinHttpQueryDataAvailable(request_.get(), nullptr);
    }
    return std::span<const BYTE>(state_->buffer.data(), read);
}

// While the body comes fast, a read asks for a quarter second of it at the rate seen: each
// round trip through WinHTTP's completions then carries many TLS records instead of one, and a
// peer that slows down still answers well within the wait's limit. Slow bodies keep asking
// first what has come, so that no read waits for bytes the peer has not sent.
DWORD HttpsGet::BurstBytes() const {
    constexpr std::uint64_t burstStep = 16384;  // one TLS record
    constexpr std::uint64_t smallestBurst = 2 * burstStep;
    const std::uint64_t quarterSecond = bytesPerSecond_ / 4 / burstStep * burstStep;
    if (quarterSecond < smallestBurst) return 0;
    return static_cast<DWORD>(std::min<std::uint64_t>(quarterSecond, MAXDWORD / 2));
}

// The body's rate over windows of at least a tenth of a second, from the first read on.
void HttpsGet::NoteRead(DWORD bytes) {
    LARGE_INTEGER now{};
    LARGE_INTEGER frequency{};
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    if (windowStart_ == 0) {
        windowStart_ = now.QuadPart;
        return;  // the first read's wait includes the answer's start
    }
    windowBytes_ += bytes;
    const auto ticks = static_cast<std::uint64_t>(now.QuadPart - windowStart_);
    if (ticks * 10 < static_cast<std::uint64_t>(frequency.QuadPart)) return;
    bytesPerSecond_ = windowBytes_ * static_cast<std::uint64_t>(frequency.QuadPart) / ticks;
    windowStart_ = now.QuadPart;
    windowBytes_ = 0;
}

// Waits for the end of the call just made: true when it succeeded in time. Its result is
// taken, so that the next call waits for its own.
bool HttpsGet::Await(const WaitLimit& limit) {
    HttpsGetState& state = *state_;
    const ExclusiveLock held(state.lock);
    while (!state.completed) {
        if (limit.cancel != nullptr && limit.cancel->load()) return false;
        const ULONGLONG now = GetTickCount64();
        if (now >= limit.deadline) return false;
        // The cancel is a flag, not an event: it is looked at between slices of the wait.
        const auto slice =
            static_cast<DWORD>(std::min<ULONGLONG>(limit.deadline - now, cancelPollMs));
        if (!SleepConditionVariableSRW(&state.changed, &state.lock, slice, 0) &&
            GetLastError() != ERROR_TIMEOUT) {
            return false;
        }
    }
    state.completed = false;
    return state.status != WINHTTP_CALLBACK_STATUS_REQUEST_ERROR;
}

// Closing the handle ends the call WinHTTP may still be making; its end reaches only the state.
bool HttpsGet::Fail() {
    request_.reset();
    available_ = 0;
    queryAhead_ = false;
    return false;
}

}  // namespace talvoren
