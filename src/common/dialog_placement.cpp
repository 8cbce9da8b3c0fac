#include "common/dialog_placement.h"

#include <algorithm>

namespace talvoren {
namespace {

// The innermost live scope of this thread; the hook procedure has no other way to find it.
thread_local CentreDialogsOn* innermost = nullptr;

}  // namespace

RECT CentredPlacement(const RECT& window, const RECT& owner, const RECT& workArea) noexcept {
    const LONG width = window.right - window.left;
    const LONG height = window.bottom - window.top;
    LONG left = owner.left + (owner.right - owner.left - width) / 2;
    LONG top = owner.top + (owner.bottom - owner.top - height) / 2;
    // Right and bottom edges first, so that the top-left ones win when it does not fit.
    left = std::max(workArea.left, std::min(left, workArea.right - width));
    top = std::max(workArea.top, std::min(top, workArea.bottom - height));
    return {left, top, left + width, top + height};
}

CentreDialogsOn::CentreDialogsOn(HWND owner)
    : owner_(owner ? GetAncestor(owner, GA_ROOT) : nullptr), outer_(innermost) {
    // One hook per thread serves every nested scope.
    if (outer_ == nullptr) {
        hook_.reset(SetWindowsHookExW(WH_CBT, &OnCbt, nullptr, GetCurrentThreadId()));
    }
    innermost = this;
}

CentreDialogsOn::~CentreDialogsOn() { innermost = outer_; }

LRESULT CALLBACK CentreDialogsOn::OnCbt(int code, WPARAM wParam, LPARAM lParam) {
    const auto window = reinterpret_cast<HWND>(wParam);
    for (CentreDialogsOn* scope = innermost; scope != nullptr; scope = scope->outer_) {
        if (code == HCBT_ACTIVATE) scope->Activating(window);
        if (code == HCBT_DESTROYWND) scope->Destroying(window);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void CentreDialogsOn::Activating(HWND window) {
    if (owner_ == nullptr || GetWindow(window, GW_OWNER) != owner_ ||
        (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) != 0 ||
        std::find(handled_.begin(), handled_.end(), window) != handled_.end()) {
        return;
    }
    // Activation comes once the dialog has laid itself out (the file dialog sizes itself while
    // it starts) and before the player could have moved it.
    handled_.push_back(window);
    if (!IsWindowVisible(owner_) || IsIconic(owner_)) return;
    RECT bounds{};
    RECT ownerBounds{};
    MONITORINFO monitor{sizeof(monitor)};
    if (!GetWindowRect(window, &bounds) || !GetWindowRect(owner_, &ownerBounds) ||
        !GetMonitorInfoW(MonitorFromWindow(owner_, MONITOR_DEFAULTTONEAREST), &monitor)) {
        return;
    }
    const RECT placed = CentredPlacement(bounds, ownerBounds, monitor.rcWork);
    SetWindowPos(window, nullptr, placed.left, placed.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CentreDialogsOn::Destroying(HWND window) {
    // A later window may be given the same handle.
    std::erase(handled_, window);
}

}  // namespace talvoren
