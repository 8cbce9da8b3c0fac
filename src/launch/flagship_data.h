// Where the flagship game's console data is: extracted folder or disc image, and the user's
// own copy remembered in the registry.
#pragma once

#include <windows.h>

#include <filesystem>

namespace talvoren {

// The flagship's data for the folder of its executable, or empty.
std::filesystem::path FlagshipDataRoot(const std::filesystem::path& gameFolder);

// Whether the flagship's data would be found for an install folder (installed there or not).
bool HasFlagshipContent(const std::filesystem::path& installDir);

HRESULT ChooseDiscCopy(HWND owner, std::filesystem::path& chosen);
HRESULT ImportFlagshipDisc(HWND owner);

}  // namespace talvoren
