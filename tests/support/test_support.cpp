#include "support/test_support.h"

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <system_error>

namespace talvoren::testing {

std::filesystem::path BinaryDir() {
    wchar_t buffer[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    return std::filesystem::path(buffer).parent_path();
}

TempDir::TempDir() {
    GUID guid{};
    CoCreateGuid(&guid);
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    path_ = std::filesystem::temp_directory_path() / (std::wstring(L"talvoren-test-") + text);
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::filesystem::path& file, std::string_view bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void SetWriteTime(const std::filesystem::path& file, std::uint64_t ticks) {
    const UniqueKernelHandle handle(CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES,
                                                FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(handle);
    const FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    ASSERT_TRUE(SetFileTime(handle.get(), nullptr, nullptr, &time));
}

std::size_t CountFiles(const std::filesystem::path& folder) {
    std::size_t count = 0;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->is_regular_file(ec)) ++count;
    }
    return count;
}

ChildProcess ChildProcess::Start(const std::filesystem::path& program,
                                 const std::wstring& arguments,
                                 const std::filesystem::path& workingDir) {
    std::wstring commandLine = L"\"" + program.wstring() + L"\"";
    if (!arguments.empty()) commandLine += L" " + arguments;
    STARTUPINFOW startup{sizeof(STARTUPINFOW)};
    PROCESS_INFORMATION info{};
    ChildProcess child;
    if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       workingDir.empty() ? nullptr : workingDir.c_str(), &startup, &info)) {
        UniqueKernelHandle thread(info.hThread);
        child.process_.reset(info.hProcess);
        child.id_ = info.dwProcessId;
    }
    return child;
}

ChildProcess::~ChildProcess() {
    if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.get(), 1);
        WaitForSingleObject(process_.get(), 5000);
    }
}

long ChildProcess::Wait(std::chrono::milliseconds timeout) {
    if (!process_) return -1;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Keep this thread's windows responsive while the child talks to them.
    while (WaitForSingleObject(process_.get(), 20) == WAIT_TIMEOUT) {
        PumpMessages();
        if (std::chrono::steady_clock::now() > deadline) return -1;
    }
    DWORD code = 0;
    if (!GetExitCodeProcess(process_.get(), &code)) return -1;
    return static_cast<long>(code);
}

void PumpMessages() {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        PumpMessages();
        Sleep(20);
    }
    return true;
}

namespace {
struct WindowSearch {
    DWORD processId;
    const wchar_t* className;
    HWND found;
};
}  // namespace

