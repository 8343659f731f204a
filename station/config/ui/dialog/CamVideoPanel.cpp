/*
 * Keeps the video controls, a CamVideoModel and the preview child in step for the camera in
 * m_currentCamera. ShowCamera fills the controls from the model, and the handlers write changes
 * back to it. The four colour values and the gain share one path, indexed by level 0 to 4: a
 * slider or text event calls SetLevel, then LevelValue reads back what the model kept and the
 * partner control shows it. The cover buttons only switch the preview's edit mode, while
 * delete-all edits the covers directly and redraws.
 */
#include "CamVideoPanel.h"

#include <algorithm>

#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/combobox.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/wxcrt.h>
#include <wx/xrc/xmlres.h>

#include "CamVideoPreviewPanel.h"
#include "WindowLayout.h"

namespace {

// RgbColour is the model's type and wxColour the pickers' type; this and FromColour are the
// crossing points. Only red, green and blue cross, so alpha is not kept.
wxColour ToColour(RgbColour c)
{
    return wxColour(c.red, c.green, c.blue);
}

RgbColour FromColour(const wxColour& c)
{
    return {c.Red(), c.Green(), c.Blue()};
}

// "%d" reading: leading spaces and a sign, then digits; false when no number starts the text.
bool ReadNumber(const wxString& text, int& value)
{
    long number = 0;
    // Trim changes the string it is called on, so a copy is trimmed. The false argument means the
    // left end only.
    const wxString trimmed = wxString(text).Trim(false);
    size_t end = 0;
    if (!trimmed.empty() && (trimmed[0] == '-' || trimmed[0] == '+'))
        end = 1;
    // Stops at the first character that is not a digit, so "12abc" gives end = 2 and reads as 12.
    while (end < trimmed.length() && wxIsdigit(trimmed[end]))
        ++end;
    // Empty text or a leading letter leaves end at 0. A lone sign gives end = 1 but fails in
    // ToLong, as does a number too large for long.
    if (end == 0 || !trimmed.Left(end).ToLong(&number))
        return false;
    // Clamped before the cast so the value surely fits an int. "5000000" becomes 1000000, which is
    // still far outside the model's range and is limited there.
    value = static_cast<int>(std::clamp<long>(number, -1000000, 1000000));
    return true;
}

// The position in these two tables is the level number used throughout: brightness 0, contrast 1,
// saturation 2, hue 3, gain 4 (kAmplifier). LevelValue and SetLevel rely on the same order. The
// strings are lookup keys into the layout, so their spelling can change only together with it.
const char* const kLevelSliders[] = {"ID_SLIDER_CAMVIDEOPANEL_BRITGHTNESS", "ID_SLIDER_CAMVIDEOPANEL_CONTRAST",
                                     "ID_SLIDER_CAMVIDEOPANEL_SATURATION", "ID_SLIDER_CAMVIDEOPANEL_HUE",
                                     "ID_SLIDER_CAMVIDEOPANEL_AMPLIFER"};
const char* const kLevelTexts[] = {"ID_TEXTCTRL_CAMVIDEOPANEL_BRIGHTNESS", "ID_TEXTCTRL_CAMVIDEOPANEL_CONTRAST",
                                   "ID_TEXTCTRL_CAMVIDEOPANEL_SATURATION", "ID_TEXTCTRL_CAMVIDEOPANEL_HUE",
                                   "ID_TEXTCTRL_CAMVIDEOPANEL_AMPLIFER"};

}  // namespace

CamVideoPanel::CamVideoPanel(wxWindow* parent, ConfigDialogServices& services, CamVideoModel& model)
    : m_services(services), m_model(model)
{
    LoadPanelLayout(this, parent, "ID_CONFIGDLG_CAMVIDEOPANEL");
    BindControls();
    // Only the label of the fifth entry changes. The model stores the selected index, so the
    // relabelling does not affect stored settings. The count test guards against a shorter list in
    // the layout.
    if (m_model.Context().videoStandard == 0) {
        for (wxComboBox* list : {m_dayFps, m_nightFps})
            if (list && list->GetCount() > 4)
                list->SetString(4, "30");
    }
    // The lambda is evaluated at each call, so the preview works on whichever camera ShowCamera
    // chose last.
    m_preview = new CamVideoPreviewPanel(this, services, model, [this] { return m_currentCamera; });
}

