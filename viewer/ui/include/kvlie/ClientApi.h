#pragma once
#include <cstdint>
#include <string>

#include "plat/Dc.h"
#include "plat/Geometry.h"
#include "plat/SystemTime.h"
#include "plat/VideoWindow.h"

// The client library's result codes, which the dialogs react to.
#include "client/RvcResult.h"

namespace kvlie {

inline constexpr int kMaxMapEntries = 25;

// Called by the display engine after each frame with the user word, a device context and the
// client rectangle.
using OsdDrawFn = void (*)(void* context, plat::Dc* dc, const plat::Rect* rect);

// The flat client library as the dialogs call it. The control uses the network client over the
// Rvc functions; a stand-in that prepares the display and knows no stations stays for tests that
// need a control without a network, and tests may give their own.
class ClientApi {
public:
    virtual ~ClientApi() = default;
    virtual int Init(int norm) = 0;
    virtual int Exit() = 0;
    virtual int InitDisplay(plat::VideoWindow* window, int videoMode) = 0;
    virtual int ExitDisplay() = 0;
    virtual int SetLayout(int cellCount, const int* cellMap) = 0;  // cellMap: kMaxMapEntries ints
    virtual int StartRender() = 0;
    virtual int StopRender() = 0;
    virtual int SetDrawCallback(OsdDrawFn fn, void* context) = 0;
    virtual int GetCellCount(int* count) = 0;
    virtual int GetVideoSize(int* width, int* height) = 0;

    virtual int Login(uint32_t ip, const char* user, const char* password, int transPort, int ctrlPort) = 0;
    virtual int OpenChannel(uint32_t ip, int channel, int cell) = 0;
    virtual int CloseChannel(uint32_t ip, int channel, int cell) = 0;
    virtual int SearchRecords(uint32_t ip, int channel, const ::SYSTEMTIME& day, int type) = 0;
    virtual int GetRecordCount(uint32_t ip, int channel, int* count) = 0;
    virtual int GetRecordHours(uint32_t ip, int channel, uint8_t hours[24]) = 0;
    virtual int GetRecordItem(uint32_t ip, int channel, int index, char text[32]) = 0;
    virtual int StartPlayback(uint32_t ip, int channel, const ::SYSTEMTIME& time, int cell) = 0;
    virtual int StopPlayback(uint32_t ip, int channel, const ::SYSTEMTIME& time, int cell) = 0;
    virtual int GetChannelCount(uint32_t ip, int* count) = 0;
    virtual int GetLinkState(uint32_t ip, int* state) = 0;
    // *lost 1 while the link is lost, with the local time the station was last heard of.
    virtual int GetLinkLost(uint32_t, int* lost, ::SYSTEMTIME* since) {
        if (lost) *lost = 0;
        if (since) *since = {};
        return RVC_E_UNKNOWN_DVR;
    }
    // How often the viewer logged in to the station again by itself since its login.
    virtual int GetReconnectCount(uint32_t, uint32_t* count) {
        if (count) *count = 0;
        return RVC_E_UNKNOWN_DVR;
    }
    // After a login refused for now: the seconds the station asked to wait.
    virtual int LoginRetrySeconds() { return 0; }

    virtual int SetRecord(int cell, int on) = 0;
    virtual int SetRecordPath(int cell, const char* folder) = 0;
    // Once after the cell's local recording failed (and stopped): *failed 1 and the file's path.
    virtual int TakeRecordFault(int, int* failed, std::string* path) {
        if (failed) *failed = 0;
        if (path) path->clear();
        return RVC_OK;
    }
    virtual int GetSnapshot(int cell, uint8_t* bgr24, ::SYSTEMTIME* time) = 0;
    virtual int GetFrameTime(int cell, ::SYSTEMTIME* time) = 0;
    virtual int IsPlaybackEnd(int cell, int* ended) = 0;
    virtual int PtzControl(int cell, int command, int p1, int p2) = 0;

    virtual int ResolveHost(const char* host, uint32_t* ip) = 0;
    virtual int DdnsQuery(const char* server, int port, const char* deviceName, uint32_t* ip, int* transPort,
                          int* ctrlPort) = 0;
};

// The client library the viewer talks to (the built-in one unless replaced).
ClientApi& Client();
void SetClient(ClientApi* client);  // null restores the built-in one
ClientApi* BuiltInClient();  // the network client over the Rvc functions
ClientApi* StandInClient();  // no stations, a black display with the drawing callback's labels

// Presents one off-screen frame of the window's client size (BGRX pixels, rows top-down) with the
// drawing callback's output over it, as a client's render pass does.
void PresentFrameWithDrawing(plat::VideoWindow& window, uint8_t* bgrx, plat::Size size, OsdDrawFn fn, void* context);

}  // namespace kvlie
