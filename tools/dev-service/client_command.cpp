// Presses the running client's buttons from outside, for pictures of a client that nobody
// clicks (tools/run-client.sh without a display). It finds the main window by its class, the
// control by its id in whichever face holds it, and posts what a click would send.
//
//   dev-client-command.exe wait SECONDS   wait until the main window exists
//   dev-client-command.exe command ID     a click of the main window's control ID
//   dev-client-command.exe select ROW     select ROW of the library's game list (control 119)
//   dev-client-command.exe rows MIN SECONDS
//                                         wait until the library's game list has MIN rows or
//                                         more; prints the count (0: no list yet)
//
// Exit codes: 0 done, 1 no client window, no such control or too few rows, 2 bad arguments.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "ui/child_control.h"
#include "ui/window_ids.h"

namespace {

using talvoren::GameListCommand;

HWND ClientWindow() { return FindWindowW(talvoren::mainWindowClass, nullptr); }

bool ReadNumber(const wchar_t* text, long& value) {
    wchar_t* end = nullptr;
    value = std::wcstol(text, &end, 10);
    return end != text && *end == L'\0';
}

int Wait(long seconds) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
    for (;;) {
        HWND window = ClientWindow();
        if (window != nullptr && IsWindowVisible(window)) return 0;
        if (GetTickCount64() >= end) return 1;
        Sleep(100);
    }
}

int Command(long id) {
    HWND window = ClientWindow();
    if (window == nullptr) return 1;
    HWND control = talvoren::FindDescendant(window, static_cast<int>(id));
    if (control == nullptr) return 1;
    return PostMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                        reinterpret_cast<LPARAM>(control))
               ? 0
               : 1;
}

int Select(long row) {
    HWND window = ClientWindow();
    HWND list = talvoren::FindDescendant(window, GameListCommand);
    if (list == nullptr) return 1;
    if (SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(row), 0) == LB_ERR) return 1;
    return PostMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(GameListCommand, LBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(list))
               ? 0
               : 1;
}

long RowCount() {
    HWND window = ClientWindow();
    HWND list = talvoren::FindDescendant(window, GameListCommand);
    const LRESULT count = list ? SendMessageW(list, LB_GETCOUNT, 0, 0) : 0;
    return count == LB_ERR ? 0 : static_cast<long>(count);
}

int Rows(long least, long seconds) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
    long count = RowCount();
    while (count < least && GetTickCount64() < end) {
        Sleep(100);
        count = RowCount();
    }
    std::printf("%ld\n", count);
    return count >= least ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring verb = argc >= 2 ? argv[1] : L"";
    long value = 0;
    long seconds = 0;
    if (verb == L"rows" && argc == 4 && ReadNumber(argv[2], value) &&
        ReadNumber(argv[3], seconds) && seconds >= 0) {
        return Rows(value, seconds);
    }
    if (argc != 3 || !ReadNumber(argv[2], value) || value < 0) {
        std::fputs("usage: dev-client-command wait SECONDS | command ID | select ROW |"
                   " rows MIN SECONDS\n",
                   stderr);
        return 2;
    }
    if (verb == L"wait") return Wait(value);
    if (verb == L"command") return Command(value);
    if (verb == L"select") return Select(value);
    std::fputs("dev-client-command: unknown verb\n", stderr);
    return 2;
}
