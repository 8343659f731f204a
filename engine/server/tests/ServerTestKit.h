#pragma once
// A viewer written from the message layouts, a stand-in engine and a temporary drive tree, for
// the server's tests over 127.0.0.1.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plat/Socket.h"
#include "fmt/HncsProtocol.h"
#include "rec/NetEnvironment.h"
#include "rec/NetServer.h"

namespace servertest {

using Bytes = std::vector<uint8_t>;

class FakeEngine : public rec::NetEngine {
public:
    struct LogEvent {
        int32_t code;
        Bytes payload;
    };
    std::atomic<int> channels{16};
    std::atomic<bool> ntsc{false};

    int ChannelCount() const override { return channels; }
    bool IsNtsc() const override { return ntsc; }
    void PostLog(int32_t code, const void* payload, int length) override;
    std::vector<LogEvent> Events();

private:
    std::mutex lock_;
    std::vector<LogEvent> events_;
};

struct PtzCall {
    int channel, code, param1, param2;
};
// Records PTZ callback calls; register with Register(server).
class PtzRecorder {
public:
    void Register(rec::NetServer& server);
    std::vector<PtzCall> Calls();

private:
    static void CallBack(void* user, int channel, int code, int param1, int param2);
    std::mutex lock_;
    std::vector<PtzCall> calls_;
};

// Settings for quick tests: short delays, playback pacing recorded instead of slept.
rec::NetServerSettings QuickSettings();

// A temporary working folder with drives C and D and an INDEX folder; removed at the end.
class DriveTree {
public:
    DriveTree();
    ~DriveTree();
    const std::string& Root() const { return root_; }
    std::string DriveFolder(char letter) const;

private:
    std::string root_;
};

// A server on free ports with users "alice"/"secret" (right 1) and "bob"/"pw" (right 0).
struct ServerFixture {
    FakeEngine engine;
    std::unique_ptr<rec::NetServer> server;
    explicit ServerFixture(rec::NetServerSettings settings = QuickSettings());
    ~ServerFixture();
    uint16_t ControlPort() const;
    uint16_t TransportPort() const;
};

// Waits (with a generous safety limit, not a timing check) until the condition holds.
bool WaitUntil(const std::function<bool()>& condition, uint32_t limitMs = 10000);

plat::Socket Connect(uint16_t port);
// Connects to 127.0.0.1 from another loopback address ("127.0.0.2"...), as another host would.
plat::Socket ConnectFrom(const std::string& sourceAddress, uint16_t port);
void Send(const plat::Socket& socket, const Bytes& message);
// Exactly size bytes, or empty on close, failure or the socket's receive time-out.
Bytes Receive(const plat::Socket& socket, size_t size);
// True when the peer closed the connection (a receive gives 0 within the time-out).
bool ClosedByPeer(const plat::Socket& socket, uint32_t limitMs = 10000);
// True when the peer has closed or reset the connection, looked at without waiting and without
// reading: answers not yet read do not hide it.
bool PeerHasClosed(const plat::Socket& socket);

struct StreamPacket {
    int32_t id = 0, kind = 0, length = 0;
    Bytes payload;
};
bool ReceivePacket(const plat::Socket& transport, StreamPacket& packet);

// A logged-in viewer with its transport connection paired.
struct Viewer {
    plat::Socket control;
    plat::Socket transport;
};
Viewer LoginViewer(ServerFixture& fixture, const std::string& user = "alice", const std::string& password = "secret");
Bytes LoginAnswerFor(const plat::Socket& control, const std::string& user, const std::string& password);

// Coded test pictures of the given size: an intra picture followed by inter pictures.
std::vector<Bytes> CodedPictures(int count, int width = 176, int height = 144);

// Writes a record file with the given coded pictures (with capture times stamped) and the
// day index entry that names it.
struct RecordedPicture {
    Bytes picture;
    SYSTEMTIME time;
};
void WriteRecord(char drive, int channel, const SYSTEMTIME& start, const std::vector<RecordedPicture>& pictures,
                 const SYSTEMTIME& end, bool withAudio = true);

SYSTEMTIME Time(int year, int month, int day, int hour, int minute, int second, int ms = 0);

// Sends a search request and reads `answers` answers (fewer when the connection fails).
std::vector<rec::hncs::SearchAnswerFields> Search(const Viewer& viewer, int channel, int type, const SYSTEMTIME& day,
                                                  size_t answers);
// Sends a playback start and returns the answer's result, -1 when none came.
int32_t StartPlayback(const Viewer& viewer, int channel, const SYSTEMTIME& start, int32_t drive, int32_t id);

}  // namespace servertest
