// What the taskbar button shows for each install status.
#include <gtest/gtest.h>

#include "app/taskbar_progress.h"

namespace talvoren {
namespace {

TEST(TaskbarProgress, EachStatusMarksTheButton) {
    struct Case {
        int status;
        TaskbarMark mark;
    };
    const Case cases[] = {
        {0, {TaskbarState::Normal, 0}},      // requested
        {40, {TaskbarState::Normal, 20}},    // downloading: the first half
        {99, {TaskbarState::Normal, 49}},
        {100, {TaskbarState::Normal, 50}},   // downloaded
        {450, {TaskbarState::Normal, 25}},   // a kept package checked again
        {101, {TaskbarState::Normal, 50}},   // unpacking starts: the second half
        {250, {TaskbarState::Normal, 75}},
        {300, {TaskbarState::Normal, 99}},   // completing
        {102, {TaskbarState::None, 0}},      // installed: a plain button again
        {-2, {TaskbarState::None, 0}},       // cancelled: nothing failed
        {-3, {TaskbarState::Paused, -1}},    // paused: the percent it had (below)
        {-1, {TaskbarState::Error, 100}},    // every failure is red
        {-7, {TaskbarState::Error, 100}},
        {-10, {TaskbarState::Error, 100}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TaskbarMarkFor(c.status), c.mark) << c.status;
    }
}

TEST(TaskbarProgress, APauseKeepsThePercentShown) {
    TaskbarProgress taskbar;  // no button yet: the marks are kept, nothing is drawn
    taskbar.Show(nullptr, TaskbarMarkFor(80));
    taskbar.Show(nullptr, TaskbarMarkFor(InstallStatus::Paused));
    EXPECT_EQ(taskbar.Shown(), (TaskbarMark{TaskbarState::Paused, 40}));
    taskbar.Show(nullptr, TaskbarMarkFor(InstallStatus::Requested));  // resumed
    EXPECT_EQ(taskbar.Shown(), (TaskbarMark{TaskbarState::Normal, 0}));
}

}  // namespace
}  // namespace talvoren
