// A stand-in game for the launch, job and session tests.
//
// Launches give games command lines the tests cannot add to, so the game takes its
// instructions from the environment variable TALVOREN_TEST_GAME, which holds options written
// like a command line (quote values with spaces: --record="C:\a b\record.txt"). Its own
// command line is only recorded, apart from --log_file="PATH", the file log lines go to.
// When the variable is empty or absent, the options come from the UTF-8 file beside the
// program named like it with ".options" for ".exe" (asf2.exe: asf2.options), if there is one;
// its line breaks count as spaces. The development service's packages carry such files, so
// that each game they hold behaves as its launch needs.
//
// Options, carried out in this order:
//   --record=PATH        write PATH (UTF-8 lines "key=value", complete once it exists):
//                          process_id, parent_id, command_line, working_folder,
//                          startup_flags (STARTUPINFO dwFlags), show_window (wShowWindow)
//   --launcher           start a copy of itself with the same command line and options
//                        (less --launcher, record at PATH.child), then exit with 0
//   --spawn-child        start a plain copy of itself (its only option: record at
//                        PATH.child, so it stays running), then go on
//   --window=CLASS       open a top-level window of that class, titled "Test game"; the
//                        game ends when the window is closed (WM_CLOSE)
//   --visible            show the window with SW_SHOW; without it the window takes the show
//                        state the launcher asked for (wWinMain's nCmdShow), as games do
//   --size=WxH           client size of the window (default 640x480)
//   --menu               give the window a menu bar
//   --ignore-close       do not close the window on WM_CLOSE
//   --recreate-window-after-ms=N
//                        (with --window) N ms after the window was created, destroy it and
//                        open a new one of the same class, size, show state and menu, titled
//                        "Test game (2)"; once. Destroying the first window does not end the
//                        game; the game ends when the new window is closed
//   --recreate-gap-ms=N  (with --recreate-window-after-ms) wait N ms with no window between
//                        destroying the first window and opening the new one (default 0)
//   --hang-after-ms=N    (with --window) N ms after the window was created (N=0: right after
//                        showing it), stop taking messages for good: the window answers no
//                        message (a SendMessageTimeout times out; after 5 s the system also
//                        counts it as hung), no more log lines are written, and the game only
//                        ends through --wait-event or its lifetime
//   --log-line=TEXT      append TEXT and a line feed to the --log_file; repeatable, in order
//   --log-interval-ms=N  wait N ms before each log line (default 0)
//   --log-on-event=NAME  before each log line (after its interval), wait for the auto-reset
//                        event NAME, made by the game when it does not exist yet: one line
//                        per SetEvent, as long as the test sees each line before setting the
//                        event again (a second SetEvent before the game waits is lost)
//   --wait-event=NAME    end once the named event is signalled
//   --exit=N             exit code when the game ends (default 0); with no window and no
//                        event the game ends as soon as its log lines are written
//   --lifetime-ms=N      end after N ms at the latest, with exit code 3 (default 120000), so
//                        that no forgotten game outlives a test run for long
// Without --exit, --window or --wait-event the game stays until it is ended or its lifetime
// runs out. Values follow the command-line rules: quote them when they hold spaces
// (--log-line="FRAMESTATS frames=1"). Exit code 4: an option could not be carried out.

#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdint>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "common/unique_handle.h"
#include "test-game/game_scene.h"

