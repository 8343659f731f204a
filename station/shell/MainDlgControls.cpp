// The main window's controls: the skinned button bar and its rights, lock and login, the layout
// buttons and menu, the camera bar, the status panel, whole screen and the windows the buttons
// open. The engine's start and stop are in MainDlg.cpp.
#include "MainDlg.h"

#include <wx/bmpbuttn.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/filefn.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include "CamCtrlPanel.h"
#include "ConfigDlg.h"
#include "DVRLogDlg.h"
#include "DVRLoginDlg.h"
#include "EngineCall.h"
#include "EngineLogBridge.h"
#include "EventLogStore.h"
#include "LogEventCode.h"
#include "MainLayout.h"
#include "MessageBox.h"
#include "ProgramFolder.h"
#include "PtzPanel.h"
#include "RadioButton.h"
#include "Recbase.h"
#include "ScreenLayouts.h"
#include "AlarmSettings.h"
#include "DeviceFaultRow.h"
#include "SettingsNotSaved.h"
#include "XmlSettingsFile.h"
#include "StartupNotices.h"
#include "StationCameraBar.h"
#include "StationSettings.h"
#include "plat/NamedObjects.h"
#include "plat/fs/DriveMap.h"

namespace {

// Runs the operator's side of the main window from one table of buttons. CreateControls walks that
// table once and then builds settings, event log, camera bar and dialogs in an order where later
// steps use earlier ones. Clicks reach handlers that pass the work to the display panel, the
// dialogs or the engine. SetLocked and ApplyUserRights decide what is enabled, while SetFullScreen
// decides what is visible, and the two states are kept apart. UpdateStatusPanel draws the status
// text into a bitmap that OnInfoPanelPaint copies to the screen. g_mainLayout may be null, and the
// code then keeps default places and sizes.
constexpr const char* kPlaybackProgram = "playback";

wxRect ToRect(const LayoutRect& r)
{
    return wxRect(r.x, r.y, r.width, r.height);
}

// A skin picture made to the size of the control it faces; invalid when the file does not load.
wxBitmap LoadFace(const wxString& file, const wxSize& size)
{
    wxImage image;
    // The existence test comes first because wxImage reports an error of its own when asked to
    // load a missing file, and a skin picture may be absent.
    if (!wxFileExists(file) || !image.LoadFile(file, wxBITMAP_TYPE_BMP) || !image.IsOk())
        return wxBitmap();
    // Width and height are stretched separately, so the picture's proportions are not kept. A zero
    // size, as LoadFaces passes for a button that does not exist, leaves the picture as loaded.
    if (size.x > 0 && size.y > 0 && image.GetSize() != size)
        image.Rescale(size.x, size.y, wxIMAGE_QUALITY_HIGH);
    return wxBitmap(image);
}

// The part of a picture under a rectangle, cut to the picture.
wxBitmap Cut(const wxBitmap& picture, const LayoutRect& r)
{
    if (!picture.IsOk())
        return wxBitmap();
    // GetSubBitmap requires a rectangle inside the picture. With a picture 1024 wide, a rectangle
    // at x 1000 and 100 wide is cut to 24; one wholly outside becomes empty and gives an invalid
    // bitmap.
    const wxRect area = ToRect(r).Intersect(wxRect(picture.GetSize()));
    if (area.IsEmpty())
        return wxBitmap();
    return picture.GetSubBitmap(area);
}

}  // namespace

// How a button's skin faces are named: one picture "skin/<name>.bmp"; a normal and a pressed
// picture "skin/<name>_1.bmp" and "_2.bmp"; or that pair kept by the window, which switches the
// button between them (LOCK: locked and logged in, PTZ: pad in and out, LOOP: sequence off and on).
enum class FaceKind { Single, Pressed, TwoStates };

// Exactly one of fixedPlace and place is set in a row. PlaceControls dereferences place whenever
// fixedPlace is null, and PlacedShown takes a null place to mean that the button cannot be hidden
// by the layout. A TwoStates row also needs stateFaces, which LoadFaces dereferences without a
// test.
struct MainDlg::ButtonRow {
    MainButton button;
    void (MainDlg::*onClick)(wxCommandEvent&);
    const char* skin;
    FaceKind faces;
    wxBitmap (MainDlg::*stateFaces)[2];   // TwoStates only
    LayoutRect MainLayout::*fixedPlace;   // always shown, at this rectangle of the layout
    PlacedButton MainLayout::*place;      // or at this one, shown when the layout says so
};

