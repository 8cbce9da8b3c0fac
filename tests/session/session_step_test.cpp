// Every decision of one supervision step, over a world the test scripts: no game is started and
// no window is made. Each row sets the session's state before the step and the world's answers,
// then checks the phase the step returns, what it did to the world and the state it leaves.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "session/game_session.h"
#include "session/session_world.h"

namespace talvoren {
namespace {

using Phase = SessionPhase;

// Ages are subtracted from this unsigned value to get start times, so an age above it would wrap
// round to a start far in the future. The largest age in the rows is 10 * limit, so raising the
// loading limit past a tenth of this value breaks them.
constexpr ULONGLONG stepStart = 50000000;  // the step's clock reading: every age fits below it
constexpr ULONGLONG limit = sessionLoadingLimitMs;
constexpr ULONGLONG grace = sessionCloseGraceMs;

// Values that only stand for windows: the fake world is the only one that sees them.
HWND FakeWindow(std::uintptr_t value) { return reinterpret_cast<HWND>(value); }
// The two values differ so that a row can tell the window held before the step from one found
// during it; a mix-up shows as a wrong handle.
const HWND heldWindow = FakeWindow(0x1010);
const HWND newWindow = FakeWindow(0x2020);

// Phases are compared through these names so that a failed check prints a word and not a number. A
// new phase needs its own case, or it prints as a question mark.
const char* Name(Phase phase) {
    switch (phase) {
        case Phase::Opening: return "Opening";
        case Phase::PreparingGraphics: return "PreparingGraphics";
        case Phase::LoadingGame: return "LoadingGame";
        case Phase::Ready: return "Ready";
        case Phase::Ended: return "Ended";
        case Phase::Failed: return "Failed";
    }
    return "?";
}

// The session as the step finds it.
struct Before {
    // Null puts the step into the window search. A row that sets it uses heldWindow, the handle
    // the fake world expects in its questions about a held window.
    HWND window = nullptr;  // taken over on an earlier step
    Phase stage = Phase::Opening;
    // Must not be zero: phaseRestarted is judged by the start time being equal to stepStart, and
    // an age of zero would look like a restart.
    ULONGLONG phaseAge = 1000;  // since the window search (or the last one) began
    bool withLog = true;
    bool closeRequested = false;
    // Counts only together with closeRequested. The job is ended once this reaches the grace:
    // grace - 1 still waits, grace ends it.
    ULONGLONG closeAge = 0;
    bool closePosted = false;
};

// What the world answers.
struct Script {
    // Zero keeps the clock still. A row that moves it makes a second reading differ from the
    // first, so code that mixes two readings gives a wrong phase.
    ULONGLONG clockStep = 0;  // how far the clock moves after each reading
    bool exited = false;
    bool successor = false;
    // Empty makes the fake hand back the stage it was given, so the session's stage stays as it
    // was.
    std::optional<Phase> logReaches;  // nothing new in the log when empty
    bool heldIsGame = true;           // the held window still exists, the game's
    bool heldIsOwned = true;          // and is still owned by the main window
    // Null means that no window turns up. The same handle is then expected in the calls that
    // probe, take over or ask that window to close.
    HWND found = nullptr;
    bool responds = true;
    WindowTakeOver takeOver = WindowTakeOver::Taken;
};

// The session as the step leaves it.
struct After {
    HWND window = nullptr;
    Phase stage = Phase::Opening;
    // Checked in both directions: a row that leaves it false also proves that the step did not
    // move the start time.
    bool phaseRestarted = false;  // the search begins again at the step's reading
    bool closePosted = false;
};

// Rows use designated initializers, which must follow the order the fields are declared in. A row
// without a last part expects the defaults of After: no window, stage Opening, the old start time
// and no close posted.
struct Row {
    const char* name;
    Before before;
    Script world;
    // Can differ from the stage left in the session: with the window lost after ready, the step
    // returns Opening while the stage stays Ready.
    Phase phase;          // what the step returns
    // Names separated by one space, as in "log take show". The text is compared whole, so an
    // extra, missing or reordered call fails the row. Plain questions such as GameExited or
    // Responds leave no mark.
    const char* effects;  // what it did to the world, in order
    After after;
};

// Answers from the script and records the calls that matter. It holds references to the script and
// the session, so both must outlive it, and through the session it can see state in the middle of
// a step.
class FakeWorld final : public SessionWorld {
public:
    FakeWorld(const Script& script, const GameSession& session)
        : script_(script), session_(session) {}

