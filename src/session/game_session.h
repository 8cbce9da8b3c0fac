// The running game: its process and job. The session is active while it holds a process.
#pragma once

#include <windows.h>

#include <string>

#include "common/unique_handle.h"

namespace talvoren {

inline constexpr wchar_t defaultGameWindowClass[] = L"SDL_app";

struct GameSession {
    UniqueKernelHandle process;
    UniqueKernelHandle job;  // kill-on-close: closing it ends the game
    std::wstring logPath;
    const wchar_t* windowClass = defaultGameWindowClass;

    bool IsActive() const noexcept { return static_cast<bool>(process); }
    // Closes the job (ending the game) and forgets everything.
    void Release() noexcept {
        job.reset();
        process.reset();
        logPath.clear();
        windowClass = defaultGameWindowClass;
    }
};

}  // namespace talvoren
