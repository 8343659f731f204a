#pragma once

#include "ConfigDlg.h"

class CamMovPanel;
class CamVideoPanel;
class CamVideoModel;
class MotionModel;

// The configuration dialog with the pages built here: the video and motion pages over their
// models (the "Cameras" page is the dialog's own). The PTZ, record and side pages are
// registered by the caller with SetCameraPage and SetSidePage.
struct ConfigDialogParts {
    ConfigDlg* dialog = nullptr;
    CamVideoPanel* video = nullptr;
    CamMovPanel* motion = nullptr;
};

ConfigDialogParts CreateConfigDlg(wxWindow* mainWindow, int channelCount, CamVideoModel& video, MotionModel& motion,
                                  ConfigDialogHost& host, ConfigDialogEngine& engine);
