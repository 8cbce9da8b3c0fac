// What the user chose in the shell's file-open dialog.
#pragma once

#include <windows.h>
#include <shobjidl.h>

#include <string>

namespace talvoren {

// The file-system path of the dialog's result; E_FAIL when it cannot be read.
HRESULT ReadChosenFileSystemPath(IFileOpenDialog& dialog, std::wstring& chosen);

}  // namespace talvoren
