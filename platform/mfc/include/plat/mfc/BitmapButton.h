#pragma once
#include <wx/button.h>

namespace plat::mfc {

// The platform's bitmap button: a push button of the template showing an up and a down bitmap
// of the resource library, sized to its bitmap. Attach binds it to the template's control.
class CBitmapButton {
public:
    bool LoadBitmaps(int upId, int downId);
    // Binds the control id of parent's template; false when it is not a button.
    bool Attach(wxWindow* parent, int controlId);
    // Sizes the button to its up bitmap with a margin, never below the native button's best
    // size; the caption is left alone. Nothing happens without a button or a bitmap.
    void SizeToContent();
    wxButton* Button() const { return button_; }

private:
    wxBitmap up_;
    wxBitmap down_;
    wxButton* button_ = nullptr;
    void Apply();
};

}  // namespace plat::mfc
