#pragma once

#include <wx/string.h>

#include "CamVideoModel.h"
#include "ConfigEngine.h"
#include "MotionModel.h"
#include "NetworkModel.h"
#include "PtzSettingsModel.h"
#include "RecordSchedule.h"
#include "StorageModel.h"
#include "SystemModel.h"
#include "UsersModel.h"

// Every settings page's values, made once by the main window and kept for the whole run. The
// configuration dialog's pages edit these models; the main window, the display panel and the
// engine callbacks read them; the main window applies them to the engine at start.
class StationSettings {
public:
    struct Services {
        ConfigContext context;
        ConfigEngine* engine = nullptr;
        StationSink* station = nullptr;
        plat::Protector protector{plat::Protector::DefaultKeyPath()};
        plat::SystemPower power;
        wxString programPath;
        StorageModel::DriveExists driveExists;
        PtzProtocolTable::WarningSink ptzWarning;
    };

    // Loads each page's file from configFolder (construction of the pages).
    StationSettings(const wxString& configFolder, Services services);

    // Every page's LoadConfig, in the order the main window reloads them before each showing of
    // the configuration dialog: video, motion, PTZ, record, system, users, storage, network.
    void LoadAll();

    const ConfigContext& Context() const { return m_services.context; }

private:
    Services m_services;  // first: the models below are built from it

public:
    CamVideoModel cameraVideo;
    MotionModel motion;
    PtzSettingsModel ptz;
    RecordScheduleModel record;
    StorageModel storage;
    SystemModel system;
    NetworkModel network;
    UsersModel users;
};

// The context of a station run: channel count and standard from the start-up settings, picture
// size from the standard (CIF).
ConfigContext StationConfigContext();
