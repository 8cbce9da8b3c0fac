// The running game as the client supervises it: its process and job, its window once taken
// over, the load stage read from its log, and a pending close. Everything runs on the
// user-interface thread; nothing here waits on the game for longer than a short probe.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "common/unique_handle.h"
#include "launch/session_launch.h"
#include "session/log_progress.h"
#include "session/session_phase.h"
#include "session/session_world.h"

namespace talvoren {

inline constexpr wchar_t xeniaWindowClass[] = L"XeniaWindowClass";
inline constexpr ULONGLONG sessionLoadingLimitMs = 180000;  // to find the window and load
inline constexpr ULONGLONG sessionCloseGraceMs = 8000;      // after a close request
inline constexpr UINT sessionProbeTimeoutMs = 60;           // for any send to the game

class GameSession {
public:
    // Milliseconds of a monotonic clock, the real world's (SessionWorld::Now); tests give a
    // clock of their own.
    using Clock = ULONGLONG (*)();

    // Takes a started game over from its launch record, which is left empty.
    void Begin(SessionLaunch& launch);
    // One supervision step in the real world; `owner` is the main window, `host` the game area.
    SessionPhase Poll(HWND owner, HWND host);
    // One supervision step of an active session, asking `world` for all it looks at or does.
    SessionPhase Step(SessionWorld& world);
    void RequestClose();
    // Closes the job (ending the game) and forgets everything.
    void Release() noexcept;
    bool OwnsForeground(HWND mainWindow) const;
    void FitToHost(HWND host, UINT extraFlags) const;
    void SetGameIcon(bool big) const;
    HWND FindGameWindow() const;
    static std::wstring QueryImagePath(HANDLE process);

    bool IsActive() const noexcept { return static_cast<bool>(process); }
    // The window exists and is one of the game process's.
    bool BelongsToGame(HWND candidate) const;

    UniqueKernelHandle process;
    UniqueKernelHandle job;  // kill-on-close: closing it ends the game
    ULONGLONG closeRequestedAt = 0;
    HWND window = nullptr;
    DWORD processId = 0;
    ULONGLONG phaseStartedAt = 0;
    bool closeRequested = false;
    bool closePosted = false;
    std::wstring logPath;
    std::wstring imagePath;
    const wchar_t* windowClass = sdlWindowClass;
    bool adoptLargestWindow = false;
    LogCursor logCursor;  // how far the game's log has been read
    SessionPhase stage = SessionPhase::Opening;
    Clock clock = GetTickCount64;

private:
    SessionPhase WatchWindow(SessionWorld& world, ULONGLONG now);
    SessionPhase HoldWindow(SessionWorld& world, HWND taken);
};

}  // namespace talvoren
