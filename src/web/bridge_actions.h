// What the page's play request does, decided from what is known about the game's folder and
// the games location: a plain function, so that a table can check it.
#pragma once

namespace talvoren {

struct PlayFacts {
    bool folderKnown = false;     // an install folder could be named for the player
    bool installed = false;       // the game is installed there
    bool contentPresent = false;  // and its own content is beside it
    bool storageChosen = false;   // the player has chosen where games go
    bool storageAsked = false;    // the chooser has run for this request already
};

enum class PlayStep {
    Fail,           // status -1
    AskForStorage,  // the games-location chooser; a cancel answers -2
    Launch,         // the game's launch result is the answer
    Install,        // an install, whose statuses are the answers
};

PlayStep DecidePlay(const PlayFacts& facts) noexcept;

}  // namespace talvoren
