/*
 * Holds the process-wide state of the virtual boards, offers them as devices named vboard0,
 * vboard1 and so on, and forwards the public calls to it. Install replaces the configuration,
 * steering and logs together, then restarts the trace and the control-file reader. Steering comes
 * from the API and from the control file, which a thread applies again every half second, and
 * ExpectedPicture reads it back. One mutex covers boards, steering and logs, another the trace and
 * its clock, and a third the reader's stop flag.
 */
#include "Driver.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "BoardInstance.h"
#include "TestCard.h"
#include "plat/dev/Device.h"
#include "plat/vboard/BoardInterface.h"

namespace plat::vboard {

namespace {

constexpr size_t kLogLimit = 4096;
constexpr auto kControlInterval = std::chrono::milliseconds(500);
constexpr const char* kDevicePrefix = "vboard";

uint64_t NowMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

class Provider : public dev::DeviceProvider {
public:
    std::vector<std::string> DeviceNames() override {
        std::vector<std::string> names;
        for (int i = 0; i < Driver::Get().BoardCount(); ++i) names.push_back(kDevicePrefix + std::to_string(i));
        return names;
    }
    std::unique_ptr<dev::DeviceInstance> Open(const std::string& name) override {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (name.rfind(kDevicePrefix, 0) != 0) return nullptr;
        int index = -1;
        try {
            // stoi throws when no number follows the prefix or the number does not fit an int, and
            // both end as a name that cannot be opened.
            index = std::stoi(name.substr(std::char_traits<char>::length(kDevicePrefix)));
        } catch (...) {
            return nullptr;
        }
        BoardConfig config;
        // A noOpen board is still listed by DeviceNames, but opening it fails just like an index
        // out of range.
        if (!Driver::Get().Board(index, config) || config.noOpen) return nullptr;
        return std::make_unique<BoardInstance>(index, config);
    }
};

}  // namespace

Driver& Driver::Get() {
    static Driver driver;
    return driver;
}

// The reader thread uses this object's members, so it has to be joined before they go away.
// Destroying a thread that is still joinable would also end the process.
Driver::~Driver() {
    StopControlReader();
    if (trace_) std::fclose(trace_);
}

void Driver::RegisterProvider() {
    std::lock_guard lock(mutex_);
    // Both Register and Configure come through here, and the flag keeps a second call from adding
    // another provider.
    if (registered_) return;
    dev::RegisterProvider(*dev::Guid::Parse(kBoardInterfaceClass), std::make_shared<Provider>());
    registered_ = true;
}

// Returns false only when boards are open, because their channels and logs are indexed by the
// configuration about to be replaced. A call that is not from the API finds an existing
// configuration and returns true without touching anything.
bool Driver::Install(const DriverConfig& config, bool fromApi) {
    {
        std::lock_guard lock(mutex_);
        if (openBoards_ > 0) return false;
        if (configured_ && !fromApi) return true;  // a configuration set through the API stays
        boards_ = config.boards;
        steering_.clear();
        logs_.assign(boards_.size(), {});
        // Each board gets one steering entry per channel, with the signal present and the board's
        // own motion and pattern as the start. A board with 0 channels gets an empty list, so the
        // range checks refuse every channel.
        for (const BoardConfig& board : boards_)
            steering_.emplace_back(board.channels, ChannelSteering{false, board.motion, board.pattern});
        configured_ = true;
    }
    {
        std::lock_guard lock(traceMutex_);
        if (trace_) std::fclose(trace_);
        // A null handle makes the next Record open the new path.
        trace_ = nullptr;
        tracePath_ = config.tracePath;
    }
    // The old reader is joined before the path changes, since its thread reads controlPath_.
    StopControlReader();
    controlPath_ = config.controlPath;
    if (!controlPath_.empty()) StartControlReader();
    return true;
}

int Driver::BoardCount() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(boards_.size());
}

bool Driver::Board(int index, BoardConfig& config) {
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= static_cast<int>(boards_.size())) return false;
    config = boards_[index];
    return true;
}

// Hands out a copy, so later steering does not change it under the caller. An index out of range
// gives the default look: signal present and no motion.
ChannelSteering Driver::Steering(int board, int channel) {
    std::lock_guard lock(mutex_);
    if (board < 0 || board >= static_cast<int>(steering_.size()) || channel < 0 ||
        channel >= static_cast<int>(steering_[board].size()))
        return {};
    return steering_[board][channel];
}

