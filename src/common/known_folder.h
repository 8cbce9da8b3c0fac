// The user's folders that the client keeps its state in.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <filesystem>

namespace talvoren {

// A known folder of the shell; empty when the shell cannot give it.
std::filesystem::path KnownFolder(const KNOWNFOLDERID& id);

// LocalAppData\TALVOREN, where the client keeps its games, caches and browser data; empty
// when there is no local application data folder.
std::filesystem::path ClientDataFolder();

}  // namespace talvoren