// One row per button of the bar, in MainButton order: creation, the click, faces, placement
// and visibility all come from here.
const std::array<MainDlg::ButtonRow, kMainButtonCount>& MainDlg::ButtonRows()
{
    using F = FaceKind;
    static constexpr std::array<ButtonRow, kMainButtonCount> rows = {{
        {MainButton::Exit, &MainDlg::OnExitClick, "Exit", F::Single, nullptr, &MainLayout::exitRect, nullptr},
        {MainButton::Min, &MainDlg::OnMinClick, "Min", F::Single, nullptr, &MainLayout::minRect, nullptr},
        {MainButton::CamCfg, &MainDlg::OnCamCfgClick, "CamCfg", F::Pressed, nullptr, nullptr,
         &MainLayout::camCfgButton},
        {MainButton::SysCfg, &MainDlg::OnSysCfgClick, "SysCfg", F::Single, nullptr, nullptr, &MainLayout::sysCfgButton},
        {MainButton::NetCfg, &MainDlg::OnNetCfgClick, "NetCfg", F::Single, nullptr, nullptr, &MainLayout::netCfgButton},
        {MainButton::Log, &MainDlg::OnLogClick, "Log", F::Pressed, nullptr, nullptr, &MainLayout::logButton},
        {MainButton::Playback, &MainDlg::OnPlaybackClick, "Playback", F::Single, nullptr, &MainLayout::playbackRect,
         nullptr},
        {MainButton::Lock, &MainDlg::OnLockClick, "Lock", F::TwoStates, &MainDlg::m_lockFaces, &MainLayout::lockRect,
         nullptr},
        {MainButton::WholeScreen, &MainDlg::OnWholeScreenClick, "WholeScreen", F::Single, nullptr, nullptr,
         &MainLayout::wholeScreenButton},
        {MainButton::Loop, &MainDlg::OnLoopClick, "Loop", F::TwoStates, &MainDlg::m_loopFaces, nullptr,
         &MainLayout::loopButton},
        {MainButton::Snap, &MainDlg::OnSnapClick, "Snap", F::Single, nullptr, nullptr, &MainLayout::snapButton},
        {MainButton::Ptz, &MainDlg::OnPtzClick, "PTZ", F::TwoStates, &MainDlg::m_ptzFaces, nullptr,
         &MainLayout::ptzButton},
        {MainButton::Alarm, &MainDlg::OnAlarmClick, "Alarm", F::Pressed, nullptr, nullptr, &MainLayout::alarmButton},
        {MainButton::CloseAll, &MainDlg::OnCloseAllClick, "CloseAll", F::Single, nullptr, nullptr,
         &MainLayout::closeAllButton},
        {MainButton::OpenAll, &MainDlg::OnOpenAllClick, "OpenAll", F::Single, nullptr, nullptr,
         &MainLayout::openAllButton},
        {MainButton::LayoutMenu, &MainDlg::OnLayoutMenuButton, "Xbtn", F::Pressed, nullptr, nullptr,
         &MainLayout::layoutMenuButton},
    }};
    // PlacedShown finds a row by using the button's number as an index, so a row out of order
    // would give one button the visibility of another. The check stops such a table from
    // compiling.
    static_assert([] {
        for (int i = 0; i < kMainButtonCount; ++i)
            if (static_cast<int>(rows[i].button) != i)
                return false;
        return true;
    }(), "the rows follow MainButton's order");
    return rows;
}

