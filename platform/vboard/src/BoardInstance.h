#pragma once
#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "Driver.h"
#include "plat/dev/Device.h"
#include "plat/vboard/BoardInterface.h"

namespace plat::vboard {

// One opened virtual board: answers the control calls, owns the shared memory and runs the
// generator thread that publishes pictures and audio while capture is on.
class BoardInstance : public dev::DeviceInstance {
public:
    BoardInstance(int index, const BoardConfig& config);
    ~BoardInstance() override;

    bool Control(uint32_t code, void* buffer, uint32_t size, uint32_t* returned) override;
    uint8_t* SharedBase() override;

private:
    // What a frame buffer holds, so an unchanged picture is only repacked where it moves.
    struct BufferContent {
        bool valid = false;
        bool lost = false;
        bool motion = false;
        Pattern pattern;
    };
    struct ChannelDrawing {
        std::vector<uint8_t> base;  // the card or flat colour, without per-frame parts
        std::vector<uint8_t> work;  // the picture last drawn
        std::vector<uint8_t> packed;  // work in the board's layout, copied into the frame buffers
        bool baseValid = false;
        Pattern basePattern;
        std::array<BufferContent, 4> buffers;
        int lastBuffer = 3;
    };

    void Open(uint32_t* words);
    void Release();
    void SetCapture(bool on);
    void Poll();
    void Generate();
    void PublishFrame();
    void PublishAudio();
    void PublishChannel(int channel, uint32_t frame);

    const int index_;
    const BoardConfig config_;

    std::mutex lifeMutex_;  // open, close and capture switching
    uint8_t* memory_ = nullptr;
    size_t memorySize_ = 0;
    int width_ = 352;
    int height_ = 288;
    int framesPerSecond_ = 25;
    std::vector<ChannelDrawing> drawing_;
    std::vector<uint8_t> noSignalPacked_;
    uint32_t frame_ = 0;
    uint32_t audioBlock_ = 0;
    int lastAudioBuffer_ = 3;
    std::array<uint8_t, kAudioBlockStride> audioDrawing_{};  // drawn here, then copied into the shared block

    std::thread generator_;
    std::mutex pollMutex_;  // guards the fields below
    std::condition_variable pollWake_;
    std::condition_variable generatorWake_;
    bool capturing_ = false;
    uint64_t published_ = 0;
    uint64_t polledUpTo_ = 0;
};

}  // namespace plat::vboard
