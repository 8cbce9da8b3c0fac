// Helpers for tests that run under Wine: temporary folders, child processes, waiting.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/unique_handle.h"

namespace talvoren::testing {

// Folder of the running test program (the build's bin folder, where the client lies too).
std::filesystem::path BinaryDir();

// A fresh folder under the temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& child) const {
        return path_ / child;
    }

private:
    std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& file, std::string_view bytes);
std::string ReadFile(const std::filesystem::path& file);
// Sets a file's last-write time (FILETIME ticks); fails the running test when it cannot.
void SetWriteTime(const std::filesystem::path& file, std::uint64_t ticks);
// Regular files anywhere below a folder.
std::size_t CountFiles(const std::filesystem::path& folder);

// A started child process, ended (terminated) if still running at the end.
class ChildProcess {
public:
    // commandLine is used as given; the program path is quoted by Start.
    static ChildProcess Start(const std::filesystem::path& program, const std::wstring& arguments,
                              const std::filesystem::path& workingDir = {});
    ChildProcess() = default;
    ChildProcess(ChildProcess&&) = default;
    ChildProcess& operator=(ChildProcess&&) = default;
    ~ChildProcess();

    bool started() const { return static_cast<bool>(process_); }
    DWORD id() const { return id_; }
    HANDLE handle() const { return process_.get(); }
    // Exit code, or -1 when the process did not end in time.
    long Wait(std::chrono::milliseconds timeout);

private:
    UniqueKernelHandle process_;
    DWORD id_ = 0;
};

// Polls until the predicate holds, pumping this thread's messages meanwhile.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Dispatches every pending message of this thread.
void PumpMessages();

// The top-level window of the given class that belongs to the process, or null.
HWND FindProcessWindow(DWORD processId, const wchar_t* className);

}  // namespace talvoren::testing

namespace talvoren::testing {

// Points HKEY_CURRENT_USER of this process at a fresh private key for the test's lifetime,
// so that tests which write the client's per-user values never see each other's.
class ScopedUserRegistry {
public:
    ScopedUserRegistry();
    ~ScopedUserRegistry();
    ScopedUserRegistry(const ScopedUserRegistry&) = delete;
    ScopedUserRegistry& operator=(const ScopedUserRegistry&) = delete;

private:
    std::wstring subKey_;
    UniqueRegistryKey key_;
};

}  // namespace talvoren::testing

namespace talvoren::testing {

// A Unix symbolic link made through Wine, whose Windows calls make none, and removed again at
// the end with the Unix tools: under Wine, DeleteFileW on a link to a file deletes the file it
// names, and std::filesystem::remove_all never returns on a folder holding a dangling link.
// Both paths are Windows paths on drives that Wine maps to Unix folders.
class UnixSymlink {
public:
    UnixSymlink(const std::filesystem::path& target, std::filesystem::path link);
    ~UnixSymlink();
    UnixSymlink(const UnixSymlink&) = delete;
    UnixSymlink& operator=(const UnixSymlink&) = delete;
    // Whether the link appeared.
    bool made() const { return made_; }

private:
    std::filesystem::path link_;
    bool made_ = false;
};

}  // namespace talvoren::testing

namespace talvoren::testing {

// Folders named with a GUID ("{...}") in a folder: the work folders of install attempts and
// uninstalls, whatever their names around the GUID.
std::vector<std::filesystem::path> WorkFolders(const std::filesystem::path& parent);

// Ends, with SIGKILL, every Unix process whose command line contains `marker`: the way a
// crash or a power cut ends a Wine process, with no Windows code running on the way out.
// Returns whether the kill command could be started; the caller waits for the effect.
bool KillUnixProcesses(const std::wstring& marker);

// Ids of the running processes started by `parentId` whose program is named `exeName`.
std::vector<DWORD> ChildProcessIds(DWORD parentId, const wchar_t* exeName);

// The Unix path Wine maps a Windows path to; empty when it maps none.
std::string UnixPath(const std::filesystem::path& path);

// Runs a command line with the Unix shell and waits for its end, which a file the shell writes
// last tells (Wine hands back no handle of a Unix process). The command holds no double
// quotes. Its exit status, or -1 when it could not start or did not end in time.
int RunUnixShell(const std::string& command, std::chrono::milliseconds timeout);

}  // namespace talvoren::testing
