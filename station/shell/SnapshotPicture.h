#pragma once

#include <cstdint>
#include <vector>

#include <wx/string.h>

struct LogTime;

// Snapshots: the selected channel's picture doubled in both directions and written as BMP.
namespace snapshot {

// The largest doubled picture (PAL): 704 x 576 pixels of three bytes.
constexpr int kMaxDoubledWidth = 704;
constexpr int kMaxDoubledHeight = 576;
constexpr std::size_t kBufferBytes = std::size_t(kMaxDoubledWidth) * kMaxDoubledHeight * 3;

// Doubles a w x h picture of three-byte pixels into 2w x 2h: each source pixel, then the means
// with its right, lower and diagonal neighbours (integer division, per byte). Neighbours past
// the last column or row are the edge pixel itself, so no read leaves the picture and a uniform
// picture doubles to the same colour everywhere. dst holds at least 2w x 2h x 3 bytes.
void DoublePicture(const uint8_t* src, int w, int h, uint8_t* dst);

// "<folder>/2009_03_05_14_22_07_Camera3.bmp": the save time, the (translated) word for camera
// and the channel from 1.
wxString FileName(const wxString& folder, const LogTime& time, const wxString& cameraWord, int channel);

// The name itself when no file has it, else the first free of name_2.bmp, name_3.bmp ...: two
// snapshots of a channel in one second keep both pictures. Empty when none is free.
wxString FreeName(const wxString& file);

// The folder snapshots go to: the configured one, or the working folder when none is set
// (never the file-system root).
wxString ResolveFolder(const wxString& configured);

}  // namespace snapshot