namespace talvoren {
namespace {

constexpr wchar_t optionsVariable[] = L"TALVOREN_TEST_GAME";
constexpr int exitLifetimeOver = 3;
constexpr int exitBroken = 4;

struct Options {
    std::wstring record;
    bool launcher = false;
    bool spawnChild = false;
    std::wstring windowClass;
    bool visible = false;
    int width = 640;
    int height = 480;
    bool menu = false;
    bool ignoreClose = false;
    std::vector<std::wstring> logLines;
    DWORD logIntervalMs = 0;
    std::optional<DWORD> recreateWindowAfterMs;
    DWORD recreateGapMs = 0;
    std::optional<DWORD> hangAfterMs;
    std::wstring logOnEvent;
    std::wstring waitEvent;
    std::optional<int> exitCode;
    DWORD lifetimeMs = 120000;
};

bool ignoreCloseMessages = false;
// The window whose end ends the game; cleared while a window is destroyed to be replaced.
HWND gameWindow = nullptr;

// Splits text with the system's command-line rules.
std::vector<std::wstring> SplitArguments(const std::wstring& text) {
    std::vector<std::wstring> arguments;
    int count = 0;
    // The first token follows program-name rules, so a dummy stands in front.
    const std::wstring line = L"game " + text;
    LPWSTR* parts = CommandLineToArgvW(line.c_str(), &count);
    if (parts == nullptr) return arguments;
    for (int i = 1; i < count; ++i) arguments.emplace_back(parts[i]);
    LocalFree(parts);
    return arguments;
}

std::wstring Variable(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return value;
}

bool TakeValue(const std::wstring& argument, const wchar_t* name, std::wstring& value) {
    const std::size_t length = std::wcslen(name);
    if (argument.compare(0, length, name) != 0) return false;
    value = argument.substr(length);
    return true;
}

Options ParseOptions(const std::vector<std::wstring>& arguments) {
    Options options;
    std::wstring value;
    for (const std::wstring& argument : arguments) {
        if (TakeValue(argument, L"--record=", value)) {
            options.record = value;
        } else if (argument == L"--launcher") {
            options.launcher = true;
        } else if (argument == L"--spawn-child") {
            options.spawnChild = true;
        } else if (TakeValue(argument, L"--window=", value)) {
            options.windowClass = value;
        } else if (argument == L"--visible") {
            options.visible = true;
        } else if (TakeValue(argument, L"--size=", value)) {
            swscanf(value.c_str(), L"%dx%d", &options.width, &options.height);
        } else if (argument == L"--menu") {
            options.menu = true;
        } else if (argument == L"--ignore-close") {
            options.ignoreClose = true;
        } else if (TakeValue(argument, L"--recreate-window-after-ms=", value)) {
            options.recreateWindowAfterMs =
                static_cast<DWORD>(std::wcstoul(value.c_str(), nullptr, 10));
        } else if (TakeValue(argument, L"--recreate-gap-ms=", value)) {
            options.recreateGapMs = static_cast<DWORD>(std::wcstoul(value.c_str(), nullptr, 10));
        } else if (TakeValue(argument, L"--hang-after-ms=", value)) {
            options.hangAfterMs = static_cast<DWORD>(std::wcstoul(value.c_str(), nullptr, 10));
        } else if (TakeValue(argument, L"--log-line=", value)) {
            options.logLines.push_back(value);
        } else if (TakeValue(argument, L"--log-interval-ms=", value)) {
            options.logIntervalMs = static_cast<DWORD>(std::wcstoul(value.c_str(), nullptr, 10));
        } else if (TakeValue(argument, L"--log-on-event=", value)) {
            options.logOnEvent = value;
        } else if (TakeValue(argument, L"--wait-event=", value)) {
            options.waitEvent = value;
        } else if (TakeValue(argument, L"--exit=", value)) {
            options.exitCode = static_cast<int>(std::wcstol(value.c_str(), nullptr, 10));
        } else if (TakeValue(argument, L"--lifetime-ms=", value)) {
            options.lifetimeMs = static_cast<DWORD>(std::wcstoul(value.c_str(), nullptr, 10));
        }
    }
    return options;
}

std::string ToUtf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

bool WriteBytes(HANDLE file, const std::string& bytes) {
    DWORD written = 0;
    return ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

bool WriteWholeFile(const std::wstring& path, const std::string& bytes) {
    UniqueKernelHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    return file && WriteBytes(file.get(), bytes);
}

// Shared for reading and writing: the client follows the log while the game writes it.
bool AppendToFile(const std::wstring& path, const std::string& bytes) {
    UniqueKernelHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file && WriteBytes(file.get(), bytes);
}

DWORD ParentProcessId() {
    UniqueKernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return 0;
    PROCESSENTRY32W entry{sizeof(entry)};
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ProcessID == GetCurrentProcessId()) return entry.th32ParentProcessID;
    }
    return 0;
}

std::wstring WorkingFolder() {
    std::wstring folder(GetCurrentDirectoryW(0, nullptr), L'\0');
    folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
    return folder;
}

// Written to a twin first, so that a reader never sees half a record.
bool WriteRecord(const std::wstring& path) {
    STARTUPINFOW startup{sizeof(startup)};
    GetStartupInfoW(&startup);
    const std::wstring text = L"process_id=" + std::to_wstring(GetCurrentProcessId()) +
                              L"\nparent_id=" + std::to_wstring(ParentProcessId()) +
                              L"\ncommand_line=" + GetCommandLineW() +
                              L"\nworking_folder=" + WorkingFolder() +
                              L"\nstartup_flags=" + std::to_wstring(startup.dwFlags) +
                              L"\nshow_window=" + std::to_wstring(startup.wShowWindow) + L"\n";
    const std::wstring pending = path + L".pending";
    return WriteWholeFile(pending, ToUtf8(text)) &&
           MoveFileExW(pending.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

std::wstring QuoteArgument(const std::wstring& argument) {
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

// The command line after the program name, with its leading space.
std::wstring ArgumentsTail() {
    const wchar_t* line = GetCommandLineW();
    const wchar_t* p = line;
    if (*p == L'"') {
        ++p;
        while (*p != L'\0' && *p != L'"') ++p;
        if (*p == L'"') ++p;
    } else {
        while (*p != L'\0' && *p != L' ' && *p != L'\t') ++p;
    }
    return p;
}

std::wstring OwnPath() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

bool StartCopy(const std::wstring& childOptions) {
    if (!SetEnvironmentVariableW(optionsVariable, childOptions.c_str())) return false;
    const std::wstring self = OwnPath();
    std::wstring commandLine = L"\"" + self + L"\"" + ArgumentsTail();
    STARTUPINFOW startup{sizeof(startup)};
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(self.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &info)) {
        return false;
    }
    UniqueKernelHandle thread(info.hThread);
    UniqueKernelHandle process(info.hProcess);
    return true;
}

std::wstring ChildRecordOption(const Options& options) {
    return options.record.empty() ? std::wstring()
                                  : QuoteArgument(L"--record=" + options.record + L".child");
}

// The launcher's copy does everything the launcher was asked to, but launch again.
bool StartGameCopy(const Options& options, const std::vector<std::wstring>& arguments) {
    std::wstring childOptions = ChildRecordOption(options);
    for (const std::wstring& argument : arguments) {
        if (argument == L"--launcher" || argument.rfind(L"--record=", 0) == 0) continue;
        childOptions += L" " + QuoteArgument(argument);
    }
    return StartCopy(childOptions);
}

// A plain scene with the window's title in the middle, so a picture of whatever shows the
// window tells it apart from an empty one.
void PaintScene(HWND window) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window, &paint);
    if (dc == nullptr) return;
    RECT client{};
    GetClientRect(window, &client);
    HBRUSH scene = CreateSolidBrush(gameSceneColour);
    if (scene != nullptr) {
        FillRect(dc, &client, scene);
        DeleteObject(scene);
    }
    wchar_t title[256] = {};
    GetWindowTextW(window, title, 256);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(236, 244, 248));
    DrawTextW(dc, title, -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    EndPaint(window, &paint);
}

LRESULT CALLBACK GameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            PaintScene(window);
            return 0;
        case WM_CLOSE:
            if (!ignoreCloseMessages) DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            if (window == gameWindow) PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

bool RegisterWindowClass(const Options& options) {
    WNDCLASSEXW windowClass{sizeof(windowClass)};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;  // the scene is centred: repaint it whole
    windowClass.lpfnWndProc = GameWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = options.windowClass.c_str();
    return RegisterClassExW(&windowClass) != 0;
}

// A replacement window is shown with the same command as the first: wWinMain's value again
// gives the show state the launcher asked for.
HWND OpenWindow(const Options& options, int showCommand, const wchar_t* title) {
    HMENU menu = nullptr;
    if (options.menu) {
        menu = CreateMenu();
        AppendMenuW(menu, MF_STRING, 1, L"&Game");
    }
    RECT frame{0, 0, options.width, options.height};
    AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, menu != nullptr, 0);
    HWND window = CreateWindowExW(0, options.windowClass.c_str(), title, WS_OVERLAPPEDWINDOW,
                                  CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                                  frame.bottom - frame.top, nullptr, menu,
                                  GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) {
        if (menu != nullptr) DestroyMenu(menu);
        return nullptr;
    }
    gameWindow = window;
    ShowWindow(window, options.visible ? SW_SHOW : showCommand);
    UpdateWindow(window);
    return window;
}

