/*
 * Enlarges a picture of three-byte pixels and works out the name its file gets. The functions
 * share no state: ResolveFolder gives a folder that FileName can build on, and FreeName turns the
 * result into a name not yet taken.
 */
#include "SnapshotPicture.h"

#include <algorithm>

#include <wx/filename.h>

#include "LogClock.h"

namespace snapshot {

void DoublePicture(const uint8_t* src, int w, int h, uint8_t* dst)
{
    const std::size_t srcStride = std::size_t(w) * 3;
    const std::size_t dstStride = std::size_t(w) * 2 * 3;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = src + y * srcStride;
        // On the last row the row below is the row itself, so nothing is read past the end of src.
        const uint8_t* below = src + std::min(y + 1, h - 1) * srcStride;
        uint8_t* out0 = dst + std::size_t(2 * y) * dstStride;
        uint8_t* out1 = out0 + dstStride;
        for (int x = 0; x < w; ++x) {
            const int xr = std::min(x + 1, w - 1);
            for (int c = 0; c < 3; ++c) {
                // With p 10, right 20, down 30 and diagonal 41 the upper row gets 10 and 15, the
                // lower 20 and 25. The sums are int, so four bytes cannot overflow.
                const int p = row[x * 3 + c];
                const int right = row[xr * 3 + c];
                const int down = below[x * 3 + c];
                const int diagonal = below[xr * 3 + c];
                out0[(2 * x) * 3 + c] = static_cast<uint8_t>(p);
                out0[(2 * x + 1) * 3 + c] = static_cast<uint8_t>((p + right) / 2);
                out1[(2 * x) * 3 + c] = static_cast<uint8_t>((p + down) / 2);
                out1[(2 * x + 1) * 3 + c] = static_cast<uint8_t>((p + right + down + diagonal) / 4);
            }
        }
    }
}

wxString FileName(const wxString& folder, const LogTime& t, const wxString& cameraWord, int channel)
{
    return wxString::Format("%s/%04d_%02d_%02d_%02d_%02d_%02d_%s%d.bmp", folder, t.year, t.month, t.day, t.hour,
                            t.minute, t.second, cameraWord, channel + 1);
}

wxString FreeName(const wxString& file)
{
    if (!wxFileName::Exists(file))
        return file;
    const wxFileName name(file);
    for (int n = 2; n < 10000; ++n) {
        wxFileName candidate(name);
        candidate.SetName(wxString::Format("%s_%d", name.GetName(), n));
        if (!wxFileName::Exists(candidate.GetFullPath()))
            return candidate.GetFullPath();
    }
    return wxString();
}

wxString ResolveFolder(const wxString& configured)
{
    wxString folder = configured;
    folder.Trim(true).Trim(false);
    // The length test keeps a lone "/" from being cut to nothing and so becoming "."; "/snaps//"
    // becomes "/snaps".
    while (folder.length() > 1 && folder.EndsWith("/"))
        folder.RemoveLast();
    return folder.empty() ? wxString(".") : folder;
}

}  // namespace snapshot
