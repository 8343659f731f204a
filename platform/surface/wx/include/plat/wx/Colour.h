#pragma once
#include <wx/colour.h>

#include "plat/Geometry.h"

namespace plat::wx {

// The GUI library's colour of a platform colour reference.
inline wxColour ColourOf(ColorRef c) { return wxColour(RedOf(c), GreenOf(c), BlueOf(c)); }

}  // namespace plat::wx
