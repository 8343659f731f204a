#pragma once

#include "ConfigEngine.h"

// The pages' engine calls, forwarded to the Recbase exports as they are.
class RecbaseConfigEngine : public ConfigEngine {
public:
    int SetVideoFrameRate(int c, const int fps[24]) override { return KvlSetVideoFrameRate(c, fps); }
    int SetVideoQuality(int c, int q) override { return KvlSetVideoQuality(c, q); }
    int SetVideoMasks(int c, const VideoMask m[4]) override { return KvlSetVideoMasks(c, m); }
    int EnableChannel(int c, int e) override { return KvlEnableChannel(c, e); }
    int EnableRecordAudio(int c, int on) override { return KvlEnableRecordAudio(c, on); }
    int SetColorParam(int c, int p, int v) override { return KvlSetColorParam(c, p, v); }
    int SetAudAmplifier(int c, int g) override { return KvlSetAudAmplifier(c, g); }
    int SetMotionDetect(int c, const std::vector<int>& b, int s) override { return KvlSetMotionDetect(c, b.data(), s); }
    int SetWeekRecordType(int c, const uint8_t t[168]) override { return KvlSetWeekRecordType(c, t); }
    int SetHolidayRecordType(int c, const HolidayRecord d[4]) override { return KvlSetHolidayRecordType(c, d); }
    int EnableScheduleRecord(int c, int on, int manual) override { return KvlEnableScheduleRecord(c, on, manual); }
    int GetRecordStatus(int c, int* status) override { return KvlGetRecordStatus(c, status); }
    int EnableDrives(const char* l, const int* e, int n) override { return KvlEnableDrives(l, e, n); }
    int SetClearDisk(int on, int whole) override { return KvlSetClearDisk(on, whole); }
    int SetRecordPacketLength(int m) override { return KvlSetRecordPacketLength(m); }
    int SetPreRecordLength(int s) override { return KvlSetPreRecordLength(s); }
    int StartAudioPreview() override { return KvlStartAudioPreview(); }
    int StopAudioPreview() override { return KvlStopAudioPreview(); }
    int NetSetVideoQuality(int q) override { return KvlNetSetVideoQuality(q); }
    int SetWan(int c, int w) override { return KvlSetWan(c, w); }
};
