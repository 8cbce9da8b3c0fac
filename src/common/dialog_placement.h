// Dialogs that open centred on the window that owns them. The shell's file dialogs open where
// the system puts them, which under Wine is the screen's top-left corner, far from the window
// the player is looking at.
#pragma once

#include <windows.h>

#include <vector>

#include "common/unique_handle.h"

namespace talvoren {

// Where `window` goes so that its centre is the owner's, kept inside the work area; when it is
// larger than the work area, its top-left corner is kept in (the caption stays reachable).
RECT CentredPlacement(const RECT& window, const RECT& owner, const RECT& workArea) noexcept;

// While alive, each top-level window that `owner` (or its top-level window) owns and that is
// activated on this thread is moved, on its first activation only, to the owner's centre within
// the owner's monitor work area. Later activations leave it where the player put it. A null or
// minimised owner moves nothing. Scopes may nest on one thread; they end in reverse order.
class CentreDialogsOn {
public:
    explicit CentreDialogsOn(HWND owner);
    ~CentreDialogsOn();
    CentreDialogsOn(const CentreDialogsOn&) = delete;
    CentreDialogsOn& operator=(const CentreDialogsOn&) = delete;

private:
    static LRESULT CALLBACK OnCbt(int code, WPARAM wParam, LPARAM lParam);
    void Activating(HWND window);
    void Destroying(HWND window);

    HWND owner_ = nullptr;
    CentreDialogsOn* outer_ = nullptr;
    UniqueHook hook_;            // set by the outermost scope of the thread only
    std::vector<HWND> handled_;  // activated once already, still alive
};

}  // namespace talvoren
