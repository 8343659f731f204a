#include "ServerTestKit.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "codec/PictureHeader.h"
#include "encoder/StreamEncoder.h"
#include "plat/Tcp.h"
#include "plat/Thread.h"
#include "plat/fs/DriveMap.h"
#include "plat/fs/FileOps.h"
#include "plat/fs/RecordPath.h"
#include "plat/testing/WaitFor.h"
#include "fmt/AviFile.h"
#include "rec/DayIndex.h"
#include "testkit/SyntheticScene.h"

namespace servertest {

constexpr uint32_t kReceiveLimitMs = 10000;  // a safety net against hangs, not a timing check

// Copies the payload, so the caller's buffer need not outlive the call.
void FakeEngine::PostLog(int32_t code, const void* payload, int length) {
    std::lock_guard guard(lock_);
    const auto* bytes = static_cast<const uint8_t*>(payload);
    events_.push_back({code, Bytes(bytes, bytes + length)});
}

// Returns a copy made under the lock, so a test can walk through it while the server goes on
// posting.
std::vector<FakeEngine::LogEvent> FakeEngine::Events() {
    std::lock_guard guard(lock_);
    return events_;
}

// The server keeps a plain pointer to this recorder, so the recorder must outlive the server's
// last callback.
void PtzRecorder::Register(rec::NetServer& server) { server.SetPtzCallBack(&PtzRecorder::CallBack, this); }

std::vector<PtzCall> PtzRecorder::Calls() {
    std::lock_guard guard(lock_);
    return calls_;
}

void PtzRecorder::CallBack(void* user, int channel, int code, int param1, int param2) {
    // The pointer is the one Register handed over, which is how a static function reaches its
    // object.
    auto* self = static_cast<PtzRecorder*>(user);
    std::lock_guard guard(self->lock_);
    self->calls_.push_back({channel, code, param1, param2});
}

rec::NetServerSettings QuickSettings() {
    rec::NetServerSettings settings;
    settings.throttle.firstDelayMs = 0;
    settings.throttle.maxDelayMs = 0;
    // The other tests refuse many logins and hold many connections from 127.0.0.1; the tests of
    // the limits set their own.
    settings.throttle.addressFailuresToLock = 1 << 30;
    settings.throttle.userFailuresToSlow = 1 << 30;
    settings.throttle.trustedFile.clear();  // tests that keep the file name their own
    // Every viewer made by Connect comes from the same address, so the limit per address is raised
    // to that of the whole server.
    settings.maxPendingPerAddress = rec::hncs::kMaxConnections;
    settings.maxPending = rec::hncs::kMaxConnections;
    // A loaded machine may take long between a login answer and the transport connection; the
    // tests of the pairing window use the station's own, on a stepped clock.
    settings.transportPairWindowMs = 10000;
    // Ignores the wait and returns false, so playbacks run through without pauses. Tests that look
    // at the pacing put their own observer here before they build the fixture.
    settings.paceObserver = [](int32_t, uint32_t, const std::atomic<bool>&) { return false; };
    return settings;
}

DriveTree::DriveTree() {
    // mkdtemp replaces the six X characters in place, so it needs this writable string; each tree
    // gets a folder name of its own.
    std::string pattern = (std::filesystem::temp_directory_path() / "netserver-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    // DriveFolder builds on root_, which must therefore be set by now.
    for (char letter : {'C', 'D'}) EXPECT_TRUE(plat::fs::MakeDirectoryTree(DriveFolder(letter) + "/DVR_FILES"));
    EXPECT_TRUE(plat::fs::MakeDirectoryTree(root_ + "/work/INDEX"));
    plat::fs::SetWorkingFolder(root_ + "/work");
    // Replaces the map for the whole process, so only one tree can be in use at a time. Letters
    // other than C and D stay unmapped, which the tests of refused drives need.
    plat::fs::SetDriveMap({{'C', {DriveFolder('C'), std::nullopt}}, {'D', {DriveFolder('D'), std::nullopt}}});
}

DriveTree::~DriveTree() {
    // The overload with an error code reports failure without throwing, as a destructor must not
    // let an exception escape.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::string DriveTree::DriveFolder(char letter) const { return root_ + "/drive" + letter; }

ServerFixture::ServerFixture(rec::NetServerSettings settings)
    : server(std::make_unique<rec::NetServer>(engine, std::move(settings))) {
    server->Users().Add("alice", "secret", 1);
    // Right 0 makes bob a user whose correct password still does not let him in.
    server->Users().Add("bob", "pw", 0);
    server->SetEdition("\x02\x06\x01");
    // Port 0 lets the system choose free ports, so test runs side by side do not collide. The
    // numbers are known only after binding, hence the wait below.
    server->SetPorts(0, 0);
    server->Start();
    WaitUntil([this] { return ControlPort() != 0 && TransportPort() != 0; });
}

// Stops the server while the engine it refers to still exists; the engine is declared first and so
// is destroyed last.
ServerFixture::~ServerFixture() { server->Stop(); }

uint16_t ServerFixture::ControlPort() const { return server->BoundControlPort(); }
uint16_t ServerFixture::TransportPort() const { return server->BoundTransportPort(); }

bool WaitUntil(const std::function<bool()>& condition, uint32_t limitMs) {
    return plat::testing::WaitFor(condition, std::chrono::milliseconds(limitMs));
}

plat::Socket Connect(uint16_t port) {
    plat::Socket socket = plat::ConnectTcp({plat::LoopbackIpv4(), port}, 3000);
    // A failed connection is returned as an invalid socket, which the caller must check if it
    // matters.
    if (socket.Valid()) socket.SetReceiveTimeout(kReceiveLimitMs);
    return socket;
}

plat::Socket ConnectFrom(const std::string& sourceAddress, uint16_t port) {
    plat::Socket socket = plat::OpenTcp();
    uint32_t address = 0;
    if (!socket.Valid() || !plat::ParseIpv4(sourceAddress, address)) return {};
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // Taken over without conversion, so ParseIpv4 has to deliver network byte order. The port
    // stays 0, which lets the system pick the source port.
    local.sin_addr.s_addr = address;
    if (::bind(socket.Fd(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) return {};
    if (!plat::ConnectTcp(socket, {plat::LoopbackIpv4(), port}, 3000)) return {};
    socket.SetReceiveTimeout(kReceiveLimitMs);
    return socket;
}

void Send(const plat::Socket& socket, const Bytes& message) {
    // A failed assertion leaves only this function; the caller goes on and usually sees the
    // failure again as a missing answer.
    ASSERT_TRUE(plat::SendAll(socket, message.data(), message.size()));
}

// All or nothing: a partly received message is dropped. A size of 0 also gives an empty result, so
// callers must treat empty messages separately.
Bytes Receive(const plat::Socket& socket, size_t size) {
    Bytes bytes(size);
    if (!plat::ReceiveExact(socket, bytes.data(), size)) return {};
    return bytes;
}

bool ClosedByPeer(const plat::Socket& socket, uint32_t limitMs) {
    socket.SetReceiveTimeout(limitMs);
    uint8_t byte;
    long received;
    // Reads and discards whatever is still queued, since the end of the stream shows only after
    // it. The time limit applies to each receive, not to the whole loop.
    while ((received = plat::ReceiveOnce(socket, &byte, 1)) > 0) {
    }
    // A reset counts as closed, while a time-out does not. errno has to be read here, before the
    // next socket call can change it.
    const bool closed = received == 0 || (received < 0 && errno == ECONNRESET);
    socket.SetReceiveTimeout(kReceiveLimitMs);
    return closed;
}

bool PeerHasClosed(const plat::Socket& socket) {
    pollfd state{socket.Fd(), POLLRDHUP, 0};
    // POLLRDHUP reports the peer's close even with unread data queued. POLLHUP and POLLERR are
    // reported without being asked for.
    return ::poll(&state, 1, 0) > 0 && (state.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

bool ReceivePacket(const plat::Socket& transport, StreamPacket& packet) {
    Bytes head = Receive(transport, rec::hncs::kStreamHeadSize);
    if (head.empty()) return false;
    packet.id = rec::hncs::GetLe32(head.data());
    packet.kind = rec::hncs::GetLe32(head.data() + 4);
    packet.length = rec::hncs::GetLe32(head.data() + 8);
    // Checked before the payload is allocated: a negative length would turn into a huge size_t.
    if (packet.length < 0 || packet.length > static_cast<int32_t>(rec::hncs::kStreamMaxPayload)) return false;
    packet.payload.clear();
    // Receive cannot tell zero bytes from failure, so an empty packet, such as the end of an empty
    // playback, has to succeed here.
    if (packet.length == 0) return true;
    packet.payload = Receive(transport, static_cast<size_t>(packet.length));
    return !packet.payload.empty();
}

Bytes LoginAnswerFor(const plat::Socket& control, const std::string& user, const std::string& password) {
    Send(control, rec::hncs::LoginRequest(user, password));
    return Receive(control, rec::hncs::kLoginAnswerSize);
}

Viewer LoginViewer(ServerFixture& fixture, const std::string& user, const std::string& password) {
    Viewer viewer;
    viewer.control = Connect(fixture.ControlPort());
    // Taken before the transport connects, so that a rise means this viewer was paired. This holds
    // only while viewers log in one after another.
    const int paired = fixture.server->TransportsConnected();
    Bytes answer = LoginAnswerFor(viewer.control, user, password);
    EXPECT_EQ(answer.size(), rec::hncs::kLoginAnswerSize);
    if (answer.size() == rec::hncs::kLoginAnswerSize) {
        EXPECT_EQ(rec::hncs::GetLe32(&answer[12]), 1);
    }
    viewer.transport = Connect(fixture.TransportPort());
    // Without this wait a stream request could reach the server before it has a transport
    // connection to send on.
    EXPECT_TRUE(WaitUntil([&] { return fixture.server->TransportsConnected() > paired; }));
    return viewer;
}

std::vector<Bytes> CodedPictures(int count, int width, int height) {
    encoder::StreamEncoder stream(0, width, height);
    testkit::SyntheticScene scene(width, height);
    std::vector<Bytes> pictures;
    SYSTEMTIME time = Time(2009, 3, 14, 9, 10, 0);
    for (int i = 0; i < count; ++i) {
        scene.Render(i, stream.InputBuffer());
        time.wMilliseconds = static_cast<uint16_t>((i * 40) % 1000);
        // Only picture 0 is asked for as an intra picture. The others build on the ones before
        // them, so they must be used in order from the start.
        const size_t length = stream.EncodeFrame(time, i == 0, false, nullptr, encoder::MotionParams{});
        // Copies the picture out of the encoder's buffer before the next one is encoded.
        pictures.emplace_back(stream.Bitstream(), stream.Bitstream() + length);
    }
    return pictures;
}

void WriteRecord(char drive, int channel, const SYSTEMTIME& start, const std::vector<RecordedPicture>& pictures,
                 const SYSTEMTIME& end, bool withAudio) {
    const auto native = plat::fs::ToNativePath(rec::RecordFilePath(drive, start, channel));
    ASSERT_TRUE(native);
    ASSERT_TRUE(plat::fs::MakeDirectoryTree(std::filesystem::path(*native).parent_path().string()));
    rec::AviFile avi;
    ASSERT_TRUE(avi.Open(*native, rec::AviFile::kWrite, rec::AVI_VIDEO_HANDLER, rec::AVI_VIDEO_COMPRESSION, 176, 144,
                         25, start));
    const Bytes audio(1024, 128);
    for (size_t i = 0; i < pictures.size(); ++i) {
        // Eight bytes of chunk head, the type and the little-endian payload length, then the
        // picture: 100 picture bytes give a chunk of 108.
        Bytes chunk(8 + pictures[i].picture.size());
        std::memcpy(chunk.data(), "00dc", 4);
        rec::hncs::PutLe32(&chunk[4], static_cast<int32_t>(pictures[i].picture.size()));
        std::copy(pictures[i].picture.begin(), pictures[i].picture.end(), chunk.begin() + 8);
        // Stamps only pictures of at least 16 bytes, and only this copy; the caller's bytes keep
        // their old time.
        if (chunk.size() >= 8 + 16) codec::StampPictureTime(chunk.data() + 8, pictures[i].time);
        ASSERT_TRUE(avi.WriteVideoChunk(chunk.data(), i == 0));
        // Audio follows each picture, so a playback has to step over it to send video alone.
        if (withAudio) {
            ASSERT_TRUE(avi.WriteAudioChunk(audio.data(), static_cast<uint32_t>(audio.size())));
        }
    }
    ASSERT_TRUE(avi.Close(end, false));
    // The entry holds clock times without a date. The day comes from the start time, which selects
    // the day index that AppendDayIndexEntry extends.
    rec::RecordIndexEntry entry{drive, 1, static_cast<uint8_t>(start.wHour), static_cast<uint8_t>(start.wMinute),
                                static_cast<uint8_t>(start.wSecond), static_cast<uint8_t>(end.wHour),
                                static_cast<uint8_t>(end.wMinute), static_cast<uint8_t>(end.wSecond)};
    ASSERT_TRUE(rec::AppendDayIndexEntry(rec::kDefaultIndexFolder, channel, rec::RecordDay::Of(start), entry));
}

SYSTEMTIME Time(int year, int month, int day, int hour, int minute, int second, int ms) {
    return plat::MakeSystemTime(year, month, day, hour, minute, second, ms);
}

// The caller must ask for exactly as many answers as the server sends. Asking for more runs into
// the receive time-out; asking for fewer leaves answers queued, which the next request would take
// for its own.
std::vector<rec::hncs::SearchAnswerFields> Search(const Viewer& viewer, int channel, int type, const SYSTEMTIME& day,
                                             size_t answers) {
    Send(viewer.control, rec::hncs::SearchRequest(channel, type, day));
    std::vector<rec::hncs::SearchAnswerFields> result;
    for (size_t i = 0; i < answers; ++i) {
        const Bytes answer = Receive(viewer.control, rec::hncs::kSearchAnswerSize);
        EXPECT_EQ(answer.size(), rec::hncs::kSearchAnswerSize);
        if (answer.empty()) break;
        EXPECT_EQ(rec::hncs::GetLe32(&answer[4]), rec::hncs::CLASS_MEDIA);
        EXPECT_EQ(rec::hncs::GetLe32(&answer[8]), rec::hncs::kSearchAnswerCommand);
        result.push_back(rec::hncs::ParseSearchAnswer(answer.data()));
    }
    return result;
}

int32_t StartPlayback(const Viewer& viewer, int channel, const SYSTEMTIME& start, int32_t drive, int32_t id) {
    Send(viewer.control, rec::hncs::PlaybackStartRequest(channel, start, drive, id));
    const Bytes answer = Receive(viewer.control, rec::hncs::kPlaybackStartAnswerSize);
    EXPECT_EQ(answer.size(), rec::hncs::kPlaybackStartAnswerSize);
    // Stops before the fixed offsets below are read from an empty buffer.
    if (answer.empty()) return -1;
    EXPECT_EQ(rec::hncs::GetLe32(&answer[8]), rec::hncs::kPlaybackStartAnswerCommand);
    return rec::hncs::GetLe32(&answer[12]);
}

}  // namespace servertest
