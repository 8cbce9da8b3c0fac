// The running game: its process and job. The session is active while it holds a process.
#pragma once

#include <windows.h>

#include <string>

#include "common/unique_handle.h"
#include "session/session_launch.h"

namespace talvoren {

struct GameSession {
    UniqueKernelHandle process;
    UniqueKernelHandle job;  // kill-on-close: closing it ends the game
    std::wstring logPath;
    const wchar_t* windowClass = sdlWindowClass;

    bool IsActive() const noexcept { return static_cast<bool>(process); }
    // Closes the job (ending the game) and forgets everything.
    void Release() noexcept {
        job.reset();
        process.reset();
        logPath.clear();
        windowClass = sdlWindowClass;
    }
};

}  // namespace talvoren
