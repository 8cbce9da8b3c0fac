// The colour the test game fills its window with, so that tests and pictures can tell its
// window from an empty one.
#pragma once

#include <windows.h>

namespace talvoren {

inline constexpr COLORREF gameSceneColour = RGB(24, 64, 84);

}  // namespace talvoren