// Runs after LoadPanelLayout, since the lookups need the loaded children. Controls that are not
// found stay null, and the code that shows values tests for that.
void CamVideoPanel::BindControls()
{
    m_enable = XRCCTRL(*this, "ID_CHECKBOX_CAMVIDEOPANEL_CAMENABLE", wxCheckBox);
    m_name = XRCCTRL(*this, "ID_CHECKBOX_CAMVIDEOPANEL_CAMNAME", wxTextCtrl);
    m_quality = XRCCTRL(*this, "ID_COMBOBOX_CAMVIDEOPANEL_RECQUALITY", wxComboBox);
    m_dayFps = XRCCTRL(*this, "ID_COMBOBOX_CAMVIDEOPANEL_DAYFPS", wxComboBox);
    m_nightFps = XRCCTRL(*this, "ID_COMBOBOX_CAMVIDEOPANEL_NIGHTFPS", wxComboBox);
    m_recordAudio = XRCCTRL(*this, "ID_CHECKBOX_CAMVIDEOPANEL_RECORDAUDIO", wxCheckBox);
    m_normalColour = XRCCTRL(*this, "ID_COLOURCTRL_CAMVIDEOPANEL_NORMAL", wxColourPickerCtrl);
    m_selectedColour = XRCCTRL(*this, "ID_COLOURCTRL_CAMVIDEOPANEL_SELECTED", wxColourPickerCtrl);
    m_maskColour = XRCCTRL(*this, "ID_COLOURCTRL_CAMVIDEOPANEL_MASK", wxColourPickerCtrl);
    m_addCover = XRCCTRL(*this, "ID_RADIOBUTTON_CAMVIDEOPANEL_ADDCOVER", wxRadioButton);
    m_delCover = XRCCTRL(*this, "ID_RADIOBUTTON_CAMVIDEOPANEL_DELCOVER", wxRadioButton);
    for (int level = 0; level < 5; ++level) {
        m_levels[level].slider = XRCCTRL(*this, kLevelSliders[level], wxSlider);
        m_levels[level].text = XRCCTRL(*this, kLevelTexts[level], wxTextCtrl);
        // level is captured by value; a reference would outlive the loop variable. The capture is
        // what tells the shared handler which of the five controls fired.
        Bind(wxEVT_SLIDER, [this, level](wxCommandEvent& e) { OnLevelSlider(e, level); }, XRCID(kLevelSliders[level]));
        Bind(wxEVT_TEXT, [this, level](wxCommandEvent& e) { OnLevelText(e, level); }, XRCID(kLevelTexts[level]));
    }

    Bind(wxEVT_CHECKBOX, &CamVideoPanel::OnEnable, this, XRCID("ID_CHECKBOX_CAMVIDEOPANEL_CAMENABLE"));
    Bind(wxEVT_TEXT, &CamVideoPanel::OnName, this, XRCID("ID_CHECKBOX_CAMVIDEOPANEL_CAMNAME"));
    Bind(wxEVT_COMBOBOX, &CamVideoPanel::OnQuality, this, XRCID("ID_COMBOBOX_CAMVIDEOPANEL_RECQUALITY"));
    Bind(wxEVT_COMBOBOX, &CamVideoPanel::OnDayFps, this, XRCID("ID_COMBOBOX_CAMVIDEOPANEL_DAYFPS"));
    Bind(wxEVT_COMBOBOX, &CamVideoPanel::OnNightFps, this, XRCID("ID_COMBOBOX_CAMVIDEOPANEL_NIGHTFPS"));
    Bind(wxEVT_CHECKBOX, &CamVideoPanel::OnRecordAudio, this, XRCID("ID_CHECKBOX_CAMVIDEOPANEL_RECORDAUDIO"));
    Bind(wxEVT_BUTTON, &CamVideoPanel::OnRecordParamsApplyTo, this,
         XRCID("ID_BUTTON_CAMVIDEOPANEL_RECORDPARAMSVIDEOAPPLYTO"));
    Bind(wxEVT_BUTTON, &CamVideoPanel::OnAudioApplyTo, this, XRCID("ID_BUTTON_CAMVIDEOPANEL_RECORDPARAMSAUDIOAPPLYTO"));
    Bind(wxEVT_BUTTON, &CamVideoPanel::OnColourDefault, this, XRCID("ID_BUTTON_CAMVIDEOPANEL_COLORDEFAULT"));
    // The three pickers share one handler, which tells them apart by the event's id.
    for (const char* name :
         {"ID_COLOURCTRL_CAMVIDEOPANEL_NORMAL", "ID_COLOURCTRL_CAMVIDEOPANEL_SELECTED", "ID_COLOURCTRL_CAMVIDEOPANEL_MASK"})
        Bind(wxEVT_COLOURPICKER_CHANGED, &CamVideoPanel::OnDisplayColour, this, XRCID(name));
    Bind(wxEVT_RADIOBUTTON, &CamVideoPanel::OnAddCover, this, XRCID("ID_RADIOBUTTON_CAMVIDEOPANEL_ADDCOVER"));
    Bind(wxEVT_RADIOBUTTON, &CamVideoPanel::OnDelCover, this, XRCID("ID_RADIOBUTTON_CAMVIDEOPANEL_DELCOVER"));
    Bind(wxEVT_BUTTON, &CamVideoPanel::OnDelAll, this, XRCID("ID_BUTTON_CAMVIDEOPANEL_DELALL"));
}

