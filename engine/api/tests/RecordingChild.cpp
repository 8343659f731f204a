// A station stand-in that records every channel of a virtual board into <folder>/C until it
// is killed: the crash tests start it, kill it with SIGKILL mid-recording and look at what it
// left behind. recording_child <folder> [channels, 4 unless given]
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "Recbase.h"
#include "plat/fs/DriveMap.h"
#include "plat/vboard/VirtualBoard.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) return 2;
    const std::string folder = argv[1];
    setenv("DVR_AUDIO_SINK", "none", 1);
    plat::fs::SetWorkingFolder(folder);
    plat::fs::SetDriveMap({{'C', {folder + "/C", std::nullopt}}});
    plat::vboard::DriverConfig config;
    plat::vboard::BoardConfig board;
    board.type = 1;
    board.subType = 2;
    board.channels = argc == 3 ? std::atoi(argv[2]) : 4;
    config.boards = {board};
    if (!plat::vboard::Configure(config)) return 3;
    int type = 0, subType = 0, channels = 0;
    if (KvlInitGlobal(KVL_STANDARD_PAL, &type, &subType) != 0 || KvlGetChannels(&channels) != 0) return 4;
    const int on = 1;
    if (KvlEnableDrives("C", &on, 1) != 0 || KvlStartCapture() != 0) return 5;
    int rates[24];
    std::fill(rates, rates + 24, 25);
    for (int c = 0; c < channels; ++c) {
        if (KvlSetVideoFrameRate(c, rates) != 0 || KvlEnableScheduleRecord(c, 0, KVL_RECORD_NORMAL) != 0 ||
            KvlEnableChannel(c, 1) != 0 || KvlOpenChannel(c, 0) != 0) {
            return 6;
        }
    }
    for (;;) pause();
}
