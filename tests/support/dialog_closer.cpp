#include "support/dialog_closer.h"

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

}  // namespace talvoren::testing
