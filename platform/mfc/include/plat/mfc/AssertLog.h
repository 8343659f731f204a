#pragma once

namespace plat::mfc {

// A failed check inside the GUI library (or a wxASSERT of our own) is written to standard error
// as one line "<program>: GUI library check failed at FILE:LINE in FUNCTION: CONDITION (MESSAGE)"
// and the program goes on. The library's own handling would show a window whose Stop button ends
// the process on the spot, in front of an operator or a remote user. A place that fails again and
// again is reported for its first few failures, then once more with a note that it goes quiet.
// Call once, early; `program` must outlive the process's GUI library.
void LogGuiAssertions(const char* program);

}  // namespace plat::mfc
