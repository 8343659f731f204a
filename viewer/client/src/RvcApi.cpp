// The flat client library: each function checks its arguments and calls one operation of the
// client manager, a station connection or a decoding channel.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "channels/ChannelTable.h"
#include "client/DdnsLookup.h"
#include "client/NetClient.h"
#include "client/Rvc.h"
#include "codec/XvidPrimitives.h"
#include "plat/Resolve.h"
#include "plat/Socket.h"
#include "plat/pixels/PictureConvert.h"

namespace {

using kvl::CDecodeChannel;
using kvl::CDvrConnection;

// The manager exists from RvcInit to RvcExit. The other values have defaults and outlive it, so
// size, cell count and DDNS options can be read or set without one.
struct ClientState {
    std::unique_ptr<kvl::CNetClient> manager;
    int norm = kvl::kNormPal;
    int width = kvl::kPictureWidth;
    int height = kvl::kPalHeight;
    int cellCount = 16;
    kvl::DdnsSettings ddns;
};

ClientState& State() {
    static ClientState state;
    return state;
}

CDecodeChannel* Cell(int cell) {
    auto& m = State().manager;
    return m ? m->Channels().GetChannel(cell) : nullptr;
}

// The connection of the address and a check of the station channel against its count.
int Station(uint32_t ip, int channel, CDvrConnection** out, bool checkChannel = true) {
    // Without a manager the answer is the same as for a station that isn't logged in. On an error
    // *out stays as it was.
    auto& m = State().manager;
    CDvrConnection* connection = m ? m->Find(ip) : nullptr;
    if (!connection) return RVC_E_UNKNOWN_DVR;
    // With 16 channels, 0 to 15 pass.
    if (checkChannel && (channel < 0 || channel >= connection->ChannelCount())) return RVC_E_BAD_CHANNEL;
    *out = connection;
    return RVC_OK;
}

}  // namespace

int RvcInit(int norm) {
    ClientState& s = State();
    // A second call changes nothing and succeeds, even with another norm; RvcExit must come first
    // to switch.
    if (s.manager) return RVC_OK;
    codec::EnsureCodecPrimitives();
    if (norm != kvl::kNormPal && norm != kvl::kNormNtsc) return RVC_E_BAD_NORM;
    s.norm = norm;
    s.width = kvl::kPictureWidth;
    s.height = kvl::PictureHeightForNorm(norm);
    auto manager = std::make_unique<kvl::CNetClient>(norm);
    // The manager stays local until this check passes, so after a failure the client counts as not
    // initialised and RvcInit can be called again.
    if (!manager->Created()) return RVC_E_NO_MEMORY;
    s.manager = std::move(manager);
    s.manager->Start();
    s.cellCount = 16;
    plat::pixels::BuildYuvTables();
    return RVC_OK;
}

// Does nothing without a manager. The manager's destructor calls Stop a second time, so Stop must
// bear being repeated.
int RvcExit() {
    ClientState& s = State();
    if (s.manager) {
        s.manager->Stop();
        s.manager.reset();
    }
    return RVC_OK;
}

// Tries grids of 25, 16, 9, 4 and 1 cells and keeps the first the display accepts. A failure in
// the layout or the render thread ends the search at once; a smaller grid isn't tried for it.
// Needs RvcInit first.
int RvcInitDisplay(plat::VideoWindow* window, int videoMode) {
    ClientState& s = State();
    if (!s.manager) return RVC_E_DISPLAY_INIT;
    for (int n = 5; n >= 1; --n) {
        // Set before the attempt, because the layout call below uses it; if every grid fails it is
        // left at 1.
        s.cellCount = n * n;
        if (!s.manager->Render().InitDisplay(window, videoMode, n * n)) continue;
        // The starting layout maps each cell to the channel of the same number.
        int identity[kvl::RVC_MAX_CHANNELS];
        for (int i = 0; i < kvl::RVC_MAX_CHANNELS; ++i) identity[i] = i;
        if (RvcSetLayout(s.cellCount, identity) != RVC_OK) return RVC_E_DISPLAY_LAYOUT;
        if (RvcStartRender() != RVC_OK) return RVC_E_DISPLAY_THREAD;
        return RVC_OK;
    }
    return RVC_E_DISPLAY_INIT;
}

