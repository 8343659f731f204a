// The viewer's main dialog in a real window under the X server: its layouts grabbed from the
// screen and checked by pixel, its panels' places, its buttons' pictures, and the login panel's
// dialog keys.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/datectrl.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>
#include <wx/tglbtn.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <vector>

#include "kvlie/ImageButton.h"
#include "kvlie/Viewer.h"
#include "plat/mfc/MessageBox.h"
#include "plat/mfc/Resources.h"
#include "plat/testing/GuiStart.h"
#include "fmt/HncsProtocol.h"
#include "xui/LayoutAudit.h"
#include "xui/ScreenGrab.h"
#include "xui/UnicodeTyping.h"

// Colours in failure messages as their components.
void PrintTo(const wxColour& c, std::ostream* os) { *os << "rgb(" << +c.Red() << ", " << +c.Green() << ", " << +c.Blue() << ")"; }

namespace {
using namespace kvlie;
using namespace kvlres;
namespace fs = std::filesystem;

constexpr uint32_t kStation = 0x0200007F;  // 127.0.0.2 in network byte order

// The picture each station channel shows, as a decoder would hand it out: one colour per channel.
wxColour ChannelColour(int channel) {
    static const wxColour colours[] = {{220, 40, 40}, {40, 200, 60}, {40, 80, 220}, {230, 210, 30},
                                       {200, 60, 200}, {40, 200, 200}, {240, 140, 20}, {150, 150, 250}};
    return colours[channel % 8];
}

// A client without a network that knows one station of 16 cameras. Each render pass shows every
// open cell's channel picture in the tile the layout's cell map gives it, with the drawing
// callback's labels and frames over them, as the render manager composes a frame.
class PictureClient final : public ClientApi {
public:
    int Init(int) override { return 0; }
    int Exit() override { return 0; }
    int InitDisplay(plat::VideoWindow* window, int) override { return window_ = window, 0; }
    int ExitDisplay() override { return window_ = nullptr, 0; }
    int SetLayout(int count, const int* map) override {
        if (count != 1 && count != 4 && count != 9 && count != 16) return RVC_E_BAD_LAYOUT;
        count_ = count;
        std::copy(map, map + kMaxMapEntries, map_.begin());
        Render();
        return 0;
    }
    int StartRender() override { return 0; }
    int StopRender() override { return 0; }
    int SetDrawCallback(OsdDrawFn fn, void* context) override { return fn_ = fn, context_ = context, 0; }
    int GetCellCount(int* count) override { return *count = 16, 0; }
    int GetVideoSize(int* w, int* h) override { return *w = 352, *h = 288, 0; }
    int Login(uint32_t ip, const char*, const char* password, int, int) override {
        passwords.emplace_back(password);
        // Refusals for now, as a station gives them after failed logins.
        const std::string typed = password;
        retrySeconds = typed == "locked" ? 290 : typed == "held" ? 2 : 0;
        if (retrySeconds) return typed == "locked" ? RVC_E_ADDRESS_LOCKED : RVC_E_LOGIN_HELD;
        return ip == kStation ? 0 : RVC_E_NETWORK;
    }
    int LoginRetrySeconds() override { return retrySeconds; }
    int retrySeconds = 0;
    std::vector<std::string> passwords;  // as each login passed them
    int OpenChannel(uint32_t ip, int channel, int cell) override {
        if (ip != kStation || cell < 0 || cell >= 16) return RVC_E_UNKNOWN_DVR;
        if (open_.count(cell)) return RVC_E_CELL_BUSY;
        open_[cell] = channel;
        Render();
        return 0;
    }
    int CloseChannel(uint32_t, int, int cell) override { return open_.erase(cell), Render(), 0; }
    // Recordings: the hours of every searched day, and `records` recordings in every hour, on
    // drive D at 10:00, 10:01, ...
    int SearchRecords(uint32_t ip, int, const ::SYSTEMTIME&, int type) override {
        return ip == kStation ? (searches.push_back(type), 0) : RVC_E_UNKNOWN_DVR;
    }
    int GetRecordCount(uint32_t, int, int* count) override { return *count = records, 0; }
    int GetRecordHours(uint32_t, int, uint8_t* flags) override { return std::copy(hours.begin(), hours.end(), flags), 0; }
    int GetRecordItem(uint32_t, int, int index, char* text) override {
        return std::snprintf(text, 32, "D:\\ 10:%02d:00", index), 0;
    }
    int StartPlayback(uint32_t ip, int channel, const ::SYSTEMTIME& time, int cell) override {
        if (ip != kStation) return RVC_E_UNKNOWN_DVR;
        if (open_.count(cell)) return RVC_E_CELL_BUSY;
        open_[cell] = channel;
        started.push_back(time);
        Render();
        return 0;
    }
    int StopPlayback(uint32_t, int, const ::SYSTEMTIME&, int cell) override { return open_.erase(cell), ended.erase(cell), Render(), 0; }
    std::vector<int> searches;  // the types searched
    std::array<uint8_t, 24> hours{};
    int records = 0;
    std::vector<::SYSTEMTIME> started;
    std::set<int> ended;  // cells whose playback the station ended
    int GetChannelCount(uint32_t ip, int* count) override { return ip == kStation ? (*count = channels, 0) : RVC_E_UNKNOWN_DVR; }
    int GetLinkState(uint32_t ip, int* state) override { return ip == kStation ? (*state = linkState, 0) : RVC_E_UNKNOWN_DVR; }
    int channels = 16;
    int linkState = 1;
    int SetRecord(int, int) override { return 0; }
    int SetRecordPath(int, const char*) override { return 0; }
    // A snapshot of 352 x 288 bottom-up rows with a pattern of bytes, taken 2024-03-09 10:11:12.
    int GetSnapshot(int, uint8_t* bgr, ::SYSTEMTIME* t) override {
        for (size_t i = 0; i < kSnapshotBytes; ++i) bgr[i] = static_cast<uint8_t>(i % 251);
        *t = {2024, 3, 6, 9, 10, 11, 12, 0};
        return 0;
    }
    static constexpr size_t kSnapshotBytes = 352 * 3 * 288;
    int GetFrameTime(int, ::SYSTEMTIME* t) override { return *t = {}, 0; }
    int IsPlaybackEnd(int cell, int* end) override { return *end = ended.count(cell) ? 1 : 0, 0; }
    int PtzControl(int cell, int command, int, int) override {
        if (onPtz) onPtz();
        return ptz.emplace_back(cell, command), 0;
    }
    std::function<void()> onPtz;  // runs as each command is sent
    std::vector<std::pair<int, int>> ptz;  // (cell, command) as sent
    int ResolveHost(const char*, uint32_t* ip) override { return *ip = kStation, 0; }
    int DdnsQuery(const char*, int, const char*, uint32_t*, int*, int*) override { return RVC_E_DDNS_NETWORK; }

    // One render pass (the tests run them between their steps, as the render thread would).
    void Render() {
        if (!window_) return;
        plat::Size size = window_->ClientSize();
        if (size.width <= 0 || size.height <= 0) return;
        std::vector<uint8_t> pixels(static_cast<size_t>(size.width) * size.height * 4, 0);
        int grid = count_ == 1 ? 1 : count_ == 4 ? 2 : count_ == 9 ? 3 : 4;
        int tileW = size.width / grid, tileH = size.height / grid;
        for (int k = 0; k < count_; ++k) {
            auto open = open_.find(map_[static_cast<size_t>(k)]);
            if (open == open_.end()) continue;
            wxColour c = ChannelColour(open->second);
            for (int y = (k / grid) * tileH; y < (k / grid + 1) * tileH; ++y)
                for (int x = (k % grid) * tileW; x < (k % grid + 1) * tileW; ++x) {
                    uint8_t* p = pixels.data() + (static_cast<size_t>(y) * size.width + x) * 4;
                    p[0] = c.Blue(), p[1] = c.Green(), p[2] = c.Red();
                }
        }
        kvlie::PresentFrameWithDrawing(*window_, pixels.data(), size, fn_, context_);
    }

private:
    plat::VideoWindow* window_ = nullptr;
    OsdDrawFn fn_ = nullptr;
    void* context_ = nullptr;
    int count_ = 4;
    std::array<int, kMaxMapEntries> map_{};
    std::map<int, int> open_;  // cell -> station channel
};

bool StartGui() {
    static const bool started = [] {
        if (!std::getenv("DISPLAY")) return false;
        if (!plat::testing::StartGuiLibrary("viewer_ui_screen_tests")) return false;
        wxInitAllImageHandlers();
        // The library is taken by bare name only, as the control takes it: loading the built
        // file first makes the bare name find it.
        if (!dlopen(KVLEN_MODULE, RTLD_NOW | RTLD_LOCAL)) return false;
        auto* library = plat::mfc::ResourceLibrary::Load(fs::path(KVLEN_MODULE).filename().string());
        if (!library) return false;
        plat::mfc::AfxSetResourceHandle(library);
        return true;
    }();
    return started;
}

PictureClient* g_rendering = nullptr;

// Lets the window system and the render passes run.
void Settle(int rounds = 20) {
    for (int i = 0; i < rounds; ++i) {
        if (g_rendering) g_rendering->Render();
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxMilliSleep(5);
    }
}

// Runs the window system until done() holds or about ten seconds have passed.
bool SettleUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 1000; ++i) {
        if (done()) return true;
        Settle(1);
    }
    return done();
}

