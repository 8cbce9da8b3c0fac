// Tuning of the flagship's default graphics configuration ("asf2.default.toml"), as plain
// byte-string rewriting so that it builds and is tested without the platform.
#pragma once

#include <string>
#include <string_view>

namespace talvoren {

// The block an earlier client appended to the file; removed once wherever it is found.
extern const std::string_view legacyGraphicsDefaultsBlock;

// Applies the legacy-block removal and the replacement rules; true when content changed.
bool RewriteGraphicsDefaults(std::string& content, bool capableGpu);

}  // namespace talvoren
