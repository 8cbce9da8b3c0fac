#include "app/taskbar_progress.h"

namespace talvoren {

UINT TaskbarProgress::ButtonCreatedMessage() {
    static const UINT message = RegisterWindowMessageW(L"TaskbarButtonCreated");
    return message;
}

void TaskbarProgress::OnButtonCreated(HWND window) {
    if (!list_) {
        ComPtr<ITaskbarList3> list;
        if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_ITaskbarList3, reinterpret_cast<void**>(list.put()))) ||
            FAILED(list.get()->HrInit())) {
            return;
        }
        list_ = std::move(list);
    }
    // A new button (the shell restarted) shows what the old one showed.
    const TaskbarMark mark = shown_;
    shown_ = {};
    Show(window, mark);
}

void TaskbarProgress::Show(HWND window, TaskbarMark mark) {
    if (mark.percent < 0) mark.percent = shown_.percent;
    if (mark == shown_) return;
    shown_ = mark;
    if (!list_ || window == nullptr) return;
    switch (mark.state) {
        case TaskbarState::None:
            list_.get()->SetProgressState(window, TBPF_NOPROGRESS);
            return;
        case TaskbarState::Normal:
            list_.get()->SetProgressState(window, TBPF_NORMAL);
            break;
        case TaskbarState::Paused:
            list_.get()->SetProgressState(window, TBPF_PAUSED);
            break;
        case TaskbarState::Error:
            list_.get()->SetProgressState(window, TBPF_ERROR);
            break;
    }
    list_.get()->SetProgressValue(window, static_cast<ULONGLONG>(mark.percent), 100);
}

void TaskbarProgress::FlashIfBehind(HWND window) {
    if (window == nullptr || GetForegroundWindow() == window) return;
    FLASHWINFO flash{sizeof(flash), window, FLASHW_ALL | FLASHW_TIMERNOFG, 0, 0};
    FlashWindowEx(&flash);
}

}  // namespace talvoren