std::wstring LogFilePath() {
    int count = 0;
    LPWSTR* parts = CommandLineToArgvW(GetCommandLineW(), &count);
    if (parts == nullptr) return {};
    std::wstring path;
    for (int i = 1; i < count; ++i) {
        std::wstring value;
        if (TakeValue(parts[i], L"--log_file=", value)) path = value;
    }
    LocalFree(parts);
    return path;
}

// The old window is no longer the game's window while it goes, so its end does not end the
// game.
HWND ReplaceWindow(HWND window, const Options& options, int showCommand) {
    gameWindow = nullptr;
    DestroyWindow(window);
    if (options.recreateGapMs != 0) Sleep(options.recreateGapMs);
    return OpenWindow(options, showCommand, L"Test game (2)");
}

// A hung game: the thread takes no more messages (a plain wait, not one on its queue), so the
// window answers nothing until the game ends.
int Hang(HANDLE event, ULONGLONG end, int exitCode) {
    for (ULONGLONG now; (now = GetTickCount64()) < end;) {
        const DWORD left = static_cast<DWORD>(end - now);
        if (event == nullptr) {
            Sleep(left);
        } else if (WaitForSingleObject(event, left) == WAIT_OBJECT_0) {
            return exitCode;
        }
    }
    return exitLifetimeOver;
}

