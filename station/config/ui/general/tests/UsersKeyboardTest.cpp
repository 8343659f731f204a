// The name and password dialog of the users page typed into on the keyboard, through the X
// server. Alone on the display: the keys go to the window that has the X focus, which any other
// test raising a window would take.
#include <unistd.h>

#include <functional>
#include <string>

#include <wx/app.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "GuiFixture.h"
#include "UserSetDlg.h"
#include "xui/UnicodeTyping.h"
#include "xui/XInput.h"

namespace {

class UsersKeyboardTest : public PageTest {};

// Runs the window system until done() holds, for at most about ten seconds.
bool SettleUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 1000 && !done(); ++i) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxMilliSleep(10);
    }
    return done();
}

// The engine's network server keeps 31 bytes of a password: one of 11 letters outside ASCII
// (33 bytes, well under the fields' 31 characters), typed on the keyboard, is refused with a
// message, so no password works at the station and fails from the viewers.
TEST_F(UsersKeyboardTest, TypedPasswordOfMoreThan31BytesIsRefused)
{
    UserSetDlg dialog(frame);
    dialog.PrepareAdd();
    // A title of its own: other tests may show the same dialog on the display meanwhile.
    const wxString title = wxString::Format("Add user %d", int(::getpid()));
    dialog.SetTitle(title);
    dialog.Show();
    Control<wxTextCtrl>(&dialog, "ID_TEXTCTRL_USERSETDLG_NAME")->SetValue("dave");
    // The keyboard goes to the dialog whatever the pointer does (no window manager gives it).
    xui::XInput keyboard;
    ASSERT_TRUE(keyboard.Ok());
    ASSERT_TRUE(SettleUntil([&] { return keyboard.FocusWindow(title.utf8_string()); }));
    const std::string eleven = "\u4e2d\u6587\u5bc6\u78bc\u6e2c\u8a66\u4e00\u4e8c\u4e09\u56db\u4e94";
    for (const char* name : {"ID_TEXTCTRL_USERSETDLG_PASSWORD", "ID_TEXTCTRL_USERSETDLG_CONFIRM"}) {
        auto* field = Control<wxTextCtrl>(&dialog, name);
        ASSERT_TRUE(field);
        field->SetFocus();
        ASSERT_TRUE(SettleUntil([&] { return wxWindow::FindFocus() == field; })) << name;
        ASSERT_TRUE(xui::TypeUnicode(eleven));
        ASSERT_TRUE(SettleUntil([&] { return field->GetValue().utf8_string() == eleven; })) << field->GetValue();
    }
    dialog.SetReturnCode(-1);
    Click(Control<wxWindow>(&dialog, "ID_BUTTON_USERSETDLG_OK"));
    EXPECT_TRUE(ShownBoxes::Saw("Message|At most 31 bytes: please use a shorter name or password"));
    EXPECT_EQ(dialog.GetReturnCode(), -1);
    dialog.Hide();
}

}  // namespace
