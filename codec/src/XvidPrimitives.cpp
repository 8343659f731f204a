#include "codec/XvidPrimitives.h"

#include <xvid.h>

#include "plat/CpuFeatures.h"

#include <atomic>
#include <mutex>

namespace codec {
namespace {

std::mutex initLock;
std::atomic<bool> ready{false};
alignas(16) uint16_t matrices[64 * 8] = {};

void InitLocked(CpuMode mode) {
    xvid_gbl_init_t init{};
    init.version = XVID_VERSION;
    // A feature mask of 0 (DVR_CPU_FEATURES=0) asks for the plain routines everywhere, so
    // xvidcore's own detection is overruled as well.
    const bool plain = mode == CpuMode::PlainC || plat::CpuFeatures() == 0;
    init.cpu_flags = plain ? XVID_CPU_FORCE : 0;
    xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);
    ready = true;
}

}  // namespace

void InitCodecPrimitives(CpuMode mode) {
    std::lock_guard<std::mutex> guard(initLock);
    InitLocked(mode);
}

bool CodecPrimitivesReady() { return ready; }

void EnsureCodecPrimitives() {
    std::lock_guard<std::mutex> guard(initLock);
    if (!ready) {
        InitLocked(CpuMode::Detect);
    }
}

const uint16_t* QuantMatrices() { return matrices; }

}  // namespace codec