int RvcExitDisplay() {
    // Rendering must end before the display it draws to is taken down.
    RvcStopRender();
    if (auto& m = State().manager) m->Render().ExitDisplay();
    return RVC_OK;
}

// Leaves the stored cell count alone; RvcSetCellCount changes that.
int RvcSetLayout(int cellCount, const int* cellMap) {
    auto& m = State().manager;
    if (!m || !m->Render().SetLayout(cellCount, cellMap)) return RVC_E_BAD_LAYOUT;
    return RVC_OK;
}

int RvcStartRender() {
    auto& m = State().manager;
    if (!m) return RVC_E_RENDER_THREAD;
    // Makes a repeated start harmless: a running render thread is left as it is.
    if (m->Render().RenderRunning()) return RVC_OK;
    return m->Render().StartRender() ? RVC_OK : RVC_E_RENDER_THREAD;
}

int RvcStopRender() {
    if (auto& m = State().manager) m->Render().StopRender();
    return RVC_OK;
}

int RvcSetDrawCallback(kvl::RvcDrawFn fn, void* context) {
    // Null is refused, so this call can't be used to remove a callback. Without a manager the
    // callback isn't stored, although the result is RVC_OK.
    if (!fn) return RVC_E_NULL_CALLBACK;
    if (auto& m = State().manager) m->Render().SetDrawCallback(fn, context);
    return RVC_OK;
}

// Just stores the number for RvcGetCellCount; the picture layout doesn't change. RvcInit and
// RvcInitDisplay overwrite it.
int RvcSetCellCount(int count) {
    State().cellCount = count;
    return RVC_OK;
}

int RvcGetCellCount(int* count) {
    if (count) *count = State().cellCount;
    return RVC_OK;
}

// Before RvcInit this gives the PAL size. Either pointer may be null.
int RvcGetVideoSize(int* width, int* height) {
    if (width) *width = State().width;
    if (height) *height = State().height;
    return RVC_OK;
}

int RvcLogin(uint32_t ip, const char* user, const char* password, uint16_t transportPort, uint16_t controlPort) {
    auto& m = State().manager;
    if (!m) return RVC_E_NETWORK;
    return m->Login(ip, user, password, transportPort, controlPort);
}

int RvcOpenChannel(uint32_t ip, int channel, int cell) {
    CDvrConnection* c = nullptr;
    // This form relies on RVC_OK being zero: any other code from Station goes straight back to the
    // caller.
    if (const int r = Station(ip, channel, &c)) return r;
    return c->OpenChannel(channel, cell);
}

int RvcCloseChannel(uint32_t ip, int channel, int cell) {
    CDvrConnection* c = nullptr;
    if (const int r = Station(ip, channel, &c)) return r;
    c->CloseChannel(channel, cell);
    return RVC_OK;
}

int RvcSearchRecords(uint32_t ip, int channel, const SYSTEMTIME* day, int searchType) {
    CDvrConnection* c = nullptr;
    if (const int r = Station(ip, channel, &c)) return r;
    // Checked after the station, so an unknown station is reported first even when the day is null
    // too.
    if (!day) return RVC_E_NETWORK;
    return c->SearchRecords(channel, *day, searchType);
}

int RvcGetRecordCount(uint32_t ip, int channel, int* count) {
    CDvrConnection* c = nullptr;
    if (const int r = Station(ip, channel, &c)) return r;
    // The channel is checked but not passed on: the connection has one record count, whichever
    // valid channel is named.
    if (count) *count = c->RecordCount();
    return RVC_OK;
}