// The change runs with mutex_ held, so it must not call a Driver method that takes that mutex, as
// it is not recursive. An unknown board or channel is ignored without notice.
void Driver::SetSteering(int board, int channel, const std::function<void(ChannelSteering&)>& change) {
    std::lock_guard lock(mutex_);
    if (board < 0 || board >= static_cast<int>(steering_.size()) || channel < 0 ||
        channel >= static_cast<int>(steering_[board].size()))
        return;
    change(steering_[board][channel]);
}

void Driver::BoardOpened() {
    {
        std::lock_guard lock(mutex_);
        ++openBoards_;
    }
    std::lock_guard lock(traceMutex_);
    // Trace times count from the first open in the process. Later opens and new configurations do
    // not reset the clock.
    if (!clockStarted_) {
        clockStarted_ = true;
        clockStartMs_ = NowMs();
    }
}

void Driver::BoardClosed() {
    std::lock_guard lock(mutex_);
    --openBoards_;
}

// The log and the trace are written under separate locks, taken one after the other, so slow file
// output does not hold up steering. Words 3 and 7 on board 0, 1500 ms after the first open, give
// the trace line "1500 b0 3 7".
void Driver::Record(int board, const uint32_t* words, uint32_t count) {
    {
        std::lock_guard lock(mutex_);
        if (board >= 0 && board < static_cast<int>(logs_.size())) {
            auto& log = logs_[board];
            log.emplace_back(words, words + count);
            // Beyond 4096 calls the oldest entry goes, so the log holds the latest ones in order.
            if (log.size() > kLogLimit) log.pop_front();
        }
    }
    std::lock_guard lock(traceMutex_);
    if (tracePath_.empty()) return;
    // The file is opened on the first call that needs it, and in append mode so earlier traces
    // survive. If opening fails the handle stays null and the next call tries again.
    if (!trace_) trace_ = std::fopen(tracePath_.c_str(), "a");
    if (!trace_) return;
    std::fprintf(trace_, "%llu b%d", static_cast<unsigned long long>(NowMs() - clockStartMs_), board);
    for (uint32_t i = 0; i < count; ++i) std::fprintf(trace_, " %u", words[i]);
    std::fputc('\n', trace_);
    // Flushing each line lets the trace be followed live and keeps it if the process ends
    // abruptly.
    std::fflush(trace_);
}

std::vector<std::vector<uint32_t>> Driver::Log(int board) {
    std::lock_guard lock(mutex_);
    if (board < 0 || board >= static_cast<int>(logs_.size())) return {};
    return {logs_[board].begin(), logs_[board].end()};
}

// Applies the whole file from top to bottom, so the last line for a channel wins. With the reader
// running, a setting made through the API lasts until the next pass if the file sets the same
// thing. A file that cannot be opened yields no lines and leaves the steering alone.
void Driver::ApplyControlFile() {
    std::string path;
    {
        std::lock_guard lock(controlMutex_);
        // The path is copied so that the lock is not held while the file is read.
        path = controlPath_;
    }
    if (path.empty()) return;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string verb;
        int board = -1, channel = -1;
        // Lines look like "loss 0 2 1" or "pattern 0 2 flat 81 90 240". One that does not parse is
        // skipped and the rest still count.
        if (!(words >> verb >> board >> channel)) continue;
        if (verb == "loss" || verb == "motion") {
            int on = -1;
            if (!(words >> on) || (on != 0 && on != 1)) continue;
            SetSteering(board, channel, [&](ChannelSteering& s) { (verb == "loss" ? s.lost : s.motion) = on != 0; });
        } else if (verb == "pattern") {
            std::string kind;
            int y, u, v;
            if (!(words >> kind) || kind != "flat" || !(words >> y >> u >> v)) continue;
            // The range is checked before the narrowing casts, which would turn 256 into 0.
            if (y < 0 || y > 255 || u < 0 || u > 255 || v < 0 || v > 255) continue;
            const Pattern flat{PatternKind::Flat, static_cast<uint8_t>(y), static_cast<uint8_t>(u),
                               static_cast<uint8_t>(v)};
            SetSteering(board, channel, [&](ChannelSteering& s) { s.pattern = flat; });
        }
    }
}

