#include "platform/webview2/webview2_loader.h"

#include <shlobj.h>

#include <vector>

#include "common/file_checks.h"
#include "common/known_folder.h"
#include "platform/webview2/environment_options.h"

// Public facts this follows: the Evergreen runtime registers under its updater's Clients key
// of product {F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}, machine-wide (the WOW6432Node view on a
// 64-bit system) or per user, with its version in "pv"; its files live in a folder named after
// that version under ...\Microsoft\EdgeWebView\Application; its COM objects come from
// EmbeddedBrowserWebView.dll.
//
// Choices where nothing public says more:
// - The install root is read from the registration's "location" value when present, else the
//   runtime's usual folder for that scope (Program Files (x86) or the user's local AppData).
// - The client library sits at EBWebView\x64\EmbeddedBrowserWebView.dll in the version folder.
// - Its environment entry point is the export CreateWebViewEnvironmentWithOptionsInternal
//   (check for a running instance, the runtime's kind, user data folder, options, handler),
//   as the installed runtimes provide it; the runtime knows its own folder.

namespace talvoren::webview2 {

namespace {

constexpr char clientEntryPoint[] = "CreateWebViewEnvironmentWithOptionsInternal";
using ClientEntryPoint =
    HRESULT(STDAPICALLTYPE*)(BOOL checkRunningInstance, int runtimeKind, PCWSTR userDataFolder,
                             IUnknown* options,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
// The runtime's kinds: an installed (Evergreen) runtime, or a Fixed Version folder.
constexpr int installedRuntimeKind = 0;
constexpr int fixedVersionRuntimeKind = 1;

constexpr wchar_t applicationFolder[] = L"Microsoft\\EdgeWebView\\Application";

std::optional<std::wstring> ReadString(HKEY key, const wchar_t* name) {
    DWORD bytes = 0;
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, text.data(), &bytes) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    text.resize(wcsnlen(text.c_str(), text.size()));
    return text;
}

// One place the runtime may be registered, in search order.
struct RegistrationPlace {
    HKEY root;
    REGSAM view;
    const KNOWNFOLDERID* defaultBase;
};

std::optional<InstalledRuntime> ReadRegistration(const RegistrationPlace& place) {
    UniqueRegistryKey key;
    if (RegOpenKeyExW(place.root, runtimeProductKey, 0, KEY_QUERY_VALUE | place.view, key.put()) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    const auto version = ReadString(key.get(), L"pv");
    if (!version || !IsInstalledRuntimeVersion(*version)) return std::nullopt;

    std::filesystem::path root;
    if (const auto location = ReadString(key.get(), L"location"); location && !location->empty()) {
        root = *location;
    } else {
        const auto base = KnownFolder(*place.defaultBase);
        if (base.empty()) return std::nullopt;
        root = base / applicationFolder;
    }
    InstalledRuntime runtime{*version, root / *version, {}};
    runtime.clientLibrary = runtime.versionFolder / clientLibraryInVersionFolder;
    // A registration left behind by a removed or broken install must not count.
    if (!IsRegularFile(runtime.clientLibrary)) return std::nullopt;
    return runtime;
}

// A Fixed Version folder may be given relative to the program's own folder.
std::filesystem::path FixedVersionFolder(PCWSTR browserExecutableFolder) {
    std::filesystem::path folder(browserExecutableFolder);
    if (folder.is_absolute()) return folder;
    std::wstring program(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
        if (length == 0) return folder;
        if (length < program.size()) {
            program.resize(length);
            break;
        }
        program.resize(program.size() * 2);
    }
    return std::filesystem::path(program).parent_path() / folder;
}

std::optional<std::wstring> FileVersion(const std::filesystem::path& file) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0) return std::nullopt;
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return std::nullopt;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT infoSize = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &infoSize) || !info ||
        infoSize < sizeof(VS_FIXEDFILEINFO)) {
        return std::nullopt;
    }
    return std::to_wstring(HIWORD(info->dwFileVersionMS)) + L'.' +
           std::to_wstring(LOWORD(info->dwFileVersionMS)) + L'.' +
           std::to_wstring(HIWORD(info->dwFileVersionLS)) + L'.' +
           std::to_wstring(LOWORD(info->dwFileVersionLS));
}