int RvcGetRecordHours(uint32_t ip, int channel, uint8_t hours[24]) {
    CDvrConnection* c = nullptr;
    if (const int r = Station(ip, channel, &c)) return r;
    if (hours) c->GetRecordHours(hours);
    return RVC_OK;
}

int RvcGetRecordItem(uint32_t ip, int channel, int index, char* text, size_t size) {
    CDvrConnection* c = nullptr;
    if (const int r = Station(ip, channel, &c)) return r;
    return c->FormatRecordItem(index, text, size);
}

int RvcGetRecordTime(uint32_t ip, int channel, int index, SYSTEMTIME* recordTime) {
    CDvrConnection* c = nullptr;
    if (const int r = Station(ip, channel, &c)) return r;
    return c->GetRecordTime(index, recordTime);
}

int RvcStartPlayback(uint32_t ip, int channel, const SYSTEMTIME* recordTime, int cell) {
    CDvrConnection* c = nullptr;
    if (const int r = Station(ip, channel, &c)) return r;
    // A missing time gets the playback error code here, where the search uses RVC_E_NETWORK.
    if (!recordTime) return RVC_E_PLAYBACK_NETWORK;
    return c->StartPlayback(channel, *recordTime, cell);
}

int RvcStopPlayback(uint32_t ip, int channel, const SYSTEMTIME* recordTime, int cell) {
    CDvrConnection* c = nullptr;
    if (const int r = Station(ip, channel, &c)) return r;
    // Unlike the start, a stop without a time goes through, with all time fields zero.
    return c->StopPlayback(channel, recordTime ? *recordTime : SYSTEMTIME{}, cell);
}

int RvcGetChannelCount(uint32_t ip, int* count) {
    CDvrConnection* c = nullptr;
    // The channel check is off, as 0 would be refused for a station that reports no channels.
    if (const int r = Station(ip, 0, &c, false)) return r;
    if (count) *count = c->ChannelCount();
    return RVC_OK;
}

// Tells of the latest login that reached a connection attempt, successful or not; 0 without a
// manager.
int RvcGetLoginRetrySeconds(int* seconds) {
    auto& m = State().manager;
    if (seconds) *seconds = m ? m->LastLoginRetrySeconds() : 0;
    return RVC_OK;
}

int RvcGetLinkState(uint32_t ip, int* state) {
    CDvrConnection* c = nullptr;
    if (const int r = Station(ip, 0, &c, false)) return r;
    if (state) *state = c->GetLinkState();
    return RVC_OK;
}

int RvcGetLinkLost(uint32_t ip, int* lost, SYSTEMTIME* since) {
    CDvrConnection* c = nullptr;
    if (const int r = Station(ip, 0, &c, false)) return r;
    // Starts at zero, so the caller gets a defined time even if LostSince sets none.
    SYSTEMTIME when{};
    const bool isLost = c->LostSince(&when);
    if (lost) *lost = isLost ? 1 : 0;
    if (since) *since = when;
    return RVC_OK;
}

int RvcGetReconnectCount(uint32_t ip, uint32_t* count) {
    CDvrConnection* c = nullptr;
    if (const int r = Station(ip, 0, &c, false)) return r;
    if (count) *count = c->Reconnects();
    return RVC_OK;
}

// A cell without a channel is passed over and still gives RVC_OK, as in the other cell functions
// below.
int RvcSetRecord(int cell, int on) {
    if (CDecodeChannel* ch = Cell(cell)) ch->SetRecord(on != 0);
    return RVC_OK;
}

int RvcIsRecording(int cell, int* on) {
    CDecodeChannel* ch = Cell(cell);
    if (on) *on = ch && ch->RecordRequested() ? 1 : 0;
    return RVC_OK;
}

int RvcTakeRecordFault(int cell, int* failed, char* path, size_t size) {
    CDecodeChannel* ch = Cell(cell);
    std::string file;
    const bool fault = ch && ch->TakeRecordFault(&file);
    if (failed) *failed = fault ? 1 : 0;
    // Without a fault the path becomes an empty string; a long one is cut to the size, NUL
    // included.
    if (path && size) std::snprintf(path, size, "%s", fault ? file.c_str() : "");
    return RVC_OK;
}