// The preview returns to add mode, and the radio button is set by hand to match, since SetValue
// sends no event that would do it.
void CamVideoPanel::OnInitPage()
{
    m_model.OnInitPage();
    m_preview->ResetEditor();
    if (m_addCover)
        m_addCover->SetValue(true);
}

void CamVideoPanel::ShowCamera(int channel)
{
    // A channel outside 0..channelCount-1 is ignored, and the page stays on the camera it was
    // showing.
    if (channel < 0 || channel >= m_model.Context().channelCount)
        return;
    // Must come before the ShowLevel loop, because LevelValue reads the camera from this member.
    m_currentCamera = channel;
    const CameraVideoSettings& cam = m_model.Camera(channel);
    // None of these raises a change event, so showing marks nothing changed.
    if (m_recordAudio)
        m_recordAudio->SetValue(cam.recordAudio);
    if (m_enable)
        m_enable->SetValue(cam.enabled);
    if (m_name)
        m_name->ChangeValue(cam.name);
    // An index that the list does not have clears the selection instead of reaching SetSelection.
    // With 6 entries, 5 selects the last one, while 6 or -1 shows none.
    auto select = [](wxComboBox* list, int index) {
        if (list)
            list->SetSelection(index >= 0 && index < int(list->GetCount()) ? index : wxNOT_FOUND);
    };
    select(m_quality, cam.quality);
    select(m_dayFps, cam.dayFps);
    select(m_nightFps, cam.nightFps);
    for (int level = 0; level < 5; ++level)
        ShowLevel(level, LevelValue(level));
    if (m_normalColour)
        m_normalColour->SetColour(ToColour(m_model.NormalColour()));
    if (m_selectedColour)
        m_selectedColour->SetColour(ToColour(m_model.SelectedColour()));
    if (m_maskColour)
        m_maskColour->SetColour(ToColour(m_model.MaskColour()));
}

void CamVideoPanel::StartPreview()
{
    m_preview->StartPreview();
}

void CamVideoPanel::StopPreview()
{
    m_preview->StopPreview();
}

int CamVideoPanel::LevelValue(int level) const
{
    const CameraVideoSettings& cam = m_model.Camera(m_currentCamera);
    // The order must match kLevelSliders and kLevelTexts. level is used unchecked and must be 0 to
    // 4.
    const int values[] = {cam.brightness, cam.contrast, cam.saturation, cam.hue, cam.amplifier};
    return values[level];
}

// Updates both controls without sending events: SetValue on a slider sends none, and ChangeValue
// is the text field's silent form. The level handlers are therefore not entered again.
void CamVideoPanel::ShowLevel(int level, int value)
{
    if (m_levels[level].slider)
        m_levels[level].slider->SetValue(value);
    if (m_levels[level].text)
        m_levels[level].text->ChangeValue(wxString::Format("%d", value));
}

// Levels 0 to 3 become the engine's colour constants by addition, so those must be consecutive,
// start at KVL_COLOR_BRIGHTNESS and follow the table order. The gain has its own call in the
// model.
void CamVideoPanel::SetLevel(int level, int value)
{
    if (level == kAmplifier)
        m_model.SetAmplifier(m_currentCamera, value);
    else
        m_model.SetColour(m_currentCamera, KVL_COLOR_BRIGHTNESS + level, value);
}

void CamVideoPanel::OnLevelSlider(wxCommandEvent& event, int level)
{
    SetLevel(level, event.GetInt());
    // Reads the value back from the model instead of using the slider's, so the field shows what
    // was really kept.
    if (m_levels[level].text)
        m_levels[level].text->ChangeValue(wxString::Format("%d", LevelValue(level)));
    event.Skip();
}