// The control's start as the shell runs it, in a real top-level window.
class ViewerScreen : public ::testing::Test {
protected:
    void SetUp() override {
        if (!StartGui()) GTEST_SKIP() << "no display";
        profile_ = fs::temp_directory_path() / ("kvlie-screen-" + std::to_string(::getpid()) + ".ini");
        ::setenv("KVLIE_PROFILE", profile_.c_str(), 1);
        plat::mfc::SetMessageBoxRecorder([this](int id, const wxString& text, int) {
            boxes_.push_back(id);
            boxTexts_.push_back(text);
            return plat::mfc::IDOK;
        });
        SetCellPauseMs(0);
        SetClient(&client_);
        g_rendering = &client_;
        Build();
    }
    // The main window with the dialog in it, in the language library set.
    void Build() {
        frame_ = new wxFrame(nullptr, wxID_ANY, "viewer", wxPoint(0, 0), wxSize(1006, 660));
        dialog_ = std::make_unique<CViewerMainDlg>();
        ASSERT_TRUE(dialog_->Create(frame_));
        ASSERT_EQ(Client().InitDisplay(&dialog_->VideoWnd(), 0), 0);
        Client().SetDrawCallback(&CVideoWnd::OsdDrawCallback, &dialog_->VideoWnd());
        ASSERT_EQ(Client().SetLayout(4, dialog_->CellMap()), 0);
        Client().GetCellCount(&g_nCellCount);
        dialog_->VideoWnd().SetGrid(2);
        frame_->Show();
        frame_->Raise();
        Settle();
    }
    void Unbuild() {
        if (frame_) {
            frame_->Destroy();
            frame_ = nullptr;
            Settle(4);
        }
        dialog_.reset();
    }
    void TearDown() override {
        Unbuild();
        g_rendering = nullptr;
        SetClient(nullptr);
        plat::mfc::SetMessageBoxRecorder(nullptr);
        std::error_code ignored;
        fs::remove(profile_, ignored);
    }

    wxWindow* Main() const { return dialog_->Window(); }
    CVideoWnd& Video() const { return dialog_->VideoWnd(); }

    // The main dialog as the screen shows it.
    wxImage Grab() {
        Main()->Refresh();
        Main()->Update();
        Settle(4);
        wxClientDC screen(Main());
        wxSize size = Main()->GetClientSize();
        wxBitmap bitmap(size);
        wxMemoryDC memory(bitmap);
        memory.Blit(0, 0, size.x, size.y, &screen, 0, 0);
        memory.SelectObject(wxNullBitmap);
        return bitmap.ConvertToImage();
    }
    static wxColour At(const wxImage& image, wxPoint p) {
        return {image.GetRed(p.x, p.y), image.GetGreen(p.x, p.y), image.GetBlue(p.x, p.y)};
    }
    // Centre of tile k of the video window in the main dialog's coordinates.
    wxPoint TileCentre(int k, int grid) const {
        wxRect area = Video().GetRect();
        int w = area.width / grid, h = area.height / grid;
        return {area.x + (k % grid) * w + w / 2, area.y + (k / grid) * h + h / 2};
    }
    CDeviceTree& Devices() const { return dialog_->DeviceTree(); }
    // Camera item "Cam%02d" of the only station.
    wxTreeItemId Camera(int number) const {
        wxTreeItemIdValue a, b;
        wxTreeItemId station = Devices().GetFirstChild(Devices().GetRootItem(), a);
        wxTreeItemId camera = Devices().GetFirstChild(station, b);
        for (int i = 1; i < number; ++i) camera = Devices().GetNextChild(station, b);
        return camera;
    }
    void Login() {
        dialog_->LoginDlg().SetItemText(IDC_LOGIN_HOST, "station");
        dialog_->LoginDlg().SetItemText(IDC_LOGIN_USER, "admin");
        dialog_->LoginDlg().SetItemText(IDC_LOGIN_PASSWORD, "secret");
        dialog_->LoginDlg().OnOK();
        ASSERT_TRUE(boxes_.empty());
    }
    // Opens camera number into the cell at tile k of a grid x grid layout, as a click on the
    // tile and a double click on the camera do.
    void OpenInto(int k, int grid, int number) {
        wxRect area = Video().GetRect();
        Video().SelectCell((k % grid) * (area.width / grid) + 5, (k / grid) * (area.height / grid) + 5);
        Devices().OnCameraDoubleClick(Camera(number));
    }
    // Selects the first cell and shows the PTZ panel in place of the login panel, on top.
    CPtzDlg& ShowPtzOverFirstCell() {
        Video().SelectCell(5, 5);
        dialog_->LoginDlg().ShowWindow(false);
        CPtzDlg& ptz = dialog_->PtzDlg();
        ptz.ShowWindow(true);
        frame_->Raise();
        Settle();
        return ptz;
    }
    void ChooseLayout(int index) {
        const int layouts[] = {IDC_MAIN_LAYOUT_1, IDC_MAIN_LAYOUT_4, IDC_MAIN_LAYOUT_9, IDC_MAIN_LAYOUT_16};
        auto* radio = dialog_->Item<wxToggleButton>(layouts[index]);
        ASSERT_NE(radio, nullptr);
        radio->SetValue(true);
        wxCommandEvent click(wxEVT_TOGGLEBUTTON, radio->GetId());
        click.SetEventObject(radio);
        radio->ProcessWindowEvent(click);
        Settle();
    }

    PictureClient client_;
    wxFrame* frame_ = nullptr;
    std::unique_ptr<CViewerMainDlg> dialog_;
    std::vector<int> boxes_;
    std::vector<wxString> boxTexts_;
    fs::path profile_;
};

// A frame of the video window's size covering all of it.
plat::PresentedFrame WholeWindowFrame(const uint8_t* bgrx, wxSize size) {
    plat::PresentedFrame frame;
    frame.bgrx = bgrx;
    frame.pitch = size.x * 4;
    frame.width = size.x;
    frame.height = size.y;
    frame.destination = {0, 0, size.x, size.y};
    return frame;
}

// Frames the render thread presents faster than the window paints cost one paint, not one
// each; with nothing new the window does not paint, and the next frame is painted again.
TEST_F(ViewerScreen, FramesPresentedBetweenTwoPaintsArePaintedOnce) {
    g_rendering = nullptr;  // only the frames presented here reach the window
    Settle();
    const auto paints = [this] { return static_cast<int>(Video().Paints()); };
    const wxSize size = Video().GetClientSize();
    std::vector<uint8_t> pixels(static_cast<size_t>(size.x) * size.y * 4, 0x40);
    const plat::PresentedFrame frame = WholeWindowFrame(pixels.data(), size);
    const int before = paints();
    for (int i = 0; i < 10; ++i) {
        pixels[0] = static_cast<uint8_t>(i);
        Video().PresentFrame(frame);
    }
    Video().OverlayChanged(plat::OverlayFrame{});
    ASSERT_TRUE(SettleUntil([&] { return paints() > before; }));
    Settle();
    EXPECT_EQ(paints(), before + 1);
    Video().PresentFrame(frame);
    ASSERT_TRUE(SettleUntil([&] { return paints() > before + 1; }));
    Settle();
    EXPECT_EQ(paints(), before + 2);
}