// Waits for messages, the events, the next log line, the window's timed changes and the end
// of the lifetime at once, so that the window stays responsive while the game "loads".
int RunGame(const Options& options, HWND window, int showCommand) {
    UniqueKernelHandle eventOwner;
    if (!options.waitEvent.empty()) {
        eventOwner.reset(CreateEventW(nullptr, TRUE, FALSE, options.waitEvent.c_str()));
        if (!eventOwner) return exitBroken;
    }
    UniqueKernelHandle lineEventOwner;
    if (!options.logOnEvent.empty()) {
        lineEventOwner.reset(CreateEventW(nullptr, FALSE, FALSE, options.logOnEvent.c_str()));
        if (!lineEventOwner) return exitBroken;
    }
    HANDLE event = eventOwner.get();
    HANDLE lineEvent = lineEventOwner.get();
    const bool hasWindow = window != nullptr;
    const std::wstring logFile = LogFilePath();
    const ULONGLONG start = GetTickCount64();
    const ULONGLONG end = start + options.lifetimeMs;
    ULONGLONG nextLine = start + options.logIntervalMs;
    std::size_t linesWritten = 0;
    const int exitCode = options.exitCode.value_or(0);
    // The window was opened just before, so its timed changes count from here.
    constexpr ULONGLONG never = ~0ULL;
    ULONGLONG recreateAt = never;
    ULONGLONG hangAt = never;
    if (hasWindow && options.recreateWindowAfterMs) {
        recreateAt = start + *options.recreateWindowAfterMs;
    }
    if (hasWindow && options.hangAfterMs) hangAt = start + *options.hangAfterMs;

    const auto writeLine = [&] {
        if (!logFile.empty()) AppendToFile(logFile, ToUtf8(options.logLines[linesWritten]) + "\n");
        ++linesWritten;
        nextLine = GetTickCount64() + options.logIntervalMs;
    };

    for (;;) {
        const bool linesLeft = linesWritten < options.logLines.size();
        if (!hasWindow && event == nullptr && options.exitCode && !linesLeft) return exitCode;
        const ULONGLONG now = GetTickCount64();
        if (now >= end) return exitLifetimeOver;
        if (now >= hangAt) return Hang(event, end, exitCode);
        if (now >= recreateAt) {
            recreateAt = never;
            window = ReplaceWindow(window, options, showCommand);
            if (window == nullptr) return exitBroken;
            continue;
        }
        const bool lineDue = linesLeft && now >= nextLine;
        if (lineDue && lineEvent == nullptr) {
            writeLine();
            continue;
        }
        ULONGLONG until = end;
        if (linesLeft && !lineDue && nextLine < until) until = nextLine;
        if (recreateAt < until) until = recreateAt;
        if (hangAt < until) until = hangAt;
        HANDLE handles[2];
        DWORD count = 0;
        if (event != nullptr) handles[count++] = event;
        const DWORD lineEventIndex = count;
        if (lineDue) handles[count++] = lineEvent;
        const DWORD wait = MsgWaitForMultipleObjects(count, handles, FALSE,
                                                     static_cast<DWORD>(until - now), QS_ALLINPUT);
        if (event != nullptr && wait == WAIT_OBJECT_0) return exitCode;
        if (lineDue && wait == WAIT_OBJECT_0 + lineEventIndex) writeLine();
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) return exitCode;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

// The program's path with ".options" in place of its extension.
std::wstring OptionsFilePath() {
    std::wstring path = OwnPath();
    const std::size_t slash = path.find_last_of(L"\\/");
    const std::size_t dot = path.find_last_of(L'.');
    if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)) {
        path.resize(dot);
    }
    return path + L".options";
}

