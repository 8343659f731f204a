#pragma once

// Starts the GUI library once for a test program, loading the station's merged layout resource
// when one is named. False without a display (the tests then skip themselves) or when the
// resource cannot be read.
bool StartTestGui(const char* programName, const char* resourceFile = nullptr);
