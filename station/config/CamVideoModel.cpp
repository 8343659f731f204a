/*
 * Holds the cameras' video settings and the display colours in memory, between an XML settings
 * file on one side and the engine and station on the other. Load parses the file and must come
 * before LoadConfig, which fills the records from it; OnInitPage clears the change flags. Edits
 * mark the camera they touch, and colour and gain edits also reach the engine at once. SaveConfig
 * writes the marked records back, applies them and saves the file.
 */
#include "CamVideoModel.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "HourlyFrameRates.h"
#include "PageValues.h"
#include "SettingsValue.h"

using namespace page_values;

// A cover as "enabled,x,y,width,height"; missing numbers read as 0. Beside the cover's type, so
// the page's field walkers find them.
static void Read(const XmlSettingsFile& file, const wxString& section, const wxString& key, CoverRegion& cover)
{
    // The list is filled up to five numbers, so the indexing is within range: "1,10,20" gives an
    // enabled cover at 10,20 with width and height 0.
    const auto v = settings_value::IntList(file, section, key, 5, 0);
    cover = {v[0] != 0, v[1], v[2], v[3], v[4]};
}

static void Write(XmlSettingsFile& file, const wxString& section, const wxString& key, const CoverRegion& cover)
{
    page_values::Write(file, section, key,
                       wxString::Format("%d,%d,%d,%d,%d", cover.enabled ? 1 : 0, cover.x, cover.y, cover.width,
                                        cover.height));
}

namespace {

// A camera's values in its section, in the file's order.
template <class Walk, class Camera>
void WalkCamera(const Walk& field, const wxString& s, Camera& cam)
{
    // LoadConfig walks this list with a reader and SaveConfig with a writer, so a key added here
    // is both loaded and saved.
    field(s, "Camera_Enable", cam.enabled);
    field(s, "Name", cam.name);
    field(s, "Recording_Quality", cam.quality);
    field(s, "DayFPS", cam.dayFps);
    field(s, "NightFPS", cam.nightFps);
    field(s, "Record_Audio", cam.recordAudio);
    field(s, "Brightness", cam.brightness);
    field(s, "Contrast", cam.contrast);
    field(s, "Saturation", cam.saturation);
    field(s, "Hue", cam.hue);
    field(s, "Amplifier", cam.amplifier);
    // Keys count from 1 and covers from 0: covers[0] is stored under Mask1, covers[3] under Mask4.
    for (int k = 0; k < 4; ++k)
        field(s, wxString::Format("Mask%d", k + 1), cam.covers[k]);
}

// The display colours of the "Global" section.
template <class Walk, class Colour>
void WalkColours(const Walk& field, Colour& normal, Colour& selected, Colour& mask)
{
    field("Global", "Normal_Color", normal);
    field("Global", "Selected_Color", selected);
    field("Global", "Mask_Color", mask);
}

}  // namespace

CamVideoModel::CamVideoModel(ConfigContext context, ConfigEngine& engine, StationSink& station, NightHours nightHours)
    : m_context(context), m_engine(engine), m_station(station), m_nightHours(std::move(nightHours))
{
}

bool CamVideoModel::Load(const wxString& path)
{
    return m_file.Load(path);
}

void CamVideoModel::LoadConfig()
{
    const FieldReader reader(m_file);
    for (int c = 0; c < m_context.channelCount; ++c)
        WalkCamera(reader, CameraSection(c), m_cameras[c]);
    WalkColours(reader, m_normal, m_selected, m_mask);
}

void CamVideoModel::OnInitPage()
{
    // SaveConfig leaves the flags set, so until this runs a further save writes and applies the
    // same cameras again.
    m_changed.fill(false);
    m_globalChanged = false;
}

CameraVideoSettings& CamVideoModel::Edit(int channel)
{
    // The flag is set when the reference is handed out, whether or not the caller then changes a
    // value. A channel outside the array throws here.
    m_changed.at(channel) = true;
    return m_cameras.at(channel);
}

void CamVideoModel::SetColour(int channel, int param, int value)
{
    // Other parameters are ignored; this also keeps the index param - 1 below within the four
    // fields.
    if (param < KVL_COLOR_BRIGHTNESS || param > KVL_COLOR_HUE)
        return;
    value = std::clamp(value, 0, 255);
    CameraVideoSettings& cam = Edit(channel);
    // The order must follow the numbering of the KVL_COLOR values, brightness as 1 to hue as 4.
    int* fields[] = {&cam.brightness, &cam.contrast, &cam.saturation, &cam.hue};
    *fields[param - 1] = value;
    m_engine.SetColorParam(channel, param, value);
}

