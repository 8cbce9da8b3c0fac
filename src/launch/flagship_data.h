// Where the flagship game's console data is: extracted folder or disc image, and the user's
// own copy remembered in the registry.
#pragma once

#include <windows.h>

#include <filesystem>

namespace talvoren {

// The flagship's data for the folder of its executable, or empty.
std::filesystem::path FlagshipDataRoot(const std::filesystem::path& gameFolder);

// The same search with the stored copy's lookup handed in (the registry's for the form above),
// which it calls only when nothing beside the game is found.
std::filesystem::path FlagshipDataRoot(const std::filesystem::path& gameFolder,
                                       std::filesystem::path (*readStoredCopy)());

// Whether the flagship's data would be found for an install folder (installed there or not).
bool HasFlagshipContent(const std::filesystem::path& installDir);

// The user's copy remembered as "Ashen2Disc", unchecked; empty when missing or unreadable.
std::filesystem::path ReadStoredDiscCopy();

HRESULT ChooseDiscCopy(HWND owner, std::filesystem::path& chosen);
HRESULT ImportFlagshipDisc(HWND owner);

// What ImportFlagshipDisc does with the path the dialog gave: a "default.xex" stands for its
// folder; a valid game folder or disc image is stored as "Ashen2Disc" (S_OK or the registry
// error as an HRESULT); anything else is E_INVALIDARG and stores nothing.
HRESULT ImportChosenDiscCopy(const std::filesystem::path& chosen);

}  // namespace talvoren
