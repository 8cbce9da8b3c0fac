// What the window may do in each state, as one table.
#include <gtest/gtest.h>

#include "app/frame_rules.h"

namespace talvoren {
namespace {

using A = FrameAction;

// Each state is filled in by position, so the order of FrameState's members matters: the face,
// then a dialog, a running install, whether that install belongs to the library, a refresh, and a
// waiting close. Members left out take their defaults.
TEST(FrameRules, EachActionInEachState) {
    const FrameState web{};
    const FrameState library{Face::Library};
    const FrameState game{Face::Session};
    const FrameState modal{Face::Web, true};
    const FrameState pageInstall{Face::Web, false, true, false};
    const FrameState libraryInstall{Face::Library, false, true, true};
    const FrameState refreshing{Face::Library, false, false, false, true};
    const FrameState closing{Face::Web, false, false, false, false, true};
    struct Row {
        const char* name;
        FrameState state;
        bool openLibrary, returnToWeb, changeLocation, refresh, closeNow;
    };
    // The five answers stand in the order the loop asks for them. Rows are best read against their
    // idle face: a refresh differs from the idle library in closeNow alone, a waiting close from
    // the idle web face in refresh alone.
    const Row rows[] = {
        {"the web face, idle", web, true, false, true, true, true},
        {"the library, idle", library, false, true, true, true, true},
        {"a game", game, false, false, false, false, false},
        {"under a dialog", modal, false, false, false, true, false},
        {"the page's install", pageInstall, false, false, false, true, false},
        {"the library's install", libraryInstall, false, false, false, false, false},
        {"a catalogue refresh", refreshing, false, true, true, true, false},
        {"a close waiting", closing, true, false, true, false, true},
    };
    for (const Row& row : rows) {
        // All rows share the same five checks, so the trace tells which state failed.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(May(A::OpenLibrary, row.state), row.openLibrary);
        EXPECT_EQ(May(A::ReturnToWeb, row.state), row.returnToWeb);
        EXPECT_EQ(May(A::ChangeGamesLocation, row.state), row.changeLocation);
        EXPECT_EQ(May(A::RefreshCatalogue, row.state), row.refresh);
        EXPECT_EQ(May(A::CloseNow, row.state), row.closeNow);
    }
}

// Only installForLibrary changes between the two checks, which pins the answer on that flag; the
// table's install rows differ in their face as well.
TEST(FrameRules, TheLibraryIsLeftDuringThePagesInstallButNotDuringItsOwn) {
    FrameState state{Face::Library, false, true, false};
    EXPECT_TRUE(May(A::ReturnToWeb, state));
    state.installForLibrary = true;
    EXPECT_FALSE(May(A::ReturnToWeb, state));
}

}  // namespace
}  // namespace talvoren