    ULONGLONG Now() override {
        ++readings;
        // The reading is kept before the clock moves, so the first one is always exactly
        // stepStart, whatever clockStep is.
        const ULONGLONG reading = now_;
        now_ += script_.clockStep;
        return reading;
    }
    bool GameExited() override { return script_.exited; }
    bool FollowSuccessor() override {
        Record("follow");
        return script_.successor;
    }
    void EndGame() override { Record("end"); }
    Phase ReadLoadStage(Phase stage) override {
        Record("log");
        // Passing the stage through also shows which stage the step handed in: after a followed
        // successor it must be Opening again, not the launcher's LoadingGame.
        return script_.logReaches.value_or(stage);
    }
    HWND FindGameWindow() override { return script_.found; }
    bool IsGameWindow(HWND window) override {
        // Also catches a step that asks about a window it has only just taken over, since that one
        // is newWindow.
        EXPECT_EQ(window, heldWindow);
        return script_.heldIsGame;
    }
    bool IsHeldByClient(HWND window) override {
        EXPECT_EQ(window, heldWindow);
        return script_.heldIsOwned;
    }
    bool Responds(HWND window) override {
        EXPECT_EQ(window, script_.found);
        return script_.responds;
    }
    WindowTakeOver TakeOver(HWND window) override {
        EXPECT_EQ(window, script_.found);
        Record("take");
        return script_.takeOver;
    }
    void ShowInGameArea() override {
        // The handle must be stored in the session before the window is shown; showing first would
        // fail here even if the state at the end of the step were right.
        EXPECT_EQ(session_.window, script_.found) << "shows the window it has taken";
        Record("show");
    }
    bool AskToClose(HWND window) override {
        EXPECT_EQ(window, script_.found);
        Record("ask");
        // With this answer the step marks the close as posted, which keeps later steps from asking
        // again.
        return true;
    }

    std::string effects;
    int readings = 0;

private:
    void Record(const char* effect) {
        // No space before the first name, so a step that did nothing leaves an empty string.
        if (!effects.empty()) effects += ' ';
        effects += effect;
    }

    const Script& script_;
    const GameSession& session_;
    ULONGLONG now_ = stepStart;
};

class SessionStepTest : public ::testing::Test {
protected:
    static void Prepare(GameSession& session, const Before& before) {
        session.window = before.window;
        session.stage = before.stage;
        session.phaseStartedAt = stepStart - before.phaseAge;
        // The fake never opens the file. A path being set is what makes a session wait for its
        // log; without one, a window taken over is Ready at once.
        if (before.withLog) session.logPath = L"C:\\game\\talvoren-session.log";
        session.closeRequested = before.closeRequested;
        session.closeRequestedAt = stepStart - before.closeAge;
        session.closePosted = before.closePosted;
    }