// Builds the window's parts once, and the order matters. Settings come before the pages and device
// windows made over them, the log before those who write to it, sizes before the faces scaled to
// them, and hiding comes last, when the things to hide exist.
void MainDlg::CreateControls()
{
    for (const ButtonRow& row : ButtonRows()) {
        wxBitmapButton* button = XRCCTRL(*this, MainButtonResourceName(row.button), wxBitmapButton);
        m_buttons[static_cast<int>(row.button)] = button;
        // The handler is bound on the window and not on the button: a button's command event
        // travels up to its parents, and the id picks out the right one.
        if (button)
            Bind(wxEVT_BUTTON, row.onClick, this, button->GetId());
    }
    m_infoPanel = XRCCTRL(*this, "ID_PANEL_MAINDLG_MAININFO", wxPanel);
    if (m_infoPanel) {
        // This style stops the system from erasing the panel before a paint, which would flicker,
        // as OnInfoPanelPaint covers the panel with a finished picture.
        m_infoPanel->SetBackgroundStyle(wxBG_STYLE_PAINT);
        m_infoPanel->Bind(wxEVT_PAINT, &MainDlg::OnInfoPanelPaint, this);
    }

    m_displayPanel = new DisplayPanel(this, ID_DISPLAYPANEL, wxDefaultPosition, wxSize(840, 600),
                                      wxNO_BORDER | wxWANTS_CHARS | wxTAB_TRAVERSAL);
    m_displayPanel->SetOwner(this);
    if (g_mainLayout)
        m_displayPanel->SetSize(ToRect(g_mainLayout->displayPanelRect));

    // The settings pages' values for the whole run; the configuration dialog edits the same ones.
    m_stationSink.SetDisplayPanel(m_displayPanel);
    StationSettings::Services services;
    services.context = StationConfigContext();
    services.engine = &m_configEngine;
    services.station = &m_stationSink;
    services.programPath = ProgramBeside("station");
    // PresentDrives is asked at each call and not once here. The search compares characters
    // exactly, so the case of the letter counts.
    services.driveExists = [](char letter) {
        return plat::fs::PresentDrives().find(letter) != std::string::npos;
    };
    // A missing protocol folder leaves every camera without PTZ; the operator is told so.
    services.ptzWarning = [](const std::string& text) {
        ShowStartupMessage(wxGetTranslation(wxString::FromUTF8(text)), "Warning", wxOK | wxICON_WARNING);
    };
    m_settings = std::make_unique<StationSettings>("config", std::move(services));
    m_settings->LoadAll();
    m_pages = MakeModelPages(*m_settings);
    // Makes m_alarm. It has to run before the fault sinks are set below, where a null m_alarm is
    // passed over silently, and before CreateDeviceWindows, which dereferences it for the alarm
    // dialog.
    CreateDeviceSettings();

    // The event log: this month's file, engine events booked through the process-lifetime bridge.
    m_eventLog = std::make_unique<EventLogStore>();
    (void)m_eventLog->Open();  // a failure is on standard error, and ReportEventLogAtStart tells it
    ReportEventLogAtStart(*m_eventLog);
    // The station starts locked: engine events carry no user's name until someone logs in.
    m_eventLog->SetCurrentUser(LoggedInUser());
    EngineLogBridge::Instance().Attach(m_eventLog.get());
    // A setting that cannot be kept is booked and said, not only logged by the toolkit.
    m_stationSink.SetEventLog(m_eventLog.get());
    // The lambda holds a bare pointer to the log, as does the device fault sink below. The log
    // must therefore outlive their use, or they must be replaced before it goes.
    XmlSettingsFile::SetSaveFailureReporter([log = m_eventLog.get()](const wxString& path, const wxString& failure) {
        BookSettingsNotSaved(*log, path + ": " + failure);
    });
    // The serial devices say what fails (a port, a controller that does not answer) once.
    const auto bookDeviceFault = [log = m_eventLog.get()](const std::string& what) {
        BookDeviceFault(*log, wxString::FromUTF8(what));
    };
    if (m_alarm)
        m_alarm->Controller().Faults().SetSink(bookDeviceFault);
    m_settings->ptz.SendFaults().SetSink(bookDeviceFault);
    // Registered after the bridge has its log, because the engine may call back from this moment
    // on.
    engine_call::Succeeded("KvlRegisterLogCallBack",
                           KvlRegisterLogCallBack(&EngineLogBridge::OnEngineLog, &EngineLogBridge::Instance()));

    // Must precede LoadFaces, which reads each button's size to scale its pictures. Placed later,
    // the faces would be made for the sizes in the resource.
    PlaceControls();
    CreateLayoutButtons();

    const LayoutRect camRect = g_mainLayout ? g_mainLayout->camPanelRect : LayoutRect{};
    m_cameraBar = std::make_unique<StationCameraBar>(*m_pages.cameraVideo, m_settings->record, m_configEngine,
                                                     &KvlGetTotalDiskFreeSpace);
    m_camCtrlPanel = new CCamCtrlPanel(this, ID_CAMCTRLPANEL, wxPoint(camRect.x, camRect.y),
                                       wxSize(camRect.width, camRect.height));
    m_cameraBar->SetQuestionParent(m_camCtrlPanel);
    m_camCtrlPanel->SetStation(m_cameraBar.get());
    MeasureStatusLabels();

    // Makes the PTZ pad hidden and outside the window. LoadBackgrounds then gives it its picture
    // and HideUnusedButtons may bring it into view; both skip a pad that does not exist yet.
    CreateDeviceWindows();

    m_loginDlg = new DVRLoginDlg(this);
    m_loginDlg->SetCredentialCheck([this](const wxString& name, const wxString& password) {
        return m_settings->users.CheckLogin(name, password);
    });
    m_logDlg = new DVRLogDlg(this, *m_eventLog);
    CreateConfigDialog();

    LoadFaces();
    LoadBackgrounds();
    m_childrenCreated = true;
    // Comes after the layout buttons and the pad are made, since it hides the former and may show
    // the latter.
    HideUnusedButtons();
}

// Gives buttons their rectangles whether or not the layout shows them; hiding is left to
// HideUnusedButtons. Without a layout the controls stay where the resource put them.
void MainDlg::PlaceControls()
{
    if (!g_mainLayout)
        return;
    const MainLayout& l = *g_mainLayout;
    for (const ButtonRow& row : ButtonRows()) {
        const LayoutRect& r = row.fixedPlace ? l.*row.fixedPlace : (l.*row.place).rect;
        if (wxBitmapButton* b = Button(row.button))
            b->SetSize(ToRect(r));
    }
    if (m_infoPanel)
        m_infoPanel->SetSize(ToRect(l.infoPanelRect));
}

