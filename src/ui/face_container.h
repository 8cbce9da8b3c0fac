// The container child window each face of the main window lives in: clips its children, lets
// the Tab key into them, and hands every message to the face that made it.
#pragma once

#include <windows.h>

namespace talvoren {

class ContainerOwner {
public:
    // The container as it is made (at WM_NCCREATE), and null once it is gone.
    virtual void Attach(HWND container) = 0;
    virtual LRESULT OnContainerMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;

protected:
    ~ContainerOwner() = default;
};

// Registers `className` once per process and makes a container of it inside `parent`, hidden
// unless `visible`; null when it could not be made.
HWND CreateFaceContainer(HWND parent, HINSTANCE instance, const wchar_t* className, bool visible,
                         ContainerOwner& owner);

// A window's DPI, 96 for none.
UINT DpiOf(HWND window) noexcept;

}  // namespace talvoren
