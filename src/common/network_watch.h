// Tells a window when the computer's connection to the internet comes back, through the
// Network List Manager's connectivity events. Where they cannot be had (no COM on the thread,
// or a system without them) nothing is told, and the window's own retries remain. Wine 8 takes
// the subscription but never fires the event: its connectivity reads "local network" whatever
// the links do.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include "common/unique_handle.h"

namespace talvoren {

class NetworkWatch {
public:
    NetworkWatch() = default;
    ~NetworkWatch() { Stop(); }  // on the thread that started it
    NetworkWatch(const NetworkWatch&) = delete;
    NetworkWatch& operator=(const NetworkWatch&) = delete;

    // Posts `message` to `window` each time the internet becomes reachable again. Needs COM on
    // this thread; the failure of the step that could not be done.
    HRESULT Start(HWND window, UINT message);
    void Stop() noexcept;
    bool Watching() const noexcept { return static_cast<bool>(point_); }

private:
    ComPtr<IConnectionPoint> point_;
    DWORD cookie_ = 0;
};

}  // namespace talvoren
