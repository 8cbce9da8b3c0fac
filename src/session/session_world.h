// What one supervision step of a game session asks of the world outside it: the clock, the
// game's process, its windows and its log. GameSession::Poll hands the step the real world;
// tests hand it one of their own, so that every phase decision is checked without a game.
#pragma once

#include <windows.h>

#include "session/session_phase.h"

namespace talvoren {

// How an attempt to take the game's window over went.
enum class WindowTakeOver {
    Taken,    // owned by the main window and restyled to fill the game area
    NotYet,   // busy or gone in the meantime: looked for again on a later step
    Refused,  // it is there but will not be owned or restyled
};

class SessionWorld {
public:
    virtual ~SessionWorld() = default;

    // Milliseconds of a monotonic clock. A step reads it once and passes that reading down: a
    // second reading could lie after the first, and an age taken across the two would wrap.
    virtual ULONGLONG Now() = 0;
    // The game's current process has exited.
    virtual bool GameExited() = 0;
    // Moves the session to the process that carries the game on after the current one exited
    // (a launcher that started the game in the same job); false when there is none.
    virtual bool FollowSuccessor() = 0;
    // Ends the game and all it started.
    virtual void EndGame() = 0;
    // The stage the game's log has reached since the last look, `stage` when it says no more.
    virtual SessionPhase ReadLoadStage(SessionPhase stage) = 0;

    // A window of the game's process worth taking over; nullptr while there is none.
    virtual HWND FindGameWindow() = 0;
    // `window` still exists and belongs to the game's process.
    virtual bool IsGameWindow(HWND window) = 0;
    // `window` is still owned by the main window, as a window taken over stays.
    virtual bool IsHeldByClient(HWND window) = 0;
    // `window` answers a short probe; a hung one is left alone until it does.
    virtual bool Responds(HWND window) = 0;
    // Makes `window`, which has just answered, the game area's.
    virtual WindowTakeOver TakeOver(HWND window) = 0;
    // Shows the session's window, just taken over, in the game area with the client's icon.
    virtual void ShowInGameArea() = 0;
    // Asks `window` to close as its close button would; true when the request went out.
    virtual bool AskToClose(HWND window) = 0;
};

}  // namespace talvoren
