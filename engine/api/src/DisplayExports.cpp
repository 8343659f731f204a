/*
 * Controls the preview window and live sound through the context's DisplayManager and
 * AudioPreview. The display is set up before the sound and released after it. Exports that may
 * allocate run inside WithoutMemoryFailure, which turns exhausted memory into the export's error
 * code, with an undo step where something has to be taken back.
 */
#include "ExportSupport.h"

KVL_EXPORT int KvlInitDisplay(HWND window, int displayMode) {
    KVL_CONTEXT_OR_RETURN(context);
    return rec::WithoutMemoryFailure(
        KVL_ERR_INIT_DISPLAY,
        [&]() -> int {
            // A display that fails to initialise ends the export before the sound is touched.
            if (!context->Display().Init(window, displayMode)) return KVL_ERR_INIT_DISPLAY;
            context->Audio().Init();  // live audio is optional: a missing sound device is no error here
            return 0;
        },
        [&] {
            // This runs only when memory runs out, and releases in the reverse order of the
            // set-up.
            context->Audio().Release();
            context->Display().Release();
        });
}

KVL_EXPORT int KvlUninitDisplay(void) {
    KVL_CONTEXT_OR_RETURN(context);
    context->Audio().Release();
    context->Display().Release();
    return 0;
}

KVL_EXPORT int KvlPauseDisplay(void) {
    KVL_CONTEXT_OR_RETURN(context);
    context->Display().Pause();
    return 0;
}

KVL_EXPORT int KvlRestoreDisplay(void) {
    KVL_CONTEXT_OR_RETURN(context);
    context->Display().Restore();
    // Refresh comes after Restore, once the display is no longer paused.
    context->Display().Refresh();
    return 0;
}

// The rectangle is not used: the video always fills the window.
KVL_EXPORT int KvlSetVideoPreview(int, int, int, int, COLORREF colourKey) {
    KVL_CONTEXT_OR_RETURN(context);
    return context->Display().SetColourKey(colourKey) ? 0 : KVL_ERR_SET_PREVIEW;
}

KVL_EXPORT int KvlSetScreenMode(int split, const int* tileChannels) {
    KVL_CONTEXT_OR_RETURN(context);
    // The boards are re-armed and every tile redrawn also when the layout is refused.
    const bool accepted = context->Display().SetScreenMode(split, tileChannels);
    // The null check waits until after SetScreenMode because that call has effects the station
    // relies on even with no tile list; only the returned code differs.
    if (tileChannels == nullptr) return KVL_ERR_INVALID_ARG;
    return accepted ? 0 : KVL_ERR_SET_SCREEN_MODE;
}

KVL_EXPORT int KvlStartVideoPreview(void) {
    KVL_CONTEXT_OR_RETURN(context);
    return rec::WithoutMemoryFailure(KVL_ERR_START_PREVIEW, [&]() -> int {
        if (!context->Display().Start(true)) return KVL_ERR_START_PREVIEW;
        // Priorities are raised only once the display has started; a failed start leaves them as
        // they were.
        context->Boards().SetLivePriorities();
        context->Display().SetPriority(plat::ThreadPriority::TimeCritical);
        return 0;
    });
}

KVL_EXPORT int KvlStopVideoPreview(void) {
    KVL_CONTEXT_OR_RETURN(context);
    context->Display().Stop();
    return 0;
}

KVL_EXPORT int KvlSetNoVideoImage(const uint8_t* noSignal, const uint8_t* noChannel) {
    // Both pictures are required, so one of them cannot be replaced alone.
    if (noSignal == nullptr || noChannel == nullptr) return KVL_ERR_INVALID_ARG;
    KVL_CONTEXT_OR_RETURN(context);
    context->Display().SetNoVideoImages(noSignal, noChannel);
    return 0;
}

KVL_EXPORT int KvlStartAudioPreview(void) {
    KVL_CONTEXT_OR_RETURN(context);
    // If memory runs out while starting, Stop takes back whatever part of playback was set up. A
    // plain false from Play gives the same error code without that step.
    return rec::WithoutMemoryFailure(
        KVL_ERR_START_PREVIEW, [&]() -> int { return context->Audio().Play() ? 0 : KVL_ERR_START_PREVIEW; },
        [&] { context->Audio().Stop(); });
}

KVL_EXPORT int KvlStopAudioPreview(void) {
    KVL_CONTEXT_OR_RETURN(context);
    context->Audio().Stop();
    return 0;
}

KVL_EXPORT int KvlSetCurrentAudioChannel(int channel) {
    KVL_CHANNEL_OR_RETURN(target, channel);
    // context_ is declared by KVL_CHANNEL_OR_RETURN, which has already checked that it is not
    // null.
    context_->Audio().SetChannel(target->Number());
    return 0;
}