void CamVideoModel::SetAmplifier(int channel, int value)
{
    value = std::clamp(value, 0, 255);
    Edit(channel).amplifier = value;
    m_engine.SetAudAmplifier(channel, value);
}

void CamVideoModel::ResetColours(int channel)
{
    // Going through SetColour sends each value to the engine and marks the camera as changed.
    for (int param = KVL_COLOR_BRIGHTNESS; param <= KVL_COLOR_HUE; ++param)
        SetColour(channel, param, 128);
}

void CamVideoModel::SetDisplayColours(RgbColour normal, RgbColour selected, RgbColour mask)
{
    m_normal = normal;
    m_selected = selected;
    m_mask = mask;
    m_globalChanged = true;
}

void CamVideoModel::CopyRecordParams(int from, const std::array<bool, kStationMaxChannels>& to)
{
    const CameraVideoSettings src = m_cameras.at(from);
    for (int c = 0; c < m_context.channelCount; ++c) {
        // The source is skipped so that copying does not mark it as changed.
        if (!to[c] || c == from)
            continue;
        CameraVideoSettings& cam = Edit(c);
        cam.quality = src.quality;
        cam.dayFps = src.dayFps;
        cam.nightFps = src.nightFps;
    }
}

void CamVideoModel::CopyRecordAudio(int from, const std::array<bool, kStationMaxChannels>& to)
{
    const bool audio = m_cameras.at(from).recordAudio;
    for (int c = 0; c < m_context.channelCount; ++c)
        if (to[c] && c != from)
            Edit(c).recordAudio = audio;
}

std::array<int, 24> CamVideoModel::HourlyFrameRates(int channel) const
{
    // Without a callback both hours are 0. The hours are asked for on each call, so a change on
    // the system page counts the next time rates are computed.
    const auto [from, to] = m_nightHours ? m_nightHours() : std::pair<int, int>{0, 0};
    const CameraVideoSettings& cam = m_cameras.at(channel);
    return GetHourlyFrameRates(cam.dayFps, cam.nightFps, from, to, m_context.videoStandard);
}

VideoMask CamVideoModel::ToVideoMask(const CoverRegion& cover) const
{
    VideoMask mask{};
    // Left and top are clamped, but the far edges are still reckoned from the unclamped position,
    // so a cover starting left of the picture is cut and not shifted.
    mask.left = std::max(cover.x, 0);
    mask.top = std::max(cover.y, 0);
    mask.right = std::min(cover.x + cover.width - 1, m_context.pictureWidth);
    mask.bottom = std::min(cover.y + cover.height - 1, m_context.pictureHeight);
    // A cover that lies outside the picture is sent as disabled, so the engine never paints
    // outside its picture.
    mask.enabled = cover.enabled && mask.right > mask.left && mask.bottom > mask.top ? 1 : 0;
    return mask;
}

void CamVideoModel::ApplyCamera(int channel, bool applyColour)
{
    const CameraVideoSettings& cam = m_cameras.at(channel);
    const auto rates = HourlyFrameRates(channel);
    m_engine.SetVideoFrameRate(channel, rates.data());
    // The record counts quality from 0; the engine is given one more, so 0 is sent as 1.
    m_engine.SetVideoQuality(channel, cam.quality + 1);
    m_station.SetChannelName(channel, cam.name);
    // All four masks are sent, disabled ones included, so a deleted cover also disappears from the
    // engine.
    VideoMask masks[4];
    for (int k = 0; k < 4; ++k)
        masks[k] = ToVideoMask(cam.covers[k]);
    m_engine.SetVideoMasks(channel, masks);
    m_engine.EnableChannel(channel, cam.enabled ? 1 : 0);
    m_engine.EnableRecordAudio(channel, cam.recordAudio ? 1 : 0);
    if (applyColour) {
        // The low byte is taken here, not clamped as in SetColour: a loaded 300 is sent as 44.
        m_engine.SetColorParam(channel, KVL_COLOR_BRIGHTNESS, cam.brightness & 255);
        m_engine.SetColorParam(channel, KVL_COLOR_CONTRAST, cam.contrast & 255);
        m_engine.SetColorParam(channel, KVL_COLOR_SATURATION, cam.saturation & 255);
        m_engine.SetColorParam(channel, KVL_COLOR_HUE, cam.hue & 255);
        m_engine.SetAudAmplifier(channel, cam.amplifier & 255);
    }
    m_station.RepaintDisplay();
}

