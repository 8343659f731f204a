#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The virtual capture-board driver: provider of the boards' interface class in the device layer.
// Each board draws deterministic cameras (a test card with the channel number, a binary frame
// counter and an optional moving bar), paces pictures at 25 (PAL) or 30 (NTSC) per second per
// channel and audio blocks every 128 ms.
//
// Configured from the environment when Register() runs (unless Configure() came first):
//   DVR_VBOARD          boards separated by ';', each
//                       type=T,sub=S,ch=N[,err=E][,noopen][,id=<30 hex digits>]
//                       [,pattern=card|flat:Y:U:V][,audio=tone|marker][,motion=0|1][,cmddelay=ms]
//                       unset: one board type 1, sub-type 2, 16 channels; empty or "none": none
//   DVR_VBOARD_TRACE    file that gets one line per control call: "<ms> b<board> <cmd> <words...>"
//   DVR_VBOARD_CONTROL  file re-read every 500 ms: "loss <b> <ch> 1|0", "motion <b> <ch> 1|0",
//                       "pattern <b> <ch> flat <Y> <U> <V>"
namespace plat::vboard {

enum class PatternKind { Card, Flat };
enum class AudioKind { Tone, Marker };

struct Pattern {
    PatternKind kind = PatternKind::Card;
    uint8_t y = 16, u = 128, v = 128;  // for Flat
    friend bool operator==(const Pattern&, const Pattern&) = default;
};

struct BoardConfig {
    int type = 1;
    int subType = 2;
    int channels = 16;       // 0..32
    uint32_t error = 0;      // reported in the OPEN reply
    bool noOpen = false;     // listed, but opening fails
    bool hasIdentity = false;
    std::array<uint8_t, 15> identity{};
    Pattern pattern;
    AudioKind audio = AudioKind::Tone;
    bool motion = false;
    int commandDelayMs = 0;  // colour, tick and gain commands take this long
};

struct DriverConfig {
    std::vector<BoardConfig> boards;
    std::string tracePath;    // empty: no trace
    std::string controlPath;  // empty: no control file
};

// Parses a DVR_VBOARD value; false (and *error set) on a malformed board entry.
bool ParseBoards(const std::string& text, std::vector<BoardConfig>& boards, std::string* error = nullptr);
// The configuration the environment describes (bad entries are reported on stderr and skipped).
DriverConfig ConfigFromEnvironment();

// Registers the driver with the device layer; call once before enumerating. Safe to call again.
// Takes the configuration from the environment unless Configure() was called first.
void Register();
// Installs a configuration (and registers). Refused (false) while any board is open.
bool Configure(const DriverConfig& config);

// The identity a board reports: its configured one, else {0x01020304, board index, 0, 0, 0}.
std::array<uint8_t, 15> BoardIdentity(int board);

// Run-time steering, as the control file does.
void SetSignalLoss(int board, int channel, bool lost);
void SetMotion(int board, int channel, bool on);
void SetPattern(int board, int channel, const Pattern& pattern);
// Reads the control file now instead of waiting for the next 500 ms tick.
void ApplyControlFileNow();

// Picture size under a standard (0 NTSC 352 x 240, 1 PAL 352 x 288).
int PictureWidth();
int PictureHeight(int standard);

// Test hooks.
// The exact I420 picture the driver draws for a board channel and frame number under the
// current pattern, motion and signal state, as the engine should have it after unpacking
// (the black border line pairs of sub-types below 2 included). False for an unknown board or
// channel. standard as in OPEN.
bool ExpectedPicture(int board, int channel, uint32_t frame, int standard, std::vector<uint8_t>& picture);
// Reads the frame counter strip of a test-card picture; false when the strip is not there.
bool ReadFrameCounter(const uint8_t* picture, int width, uint32_t& frame);
// Every control call the board received, words as sent (oldest first, at most the last 4096).
std::vector<std::vector<uint32_t>> CommandLog(int board);

}  // namespace plat::vboard
