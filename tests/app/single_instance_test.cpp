// The real client executable: one instance per session, a second start brings the first
// window back and exits 0, and a normal close ends the process with 0.
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace talvoren {
namespace {

using namespace std::chrono_literals;
using testing::BinaryDir;
using testing::ChildProcess;
using testing::FindProcessWindow;
using testing::WaitUntil;

// Starts the real client before each test and shares its process and window with the test body,
// which drives the window from outside through Win32 calls. Because the window belongs to another
// process, state changes are polled with WaitUntil. A client already running in the session would
// turn the start in SetUp into a second one, so none may be open beforehand.
class RunningClient : public ::testing::Test {
protected:
    void SetUp() override {
        first = ChildProcess::Start(BinaryDir() / L"talvoren.exe", L"");
        ASSERT_TRUE(first.started());
        ASSERT_TRUE(WaitUntil([&] {
            window = FindProcessWindow(first.id(), L"TalvorenDesktopWindow");
            return window != nullptr && IsWindowVisible(window);
        }));
    }
    void TearDown() override {
        // The window is already gone after the close test, and null if SetUp failed early; posting
        // to a null handle would reach this thread's own queue instead.
        if (IsWindow(window)) PostMessageW(window, WM_CLOSE, 0, 0);
        first.Wait(10s);
    }
    // Starts a second client and returns its exit code.
    long StartSecond() {
        ChildProcess second = ChildProcess::Start(BinaryDir() / L"talvoren.exe", L"");
        EXPECT_TRUE(second.started());
        const long code = second.Wait(15s);
        EXPECT_EQ(FindProcessWindow(second.id(), L"TalvorenDesktopWindow"), nullptr);
        return code;
    }

    ChildProcess first;
    HWND window = nullptr;
};

TEST_F(RunningClient, MainWindowHasItsTitleAndSize) {
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    EXPECT_STREQ(title, L"TALVOREN");
    RECT r{};
    GetWindowRect(window, &r);
    EXPECT_EQ(r.right - r.left, 1180);
    EXPECT_EQ(r.bottom - r.top, 760);
}

TEST_F(RunningClient, SecondStartRestoresAMinimisedFirstWindow) {
    ShowWindow(window, SW_MINIMIZE);
    // Confirms the minimised state first; otherwise the restore check below could pass before
    // anything had happened.
    ASSERT_TRUE(WaitUntil([&] { return IsIconic(window) != FALSE; }));
    EXPECT_EQ(StartSecond(), 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsIconic(window); }));
    EXPECT_TRUE(IsWindowVisible(window));
}

TEST_F(RunningClient, SecondStartShowsAHiddenFirstWindow) {
    ShowWindow(window, SW_HIDE);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(window); }));
    EXPECT_EQ(StartSecond(), 0);
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(window) != FALSE; }));
    // Being visible is not enough: the window must also have come to the front.
    EXPECT_EQ(GetForegroundWindow(), window);
}

TEST_F(RunningClient, CloseEndsTheProcessWithZero) {
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(first.Wait(10s), 0);
}

}  // namespace
}  // namespace talvoren
