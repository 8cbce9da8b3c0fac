#include "launch/job_launch.h"

#include <windows.h>

#include <string>

namespace talvoren {
namespace {

constexpr int started = 103;
constexpr int notStarted = -1;

UniqueKernelHandle CreateKillOnCloseJob() {
    UniqueKernelHandle job(CreateJobObjectW(nullptr, nullptr));
    if (!job) return job;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof(limits))) {
        job.reset();
    }
    return job;
}

std::wstring JobCommandLine(const std::filesystem::path& executable, std::wstring_view arguments) {
    std::wstring commandLine = L"\"" + executable.wstring() + L"\" ";
    commandLine.append(arguments);
    return commandLine;
}

}  // namespace

int StartInJob(const std::filesystem::path& executable, const std::filesystem::path& workingFolder,
               std::wstring_view arguments, SessionLaunch& launch) {
    UniqueKernelHandle job = CreateKillOnCloseJob();
    if (!job) return notStarted;

    std::wstring commandLine = JobCommandLine(executable, arguments);
    STARTUPINFOW startup{sizeof(startup)};
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION info{};
    // Suspended until it is in the job, so that nothing it starts can escape the job.
    if (!CreateProcessW(executable.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_SUSPENDED, nullptr, workingFolder.c_str(), &startup, &info)) {
        return notStarted;
    }
    UniqueKernelHandle process(info.hProcess);
    UniqueKernelHandle thread(info.hThread);

    if (!AssignProcessToJobObject(job.get(), process.get()) ||
        ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
        TerminateProcess(process.get(), 1);
        return notStarted;
    }
    launch.process = std::move(process);
    launch.job = std::move(job);
    return started;
}

}  // namespace talvoren
