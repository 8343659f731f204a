// Message boxes that a stop request can close, and the GUI library's failed checks: in a program
// a line on standard error and the program goes on, in a test a failure of the test.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plat/mfc/AssertLog.h"
#include "plat/mfc/FolderDialog.h"
#include "plat/mfc/MessageDialog.h"
#include "plat/mfc/ModalDialogs.h"
#include "plat/testing/GuiStart.h"

namespace {

bool StartGui() {
    static const bool started = std::getenv("DISPLAY") && plat::testing::StartGuiLibrary("mfc_modal_tests");
    return started;
}

// Runs `step` on every tick of the modal loop that runs meanwhile, until it answers true.
class EveryTick : public wxTimer {
public:
    explicit EveryTick(std::function<bool()> step) : step_(std::move(step)) { Start(50); }
    void Notify() override {
        if (step_()) Stop();
    }

private:
    std::function<bool()> step_;
};

// Standard error goes to a file while it lives, so a test can read what the toolkit complained of.
class StandardErrorCapture {
public:
    StandardErrorCapture() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        std::FILE* file = std::tmpfile();
        if (saved_ < 0 || !file) return;
        file_ = file;
        ::dup2(::fileno(file_), STDERR_FILENO);
    }
    ~StandardErrorCapture() { Restore(); }
    // What was written meanwhile; standard error is its own again.
    std::string Restore() {
        if (!file_) return {};
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        std::string text;
        std::rewind(file_);
        for (int c; (c = std::fgetc(file_)) != EOF;) text += static_cast<char>(c);
        std::fclose(file_);
        file_ = nullptr;
        return text;
    }

private:
    int saved_ = -1;
    std::FILE* file_ = nullptr;
};

// Every box shows without a failed check of the toolkit on standard error.
class ModalSafety : public ::testing::Test {
protected:
    void SetUp() override {
        if (!StartGui()) GTEST_SKIP() << "no display";
        plat::mfc::ModalDialogTracker::Get();
        errors_.emplace();
    }
    void TearDown() override {
        if (!errors_) return;
        const std::string said = errors_->Restore();
        std::fputs(said.c_str(), stderr);
        EXPECT_EQ(said.find("CRITICAL"), std::string::npos) << said;
        EXPECT_EQ(said.find("Gtk-WARNING"), std::string::npos) << said;
    }

private:
    std::optional<StandardErrorCapture> errors_;
};

// The box as a stop request finds it: the innermost modal dialog, shown, with its icon, in the
// middle of the screen when it has no owner. The stop closes it with the answer that does nothing.
TEST_F(ModalSafety, StopRequestClosesTheMessageBoxWithTheAnswerThatDoesNothing) {
    struct Case {
        long style;
        int answer;
        bool icon;
    } cases[] = {
        {wxOK | wxICON_INFORMATION, wxOK, true},
        {wxYES_NO | wxICON_QUESTION, wxNO, true},
        // No icon asked for: the one the library's own box would show, as the station's boxes ask.
        {wxOK, wxOK, true},
        {wxOK | wxCANCEL, wxCANCEL, true},
        {wxOK | wxICON_NONE, wxOK, false},
    };
    for (const Case& c : cases) {
        wxRect box, screen;
        bool hasIcon = false;
        EveryTick closer([&] {
            wxDialog* open = plat::mfc::ModalDialogTracker::Get().Innermost();
            if (!open || !open->IsShownOnScreen()) return false;
            box = open->GetScreenRect();
            screen = wxDisplay(0u).GetClientArea();
            for (wxWindow* child : open->GetChildren())
                if (auto* icon = dynamic_cast<wxStaticBitmap*>(child)) hasIcon = icon->GetBitmap().IsOk();
            return plat::mfc::CloseInnermostModalDialog();
        });
        EXPECT_EQ(plat::mfc::ShowMessageDialog("Text", "Message", c.style), c.answer) << c.style;
        EXPECT_EQ(plat::mfc::ModalDialogTracker::Get().Innermost(), nullptr);
        EXPECT_NEAR(box.x + box.width / 2, screen.x + screen.width / 2, 2) << c.style;
        EXPECT_NEAR(box.y + box.height / 2, screen.y + screen.height / 2, 2) << c.style;
        EXPECT_EQ(hasIcon, c.icon) << c.style;
    }
}

