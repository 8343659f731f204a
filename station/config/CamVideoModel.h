#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <utility>

#include <wx/string.h>

#include "ConfigEngine.h"
#include "RgbColour.h"
#include "StationGlobals.h"
#include "XmlSettingsFile.h"

struct CoverRegion {
    bool enabled = false;
    int x = 0, y = 0, width = 0, height = 0;
};

// What dropping a drawn cover rectangle did: refused because it lies inside an existing cover,
// refused because it is smaller than 9 pixels in a direction (both can hold), or stored.
struct CoverDropResult {
    bool insideExisting = false;
    bool tooSmall = false;
    bool stored = false;
};

struct CameraVideoSettings {
    bool enabled = false;
    wxString name;
    int quality = 0;
    int dayFps = 0;
    int nightFps = 0;
    bool recordAudio = false;
    int brightness = 0, contrast = 0, saturation = 0, hue = 0;
    int amplifier = 0;
    std::array<CoverRegion, 4> covers{};
};

// The camera video page's settings ("config/CamBase.xml"): per camera enable, name, quality,
// frame rates, audio, colour values, gain and four privacy covers; the display colours.
class CamVideoModel {
public:
    // night hours (from, to) of the system page, for the hourly frame rates.
    using NightHours = std::function<std::pair<int, int>()>;

    CamVideoModel(ConfigContext context, ConfigEngine& engine, StationSink& station, NightHours nightHours);

    bool Load(const wxString& path);  // once, at construction of the page
    void LoadConfig();
    void OnInitPage();
    void SaveConfig();
    void ApplyCamera(int channel, bool applyColour);
    void ApplyDisplayColours();

    const ConfigContext& Context() const { return m_context; }
    const CameraVideoSettings& Camera(int channel) const { return m_cameras.at(channel); }
    // Edits of the record (set the change flag; nothing reaches the engine before SaveConfig).
    CameraVideoSettings& Edit(int channel);
    // Colour values (param 1..4) and gain reach the engine at once and are kept in 0..255.
    void SetColour(int channel, int param, int value);
    void SetAmplifier(int channel, int value);
    void ResetColours(int channel);  // brightness, contrast, saturation, hue to 128
    void SetDisplayColours(RgbColour normal, RgbColour selected, RgbColour mask);
    // Copies quality and frame rates, or the record-audio flag, to the chosen other cameras.
    void CopyRecordParams(int from, const std::array<bool, kStationMaxChannels>& to);
    void CopyRecordAudio(int from, const std::array<bool, kStationMaxChannels>& to);

    // The cover editor of the preview. A new cover needs a free slot of the four.
    bool HasFreeCover(int channel) const;
    // Removes every enabled cover holding the picture point; true (and the camera marked
    // changed) when one was removed.
    bool DeleteCoversAt(int channel, int x, int y);
    // A drawn rectangle: refused when an enabled cover holds it whole or it is too small;
    // otherwise the covers it encloses are removed and it takes the highest-numbered free slot.
    // Nothing changes when it is refused.
    CoverDropResult DropCover(int channel, const CoverRegion& rect);
    // The rectangle spanning two picture points, both corners included.
    static CoverRegion SpanRect(int x0, int y0, int x1, int y1);

    bool Changed(int channel) const { return m_changed.at(channel); }
    bool GlobalChanged() const { return m_globalChanged; }
    RgbColour NormalColour() const { return m_normal; }
    RgbColour SelectedColour() const { return m_selected; }
    RgbColour MaskColour() const { return m_mask; }
    std::array<int, 24> HourlyFrameRates(int channel) const;
    // The engine's mask of a cover: right and bottom exclusive, clipped to the picture.
    VideoMask ToVideoMask(const CoverRegion& cover) const;

private:
    ConfigContext m_context;
    ConfigEngine& m_engine;
    StationSink& m_station;
    NightHours m_nightHours;
    XmlSettingsFile m_file;
    std::array<CameraVideoSettings, kStationMaxChannels> m_cameras{};
    std::array<bool, kStationMaxChannels> m_changed{};
    bool m_globalChanged = false;
    RgbColour m_normal, m_selected, m_mask;
};
