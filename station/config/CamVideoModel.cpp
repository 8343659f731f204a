#include "CamVideoModel.h"

#include <algorithm>
#include <cstdlib>

#include "HourlyFrameRates.h"
#include "PageValues.h"
#include "SettingsValue.h"

using namespace page_values;

namespace {

RgbColour ReadColour(const XmlSettingsFile& file, const wxString& key, RgbColour fallback)
{
    const auto v = settings_value::IntList(file, "Global", key, 3, -1);
    auto part = [](int value, int old) { return value < 0 ? old : std::clamp(value, 0, 255); };
    return {part(v[0], fallback.red), part(v[1], fallback.green), part(v[2], fallback.blue)};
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
    for (int c = 0; c < m_context.channelCount; ++c) {
        const wxString s = CameraSection(c);
        CameraVideoSettings& cam = m_cameras[c];
        Read(m_file, s, "Camera_Enable", cam.enabled);
        Read(m_file, s, "Name", cam.name);
        Read(m_file, s, "Recording_Quality", cam.quality);
        Read(m_file, s, "DayFPS", cam.dayFps);
        Read(m_file, s, "NightFPS", cam.nightFps);
        Read(m_file, s, "Record_Audio", cam.recordAudio);
        Read(m_file, s, "Brightness", cam.brightness);
        Read(m_file, s, "Contrast", cam.contrast);
        Read(m_file, s, "Saturation", cam.saturation);
        Read(m_file, s, "Hue", cam.hue);
        Read(m_file, s, "Amplifier", cam.amplifier);
        for (int k = 0; k < 4; ++k) {
            CoverRegion& cover = cam.covers[k];
            const auto v = settings_value::IntList(m_file, s, wxString::Format("Mask%d", k + 1), 5, 0);
            cover = {v[0] != 0, v[1], v[2], v[3], v[4]};
        }
    }
    m_normal = ReadColour(m_file, "Normal_Color", m_normal);
    m_selected = ReadColour(m_file, "Selected_Color", m_selected);
    m_mask = ReadColour(m_file, "Mask_Color", m_mask);
}

void CamVideoModel::OnInitPage()
{
    m_changed.fill(false);
    m_globalChanged = false;
}

CameraVideoSettings& CamVideoModel::Edit(int channel)
{
    m_changed.at(channel) = true;
    return m_cameras.at(channel);
}

void CamVideoModel::SetColour(int channel, int param, int value)
{
    if (param < KVL_COLOR_BRIGHTNESS || param > KVL_COLOR_HUE)
        return;
    value = std::clamp(value, 0, 255);
    CameraVideoSettings& cam = Edit(channel);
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
    const auto [from, to] = m_nightHours ? m_nightHours() : std::pair<int, int>{0, 0};
    const CameraVideoSettings& cam = m_cameras.at(channel);
    return GetHourlyFrameRates(cam.dayFps, cam.nightFps, from, to, m_context.videoStandard);
}

VideoMask CamVideoModel::ToVideoMask(const CoverRegion& cover) const
{
    VideoMask mask{};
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
    m_engine.SetVideoQuality(channel, cam.quality + 1);
    m_station.SetChannelName(channel, cam.name);
    VideoMask masks[4];
    for (int k = 0; k < 4; ++k)
        masks[k] = ToVideoMask(cam.covers[k]);
    m_engine.SetVideoMasks(channel, masks);
    m_engine.EnableChannel(channel, cam.enabled ? 1 : 0);
    m_engine.EnableRecordAudio(channel, cam.recordAudio ? 1 : 0);
    if (applyColour) {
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
    return cover.x <= x && x < cover.x + cover.width && cover.y <= y && y < cover.y + cover.height;
}

// Both corners of inner lie in outer.
bool HoldsWhole(const CoverRegion& outer, const CoverRegion& inner)
{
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
        if (cover.enabled && HoldsWhole(cover, rect)) {
            result.insideExisting = true;
            break;
        }
        if (cover.enabled && HoldsWhole(rect, cover))
            enclosed[k] = true;
        if (!cover.enabled || enclosed[k])
            slot = k;
    }
    result.tooSmall = rect.width < 9 || rect.height < 9;
    // Refusal is decided before any cover is touched, so a refused drag never loses one.
    if (result.insideExisting || result.tooSmall || slot < 0)
        return result;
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
    return {false, std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0) + 1, std::abs(y1 - y0) + 1};
}

void CamVideoModel::ApplyDisplayColours()
{
    m_station.SetOsdColours(m_normal.Packed(), m_selected.Packed());
}

void CamVideoModel::Write(int c)
{
    const wxString s = CameraSection(c);
    const CameraVideoSettings& cam = m_cameras[c];
    page_values::Write(m_file, s, "Camera_Enable", cam.enabled);
    page_values::Write(m_file, s, "Name", cam.name);
    page_values::Write(m_file, s, "Recording_Quality", cam.quality);
    page_values::Write(m_file, s, "DayFPS", cam.dayFps);
    page_values::Write(m_file, s, "NightFPS", cam.nightFps);
    page_values::Write(m_file, s, "Record_Audio", cam.recordAudio);
    page_values::Write(m_file, s, "Brightness", cam.brightness);
    page_values::Write(m_file, s, "Contrast", cam.contrast);
    page_values::Write(m_file, s, "Saturation", cam.saturation);
    page_values::Write(m_file, s, "Hue", cam.hue);
    page_values::Write(m_file, s, "Amplifier", cam.amplifier);
    for (int k = 0; k < 4; ++k) {
        const CoverRegion& v = cam.covers[k];
        page_values::Write(m_file, s, wxString::Format("Mask%d", k + 1),
                           wxString::Format("%d,%d,%d,%d,%d", v.enabled ? 1 : 0, v.x, v.y, v.width, v.height));
    }
}

void CamVideoModel::SaveConfig()
{
    for (int c = 0; c < m_context.channelCount; ++c) {
        if (!m_changed[c])
            continue;
        Write(c);
        ApplyCamera(c, false);
    }
    if (m_globalChanged) {
        auto colour = [](RgbColour v) { return wxString::Format("%d,%d,%d", v.red, v.green, v.blue); };
        page_values::Write(m_file, "Global", "Normal_Color", colour(m_normal));
        page_values::Write(m_file, "Global", "Selected_Color", colour(m_selected));
        page_values::Write(m_file, "Global", "Mask_Color", colour(m_mask));
        ApplyDisplayColours();
    }
    m_file.Save();
}
