#include "support/dialog_closer.h"

#include <commctrl.h>

#include <cstdlib>
#include <string>

namespace talvoren::testing {
namespace {

std::wstring TextOf(HWND window) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

BOOL CALLBACK CollectText(HWND child, LPARAM texts) {
    *reinterpret_cast<std::wstring*>(texts) += TextOf(child) + L"\n";
    return TRUE;
}

BOOL CALLBACK CollectListed(HWND child, LPARAM listed) {
    wchar_t className[32] = {};
    GetClassNameW(child, className, 32);
    if (_wcsicmp(className, WC_LISTVIEWW) != 0) return TRUE;
    const LRESULT count = SendMessageW(child, LVM_GETITEMCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        wchar_t text[MAX_PATH] = {};
        LVITEMW item{};
        item.iSubItem = 0;
        item.pszText = text;
        item.cchTextMax = MAX_PATH;
        SendMessageW(child, LVM_GETITEMTEXTW, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(&item));
        reinterpret_cast<std::vector<std::wstring>*>(listed)->push_back(text);
    }
    return TRUE;
}

BOOL CALLBACK FindEdit(HWND child, LPARAM found) {
    wchar_t className[32] = {};
    GetClassNameW(child, className, 32);
    if (_wcsicmp(className, L"Edit") != 0 || !IsWindowVisible(child)) return TRUE;
    *reinterpret_cast<HWND*>(found) = child;
    return FALSE;
}

}  // namespace

DialogCloser::DialogCloser(std::wstring onlyCaption, int answer, std::wstring fileName,
                           DWORD process)
    : onlyCaption_(std::move(onlyCaption)),
      answer_(answer),
      fileName_(std::move(fileName)),
      process_(process),
      thread_([this] { Run(); }) {}

DialogCloser::~DialogCloser() {
    stop_ = true;
    thread_.join();
}

std::vector<DialogCloser::Seen> DialogCloser::seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
}

void DialogCloser::Note(HWND dialog) {
    Seen seen{TextOf(dialog), {}, {}, GetWindow(dialog, GW_OWNER)};
    if (HWND ok = GetDlgItem(dialog, IDOK)) seen.okLabel = TextOf(ok);
    EnumChildWindows(dialog, &CollectText, reinterpret_cast<LPARAM>(&seen.texts));
    GetWindowRect(dialog, &seen.frame);
    EnumChildWindows(dialog, &CollectListed, reinterpret_cast<LPARAM>(&seen.listed));
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.push_back(seen);
}

BOOL CALLBACK DialogCloser::Visit(HWND window, LPARAM self) {
    auto* closer = reinterpret_cast<DialogCloser*>(self);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    if (process == closer->process_ && IsWindowVisible(window) &&
        wcscmp(className, L"#32770") == 0 && window != closer->lastClosed_ &&
        (closer->onlyCaption_.empty() || TextOf(window) == closer->onlyCaption_)) {
        // Seen first on this pass: it is closed on the next one, so that every dialog stays
        // up for at least one pause, as long as a user would take.
        if (window != closer->firstSeen_) {
            closer->firstSeen_ = window;
            return TRUE;
        }
        closer->Note(window);
        closer->lastClosed_ = window;
        if (!closer->fileName_.empty()) {
            HWND edit = nullptr;
            EnumChildWindows(window, &FindEdit, reinterpret_cast<LPARAM>(&edit));
            if (edit != nullptr) {
                SendMessageW(edit, WM_SETTEXT, 0,
                             reinterpret_cast<LPARAM>(closer->fileName_.c_str()));
            }
        }
        PostMessageW(window, WM_COMMAND, static_cast<WPARAM>(closer->answer_), 0);
    }
    return TRUE;
}

void DialogCloser::Run() {
    while (!stop_) {
        // Give the dialog time to finish setting itself up before it is read.
        Sleep(300);
        EnumWindows(&Visit, reinterpret_cast<LPARAM>(this));
    }
}

UniqueWindow OpenOwnerWindow(const RECT& bounds) {
    // A static control's class needs no registration and answers every message by default.
    return UniqueWindow(CreateWindowExW(0, L"STATIC", L"Ventana dueña", WS_OVERLAPPEDWINDOW |
                                        WS_VISIBLE, bounds.left, bounds.top,
                                        bounds.right - bounds.left, bounds.bottom - bounds.top,
                                        nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
}

::testing::AssertionResult IsCentredOn(const RECT& frame, HWND owner) {
    constexpr LONG tolerance = 2;  // the odd pixel of an odd difference in size
    RECT ownerFrame{};
    GetWindowRect(owner, &ownerFrame);
    MONITORINFO monitor{sizeof(monitor)};
    GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    const LONG dx = (frame.left + frame.right) - (ownerFrame.left + ownerFrame.right);
    const LONG dy = (frame.top + frame.bottom) - (ownerFrame.top + ownerFrame.bottom);
    const bool centred = std::abs(dx) <= 2 * tolerance && std::abs(dy) <= 2 * tolerance;
    const bool inside = frame.left >= work.left && frame.top >= work.top &&
                        frame.right <= work.right && frame.bottom <= work.bottom;
    auto describe = [](const RECT& r) {
        return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" +
               std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
    };
    if (centred && inside) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "dialog " << describe(frame) << ", owner " << describe(ownerFrame)
           << ", work area " << describe(work) << (centred ? "" : ": not centred")
           << (inside ? "" : ": not inside the work area");
}

}  // namespace talvoren::testing
