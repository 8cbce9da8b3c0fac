#include "common/job_process.h"

namespace talvoren {
namespace {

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

}  // namespace

bool StartProcessInJob(const std::filesystem::path& program, std::wstring commandLine,
                       const std::filesystem::path& workingFolder, DWORD creationFlags,
                       STARTUPINFOW& startup, JobProcess& started) {
    UniqueKernelHandle job = CreateKillOnCloseJob();
    if (!job) return false;
    PROCESS_INFORMATION info{};
    // Suspended until it is in the job, so that nothing it starts can escape the job.
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_SUSPENDED | creationFlags, nullptr, workingFolder.c_str(),
                        &startup, &info)) {
        return false;
    }
    UniqueKernelHandle process(info.hProcess);
    UniqueKernelHandle thread(info.hThread);
    if (!AssignProcessToJobObject(job.get(), process.get()) ||
        ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
        TerminateProcess(process.get(), 1);
        return false;
    }
    started.process = std::move(process);
    started.job = std::move(job);
    return true;
}

}  // namespace talvoren
