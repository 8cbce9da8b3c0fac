// What the page's play request does for each thing known about the game's folder.
#include <gtest/gtest.h>

#include "web/bridge_actions.h"

namespace talvoren {
namespace {

TEST(BridgeActions, PlayForEachStateOfTheFolderAndTheGamesLocation) {
    struct Row {
        const char* name;
        PlayFacts facts;
        PlayStep step;
    };
    // folderKnown, installed, contentPresent, storageChosen, storageAsked
    const Row rows[] = {
        {"no folder can be named", {false, false, false, true, false}, PlayStep::Fail},
        {"no folder even after the chooser", {false, false, false, true, true}, PlayStep::Fail},
        {"installed with its content", {true, true, true, true, false}, PlayStep::Launch},
        {"installed in the default place", {true, true, true, false, false}, PlayStep::Launch},
        {"installed, its content gone", {true, true, false, true, false}, PlayStep::Fail},
        {"installed where the chooser pointed, no content", {true, true, false, true, true},
         PlayStep::Fail},
        {"not installed, location chosen", {true, false, false, true, false}, PlayStep::Install},
        {"not installed, no location yet", {true, false, false, false, false},
         PlayStep::AskForStorage},
        {"not installed, the chooser has run", {true, false, false, true, true},
         PlayStep::Install},
        {"the chooser ran and left the default", {true, false, false, false, true},
         PlayStep::Install},
        {"installed where the chooser pointed", {true, true, true, true, true}, PlayStep::Launch},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(DecidePlay(row.facts), row.step) << row.name;
    }
}

}  // namespace
}  // namespace talvoren