    static void Check(std::span<const Row> rows) {
        // Each row gets its own session and world, so nothing carries over from one row to the
        // next and their order does not matter.
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            GameSession session;
            Prepare(session, row.before);
            // Declared after the session it refers to, so it is destroyed first.
            FakeWorld world(row.world, session);
            EXPECT_STREQ(Name(session.Step(world)), Name(row.phase));
            EXPECT_EQ(world.effects, row.effects);
            // All ages in a step must be measured from one moment. A second reading fails here
            // even in rows where the clock stands still and the phase comes out right.
            EXPECT_EQ(world.readings, 1) << "one clock reading a step";
            EXPECT_EQ(session.window, row.after.window);
            EXPECT_STREQ(Name(session.stage), Name(row.after.stage));
            EXPECT_EQ(session.phaseStartedAt == stepStart, row.after.phaseRestarted);
            EXPECT_EQ(session.closePosted, row.after.closePosted);
        }
    }
};

TEST_F(SessionStepTest, TheWindowIsLookedForWithinTheLoadingLimitAndTakenOver) {
    // The limit itself already counts as too late: limit - 1 gives Opening, limit gives Failed.
    // The log is read first in each row, even with no window or no log path, so a stage found
    // there counts as soon as the window is taken.
    const Row rows[] = {
        {"no window yet within the limit", {.phaseAge = limit - 1}, {}, Phase::Opening, "log"},
        {"no window by the limit", {.phaseAge = limit}, {}, Phase::Failed, "log"},
        {"taken over, no log: nothing else to wait for", {.withLog = false},
         {.found = newWindow}, Phase::Ready, "log take show",
         {.window = newWindow, .stage = Phase::Ready}},
        {"taken over, the log has not begun", {.phaseAge = limit - 1}, {.found = newWindow},
         Phase::Opening, "log take show", {.window = newWindow}},
        {"taken over, the log already far on", {},
         {.logReaches = Phase::LoadingGame, .found = newWindow}, Phase::LoadingGame,
         "log take show", {.window = newWindow, .stage = Phase::LoadingGame}},
        {"a hung window is not touched", {}, {.found = newWindow, .responds = false},
         Phase::Opening, "log"},
        {"a hung window until the limit", {.phaseAge = limit},
         {.found = newWindow, .responds = false}, Phase::Failed, "log"},
        {"a window gone or busy during the take-over", {},
         {.found = newWindow, .takeOver = WindowTakeOver::NotYet}, Phase::Opening, "log take"},
        {"a window that refuses the take-over", {},
         {.found = newWindow, .takeOver = WindowTakeOver::Refused}, Phase::Failed, "log take"},
    };
    Check(rows);
}

TEST_F(SessionStepTest, TheLogMovesAHeldWindowThroughTheStagesAndTheLimitWatchesThem) {
    const Before held{.window = heldWindow, .phaseAge = 5000};
    // The log is read before the age is checked, so at an age of exactly limit a log that reaches
    // Ready wins, while a silent one gives Failed. Once the stage is Ready the age no longer
    // matters, as the row at 10 * limit shows. A failure leaves the window and stage in place.
    const Row rows[] = {
        {"a silent log", held, {}, Phase::Opening, "log", {.window = heldWindow}},
        {"preparing graphics", held, {.logReaches = Phase::PreparingGraphics},
         Phase::PreparingGraphics, "log",
         {.window = heldWindow, .stage = Phase::PreparingGraphics}},
        {"loading the game", {.window = heldWindow, .stage = Phase::PreparingGraphics},
         {.logReaches = Phase::LoadingGame}, Phase::LoadingGame, "log",
         {.window = heldWindow, .stage = Phase::LoadingGame}},
        {"ready", {.window = heldWindow, .stage = Phase::LoadingGame},
         {.logReaches = Phase::Ready}, Phase::Ready, "log",
         {.window = heldWindow, .stage = Phase::Ready}},
        {"still loading just before the limit",
         {.window = heldWindow, .stage = Phase::LoadingGame, .phaseAge = limit - 1}, {},
         Phase::LoadingGame, "log", {.window = heldWindow, .stage = Phase::LoadingGame}},
        {"still loading at the limit",
         {.window = heldWindow, .stage = Phase::LoadingGame, .phaseAge = limit}, {},
         Phase::Failed, "log", {.window = heldWindow, .stage = Phase::LoadingGame}},
        {"ready by the limit's last step",
         {.window = heldWindow, .stage = Phase::LoadingGame, .phaseAge = limit},
         {.logReaches = Phase::Ready}, Phase::Ready, "log",
         {.window = heldWindow, .stage = Phase::Ready}},
        {"ready long after the limit",
         {.window = heldWindow, .stage = Phase::Ready, .phaseAge = 10 * limit}, {},
         Phase::Ready, "log", {.window = heldWindow, .stage = Phase::Ready}},
    };
    Check(rows);
}

TEST_F(SessionStepTest, AHeldWindowLostOrFreedIsLookedForAgainOrFails) {
    // The age is far past the limit on purpose: a search measured from the old start would fail at
    // once, so Opening in the lost-window row proves that the start was reset.
    const Before ready{.window = heldWindow, .stage = Phase::Ready, .phaseAge = 10 * limit};
    // A window that is gone starts a new search and keeps the stage, so its replacement is Ready
    // again without waiting for the log. A window that still exists but has lost its owner is a
    // failure, and the session keeps its handle.
    const Row rows[] = {
        {"the window no longer owned by the main window", ready, {.heldIsOwned = false},
         Phase::Failed, "log", {.window = heldWindow, .stage = Phase::Ready}},
        {"the window gone after ready, none yet", ready, {.heldIsGame = false},
         Phase::Opening, "log", {.stage = Phase::Ready, .phaseRestarted = true}},
        {"the window made again after ready", ready, {.heldIsGame = false, .found = newWindow},
         Phase::Ready, "log take show",
         {.window = newWindow, .stage = Phase::Ready, .phaseRestarted = true}},
        {"no new window within the limit", {.stage = Phase::Ready, .phaseAge = limit - 1}, {},
         Phase::Opening, "log", {.stage = Phase::Ready}},
        {"no new window by the limit", {.stage = Phase::Ready, .phaseAge = limit}, {},
         Phase::Failed, "log", {.stage = Phase::Ready}},
        {"the window gone while loading: a new search, not the old one's age",
         {.window = heldWindow, .stage = Phase::LoadingGame, .phaseAge = limit - 1},
         {.heldIsGame = false}, Phase::Opening, "log",
         {.stage = Phase::LoadingGame, .phaseRestarted = true}},
    };
    Check(rows);
}

TEST_F(SessionStepTest, AnExitedProcessEndsTheSessionUnlessASuccessorCarriesItOn) {
    // The exit is handled before the log and the window. Without a successor the step stops after
    // "follow" and leaves the session untouched. With one, the window, stage and posted close are
    // cleared and the start is reset, then the same step goes on to the log and the search.
    const Row rows[] = {
        {"ended before ready", {.window = heldWindow, .stage = Phase::LoadingGame},
         {.exited = true}, Phase::Ended, "follow",
         {.window = heldWindow, .stage = Phase::LoadingGame}},
        {"ended after ready", {.window = heldWindow, .stage = Phase::Ready}, {.exited = true},
         Phase::Ended, "follow", {.window = heldWindow, .stage = Phase::Ready}},
        {"a launcher followed by the game it started",
         {.window = heldWindow, .stage = Phase::LoadingGame, .phaseAge = limit - 1,
          .closePosted = true},
         {.exited = true, .successor = true}, Phase::Opening, "follow log",
         {.phaseRestarted = true}},
        {"the successor's window found at once", {.phaseAge = limit - 1, .withLog = false},
         {.exited = true, .successor = true, .found = newWindow}, Phase::Ready,
         "follow log take show",
         {.window = newWindow, .stage = Phase::Ready, .phaseRestarted = true}},
        // A clock read again after the successor's phase began would put the step's own
        // reading before it; the step must measure with its one reading.
        {"followed while the clock leaps past the limit at every reading",
         {.phaseAge = limit - 1},
         {.clockStep = limit + 1, .exited = true, .successor = true}, Phase::Opening,
         "follow log", {.phaseRestarted = true}},
    };
    Check(rows);
}

TEST_F(SessionStepTest, ACloseRequestAsksTheGameOnceThenEndsTheJobAfterTheGrace) {
    // While a close is pending the log is not read and no window is taken over, so "log" and
    // "take" never appear. The held-window row scripts a log answer of Opening to show that it is
    // not used. Ending the job at the grace also clears the window, stage and posted mark, so that
    // row expects the defaults.
    const Row rows[] = {
        {"the game's window asked to close", {.closeRequested = true, .closeAge = 10},
         {.found = newWindow}, Phase::Opening, "ask", {.closePosted = true}},
        {"asked only once", {.closeRequested = true, .closeAge = 10, .closePosted = true},
         {.found = newWindow}, Phase::Opening, "", {.closePosted = true}},
        {"a held window stays while the game closes",
         {.window = heldWindow, .stage = Phase::Ready, .closeRequested = true,
          .closeAge = grace - 1, .closePosted = true},
         {.logReaches = Phase::Opening}, Phase::Ready, "",
         {.window = heldWindow, .stage = Phase::Ready, .closePosted = true}},
        {"a closing game is not failed for loading long",
         {.window = heldWindow, .phaseAge = 2 * limit, .closeRequested = true,
          .closePosted = true},
         {}, Phase::Opening, "", {.window = heldWindow, .closePosted = true}},
        {"a closing game without a window by the limit",
         {.phaseAge = limit, .closeRequested = true}, {}, Phase::Failed, ""},
        {"the game closed within the grace", {.closeRequested = true, .closeAge = grace - 1},
         {.exited = true}, Phase::Ended, "follow"},
        {"the grace is over: the job is ended",
         {.window = heldWindow, .stage = Phase::LoadingGame, .closeRequested = true,
          .closeAge = grace, .closePosted = true},
         {}, Phase::Ended, "end"},
    };
    Check(rows);
}

TEST_F(SessionStepTest, ASessionWithoutAGameHasEnded) {
    GameSession session;
    // This goes through Poll, not Step, on a new session that Prepare has not touched, so no
    // scripted world takes part.
    EXPECT_EQ(session.Poll(nullptr, nullptr), Phase::Ended);
}

}  // namespace
}  // namespace talvoren
