#include "render/RenderManager.h"

#include <algorithm>
#include <cstring>

#include "plat/SystemTime.h"
#include "plat/pixels/Align.h"

namespace kvl {

CRenderManager::CRenderManager(CChannelTable& channels, int norm) : channels_(channels), norm_(norm) {
    const size_t luma = static_cast<size_t>(kPictureWidth) * PictureHeightForNorm(norm);
    blackStore_.reset(new uint8_t[luma * 3 / 2 + 256]);
    uint8_t* black = plat::pixels::AlignUp(blackStore_.get(), 256);
    std::memset(black, 0, luma);
    std::memset(black + luma, 128, luma / 2);
    black_ = black;
}

CRenderManager::~CRenderManager() {
    StopRender();
    ExitDisplay();
}

bool CRenderManager::InitDisplay(plat::VideoWindow* window, int videoMode, int cellCount) {
    ExitDisplay();
    CDisplayEngine* engine = videoMode == kVideoModeOverlay ? static_cast<CDisplayEngine*>(&overlay_) : &offscreen_;
    engine->SetDrawCallback(callback_, callbackContext_);
    if (!engine->InitDirectDraw(window, cellCount, kPictureWidth, PictureHeightForNorm(norm_))) {
        engine->ReleaseDirectDraw();
        return false;
    }
    engine_ = engine;
    return true;
}

void CRenderManager::ExitDisplay() {
    if (!engine_) return;
    engine_->ReleaseDirectDraw();
    engine_ = nullptr;
}

bool CRenderManager::SetLayout(int cellCount, const int* cellMap) {
    return engine_ && engine_->SetScreenMode(cellCount, cellMap);
}

void CRenderManager::SetDrawCallback(RvcDrawFn fn, void* context) {
    callback_ = fn;
    callbackContext_ = context;
    if (engine_) engine_->SetDrawCallback(fn, context);
}

namespace {

// A burst is in once no picture came for this long; it is waited for no longer than the cap, so a
// pass still comes about once a camera frame when pictures come without pause.
constexpr uint64_t kBurstQuietMs = 4;
constexpr uint64_t kBurstWaitCapMs = 8;

}  // namespace

void CRenderManager::RenderRound() {
    const uint32_t period = norm_ == kNormNtsc ? 29 : 32;
    SleepUntil(plat::MonotonicMs() + period);
    if (thread_.StopRequested()) return;
    AwaitPictures(period);
    if (thread_.StopRequested()) return;
    DrawFrame();
}

void CRenderManager::AwaitPictures(uint32_t periodMs) {
    PictureNews& news = channels_.News();
    if (news.Count() == picturesSeen_) {
        const uint64_t until = plat::MonotonicMs() + periodMs;
        news.Listen(&thread_.Event());
        for (uint64_t now = plat::MonotonicMs(); news.Count() == picturesSeen_ && now < until && !thread_.StopRequested();
             now = plat::MonotonicMs())
            thread_.Sleep(static_cast<uint32_t>(until - now));
        news.Listen(nullptr);
    }
    const uint64_t start = plat::MonotonicMs();
    for (;;) {
        const uint64_t now = plat::MonotonicMs(), quietAt = news.LastMs() + kBurstQuietMs;
        const uint64_t until = std::min(quietAt, start + kBurstWaitCapMs);
        if (now >= until || thread_.StopRequested()) break;
        thread_.Sleep(static_cast<uint32_t>(until - now));
    }
}

void CRenderManager::SleepUntil(uint64_t deadlineMs) {
    // A wake-up that was not a stop (a publish that raced with the end of listening) sleeps on.
    for (uint64_t now = plat::MonotonicMs(); now < deadlineMs && !thread_.StopRequested(); now = plat::MonotonicMs())
        thread_.Sleep(static_cast<uint32_t>(deadlineMs - now));
}

CRenderManager::TileShown CRenderManager::TileNow(int tile, CDisplayEngine& engine) {
    CDecodeChannel* channel = channels_.GetChannel(engine.TileChannel(tile));
    if (!channel) return {black_, 0};
    plat::ScopedLock guard(channel->PictureLock());
    return {channel->DisplayPicture(), channel->PictureSerial()};
}

void CRenderManager::DrawFrame() {
    CDisplayEngine* engine = engine_;
    if (!engine) return;
    picturesSeen_ = channels_.News().Count();
    int tiles = 0;
    if (!engine->BeginPass(&tiles)) return;
    bool changed = engine->FrameChanged();
    for (int i = 0; i < tiles && !changed; ++i) changed = !(TileNow(i, *engine) == shownTiles_[static_cast<size_t>(i)]);
    uint8_t* pixels = nullptr;
    int32_t pitch = 0;
    if (!changed) {
        engine->SkipFrame();
        return;
    }
    engine->BeginComposing(&pixels, &pitch);
    uint64_t shown = 0;
    for (int i = 0; i < tiles; ++i) {
        TileShown& drawn = shownTiles_[static_cast<size_t>(i)];
        const int index = engine->TileChannel(i);
        CDecodeChannel* channel = channels_.GetChannel(index);
        if (!channel) {
            engine->DrawTile(i, pixels, pitch, black_);
            drawn = {black_, 0};
            continue;
        }
        plat::ScopedLock guard(channel->PictureLock());
        engine->DrawTile(i, pixels, pitch, channel->DisplayPicture());
        drawn = {channel->DisplayPicture(), channel->PictureSerial()};
        if (channel->PictureSerial() != drawnSerial_[static_cast<size_t>(index)]) {
            drawnSerial_[static_cast<size_t>(index)] = channel->PictureSerial();
            ++shown;
        }
    }
    engine->EndComposing();
    if (shown > 0) shownFile_.Store(picturesShown_ += shown);
}

bool CRenderManager::StartRender() { return thread_.Start([this] { RenderRound(); }); }

void CRenderManager::StopRender() { thread_.Stop(); }

void CRenderManager::SetSurfaceLimit(int32_t pixels) {
    overlay_.SetSurfaceLimit(pixels);
    offscreen_.SetSurfaceLimit(pixels);
}

}  // namespace kvl
