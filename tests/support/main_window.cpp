#include "support/main_window.h"

#include <array>
#include <chrono>
#include <mutex>
#include <optional>

#include "app/client_entry.h"
#include "support/test_support.h"

namespace talvoren::testing {

struct ScriptedCatalogue::Slot {
    std::mutex lock;
    std::optional<CatalogueRefresh> next;
};

ScriptedCatalogue::ScriptedCatalogue() : slot_(std::make_shared<Slot>()) {}

CatalogueFeed::Fetch ScriptedCatalogue::Fetch() const {
    return [slot = slot_](const std::atomic<bool>&) {
        std::lock_guard<std::mutex> hold(slot->lock);
        return std::exchange(slot->next, std::nullopt).value_or(CatalogueRefresh{});
    };
}

void ScriptedCatalogue::Next(CatalogueList list) {
    Next(CatalogueRefresh{{}, std::move(list)});
}

void ScriptedCatalogue::Next(CatalogueRefresh refresh) {
    std::lock_guard<std::mutex> hold(slot_->lock);
    slot_->next = std::move(refresh);
}

bool OpenMainWindow(DesktopWindow& desktop) {
    if (!RegisterMainWindowClass(GetModuleHandleW(nullptr)) &&
        GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return false;
    }
    if (CreateMainWindow(desktop) == nullptr) return false;
    ShowWindow(desktop.Window(), SW_SHOWNORMAL);
    PumpMessages();
    return true;
}

void CloseMainWindow(DesktopWindow& desktop) {
    if (desktop.Window() != nullptr) DestroyWindow(desktop.Window());
    PumpMessages();
    // WM_DESTROY posts quit; drain it too.
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
}

Box PlacedIn(HWND parent, HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

std::wstring WindowText(HWND window) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

long RunThisProgramAtDpi(UINT dpi, const wchar_t* filter) {
    constexpr wchar_t desktopKey[] = L"Control Panel\\Desktop";
    const DWORD value = dpi;
    if (RegSetKeyValueW(HKEY_CURRENT_USER, desktopKey, L"LogPixels", REG_DWORD, &value,
                        sizeof(value)) != ERROR_SUCCESS) {
        return -1;
    }
    SetEnvironmentVariableW(L"TALVOREN_TEST_EXPECT_DPI", std::to_wstring(dpi).c_str());
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    auto child = ChildProcess::Start(self, std::wstring(L"--gtest_filter=") + filter);
    const long code = child.Wait(std::chrono::seconds(60));
    SetEnvironmentVariableW(L"TALVOREN_TEST_EXPECT_DPI", nullptr);
    RegDeleteKeyValueW(HKEY_CURRENT_USER, desktopKey, L"LogPixels");
    return code;
}

}  // namespace talvoren::testing
