// Writes the X display's root window as a binary PPM (P6): what the operator would see.
// Usage: station_xgrab <file.ppm>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>

// Exits with 2 on a wrong argument count, 1 when the display, the image or the file cannot be
// opened, and 0 once the pixels are through.
int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    // A null name makes Xlib take the display from the DISPLAY environment variable.
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    XImage* image = XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image)
        return 1;
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out)
        return 1;
    std::fprintf(out, "P6\n%d %d\n255\n", image->width, image->height);
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            // The shifts fit 8-bit masks laid out as 0xff0000, 0xff00 and 0xff: pixel 0x123456
            // gives the bytes 0x12, 0x34, 0x56, in the order P6 wants.
            const unsigned char rgb[3] = {static_cast<unsigned char>((p & image->red_mask) >> 16),
                                          static_cast<unsigned char>((p & image->green_mask) >> 8),
                                          static_cast<unsigned char>(p & image->blue_mask)};
            std::fwrite(rgb, 1, 3, out);
        }
    std::fclose(out);
    XDestroyImage(image);
    XCloseDisplay(display);
    return 0;
}
