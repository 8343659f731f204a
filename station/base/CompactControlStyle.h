#pragma once

// The station's windows place their controls at fixed positions, in rows about 30 pixels
// apart. The desktop theme's roomy padding makes buttons, fields, lists and spin controls taller
// and wider than those places, so they would be cut off or lie over each other. This installs,
// for the whole process, a style sheet with tight padding, so that every control's natural size
// fits the place the resource gives it. Call once after the GUI library has started; without
// the GTK toolkit in the process it does nothing.
void InstallCompactControlStyle();
