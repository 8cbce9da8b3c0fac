// WinHTTP's synchronous GET over HTTPS, set up one way for every download of the client.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include <optional>
#include <string>

#include "common/unique_handle.h"

namespace talvoren {

struct HttpsTimeouts {
    int resolveMs;
    int connectMs;
    int sendMs;
    int receiveMs;  // also the wait for the answer's headers
};

// A session with these time-outs; null on failure.
UniqueInternetHandle OpenHttpsSession(const wchar_t* userAgent, const HttpsTimeouts& timeouts);

// A GET request for `path` (WINHTTP_FLAG_SECURE plus `extraFlags`) with this redirect policy
// and the header wait bounded by the session's `receiveMs`; null on failure.
UniqueInternetHandle OpenHttpsGet(HINTERNET connection, const std::wstring& path,
                                  DWORD extraFlags, DWORD redirectPolicy,
                                  const HttpsTimeouts& timeouts);

// The answer's status code; nullopt when it cannot be read.
std::optional<DWORD> HttpStatusCode(HINTERNET request);

}  // namespace talvoren
