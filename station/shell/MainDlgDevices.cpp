// The main window's PTZ and alarm parts: the sliding PTZ pad over the station's PTZ settings,
// and the alarm controller's settings with their dialog.
#include "MainDlg.h"

#include <wx/bmpbuttn.h>
#include <wx/notebook.h>
#include <wx/utils.h>

#include "AlarmSetDlg.h"
#include "AlarmSettings.h"
#include "CamPtzPanel.h"
#include "ConfigDlg.h"
#include "MainLayout.h"
#include "PtzPanel.h"
#include "PtzSettingsModel.h"
#include "StationSettings.h"
#include "Recbase.h"
#include "EngineCall.h"

void MainDlg::CreateDeviceSettings()
{
    m_alarm = std::make_unique<AlarmSettings>(
        "config",
        [](int camera, int recordType) {
            engine_call::Succeeded("KvlNotifyEventRecord", KvlNotifyEventRecord(camera, recordType));
        },
        [] { return ChannelCount; });
}

void MainDlg::CreateDeviceWindows()
{
    const LayoutRect pad = g_mainLayout ? g_mainLayout->ptzPanelRect : LayoutRect{};
    const int mainWidth = g_mainLayout ? g_mainLayout->mainRect.width : GetClientSize().x;
    m_ptzPanel = new PtzPanel(
        this, m_settings->ptz, [this] { return SelectedChannel(); },
        [this](int channel) { return m_displayPanel ? m_displayPanel->ChannelName(channel) : wxString(); });
    // Outside the window until the PTZ button slides it in.
    m_ptzPanel->SetSize(mainWidth, pad.y, pad.width, pad.height);
    if (g_mainLayout)
        m_ptzPanel->ApplyLayout(*g_mainLayout);
    m_ptzPanel->Hide();
    m_alarmDlg = new AlarmSetDlg(this, *m_alarm, m_settings->ptz);
}

void MainDlg::SlidePtzPad(bool in)
{
    if (!m_ptzPanel || !g_mainLayout)
        return;
    const LayoutRect& pad = g_mainLayout->ptzPanelRect;
    const int mainWidth = g_mainLayout->mainRect.width;
    const int step = (mainWidth - pad.x) / 5;
    if (in)
        m_ptzPanel->Show();
    for (int k = 0; k <= 5; ++k) {
        // The last step lands exactly on its end, whatever the division left over.
        int x = in ? mainWidth - k * step : pad.x + k * step;
        if (k == 5)
            x = in ? pad.x : mainWidth;
        m_ptzPanel->SetSize(x, pad.y, pad.width, pad.height);
        m_ptzPanel->Update();
        if (k < 5)
            wxMilliSleep(10);
    }
    if (!in)
        m_ptzPanel->Hide();
    m_ptzPadShown = in;
    if (wxBitmapButton* ptz = Button(MainButton::Ptz); ptz && m_ptzFaces[in ? 1 : 0].IsOk())
        ptz->SetBitmapLabel(m_ptzFaces[in ? 1 : 0]);
}

void MainDlg::OnPtzClick(wxCommandEvent& event)
{
    if (!m_stopped)
        SlidePtzPad(!m_ptzPadShown);
    event.Skip();
}

void MainDlg::OnAlarmClick(wxCommandEvent& event)
{
    if (!m_stopped && m_alarmDlg)
        m_alarmDlg->ShowModal();
    event.Skip();
}
