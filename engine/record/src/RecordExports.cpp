/*
 * Checks the arguments of the engine's outer calls and hands them to the recorder of the channel.
 * RecorderTable maps channel numbers to bare recorder pointers, and a channel without one gets
 * KVL_ERR_CHANNEL just like a number out of range. The channel is checked before the pointer
 * arguments, so with both wrong the channel error is returned. The last two calls change
 * engine-wide values and need no channel.
 */
#include "rec/RecordExports.h"

#include "rec/ChannelRecorder.h"
#include "rec/EngineValues.h"

namespace rec {

// A channel out of range is ignored. Storing null takes the recorder out of the table.
void RecorderTable::Set(int channel, ChannelRecorder* recorder) {
    if (channel >= 0 && channel < KVL_MAX_CHANNELS) recorders_[static_cast<size_t>(channel)].store(recorder);
}

ChannelRecorder* RecorderTable::At(int channel) const {
    if (channel < 0 || channel >= KVL_MAX_CHANNELS) return nullptr;
    return recorders_[static_cast<size_t>(channel)].load();
}

namespace recording {

int KvlEnableScheduleRecord(const RecorderTable& table, int channel, int scheduleOn, int manualType) {
    ChannelRecorder* recorder = table.At(channel);
    if (recorder == nullptr) return KVL_ERR_CHANNEL;
    recorder->SetScheduleMode(scheduleOn != 0, manualType);
    return 0;
}

// One type for each hour of the week, 7 * 24 = 168. The size in the parameter is not enforced by
// the language, so the caller must supply the full 168 bytes.
int KvlSetWeekRecordType(const RecorderTable& table, int channel, const uint8_t types[168]) {
    ChannelRecorder* recorder = table.At(channel);
    if (recorder == nullptr) return KVL_ERR_CHANNEL;
    if (types == nullptr) return KVL_ERR_INVALID_ARG;
    recorder->SetWeekTable(types);
    return 0;
}

int KvlSetHolidayRecordType(const RecorderTable& table, int channel, const HolidayRecord days[4]) {
    ChannelRecorder* recorder = table.At(channel);
    if (recorder == nullptr) return KVL_ERR_CHANNEL;
    if (days == nullptr) return KVL_ERR_INVALID_ARG;
    recorder->SetHolidays(days);
    return 0;
}

int KvlGetRecordStatus(const RecorderTable& table, int channel, int* status) {
    ChannelRecorder* recorder = table.At(channel);
    if (recorder == nullptr) return KVL_ERR_CHANNEL;
    if (status == nullptr) return KVL_ERR_INVALID_ARG;
    *status = recorder->GetRecordStatus();
    return 0;
}

// Returns 0 whenever the channel has a recorder. Whether the event was accepted is not reported,
// for example when its type is not this hour's.
int KvlNotifyEventRecord(const RecorderTable& table, int channel, int recordType) {
    ChannelRecorder* recorder = table.At(channel);
    if (recorder == nullptr) return KVL_ERR_CHANNEL;
    recorder->NotifyEvent(recordType);
    return 0;
}

int KvlEnableRecordAudio(const RecorderTable& table, int channel, int on) {
    ChannelRecorder* recorder = table.At(channel);
    if (recorder == nullptr) return KVL_ERR_CHANNEL;
    recorder->EnableAudioRecord(on != 0);
    return 0;
}

int KvlSetVideoFrameRate(const RecorderTable& table, int channel, const int fps[24]) {
    ChannelRecorder* recorder = table.At(channel);
    if (recorder == nullptr) return KVL_ERR_CHANNEL;
    if (fps == nullptr) return KVL_ERR_INVALID_ARG;
    recorder->SetFrameRates(fps);
    return 0;
}

int KvlSetVideoQuality(const RecorderTable& table, int channel, int quality) {
    ChannelRecorder* recorder = table.At(channel);
    if (recorder == nullptr) return KVL_ERR_CHANNEL;
    recorder->SetVideoQuality(quality);
    return 0;
}

// Channels without a recorder are skipped, and with none at all the result is still 0.
int KvlNetSetVideoQuality(const RecorderTable& table, int quality) {
    for (int channel = 0; channel < KVL_MAX_CHANNELS; ++channel) {
        if (ChannelRecorder* recorder = table.At(channel)) recorder->SetNetworkQuality(quality);
    }
    return 0;
}

// Both limits are themselves allowed. A value outside them is refused, not clamped, and the
// earlier setting stays.
int KvlSetRecordPacketLength(int minutes) {
    if (minutes < kMinRecordFileMinutes || minutes > kMaxRecordFileMinutes) return KVL_ERR_RANGE;
    Engine().recordFileMinutes = minutes;
    return 0;
}

int KvlSetPreRecordLength(int seconds) {
    if (seconds < kMinPreRecordSeconds || seconds > kMaxPreRecordSeconds) return KVL_ERR_RANGE;
    Engine().preRecordSeconds = seconds;
    return 0;
}

}  // namespace recording
}  // namespace rec
