#pragma once

#include <cstdint>
#include <vector>

#include <wx/string.h>

#include "Recbase.h"
#include "VideoStandard.h"

// The engine calls the settings pages make, one for one with the Kvl exports, so that the pages
// can be tested against a stand-in. RecbaseConfigEngine forwards them to the engine and says each
// failure on standard error, so a page acts on a code only where it has a use for it.
class ConfigEngine {
public:
    virtual ~ConfigEngine() = default;
    virtual int SetVideoFrameRate(int channel, const int fps[24]) = 0;
    virtual int SetVideoQuality(int channel, int quality) = 0;
    virtual int SetVideoMasks(int channel, const VideoMask masks[4]) = 0;
    virtual int EnableChannel(int channel, int enable) = 0;
    virtual int EnableRecordAudio(int channel, int on) = 0;
    virtual int SetColorParam(int channel, int param, int value) = 0;
    virtual int SetAudAmplifier(int channel, int gain) = 0;
    virtual int SetMotionDetect(int channel, const std::vector<int>& blocks, int sensitivity) = 0;
    virtual int SetWeekRecordType(int channel, const uint8_t types[168]) = 0;
    virtual int SetHolidayRecordType(int channel, const HolidayRecord days[4]) = 0;
    virtual int EnableScheduleRecord(int channel, int scheduleOn, int manualType) = 0;
    virtual int GetRecordStatus(int channel, int* status) = 0;
    virtual int EnableDrives(const char* letters, const int* enable, int count) = 0;
    virtual int SetClearDisk(int recycleOn, int wholeDay) = 0;
    virtual int SetRecordPacketLength(int minutes) = 0;
    virtual int SetPreRecordLength(int seconds) = 0;
    virtual int StartAudioPreview() = 0;
    virtual int StopAudioPreview() = 0;
    virtual int NetSetVideoQuality(int quality) = 0;
    virtual int SetWan(int channel, int wan) = 0;
};

// What the pages hand to the rest of the station besides the engine: the live display, the kiosk
// locks and the start-with-the-system entry.
class StationSink {
public:
    virtual ~StationSink() = default;
    virtual void SetChannelName(int /*channel*/, const wxString& /*name*/) {}
    virtual void SetOsdColours(uint32_t /*normalRgb*/, uint32_t /*selectedRgb*/) {}
    virtual void SetLoopInterval(int /*seconds*/) {}
    virtual void RepaintDisplay() {}
    virtual void SetKioskLocks(bool /*ctrlAltDel*/, bool /*taskKeys*/, bool /*taskBar*/) {}
    // The start-with-the-system entry: the program's full path, or empty for none.
    virtual void SetAutoRun(const wxString& /*command*/) {}
};

// What every page needs of the station: channel count, video standard, picture size.
struct ConfigContext {
    int channelCount = 16;
    int videoStandard = KVL_STANDARD_PAL;
    int pictureWidth = KvlPictureSizeOf(KVL_STANDARD_PAL).width;
    int pictureHeight = KvlPictureSizeOf(KVL_STANDARD_PAL).height;
};
