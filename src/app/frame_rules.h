// What the window may do in the state it is in: one plain decision for every guard of the
// frame, so that a table can check them all.
#pragma once

namespace talvoren {

enum class Face { Web, Library, Session };

struct FrameState {
    Face face = Face::Web;          // the face shown (a game's session frame covers the others)
    bool modal = false;             // a modal interaction runs
    bool installRunning = false;    // an install worker runs
    bool installForLibrary = false;  // ... started by the library (its progress view is shown)
    bool refreshing = false;        // a catalogue refresh runs
    bool closePending = false;      // a close waits
};

enum class FrameAction {
    OpenLibrary,          // the games button
    ReturnToWeb,          // the library's way back
    ChangeGamesLocation,  // the system menu's chooser
    RefreshCatalogue,     // a catalogue refresh starts
    CloseNow,             // the window goes now, or the close waits
};

constexpr bool May(FrameAction action, const FrameState& state) noexcept {
    const bool game = state.face == Face::Session;
    switch (action) {
        case FrameAction::OpenLibrary:
            return state.face == Face::Web && !state.modal && !state.installRunning;
        case FrameAction::ReturnToWeb:
            return state.face == Face::Library && !(state.installRunning && state.installForLibrary);
        case FrameAction::ChangeGamesLocation:
            return !game && !state.modal && !state.installRunning;
        case FrameAction::RefreshCatalogue:
            // A refresh would hold back the close that waits.
            return !state.closePending && !game &&
                   !(state.installRunning && state.installForLibrary);
        case FrameAction::CloseNow:
            return !state.modal && !game && !state.installRunning && !state.refreshing;
    }
    return false;
}

}  // namespace talvoren
