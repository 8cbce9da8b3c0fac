#include "web/bridge_actions.h"

namespace talvoren {

PlayStep DecidePlay(const PlayFacts& facts) noexcept {
    if (!facts.folderKnown) return PlayStep::Fail;
    // Installed, but the game's own content is gone: nothing to start.
    if (facts.installed && !facts.contentPresent) return PlayStep::Fail;
    if (facts.installed) return PlayStep::Launch;
    // A first install asks where games go, once.
    if (!facts.storageChosen && !facts.storageAsked) return PlayStep::AskForStorage;
    return PlayStep::Install;
}

}  // namespace talvoren
