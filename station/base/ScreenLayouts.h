#pragma once

#include <array>

// The live view's screen layouts, by index: how many cells each one shows. The one list behind
// the display grid, the layout buttons, the layout menu and the layout record's button places.
namespace screen_layouts {

inline constexpr std::array<int, 5> kCells = {1, 4, 9, 16, 25};
inline constexpr int kCount = static_cast<int>(kCells.size());

}  // namespace screen_layouts
