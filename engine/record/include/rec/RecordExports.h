#pragma once
// The recording exports, one call each on the channel's recorder; the engine's public Kvl
// functions forward to these with the engine's recorder table. Return 0 or a KVL_ERR_ code.
//
//   KvlEnableScheduleRecord(ch, on, type) -> ChannelRecorder::SetScheduleMode(on != 0, type)
//   KvlSetWeekRecordType(ch, types)       -> ChannelRecorder::SetWeekTable(types)
//   KvlSetHolidayRecordType(ch, days)     -> ChannelRecorder::SetHolidays(days)
//   KvlGetRecordStatus(ch, &status)       -> status = ChannelRecorder::GetRecordStatus()
//   KvlNotifyEventRecord(ch, type)        -> ChannelRecorder::NotifyEvent(type)
//   KvlEnableRecordAudio(ch, on)          -> ChannelRecorder::EnableAudioRecord(on != 0)
//   KvlSetVideoFrameRate(ch, fps)         -> ChannelRecorder::SetFrameRates(fps)
//   KvlSetVideoQuality(ch, quality)       -> ChannelRecorder::SetVideoQuality(quality)
//   KvlNetSetVideoQuality(quality)        -> ChannelRecorder::SetNetworkQuality(quality), every channel
//   KvlSetRecordPacketLength(minutes)     -> Engine().recordFileMinutes (5..30)
//   KvlSetPreRecordLength(seconds)        -> Engine().preRecordSeconds (3..5)
#include <array>
#include <atomic>
#include <cstdint>

#include "Recbase.h"

namespace rec {

class ChannelRecorder;

// The engine's recorders by channel number; filled by the integrator as channels are built.
class RecorderTable {
public:
    void Set(int channel, ChannelRecorder* recorder);
    // Null for a channel out of range or without a recorder.
    ChannelRecorder* At(int channel) const;

private:
    std::array<std::atomic<ChannelRecorder*>, KVL_MAX_CHANNELS> recorders_{};
};

namespace recording {

constexpr int kMinRecordFileMinutes = 5;
constexpr int kMaxRecordFileMinutes = 30;
constexpr int kMinPreRecordSeconds = 3;
constexpr int kMaxPreRecordSeconds = 5;

int KvlEnableScheduleRecord(const RecorderTable& table, int channel, int scheduleOn, int manualType);
int KvlSetWeekRecordType(const RecorderTable& table, int channel, const uint8_t types[168]);
int KvlSetHolidayRecordType(const RecorderTable& table, int channel, const HolidayRecord days[4]);
int KvlGetRecordStatus(const RecorderTable& table, int channel, int* status);
int KvlNotifyEventRecord(const RecorderTable& table, int channel, int recordType);
int KvlEnableRecordAudio(const RecorderTable& table, int channel, int on);
int KvlSetVideoFrameRate(const RecorderTable& table, int channel, const int fps[24]);
int KvlSetVideoQuality(const RecorderTable& table, int channel, int quality);
int KvlNetSetVideoQuality(const RecorderTable& table, int quality);
int KvlSetRecordPacketLength(int minutes);
int KvlSetPreRecordLength(int seconds);

}  // namespace recording
}  // namespace rec