// Once the window has painted a frame on the screen, the render thread composes every frame in
// the window's shared image and puts it from there; a repaint of the window (an expose) puts the
// last such frame again, not an older one the GUI thread painted.
TEST_F(ViewerScreen, FramesComposedInTheWindowReachTheScreenAndAreShownAgainOnARepaint) {
    g_rendering = nullptr;  // only the frames made here reach the window
    Settle();
    const wxSize size = Video().GetClientSize();
    const auto fill = [](uint8_t* pixels, int32_t pitch, wxSize area, const wxColour& c) {
        for (int y = 0; y < area.y; ++y)
            for (int x = 0; x < area.x; ++x) {
                uint8_t* p = pixels + static_cast<ptrdiff_t>(y) * pitch + x * 4;
                p[0] = c.Blue(), p[1] = c.Green(), p[2] = c.Red(), p[3] = 0;
            }
    };
    std::vector<uint8_t> pixels(static_cast<size_t>(size.x) * size.y * 4);
    fill(pixels.data(), size.x * 4, size, ChannelColour(2));
    const plat::PresentedFrame presented = WholeWindowFrame(pixels.data(), size);
    const uint64_t paints = Video().Paints();
    Video().PresentFrame(presented);
    ASSERT_TRUE(SettleUntil([&] { return Video().Paints() > paints; }));
    EXPECT_EQ(At(Grab(), TileCentre(0, 1)), ChannelColour(2));

    const plat::FrameCanvas canvas = Video().BeginDirectFrame({size.x, size.y});
    ASSERT_TRUE(canvas) << "the shown window has no image of its own to compose in";
    fill(canvas.bgrx, canvas.pitch, size, ChannelColour(7));
    Video().EndDirectFrame(true);
    EXPECT_EQ(Video().FramesPutStraight(), 1u);
    EXPECT_EQ(At(Grab(), TileCentre(0, 1)), ChannelColour(7));

    // Covered by another window and uncovered: the window system asks the window to paint what
    // it lost, and the last frame is put again.
    const wxRect video(Video().GetScreenPosition(), Video().GetSize());
    auto* cover = new wxFrame(nullptr, wxID_ANY, "cover", video.GetTopLeft(), video.GetSize(),
                              wxBORDER_NONE | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR);
    cover->SetBackgroundColour(*wxWHITE);
    cover->Show();
    const wxPoint centre = Main()->ClientToScreen(TileCentre(0, 1));
    const auto shown = [&] { return xui::Grab(centre.x, centre.y, 1, 1).At(0, 0); };
    const auto rgb = [](const wxColour& c) { return (uint32_t(c.Red()) << 16) | (uint32_t(c.Green()) << 8) | c.Blue(); };
    ASSERT_TRUE(SettleUntil([&] { return shown() == 0xFFFFFFu; })) << "the covering window never showed";
    cover->Destroy();
    EXPECT_TRUE(SettleUntil([&] { return shown() == rgb(ChannelColour(7)); }));
}

TEST_F(ViewerScreen, LayoutsShowEachOpenCellsPictureInItsOwnTile) {
    Login();
    ChooseLayout(3);  // 16 cells, so that every cell can be picked
    const std::map<int, int> opened = {{0, 1}, {3, 6}, {8, 3}, {15, 10}};  // cell -> camera number
    for (auto [cell, camera] : opened) OpenInto(cell, 4, camera);
    for (auto [cell, camera] : opened) ASSERT_EQ(Video().GetCell(cell)->state, CELL_SHOWING) << cell;

    for (int index : {1, 2, 3, 0}) {
        ChooseLayout(index);
        const int grid = index + 1;
        ASSERT_EQ(Video().Grid(), grid);
        wxImage shot = Grab();
        if (std::getenv("VIEWER_SHOTS")) shot.SaveFile(wxString::Format("%s/layout%d.png", std::getenv("VIEWER_SHOTS"), grid * grid));
        for (int k = 0; k < grid * grid; ++k) {
            auto open = opened.find(k);
            wxColour expected = open == opened.end() ? *wxBLACK : ChannelColour(open->second - 1);
            EXPECT_EQ(At(shot, TileCentre(k, grid)), expected) << grid * grid << " cells, tile " << k;
        }
    }

    // Enlarging a cell shows its picture alone; a second double click brings the grid back.
    ChooseLayout(1);
    OpenInto(3, 2, 6);  // selects cell 3, which shows already: the camera is closed again
    EXPECT_EQ(Video().GetCell(3)->state, CELL_EMPTY);
    OpenInto(3, 2, 6);
    Video().ToggleZoom();
    Settle();
    EXPECT_EQ(At(Grab(), TileCentre(0, 1)), ChannelColour(5));
    Video().ToggleZoom();
    Settle();
    wxImage grid = Grab();
    EXPECT_EQ(At(grid, TileCentre(0, 2)), ChannelColour(0));
    EXPECT_EQ(At(grid, TileCentre(1, 2)), *wxBLACK);
    EXPECT_EQ(At(grid, TileCentre(3, 2)), ChannelColour(5));
}

TEST_F(ViewerScreen, PanelsAndButtonsHaveTheirOwnPlacesAndPictures) {
    // The windows on the main dialog, and the controls on the PTZ panel, never overlap.
    auto disjoint = [](const std::vector<std::pair<std::string, wxRect>>& rects) {
        for (size_t i = 0; i < rects.size(); ++i)
            for (size_t j = i + 1; j < rects.size(); ++j)
                EXPECT_FALSE(rects[i].second.Intersects(rects[j].second)) << rects[i].first << " and " << rects[j].first;
    };
    std::vector<std::pair<std::string, wxRect>> main = {
        {"video", Video().GetRect()},
        {"devices", Devices().GetRect()},
        {"login", dialog_->LoginDlg().Window()->GetRect()},
        {"playback", dialog_->PlaybackDlg().Window()->GetRect()},
        {"ptz", dialog_->PtzDlg().Window()->GetRect()}};
    const int buttons[] = {IDC_MAIN_LOGIN,    IDC_MAIN_OPEN_ALL, IDC_MAIN_CLOSE_ALL, IDC_MAIN_RECORD,
                           IDC_MAIN_SNAPSHOT, IDC_MAIN_PTZ,      IDC_MAIN_STORAGE,   IDC_MAIN_PLAYBACK};
    for (int id : buttons) main.emplace_back("button " + std::to_string(id), dialog_->GetDlgItem(id)->GetRect());
    for (int id : {IDC_MAIN_LAYOUT_1, IDC_MAIN_LAYOUT_4, IDC_MAIN_LAYOUT_9, IDC_MAIN_LAYOUT_16})
        main.emplace_back("layout " + std::to_string(id), dialog_->GetDlgItem(id)->GetRect());
    wxRect inside(wxPoint(0, 0), Main()->GetClientSize());
    for (const auto& [name, rect] : main) EXPECT_TRUE(inside.Contains(rect)) << name;
    disjoint(main);

    CPtzDlg& ptz = dialog_->PtzDlg();
    std::vector<std::pair<std::string, wxRect>> keys;
    for (int id : {IDC_PTZ_UP, IDC_PTZ_LEFT, IDC_PTZ_RIGHT, IDC_PTZ_DOWN, IDC_PTZ_ZOOM_IN, IDC_PTZ_LENS_IN,
                   IDC_PTZ_FOCUS_IN, IDC_PTZ_ZOOM_OUT, IDC_PTZ_LENS_OUT, IDC_PTZ_FOCUS_OUT})
        keys.emplace_back("hold " + std::to_string(id), ptz.GetDlgItem(id)->GetRect());
    for (int id : {IDC_PTZ_AUTO, IDC_PTZ_LAMP, IDC_PTZ_WIPER, IDC_PTZ_SPARE})
        keys.emplace_back("toggle " + std::to_string(id), ptz.Toggle(id)->GetRect());
    wxRect panel(wxPoint(0, 0), ptz.Window()->GetClientSize());
    for (const auto& [name, rect] : keys) EXPECT_TRUE(panel.Contains(rect)) << name;
    disjoint(keys);

    // Each button shows its up bitmap (the toggles their unchecked one) whole, centred in it.
    wxImage shot = Grab();
    auto showsBitmap = [&](wxWindow* button, int bitmapId) {
        wxImage picture = plat::mfc::LoadBitmap(bitmapId).ConvertToImage();
        wxRect r = button->GetScreenRect();
        wxPoint origin = Main()->ScreenToClient(r.GetPosition());
        int left = origin.x + (r.width - picture.GetWidth()) / 2, top = origin.y + (r.height - picture.GetHeight()) / 2;
        int matching = 0;
        for (int y = 0; y < picture.GetHeight(); ++y)
            for (int x = 0; x < picture.GetWidth(); ++x)
                matching += At(shot, {left + x, top + y}) ==
                            wxColour(picture.GetRed(x, y), picture.GetGreen(x, y), picture.GetBlue(x, y));
        return matching * 10 >= picture.GetWidth() * picture.GetHeight() * 9;
    };
    const int ups[] = {IDB_LOGIN, IDB_OPEN_ALL, IDB_CLOSE_ALL, IDB_RECORD, IDB_SNAPSHOT, IDB_PTZ, IDB_STORAGE, IDB_PLAYBACK};
    for (size_t i = 0; i < 8; ++i) EXPECT_TRUE(showsBitmap(dialog_->GetDlgItem(buttons[i]), ups[i])) << buttons[i];
    const std::pair<int, int> holds[] = {{IDC_PTZ_UP, IDB_KEY_UP},           {IDC_PTZ_LEFT, IDB_KEY_LEFT},
                                         {IDC_PTZ_RIGHT, IDB_KEY_RIGHT},     {IDC_PTZ_DOWN, IDB_KEY_DOWN},
                                         {IDC_PTZ_ZOOM_IN, IDB_KEY_IN},      {IDC_PTZ_ZOOM_OUT, IDB_KEY_OUT}};
    for (auto [id, bitmap] : holds) EXPECT_TRUE(showsBitmap(ptz.GetDlgItem(id), bitmap)) << id;
    const std::pair<int, int> toggles[] = {
        {IDC_PTZ_AUTO, IDB_AUTO}, {IDC_PTZ_LAMP, IDB_LAMP}, {IDC_PTZ_WIPER, IDB_WIPER}, {IDC_PTZ_SPARE, IDB_SPARE}};
    for (auto [id, bitmap] : toggles) EXPECT_TRUE(showsBitmap(ptz.Toggle(id), bitmap)) << id;
}

