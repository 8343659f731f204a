/*
 * Builds the dialog first, because both pages need its notebook as parent and the dialog itself as
 * their services, then registers each page in its slot. The returned pointers are not owning: the
 * pages are destroyed with the dialog.
 */
#include "ConfigDlgFactory.h"

#include <wx/intl.h>
#include <wx/notebook.h>

#include "CamMovPanel.h"
#include "CamVideoPanel.h"

ConfigDialogParts CreateConfigDlg(wxWindow* mainWindow, int channelCount, CamVideoModel& video, MotionModel& motion,
                                  ConfigDialogHost& host, ConfigDialogEngine& engine)
{
    ConfigDialogParts parts;
    parts.dialog = new ConfigDlg(mainWindow, channelCount, engine, host);
    parts.video = new CamVideoPanel(parts.dialog->Notebook(), *parts.dialog, video);
    parts.dialog->SetCameraPage(kVideoNotebookPage, _("Video Settings"), parts.video);
    parts.motion = new CamMovPanel(parts.dialog->Notebook(), *parts.dialog, motion);
    parts.dialog->SetCameraPage(kMotionNotebookPage, _("Motion Detect"), parts.motion);
    return parts;
}
