#include "common/https_request.h"

namespace talvoren {

UniqueInternetHandle OpenHttpsSession(const wchar_t* userAgent, const HttpsTimeouts& timeouts) {
    UniqueInternetHandle session(WinHttpOpen(userAgent, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                             WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (session && !WinHttpSetTimeouts(session.get(), timeouts.resolveMs, timeouts.connectMs,
                                       timeouts.sendMs, timeouts.receiveMs)) {
        session.reset();
    }
    return session;
}

UniqueInternetHandle OpenHttpsGet(HINTERNET connection, const std::wstring& path,
                                  DWORD extraFlags, DWORD redirectPolicy,
                                  const HttpsTimeouts& timeouts) {
    UniqueInternetHandle request(WinHttpOpenRequest(connection, L"GET", path.c_str(), nullptr,
                                                    WINHTTP_NO_REFERER,
                                                    WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                    WINHTTP_FLAG_SECURE | extraFlags));
    if (!request) return request;
    // The wait for the answer's headers has a time-out of its own, which Wine does not take
    // from the session's receive time-out.
    DWORD responseTimeout = static_cast<DWORD>(timeouts.receiveMs);
    if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &redirectPolicy,
                          sizeof(redirectPolicy)) ||
        !WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT,
                          &responseTimeout, sizeof(responseTimeout))) {
        request.reset();
    }
    return request;
}

std::optional<DWORD> HttpStatusCode(HINTERNET request) {
    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
        return std::nullopt;
    }
    return status;
}

}  // namespace talvoren
