#include "plat/mfc/BitmapButton.h"

#include <wx/xrc/xmlres.h>

#include "plat/mfc/Resources.h"

namespace plat::mfc {

bool CBitmapButton::LoadBitmaps(int upId, int downId) {
    up_ = LoadBitmap(upId);
    down_ = LoadBitmap(downId);
    Apply();
    return up_.IsOk();
}

bool CBitmapButton::Attach(wxWindow* parent, int controlId) {
    button_ = parent ? dynamic_cast<wxButton*>(parent->FindWindow(XRCID(ControlName(controlId)))) : nullptr;
    Apply();
    return button_ != nullptr;
}

void CBitmapButton::Apply() {
    if (!button_ || !up_.IsOk()) return;
    button_->SetBitmap(up_);
    if (down_.IsOk()) button_->SetBitmapPressed(down_);
}

void CBitmapButton::SizeToContent() {
    if (!button_ || !up_.IsOk()) return;
    // The caption stays as the template has it: on GTK setting a caption, even an empty one,
    // replaces the button's picture. The size holds the bitmap with a margin, and at least what
    // the native button needs around its picture.
    wxSize size(up_.GetWidth() + 8, up_.GetHeight() + 8);
    size.IncTo(button_->GetBestSize());
    button_->SetMinSize(size);
    button_->SetSize(size);
}

}  // namespace plat::mfc
