// Writes the station's pictures and its motion alarm sound into a folder, so that the look ships
// as source: skin faces of the buttons and camera bar, main-window backgrounds, splash, logo, the
// live PTZ pad's pictures and the no-video pictures at the engine's picture sizes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <wx/image.h>
#include <wx/init.h>

#include "BlockFont.h"

namespace fs = std::filesystem;

namespace {

// One colour, a byte per channel. It is an aggregate, so the palette can be constexpr and callers
// can pass a brace list such as {90, 30, 30}.
struct Rgb {
    unsigned char r, g, b;
};

// The console palette: dark slate panels, light text, amber for what is selected or active.
constexpr Rgb kBackgroundTop{40, 48, 60};
constexpr Rgb kBackgroundBottom{18, 22, 28};
constexpr Rgb kFaceTop{74, 84, 98};
constexpr Rgb kFaceBottom{46, 53, 63};
constexpr Rgb kFaceActiveTop{214, 150, 40};
constexpr Rgb kFaceActiveBottom{160, 100, 20};
constexpr Rgb kEdge{140, 150, 162};
constexpr Rgb kText{232, 236, 240};
constexpr Rgb kTextDark{24, 24, 24};

// Blends linearly from a (t = 0) to b (t = 1), channel by channel. The difference is taken as int,
// so it may be negative: red 74 towards 46 at t = 0.5 gives 74 - 14 = 60. Keep t within 0 to 1,
// since a result outside a byte would not survive the cast.
Rgb Mix(Rgb a, Rgb b, double t)
{
    auto m = [t](unsigned char x, unsigned char y) {
        return static_cast<unsigned char>(std::lround(x + (y - x) * t));
    };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

// A drawing surface over one wxImage. Each shape and letter ends in Put, which does the clipping,
// so the other methods need no bounds checks. Returning a Canvas by value is cheap because wxImage
// shares its pixels by reference count.
class Canvas {
public:
    Canvas(int width, int height) : m_image(width, height) {}

    int Width() const { return m_image.GetWidth(); }
    int Height() const { return m_image.GetHeight(); }

    // Drops pixels outside the picture, so text or a frame larger than its canvas is cut at the
    // edge.
    void Put(int x, int y, Rgb c)
    {
        if (x >= 0 && y >= 0 && x < Width() && y < Height())
            m_image.SetRGB(x, y, c.r, c.g, c.b);
    }

    // Covers columns x to x + w - 1 and rows y to y + h - 1; a width or height of zero or less
    // draws nothing.
    void Fill(int x, int y, int w, int h, Rgb c)
    {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                Put(i, j, c);
    }

    void VerticalGradient(Rgb top, Rgb bottom)
    {
        for (int y = 0; y < Height(); ++y) {
            // Dividing by Height() - 1 makes the last row exactly the bottom colour: in a 36-row
            // face, row 35 gets 35 / 35 = 1. A one-row picture would divide by zero and takes the
            // top colour instead.
            const Rgb c = Mix(top, bottom, Height() > 1 ? double(y) / (Height() - 1) : 0.0);
            for (int x = 0; x < Width(); ++x)
                Put(x, y, c);
        }
    }

    // The one-pixel border lies inside the rectangle, so a frame of the full canvas size stays
    // visible on all four sides.
    void Frame(int x, int y, int w, int h, Rgb c)
    {
        Fill(x, y, w, 1, c);
        Fill(x, y + h - 1, w, 1, c);
        Fill(x, y, 1, h, c);
        Fill(x + w - 1, y, 1, h, c);
    }

    // Takes x and y as the top left corner of the first glyph and moves x along as the pen. Only
    // '#' cells are painted, each as a scale by scale square, so the background shows through the
    // rest.
    void Text(const std::string& text, int x, int y, int scale, Rgb c)
    {
        for (char ch : text) {
            const BlockGlyph& glyph = FindBlockGlyph(ch);
            for (int row = 0; row < kBlockGlyphHeight; ++row)
                for (int col = 0; col < kBlockGlyphWidth; ++col)
                    if (glyph.rows[row][col] == '#')
                        Fill(x + col * scale, y + row * scale, scale, scale, c);
            x += kBlockGlyphAdvance * scale;
        }
    }

    // The largest scale at which the text fits into the box, centred there.
    void CentredText(const std::string& text, int x, int y, int w, int h, Rgb c, int maxScale = 8)
    {
        int scale = maxScale;
        // Keeps 4 pixels free in each direction, so a 36-pixel face leaves 32 for the letters. The
        // search stops at scale 1 even if the text is still too wide; it is then drawn centred and
        // may overhang the box.
        while (scale > 1 && (BlockTextWidth(text, scale) > w - 4 || kBlockGlyphHeight * scale > h - 4))
            --scale;
        Text(text, x + (w - BlockTextWidth(text, scale)) / 2, y + (h - kBlockGlyphHeight * scale) / 2, scale, c);
    }

    // Creates the target folder first, since SaveFile does not. A failed picture write returns
    // false, while a folder that cannot be made throws.
    bool Save(const fs::path& path, wxBitmapType type)
    {
        fs::create_directories(path.parent_path());
        // Quality runs from 0 to 100 and matters to the JPEG writer; BMP pictures are stored
        // without loss.
        if (type == wxBITMAP_TYPE_JPEG)
            m_image.SetOption(wxIMAGE_OPTION_QUALITY, 92);
        return m_image.SaveFile(path.string(), type);
    }

private:
    wxImage m_image;
};

// Result of the whole run, turned into the exit code by main. It is never set back to true, so one
// failed picture fails the run while the remaining ones are still written.
bool g_ok = true;

void Save(Canvas& canvas, const fs::path& path, wxBitmapType type)
{
    if (!canvas.Save(path, type)) {
        std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
        g_ok = false;
    }
}

// A two-state button face: normal (raised slate) or selected (amber).
Canvas ButtonFace(int w, int h, const std::string& label, bool selected)
{
    Canvas c(w, h);
    c.VerticalGradient(selected ? kFaceActiveTop : kFaceTop, selected ? kFaceActiveBottom : kFaceBottom);
    c.Frame(0, 0, w, h, kEdge);
    c.CentredText(label, 0, 0, w, h, selected ? kTextDark : kText, 3);
    return c;
}

// Face of a layout button: an n x n grid of cells.
Canvas LayoutFace(int w, int h, int side, bool selected)
{
    Canvas c(w, h);
    c.VerticalGradient(selected ? kFaceActiveTop : kFaceTop, selected ? kFaceActiveBottom : kFaceBottom);
    c.Frame(0, 0, w, h, kEdge);
    // The grid is inset by 6 pixels at the sides and 5 above and below, so a 48 x 36 face holds a
    // 36 x 26 grid.
    const int gx = 6, gy = 5, gw = w - 12, gh = h - 10;
    const Rgb line = selected ? kTextDark : kText;
    c.Frame(gx, gy, gw, gh, line);
    // Draws the inner dividers, none for side 1. Multiplying before dividing spreads the rounding:
    // with 4 cells in 26 rows the lines fall at 6, 13 and 19, where a fixed step of 26 / 4 = 6
    // would leave a taller last cell.
    for (int i = 1; i < side; ++i) {
        c.Fill(gx + gw * i / side, gy, 1, gh, line);
        c.Fill(gx, gy + gh * i / side, gw, 1, line);
    }
    return c;
}

// Camera bar icon of camera number in state 1 idle, 2 off, 3 armed, 4 recording.
Canvas CameraIcon(int w, int h, int number, int state)
{
    // Both colour tables and the words below are indexed by state - 1, so state must be 1 to 4. A
    // new state needs an entry in all three.
    static const Rgb kStateTop[] = {{90, 98, 110}, {44, 46, 50}, {200, 150, 40}, {200, 40, 40}};
    static const Rgb kStateBottom[] = {{58, 64, 74}, {28, 30, 33}, {140, 100, 20}, {130, 20, 20}};
    Canvas c(w, h);
    c.VerticalGradient(kStateTop[state - 1], kStateBottom[state - 1]);
    c.Frame(0, 0, w, h, kEdge);
    const Rgb ink = state == 2 ? Rgb{120, 124, 130} : kText;
    // The number's box is the upper three quarters and the word's box the lower half, so they
    // overlap: rows 22 to 32 of a 44-row icon. The word is drawn second and wins where they meet.
    c.CentredText(std::to_string(number), 0, 0, w, h * 3 / 4, ink, 4);
    static const char* kStateWords[] = {"IDLE", "OFF", "ARM", "REC"};
    c.CentredText(kStateWords[state - 1], 0, h / 2, w, h / 2, ink, 2);
    return c;
}

// Fades the tint, already mixed 30% towards the dark background, into that background, with a line
// of text on either side of the middle. At height 240 the first line is centred in rows 70 to 119
// and the second in rows 124 to 163.
Canvas NoVideo(int w, int h, const std::string& line1, const std::string& line2, Rgb tint)
{
    Canvas c(w, h);
    c.VerticalGradient(Mix(tint, kBackgroundBottom, 0.3), kBackgroundBottom);
    c.Frame(4, 4, w - 8, h - 8, kEdge);
    c.CentredText(line1, 0, h / 2 - 50, w, 50, kText, 6);
    c.CentredText(line2, 0, h / 2 + 4, w, 40, kEdge, 3);
    return c;
}

// One second of a two-tone chime, 8 kHz, 8-bit mono PCM.
bool WriteMotionSound(const fs::path& path)
{
    const int rate = 8000;
    std::vector<uint8_t> samples;
    for (int i = 0; i < rate; ++i) {
        const double t = double(i) / rate;
        // Both tones finish whole cycles in half a second (440 and 330), so the wave passes
        // through zero at the change and does not jump.
        const double tone = (i < rate / 2) ? 880.0 : 660.0;
        const double envelope = std::min(1.0, 8.0 * (0.5 - std::fabs(std::fmod(t, 0.5) - 0.25)));
        // 8-bit PCM is unsigned with silence at 128. A swing of 90 keeps the samples between 38
        // and 218, well inside a byte.
        samples.push_back(static_cast<uint8_t>(128 + 90 * envelope * std::sin(2 * M_PI * tone * t)));
    }
    std::ofstream out(path, std::ios::binary);
    // WAV numbers are little-endian. Writing the low byte first by shifting gives the same file
    // whatever the machine's byte order.
    auto u32 = [&out](uint32_t v) { for (int k = 0; k < 4; ++k) out.put(static_cast<char>(v >> (8 * k))); };
    auto u16 = [&out](uint16_t v) { out.put(static_cast<char>(v)); out.put(static_cast<char>(v >> 8)); };
    out.write("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make 36. With 8000 samples it is 8036, in a file of 8044 bytes.
    u32(36 + static_cast<uint32_t>(samples.size()));
    out.write("WAVEfmt ", 8);
    // Length of the format fields that follow: 2 + 2 + 4 + 4 + 2 + 2 bytes.
    u32(16);
    u16(1);     // PCM
    u16(1);     // mono
    u32(rate);  // samples per second
    u32(rate);  // bytes per second
    u16(1);     // block align
    u16(8);     // bits per sample
    out.write("data", 4);
    u32(static_cast<uint32_t>(samples.size()));
    out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size()));
    // Stream errors stick, so a file that could not be opened is reported here too.
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv)
{
    // Wrong usage exits with 2, so a calling build step can tell it from a failed write, which
    // exits with 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    wxInitializer init;
    // The JPEG handler must be registered before the first JPEG is saved, or SaveFile finds no
    // writer for the type.
    wxInitAllImageHandlers();
    const fs::path out = argv[1];
    const fs::path skin = out / "skin";
    // Creates the output folder and skin on the way. WriteMotionSound makes no folders itself and
    // relies on this.
    fs::create_directories(skin / "CamControl");

    {
        Canvas c(480, 270);
        c.VerticalGradient(kBackgroundTop, kBackgroundBottom);
        c.Frame(0, 0, 480, 270, kEdge);
        c.CentredText("DVR STATION", 0, 60, 480, 90, kText, 8);
        c.CentredText("STARTING", 0, 170, 480, 40, kFaceActiveTop, 3);
        Save(c, skin / "splash.jpg", wxBITMAP_TYPE_JPEG);
    }
    // The first element names std::pair so that the list's type can be deduced; the other brace
    // lists convert to it. The size goes into the name, as in main1024x768.jpg.
    for (auto [w, h] : {std::pair{1024, 768}, {1280, 1024}, {1440, 900}}) {
        Canvas c(w, h);
        c.VerticalGradient(kBackgroundTop, kBackgroundBottom);
        Save(c, skin / ("main" + std::to_string(w) + "x" + std::to_string(h) + ".jpg"), wxBITMAP_TYPE_JPEG);
    }
    {
        Canvas c(180, 32);
        // The same colour at both ends gives a flat ground.
        c.VerticalGradient(kBackgroundTop, kBackgroundTop);
        c.Text("DVR", 2, 5, 3, kFaceActiveTop);
        c.Text("STATION", 64, 11, 2, kText);
        Save(c, skin / "logo.jpg", wxBITMAP_TYPE_JPEG);
    }
    const int sides[] = {1, 2, 3, 4, 5};
    // Files are named by the number of cells, not the side: side 3 gives 9_1.bmp and 9_2.bmp, the
    // second being the selected face.
    for (int side : sides) {
        const int cells = side * side;
        for (int state = 1; state <= 2; ++state) {
            Canvas c = LayoutFace(48, 36, side, state == 2);
            Save(c, skin / (std::to_string(cells) + "_" + std::to_string(state) + ".bmp"), wxBITMAP_TYPE_BMP);
        }
    }
    // Two-state main-window buttons, then the one-face buttons the resource names.
    const std::pair<const char*, const char*> twoState[] = {
        {"Lock", "LOCK"}, {"PTZ", "PTZ"}, {"Loop", "LOOP"}, {"Alarm", "ALARM"},
        {"CamCfg", "CAMERA"}, {"Log", "LOG"}, {"Xbtn", "LAYOUT"}};
    for (auto [file, label] : twoState) {
        std::string shown = label;
        // Lock is the one button whose two faces carry different words, so it is written by hand;
        // the continue keeps the loop below from overwriting both files with one label.
        if (std::string(file) == "Lock") {
            Canvas locked = ButtonFace(124, 36, "LOCKED", false);
            Save(locked, skin / "Lock_1.bmp", wxBITMAP_TYPE_BMP);
            Canvas open = ButtonFace(124, 36, "LOCK", true);
            Save(open, skin / "Lock_2.bmp", wxBITMAP_TYPE_BMP);
            continue;
        }
        for (int state = 1; state <= 2; ++state) {
            Canvas c = ButtonFace(124, 36, shown, state == 2);
            Save(c, skin / (std::string(file) + "_" + std::to_string(state) + ".bmp"), wxBITMAP_TYPE_BMP);
        }
    }
    const std::pair<const char*, const char*> plain[] = {
        {"Exit", "EXIT"}, {"Min", "MIN"}, {"SysCfg", "SYSTEM"}, {"NetCfg", "NETWORK"},
        {"Playback", "PLAYBACK"}, {"WholeScreen", "FULL"}, {"Snap", "SNAP"},
        {"CloseAll", "CLOSE ALL"}, {"OpenAll", "OPEN ALL"}, {"Layout", "LAYOUT"}};
    for (auto [file, label] : plain) {
        Canvas c = ButtonFace(124, 36, label, false);
        Save(c, skin / (std::string(file) + ".bmp"), wxBITMAP_TYPE_BMP);
    }
    // The names must match CCamCtrlPanel::PictureFile, and the states the picture values in
    // CameraBarLogic (1 idle, 2 off, 3 armed, 4 recording). Cameras count from 1 here and icons
    // from 0 there.
    for (int camera = 1; camera <= 24; ++camera)
        for (int state = 1; state <= 4; ++state) {
            // Small enough for the camera boxes of every screen size, so no picture covers its neighbour.
            Canvas c = CameraIcon(58, 44, camera, state);
            Save(c, skin / "CamControl" / (std::to_string(camera) + "-" + std::to_string(state) + ".bmp"),
                 wxBITMAP_TYPE_BMP);
        }
    // The live PTZ pad.
    for (auto [file, label] : {std::pair{"focus", "FOCUS"}, {"lens", "IRIS"}, {"zoom", "ZOOM"}}) {
        Canvas c = ButtonFace(92, 24, label, false);
        Save(c, skin / (std::string(file) + ".bmp"), wxBITMAP_TYPE_BMP);
    }
    // The first column carries its own separator: auto gives auto1.bmp, but brush_ gives
    // brush_1.bmp.
    for (auto [file, label] : {std::pair{"auto", "A"}, {"brush_", "W"}, {"light_", "L"}})
        for (int state = 1; state <= 2; ++state) {
            Canvas c = ButtonFace(32, 32, label, state == 2);
            Save(c, skin / (std::string(file) + std::to_string(state) + ".bmp"), wxBITMAP_TYPE_BMP);
        }
    // No-video pictures at the engine's picture sizes: PAL 352 x 288, NTSC 352 x 240.
    for (auto [suffix, height] : {std::pair{"P", 288}, {"N", 240}}) {
        // These pictures go into the output folder itself, not into skin, with P or N at the end
        // of the name for the height.
        Canvas signal = NoVideo(352, height, "NO SIGNAL", "CHECK CAMERA", {90, 30, 30});
        Save(signal, out / (std::string("nosignal") + suffix + ".jpg"), wxBITMAP_TYPE_JPEG);
        Canvas channel = NoVideo(352, height, "NO CHANNEL", "NOT IN USE", {30, 40, 90});
        Save(channel, out / (std::string("nochannel") + suffix + ".jpg"), wxBITMAP_TYPE_JPEG);
    }
    if (!WriteMotionSound(out / "motionalarm.wav")) {
        std::fprintf(stderr, "cannot write the motion sound\n");
        g_ok = false;
    }
    return g_ok ? 0 : 1;
}
