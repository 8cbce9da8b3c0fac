// UTF-8 <-> UTF-16 conversion in plain C++, for parsers of outside bytes (no Win32 types).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace talvoren {

// Strict decoding: overlong forms, surrogates, values above U+10FFFF and truncated
// sequences are refused (nullopt). A zero byte decodes as U+0000; callers that forbid it
// check first.
std::optional<std::wstring> DecodeUtf8(std::string_view bytes);

// Unpaired surrogates are written as U+FFFD.
std::string EncodeUtf8(std::wstring_view text);

}  // namespace talvoren
