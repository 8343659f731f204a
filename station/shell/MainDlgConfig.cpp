// The configuration dialog of the main window: built once with every settings page over the
// station's models, opened by the camera, system and network buttons.
#include "MainDlg.h"

#include <wx/notebook.h>

#include "CamCtrlPanel.h"
#include "CamPtzPanel.h"
#include "CamRecPanel.h"
#include "ConfigDlg.h"
#include "ConfigDlgFactory.h"
#include "DVRLoginDlg.h"
#include "EventLogStore.h"
#include "LogEventCode.h"
#include "MainLayout.h"
#include "NetBasePanel.h"
#include "PtzPanel.h"
#include "StationSettings.h"
#include "AlarmSetDlg.h"
#include "StorageBasePanel.h"
#include "SysBasePanel.h"

// The pages work directly on the models in m_settings, so those must exist before this runs and
// outlive the dialog; the destructor deletes the dialog explicitly for that reason.
void MainDlg::CreateConfigDialog()
{
    const ConfigDialogParts parts = CreateConfigDlg(this, m_settings->Context().channelCount, m_settings->cameraVideo,
                                                    m_settings->motion, *this, m_dialogEngine);
    m_configDlg = parts.dialog;
    // Without a dialog m_netPage stays null, and StartDdns then skips handing over its start
    // values.
    if (!m_configDlg)
        return;
    if (g_mainLayout) {
        const LayoutRect& r = g_mainLayout->configDlgRect;
        m_configDlg->SetSize(r.x, r.y, r.width, r.height);
    }
    ConfigDlg& dlg = *m_configDlg;
    auto* ptzPage = new CamPtzPanel(dlg.Notebook(), dlg, m_settings->ptz);
    dlg.SetCameraPage(kPtzNotebookPage, _("PTZ Settings"), ptzPage);
    // The PTZ pad shares the page's speed dome dialog, so the pad has to be created before this
    // point to get it.
    if (m_ptzPanel)
        m_ptzPanel->SetSpeedDomeDialog(ptzPage->SpeedDomeDialog());
    dlg.SetCameraPage(kRecordNotebookPage, _("Record Settings"), new CamRecPanel(dlg.Notebook(), dlg, m_settings->record));
    auto* systemPage = new SysBasePanel(&dlg, dlg, m_settings->system);
    // m_alarmDlg is read at each call, so it may still be null here; once StopAll has run the
    // action does nothing.
    systemPage->SetAlarmSetAction([this] {
        if (!m_stopped && m_alarmDlg)
            m_alarmDlg->ShowModal();
    });
    dlg.SetSidePage(kConfigPageSystem, systemPage);
    dlg.SetSidePage(kConfigPageUsers, new SysUserPanel(&dlg, dlg, m_settings->users, *this));
    dlg.SetSidePage(kConfigPageStorage, new StorageBasePanel(&dlg, dlg, m_settings->storage));
    m_netPage = new NetBasePanel(&dlg, dlg, m_settings->network);
    dlg.SetSidePage(kConfigPageNetwork, m_netPage);
}

void MainDlg::ApplyPageRights(const UserEntry& user)
{
    if (m_configDlg)
        m_configDlg->EnablePages(user);
}

int MainDlg::SelectedChannel() const
{
    return m_displayPanel ? m_displayPanel->GetSelectedChannel() : -1;
}

void MainDlg::RepaintCameraBar()
{
    if (m_camCtrlPanel)
        m_camCtrlPanel->DrawCameraIcons(true);
}

bool MainDlg::AskLogin(wxString& userName)
{
    // Only a result of 1 counts as an accepted login; otherwise, or with no dialog, userName is
    // left untouched.
    if (!m_loginDlg || m_loginDlg->ShowModal() != 1)
        return false;
    userName = m_loginDlg->UserName();
    return true;
}

void MainDlg::UsersChanged()
{
    // A logged-in user's changed rights take effect at once; a deleted user's session ends, and
    // that ending is the session's logout.
    if (m_locked)
        return;
    // Unlocking again applies the current user's rights afresh, and a name found in no slot locks
    // the station, so m_locked can be true afterwards.
    SetLocked(false);
    // StopAll logs a logout only while unlocked, so this session gets no second row at exit.
    if (m_locked)
        m_eventLog->WriteLog(m_currentUser, LogLogout, "");
}