// Runs on every change of the field, including half-typed input. Text that does not start with a
// number, such as an empty field, leaves the model and the slider alone until more is typed.
void CamVideoPanel::OnLevelText(wxCommandEvent& event, int level)
{
    int value = 0;
    if (ReadNumber(event.GetString(), value)) {
        SetLevel(level, value);
        // The model keeps values in 0..255; a number past that shows the value it became.
        const int kept = LevelValue(level);
        if (m_levels[level].slider)
            m_levels[level].slider->SetValue(kept);
        // Typing 300 gives kept = 255, so the field is rewritten to 255. When the value was kept
        // as typed, the text is left alone, which spares the caret and the user's own spelling,
        // such as "012". ChangeValue avoids a second text event.
        if (kept != value && m_levels[level].text)
            m_levels[level].text->ChangeValue(wxString::Format("%d", kept));
    }
    event.Skip();
}

void CamVideoPanel::OnColourDefault(wxCommandEvent& event)
{
    m_model.ResetColours(m_currentCamera);
    // Stops before kAmplifier, so the gain's controls are not refreshed; only the four colour
    // values are.
    for (int level = 0; level < kAmplifier; ++level)
        ShowLevel(level, LevelValue(level));
    event.Skip();
}

void CamVideoPanel::OnEnable(wxCommandEvent& event)
{
    m_model.Edit(m_currentCamera).enabled = event.IsChecked();
    event.Skip();
}

void CamVideoPanel::OnName(wxCommandEvent& event)
{
    m_model.Edit(m_currentCamera).name = event.GetString();
    event.Skip();
}

void CamVideoPanel::OnQuality(wxCommandEvent& event)
{
    // The list index is stored, not the label; ShowCamera selects by the same index. The two frame
    // rate handlers do likewise.
    m_model.Edit(m_currentCamera).quality = event.GetSelection();
    event.Skip();
}

void CamVideoPanel::OnDayFps(wxCommandEvent& event)
{
    m_model.Edit(m_currentCamera).dayFps = event.GetSelection();
    event.Skip();
}

void CamVideoPanel::OnNightFps(wxCommandEvent& event)
{
    m_model.Edit(m_currentCamera).nightFps = event.GetSelection();
    event.Skip();
}

void CamVideoPanel::OnRecordAudio(wxCommandEvent& event)
{
    m_model.Edit(m_currentCamera).recordAudio = event.IsChecked();
    event.Skip();
}

void CamVideoPanel::OnRecordParamsApplyTo(wxCommandEvent& event)
{
    std::array<bool, kStationMaxChannels> chosen{};
    // chosen starts with no channel set and is used only when ChooseChannels returns true;
    // otherwise nothing is copied. The current camera is the source.
    if (m_services.ChooseChannels(_("Record Params"), {}, chosen))
        m_model.CopyRecordParams(m_currentCamera, chosen);
    event.Skip();
}

void CamVideoPanel::OnAudioApplyTo(wxCommandEvent& event)
{
    std::array<bool, kStationMaxChannels> chosen{};
    if (m_services.ChooseChannels(_("Record Audio"), {}, chosen))
        m_model.CopyRecordAudio(m_currentCamera, chosen);
    event.Skip();
}

void CamVideoPanel::OnDisplayColour(wxColourPickerEvent& event)
{
    // SetDisplayColours takes all three colours at once, so the current ones are read first and
    // only the picked one is replaced. These colours are not tied to a camera.
    RgbColour normal = m_model.NormalColour(), selected = m_model.SelectedColour(), mask = m_model.MaskColour();
    const RgbColour picked = FromColour(event.GetColour());
    if (event.GetId() == XRCID("ID_COLOURCTRL_CAMVIDEOPANEL_NORMAL"))
        normal = picked;
    else if (event.GetId() == XRCID("ID_COLOURCTRL_CAMVIDEOPANEL_SELECTED"))
        selected = picked;
    else
        mask = picked;
    m_model.SetDisplayColours(normal, selected, mask);
    event.Skip();
}

void CamVideoPanel::OnAddCover(wxCommandEvent& event)
{
    // Only the preview's mode changes here; the covers are edited later by its mouse handlers.
    m_preview->SetEditMode(event.IsChecked() ? CamVideoPreviewPanel::kAdd : CamVideoPreviewPanel::kNone);
    event.Skip();
}

void CamVideoPanel::OnDelCover(wxCommandEvent& event)
{
    m_preview->SetEditMode(event.IsChecked() ? CamVideoPreviewPanel::kDelete : CamVideoPreviewPanel::kNone);
    event.Skip();
}

void CamVideoPanel::OnDelAll(wxCommandEvent& event)
{
    // The rectangles stay; only the covers are switched off.
    for (CoverRegion& cover : m_model.Edit(m_currentCamera).covers)
        cover.enabled = false;
    // The preview paints enabled covers only, so this redraw takes the black rectangles off the
    // picture at once.
    m_preview->DrawPreview();
    event.Skip();
}
