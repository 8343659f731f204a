#pragma once
// Pointer and key input sent through the X server with the XTest extension, as a user's would.
#include <string>

#include "xui/UiMap.h"

typedef struct _XDisplay Display;

namespace xui {

class XInput {
public:
    explicit XInput(const std::string& display = "");  // empty: $DISPLAY
    ~XInput();
    XInput(const XInput&) = delete;
    XInput& operator=(const XInput&) = delete;

    bool Ok() const { return dpy_ != nullptr; }
    void MoveTo(int x, int y);
    void Click(int x, int y, int button = 1);
    // A button held down where the pointer is, and let go: for a press held while the test
    // checks what the press did.
    void ButtonDown(int button = 1);
    void ButtonUp(int button = 1);
    void DoubleClick(int x, int y, int button = 1);
    void ClickCentre(const Control& c, int button = 1) { Click(c.CentreX(), c.CentreY(), button); }
    // X keysym names joined by '+', e.g. "Escape", "Return", "shift+Tab", "ctrl+a".
    void Key(const std::string& chord);
    // Printable ASCII, one key press each (shift where the character needs it).
    void Type(const std::string& text);
    // Gives the keyboard focus to the top-level window with this title; false if none is mapped.
    bool FocusWindow(const std::string& title);
    // Title of the top-level window that has the keyboard focus (empty when none has a title).
    std::string FocusedTitle();
    void Sync();
    // Lays a window over the screen area and takes it away, as a window moved over the area
    // does: the programs below get that area exposed and draw it anew, whole.
    void Uncover(int x, int y, int w, int h);

private:
    void PressKeysym(unsigned long keysym, bool press);
    Display* dpy_ = nullptr;
};

}  // namespace xui
