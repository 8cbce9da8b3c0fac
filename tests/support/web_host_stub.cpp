#include "support/web_host_stub.h"

namespace talvoren::testing {

StubWebHost::StubWebHost(int width, int height, HFONT buttonFont) : buttonFont_(buttonFont) {
    RECT frame{0, 0, width, height};
    AdjustWindowRectExForDpi(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0, GetDpiForSystem());
    frame_ = CreateWindowExW(0, L"STATIC", L"web face", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                             frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    if (frame_ != nullptr) SetForegroundWindow(frame_);
}

StubWebHost::~StubWebHost() {
    if (frame_ != nullptr) DestroyWindow(frame_);
}

}  // namespace talvoren::testing
