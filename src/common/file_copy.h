// File and folder copies that overwrite what is there, with Win32 results (the standard
// library's overwrite of an existing file fails on this toolchain).
#pragma once

#include <windows.h>

#include <filesystem>

namespace talvoren {

// ERROR_SUCCESS or the Win32 error of the failed step.
DWORD CopyFileOver(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies the folder's files and subfolders into `to` (created when missing), overwriting files
// that exist there and leaving other files of `to` alone.
DWORD CopyFolderOver(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace talvoren