// The toolbar shows only pictures: each button, the layout buttons too, tells what it does in
// its tool tip, the text of the tip's own id, which every language library carries.
TEST_F(ViewerScreen, ToolbarButtonsTellWhatTheyDoInTheirToolTips) {
    const std::pair<int, int> tips[] = {{IDC_MAIN_LOGIN, IDS_TIP_LOGIN},         {IDC_MAIN_OPEN_ALL, IDS_TIP_OPEN_ALL},
                                        {IDC_MAIN_CLOSE_ALL, IDS_TIP_CLOSE_ALL}, {IDC_MAIN_RECORD, IDS_TIP_RECORD},
                                        {IDC_MAIN_SNAPSHOT, IDS_TIP_SNAPSHOT},   {IDC_MAIN_PTZ, IDS_TIP_PTZ},
                                        {IDC_MAIN_STORAGE, IDS_TIP_STORAGE},     {IDC_MAIN_PLAYBACK, IDS_TIP_PLAYBACK},
                                        {IDC_MAIN_LAYOUT_1, IDS_TIP_LAYOUT_1},   {IDC_MAIN_LAYOUT_4, IDS_TIP_LAYOUT_4},
                                        {IDC_MAIN_LAYOUT_9, IDS_TIP_LAYOUT_9},   {IDC_MAIN_LAYOUT_16, IDS_TIP_LAYOUT_16}};
    std::set<wxString> distinct;
    for (auto [control, text] : tips) {
        wxWindow* button = dialog_->GetDlgItem(control);
        ASSERT_NE(button, nullptr) << control;
        const wxString tip = button->GetToolTipText();
        EXPECT_FALSE(tip.empty()) << control;
        EXPECT_EQ(tip, plat::mfc::LoadString(text)) << control;
        distinct.insert(tip);
    }
    EXPECT_EQ(distinct.size(), std::size(tips));
    for (const char* module : {KVLCN_MODULE, KVLTW_MODULE}) {
        ASSERT_NE(dlopen(module, RTLD_NOW | RTLD_LOCAL), nullptr) << module;
        const std::unique_ptr<plat::mfc::ResourceLibrary> library(
            plat::mfc::ResourceLibrary::Load(fs::path(module).filename().string()));
        ASSERT_TRUE(library) << module;
        for (auto [control, text] : tips) {
            size_t size = 0;
            const void* found = library->Find(KVL_RES_STRING, text, &size);
            ASSERT_NE(found, nullptr) << module << " " << text;
            const wxString translated = wxString::FromUTF8(static_cast<const char*>(found), size);
            EXPECT_FALSE(translated.empty()) << module << " " << text;
            EXPECT_NE(translated, plat::mfc::LoadString(text)) << module << " " << text;
        }
    }
}

TEST_F(ViewerScreen, LoginPanelKeysNavigateAndNeverReachTheHost) {
    CLoginDlg& login = dialog_->LoginDlg();
    ASSERT_TRUE(login.RoutingKeys());
    const int order[] = {IDC_LOGIN_HOST, IDC_LOGIN_USER, IDC_LOGIN_PASSWORD, IDC_LOGIN_CTRLPORT, IDC_LOGIN_TRANSPORT};
    wxWindow* ok = login.Window()->FindWindow(wxID_OK);
    wxWindow* cancel = login.Window()->FindWindow(wxID_CANCEL);
    std::vector<wxWindow*> stops;
    for (int id : order) stops.push_back(login.GetDlgItem(id));
    stops.push_back(ok);
    stops.push_back(cancel);
    for (size_t i = 0; i < stops.size(); ++i) {
        EXPECT_EQ(login.NextControl(stops[i], false), stops[(i + 1) % stops.size()]) << i;
        EXPECT_EQ(login.NextControl(stops[(i + 1) % stops.size()], true), stops[i]) << i;
    }

    // A key pressed in a field reaches the panel's hook and stops there: the host's frame does
    // not hear it, while an ordinary key still goes on to the field itself.
    int hostHeard = 0;
    frame_->Bind(wxEVT_CHAR_HOOK, [&](wxKeyEvent& e) { ++hostHeard, e.Skip(); });
    auto press = [&](wxWindow* in, int key, bool shift = false) {
        wxKeyEvent e(wxEVT_CHAR_HOOK);
        e.m_keyCode = key;
        e.SetShiftDown(shift);
        e.SetEventObject(in);
        in->ProcessWindowEvent(e);
        return e.GetSkipped();  // left to the toolkit, which hands it to the field
    };
    EXPECT_TRUE(press(stops[0], 'a'));  // goes on to the field as a key press
    EXPECT_FALSE(press(stops[0], WXK_TAB));
    EXPECT_EQ(hostHeard, 0);

    // Enter in a field is OK: with no host the panel asks for one.
    login.SetItemText(IDC_LOGIN_HOST, "");
    press(stops[1], WXK_RETURN);
    ASSERT_EQ(boxes_, std::vector<int>({IDS_ENTER_HOST}));
    // Enter on Cancel and Escape anywhere hide the panel.
    press(cancel, WXK_RETURN);
    EXPECT_FALSE(login.IsWindowVisible());
    login.ShowWindow(true);
    press(stops[2], WXK_ESCAPE);
    EXPECT_FALSE(login.IsWindowVisible());
    // Once the hook is off the panel leaves keys to the host.
    login.ShowWindow(true);
    login.RouteKeys(false);
    press(stops[0], WXK_ESCAPE);
    EXPECT_TRUE(login.IsWindowVisible());
    EXPECT_EQ(hostHeard, 1);
}

// Keys typed on the keyboard, through the X server: letters reach the focused field, Tab moves
// on, and none of them reaches the host's frame.
TEST_F(ViewerScreen, LoginPanelTakesTypedCharactersFromTheKeyboard) {
    CLoginDlg& login = dialog_->LoginDlg();
    auto* host = login.Item<wxTextCtrl>(IDC_LOGIN_HOST);
    auto* user = login.Item<wxTextCtrl>(IDC_LOGIN_USER);
    ASSERT_TRUE(host && user);
    int hostHeard = 0;
    frame_->Bind(wxEVT_CHAR_HOOK, [&](wxKeyEvent& e) { ++hostHeard, e.Skip(); });
    host->ChangeValue(wxString());
    host->SetFocus();
    ASSERT_TRUE(SettleUntil([&] { return wxWindow::FindFocus() == host; }));
    wxUIActionSimulator keys;
    keys.Text("st1");
    ASSERT_TRUE(SettleUntil([&] { return host->GetValue() == "st1"; })) << host->GetValue();
    keys.Char(WXK_TAB);
    ASSERT_TRUE(SettleUntil([&] { return wxWindow::FindFocus() == user; }));
    keys.Text("ad");
    EXPECT_TRUE(SettleUntil([&] { return user->GetValue().EndsWith("ad"); })) << user->GetValue();
    EXPECT_EQ(hostHeard, 0);
}