// The runtime a call asks for: the Fixed Version one in a given folder, else the installed one.
std::optional<InstalledRuntime> ChooseRuntime(PCWSTR browserExecutableFolder) {
    if (!browserExecutableFolder || !*browserExecutableFolder) return FindInstalledRuntime();
    InstalledRuntime runtime;
    runtime.versionFolder = FixedVersionFolder(browserExecutableFolder);
    runtime.clientLibrary = runtime.versionFolder / clientLibraryInVersionFolder;
    if (!IsRegularFile(runtime.clientLibrary)) return std::nullopt;
    const auto version = FileVersion(runtime.clientLibrary);
    if (!version || !IsInstalledRuntimeVersion(*version)) return std::nullopt;
    runtime.version = *version;
    return runtime;
}

// Client libraries stay loaded until the process ends: the environments, controllers and
// handlers they hand out have no end we could wait for.
struct LoadedClient {
    std::filesystem::path path;
    UniqueModule module;
};

std::vector<LoadedClient>& LoadedClients() {
    static std::vector<LoadedClient> clients;
    return clients;
}

HMODULE LoadClient(const std::filesystem::path& library) {
    for (const auto& client : LoadedClients()) {
        if (client.path == library) return client.module.get();
    }
    // Its own dependencies are found beside it, not beside the program.
    UniqueModule module(LoadLibraryExW(library.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    if (!module) return nullptr;
    const HMODULE handle = module.get();
    LoadedClients().push_back({library, std::move(module)});
    return handle;
}

}  // namespace

bool IsInstalledRuntimeVersion(std::wstring_view version) {
    int fields = 0;
    size_t digits = 0;
    bool nonZero = false;
    for (const wchar_t c : version) {
        if (c == L'.') {
            if (digits == 0) return false;
            ++fields;
            digits = 0;
        } else if (c >= L'0' && c <= L'9') {
            // Each field is a 16-bit number in the file version.
            if (++digits > 5) return false;
            nonZero = nonZero || c != L'0';
        } else {
            return false;
        }
    }
    return digits > 0 && fields == 3 && nonZero;
}

std::optional<InstalledRuntime> FindInstalledRuntime() {
    // Machine-wide first: the documented place on a 64-bit system is the 32-bit view; the
    // 64-bit view is read too in case an install wrote there.
    const RegistrationPlace places[] = {
        {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, &FOLDERID_ProgramFilesX86},
        {HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, &FOLDERID_ProgramFilesX86},
        {HKEY_CURRENT_USER, 0, &FOLDERID_LocalAppData},
    };
    for (const auto& place : places) {
        if (auto runtime = ReadRegistration(place)) return runtime;
    }
    return std::nullopt;
}

HRESULT GetAvailableCoreWebView2BrowserVersionString(PCWSTR browserExecutableFolder,
                                                     LPWSTR* versionInfo) {
    if (!versionInfo) return E_POINTER;
    *versionInfo = nullptr;
    const auto runtime = ChooseRuntime(browserExecutableFolder);
    if (!runtime) return runtimeNotFound;
    *versionInfo = CoTaskMemString(runtime->version);
    return *versionInfo ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder,
    ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    if (!handler) return E_POINTER;
    const auto runtime = ChooseRuntime(browserExecutableFolder);
    if (!runtime) return runtimeNotFound;
    const HMODULE client = LoadClient(runtime->clientLibrary);
    if (!client) {
        const DWORD error = GetLastError();
        return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
    }
    const auto entry = reinterpret_cast<ClientEntryPoint>(
        reinterpret_cast<void*>(GetProcAddress(client, clientEntryPoint)));
    if (!entry) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    const bool fixedVersion = browserExecutableFolder != nullptr && *browserExecutableFolder != L'\0';
    return entry(TRUE, fixedVersion ? fixedVersionRuntimeKind : installedRuntimeKind,
                 userDataFolder, environmentOptions, handler);
}

}  // namespace talvoren::webview2
