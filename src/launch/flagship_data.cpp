// Placeholder until the content check lands: no content is ever found.
#include "launch/flagship_data.h"

namespace talvoren {

std::filesystem::path FlagshipDataRoot(const std::filesystem::path&) { return {}; }
bool HasFlagshipContent(const std::filesystem::path&) { return false; }
HRESULT ChooseDiscCopy(HWND, std::filesystem::path&) { return E_NOTIMPL; }
HRESULT ImportFlagshipDisc(HWND) { return E_NOTIMPL; }

}  // namespace talvoren
