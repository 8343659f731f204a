/*
 * Builds and tears down the single engine of the process, and answers questions about its boards
 * and picture size. Initialisation resets the engine values, builds context, boards and server,
 * starts the log thread and only then publishes the context, which is what the other exports look
 * for. Release withdraws the context before closing it. A failed initialisation undoes its own
 * steps, so it can be tried again.
 */
#include <cstdio>
#include <memory>

#include "ExportSupport.h"
#include "ServerHolder.h"
#include "codec/XvidPrimitives.h"
#include "plat/MessageBox.h"
#include "plat/vboard/VirtualBoard.h"

namespace {

void ShowInitError(int result) {
    char text[32];
    std::snprintf(text, sizeof text, "error : 0x%08x", static_cast<unsigned>(result));
    plat::ShowMessageBox(text, "DVR");
}

}  // namespace

KVL_EXPORT int KvlInitGlobal(int standard, int* boardType, int* boardSubType) {
    // This runs on every call, even one refused just below for its video standard.
    codec::InitCodecPrimitives();
    if (standard != KVL_STANDARD_NTSC && standard != KVL_STANDARD_PAL) return KVL_ERR_VIDEO_STANDARD;
    // One engine per process: a second initialisation would add its boards to the first.
    if (rec::Context() != nullptr) return KVL_ERR_INIT_BOARDS;
    // The values must be set before the context is built, since its constructor reads the picture
    // width and height from them.
    rec::Engine().Reset();
    rec::Engine().SetStandard(standard);
    plat::vboard::Register();

    // Memory running out anywhere in the building (boards, channels with their encoders and
    // rings, storage, the server) gives KVL_ERR_NO_MEMORY without a message, and nothing stays.
    std::unique_ptr<rec::EngineContext> context;
    // The board types are collected in locals, so the caller's variables stay untouched if the
    // building fails.
    int type = 0, subType = 0;
    const int result = rec::WithoutMemoryFailure(KVL_ERR_NO_MEMORY, [&]() -> int {
        // The pointer lives outside the lambda, so a context whose later steps fail is still there
        // for the clean-up below.
        context = std::make_unique<rec::EngineContext>();
        if (!context->OpenBoards(standard, &type, &subType)) return KVL_ERR_INIT_BOARDS;
        if (!rec::CreateServer(*context)) return KVL_ERR_NET_INIT;
        return 0;
    });
    if (result != 0) {
        if (result != KVL_ERR_NO_MEMORY) ShowInitError(result);
        // The server was created with a reference to the context, so it goes first. Resetting the
        // context then closes its boards, and the engine values go last because the context was
        // built from them.
        rec::DestroyServer();
        context.reset();
        rec::Engine().Reset();
        return result;
    }
    if (boardType != nullptr) *boardType = type;
    if (boardSubType != nullptr) *boardSubType = subType;
    context->boardType = type;
    context->boardSubType = subType;
    // Without its log thread the engine could tell the station of no fault at all.
    if (!context->Log().Start(true)) {
        std::fprintf(stderr, "engine: its log thread cannot start\n");
        rec::DestroyServer();
        context.reset();
        rec::Engine().Reset();
        return KVL_ERR_NO_MEMORY;
    }
    // From here the process-wide pointer owns the engine, until KvlUninitGlobal deletes it.
    // Publishing last means other exports find either no engine or a complete one.
    rec::SetContext(context.release());
    return 0;
}

KVL_EXPORT int KvlUninitGlobal(void) {
    rec::EngineContext* context = rec::Context();
    // Releasing an engine that was never initialised, or is already released, counts as success.
    if (context == nullptr) return 0;
    // The server stops while the channels still exist, but its object is destroyed only after the
    // context, whose channels write out their recordings as they close. The destructor calls Close
    // a second time, which then finds nothing left to free.
    rec::StopServer();
    rec::SetContext(nullptr);
    context->Close();
    delete context;
    rec::DestroyServer();
    rec::Engine().Reset();
    return 0;
}

KVL_EXPORT int KvlStartCapture(void) {
    KVL_CONTEXT_OR_RETURN(context);
    return context->Boards().StartCapture() ? 0 : KVL_ERR_START_CAPTURE;
}

KVL_EXPORT int KvlStopCapture(void) {
    KVL_CONTEXT_OR_RETURN(context);
    context->Boards().StopCapture();
    return 0;
}

KVL_EXPORT int KvlGetVideoSize(int* width, int* height) {
    // The size comes from the engine values, not from the context, so no initialised engine is
    // required.
    if (width == nullptr || height == nullptr) return KVL_ERR_INVALID_ARG;
    *width = rec::Engine().width;
    *height = rec::Engine().height;
    return 0;
}

KVL_EXPORT int KvlGetChannels(int* count) {
    if (count == nullptr) return KVL_ERR_INVALID_ARG;
    *count = rec::Engine().channelCount;
    return 0;
}

KVL_EXPORT int KvlDDnsGetChipDna(BoardIdentity* identity, int boardIndex) {
    KVL_CONTEXT_OR_RETURN(context);
    // Board indexes start at 0, so with two boards only 0 and 1 are accepted.
    if (identity == nullptr || boardIndex < 0 || boardIndex >= context->Boards().BoardCount()) {
        return KVL_ERR_INVALID_ARG;
    }
    *identity = context->Boards().Board(boardIndex)->Identity();
    return 0;
}

// Outputs the boards in use do not have.
KVL_EXPORT int KvlSetTextBkColor(int, int) { return 0; }
// These report success without an engine, so a station that calls them regardless sees no error.
KVL_EXPORT int KvlEnableTvOutChannel(int, int) { return 0; }
KVL_EXPORT int KvlStartTvOut(void) { return 0; }
KVL_EXPORT int KvlStopTvOut(void) { return 0; }
KVL_EXPORT int KvlManualClearDisk(int) { return 0; }

// Unlike the TV output calls above, this one reaches the boards and therefore needs the context.
KVL_EXPORT int KvlSetTvOutInterval(int seconds) {
    KVL_CONTEXT_OR_RETURN(context);
    context->Boards().SetTvOutInterval(seconds);
    return 0;
}
