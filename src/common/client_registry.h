// The client's one per-user registry key.
#pragma once

namespace talvoren {

inline constexpr wchar_t clientRegistryKey[] = L"Software\\Quillon Arts\\TALVOREN";

}  // namespace talvoren
