#include "render/RenderManager.h"

#include <cstring>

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

void CRenderManager::RenderRound() {
    thread_.Sleep(norm_ == kNormNtsc ? 29 : 32);
    if (thread_.StopRequested()) return;
    DrawFrame();
}

void CRenderManager::DrawFrame() {
    CDisplayEngine* engine = engine_;
    if (!engine) return;
    uint8_t* pixels = nullptr;
    int32_t pitch = 0;
    int tiles = 0;
    if (!engine->BeginComposing(&pixels, &pitch, &tiles)) return;
    uint64_t shown = 0;
    for (int i = 0; i < tiles; ++i) {
        const int index = engine->TileChannel(i);
        CDecodeChannel* channel = channels_.GetChannel(index);
        if (!channel) {
            engine->DrawTile(i, pixels, pitch, black_);
            continue;
        }
        plat::ScopedLock guard(channel->PictureLock());
        engine->DrawTile(i, pixels, pitch, channel->DisplayPicture());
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
