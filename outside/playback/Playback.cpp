// Playback stand-in: the local playback program. It reads what the station handed over in
// config/PlaybackDlg.xml (channel count, video standard, display mode) and ends. With
// DVR_PLAYBACK_TRACE set, it appends "argc=N channels=C norm=S mode=M" to that file.
// Like the real program it shares only the file with the station: it reads the XML itself.
#include <cstdio>
#include <cstdlib>

#include <wx/filefn.h>
#include <wx/init.h>
#include <wx/xml/xml.h>

namespace {

// The number in attribute key of the root's first child element named section, or -1.
long ReadNumber(const wxXmlDocument& handOver, const wxString& section, const wxString& key)
{
    for (const wxXmlNode* node = handOver.GetRoot()->GetChildren(); node; node = node->GetNext()) {
        if (node->GetType() != wxXML_ELEMENT_NODE || node->GetName() != section)
            continue;
        long value = -1;
        return node->GetAttribute(key).ToLong(&value) ? value : -1;
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    wxInitializer init(argc, argv);
    wxXmlDocument handOver;
    if (!wxFileExists("config/PlaybackDlg.xml") || !handOver.Load("config/PlaybackDlg.xml") || !handOver.GetRoot())
        return 1;
    const long channels = ReadNumber(handOver, "Channels", "Num");
    const long norm = ReadNumber(handOver, "Norm", "Type");
    const long mode = ReadNumber(handOver, "Mode", "Type");
    if (const char* path = std::getenv("DVR_PLAYBACK_TRACE"); path && *path) {
        if (std::FILE* f = std::fopen(path, "a")) {
            std::fprintf(f, "argc=%d channels=%ld norm=%ld mode=%ld\n", argc, channels, norm, mode);
            std::fclose(f);
        }
    }
    return channels < 0 || norm < 0 || mode < 0 ? 1 : 0;
}
