// Closes a process's dialog windows (this one's unless told) from another thread, as a user
// pressing Esc would (or answering with another button), and notes what each one said. Each dialog stays up for at
// least one pause (300 ms) first.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/unique_handle.h"

namespace talvoren::testing {

class DialogCloser {
public:
    struct Seen {
        std::wstring caption;
        std::wstring okLabel;
        std::wstring texts;  // every child window's text, one per line
        HWND owner = nullptr;
        RECT frame{};  // where it was on screen
        std::vector<std::wstring> listed;  // the items of its list views (a file dialog's folder)
    };

    // With a caption, only dialogs of that caption are closed; the others are left alone.
    // `answer` is the button pressed (IDCANCEL: Esc). With a file name, it is typed into the
    // dialog's first edit box before the answer, as a user choosing in a file dialog would.
    explicit DialogCloser(std::wstring onlyCaption = {}, int answer = IDCANCEL,
                          std::wstring fileName = {}, DWORD process = GetCurrentProcessId());
    ~DialogCloser();
    DialogCloser(const DialogCloser&) = delete;
    DialogCloser& operator=(const DialogCloser&) = delete;

    std::vector<Seen> seen();

private:
    void Note(HWND dialog);
    static BOOL CALLBACK Visit(HWND window, LPARAM self);
    void Run();

    std::wstring onlyCaption_;
    int answer_ = IDCANCEL;
    std::wstring fileName_;
    DWORD process_;
    std::atomic<bool> stop_{false};
    HWND lastClosed_ = nullptr;
    HWND firstSeen_ = nullptr;
    std::mutex mutex_;
    std::vector<Seen> seen_;
    std::thread thread_;
};

// A plain visible top-level window for dialogs to be owned by, away from the screen's top-left
// corner where a dialog placed by nobody lands.
UniqueWindow OpenOwnerWindow(const RECT& bounds = {300, 200, 1100, 800});

// Whether a dialog's frame has its centre within a few pixels of the owner's and lies inside
// the work area of the owner's monitor.
::testing::AssertionResult IsCentredOn(const RECT& frame, HWND owner);

}  // namespace talvoren::testing
