#include "EngineContext.h"

#include "rec/EngineValues.h"
#include "plat/pixels/PictureConvert.h"

namespace rec {
namespace {

std::atomic<EngineContext*> currentContext{nullptr};

}  // namespace

EngineContext* Context() { return currentContext.load(std::memory_order_acquire); }

void SetContext(EngineContext* context) { currentContext.store(context, std::memory_order_release); }

EngineContext::EngineContext()
    : boards_(*this), display_(*this, Engine().width, Engine().height) {
    plat::pixels::BuildYuvTables();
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
    for (int c = 0; c < boards_.ChannelCount(); ++c) {
        CaptureChannel* channel = boards_.Channel(c);
        links_.push_back(std::make_unique<ChannelLink>(*channel));
        recorders_.push_back(std::make_unique<ChannelRecorder>(c, *storage_, links_.back().get()));
        recorders_.back()->SetMotionCallback(&motionCallback);
        channel->SetPipeline(recorders_.back().get());
        recorderTable_.Set(c, recorders_.back().get());
    }
    return true;
}

void EngineContext::SetLiveSink(LiveSink* sink) {
    for (auto& recorder : recorders_) recorder->SetLiveSink(sink);
}

// Stops every worker that could still reach the channels or boards, then frees them; the
// station stops most of them first, and stopping a stopped worker does nothing.
void EngineContext::Close() {
    log_.Stop();
    display_.Release();
    audio_.Release();
    // Closing a channel writes out its recording, so storage and recorders go after the channels.
    for (int c = 0; c < boards_.ChannelCount(); ++c) boards_.Channel(c)->Close();
    boards_.StopCapture();
    for (int c = 0; c < boards_.ChannelCount(); ++c) {
        boards_.Channel(c)->SetPipeline(nullptr);
        recorderTable_.Set(c, nullptr);
    }
    recorders_.clear();
    links_.clear();
    if (storage_) storage_->StopDiskCheck();
    storage_.reset();
    boards_.CloseBoards();
}

void EngineContext::WriteLiveAudio(int channel, const uint8_t* samples, int count) {
    audio_.WriteChannel(channel, samples, static_cast<size_t>(count));
}

}  // namespace rec
