/*
 * Copies a rectangle of the root window into packed 8-bit RGB rows and writes such a picture out
 * as a binary PPM. Each grab opens and closes its own display connection, so calls share no state.
 * When the connection or the capture fails, the caller gets the Picture as default-constructed.
 */
#include "xui/ScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>

namespace xui {
namespace {
// Counts the zero bits below the mask's lowest set bit: 0xff0000 gives 16, 0xff gives 0. The test
// for zero ends the loop on an empty mask.
int Shift(unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}
}  // namespace

Picture Grab(int x, int y, int w, int h, const std::string& display) {
    Picture pic;
    Display* dpy = XOpenDisplay(display.empty() ? nullptr : display.c_str());
    if (!dpy) return pic;
    XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), x, y, w, h, AllPlanes, ZPixmap);
    if (img) {
        pic.w = w;
        pic.h = h;
        pic.rgb.resize(static_cast<size_t>(w) * h * 3);
        int rs = Shift(img->red_mask), gs = Shift(img->green_mask), bs = Shift(img->blue_mask);
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col) {
                unsigned long px = XGetPixel(img, col, row);
                uint8_t* out = &pic.rgb[(static_cast<size_t>(row) * w + col) * 3];
                out[0] = static_cast<uint8_t>((px & img->red_mask) >> rs);
                out[1] = static_cast<uint8_t>((px & img->green_mask) >> gs);
                out[2] = static_cast<uint8_t>((px & img->blue_mask) >> bs);
            }
        XDestroyImage(img);
    }
    XCloseDisplay(dpy);
    return pic;
}

bool Picture::WritePpm(const std::string& path) const {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    bool ok = std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
    // fclose flushes buffered bytes, so its result counts too; it stands first so that the file is
    // closed even after a short write.
    return std::fclose(f) == 0 && ok;
}

}  // namespace xui
