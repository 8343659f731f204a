// The control's client library: each call of the dialogs goes to one of the flat Rvc functions
// of the network client. Ports are checked into the 16-bit range the stations use, text buffers
// get their sizes, and the few results the dialogs do not know are turned into the ones they do.
#include <cstddef>

#include "client/Rvc.h"
#include "kvlie/ClientApi.h"

namespace kvlie {
namespace {

// The dialogs know a failed login only as a network failure: a station that cannot be reached
// while logging in counts as one.
int ToDialogResult(int result) {
    if (result == ::RVC_E_CONNECT_TIMEOUT) return RVC_E_NETWORK;
    return result;
}

bool ValidPort(int port) { return port > 0 && port <= 0xFFFF; }

class RvcClient final : public ClientApi {
public:
    int Init(int norm) override { return RvcInit(norm); }
    int Exit() override { return RvcExit(); }
    // Starts the render thread as well; ExitDisplay stops it first.
    int InitDisplay(plat::VideoWindow* window, int videoMode) override { return RvcInitDisplay(window, videoMode); }
    int ExitDisplay() override { return RvcExitDisplay(); }
    int SetLayout(int cellCount, const int* cellMap) override { return RvcSetLayout(cellCount, cellMap); }
    int StartRender() override { return RvcStartRender(); }
    int StopRender() override { return RvcStopRender(); }
    int SetDrawCallback(OsdDrawFn fn, void* context) override { return RvcSetDrawCallback(fn, context); }
    int GetCellCount(int* count) override { return RvcGetCellCount(count); }
    int LoginRetrySeconds() override {
        int seconds = 0;
        RvcGetLoginRetrySeconds(&seconds);
        return seconds;
    }
    int GetVideoSize(int* width, int* height) override { return RvcGetVideoSize(width, height); }

    int Login(uint32_t ip, const char* user, const char* password, int transPort, int ctrlPort) override {
        if (!ValidPort(transPort) || !ValidPort(ctrlPort)) return RVC_E_NETWORK;
        return ToDialogResult(RvcLogin(ip, user, password, static_cast<uint16_t>(transPort), static_cast<uint16_t>(ctrlPort)));
    }
    int OpenChannel(uint32_t ip, int channel, int cell) override { return RvcOpenChannel(ip, channel, cell); }
    int CloseChannel(uint32_t ip, int channel, int cell) override { return RvcCloseChannel(ip, channel, cell); }
    int SearchRecords(uint32_t ip, int channel, const ::SYSTEMTIME& day, int type) override {
        return RvcSearchRecords(ip, channel, &day, type);
    }
    int GetRecordCount(uint32_t ip, int channel, int* count) override { return RvcGetRecordCount(ip, channel, count); }
    int GetRecordHours(uint32_t ip, int channel, uint8_t hours[24]) override {
        return RvcGetRecordHours(ip, channel, hours);
    }
    int GetRecordItem(uint32_t ip, int channel, int index, char text[32]) override {
        return RvcGetRecordItem(ip, channel, index, text, 32);
    }
    // The dialogs build the record time as the library takes it: the search's day, the record's
    // start, and its drive letter in the day-of-week field.
    int StartPlayback(uint32_t ip, int channel, const ::SYSTEMTIME& time, int cell) override {
        return RvcStartPlayback(ip, channel, &time, cell);
    }
    int StopPlayback(uint32_t ip, int channel, const ::SYSTEMTIME& time, int cell) override {
        return RvcStopPlayback(ip, channel, &time, cell);
    }
    int GetChannelCount(uint32_t ip, int* count) override { return RvcGetChannelCount(ip, count); }
    int GetLinkState(uint32_t ip, int* state) override { return RvcGetLinkState(ip, state); }
    int GetLinkLost(uint32_t ip, int* lost, ::SYSTEMTIME* since) override { return RvcGetLinkLost(ip, lost, since); }
    int GetReconnectCount(uint32_t ip, uint32_t* count) override { return RvcGetReconnectCount(ip, count); }

    int SetRecord(int cell, int on) override { return RvcSetRecord(cell, on); }
    int SetRecordPath(int cell, const char* folder) override { return RvcSetRecordPath(cell, folder); }
    int TakeRecordFault(int cell, int* failed, std::string* path) override {
        char file[4096] = {};
        const int result = RvcTakeRecordFault(cell, failed, file, sizeof file);
        if (path) *path = file;
        return result;
    }
    int GetSnapshot(int cell, uint8_t* bgr24, ::SYSTEMTIME* time) override { return RvcGetSnapshot(cell, bgr24, time); }
    int GetFrameTime(int cell, ::SYSTEMTIME* time) override { return RvcGetFrameTime(cell, time); }
    int IsPlaybackEnd(int cell, int* ended) override { return RvcIsPlaybackEnd(cell, ended); }
    int PtzControl(int cell, int command, int p1, int p2) override { return RvcPtzControl(cell, command, p1, p2); }

    int ResolveHost(const char* host, uint32_t* ip) override { return RvcResolveHost(host, ip); }
    // The station's ports come back from the DDNS service; the dialogs keep them as ints.
    int DdnsQuery(const char* server, int port, const char* deviceName, uint32_t* ip, int* transPort,
                  int* ctrlPort) override {
        if (!ValidPort(port)) return RVC_E_DDNS_NETWORK;
        uint16_t transport = 0, control = 0;
        const int result = RvcDdnsQuery(server, static_cast<uint16_t>(port), deviceName, ip, &transport, &control);
        if (result != 0) return result;
        if (transPort) *transPort = transport;
        if (ctrlPort) *ctrlPort = control;
        return 0;
    }
};

ClientApi* g_client = nullptr;

}  // namespace

ClientApi* BuiltInClient() {
    static RvcClient client;
    return &client;
}
ClientApi& Client() { return g_client ? *g_client : *BuiltInClient(); }
void SetClient(ClientApi* client) { g_client = client; }

}  // namespace kvlie