void MainDlg::CreateLayoutButtons()
{
    using screen_layouts::kCells;
    const wxSize size = g_mainLayout ? wxSize(g_mainLayout->layoutButtonSize.width, g_mainLayout->layoutButtonSize.height)
                                     : wxSize(36, 30);
    for (int i = 0; i < screen_layouts::kCount; ++i) {
        // The file is named after the number of cells and not the index: an entry of 4 in kCells
        // loads "skin/4_1.bmp" for the normal look and "skin/4_2.bmp" for the selected one.
        const wxBitmap normal = LoadFace(wxString::Format("skin/%d_1.bmp", kCells[i]), size);
        const wxBitmap selected = LoadFace(wxString::Format("skin/%d_2.bmp", kCells[i]), size);
        const LayoutPoint pos = g_mainLayout ? g_mainLayout->layoutButtonPos[i] : LayoutPoint{};
        m_layoutButtons[i] = new CRadioButton(this, ID_LAYOUT_BUTTON_FIRST + i, normal, selected, wxPoint(pos.x, pos.y),
                                              size, wxBORDER_NONE);
        m_layoutButtons[i]->Bind(wxEVT_BUTTON, &MainDlg::OnLayoutSelect, this);
        m_layoutButtons[i]->SetToolTip(wxString::Format("%d %s", kCells[i], _("Screen")));
    }
    // Links the buttons into a ring, which SelectInRing works on. A second loop is needed because
    // a button's successor must exist first; the remainder sends the last button, at kCount - 1,
    // back to index 0.
    for (int i = 0; i < screen_layouts::kCount; ++i)
        m_layoutButtons[i]->SetNext(m_layoutButtons[(i + 1) % screen_layouts::kCount]);
}

void MainDlg::LoadFaces()
{
    // A picture that fails to load leaves the button's present face alone. For TwoStates rows both
    // pictures are stored even if invalid, so the code that switches them tests IsOk first.
    for (const ButtonRow& row : ButtonRows()) {
        wxBitmapButton* b = Button(row.button);
        const wxSize size = b ? b->GetSize() : wxSize();
        if (row.faces == FaceKind::Single) {
            const wxBitmap face = LoadFace(wxString::Format("skin/%s.bmp", row.skin), size);
            if (b && face.IsOk())
                b->SetBitmapLabel(face);
            continue;
        }
        const wxBitmap first = LoadFace(wxString::Format("skin/%s_1.bmp", row.skin), size);
        const wxBitmap second = LoadFace(wxString::Format("skin/%s_2.bmp", row.skin), size);
        if (b && first.IsOk())
            b->SetBitmapLabel(first);
        if (row.faces == FaceKind::Pressed) {
            if (b && second.IsOk())
                b->SetBitmapPressed(second);
        } else {
            (this->*row.stateFaces)[0] = first;
            (this->*row.stateFaces)[1] = second;
        }
    }
    // The loop put the first picture on the lock button, which is the locked look. This sets the
    // one that fits m_locked.
    SetLockFace();
}

void MainDlg::LoadBackgrounds()
{
    if (wxFileExists("skin/logo.jpg"))
        m_logo.LoadFile("skin/logo.jpg", wxBITMAP_TYPE_JPEG);
    if (!g_mainLayout)
        return;
    // The picture is chosen by the size of the main rectangle: 1024 by 768 gives
    // "skin/main1024x768.jpg". There is no scaling, so another size needs its own file.
    const wxString background =
        wxString::Format("skin/main%dx%d.jpg", g_mainLayout->mainRect.width, g_mainLayout->mainRect.height);
    if (wxFileExists(background))
        m_background.LoadFile(background, wxBITMAP_TYPE_JPEG);
    // The panels are separate windows that cover the main picture, so each gets the piece lying
    // under it and the picture seems to run through. If the background did not load, the cuts are
    // invalid bitmaps.
    m_infoBackground = Cut(m_background, g_mainLayout->infoPanelRect);
    m_ptzBackground = Cut(m_background, g_mainLayout->ptzPanelRect);
    if (m_ptzPanel && m_ptzBackground.IsOk())
        m_ptzPanel->SetBackground(m_ptzBackground);
    m_camBackground = Cut(m_background, g_mainLayout->camPanelRect);
    if (m_camCtrlPanel)
        m_camCtrlPanel->SetBackground(m_camBackground);
}

