#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include <wx/dc.h>
#include <wx/font.h>

namespace plat::wx {

// Text drawn once into a small image of its own and painted from there on later paints. The
// live view draws the same names in every frame, and laying text out costs far more than
// painting a small image. On GTK 3 a stamp is a cairo image with alpha drawn through the same
// cairo text path a device context uses; other ports draw the text each time.
class TextStamps {
public:
    TextStamps() = default;
    TextStamps(const TextStamps&) = delete;
    TextStamps& operator=(const TextStamps&) = delete;
    ~TextStamps();

    // Draws UTF-8 text with its top-left corner at (x, y) in the device context's font and the
    // given colour (0xRRGGBB), over a filled background of its own extent when one is given.
    void Draw(wxDC& dc, const std::string& text, uint32_t colour, std::optional<uint32_t> background, int x, int y);

private:
    struct Stamp {
        void* surface = nullptr;  // cairo_surface_t
        int width = 0, height = 0;
    };
    using Key = std::tuple<std::string, uint32_t, int64_t>;  // text, colour, background or -1

    const Stamp* StampFor(wxDC& dc, const std::string& text, uint32_t colour, std::optional<uint32_t> background);
    void Clear();

    // Names change seldom; a cache that outgrows this starts again.
    static constexpr size_t kMaxStamps = 256;
    std::map<Key, Stamp> stamps_;
    wxFont font_;  // the font the stamps were drawn in
};

}  // namespace plat::wx
