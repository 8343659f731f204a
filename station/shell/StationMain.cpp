// The station program's entry point. --help is answered here, before the GUI library starts,
// so it works with no display.
#include <cstdio>
#include <cstring>

#include "StationApp.h"

// The NO_MAIN form makes VORIMApp known to the library without defining main, which leaves room
// for the main below to answer first.
wxIMPLEMENT_APP_NO_MAIN(VORIMApp);

namespace {

// Printed with fputs, not as a printf format, so a percent sign needs no doubling here. The
// literals join into one string, and each line must bring its own newline.
constexpr const char* kUsage =
    "Usage: station [--work-folder=DIR]\n"
    "\n"
    "The operator's full-screen program of the video recorder: live view, recording,\n"
    "configuration, PTZ cameras and the alarm controller, event log.\n"
    "\n"
    "Options:\n"
    "  --work-folder=DIR  run in DIR, which holds config/, skin/, QELT, Log/, INDEX/ and the\n"
    "                     drive folders (default: the program's folder)\n"
    "  --help             show this text and exit\n"
    "\n"
    "Settings read from the environment (see the README for all of them):\n"
    "  DVR_VBOARD         the virtual capture boards (default: one board of 16 PAL channels)\n"
    "  DVR_DRIVES         recording drives, C=/path;D=/other (else drives.conf, else ./drives/C)\n"
    "  DVR_AUDIO_SINK     live audio to alsa (default), file:PATH or none\n"
    "  DVR_SERIAL_DIR     folder whose entries COM1, COM2, ... are the serial ports\n"
    "  DVR_DDNS_HOST      the dynamic-DNS service's host (default 127.0.0.1)\n"
    "  DVR_NO_MSGBOX      1 shows message boxes on standard error only\n";

// Arguments are compared whole and from index 1, past the program's name. Help wins wherever it
// stands: "--work-folder=/x -h" prints the usage and starts nothing.
bool AsksForHelp(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h"))
            return true;
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (AsksForHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // wxEntry creates the VORIMApp and calls OnInit, then OnRun if that succeeded; OnRun's result
    // becomes the exit status.
    return wxEntry(argc, argv);
}
