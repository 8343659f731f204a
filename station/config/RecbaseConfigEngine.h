/*
 * Implements the pages' engine interface on top of the Kvl exports. Each override passes its
 * arguments on in the same order, gives the export's name and result code to Said, and returns
 * that code unchanged. The object holds no state of its own, so the order in which calls must come
 * is set by the engine and the pages.
 */
#pragma once

#include "ConfigEngine.h"
#include "EngineCall.h"

// The pages' engine calls, forwarded to the Recbase exports as they are; a failed one is said
// once on standard error (engine_call), so a page with no other use for a code may let it go.
class RecbaseConfigEngine : public ConfigEngine {
public:
    // An array parameter is only a pointer in C++, so the compiler does not check the 24; the
    // caller must supply one entry per hour.
    int SetVideoFrameRate(int c, const int fps[24]) override {
        return Said("KvlSetVideoFrameRate", KvlSetVideoFrameRate(c, fps));
    }
    int SetVideoQuality(int c, int q) override { return Said("KvlSetVideoQuality", KvlSetVideoQuality(c, q)); }
    int SetVideoMasks(int c, const VideoMask m[4]) override { return Said("KvlSetVideoMasks", KvlSetVideoMasks(c, m)); }
    int EnableChannel(int c, int e) override { return Said("KvlEnableChannel", KvlEnableChannel(c, e)); }
    int EnableRecordAudio(int c, int on) override { return Said("KvlEnableRecordAudio", KvlEnableRecordAudio(c, on)); }
    int SetColorParam(int c, int p, int v) override { return Said("KvlSetColorParam", KvlSetColorParam(c, p, v)); }
    int SetAudAmplifier(int c, int g) override { return Said("KvlSetAudAmplifier", KvlSetAudAmplifier(c, g)); }
    int SetMotionDetect(int c, const std::vector<int>& b, int s) override {
        // Only the pointer is passed on, without a length, so the vector must already hold one
        // entry per block of the picture. MotionModel sizes it with BlockCount().
        return Said("KvlSetMotionDetect", KvlSetMotionDetect(c, b.data(), s));
    }
    int SetWeekRecordType(int c, const uint8_t t[168]) override {
        // The 168 entries are 7 days of 24 hours, laid out by RecordScheduleModel as day * 24 +
        // hour.
        return Said("KvlSetWeekRecordType", KvlSetWeekRecordType(c, t));
    }
    int SetHolidayRecordType(int c, const HolidayRecord d[4]) override {
        return Said("KvlSetHolidayRecordType", KvlSetHolidayRecordType(c, d));
    }
    int EnableScheduleRecord(int c, int on, int manual) override {
        return Said("KvlEnableScheduleRecord", KvlEnableScheduleRecord(c, on, manual));
    }
    int GetRecordStatus(int c, int* status) override {
        return Said("KvlGetRecordStatus", KvlGetRecordStatus(c, status));
    }
    int EnableDrives(const char* l, const int* e, int n) override {
        return Said("KvlEnableDrives", KvlEnableDrives(l, e, n));
    }
    int SetClearDisk(int on, int whole) override { return Said("KvlSetClearDisk", KvlSetClearDisk(on, whole)); }
    int SetRecordPacketLength(int m) override { return Said("KvlSetRecordPacketLength", KvlSetRecordPacketLength(m)); }
    int SetPreRecordLength(int s) override { return Said("KvlSetPreRecordLength", KvlSetPreRecordLength(s)); }
    int StartAudioPreview() override { return Said("KvlStartAudioPreview", KvlStartAudioPreview()); }
    int StopAudioPreview() override { return Said("KvlStopAudioPreview", KvlStopAudioPreview()); }
    int NetSetVideoQuality(int q) override { return Said("KvlNetSetVideoQuality", KvlNetSetVideoQuality(q)); }
    int SetWan(int c, int w) override { return Said("KvlSetWan", KvlSetWan(c, w)); }

private:
    static int Said(const char* exportName, int code)
    {
        // The result of Succeeded is not needed here, as the call is made for its message; the
        // caller judges the code itself.
        engine_call::Succeeded(exportName, code);
        return code;
    }
};
