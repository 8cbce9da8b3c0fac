#include "launch/job_launch.h"

#include <windows.h>

#include <string>

#include "common/job_process.h"

namespace talvoren {
namespace {

constexpr int started = 103;
constexpr int notStarted = -1;

std::wstring JobCommandLine(const std::filesystem::path& executable, std::wstring_view arguments) {
    std::wstring commandLine = L"\"" + executable.wstring() + L"\" ";
    commandLine.append(arguments);
    return commandLine;
}

}  // namespace

int StartInJob(const std::filesystem::path& executable, const std::filesystem::path& workingFolder,
               std::wstring_view arguments, SessionLaunch& launch) {
    STARTUPINFOW startup{sizeof(startup)};
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    JobProcess game;
    if (!StartProcessInJob(executable, JobCommandLine(executable, arguments), workingFolder, 0,
                           startup, game)) {
        return notStarted;
    }
    launch.process = std::move(game.process);
    launch.job = std::move(game.job);
    return started;
}

}  // namespace talvoren