// A real click on each hold button of the PTZ panel sends its press and release codes and
// nothing else: no command of the main dialog with the same control id runs.
TEST_F(ViewerScreen, PtzHoldButtonsClickedOnScreenSendOnlyTheirCodes) {
    Login();
    OpenInto(0, 2, 2);
    OpenInto(1, 2, 3);
    CPtzDlg& ptz = ShowPtzOverFirstCell();
    namespace codes = rec::hncs::ptz;
    const std::pair<int, rec::hncs::PtzPair> holds[] = {
        {IDC_PTZ_UP, codes::kUp}, {IDC_PTZ_LEFT, codes::kLeft}, {IDC_PTZ_RIGHT, codes::kRight}, {IDC_PTZ_DOWN, codes::kDown}};
    wxUIActionSimulator mouse;
    for (const auto& [control, codes] : holds) {
        client_.ptz.clear();
        wxWindow* button = ptz.GetDlgItem(control);
        ASSERT_NE(button, nullptr);
        wxPoint centre = button->GetScreenRect().GetPosition() + button->GetSize() / 2;
        mouse.MouseMove(centre);
        mouse.MouseDown();
        mouse.MouseUp();
        using Sent = std::vector<std::pair<int, int>>;
        ASSERT_TRUE(SettleUntil([&] { return client_.ptz.size() >= 2; })) << control;
        Settle();
        EXPECT_EQ(client_.ptz, (Sent{{0, codes.press}, {0, codes.release}})) << control;
        EXPECT_EQ(Video().GetCell(0)->state, CELL_SHOWING) << control;
        EXPECT_EQ(Video().GetCell(1)->state, CELL_SHOWING) << control;
        EXPECT_FALSE(dialog_->LoginDlg().IsWindowVisible()) << control;
        EXPECT_TRUE(boxes_.empty()) << control;
    }
}

TEST_F(ViewerScreen, PtzButtonsSteerTheSelectedLiveCell) {
    Login();
    OpenInto(0, 2, 2);  // cell 0 shows camera 2 live and stays selected
    CPtzDlg& ptz = dialog_->PtzDlg();
    auto mouse = [](wxWindow* w, wxEventType type) {
        wxMouseEvent e(type);
        e.SetEventObject(w);
        w->ProcessWindowEvent(e);
    };
    wxWindow* up = ptz.GetDlgItem(IDC_PTZ_UP);
    mouse(up, wxEVT_LEFT_DOWN);
    mouse(up, wxEVT_LEFT_UP);
    wxWindow* zoomIn = ptz.GetDlgItem(IDC_PTZ_ZOOM_IN);
    mouse(zoomIn, wxEVT_LEFT_DOWN);
    mouse(zoomIn, wxEVT_LEFT_UP);
    CImageButton* autoPan = ptz.Toggle(IDC_PTZ_AUTO);
    mouse(autoPan, wxEVT_LEFT_UP);  // a click: checks it
    EXPECT_TRUE(autoPan->GetCheck());
    using Sent = std::vector<std::pair<int, int>>;
    namespace codes = rec::hncs::ptz;
    EXPECT_EQ(client_.ptz, (Sent{{0, codes::kUp.press}, {0, codes::kUp.release}, {0, codes::kZoomIn.press},
                                 {0, codes::kZoomIn.release}, {0, codes::kAuto.on}}));

    // An empty cell takes no commands: the toggle jumps back, and cell 0's state comes back
    // with the cell.
    client_.ptz.clear();
    Video().SelectCell(Video().GetSize().x - 5, 5);  // cell 1, never used
    EXPECT_FALSE(autoPan->GetCheck());
    mouse(autoPan, wxEVT_LEFT_UP);
    EXPECT_FALSE(autoPan->GetCheck());
    mouse(up, wxEVT_LEFT_DOWN);
    mouse(up, wxEVT_LEFT_UP);
    EXPECT_TRUE(client_.ptz.empty());
    Video().SelectCell(5, 5);
    EXPECT_TRUE(autoPan->GetCheck());

    // Auto and lamp light their hover background by 30, as far as the colour allows.
    wxColour normal = autoPan->GetColour(CImageButton::BK_OUT), hover = autoPan->GetColour(CImageButton::BK_IN);
    int shift = std::min(30, 255 - std::max({normal.Red(), normal.Green(), normal.Blue()}));
    EXPECT_EQ(hover, wxColour(normal.Red() + shift, normal.Green() + shift, normal.Blue() + shift));
    EXPECT_EQ(ptz.Toggle(IDC_PTZ_WIPER)->GetColour(CImageButton::BK_IN), normal);
    EXPECT_EQ(autoPan->ShiftColor(6, 10), 3);
    EXPECT_EQ(autoPan->ShiftColor(0, 256), 5);
}

TEST_F(ViewerScreen, OpenAllFillsTheCellsAndABrokenLinkClosesThem) {
    client_.channels = 8;
    Login();
    Devices().SelectItem(Devices().GetRootItem());
    Video().OpenAllCells();
    EXPECT_EQ(boxes_, std::vector<int>({IDS_SELECT_STATION}));  // no station selected

    Devices().SelectItem(Camera(3));  // a camera stands for its station
    Video().OpenAllCells();
    for (int cell = 0; cell < 16; ++cell) {
        EXPECT_EQ(Video().GetCell(cell)->state, cell < 8 ? CELL_SHOWING : CELL_EMPTY) << cell;
        if (cell < 8) {
            EXPECT_EQ(Video().GetCell(cell)->channel, cell);
        }
    }
    Settle();
    wxImage shot = Grab();
    for (int k = 0; k < 4; ++k) EXPECT_EQ(At(shot, TileCentre(k, 2)), ChannelColour(k)) << k;
    Video().OpenAllCells();
    EXPECT_EQ(boxes_, std::vector<int>({IDS_SELECT_STATION, IDS_CLOSE_CELLS_FIRST}));  // cells in use

    // The link breaks: the station is marked and every cell closes; it comes back, the cells
    // stay closed.
    client_.linkState = 2;
    Video().OneSecondPass();
    wxTreeItemId station = Devices().GetItemParent(Camera(1));
    EXPECT_EQ(Devices().GetItemImage(station), 5);
    for (int cell = 0; cell < 16; ++cell) EXPECT_EQ(Video().GetCell(cell)->state, CELL_EMPTY) << cell;
    client_.linkState = 1;
    Video().OneSecondPass();
    EXPECT_EQ(Devices().GetItemImage(station), 1);
    EXPECT_EQ(Video().GetCell(0)->state, CELL_EMPTY);
    Settle();
    EXPECT_EQ(At(Grab(), TileCentre(0, 2)), *wxBLACK);
}