void Driver::StartControlReader() {
    {
        std::lock_guard lock(controlMutex_);
        // An earlier stop leaves the flag set, and a new thread would then leave its loop at once.
        controlStop_ = false;
    }
    controlThread_ = std::thread([this] {
        std::unique_lock lock(controlMutex_);
        while (!controlStop_) {
            // ApplyControlFile takes controlMutex_ itself, so holding it here would lock it twice
            // on one thread.
            lock.unlock();
            ApplyControlFile();
            lock.lock();
            // The predicate is tested before waiting, so a stop requested during the file pass is
            // seen at once, and one during the wait ends it early.
            controlWake_.wait_for(lock, kControlInterval, [this] { return controlStop_; });
        }
    });
}

void Driver::StopControlReader() {
    {
        std::lock_guard lock(controlMutex_);
        controlStop_ = true;
    }
    controlWake_.notify_all();
    // Not joinable means no reader was started, which is the case without a control path.
    if (controlThread_.joinable()) controlThread_.join();
}

// The public interface.

void Register() {
    Driver& driver = Driver::Get();
    driver.RegisterProvider();
    if (!driver.Configured()) driver.Install(ConfigFromEnvironment(), false);
}

bool Configure(const DriverConfig& config) {
    Driver& driver = Driver::Get();
    // Installing comes first, so a refused configuration does not register the provider.
    if (!driver.Install(config, true)) return false;
    driver.RegisterProvider();
    return true;
}

std::array<uint8_t, 15> BoardIdentity(int board) {
    BoardConfig config;
    std::array<uint8_t, 15> identity{};
    if (Driver::Get().Board(board, config) && config.hasIdentity) return config.identity;
    // Without a configured identity the two words are laid out low byte first and the last seven
    // bytes stay zero. Board 2 gives 4, 3, 2, 1, then 2, 0, 0, 0.
    const uint32_t fields[2] = {0x01020304u, static_cast<uint32_t>(board)};
    for (int f = 0; f < 2; ++f)
        for (int i = 0; i < 4; ++i) identity[4 * f + i] = static_cast<uint8_t>(fields[f] >> (8 * i));
    return identity;
}

void SetSignalLoss(int board, int channel, bool lost) {
    Driver::Get().SetSteering(board, channel, [&](ChannelSteering& s) { s.lost = lost; });
}

void SetMotion(int board, int channel, bool on) {
    Driver::Get().SetSteering(board, channel, [&](ChannelSteering& s) { s.motion = on; });
}

void SetPattern(int board, int channel, const Pattern& pattern) {
    Driver::Get().SetSteering(board, channel, [&](ChannelSteering& s) { s.pattern = pattern; });
}

void ApplyControlFileNow() { Driver::Get().ApplyControlFile(); }

int PictureWidth() { return 352; }
int PictureHeight(int standard) { return standard == 1 ? 288 : 240; }

// Rebuilds the picture for a frame number from the steering at the time of the call, so a change
// since that frame was made shows up as a difference. For standard 1 the result is 352 x 288 x 3 /
// 2 = 152064 bytes. Returns false for an unknown board or channel and leaves the picture alone.
bool ExpectedPicture(int board, int channel, uint32_t frame, int standard, std::vector<uint8_t>& picture) {
    BoardConfig config;
    if (!Driver::Get().Board(board, config) || channel < 0 || channel >= config.channels) return false;
    const ChannelSteering look = Driver::Get().Steering(board, channel);
    const int width = PictureWidth();
    const int height = PictureHeight(standard);
    picture.resize(static_cast<size_t>(width) * height * 3 / 2);
    if (look.lost) {
        card::DrawNoSignal(picture.data(), width, height);
    } else {
        card::DrawBase(picture.data(), channel, look.pattern, width, height);
        card::DrawFrameParts(picture.data(), look.pattern, look.motion, frame, width, height);
    }
    // The border goes on last because it must cover whatever the base, strip and bar drew there.
    if (config.subType < 2) card::BlackBorderPairs(picture.data(), width, height);
    return true;
}

bool ReadFrameCounter(const uint8_t* picture, int width, uint32_t& frame) {
    return card::ReadCounter(picture, width, frame);
}

std::vector<std::vector<uint32_t>> CommandLog(int board) { return Driver::Get().Log(board); }

}  // namespace plat::vboard