// Prepares what status_panel::Layout needs on each tick: fonts, label positions and text sizes.
// Measuring happens once, so a change of font or label text needs another call.
void MainDlg::MeasureStatusLabels()
{
    const int points = g_mainLayout && g_mainLayout->infoFontSize > 0 ? g_mainLayout->infoFontSize : 9;
    m_labelFont = wxFont(points, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD);
    m_valueFont = wxFont(points, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_LIGHT);
    if (g_mainLayout) {
        const MainLayout& l = *g_mainLayout;
        // The order here must be that of status_panel::Labels(), because positions and widths are
        // filled by the same index. Swapping two entries would put a label at another item's
        // place.
        const StatusItemPlace* items[status_panel::kItems] = {&l.infoUser, &l.infoDateTime, &l.infoFreeSpace,
                                                              &l.infoRecordType, &l.infoVersion};
        for (int i = 0; i < status_panel::kItems; ++i)
            m_statusGeometry.labelPos[i] = {items[i]->label.x, items[i]->label.y};
        m_statusGeometry.vertical = l.infoVertical != 0;
    }
    // A memory DC needs a bitmap selected before it can measure text. Nothing is drawn on this
    // one, so its size does not matter.
    wxBitmap probe(8, 8);
    wxMemoryDC dc(probe);
    dc.SetFont(m_labelFont);
    const std::array<wxString, status_panel::kItems> labels = status_panel::Labels();
    for (int i = 0; i < status_panel::kItems; ++i) {
        wxCoord w = 0, h = 0;
        dc.GetTextExtent(labels[i], &w, &h);
        m_statusGeometry.labelWidth[i] = w;
        // Each pass overwrites the height and the last label's stays. One value serves because the
        // labels share a font.
        m_statusGeometry.lineHeight = h;
    }
}

// Tells whether the layout lets a button be seen, not whether it is visible now. Whole screen
// hides buttons for which this still returns true, and that is how SetButtonsState knows which
// ones to bring back.
bool MainDlg::PlacedShown(MainButton button) const
{
    const ButtonRow& row = ButtonRows()[static_cast<int>(button)];
    return !g_mainLayout || !row.place || (g_mainLayout->*row.place).show != 0;
}

void MainDlg::HideUnusedButtons()
{
    for (int b = 0; b < kMainButtonCount; ++b)
        if (!PlacedShown(static_cast<MainButton>(b)))
            SetControlState(m_buttons[b], ControlHide);
    // When the PTZ button is hidden the PTZ pad stays in view at its layout rectangle.
    if (m_ptzPanel && !PlacedShown(MainButton::Ptz) && g_mainLayout) {
        const LayoutRect& r = g_mainLayout->ptzPanelRect;
        m_ptzPanel->SetSize(r.x, r.y, r.width, r.height);
        m_ptzPanel->Show();
        // Marks the pad as in view, so that SetButtonsState hides it for whole screen and shows it
        // again afterwards.
        m_ptzPadShown = true;
    }
    if (g_mainLayout && g_mainLayout->layoutButtonsShow == 0)
        for (CRadioButton* b : m_layoutButtons)
            SetControlState(b, ControlHide);
}

// Accepts a null control and ignores an unknown state. Callers rely on the first, since a button
// missing from the resource is kept as null in m_buttons.
void MainDlg::SetControlState(wxWindow* control, int state)
{
    if (!control)
        return;
    switch (state) {
    case ControlDisable: control->Disable(); break;
    case ControlEnable: control->Enable(); break;
    case ControlHide: control->Hide(); break;
    case ControlShow: control->Show(); break;
    default: break;
    }
}

void MainDlg::SetButtonsState(int state)
{
    // Buttons the layout leaves out are skipped; otherwise the ControlShow on leaving whole screen
    // would make them appear.
    for (int b = 0; b < kMainButtonCount; ++b)
        if (PlacedShown(static_cast<MainButton>(b)))
            SetControlState(m_buttons[b], state);
    if (!g_mainLayout || g_mainLayout->layoutButtonsShow != 0)
        for (CRadioButton* b : m_layoutButtons)
            SetControlState(b, state);
    SetControlState(m_camCtrlPanel, state);
    // The pad follows the bar's showing only where it is in view.
    if (state == ControlEnable || state == ControlDisable || m_ptzPadShown)
        SetControlState(m_ptzPanel, state);
    SetControlState(m_infoPanel, state);
}

void MainDlg::LockButtonBar()
{
    // Disables everything first and then gives the lock button back. In the reverse order it would
    // be disabled too, and nobody could log in.
    SetButtonsState(ControlDisable);
    SetControlState(Button(MainButton::Lock), ControlEnable);
}

void MainDlg::UnlockButtonBar()
{
    SetButtonsState(ControlEnable);
}

// Enters or leaves the locked state. For a name in no slot, unlocking enables the bar,
// ApplyUserRights calls back with true, and the bar is disabled again. The nesting ends there
// because the locked branch does not check rights. The outer call then draws the lock face from
// m_locked, which is true by now, so the button shows the locked look.
void MainDlg::SetLocked(bool locked)
{
    m_locked = locked;
    if (m_eventLog)
        m_eventLog->SetCurrentUser(LoggedInUser());
    if (locked) {
        LockButtonBar();
    } else {
        UnlockButtonBar();
        ApplyUserRights();  // locks again when the name is in no slot
    }
    SetLockFace();
}

