// An install's progress on the window's taskbar button, as players know it from other
// programs: the bar while it runs, red when it failed, nothing once it is done; the button
// flashes when an install ends while the window is not in front.
#pragma once

#include <windows.h>
#include <shobjidl.h>

#include "common/unique_handle.h"
#include "install/install_pipeline.h"

namespace talvoren {

enum class TaskbarState { None, Normal, Paused, Error };

struct TaskbarMark {
    TaskbarState state = TaskbarState::None;
    int percent = 0;
    friend bool operator==(const TaskbarMark&, const TaskbarMark&) = default;
};

// What the button shows for a status. A cancel or a finished install leaves the button plain;
// a pause keeps the percent it had (a percent below 0: the one shown).
constexpr TaskbarMark TaskbarMarkFor(int status) noexcept {
    if (IsInstallProgressStatus(status)) return {TaskbarState::Normal, OverallInstallPercent(status)};
    if (status == InstallStatus::Paused) return {TaskbarState::Paused, -1};
    if (status == InstallStatus::Installed || status == InstallStatus::Cancelled) {
        return {TaskbarState::None, 0};
    }
    return {TaskbarState::Error, 100};
}

class TaskbarProgress {
public:
    // The shell tells each top-level window when its button exists; before that, and on a
    // system without a taskbar, the marks go nowhere.
    static UINT ButtonCreatedMessage();
    void OnButtonCreated(HWND window);
    void Show(HWND window, TaskbarMark mark);
    const TaskbarMark& Shown() const noexcept { return shown_; }
    // Flashes the button until the window comes to the front, unless it is in front now.
    static void FlashIfBehind(HWND window);

private:
    ComPtr<ITaskbarList3> list_;
    TaskbarMark shown_;
};

}  // namespace talvoren
