// Removes an installed game's folder once it is proven to be exactly the folder the layout
// assigns, reached without links, with no link inside; built-in games keep settings and saves.
#pragma once

#include <string_view>

#include "catalog/game_package.h"

namespace talvoren {

bool UninstallGame(const GamePackage& entry, std::wstring_view ownerKey);

}  // namespace talvoren
