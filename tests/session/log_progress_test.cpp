// The load stages read from the flagship's log: the marker rules over bytes, and the tick by
// tick reading of a real file that another handle keeps writing, as the game does.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "common/unique_handle.h"
#include "session/log_progress.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

namespace fs = std::filesystem;
using Phase = SessionPhase;

TEST(StageOfLogLine, FirstMarkerOfTheTableWinsAndCaseCounts) {
    struct Case {
        std::string line;
        std::optional<Phase> stage;
    };
    const Case cases[] = {
        {"[gpu] Initializing shader storage at C:\\x\r\n", Phase::PreparingGraphics},
        {"i> SHADERSTORAGE loaded: 1234 shaders\n", Phase::LoadingGame},
        {"FRAMESTATS frames=1 fps=60\n", Phase::Ready},
        {"FRAMESTATS frames=5 Initializing shader storage\n", Phase::PreparingGraphics},
        {"SHADERSTORAGE loaded FRAMESTATS frames=2\n", Phase::LoadingGame},
        {"initializing shader storage\n", std::nullopt},
        {"framestats frames=1\n", std::nullopt},
        {"FRAMESTATS frames\n", std::nullopt},
        {"", std::nullopt},
        {std::string("FRAMESTATS \0frames=", 19), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StageOfLogLine(c.line), c.stage) << c.line;
    }
}

// The log as the game writes it: one handle, kept open for writing, shared for reading.
class GameLog {
public:
    explicit GameLog(const fs::path& file) : file_(file) { Open(CREATE_ALWAYS); }
    void Append(const std::string& bytes) {
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(handle_.get(), bytes.data(), static_cast<DWORD>(bytes.size()),
                              &written, nullptr));
    }
    // A relaunched game starts its log again.
    void StartAgain(const std::string& bytes) {
        handle_.reset();
        Open(CREATE_ALWAYS);
        Append(bytes);
    }

private:
    void Open(DWORD disposition) {
        handle_.reset(CreateFileW(file_.c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(handle_);
    }
    fs::path file_;
    UniqueKernelHandle handle_;
};

// One tick: what the game wrote since the last tick, then what the reader must have made of it.
struct Tick {
    std::string appended;
    bool startAgain = false;
    std::int64_t offset;  // -1: everything written so far
    Phase stage;
};

struct Scenario {
    const char* name;
    std::vector<Tick> ticks;
};

TEST(ReadLogProgress, FollowsTheLogTickByTick) {
    const std::string preparing = "Initializing shader storage\r\n";
    const std::string loading = "SHADERSTORAGE loaded\n";
    const std::string frames = "FRAMESTATS frames=1\n";
    const std::string noise = "vulkan: device 0\n";
    const auto at = [](std::initializer_list<std::string> lines) {
        std::int64_t total = 0;
        for (const std::string& line : lines) total += static_cast<std::int64_t>(line.size());
        return total;
    };
    const std::string endless(longestLogLine + 10, 'x');
    const Scenario scenarios[] = {
        {"an incomplete last line waits for its line feed",
         {{"Initializing shader sto", false, 0, Phase::Opening},
          {"rage\r\n", false, -1, Phase::PreparingGraphics}}},
        {"several lines between two ticks: the last marker counts",
         {{noise + preparing + loading + noise, false, -1, Phase::LoadingGame}}},
        {"a later marker moves the stage back",
         {{loading, false, -1, Phase::LoadingGame},
          {preparing, false, -1, Phase::PreparingGraphics}}},
        {"frame statistics end the reading for good",
         {{loading + frames + preparing, false, at({loading, frames}), Phase::Ready},
          {preparing, false, at({loading, frames}), Phase::Ready}}},
        {"another letter case is no marker",
         {{"framestats frames=1\ninitializing shader storage\n", false, -1, Phase::Opening}}},
        {"a log started again from empty is read from its start",
         {{noise + noise + noise + loading, false, -1, Phase::LoadingGame},
          {preparing, true, -1, Phase::PreparingGraphics},
          {frames, false, -1, Phase::Ready}}},
        {"an endless line is taken in pieces",
         {{endless, false, static_cast<std::int64_t>(longestLogLine), Phase::Opening},
          {"\n" + loading, false, -1, Phase::LoadingGame}}},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        testing::TempDir folder;
        const fs::path file = folder / L"talvoren-session.log";
        GameLog log(file);
        std::int64_t offset = 0;
        std::int64_t written = 0;
        Phase stage = Phase::Opening;
        for (const Tick& tick : scenario.ticks) {
            if (tick.startAgain) {
                log.StartAgain(tick.appended);
                written = static_cast<std::int64_t>(tick.appended.size());
            } else {
                log.Append(tick.appended);
                written += static_cast<std::int64_t>(tick.appended.size());
            }
            ReadLogProgress(file.wstring(), offset, stage);
            EXPECT_EQ(offset, tick.offset < 0 ? written : tick.offset);
            EXPECT_EQ(stage, tick.stage);
        }
    }
}

TEST(ReadLogProgress, ABoundedPieceATickStillReachesTheEnd) {
    testing::TempDir folder;
    const fs::path file = folder / L"talvoren-session.log";
    GameLog log(file);
    std::string text;
    while (text.size() < 3 * logBytesPerTick) text += "vulkan: device 0\n";
    log.Append(text + "FRAMESTATS frames=1\n");
    std::int64_t offset = 0;
    Phase stage = Phase::Opening;
    int ticks = 0;
    while (stage != Phase::Ready && ticks < 10) {
        const std::int64_t before = offset;
        ReadLogProgress(file.wstring(), offset, stage);
        EXPECT_LE(offset - before, static_cast<std::int64_t>(logBytesPerTick));
        ++ticks;
    }
    EXPECT_EQ(stage, Phase::Ready);
    EXPECT_EQ(ticks, 4);
}

TEST(ReadLogProgress, NoPathNoFileOrNothingNewChangesNothing) {
    testing::TempDir folder;
    std::int64_t offset = 7;
    Phase stage = Phase::LoadingGame;
    ReadLogProgress(L"", offset, stage);
    ReadLogProgress((folder / L"missing.log").wstring(), offset, stage);
    EXPECT_EQ(offset, 7);
    EXPECT_EQ(stage, Phase::LoadingGame);

    // A log that is shorter than the offset only because it is being written again from the
    // start is read from the start; one exactly at the offset has nothing new.
    const fs::path file = folder / L"talvoren-session.log";
    testing::WriteFile(file, "1234567");
    ReadLogProgress(file.wstring(), offset, stage);
    EXPECT_EQ(offset, 7);
    EXPECT_EQ(stage, Phase::LoadingGame);
}

}  // namespace
}  // namespace talvoren
