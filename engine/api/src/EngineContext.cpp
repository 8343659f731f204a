#include "EngineContext.h"

#include "rec/EngineValues.h"
#include "rec/PictureConvert.h"

namespace rec {
namespace {

std::atomic<EngineContext*> currentContext{nullptr};

}  // namespace

EngineContext* Context() { return currentContext.load(std::memory_order_acquire); }

void SetContext(EngineContext* context) { currentContext.store(context, std::memory_order_release); }

EngineContext::EngineContext()
    : boards_(*this), display_(*this, Engine().width, Engine().height) {
    BuildYuvTables();
}

EngineContext::~EngineContext() { Close(); }

bool EngineContext::OpenBoards(int standard, int* boardType, int* boardSubType) {
    if (!boards_.OpenBoards(standard, boardType, boardSubType)) return false;
    StorageSettings settings;
    settings.channelCount = boards_.ChannelCount();
    settings.pictureWidth = Engine().width;
    settings.pictureHeight = Engine().height;
    storage_ = std::make_unique<StorageManager>(
        settings, [this](int code, const void* payload, int length) { log_.Post(code, payload, length); });
    return true;
}

// Stops every worker that could still reach the channels or boards, then frees them; the
// station stops most of them first, and stopping a stopped worker does nothing.
void EngineContext::Close() {
    log_.Stop();
    display_.Release();
    audio_.Release();
    if (storage_) storage_->StopDiskCheck();
    storage_.reset();
    boards_.CloseBoards();
}

void EngineContext::WriteLiveAudio(int channel, const uint8_t* samples, int count) {
    audio_.WriteChannel(channel, samples, static_cast<size_t>(count));
}

}  // namespace rec