TEST_F(ViewerScreen, SetupAndStorageDialogsKeepTheProfileWithOppositeChecks) {
    // A fresh profile: PAL, overlay, the do-not-show check clear; OK keeps those.
    CSetupDlg setup;
    ASSERT_TRUE(setup.Create(frame_));
    EXPECT_EQ(setup.GetRadioIndex({IDC_SETUP_PAL, IDC_SETUP_NTSC}), 0);
    EXPECT_EQ(setup.GetRadioIndex({IDC_SETUP_OVERLAY, IDC_SETUP_OFFSCREEN}), 0);
    EXPECT_FALSE(setup.GetCheck(IDC_SETUP_DONT_SHOW));
    setup.OnOK();
    EXPECT_EQ(Profile().GetInt("Init", "Norm", -1), 1);
    EXPECT_EQ(Profile().GetInt("Init", "Show", -1), 1);
    EXPECT_EQ(Profile().GetInt("Init", "VideoMode", -1), 0);

    // NTSC, off-screen, and do not show again.
    setup.SetRadioIndex({IDC_SETUP_PAL, IDC_SETUP_NTSC}, 1);
    setup.SetRadioIndex({IDC_SETUP_OVERLAY, IDC_SETUP_OFFSCREEN}, 1);
    setup.SetCheck(IDC_SETUP_DONT_SHOW, true);
    setup.OnOK();
    EXPECT_EQ(Profile().GetInt("Init", "Norm", -1), 0);
    EXPECT_EQ(Profile().GetInt("Init", "Show", -1), 0);
    EXPECT_EQ(Profile().GetInt("Init", "VideoMode", -1), 1);

    // The storage dialog's check means "show the setup next time": clear now; setting it writes
    // Show 1. A typed folder is taken as typed, even one that does not exist.
    CStorageDlg storage;
    ASSERT_TRUE(storage.Create(frame_));
    EXPECT_FALSE(storage.GetCheck(IDC_STORAGE_SHOW_SETUP));
    storage.SetCheck(IDC_STORAGE_SHOW_SETUP, true);
    const std::string folder = (fs::temp_directory_path() / "no-such-viewer-folder").string();
    storage.SetItemText(IDC_STORAGE_FOLDER, wxString::FromUTF8(folder));
    storage.OnOK();
    EXPECT_EQ(Profile().GetInt("Init", "Show", -1), 1);
    EXPECT_EQ(Profile().GetString("Storage", "Path", ""), folder);
    EXPECT_EQ(g_strStoragePath, folder);
    // The dialogs' windows go before the dialog objects do.
    setup.Window()->Destroy();
    storage.Window()->Destroy();

    // Recording into the missing folder is refused with its string.
    Login();
    OpenInto(0, 2, 1);
    dialog_->OnRecord();
    EXPECT_EQ(boxes_, std::vector<int>({IDS_NO_STORAGE_FOLDER}));
    EXPECT_EQ(Video().GetCell(0)->state, CELL_SHOWING);
}

