#pragma once
// Puts 32-bit blue, green, red, x frames straight onto a GTK window through the X server's
// shared memory, on a connection of its own: for paints made on the GUI thread outside a paint
// event. One copy into a segment kept while the size stays and one request; the server says by
// itself when it has read the segment, and only the next fill waits for that word, which has
// normally long arrived. The first put to a window or into a new segment waits for the server's
// answer, so that a server that refuses such puts is found at once.
#include <cstdint>
#include <memory>

class wxWindow;

namespace plat::wx {

class ShmWindowPut {
public:
    ShmWindowPut();
    ~ShmWindowPut();
    ShmWindowPut(const ShmWindowPut&) = delete;
    ShmWindowPut& operator=(const ShmWindowPut&) = delete;

    // False when the window cannot be put to this way (not an X window, no shared memory, a
    // pixel layout of another kind, an error of the server); the caller then paints otherwise.
    // After such a failure every later call returns false at once.
    bool Put(wxWindow& window, const uint8_t* bgrx, int width, int height, int pitch, int x, int y);

private:
    struct X;
    std::unique_ptr<X> x_;
    // Says once why frames go by the toolkit from now on, and never tries again.
    void GiveUp(const char* why);
    bool unusable_ = false;
};

}  // namespace plat::wx
