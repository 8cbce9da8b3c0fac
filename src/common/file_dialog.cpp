#include "common/file_dialog.h"

#include "common/unique_handle.h"

namespace talvoren {

HRESULT ReadChosenFileSystemPath(IFileOpenDialog& dialog, std::wstring& chosen) {
    ComPtr<IShellItem> item;
    if (FAILED(dialog.GetResult(item.put()))) return E_FAIL;
    UniqueCoTaskMem<wchar_t> text;
    if (FAILED(item.get()->GetDisplayName(SIGDN_FILESYSPATH, text.put()))) return E_FAIL;
    chosen = text.get();
    return S_OK;
}

}  // namespace talvoren