// The snapshot button's file is the channel's DIB behind a file header: no resolution, the
// image size filled in, the pixels as the channel gave them.
TEST_F(ViewerScreen, SnapshotIsTheChannelsDibSavedAsItStands) {
    Login();
    OpenInto(0, 2, 5);
    const fs::path folder = fs::temp_directory_path() / ("kvlie-snap-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    g_strStoragePath = folder.string();
    dialog_->OnSnapshot();
    EXPECT_TRUE(boxes_.empty());
    const fs::path file = folder / "Cam05--2024-03-09-10-11-12.bmp";
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove_all(folder);
    const size_t pixels = PictureClient::kSnapshotBytes;
    ASSERT_EQ(bytes.size(), 14 + 40 + pixels);
    auto le32 = [&](size_t at) { return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24; };
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(le32(2), 14 + 40 + pixels);
    EXPECT_EQ(le32(10), 54u);
    EXPECT_EQ(le32(14), 40u);
    EXPECT_EQ(le32(18), 352u);
    EXPECT_EQ(le32(22), 288u);
    EXPECT_EQ(bytes[28], 24);
    EXPECT_EQ(le32(34), pixels);                 // image size
    EXPECT_EQ(le32(38), 0u);                     // no resolution
    EXPECT_EQ(le32(42), 0u);
    for (size_t i = 0; i < pixels; i += 997) ASSERT_EQ(bytes[54 + i], i % 251) << i;
}

// Two real clicks on the snapshot button in one second (the picture's time is the same) keep
// two files: the second takes a free variant of the name.
TEST_F(ViewerScreen, TwoSnapshotsOfOneSecondKeepTwoFiles) {
    Login();
    OpenInto(0, 2, 5);
    const fs::path folder = fs::temp_directory_path() / ("kvlie-snap2-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    g_strStoragePath = folder.string();
    dialog_->LoginDlg().ShowWindow(false);
    frame_->Raise();
    Settle();
    wxWindow* button = dialog_->GetDlgItem(IDC_MAIN_SNAPSHOT);
    ASSERT_NE(button, nullptr);
    auto bmpCount = [&] {
        size_t n = 0;
        for (const auto& entry : fs::directory_iterator(folder)) n += entry.path().extension() == ".bmp";
        return n;
    };
    wxUIActionSimulator mouse;
    for (size_t shots = 1; shots <= 2; ++shots) {
        mouse.MouseMove(button->GetScreenRect().GetPosition() + button->GetSize() / 2);
        mouse.MouseClick();
        ASSERT_TRUE(SettleUntil([&] { return bmpCount() >= shots; })) << shots;
    }
    Settle();
    EXPECT_TRUE(fs::exists(folder / "Cam05--2024-03-09-10-11-12.bmp"));
    EXPECT_TRUE(fs::exists(folder / "Cam05--2024-03-09-10-11-12_2.bmp"));
    EXPECT_EQ(bmpCount(), 2u);
    EXPECT_TRUE(boxes_.empty());
    fs::remove_all(folder);
}

// A PTZ key held while its cell closes (a broken link closes every cell) stops the camera
// before the cell lets go of its channel; letting the key go later sends nothing more.
TEST_F(ViewerScreen, ClosingACellWhileAPtzKeyIsHeldSendsItsStopFirst) {
    Login();
    OpenInto(0, 2, 2);
    CPtzDlg& ptz = ShowPtzOverFirstCell();
    using Sent = std::vector<std::pair<int, int>>;
    const std::pair<int, rec::hncs::PtzPair> keys[] = {{IDC_PTZ_UP, rec::hncs::ptz::kUp},
                                                       {IDC_PTZ_ZOOM_IN, rec::hncs::ptz::kZoomIn}};
    for (const auto& [control, codes] : keys) {  // one key with a pressed flag, one without
        client_.ptz.clear();
        if (Video().GetCell(0)->state == CELL_EMPTY) OpenInto(0, 2, 2);
        wxWindow* button = ptz.GetDlgItem(control);
        ASSERT_NE(button, nullptr);
        wxUIActionSimulator mouse;
        mouse.MouseMove(button->GetScreenRect().GetPosition() + button->GetSize() / 2);
        mouse.MouseDown();
        ASSERT_TRUE(SettleUntil([&] { return client_.ptz.size() == 1; })) << control;
        bool openWhenStopped = false;
        client_.onPtz = [&] { openWhenStopped = Video().GetCell(0)->state != CELL_EMPTY; };
        client_.linkState = 2;
        Video().OneSecondPass();
        client_.linkState = 1;
        Video().OneSecondPass();
        client_.onPtz = nullptr;
        EXPECT_EQ(Video().GetCell(0)->state, CELL_EMPTY) << control;
        EXPECT_EQ(client_.ptz, (Sent{{0, codes.press}, {0, codes.release}})) << control;
        EXPECT_TRUE(openWhenStopped) << control << ": the stop went out after the cell let go of its channel";
        mouse.MouseUp();
        Settle();
        EXPECT_EQ(client_.ptz.size(), 2u) << control;
    }
}

// The login carries user and password in 31-byte fields: a password typed in letters outside
// ASCII that takes more bytes is refused with a message, not sent cut; one that fits is sent
// whole.
TEST_F(ViewerScreen, LoginRefusesAPasswordLongerThanItsFieldInBytes) {
    CLoginDlg& login = dialog_->LoginDlg();
    login.SetItemText(IDC_LOGIN_HOST, "station");
    login.SetItemText(IDC_LOGIN_USER, "admin");
    auto* password = login.Item<wxTextCtrl>(IDC_LOGIN_PASSWORD);
    ASSERT_NE(password, nullptr);
    const std::string eleven = "\u4e2d\u6587\u5bc6\u78bc\u6e2c\u8a66\u4e00\u4e8c\u4e09\u56db\u4e94";  // 33 bytes
    const std::string ten = eleven.substr(0, 30);
    for (const std::string& typed : {eleven, ten}) {
        boxes_.clear();
        client_.passwords.clear();
        login.ShowWindow(true);
        password->ChangeValue(wxString());
        password->SetFocus();
        ASSERT_TRUE(SettleUntil([&] { return wxWindow::FindFocus() == password; }));
        ASSERT_TRUE(xui::TypeUnicode(typed));
        ASSERT_TRUE(SettleUntil([&] { return password->GetValue().utf8_string() == typed; })) << password->GetValue();
        wxUIActionSimulator keys;
        keys.Char(WXK_RETURN);
        ASSERT_TRUE(SettleUntil([&] { return !boxes_.empty() || !client_.passwords.empty(); }));
        if (typed.size() > 31) {
            EXPECT_EQ(boxes_, std::vector<int>({IDS_LOGIN_FIELD_TOO_LONG}));
            EXPECT_TRUE(client_.passwords.empty()) << client_.passwords.front();
            EXPECT_TRUE(login.IsWindowVisible());
            EXPECT_NE(plat::mfc::LoadString(IDS_LOGIN_FIELD_TOO_LONG).find("31"), wxString::npos);
        } else {
            EXPECT_TRUE(boxes_.empty());
            EXPECT_EQ(client_.passwords, std::vector<std::string>({typed}));
        }
    }
}

// A login the station refuses for now says why and for how long: the address locked for whole
// minutes, or logins held back for seconds.
TEST_F(ViewerScreen, ALoginRefusedForNowSaysForHowLong) {
    CLoginDlg& login = dialog_->LoginDlg();
    login.SetItemText(IDC_LOGIN_HOST, "station");
    login.SetItemText(IDC_LOGIN_USER, "admin");
    auto* password = login.Item<wxTextCtrl>(IDC_LOGIN_PASSWORD);
    ASSERT_NE(password, nullptr);
    const struct {
        const char* password;
        int box;
        const char* says;
    } cases[] = {{"locked", IDS_LOGIN_ADDRESS_LOCKED, "locked for another 5 min"},
                 {"held", IDS_LOGIN_HELD, "Try again in 2 s"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        boxes_.clear();
        boxTexts_.clear();
        login.ShowWindow(true);
        password->ChangeValue(c.password);
        password->SetFocus();
        ASSERT_TRUE(SettleUntil([&] { return wxWindow::FindFocus() == password; }));
        wxUIActionSimulator keys;
        keys.Char(WXK_RETURN);
        ASSERT_TRUE(SettleUntil([&] { return !boxes_.empty(); }));
        EXPECT_EQ(boxes_, std::vector<int>({c.box}));
        EXPECT_NE(boxTexts_.front().find(c.says), wxString::npos) << boxTexts_.front();
    }
}

std::vector<wxTreeItemId> Children(const wxTreeCtrl& tree, const wxTreeItemId& item) {
    std::vector<wxTreeItemId> children;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree.GetFirstChild(item, cookie); c.IsOk(); c = tree.GetNextChild(item, cookie)) children.push_back(c);
    return children;
}

TEST_F(ViewerScreen, RecordTreeSearchesPlaysAndRemoves) {
    Login();
    Devices().OnCameraClick(Camera(2));  // picks the camera for the playback panel
    CPlaybackDlg& panel = dialog_->PlaybackDlg();
    EXPECT_EQ(panel.GetItemText(IDC_PLAYBACK_CAMERA), "Cam02");
    EXPECT_EQ(panel.GetItemText(IDC_PLAYBACK_STATION), "station");
    CRecordTree& tree = *panel.Tree();
    auto* day = panel.Item<wxDatePickerCtrl>(IDC_PLAYBACK_DAY);
    ASSERT_NE(day, nullptr);

    client_.hours[9] = client_.hours[10] = 1;
    day->SetValue(wxDateTime(9, wxDateTime::Mar, 2024));
    panel.OnSearch();
    panel.OnSearch();  // the same camera and day: no second day item
    day->SetValue(wxDateTime(8, wxDateTime::Mar, 2024));
    panel.OnSearch();
    auto stations = Children(tree, tree.GetRootItem());
    ASSERT_EQ(stations.size(), 1u);
    auto days = Children(tree, stations[0]);
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(tree.GetItemText(days[0]), "Cam02:2024-03-08");  // sorted by text
    EXPECT_EQ(tree.GetItemText(days[1]), "Cam02:2024-03-09");
    auto hours = Children(tree, days[1]);
    ASSERT_EQ(hours.size(), 2u);
    EXPECT_EQ(tree.GetItemText(hours[0]), " 9 : 00");
    EXPECT_EQ(tree.GetItemText(hours[1]), "10 : 00");

    // An hour's recordings are fetched once.
    client_.records = 3;
    client_.searches.clear();
    tree.OnItemDoubleClick(hours[1]);
    tree.OnItemDoubleClick(hours[1]);
    EXPECT_EQ(client_.searches, std::vector<int>({2}));
    auto recordings = Children(tree, hours[1]);
    ASSERT_EQ(recordings.size(), 3u);
    EXPECT_EQ(tree.GetItemText(recordings[1]), "D:\\ 10:01:00");

    // A recording plays in the selected empty cell, from the search's day, hour and drive.
    wxRect area = Video().GetRect();
    auto select = [&](int cell) { Video().SelectCell((cell % 2) * area.width / 2 + 5, (cell / 2) * area.height / 2 + 5); };
    select(1);
    tree.OnItemDoubleClick(recordings[1]);
    ASSERT_EQ(Video().GetCell(1)->state, CELL_SHOWING);
    EXPECT_EQ(Video().GetCell(1)->mode, MODE_PLAYBACK);
    EXPECT_EQ(tree.GetItemImage(recordings[1]), 2);
    EXPECT_EQ(tree.GetItemImage(recordings[1], wxTreeItemIcon_Selected), 2);  // also while selected
    const ::SYSTEMTIME& t = client_.started.back();
    EXPECT_EQ(std::vector<int>({t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wDayOfWeek}),
              std::vector<int>({2024, 3, 9, 10, 1, 0, 'D'}));
    Settle();
    EXPECT_EQ(At(Grab(), TileCentre(1, 2)), ChannelColour(1));
    // The station ends it: the one-second pass frees the cell.
    client_.ended.insert(1);
    Video().OneSecondPass();
    EXPECT_EQ(Video().GetCell(1)->state, CELL_EMPTY);
    EXPECT_EQ(tree.GetItemImage(recordings[1]), 1);
    EXPECT_EQ(tree.GetItemImage(recordings[1], wxTreeItemIcon_Selected), 1);

    // Removing an hour removes its day and stops the day's playbacks without asking.
    tree.OnItemDoubleClick(recordings[0]);
    select(2);
    tree.OnItemDoubleClick(recordings[2]);
    ASSERT_EQ(Video().GetCell(2)->state, CELL_SHOWING);
    tree.SelectItem(hours[1]);
    panel.OnRemove();
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(Video().GetCell(1)->state, CELL_EMPTY);
    EXPECT_EQ(Video().GetCell(2)->state, CELL_EMPTY);
    EXPECT_EQ(Children(tree, stations[0]).size(), 1u);
    // Its search record is free again: the day can be searched anew.
    day->SetValue(wxDateTime(9, wxDateTime::Mar, 2024));
    panel.OnSearch();
    EXPECT_EQ(Children(tree, stations[0]).size(), 2u);

    // Removing the root while a playback runs asks once, then clears everything.
    days = Children(tree, stations[0]);
    hours = Children(tree, days[1]);
    tree.OnItemDoubleClick(hours[1]);
    tree.OnItemDoubleClick(Children(tree, hours[1])[0]);
    ASSERT_EQ(Video().GetCell(2)->state, CELL_SHOWING);
    tree.SelectItem(tree.GetRootItem());
    panel.OnRemove();
    EXPECT_EQ(boxes_, std::vector<int>({IDS_REMOVE_ALL_SEARCHES}));
    EXPECT_EQ(Video().GetCell(2)->state, CELL_EMPTY);
    EXPECT_TRUE(Children(tree, tree.GetRootItem()).empty());
}

// Searching a day again shows what the station recorded since: new hours, and new recordings in
// the hours already fetched, each once; what was there stays, also the recording playing.
TEST_F(ViewerScreen, SearchingADayAgainAddsWhatWasRecordedSince) {
    Login();
    Devices().OnCameraClick(Camera(1));
    CPlaybackDlg& panel = dialog_->PlaybackDlg();
    CRecordTree& tree = *panel.Tree();
    panel.Item<wxDatePickerCtrl>(IDC_PLAYBACK_DAY)->SetValue(wxDateTime(9, wxDateTime::Mar, 2024));
    // Searched before any recording of the day closed: a day without hours.
    panel.OnSearch();
    const auto station = Children(tree, tree.GetRootItem())[0];
    ASSERT_EQ(Children(tree, station).size(), 1u);
    const wxTreeItemId day = Children(tree, station)[0];
    EXPECT_TRUE(Children(tree, day).empty());

    client_.hours[10] = 1;
    client_.records = 2;
    panel.OnSearch();
    ASSERT_EQ(Children(tree, station).size(), 1u) << "one day item for one search";
    auto hours = Children(tree, day);
    ASSERT_EQ(hours.size(), 1u);
    EXPECT_EQ(tree.GetItemText(hours[0]), "10 : 00");
    tree.OnItemDoubleClick(hours[0]);
    auto recordings = Children(tree, hours[0]);
    ASSERT_EQ(recordings.size(), 2u);
    Video().SelectCell(5, 5);
    tree.OnItemDoubleClick(recordings[1]);
    ASSERT_EQ(Video().GetCell(0)->state, CELL_SHOWING);

    // Later: a recording more in that hour, and an earlier hour (a drive brought back).
    client_.hours[9] = 1;
    client_.records = 3;
    panel.OnSearch();
    hours = Children(tree, day);
    ASSERT_EQ(hours.size(), 2u);
    EXPECT_EQ(tree.GetItemText(hours[0]), " 9 : 00");
    EXPECT_EQ(tree.GetItemText(hours[1]), "10 : 00");
    recordings = Children(tree, hours[1]);
    ASSERT_EQ(recordings.size(), 3u);
    EXPECT_EQ(tree.GetItemText(recordings[2]), "D:\\ 10:02:00");
    EXPECT_EQ(Video().GetCell(0)->state, CELL_SHOWING) << "the recording playing went on";
    EXPECT_EQ(tree.GetItemImage(recordings[1]), 2);
    EXPECT_TRUE(Children(tree, hours[0]).empty()) << "an hour not fetched yet is fetched when opened";
}

// In every language the trees' items stand whole in their trees: a searched day, its hours and
// recordings, and a station with its cameras, also while its link is lost.
TEST_F(ViewerScreen, TreeItemsStandWholeInEveryLanguage) {
    for (const char* module : {KVLEN_MODULE, KVLCN_MODULE, KVLTW_MODULE}) {
        SCOPED_TRACE(module);
        ASSERT_NE(dlopen(module, RTLD_NOW | RTLD_LOCAL), nullptr);
        const std::unique_ptr<plat::mfc::ResourceLibrary> library(
            plat::mfc::ResourceLibrary::Load(fs::path(module).filename().string()));
        ASSERT_TRUE(library);
        plat::mfc::ResourceLibrary* before = plat::mfc::AfxGetResourceHandle();
        plat::mfc::AfxSetResourceHandle(library.get());
        Unbuild();
        Build();
        client_.linkState = 1;
        dialog_->LoginDlg().SetItemText(IDC_LOGIN_HOST, "192.168.100.200");
        dialog_->LoginDlg().SetItemText(IDC_LOGIN_USER, "admin");
        dialog_->LoginDlg().SetItemText(IDC_LOGIN_PASSWORD, "secret");
        dialog_->LoginDlg().OnOK();
        Devices().OnCameraClick(Camera(12));
        CPlaybackDlg& panel = dialog_->PlaybackDlg();
        panel.ShowWindow(true);
        client_.hours[10] = client_.hours[23] = 1;
        client_.records = 2;
        panel.Item<wxDatePickerCtrl>(IDC_PLAYBACK_DAY)->SetValue(wxDateTime(28, wxDateTime::Dec, 2026));
        panel.OnSearch();
        CRecordTree& tree = *panel.Tree();
        const auto day = Children(tree, Children(tree, tree.GetRootItem())[0])[0];
        tree.OnItemDoubleClick(Children(tree, day)[1]);
        tree.ExpandAll();
        Settle();
        std::vector<std::string> faults = xui::AuditLayout(frame_);
        EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
        client_.linkState = 2;
        Video().OneSecondPass();
        Settle();
        faults = xui::AuditLayout(frame_);
        EXPECT_TRUE(faults.empty()) << "link lost: " << ::testing::PrintToString(faults);
        client_.linkState = 1;
        boxes_.clear();
        Unbuild();
        plat::mfc::AfxSetResourceHandle(before);
        Build();
    }
}

// The button's face as it paints itself: masked bitmaps, the classic raised face with the
// default frame, the focus rectangle and an embossed caption when disabled.
TEST_F(ViewerScreen, ImageButtonFacesMasksFocusAndDisabledCaption) {
    auto* button = new CImageButton(Main(), 2, wxRect(0, 0, 60, 40), [](bool) {}, false);
    auto face = [&](bool focused) {
        wxBitmap bitmap(60, 40);
        wxMemoryDC dc(bitmap);
        button->DrawFace(dc, focused);
        dc.SelectObject(wxNullBitmap);
        return bitmap.ConvertToImage();
    };
    auto count = [](const wxImage& image, const wxColour& c) {
        int n = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x) n += At(image, {x, y}) == c;
        return n;
    };
    constexpr int kNoSuchBitmap = 99999, kNoOtherBitmap = 99998;
    EXPECT_EQ(button->LoadStateBitmaps(kNoSuchBitmap, kNoOtherBitmap), 1);
    const wxBitmap picture = plat::mfc::LoadBitmap(IDB_AUTO_CHECKED);
    ASSERT_TRUE(picture.IsOk());
    const wxImage pixels = picture.ConvertToImage();
    const wxColour corner = At(pixels, {0, 0});
    ASSERT_NE(corner, button->GetColour(CImageButton::BK_OUT));
    ASSERT_EQ(button->LoadStateBitmaps(IDB_AUTO_CHECKED, corner, IDB_AUTO_CHECKED, corner), 0);
    const wxPoint origin((60 - picture.GetWidth()) / 2, (40 - picture.GetHeight()) / 2);
    wxImage flat = face(false);
    EXPECT_EQ(At(flat, origin), button->GetColour(CImageButton::BK_OUT));  // left out by the mask
    EXPECT_EQ(At(flat, {0, 0}), button->GetColour(CImageButton::BK_OUT));  // flat: no border at rest

    button->SetFlat(false);
    button->SetDefault(true);
    wxImage raised = face(false);
    EXPECT_EQ(At(raised, {0, 0}), *wxBLACK);  // the default button's frame
    EXPECT_EQ(At(raised, {1, 1}), wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT));
    EXPECT_EQ(At(raised, {58, 38}), wxSystemSettings::GetColour(wxSYS_COLOUR_3DDKSHADOW));
    wxImage focusedFace = face(true);
    const wxColour text = button->GetColour(CImageButton::FG_OUT);
    int onFocusLine = 0;
    for (int y = 3; y < 37; ++y) onFocusLine += At(focusedFace, {3, y}) == text;
    EXPECT_GT(onFocusLine, 5);  // a dotted rectangle 3 pixels inside
    EXPECT_EQ(At(raised, {3, 20}), At(face(false), {3, 20}));

    // A disabled caption: embossed in highlight and shadow, never in the text colour.
    button->Destroy();
    button = new CImageButton(Main(), 3, wxRect(0, 0, 60, 40), [](bool) {}, false);
    button->SetFlat(false);
    button->Disable();
    const wxImage plain = face(false);
    button->SetLabel("Auto");
    const wxImage disabled = face(false);
    const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
    EXPECT_GT(count(disabled, shadow), count(plain, shadow) + 5);
    EXPECT_EQ(count(disabled, text), count(plain, text));
    button->Enable();
    EXPECT_GT(count(face(false), text), count(plain, text) + 5);  // enabled: in the text colour
    ASSERT_NE(button->GetToolTip(), nullptr);
    EXPECT_TRUE(button->GetToolTip()->GetTip().empty());
    button->Destroy();
}

TEST_F(ViewerScreen, ImageButtonOutsideCheckBoxModeOpensItsUrl) {
    std::vector<wxString> opened;
    CImageButton::Opener previous = CImageButton::UrlOpener();
    CImageButton::UrlOpener() = [&](const wxString& url) { opened.push_back(url); };
    int clicks = 0;
    auto* button = new CImageButton(Main(), 1, wxRect(0, 0, 40, 40), [&](bool) { ++clicks; }, false);
    button->SetURL("http://station.example/" + wxString('x', 300));
    EXPECT_EQ(button->GetURL().length(), 260u);
    button->Click();
    button->Click();
    CImageButton::UrlOpener() = previous;
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(clicks, 2);            // the parent hears of each click as well
    EXPECT_FALSE(button->GetCheck());  // a push button keeps no check
    button->Destroy();
}

}  // namespace
