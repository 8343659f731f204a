#include "codec/XvidPrimitives.h"

#include <xvid.h>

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
    init.cpu_flags = mode == CpuMode::PlainC ? XVID_CPU_FORCE : 0;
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
