#pragma once

#include <cstdint>
#include <memory>

class wxWindow;

// Puts the live view's composed frames straight into the panel's X window: one MIT-SHM image
// kept for the frame's size, filled with one copy and put with one request, on a connection of
// its own (the GUI library's stays untouched). Without the shared-memory extension the same
// image goes by a plain put. Used on the GUI thread, from the panel's paint.
class PanelPresenter {
public:
    PanelPresenter();
    ~PanelPresenter();
    PanelPresenter(const PanelPresenter&) = delete;
    PanelPresenter& operator=(const PanelPresenter&) = delete;

    // Binds to the panel's own X window once it is shown; false when the panel has none (not
    // realised yet, or not on an X server), and the caller paints the frame itself.
    bool Bind(wxWindow& panel);

    // Puts width x height 32-bit blue, green, red, x pixels at (x, y) of the window, waiting
    // until the X server has taken them. False when the frame could not be put.
    bool Put(const uint8_t* bgrx, int width, int height, int pitch, int x, int y);

private:
    struct X;
    std::unique_ptr<X> m_x;
    bool m_bindFailed = false;
};
