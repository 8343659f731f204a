// Playback stand-in: the local playback program. It reads what the station handed over in
// config/PlaybackDlg.xml (channel count, video standard, display mode) and ends. With
// DVR_PLAYBACK_TRACE set, it appends "argc=N channels=C norm=S mode=M" to that file.
#include <cstdio>
#include <cstdlib>

#include <wx/init.h>

#include "SettingsValue.h"
#include "XmlSettingsFile.h"

int main(int argc, char** argv)
{
    wxInitializer init(argc, argv);
    XmlSettingsFile handOver;
    if (!handOver.Load("config/PlaybackDlg.xml"))
        return 1;
    const int channels = settings_value::Int(handOver, "Channels", "Num", -1);
    const int norm = settings_value::Int(handOver, "Norm", "Type", -1);
    const int mode = settings_value::Int(handOver, "Mode", "Type", -1);
    if (const char* path = std::getenv("DVR_PLAYBACK_TRACE"); path && *path) {
        if (std::FILE* f = std::fopen(path, "a")) {
            std::fprintf(f, "argc=%d channels=%d norm=%d mode=%d\n", argc, channels, norm, mode);
            std::fclose(f);
        }
    }
    return channels < 0 || norm < 0 || mode < 0 ? 1 : 0;
}
