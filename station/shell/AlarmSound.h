#pragma once

#include <wx/string.h>

// Plays the motion alarm's sound file once, without waiting. Where it goes is the setting
// DVR_ALARM_SOUND: unset or "system" for the sound system, "file:PATH" appends the sound file's
// bytes to PATH (to check what was played), "none" plays nothing. False when nothing was played.
bool PlayAlarmSound(const wxString& soundFile);
