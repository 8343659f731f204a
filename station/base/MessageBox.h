#pragma once

#include <wx/defs.h>
#include <wx/string.h>

class wxWindow;

// Shows a box through the installed presenter and returns the button pressed (wxOK, wxYES, wxNO,
// wxCANCEL). Every station message box goes through here: it first writes one line
// "MSGBOX<TAB>caption<TAB>text" to stderr (tabs, line breaks and backslashes in caption and text
// escaped as \t, \n, \r, \\), so that tests and logs see each box. When headless, or when no
// presenter is installed, nothing is shown and the box's default button is the answer.
int ShowMessage(const wxString& text, const wxString& caption = "Message",
                long style = wxOK | wxICON_INFORMATION | wxCENTRE, wxWindow* parent = nullptr);

// Shows the box and returns the pressed button; installed by the GUI part of the station.
using MessagePresenter = int (*)(const wxString& text, const wxString& caption, long style, wxWindow* parent);
void SetMessagePresenter(MessagePresenter presenter);

// Headless: boxes are mirrored to stderr only. Starts from the environment variable
// DVR_NO_MSGBOX (set and not "0" means headless).
void SetMessageBoxHeadless(bool headless);
bool IsMessageBoxHeadless();

// The answer a box gets when it is not shown: the button Enter would press.
int DefaultMessageAnswer(long style);

// The stderr line for a box, without the line end.
wxString FormatMessageMirrorLine(const wxString& caption, const wxString& text);
