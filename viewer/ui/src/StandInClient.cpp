// A client library without a network for tests that need the control alone: it prepares the
// display for 25 cells, draws the cells' frames and labels on each layout change, and knows
// no stations (every login fails as a network failure).
#include "kvlie/ClientApi.h"

#include <array>
#include <vector>

namespace kvlie {
namespace {

class OfflineClient final : public ClientApi {
public:
    // The norm picks the picture height that GetVideoSize reports: 0 gives 352 by 240, 1 gives 352
    // by 288. Another value is refused and leaves the height as it was.
    int Init(int norm) override { return norm == 0 || norm == 1 ? (height_ = norm ? 288 : 240, 0) : 60001; }
    int Exit() override { return 0; }
    // The cell count goes from 16 to 25 here, so GetCellCount answers 25 only after this call. A
    // null window is stored as well and makes Render do nothing.
    int InitDisplay(plat::VideoWindow* window, int) override { window_ = window; cells_ = 25; return window ? 0 : 60041; }
    int ExitDisplay() override { window_ = nullptr; return 0; }
    int StartRender() override { return 0; }
    int StopRender() override { return 0; }
    // The cell map is ignored; only the count matters. A count of 4 draws a frame and returns 0,
    // while 6 is refused before anything is drawn. Without a window the call still succeeds.
    int SetLayout(int count, const int*) override {
        if (count != 1 && count != 4 && count != 9 && count != 16 && count != 25) return RVC_E_BAD_LAYOUT;
        Render();
        return 0;
    }
    // A null function is refused and the earlier callback stays in use. A new one shows at the
    // next layout change, since setting it draws nothing.
    int SetDrawCallback(OsdDrawFn fn, void* context) override {
        if (!fn) return 60052;
        fn_ = fn, context_ = context;
        return 0;
    }
    // The result pointer is written without a test, here and in the other getters that fill one
    // in, so it must not be null.
    int GetCellCount(int* count) override { return *count = cells_, 0; }
    int GetVideoSize(int* w, int* h) override { return *w = 352, *h = height_, 0; }
    int Login(uint32_t, const char*, const char*, int, int) override { return RVC_E_NETWORK; }
    int OpenChannel(uint32_t, int, int) override { return RVC_E_UNKNOWN_DVR; }
    // Closing, stopping and recording report success even though no station is known, so a
    // caller's clean-up runs through.
    int CloseChannel(uint32_t, int, int) override { return 0; }
    int SearchRecords(uint32_t, int, const ::SYSTEMTIME&, int) override { return RVC_E_UNKNOWN_DVR; }
    int GetRecordCount(uint32_t, int, int*) override { return RVC_E_UNKNOWN_DVR; }
    int GetRecordHours(uint32_t, int, uint8_t*) override { return RVC_E_UNKNOWN_DVR; }
    int GetRecordItem(uint32_t, int, int, char*) override { return RVC_E_UNKNOWN_DVR; }
    int StartPlayback(uint32_t, int, const ::SYSTEMTIME&, int) override { return RVC_E_UNKNOWN_DVR; }
    int StopPlayback(uint32_t, int, const ::SYSTEMTIME&, int) override { return 0; }
    int GetChannelCount(uint32_t, int*) override { return RVC_E_UNKNOWN_DVR; }
    int GetLinkState(uint32_t, int*) override { return RVC_E_UNKNOWN_DVR; }
    int SetRecord(int, int) override { return 0; }
    int SetRecordPath(int, const char*) override { return 0; }
    int GetSnapshot(int, uint8_t*, ::SYSTEMTIME*) override { return 0; }
    int GetFrameTime(int, ::SYSTEMTIME* t) override { return *t = {}, 0; }
    int IsPlaybackEnd(int, int* ended) override { return *ended = 0, 0; }
    int PtzControl(int, int, int, int) override { return 0; }
    int ResolveHost(const char*, uint32_t*) override { return 60027; }
    int DdnsQuery(const char*, int, const char*, uint32_t*, int*, int*) override { return RVC_E_DDNS_NETWORK; }

    // One off-screen frame: black, with the drawing callback's labels over it.
    void Render() {
        if (!window_) return;
        plat::Size size = window_->ClientSize();
        if (size.width <= 0 || size.height <= 0) return;
        // Four bytes a pixel, all zero for black. The cast comes first so that the product is
        // computed in size_t: 352 by 288 takes 405504 bytes. The buffer lives only until Render
        // returns.
        std::vector<uint8_t> pixels(static_cast<size_t>(size.width) * size.height * 4, 0);
        PresentFrameWithDrawing(*window_, pixels.data(), size, fn_, context_);
    }

private:
    plat::VideoWindow* window_ = nullptr;
    OsdDrawFn fn_ = nullptr;
    void* context_ = nullptr;
    int cells_ = 16;
    int height_ = 288;
};

}  // namespace

// Runs the callback on a recording device context first, then sends its drawing operations along
// with the pixels; the pixels themselves are not changed here. Without a callback the frame goes
// out with no drawing. The pitch assumes rows without padding, so a width of 352 gives 1408 bytes.
void PresentFrameWithDrawing(plat::VideoWindow& window, uint8_t* bgrx, plat::Size size, OsdDrawFn fn, void* context)
{
    plat::Dc dc;
    plat::Rect area{0, 0, size.width, size.height};
    if (fn) fn(context, &dc, &area);
    plat::PresentedFrame frame;
    frame.bgrx = bgrx;
    frame.pitch = size.width * 4;
    frame.width = size.width;
    frame.height = size.height;
    frame.destination = area;
    frame.drawing = dc.TakeOps();
    window.PresentFrame(frame);
}

// The one instance is shared by all callers, so its window, callback and height carry over from
// one use to the next.
ClientApi* StandInClient() {
    static OfflineClient standIn;
    return &standIn;
}

}  // namespace kvlie
