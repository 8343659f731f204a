/*
 * Sends an alarm sound to nowhere, to a file or to the sound device, reading the choice from the
 * environment at each call.
 */
#include "AlarmSound.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include <wx/filefn.h>
#include <wx/sound.h>

#include "plat/Sound.h"

namespace {

bool AppendFile(const wxString& from, const std::string& to)
{
    std::ifstream in(from.utf8_string(), std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::app);
    if (!in || !out)
        return false;
    // Inserting a buffer that yields no bytes sets the fail bit, so an empty sound file counts as
    // not played.
    out << in.rdbuf();
    return bool(out);
}

}  // namespace

bool PlayAlarmSound(const wxString& soundFile)
{
    if (!wxFileExists(soundFile))
        return false;
    const char* setting = std::getenv("DVR_ALARM_SOUND");
    const std::string sink = setting ? setting : "";
    if (sink == "none")
        return false;
    // Searching backwards from position 0 tests the prefix alone.
    if (sink.rfind("file:", 0) == 0)
        return AppendFile(soundFile, sink.substr(5));
    // With no sound device the toolkit would report each alarm; the sound layer says it once.
    if (!plat::SoundOutputAvailable())
        return false;
    wxSound sound(soundFile);
    return sound.IsOk() && sound.Play(wxSOUND_ASYNC);
}