// Takes controls away and gives none back, so it relies on UnlockButtonBar having enabled them
// just before. Called alone after a user gained a right, it would leave the button disabled.
void MainDlg::ApplyUserRights()
{
    const std::array<UserEntry, UsersPage::kSlots> users = m_pages.users->Users();
    const int slot = FindUserSlot(users, m_currentUser);
    if (slot < 0) {
        // A name in no slot (a user deleted meanwhile) gets no rights at all.
        SetLocked(true);
        return;
    }
    const UserRightsEffect effect = RightsEffect(users[slot]);
    for (int b = 0; b < kMainButtonCount; ++b)
        if (effect.disabled[b])
            SetControlState(m_buttons[b], ControlDisable);
    if (!effect.cameraBarEnabled)
        SetControlState(m_camCtrlPanel, ControlDisable);
    if (!effect.ptzPadEnabled)
        SetControlState(m_ptzPanel, ControlDisable);
    ApplyPageRights(users[slot]);
}

void MainDlg::SetLockFace()
{
    wxBitmapButton* lock = Button(MainButton::Lock);
    // Index 0 holds "skin/Lock_1.bmp", the locked look, and index 1 holds "skin/Lock_2.bmp", the
    // logged-in one.
    const wxBitmap& face = m_lockFaces[m_locked ? 0 : 1];
    if (lock && face.IsOk())
        lock->SetBitmapLabel(face);
}

void MainDlg::LoggedIn(const wxString& user)
{
    // The name is stored before unlocking because ApplyUserRights looks up m_currentUser. The
    // other way round, the previous user's rights would be applied.
    m_currentUser = user;
    SetLocked(false);
    m_eventLog->WriteLog(m_currentUser, LogLogin, "");
}

void MainDlg::Lock()
{
    // A logout only ends a login: a station locked already books nothing.
    const bool wasLoggedIn = !m_locked;
    SetLocked(true);
    // m_currentUser keeps its value through SetLocked, so the logout is booked under the name of
    // the user who was logged in.
    if (wasLoggedIn)
        m_eventLog->WriteLog(m_currentUser, LogLogout, "");
}

void MainDlg::OnLockClick(wxCommandEvent& event)
{
    if (m_stopped)
        return;
    if (!m_locked) {
        Lock();
    } else if (m_loginDlg && m_loginDlg->ShowModal() == 1) {
        LoggedIn(m_loginDlg->UserName());
    }
    event.Skip();
}

void MainDlg::ReloadSettings()
{
    m_settings->LoadAll();
}

void MainDlg::ShowConfigDlg(int page)
{
    if (m_stopped)
        return;
    // The dialog reloads every page's settings before it shows the page.
    if (m_configDlg)
        m_configDlg->ShowConfig(page);
    else
        ReloadSettings();
    if (m_displayPanel && m_displayPanel->IsOverlayMode())
        m_displayPanel->Refresh();
}

void MainDlg::OnCamCfgClick(wxCommandEvent& event)
{
    ShowConfigDlg(kConfigPageCamera);
    event.Skip();
}

void MainDlg::OnSysCfgClick(wxCommandEvent& event)
{
    ShowConfigDlg(kConfigPageSystem);
    event.Skip();
}

void MainDlg::OnNetCfgClick(wxCommandEvent& event)
{
    ShowConfigDlg(kConfigPageNetwork);
    event.Skip();
}

void MainDlg::OnLogClick(wxCommandEvent& event)
{
    if (!m_stopped && m_logDlg)
        m_logDlg->ShowModal();
    event.Skip();
}


void MainDlg::OnMinClick(wxCommandEvent& event)
{
    Iconize(true);
    event.Skip();
}

void MainDlg::OnIconize(wxIconizeEvent& event)
{
    if (event.IsIconized()) {
        // While the window is minimised the kiosk locks are lifted. m_minimised remembers this for
        // OnSize, which puts them back.
        m_pages.system->SetKioskLocks(KioskLockMode::Lifted);
        m_minimised = true;
    }
    event.Skip();
}

void MainDlg::OnSize(wxSizeEvent& event)
{
    // Size events also come for ordinary resizing and while still minimised. The flag and the
    // IsIconized test together let the locks return once, at the first size event after the window
    // is restored.
    if (m_minimised && !IsIconized()) {
        m_minimised = false;
        m_pages.system->SetKioskLocks(KioskLockMode::AsConfigured);
    }
    event.Skip();
}

