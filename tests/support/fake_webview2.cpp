#include "support/fake_webview2.h"

#include <gtest/gtest.h>

#include <system_error>

#include "common/file_copy.h"
#include "common/unique_handle.h"

namespace talvoren::testing {

namespace {

// Written out here rather than taken from the loader, so that a mistake in the loader's copy
// shows up as a runtime it cannot find.
constexpr wchar_t productKey[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t clientLibraryName[] = L"EmbeddedBrowserWebView.dll";

struct Place {
    HKEY root;
    REGSAM view;
};

Place PlaceOf(RuntimeRegistration where) {
    switch (where) {
        case RuntimeRegistration::MachineWow6432:
            return {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY};
        case RuntimeRegistration::Machine64:
            return {HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY};
        case RuntimeRegistration::PerUser:
            break;
    }
    return {HKEY_CURRENT_USER, 0};
}

bool SetString(HKEY key, const wchar_t* name, const std::wstring& value) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) ==
           ERROR_SUCCESS;
}

}  // namespace

std::filesystem::path FakeWebView2RuntimeLibrary() {
    return BinaryDir() / L"fake-webview2-runtime.dll";
}

bool PlaceFakeWebView2Library(const std::filesystem::path& versionFolder) {
    const auto folder = versionFolder / L"EBWebView" / L"x64";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return CopyFileOver(FakeWebView2RuntimeLibrary(), folder / clientLibraryName) == ERROR_SUCCESS;
}

ScopedFakeWebView2Runtime::ScopedFakeWebView2Runtime(RuntimeRegistration where,
                                                     std::wstring version, bool withLibrary)
    : where_(where), version_(std::move(version)) {
    std::error_code error;
    std::filesystem::create_directories(versionFolder(), error);
    if (withLibrary && !PlaceFakeWebView2Library(versionFolder())) {
        ADD_FAILURE() << "could not copy " << FakeWebView2RuntimeLibrary().string();
        return;
    }
    const Place place = PlaceOf(where_);
    UniqueRegistryKey key;
    if (RegCreateKeyExW(place.root, productKey, 0, nullptr, 0, KEY_SET_VALUE | place.view, nullptr,
                        key.put(), nullptr) != ERROR_SUCCESS) {
        ADD_FAILURE() << "could not write the runtime registration";
        return;
    }
    ready_ = SetString(key.get(), L"pv", version_) &&
             SetString(key.get(), L"location", installRoot().wstring());
    if (!ready_) ADD_FAILURE() << "could not write the runtime registration's values";
}

ScopedFakeWebView2Runtime::~ScopedFakeWebView2Runtime() {
    const Place place = PlaceOf(where_);
    RegDeleteKeyExW(place.root, productKey, place.view, 0);
}

std::filesystem::path ScopedFakeWebView2Runtime::installRoot() const {
    return root_ / L"EdgeWebView" / L"Application";
}

std::filesystem::path ScopedFakeWebView2Runtime::versionFolder() const {
    return installRoot() / version_;
}

std::filesystem::path ScopedFakeWebView2Runtime::clientLibrary() const {
    return versionFolder() / L"EBWebView" / L"x64" / clientLibraryName;
}

const FakeWebView2Control* LoadedFakeWebView2() {
    const HMODULE module = GetModuleHandleW(clientLibraryName);
    if (!module) return nullptr;
    const auto get = reinterpret_cast<FakeWebView2GetControlFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, FAKE_WEBVIEW2_GET_CONTROL)));
    if (!get) return nullptr;
    const FakeWebView2Control* control = get();
    return control && control->version == FAKE_WEBVIEW2_CONTROL_VERSION ? control : nullptr;
}

FakeWebView2State FakeWebView2StateNow() {
    FakeWebView2State state{};
    state.size = sizeof(state);
    if (const auto* control = LoadedFakeWebView2()) {
        control->GetState(&state);
    } else {
        state.size = 0;
    }
    return state;
}

}  // namespace talvoren::testing
