// What the screenshot tools share: a message pump that waits, and a window saved as it shows on
// the screen (anything on top of it included) as a 24-bit BMP.
#pragma once

#include <windows.h>

#include <filesystem>

namespace talvoren {

void Pump(DWORD ms);
bool SaveWindow(HWND window, const std::filesystem::path& file);

}  // namespace talvoren