void MainDlg::OnPlaybackClick(wxCommandEvent& event)
{
    if (m_stopped)
        return;
    // The display is blacked out and the engine's picture and sound are stopped before the player
    // starts, then brought back after it ends. If the player's file is missing, the same steps and
    // both log entries still take place, one right after the other.
    m_displayPanel->SetBlackout(true);
    engine_call::Succeeded("KvlPauseDisplay", KvlPauseDisplay());
    engine_call::Succeeded("KvlStopAudioPreview", KvlStopAudioPreview());
    m_eventLog->WriteLog(m_currentUser, LogEnterPlayback, "");
    // The GUI waits for the program: no timer or button takes effect until it ends.
    const wxString program = ProgramBeside(kPlaybackProgram);
    if (wxFileExists(program))
        wxExecute(program, wxEXEC_BLOCK);
    m_eventLog->WriteLog(m_currentUser, LogLeavePlayback, "");
    m_displayPanel->SetBlackout(false);
    // Live sound returns by the stored setting and not by whether it was playing before the pause.
    if (m_settings->system.Settings().playLiveAudio)
        engine_call::Succeeded("KvlStartAudioPreview", KvlStartAudioPreview());
    engine_call::Succeeded("KvlRestoreDisplay", KvlRestoreDisplay());
    if (m_displayPanel->IsOverlayMode())
        m_displayPanel->Refresh();
    event.Skip();
}

void MainDlg::OnSnapClick(wxCommandEvent& event)
{
    if (!m_stopped)
        m_displayPanel->SaveSnapshot();
    event.Skip();
}

void MainDlg::OnWholeScreenClick(wxCommandEvent& event)
{
    if (!m_stopped)
        SetFullScreen(true);
    event.Skip();
}

// Switches between the whole main rectangle and the panel's normal place. Without a layout there
// is no normal place to return to, so a call with false also gives whole screen.
void MainDlg::SetFullScreen(bool wholeScreen)
{
    if (!m_displayPanel)
        return;
    if (wholeScreen || !g_mainLayout) {
        SetButtonsState(ControlHide);
        const wxRect whole = g_mainLayout ? ToRect(g_mainLayout->mainRect) : wxRect(GetClientSize());
        m_displayPanel->SetPreviewRect(wxRect(0, 0, whole.width, whole.height), true, true);
        m_displayPanel->Raise();
        m_displayPanel->Show();
        // The button that had the keyboard is hidden now; the picture takes it, so that Esc
        // leaves whole screen without a click on the picture first.
        m_displayPanel->SetFocus();
    } else {
        m_displayPanel->SetPreviewRect(ToRect(g_mainLayout->displayPanelRect), false, true);
        // Showing does not enable: a button disabled by the lock or by user rights comes back
        // still disabled, so no rights need to be applied again.
        SetButtonsState(ControlShow);
    }
}

void MainDlg::OnLoopClick(wxCommandEvent& event)
{
    if (m_stopped)
        return;
    // A running sequence has no single layout selected, so the whole ring is cleared.
    // OnLayoutSelect undoes this: it selects one button, restores the loop face and ends the
    // sequence.
    for (CRadioButton* b : m_layoutButtons)
        if (b)
            b->SetState(0);
    if (wxBitmapButton* loop = Button(MainButton::Loop); loop && m_loopFaces[1].IsOk())
        loop->SetBitmapLabel(m_loopFaces[1]);
    m_displayPanel->EnableLoop(true);
    event.Skip();
}

void MainDlg::OnLayoutSelect(wxCommandEvent& event)
{
    const int id = event.GetId();
    // Menu items and buttons share this handler through two id ranges. ID_MENU_LAYOUT_FIRST + 2
    // and ID_LAYOUT_BUTTON_FIRST + 2 both give index 2, so a menu choice also selects the matching
    // button in the ring.
    const int index = id >= ID_MENU_LAYOUT_FIRST && id < ID_MENU_LAYOUT_FIRST + screen_layouts::kCount
                          ? id - ID_MENU_LAYOUT_FIRST
                          : id - ID_LAYOUT_BUTTON_FIRST;
    if (m_stopped || !LayoutIndexAllowed(index, ChannelCount))
        return;
    CRadioButton* button = m_layoutButtons[index];
    // When SelectInRing returns false, the layout and any running sequence are left as they are.
    if (button && !button->SelectInRing()) {
        event.Skip();
        return;
    }
    if (wxBitmapButton* loop = Button(MainButton::Loop); loop && m_loopFaces[0].IsOk())
        loop->SetBitmapLabel(m_loopFaces[0]);
    m_displayPanel->EnableLoop(false);
    m_displayPanel->SetScreenLayout(index);
    event.Skip();
}

void MainDlg::OnLayoutMenuButton(wxCommandEvent& event)
{
    wxMenu menu;
    for (int index : LayoutMenuIndexes(ChannelCount)) {
        if (index == screen_layouts::kCount - 1)  // the largest stands apart
            menu.AppendSeparator();
        menu.Append(ID_MENU_LAYOUT_FIRST + index,
                    wxString::Format("%d %s", screen_layouts::kCells[index], _("Screen")));
    }
    // PopupMenu returns after the menu has closed, so a menu on the stack lives long enough. It
    // wants window coordinates, hence the conversion of the mouse's screen position.
    PopupMenu(&menu, ScreenToClient(wxGetMousePosition()));
    event.Skip();
}

