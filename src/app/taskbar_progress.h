// An install's progress on the window's taskbar button, as players know it from other
// programs: the bar while it runs, red when it failed, nothing once it is done; the button
// flashes when an install ends while the window is not in front.
#pragma once

#include <windows.h>
#include <shobjidl.h>

#include "common/unique_handle.h"

namespace talvoren {

// The whole install in percent for a progress status: the download and its check the first
// half, the unpacking and the completion the second.
constexpr int OverallInstallPercent(int status) noexcept {
    if (status >= 0 && status <= 99) return status / 2;
    if (status >= 400 && status <= 499) return (status - 400) / 2;
    if (status == 100 || status == 101) return 50;
    if (status >= 200 && status <= 299) return 50 + (status - 200) / 2;
    if (status == 300) return 99;
    return 0;
}

enum class TaskbarState { None, Normal, Error };

struct TaskbarMark {
    TaskbarState state = TaskbarState::None;
    int percent = 0;
    friend bool operator==(const TaskbarMark&, const TaskbarMark&) = default;
};

// What the button shows for a status; `progress`: whether the status is a progress one (any
// other ends the install). A cancel or a finished install leaves the button plain.
constexpr TaskbarMark TaskbarMarkFor(int status, bool progress) noexcept {
    if (progress) return {TaskbarState::Normal, OverallInstallPercent(status)};
    // 102: installed; -2: cancelled.
    if (status == 102 || status == -2) return {TaskbarState::None, 0};
    return {TaskbarState::Error, 100};
}

class TaskbarProgress {
public:
    // The shell tells each top-level window when its button exists; before that, and on a
    // system without a taskbar, the marks go nowhere.
    static UINT ButtonCreatedMessage();
    void OnButtonCreated(HWND window);
    void Show(HWND window, const TaskbarMark& mark);
    // Flashes the button until the window comes to the front, unless it is in front now.
    static void FlashIfBehind(HWND window);

private:
    ComPtr<ITaskbarList3> list_;
    TaskbarMark shown_;
};

}  // namespace talvoren