HWND FindProcessWindow(DWORD processId, const wchar_t* className) {
    WindowSearch search{processId, className, nullptr};
    EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<WindowSearch*>(param);
            DWORD owner = 0;
            GetWindowThreadProcessId(hwnd, &owner);
            wchar_t name[256] = {};
            GetClassNameW(hwnd, name, 256);
            if (owner == s->processId && wcscmp(name, s->className) == 0) {
                s->found = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace talvoren::testing

namespace talvoren::testing {

ScopedUserRegistry::ScopedUserRegistry() {
    GUID guid{};
    CoCreateGuid(&guid);
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    subKey_ = std::wstring(L"Software\\TalvorenTests\\") + text;
    RegCreateKeyExW(HKEY_CURRENT_USER, subKey_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    key_.put(), nullptr);
    RegOverridePredefKey(HKEY_CURRENT_USER, key_.get());
}

ScopedUserRegistry::~ScopedUserRegistry() {
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    key_.reset();
    RegDeleteTreeW(HKEY_CURRENT_USER, subKey_.c_str());
}

}  // namespace talvoren::testing

namespace talvoren::testing {

namespace {

std::string UnixPathOf(const std::filesystem::path& path) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName == nullptr) return {};
    char* name = unixName(path.c_str());
    if (name == nullptr) return {};
    std::string result = name;
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

// Starts a Unix program (Wine can, but hands back neither a process handle nor a usable thread
// handle, so nothing is closed here); the caller watches for its effect.
bool StartUnixCommand(const std::string& command) {
    std::wstring wide(command.size(), L'\0');
    wide.resize(static_cast<std::size_t>(
        MultiByteToWideChar(CP_UTF8, 0, command.data(), static_cast<int>(command.size()),
                            wide.data(), static_cast<int>(wide.size()))));
    STARTUPINFOW startup{sizeof(STARTUPINFOW)};
    PROCESS_INFORMATION info{};
    return CreateProcessW(nullptr, wide.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &info) != FALSE;
}

std::string UnixPathOfNewEntry(const std::filesystem::path& path) {
    const std::string parent = UnixPathOf(path.parent_path());
    if (parent.empty()) return {};
    const std::wstring name = path.filename().wstring();
    std::string utf8(name.size() * 3, '\0');
    utf8.resize(static_cast<std::size_t>(WideCharToMultiByte(
        CP_UTF8, 0, name.data(), static_cast<int>(name.size()), utf8.data(),
        static_cast<int>(utf8.size()), nullptr, nullptr)));
    return parent + "/" + utf8;
}

bool Exists(const std::filesystem::path& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

UnixSymlink::UnixSymlink(const std::filesystem::path& target, std::filesystem::path link)
    : link_(std::move(link)) {
    const std::string unixTarget = UnixPathOf(target);
    const std::string unixLink = UnixPathOfNewEntry(link_);
    if (unixTarget.empty() || unixLink.empty()) return;
    if (!StartUnixCommand("/bin/ln -s \"" + unixTarget + "\" \"" + unixLink + "\"")) return;
    made_ = WaitUntil([&] { return Exists(link_); }, std::chrono::seconds(5));
}

UnixSymlink::~UnixSymlink() {
    if (!made_) return;
    const std::string unixLink = UnixPathOfNewEntry(link_);
    if (StartUnixCommand("/bin/rm -f \"" + unixLink + "\"")) {
        WaitUntil([&] { return !Exists(link_); }, std::chrono::seconds(5));
    }
}

}  // namespace talvoren::testing

namespace talvoren::testing {

std::vector<std::filesystem::path> WorkFolders(const std::filesystem::path& parent) {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(parent, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->path().filename().wstring().find(L'{') != std::wstring::npos) {
            found.push_back(it->path());
        }
    }
    return found;
}

bool KillUnixProcesses(const std::wstring& marker) {
    for (const wchar_t c : marker) {
        const bool plain = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') ||
                           (c >= L'0' && c <= L'9') || c == L'-' || c == L'=';
        if (!plain) return false;  // goes into a shell command unquoted
    }
    return StartUnixCommand("/usr/bin/pkill -9 -f -- " +
                            std::string(marker.begin(), marker.end()));
}

std::vector<DWORD> ChildProcessIds(DWORD parentId, const wchar_t* exeName) {
    std::vector<DWORD> ids;
    UniqueKernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return ids;
    PROCESSENTRY32W entry{sizeof(entry)};
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ParentProcessID == parentId && _wcsicmp(entry.szExeFile, exeName) == 0) {
            ids.push_back(entry.th32ProcessID);
        }
    }
    return ids;
}

}  // namespace talvoren::testing

namespace talvoren::testing {

std::string UnixPath(const std::filesystem::path& path) { return UnixPathOf(path); }

int RunUnixShell(const std::string& command, std::chrono::milliseconds timeout) {
    if (command.find('"') != std::string::npos) return -1;
    const TempDir folder;
    const std::filesystem::path status = folder / L"status";
    const std::string unixStatus = UnixPathOfNewEntry(status);
    if (unixStatus.empty()) return -1;
    // Written aside and moved into place, so that it is never read half written.
    if (!StartUnixCommand("/bin/sh -c \"" + command + "; echo $? > '" + unixStatus +
                          ".next' && mv '" + unixStatus + ".next' '" + unixStatus + "'\"")) {
        return -1;
    }
    if (!WaitUntil([&] { return Exists(status); }, timeout)) return -1;
    try {
        return std::stoi(ReadFile(status));
    } catch (const std::exception&) {
        return -1;
    }
}

}  // namespace talvoren::testing
