// Dialogs from a template and bitmap buttons in real windows under the X server: controls found
// by their numeric ids, placeholders of custom controls included, and bitmap buttons that keep
// their caption and show their whole picture once sized to it.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/utils.h>

#include <cstdlib>

#include "FixtureIds.h"
#include "plat/mfc/BitmapButton.h"
#include "plat/mfc/Dialog.h"
#include "plat/mfc/Resources.h"
#include "plat/testing/GuiStart.h"

namespace {
using plat::mfc::CBitmapButton;
using plat::mfc::CDialog;

// The static runs the start-up once and keeps its result, so a failure is not retried by later
// tests. The library stays loaded for the whole run because the current-resource pointer keeps
// referring to it.
bool StartGui() {
    static const bool started = [] {
        if (!std::getenv("DISPLAY")) return false;
        if (!plat::testing::StartGuiLibrary("mfc_dialog_tests")) return false;
        wxInitAllImageHandlers();
        auto* library = plat::mfc::ResourceLibrary::Load(mfctest::kLibrary);
        if (!library) return false;
        plat::mfc::AfxSetResourceHandle(library);
        return true;
    }();
    return started;
}

// Window changes pass through the X server and come back as events, so one pass is not enough. The
// default of 10 rounds sleeps at least 50 ms in total.
void Settle(int rounds = 10) {
    for (int i = 0; i < rounds; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxMilliSleep(5);
    }
}

class DialogOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp with frame_ still null, which is why TearDown tests it.
        if (!StartGui()) GTEST_SKIP() << "no display";
        frame_ = new wxFrame(nullptr, wxID_ANY, "mfc", wxPoint(0, 0), wxSize(340, 220));
        ASSERT_TRUE(dialog_.Create(frame_));
        frame_->Show();
        frame_->Raise();
        Settle();
    }
    void TearDown() override {
        if (frame_) {
            // Destroying a top-level window is deferred, so the event rounds let it finish before
            // the next test opens its own.
            frame_->Destroy();
            Settle(2);
        }
    }

    // How many pixels of the window on screen have the colour.
    int PixelsOf(wxWindow* window, const wxColour& colour) {
        // Repaints and lets the result reach the screen before the pixels are copied, otherwise an
        // older picture could be counted.
        window->Refresh();
        window->Update();
        Settle(4);
        wxClientDC screen(window);
        wxSize size = window->GetClientSize();
        wxBitmap bitmap(size);
        wxMemoryDC memory(bitmap);
        memory.Blit(0, 0, size.x, size.y, &screen, 0, 0);
        // The bitmap has to be released from the memory DC before it is converted.
        memory.SelectObject(wxNullBitmap);
        wxImage image = bitmap.ConvertToImage();
        int count = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                count += image.GetRed(x, y) == colour.Red() && image.GetGreen(x, y) == colour.Green() &&
                         image.GetBlue(x, y) == colour.Blue();
        return count;
    }

    wxFrame* frame_ = nullptr;
    CDialog dialog_{mfctest::kDialog};
};

TEST_F(DialogOnScreen, ControlsAndPlaceholdersAreFoundByTheirIds) {
    // A custom control's placeholder carries no numeric id of its own, only its name.
    wxWindow* placeholder = dialog_.GetDlgItem(mfctest::kPlaceholder);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->GetParent(), dialog_.Window());
    // The rectangle is the placeholder's position and size as written in the fixture template.
    EXPECT_EQ(placeholder->GetRect(), wxRect(180, 20, 120, 80));

    wxWindow* button = dialog_.GetDlgItem(mfctest::kCaptioned);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetLabel(), "Go");
    EXPECT_NE(dialog_.Item<wxButton>(mfctest::kPicture), nullptr);

    // The template holds no control 999, and a lookup that misses must answer null.
    EXPECT_EQ(dialog_.GetDlgItem(999), nullptr);
    EXPECT_EQ(dialog_.Item<wxButton>(mfctest::kPlaceholder), nullptr);  // it is no button
    // Built with a valid template id but without Create, so there is no window to search.
    CDialog notCreated(mfctest::kDialog);
    EXPECT_EQ(notCreated.GetDlgItem(mfctest::kPlaceholder), nullptr);
}

TEST_F(DialogOnScreen, SizedBitmapButtonsKeepCaptionAndShowTheirWholePicture) {
    // Must equal the colour the fixture gives the up bitmap, since PixelsOf counts exact matches
    // only.
    const wxColour up(200, 30, 140);
    const int side = mfctest::kBitmapSide;
    for (int id : {mfctest::kCaptioned, mfctest::kPicture}) {
        SCOPED_TRACE(id);
        // Read before Attach, so the later comparison shows that neither attaching nor loading
        // pictures changed it: "Go" for one button, empty for the other.
        wxString caption = dialog_.GetDlgItem(id)->GetLabel();
        CBitmapButton button;
        ASSERT_TRUE(button.Attach(dialog_.Window(), id));
        ASSERT_TRUE(button.LoadBitmaps(mfctest::kUpBitmap, mfctest::kDownBitmap));
        button.SizeToContent();
        Settle();

        wxButton* native = button.Button();
        EXPECT_EQ(native->GetLabel(), caption);
        EXPECT_TRUE(native->GetBitmap().IsOk());
        wxSize size = native->GetSize();
        // With a side of 32 both dimensions must reach 40. The template makes the buttons 60x30
        // and 20x20, so each has to grow in at least one direction.
        EXPECT_GE(size.x, side + 8);
        EXPECT_GE(size.y, side + 8);
        EXPECT_GE(size.x, native->GetBestSize().x);
        EXPECT_GE(size.y, native->GetBestSize().y);
        // The new size is also the minimum, so a later layout does not shrink the button below its
        // picture.
        EXPECT_EQ(native->GetMinSize(), size);
        // The up picture shows whole (some edge pixels may go to the button's shading).
        EXPECT_GE(PixelsOf(native, up) * 10, side * side * 9);
    }
}

TEST_F(DialogOnScreen, BitmapButtonWithoutButtonOrPictureLeavesTheControlAlone) {
    CBitmapButton missing;
    EXPECT_FALSE(missing.Attach(dialog_.Window(), 999));
    EXPECT_FALSE(missing.Attach(dialog_.Window(), mfctest::kPlaceholder));  // not a button
    // Nothing is attached here, so the call has to do nothing.
    missing.SizeToContent();

    wxWindow* native = dialog_.GetDlgItem(mfctest::kPicture);
    wxSize before = native->GetSize();
    CBitmapButton unknownPicture;
    ASSERT_TRUE(unknownPicture.Attach(dialog_.Window(), mfctest::kPicture));
    // The fixture library has no bitmaps 777 and 778, so loading fails although the button itself
    // was attached.
    EXPECT_FALSE(unknownPicture.LoadBitmaps(777, 778));
    unknownPicture.SizeToContent();
    EXPECT_EQ(native->GetSize(), before);
}

}  // namespace