void MainDlg::OnOpenAllClick(wxCommandEvent& event)
{
    if (!m_stopped && m_camCtrlPanel)
        m_camCtrlPanel->SetManualRecord(true, -1);
    event.Skip();
}

void MainDlg::OnCloseAllClick(wxCommandEvent& event)
{
    if (!m_stopped && m_camCtrlPanel)
        m_camCtrlPanel->SetManualRecord(false, -1);
    event.Skip();
}

void MainDlg::OnPaint(wxPaintEvent&)
{
    // The paint DC is created even if there is nothing to draw, because a paint handler without
    // one leaves the area marked as needing paint.
    wxPaintDC dc(this);
    // The picture is repeated to fill the window: at a client width of 1280, a picture 1024 wide
    // is drawn at x 0 and 1024. The size tests matter because a zero step would keep the loops
    // from ending.
    if (m_background.IsOk() && m_background.GetWidth() > 0 && m_background.GetHeight() > 0) {
        const wxSize client = GetClientSize();
        for (int y = 0; y < client.y; y += m_background.GetHeight())
            for (int x = 0; x < client.x; x += m_background.GetWidth())
                dc.DrawBitmap(m_background, x, y, false);
    }
    if (m_logo.IsOk() && g_mainLayout)
        dc.DrawBitmap(m_logo, g_mainLayout->logoRect.x, g_mainLayout->logoRect.y, false);
}

void MainDlg::UpdateStatusPanel()
{
    if (!m_infoPanel)
        return;
    const wxSize size = m_infoPanel->GetClientSize();
    if (size.x > 0 && size.y > 0) {
        const LayoutColour c = g_mainLayout ? g_mainLayout->infoTextColour : LayoutColour{255, 255, 255, 255};
        const wxColour textColour(c.red, c.green, c.blue);
        status_panel::Values values;
        values.user = LoggedInUser();
        const wxDateTime now = wxDateTime::Now();
        values.year = now.GetYear();
        // wxDateTime counts months from 0, so January arrives as 0 and is shown as 1.
        values.month = now.GetMonth() + 1;
        values.day = now.GetDay();
        values.hour = now.GetHour();
        values.minute = now.GetMinute();
        values.second = now.GetSecond();
        engine_call::Succeeded("KvlGetTotalDiskFreeSpace", KvlGetTotalDiskFreeSpace(&values.freeMegabytes));
        values.scheduleMode = m_settings->record.ScheduleEnabled();
        std::vector<status_panel::Text> texts = status_panel::Layout(m_statusGeometry, values);
        // The date and time change once a second: the ticks between draw nothing.
        const bool unchanged = m_statusCanvas.IsOk() && m_statusCanvas.GetSize() == size &&
                               textColour == m_statusTextColour && texts == m_statusTexts;
        if (!unchanged) {
            if (!m_statusCanvas.IsOk() || m_statusCanvas.GetSize() != size)
                m_statusCanvas.Create(size);
            wxMemoryDC dc(m_statusCanvas);
            dc.SetBackground(wxBrush(m_infoPanel->GetBackgroundColour()));
            dc.Clear();
            if (m_infoBackground.IsOk())
                dc.DrawBitmap(m_infoBackground, 0, 0, false);
            dc.SetTextForeground(textColour);
            dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
            for (const status_panel::Text& t : texts) {
                dc.SetFont(t.label ? m_labelFont : m_valueFont);
                dc.DrawText(t.text, t.at.x, t.at.y);
            }
            // The bitmap must be released from this DC before OnInfoPanelPaint draws it, since a
            // bitmap still selected in a memory DC should not be used elsewhere.
            dc.SelectObject(wxNullBitmap);
            // Kept for the next tick's comparison. The move empties the local list, so it has to
            // follow the drawing loop.
            m_statusTexts = std::move(texts);
            m_statusTextColour = textColour;
            m_infoPanel->Refresh(false);
        }
    }
    if (m_camCtrlPanel) {
        m_camCtrlPanel->RefreshRecordStatus();
        // A manual choice on the camera bar or with OPEN ALL / CLOSE ALL is kept at once, not
        // only at the exit: after a power cut the station records as the operator last chose.
        std::array<int, kStationMaxChannels> chosen{};
        // TakeManualChoice stands first and is therefore called even while a schedule is active;
        // the choice it returns is then not saved, leaving the stored manual states unchanged.
        if (m_camCtrlPanel->TakeManualChoice(chosen) && !m_pages.record->ScheduleActive())
            m_pages.record->SaveManualRecordStates(chosen);
    }
}

void MainDlg::OnInfoPanelPaint(wxPaintEvent&)
{
    wxPaintDC dc(m_infoPanel);
    // Before the first UpdateStatusPanel there is no canvas and nothing is drawn. Later paints,
    // such as after another window uncovered the panel, reuse the last picture without asking the
    // engine.
    if (m_statusCanvas.IsOk())
        dc.DrawBitmap(m_statusCanvas, 0, 0, false);
}
