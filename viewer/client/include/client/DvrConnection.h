#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "channels/ChannelTable.h"
#include "channels/ViewerThread.h"
#include "client/LinkWatch.h"
#include "plat/Lock.h"
#include "plat/Socket.h"
#include "plat/SystemTime.h"

namespace kvl {

inline constexpr int MAX_SEARCH_RESULTS = 200;
inline constexpr int kMaxStationChannels = 32;  // open flags per connection
inline constexpr int kHeartbeatFailLimit = 5;
inline constexpr size_t kStreamReceiveSize = 131072;  // one stream receive

// Time-outs of a connection, in milliseconds.
struct ConnectionTimeouts {
    uint32_t connect = 3000;
    uint32_t loginReceive = 6000;
    uint32_t reconnectReceive = 3000;
    // A station heard of by nothing for linkProbeAfter is asked for an answer (waited for up to
    // linkProbeAnswer); one heard of by nothing for linkLostAfter has lost its link.
    uint32_t linkProbeAfter = 1200;
    uint32_t linkProbeAnswer = 1000;
    uint32_t linkLostAfter = 3000;
};

// One logged-in station: the control connection with its "HNCS" requests, the transport
// connection with the stream thread that cuts it into packets for the decoding channels, the
// heartbeat and the reconnect after a lost link.
class CDvrConnection {
public:
    CDvrConnection(CChannelTable& channels, int norm, int slot, ConnectionTimeouts timeouts = {});
    ~CDvrConnection();
    CDvrConnection(const CDvrConnection&) = delete;
    CDvrConnection& operator=(const CDvrConnection&) = delete;

    int Login(uint32_t address, const char* user, const char* password, uint16_t transportPort, uint16_t controlPort);
    void Logout();

    int OpenChannel(int channel, int cell);
    void CloseChannel(int channel, int cell);
    int SearchRecords(int channel, const SYSTEMTIME& day, int type);
    int FormatRecordItem(int index, char* text, size_t size);
    // The stored start of search result `index`, the drive letter in its day-of-week field.
    int GetRecordTime(int index, SYSTEMTIME* time);
    int RecordCount();
    void GetRecordHours(uint8_t hours[24]);
    int StartPlayback(int channel, const SYSTEMTIME& recordTime, int cell);
    int StopPlayback(int channel, const SYSTEMTIME& recordTime, int cell);
    void SendPtz(int channel, int code, int param1, int param2);
    bool IsPtzCodeSupported(int code) const;

    void SendHeartbeat();
    // The keep-alive's look at the link: a station that closed a connection, or that nothing was
    // heard of for too long, has lost its link (as after heartbeats that keep failing, so the
    // next step is Reconnect); a quiet one is asked for an answer first.
    void WatchLink();
    int Reconnect();
    // 1, or 2 while the link is lost (heartbeats keep failing, or WatchLink found it lost) until
    // a reconnect succeeds.
    int GetLinkState() const;
    // While the link is lost: when the station was last heard of (local time).
    bool LostSince(SYSTEMTIME* since) const;
    // Reconnects that logged in again, since the login. Each one means the station's session
    // was replaced and this station's cells were reset, however briefly the link was lost: the
    // viewer compares the count, since the lost state may come and go between two looks.
    uint32_t Reconnects() const { return reconnects_.load(); }
    int FailedHeartbeats() const { return failedHeartbeats_.load(); }
    bool Linked() const { return linked_.load() != 0; }

    // One pass of the stream thread.
    void ReceiveStream();

    uint32_t Address() const { return address_; }
    int ChannelCount() const { return channelCount_.load(); }
    int Slot() const { return slot_; }
    std::array<uint8_t, 4> Version() const { return version_; }
    // Of a login refused for now: the seconds the station asked to wait (0 otherwise).
    int RetrySeconds() const { return retrySeconds_; }
    bool IsChannelOpen(int channel) const;

private:
    enum class ConnectFailure { Timeout, Network };
    int ConnectAndLogin(uint32_t receiveTimeout, ConnectFailure connectFailure, bool reconnecting);
    bool SendControl(const std::vector<uint8_t>& message);
    long ReceiveAnswer(int32_t messageClass, int32_t command, uint8_t* answer, size_t size);
    void Probe(bool ask);
    void NoteLost();
    uint64_t LastHeardFileTime() const;
    void CloseControl();
    void CloseStream();
    // One receive on the stream socket, which waits for bytes or (wait false) takes only what
    // has come.
    long ReceiveStreamBytes(uint8_t* into, size_t capacity, bool wait);
    // Hands the whole packets at the start of the bytes to their channels; returns the bytes used.
    size_t HandOverPackets(const uint8_t* buffer, size_t total);
    CDecodeChannel* RouteOf(const uint8_t* packet);
    int SearchRecordsLocked(int channel, const SYSTEMTIME& day, int type);

    CChannelTable& channels_;
    const int norm_;
    const int slot_;
    const ConnectionTimeouts timeouts_;

    std::atomic<int> linked_{0};
    std::atomic<int> closing_{0};
    uint32_t address_ = 0;
    std::atomic<int> channelCount_{0};
    char user_[32] = {};
    char password_[32] = {};  // in memory only, for reconnecting; wiped when the connection goes
    uint16_t transportPort_ = 0;
    uint16_t controlPort_ = 0;
    std::atomic<int> failedHeartbeats_{0};
    std::atomic<uint32_t> reconnects_{0};
    LinkWatch watch_;
    std::atomic<uint64_t> lostSinceFileTime_{0};  // local file time of the last sign of life while lost, else 0
    std::array<uint8_t, 4> version_{};
    int retrySeconds_ = 0;

    std::unique_ptr<uint8_t[]> receiveBuffer_;
    std::array<SYSTEMTIME, MAX_SEARCH_RESULTS> searchResults_{};
    int recordCount_ = 0;
    std::array<int, 24> hourFlags_{};

    plat::Socket stream_;
    plat::Socket control_;
    plat::Lock controlLock_;    // every send on the control socket and its closing
    plat::Lock exchangeLock_;   // a request with its answer, and a reconnect, as one exchange
    std::mutex streamReceive_;  // held over each stream receive, so closing never races it
    std::array<std::vector<const uint8_t*>, RVC_MAX_CHANNELS> burst_;  // packets of one receive, per cell
    std::array<std::atomic<int>, kMaxStationChannels> openFlags_{};

    CViewerThread thread_;
};

}  // namespace kvl
