/*
 * Puts a channel check in front of the recording functions of rec::recording. A per-channel call
 * looks up its channel first, returns early if that fails, and then passes the context's recorder
 * table and its own arguments on unchanged. The two length settings belong to no channel and go
 * straight through.
 */
#include "ExportSupport.h"

namespace recording = rec::recording;

// Expects KVL_CHANNEL_OR_RETURN to leave a local named context_ in scope, from which the recorder
// table is taken. The channel object itself is not needed, only the check that comes with it, so
// the void cast keeps the compiler from warning about an unused variable.
#define KVL_RECORDERS_OR_RETURN(channelNumber)                 \
    KVL_CHANNEL_OR_RETURN(channel_##channelNumber, channelNumber); \
    (void)channel_##channelNumber;                             \
    const rec::RecorderTable& recorders = context_->Recorders()

KVL_EXPORT int KvlEnableScheduleRecord(int channel, int scheduleOn, int manualType) {
    KVL_RECORDERS_OR_RETURN(channel);
    return recording::KvlEnableScheduleRecord(recorders, channel, scheduleOn, manualType);
}

KVL_EXPORT int KvlSetWeekRecordType(int channel, const uint8_t types[168]) {
    KVL_RECORDERS_OR_RETURN(channel);
    return recording::KvlSetWeekRecordType(recorders, channel, types);
}

KVL_EXPORT int KvlSetHolidayRecordType(int channel, const HolidayRecord days[4]) {
    KVL_RECORDERS_OR_RETURN(channel);
    return recording::KvlSetHolidayRecordType(recorders, channel, days);
}

KVL_EXPORT int KvlGetRecordStatus(int channel, int* status) {
    KVL_RECORDERS_OR_RETURN(channel);
    return recording::KvlGetRecordStatus(recorders, channel, status);
}

KVL_EXPORT int KvlNotifyEventRecord(int channel, int recordType) {
    KVL_RECORDERS_OR_RETURN(channel);
    return recording::KvlNotifyEventRecord(recorders, channel, recordType);
}

KVL_EXPORT int KvlEnableRecordAudio(int channel, int on) {
    KVL_RECORDERS_OR_RETURN(channel);
    return recording::KvlEnableRecordAudio(recorders, channel, on);
}

KVL_EXPORT int KvlSetVideoFrameRate(int channel, const int fps[24]) {
    KVL_RECORDERS_OR_RETURN(channel);
    return recording::KvlSetVideoFrameRate(recorders, channel, fps);
}

KVL_EXPORT int KvlSetVideoQuality(int channel, int quality) {
    KVL_RECORDERS_OR_RETURN(channel);
    return recording::KvlSetVideoQuality(recorders, channel, quality);
}

// Takes no recorder table, so this call and the next make no context or channel check here.
KVL_EXPORT int KvlSetRecordPacketLength(int minutes) { return recording::KvlSetRecordPacketLength(minutes); }

KVL_EXPORT int KvlSetPreRecordLength(int seconds) { return recording::KvlSetPreRecordLength(seconds); }
