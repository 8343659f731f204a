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

// The pictures of a burst come within a few milliseconds of its first one: a pass looks this long
// after the first, and draws once none came for the quiet time; it waits no longer than the cap,
// so that passes still come about once a camera frame when pictures come without pause.
constexpr uint64_t kBurstSpanMs = 5;
constexpr uint64_t kBurstQuietMs = 1;
constexpr uint64_t kBurstWaitCapMs = 8;

}  // namespace

void CRenderManager::RenderRound() {
    const uint64_t pause = norm_ == kNormNtsc ? 29 : 32;
    const uint64_t due = lastPassMs_ + pause;
    // The first picture after the last pass wakes the thread; without any, a pass comes a pause
    // later than it would (the on-screen display changes without pictures too).
    AwaitPicture(due + pause);
    SleepUntil(due);
    if (thread_.StopRequested()) return;
    AwaitBurst();
    if (thread_.StopRequested()) return;
    lastPassMs_ = plat::MonotonicMs();
    DrawFrame();
}

void CRenderManager::AwaitPicture(uint64_t untilMs) {
    PictureNews& news = channels_.News();
    if (news.Count() != picturesSeen_) return;
    news.Listen(&thread_.Event());
    for (uint64_t now = plat::MonotonicMs(); news.Count() == picturesSeen_ && now < untilMs && !thread_.StopRequested();
         now = plat::MonotonicMs())
        thread_.Sleep(static_cast<uint32_t>(untilMs - now));
    news.Listen(nullptr);
}

void CRenderManager::AwaitBurst() {
    PictureNews& news = channels_.News();
    if (news.Count() == picturesSeen_) return;  // none came: nothing to wait for
    const uint64_t first = plat::MonotonicMs();
    SleepUntil(std::max(news.LastMs(), first - std::min(first, kBurstSpanMs)) + kBurstSpanMs);
    for (;;) {
        const uint64_t now = plat::MonotonicMs();
        const uint64_t until = std::min(news.LastMs() + kBurstQuietMs + 1, first + kBurstWaitCapMs);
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
