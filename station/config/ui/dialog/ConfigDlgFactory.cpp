#include "ConfigDlgFactory.h"

#include <wx/intl.h>
#include <wx/notebook.h>

#include "CamMovPanel.h"
#include "CamVideoPanel.h"
#include "StationSettings.h"

ConfigDialogParts CreateConfigDlg(wxWindow* mainWindow, StationSettings& settings, ConfigDialogHost& host,
                                  ConfigDialogEngine& engine)
{
    ConfigDialogParts parts;
    parts.dialog = new ConfigDlg(mainWindow, settings.Context().channelCount, engine, host);
    parts.video = new CamVideoPanel(parts.dialog->Notebook(), *parts.dialog, settings.cameraVideo);
    parts.dialog->SetCameraPage(kVideoNotebookPage, _("Video Settings"), parts.video);
    parts.motion = new CamMovPanel(parts.dialog->Notebook(), *parts.dialog, settings.motion);
    parts.dialog->SetCameraPage(kMotionNotebookPage, _("Motion Detect"), parts.motion);
    return parts;
}
