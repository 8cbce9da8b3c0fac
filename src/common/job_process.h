// Child processes that run inside a kill-on-close job from their first instruction, so that
// closing the job, or the end of this process for any reason, ends them and all they started.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

#include "common/unique_handle.h"

namespace talvoren {

struct JobProcess {
    UniqueKernelHandle process;
    UniqueKernelHandle job;
};

// Starts `commandLine` with `program` as the application in `workingFolder`, suspended until it
// is in a new kill-on-close job. `creationFlags` are added to CREATE_SUSPENDED. On failure
// returns false with nothing left running.
bool StartProcessInJob(const std::filesystem::path& program, std::wstring commandLine,
                       const std::filesystem::path& workingFolder, DWORD creationFlags,
                       STARTUPINFOW& startup, JobProcess& started);

}  // namespace talvoren