int RvcSetRecordPath(int cell, const char* folder) {
    if (CDecodeChannel* ch = Cell(cell)) ch->SetRecordPath(folder);
    return RVC_OK;
}

int RvcGetSnapshot(int cell, uint8_t* pixels, SYSTEMTIME* time) {
    // Without a channel neither output is written, so the caller's buffers keep their old
    // contents.
    if (CDecodeChannel* ch = Cell(cell)) ch->GetSnapshot(pixels, time);
    return RVC_OK;
}

// The outcome is in *saved, not in the return value: 1 for saved, 0 for no folder, -1 for any
// other failure or a cell without a channel. In that last case path isn't written.
int RvcSaveSnapshot(int cell, const char* folder, int* saved, char* path, size_t pathSize) {
    int outcome = -1;
    if (CDecodeChannel* ch = Cell(cell)) {
        std::string written;
        switch (kvl::SaveSnapshotFile(*ch, folder ? folder : "", &written)) {
            case kvl::SnapshotResult::Saved: outcome = 1; break;
            case kvl::SnapshotResult::NoFolder: outcome = 0; break;
            default: outcome = -1; break;
        }
        if (path && pathSize) std::snprintf(path, pathSize, "%s", written.c_str());
    }
    if (saved) *saved = outcome;
    return RVC_OK;
}

int RvcGetFrameTime(int cell, SYSTEMTIME* time) {
    CDecodeChannel* ch = Cell(cell);
    if (time) *time = ch ? ch->GetFrameTime() : SYSTEMTIME{};
    return RVC_OK;
}

int RvcIsPlaybackEnd(int cell, int* ended) {
    CDecodeChannel* ch = Cell(cell);
    if (ended) *ended = ch ? ch->IsPlaybackEnd() : 0;
    return RVC_OK;
}

// The station and its channel come from what the cell is showing. A cell tied to no station
// ignores the command.
int RvcPtzControl(int cell, int code, int param1, int param2) {
    CDecodeChannel* ch = Cell(cell);
    if (!ch) return RVC_OK;
    const int slot = ch->Slot();
    const int channel = ch->StationChannel();
    if (slot == kvl::NO_DVR || channel == kvl::NO_DVR) return RVC_OK;
    // The manager needs no check here: Cell gives a channel only when there is one.
    if (CDvrConnection* c = State().manager->Slot(slot)) c->SendPtz(channel, code, param1, param2);
    return RVC_OK;
}

int RvcAddressToString(uint32_t ip, char* text, size_t size) {
    if (text && size) std::snprintf(text, size, "%s", plat::FormatIpv4(ip).c_str());
    return RVC_OK;
}

int RvcResolveHost(const char* host, uint32_t* ip) {
    uint32_t address = 0;
    // A null host counts as not found, and *ip is written only on success.
    if (!host || !plat::ResolveIpv4(host, address)) return RVC_E_HOST_NOT_FOUND;
    if (ip) *ip = address;
    return RVC_OK;
}

int RvcDdnsQuery(const char* server, uint16_t udpPort, const char* deviceName, uint32_t* ip, uint16_t* transportPort,
                 uint16_t* controlPort) {
    // Needs no manager, so an address can be looked up before RvcInit.
    return kvl::DdnsQuery(State().ddns, server, udpPort, deviceName, ip, transportPort, controlPort);
}

// One timeout serves for both connecting and receiving. The options hold for later queries, even
// after RvcExit.
int RvcSetDdnsOptions(uint16_t tcpPort, uint32_t timeoutMs) {
    State().ddns.tcpPort = tcpPort;
    State().ddns.receiveTimeoutMs = timeoutMs;
    State().ddns.connectTimeoutMs = timeoutMs;
    return RVC_OK;
}