std::wstring ReadOptionsFile() {
    UniqueKernelHandle file(CreateFileW(OptionsFilePath().c_str(), GENERIC_READ,
                                        FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return {};
    std::string bytes(64 * 1024, '\0');
    DWORD read = 0;
    if (!::ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) {
        return {};
    }
    bytes.resize(read);
    const int size = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()),
                                         nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(),
                        size);
    for (wchar_t& c : text) {
        if (c == L'\r' || c == L'\n') c = L' ';
    }
    return text;
}

int Run(int showCommand) {
    std::wstring optionsText = Variable(optionsVariable);
    if (optionsText.empty()) optionsText = ReadOptionsFile();
    const std::vector<std::wstring> arguments = SplitArguments(optionsText);
    const Options options = ParseOptions(arguments);
    if (!options.record.empty() && !WriteRecord(options.record)) return exitBroken;
    if (options.launcher) return StartGameCopy(options, arguments) ? 0 : exitBroken;
    if (options.spawnChild && !StartCopy(ChildRecordOption(options))) return exitBroken;

    ignoreCloseMessages = options.ignoreClose;
    HWND window = nullptr;
    if (!options.windowClass.empty()) {
        if (!RegisterWindowClass(options)) return exitBroken;
        window = OpenWindow(options, showCommand, L"Test game");
        if (window == nullptr) return exitBroken;
    }
    return RunGame(options, window, showCommand);
}

}  // namespace
}  // namespace talvoren

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
    return talvoren::Run(showCommand);
}