// A long text wraps at spaces into a box narrower than the screen: every word shows, the box
// stays in the middle of the screen with its icon.
TEST_F(ModalSafety, LongTextWrapsIntoABoxNarrowerThanTheScreenAndShowsWhole) {
    const wxString text =
        "config/User.xml is damaged. It was restored from its backup copy User.xml.last-good, kept by the last "
        "save (written 2026-12-16 12:30:50). The damaged file is kept as User.xml.damaged.";
    wxRect box, screen;
    // The box shows each line of its text as a label of its own.
    wxString shownText;
    int lines = 0;
    bool textFits = true, hasIcon = false;
    EveryTick closer([&] {
        wxDialog* open = plat::mfc::ModalDialogTracker::Get().Innermost();
        if (!open || !open->IsShownOnScreen()) return false;
        box = open->GetScreenRect();
        screen = wxDisplay(0u).GetClientArea();
        for (wxWindow* child : open->GetChildren()) {
            if (auto* icon = dynamic_cast<wxStaticBitmap*>(child)) hasIcon = icon->GetBitmap().IsOk();
            if (auto* label = dynamic_cast<wxStaticText*>(child)) {
                shownText += (lines++ ? " " : "") + label->GetLabel();
                const wxRect at = label->GetScreenRect();
                textFits = textFits && label->GetBestSize().x <= at.width && box.Contains(at);
            }
        }
        return plat::mfc::CloseInnermostModalDialog();
    });
    EXPECT_EQ(plat::mfc::ShowMessageDialog(text, "Message", wxOK | wxICON_INFORMATION), wxOK);
    EXPECT_LT(box.width, screen.width * 3 / 4) << box.width << " of " << screen.width;
    EXPECT_TRUE(textFits);
    EXPECT_GT(lines, 1);
    EXPECT_EQ(shownText, text);
    EXPECT_NEAR(box.x + box.width / 2, screen.x + screen.width / 2, 2);
    EXPECT_NEAR(box.y + box.height / 2, screen.y + screen.height / 2, 2);
    EXPECT_TRUE(hasIcon);
}

// The folder browser stands whole on a 1024 x 768 screen (the smallest the programs support)
// and on the one it shows on, with its folder tree and its buttons inside it, says nothing on
// standard error (the fixture checks), and a stop request closes it as cancelled.
TEST_F(ModalSafety, FolderBrowserStandsWholeOnASmallScreenAndAStopRequestCancelsIt) {
    wxRect box, screen;
    std::vector<wxRect> parts;
    EveryTick closer([&] {
        wxDialog* open = plat::mfc::ModalDialogTracker::Get().Innermost();
        if (!open || !open->IsShownOnScreen()) return false;
        box = open->GetScreenRect();
        screen = wxDisplay(0u).GetClientArea();
        for (wxWindow* child : open->GetChildren())
            if (child->IsShownOnScreen()) parts.push_back(child->GetScreenRect());
        return plat::mfc::CloseInnermostModalDialog();
    });
    wxString chosen = "untouched";
    EXPECT_FALSE(plat::mfc::ChooseFolder(nullptr, "Choose the folder for recordings and snapshots", "/tmp", &chosen));
    EXPECT_EQ(chosen, "untouched");
    ASSERT_FALSE(box.IsEmpty()) << "the browser never showed";
    EXPECT_TRUE(screen.Contains(box)) << box.x << "," << box.y << " " << box.width << "x" << box.height;
    EXPECT_TRUE(wxRect(0, 0, 1024, 768).Contains(box)) << box.width << "x" << box.height;
    EXPECT_GE(parts.size(), 2u);
    for (const wxRect& part : parts) EXPECT_TRUE(box.Contains(part)) << part.x << "," << part.y;
}

TEST_F(ModalSafety, FailedCheckInATestFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(wxFAIL_MSG("a check that fails"), "a check that fails");
    EXPECT_NONFATAL_FAILURE(wxASSERT(1 + 1 == 3), "1 + 1 == 3");
}

// In a program: one line on standard error per failure, the program goes on past the check, and
// a place that keeps failing goes quiet after a few lines.
TEST_F(ModalSafety, FailedCheckInAProgramIsOneLineOnStandardErrorAndTheProgramGoesOn) {
    plat::mfc::LogGuiAssertions("station");
    int reached = 0;
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 8; ++i) {
        wxFAIL_MSG("invalid item column");
        ++reached;
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    wxSetAssertHandler(&plat::testing::FailTestOnGuiAssertion);
    EXPECT_EQ(reached, 8);
    std::size_t lines = 0;
    for (std::size_t at = err.find("station: GUI library check failed at "); at != std::string::npos;
         at = err.find("station: GUI library check failed at ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 5u) << err;
    EXPECT_NE(err.find("ModalSafetyTest.cpp:"), std::string::npos) << err;
    EXPECT_NE(err.find("(invalid item column)"), std::string::npos) << err;
    EXPECT_NE(err.find("are not reported"), std::string::npos) << err;
}

}  // namespace
