#pragma once
#include <cstdint>

// Builders of the three header blocks and the movi head of a new record file.
namespace rec::avi {

// header points at kHeaderSize bytes, which are filled completely.
void BuildHeaders(uint8_t* header, uint32_t handler, uint32_t compression, int width, int height, uint32_t frameRate);
// The rate fields: frames per second (at least 1) and microseconds per frame.
void SetFrameRate(uint8_t* header, uint32_t frameRate);
// The fields known only at close.
void SetFinalSizes(uint8_t* header, uint32_t riffSize, uint32_t videoChunks, uint32_t audioBytes, uint32_t moviBytes);

}  // namespace rec::avi
