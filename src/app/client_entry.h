// Process start-up, single instance, the main window's creation and the message loop.
#pragma once

#include <windows.h>

namespace talvoren {

class DesktopWindow;

// The whole run of the client; returns the process exit code.
int RunClient(HINSTANCE instance, int showCommand);

// Looks for a running client; when there is one, brings its window back and returns true.
bool ActivateRunningInstance(bool mutexExisted);

bool RegisterMainWindowClass(HINSTANCE instance);
HWND CreateMainWindow(DesktopWindow& desktop);
// Inserts a separator and "Ubicación de juegos…" just before Close.
void ExtendSystemMenu(HWND window);
void RequestDarkTitleBar(HWND window);

// Tab, Shift+Tab, Enter and Esc among the controls of the face on screen; true when the message
// was consumed.
bool HandleNavigationKey(DesktopWindow& desktop, const MSG& message);
// Runs until quit; returns the quit message's value.
int RunMessageLoop(DesktopWindow& desktop);

}  // namespace talvoren