bool CamVideoModel::HasFreeCover(int channel) const
{
    for (const CoverRegion& cover : m_cameras.at(channel).covers)
        if (!cover.enabled)
            return true;
    return false;
}

namespace {

bool Holds(const CoverRegion& cover, int x, int y)
{
    // The far edges are exclusive: x 10 with width 5 holds 10 to 14.
    return cover.x <= x && x < cover.x + cover.width && cover.y <= y && y < cover.y + cover.height;
}

// Both corners of inner lie in outer.
bool HoldsWhole(const CoverRegion& outer, const CoverRegion& inner)
{
    // The last pixel inside is position + size - 1; without the -1 a rectangle would not hold one
    // of its own size and place.
    return Holds(outer, inner.x, inner.y) && Holds(outer, inner.x + inner.width - 1, inner.y + inner.height - 1);
}

}  // namespace

bool CamVideoModel::DeleteCoversAt(int channel, int x, int y)
{
    bool removed = false;
    for (CoverRegion& cover : m_cameras.at(channel).covers) {
        if (cover.enabled && Holds(cover, x, y)) {
            cover = CoverRegion{};
            removed = true;
        }
    }
    // Edit is not used above because it would mark the camera even when no cover was hit.
    if (removed)
        m_changed[channel] = true;
    return removed;
}

CoverDropResult CamVideoModel::DropCover(int channel, const CoverRegion& rect)
{
    CoverDropResult result;
    auto& covers = m_cameras.at(channel).covers;
    int slot = -1;
    std::array<bool, 4> enclosed{};
    for (int k = 0; k < 4; ++k) {
        const CoverRegion& cover = covers[k];
        // An identical rectangle counts as inside, because this test comes before the one for
        // enclosed covers.
        if (cover.enabled && HoldsWhole(cover, rect)) {
            result.insideExisting = true;
            break;
        }
        if (cover.enabled && HoldsWhole(rect, cover))
            enclosed[k] = true;
        // The last match wins. With slots 1 and 2 free and the cover in slot 0 enclosed, slot
        // becomes 2. An enclosed cover counts as free, so four used slots still accept a rectangle
        // that encloses one of them.
        if (!cover.enabled || enclosed[k])
            slot = k;
    }
    // Worked out even after the loop stopped early, so the caller can learn of both reasons. A
    // size of 9 by 9 is accepted.
    result.tooSmall = rect.width < 9 || rect.height < 9;
    // Refusal is decided before any cover is touched, so a refused drag never loses one.
    if (result.insideExisting || result.tooSmall || slot < 0)
        return result;
    // Clearing comes before storing, because the chosen slot may itself be an enclosed one.
    for (int k = 0; k < 4; ++k)
        if (enclosed[k])
            covers[k] = CoverRegion{};
    covers[slot] = rect;
    covers[slot].enabled = true;
    m_changed[channel] = true;
    result.stored = true;
    return result;
}

CoverRegion CamVideoModel::SpanRect(int x0, int y0, int x1, int y1)
{
    // Corners may come in either order: (10,5) and (3,9) give x 3, y 5, width 8, height 5. The
    // result is not enabled; DropCover does that when it stores it.
    return {false, std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0) + 1, std::abs(y1 - y0) + 1};
}

void CamVideoModel::ApplyDisplayColours()
{
    // The mask colour is loaded and saved with the other two but is not part of this call.
    m_station.SetOsdColours(m_normal.Packed(), m_selected.Packed());
}

void CamVideoModel::SaveConfig()
{
    const FieldWriter writer(m_file);
    for (int c = 0; c < m_context.channelCount; ++c) {
        if (!m_changed[c])
            continue;
        // as_const gives the walk read-only fields, so writing cannot alter the record.
        WalkCamera(writer, CameraSection(c), std::as_const(m_cameras[c]));
        // Colours and gain are left out because SetColour and SetAmplifier have already sent them.
        ApplyCamera(c, false);
    }
    if (m_globalChanged) {
        WalkColours(writer, std::as_const(m_normal), std::as_const(m_selected), std::as_const(m_mask));
        ApplyDisplayColours();
    }
    // Runs even when no flag is set; the writers above change only the document in memory.
    m_file.Save();
}
