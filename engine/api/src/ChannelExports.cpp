/*
 * Exports that act on one capture channel by number. KVL_CHANNEL_OR_RETURN first checks the range
 * and finds the channel, so a bad number or an engine that is not initialised gives
 * KVL_ERR_CHANNEL before other arguments are looked at. The call then goes to the CaptureChannel,
 * and the WAN setting also selects which stream the network server sends live.
 */
#include "ExportSupport.h"
#include "ServerHolder.h"

namespace {

// Viewers of a channel with the network sub-stream get that stream, the others the main one.
void ChooseLiveStream(int channel, bool wan) {
    // Without a server there are no viewers to switch, and the call does nothing.
    if (rec::NetServer* server = rec::Server()) {
        server->SetLiveStream(channel, wan ? rec::LiveStream::Network : rec::LiveStream::Main);
    }
}

}  // namespace

// KvlSetVideoMasks casts between these two types. The assertion covers their size only, so the
// fields must also be kept in the same order and of the same types.
static_assert(sizeof(VideoMask) == sizeof(rec::VideoMask));

// The live stream is chosen before the channel opens. Close runs here only when memory runs out;
// if Open returns false, its failure goes straight back as the error code.
KVL_EXPORT int KvlOpenChannel(int channel, int wan) {
    KVL_CHANNEL_OR_RETURN(target, channel);
    return rec::WithoutMemoryFailure(
        KVL_ERR_OPEN_CHANNEL,
        [&]() -> int {
            ChooseLiveStream(channel, wan != 0);
            return target->Open(wan != 0) ? 0 : KVL_ERR_OPEN_CHANNEL;
        },
        [&] { target->Close(); });
}

KVL_EXPORT int KvlCloseChannel(int channel) {
    KVL_CHANNEL_OR_RETURN(target, channel);
    target->Close();
    return 0;
}

KVL_EXPORT int KvlEnableChannel(int channel, int enable) {
    KVL_CHANNEL_OR_RETURN(target, channel);
    target->Enable(enable != 0);
    return 0;
}

KVL_EXPORT int KvlSetWan(int channel, int wan) {
    KVL_CHANNEL_OR_RETURN(target, channel);
    target->SetWan(wan != 0);
    ChooseLiveStream(channel, wan != 0);
    return 0;
}

KVL_EXPORT int KvlSetColorParam(int channel, int param, int value) {
    KVL_CHANNEL_OR_RETURN(target, channel);
    if (param < KVL_COLOR_BRIGHTNESS || param > KVL_COLOR_HUE) return KVL_ERR_COLOR_PARAM;
    target->SetColor(param, value);
    return 0;
}

// The engine keeps no colour values, so there is nothing to report.
KVL_EXPORT int KvlGetColorParam(int channel, int param, int* /*value*/) {
    KVL_CHANNEL_OR_RETURN(target, channel);
    (void)target;
    if (param < KVL_COLOR_BRIGHTNESS || param > KVL_COLOR_HUE) return KVL_ERR_COLOR_PARAM;
    return 0;
}

KVL_EXPORT int KvlSetAudAmplifier(int channel, int gain) {
    KVL_CHANNEL_OR_RETURN(target, channel);
    target->SetAudioGain(gain);
    return 0;
}

KVL_EXPORT int KvlSetVideoMasks(int channel, const VideoMask masks[4]) {
    KVL_CHANNEL_OR_RETURN(target, channel);
    if (masks == nullptr) return KVL_ERR_INVALID_ARG;
    target->SetMasks(reinterpret_cast<const rec::VideoMask*>(masks));
    return 0;
}

// No length comes with the mask, so the caller must supply as many ints as SetMotion reads.
KVL_EXPORT int KvlSetMotionDetect(int channel, const int* macroblockMask, int sensitivity) {
    KVL_CHANNEL_OR_RETURN(target, channel);
    if (macroblockMask == nullptr) return KVL_ERR_INVALID_ARG;
    target->SetMotion(macroblockMask, sensitivity);
    return 0;
}

// The buffer's size is not passed either; it must have room for all that CopyYuv writes.
KVL_EXPORT int KvlGetYUVData(int channel, uint8_t* buffer) {
    KVL_CHANNEL_OR_RETURN(target, channel);
    if (buffer == nullptr) return KVL_ERR_INVALID_ARG;
    target->CopyYuv(buffer);
    return 0;
}

KVL_EXPORT int KvlGetRGBData(int channel, uint8_t* buffer) {
    KVL_CHANNEL_OR_RETURN(target, channel);
    if (buffer == nullptr) return KVL_ERR_INVALID_ARG;
    target->CopyRgb(buffer);
    return 0;
}
