#include "web/navigation_policy.h"

#include <windows.h>
#include <shlwapi.h>
#include <urlmon.h>

#include "common/unique_handle.h"
#include "deployment_settings.h"

namespace talvoren {
namespace {

std::wstring UriProperty(IUri* uri, HRESULT (STDMETHODCALLTYPE IUri::*get)(BSTR*)) {
    BSTR value = nullptr;
    if (FAILED((uri->*get)(&value)) || value == nullptr) return {};
    std::wstring text(value, SysStringLen(value));
    SysFreeString(value);
    return text;
}

std::wstring_view ServiceOriginHost() {
    std::wstring_view origin = deployment::serviceOrigin;
    constexpr std::wstring_view scheme = L"https://";
    return origin.starts_with(scheme) ? origin.substr(scheme.size()) : std::wstring_view();
}

}  // namespace

std::optional<CheckedAddress> CheckAddress(std::wstring_view address) {
    if (!address.starts_with(L"https://")) return std::nullopt;
    // Backslashes and control characters read differently to different parsers: never taken.
    for (const wchar_t c : address) {
        if (c == L'\\' || c < 0x20 || c == 0x7F) return std::nullopt;
    }
    const std::wstring text(address);
    ComPtr<IUri> uri;
    if (FAILED(CreateUri(text.c_str(), Uri_CREATE_CANONICALIZE, 0, uri.put())) || !uri) {
        return std::nullopt;
    }
    DWORD scheme = 0;
    DWORD port = 0;
    if (FAILED(uri.get()->GetScheme(&scheme)) || scheme != URL_SCHEME_HTTPS) return std::nullopt;
    if (FAILED(uri.get()->GetPort(&port))) port = 0;
    if (port != 0 && port != 443) return std::nullopt;
    if (!UriProperty(uri.get(), &IUri::GetUserInfo).empty()) return std::nullopt;
    CheckedAddress checked{UriProperty(uri.get(), &IUri::GetHost),
                           UriProperty(uri.get(), &IUri::GetAbsoluteUri)};
    if (checked.host.empty() || checked.canonical.empty()) return std::nullopt;
    return checked;
}

std::wstring HostOf(std::wstring_view address) {
    const auto checked = CheckAddress(address);
    return checked ? checked->host : std::wstring();
}

bool IsServiceHost(std::wstring_view host) {
    const std::wstring_view service = ServiceOriginHost();
    if (service.empty() || host.empty()) return false;
    return host == service || (host.starts_with(L"www.") && host.substr(4) == service);
}

bool IsExternalHost(std::wstring_view host) {
    for (const wchar_t* trusted : deployment::trustedOutsideHosts) {
        if (host == trusted) return true;
    }
    return false;
}

NavigationDecision DecideNavigation(std::wstring_view address, bool userInitiated,
                                    bool redirected) {
    const auto checked = CheckAddress(address);
    NavigationDecision decision;
    if (checked && IsServiceHost(checked->host)) {
        decision.allow = true;
    } else if (checked && userInitiated && !redirected && IsExternalHost(checked->host)) {
        decision.openOutside = checked->canonical;
    }
    return decision;
}

std::wstring DecideNewWindow(std::wstring_view address, bool userInitiated) {
    const auto checked = CheckAddress(address);
    if (!checked || !userInitiated) return {};
    if (!IsServiceHost(checked->host) && !IsExternalHost(checked->host)) return {};
    return checked->canonical;
}

}  // namespace talvoren
