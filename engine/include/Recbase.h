/* Recbase: the recorder engine's public interface. Every export returns 0 for success or one of
   the negative KVL_ERR_ codes below. Channels are numbered from 0. */
#ifndef RECBASE_H
#define RECBASE_H

#include <stdint.h>

#ifdef __cplusplus
#include "plat/Geometry.h"
#include "plat/SystemTime.h"
namespace plat {
class VideoWindow;
class Dc;
}  // namespace plat
/* A window is the video window the engine draws into; a device context the drawing context of
   the back surface; a rectangle has right and bottom exclusive. */
typedef plat::VideoWindow* HWND;
typedef plat::Dc* HDC;
typedef plat::Rect RECT;
#define KVL_EXPORT extern "C" __attribute__((visibility("default")))
/* Every export's code is for its caller to act on, report or knowingly let go. clang takes a
   standard attribute only before the visibility attribute, and honours a cast to void on its own
   form of the attribute as g++ does on the standard one. */
#if defined(__clang__)
#define KVL_NODISCARD __attribute__((warn_unused_result))
#else
#define KVL_NODISCARD [[nodiscard]]
#endif
#else
typedef struct SYSTEMTIME {
    uint16_t wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
} SYSTEMTIME;
typedef void* HWND;
typedef void* HDC;
#define KVL_EXPORT __attribute__((visibility("default")))
#if defined(__GNUC__)
#define KVL_NODISCARD __attribute__((warn_unused_result))
#else
#define KVL_NODISCARD
#endif
#endif

/* 0x00BBGGRR */
typedef uint32_t COLORREF;

#ifndef __cplusplus
typedef struct RECT {
    int32_t left, top, right, bottom;
} RECT;
#endif

enum {
    KVL_STANDARD_NTSC = 0, /* 352 x 240, 30 pictures per second */
    KVL_STANDARD_PAL = 1,  /* 352 x 288, 25 pictures per second */
};

enum {
    KVL_DISPLAY_OVERLAY1 = 0,
    KVL_DISPLAY_OVERLAY2 = 1,
    KVL_DISPLAY_YUV = 2,
    KVL_DISPLAY_RGB = 3,
};

enum {
    KVL_RECORD_NONE = 0,
    KVL_RECORD_NORMAL = 1,
    KVL_RECORD_MOTION = 2,
    KVL_RECORD_ALARM = 3,
};

enum {
    KVL_MAX_BOARDS = 8,
    KVL_MAX_CHANNELS = 32,
};

/* Colour parameters of KvlSetColorParam, values 0..255, default 128. */
enum {
    KVL_COLOR_BRIGHTNESS = 1,
    KVL_COLOR_CONTRAST = 2,
    KVL_COLOR_SATURATION = 3,
    KVL_COLOR_HUE = 4,
};

/* Log events handed to the log callback. */
enum {
    KVL_LOG_VIDEO_STATE = 1501,   /* {int32 channel; int32 video word (0 = lost)} */
    /* Recycling deleted recordings: {int32 0; int32 free megabytes; int32 recordings deleted;
       int32 their day as YYYYMMDD}; posted only when one was deleted. */
    KVL_LOG_DISK_RECYCLED = 1502,
    KVL_LOG_NET_LOGIN = 1503,     /* {int32 1; int16 name[20]; uint32 IPv4 address, network order} */
    /* {int32 KVL_DISK_FAULT_*; int32 drive letter, or free megabytes}; a failed file operation
       (KVL_DISK_FAULT_FOLDER_FAILED, KVL_DISK_FAULT_DELETE_FAILED) adds {int32 errno;
       char where[240]: the operation and the path, NUL-terminated}. */
    KVL_LOG_DISK_FAULT = 1504,
    /* Remote logins throttled after repeated failures: {int32 what; int16 name[20]; uint32 IPv4
       address of the last try, network order; int32 value}. What 1: an address is locked, value
       its seconds; the name is the one last tried, empty unless it names a user. What 2: wrong
       passwords for a user name from anywhere, value their count; that name's password checks
       are spaced out from then on (never refused). */
    KVL_LOG_NET_LOCKED = 1505,
    /* A listening port for viewers: {int32 state (KVL_NET_PORT_*); int32 port}. Posted once when
       the port cannot be bound (the listener keeps trying) and once when it is bound after all. */
    KVL_LOG_NET_PORT = 1506,
    /* A logged-in viewer was dropped because its link stalled or fell silent; its own reconnect
       logs in afresh: {int32 reason (KVL_NET_DROPPED_*); int16 name[20]; uint32 IPv4 address,
       network order}, the layout of KVL_LOG_NET_LOGIN. Posted once per session ended. */
    KVL_LOG_NET_DROPPED = 1507,
    /* The file of addresses that logged in (kept across restarts): {int32 state
       (KVL_NET_TRUST_FILE_*); int32 errno}. */
    KVL_LOG_NET_TRUST_FILE = 1508,
    /* A camera's pictures are not recorded: {int32 KVL_RECORD_FAULT_*; int32 camera (from 1);
       int32 errno (0); char where[240]}. Posted once until the camera records again. */
    KVL_LOG_RECORD_FAULT = 1509,
    /* Pictures that are not taken: {int32 KVL_CAPTURE_FAULT_*; int32 board or camera (from 1)}. */
    KVL_LOG_CAPTURE_FAULT = 1510,
    /* The clock stepped while cameras recorded: {int32 seconds, forward positive; int32 0}. Each
       recording file ends at the old time and recording goes on under the new one. */
    KVL_LOG_CLOCK_STEP = 1511,
    /* A viewer's session was ended because its stream could have gone to someone else at its
       address: another transport connection came from that address moments after its own was
       paired, with no login there left to pair. The viewer logs in again. {int32 1; int16
       name[20]; uint32 IPv4 address, network order}, the layout of KVL_LOG_NET_LOGIN. */
    KVL_LOG_NET_PAIRING_DOUBTFUL = 1520,
    /* The DDNS service refused the station's logon, so viewers cannot find it by its name (the
       service may hold the name for another address): {int32 state (KVL_DDNS_LOGON_*); int32 the
       answer's detail}. Posted once when a logon is refused and once when one is accepted again. */
    KVL_LOG_DDNS_LOGON = 1523,
};

/* Reasons of KVL_LOG_CAPTURE_FAULT. */
enum {
    KVL_CAPTURE_FAULT_BOARD_NOT_STARTED = 1,   /* a board's frame thread cannot start: none of its
                                                  cameras records, the live view stands still (board) */
    KVL_CAPTURE_FAULT_CHANNEL_NOT_OPENED = 2,  /* a camera's capture thread cannot start: it records
                                                  nothing (camera) */
    KVL_CAPTURE_FAULT_STREAM_NOT_STARTED = 3   /* a camera's network sub-stream thread cannot start:
                                                  it records, viewers get no live picture of it (camera) */
};

/* States of KVL_LOG_DDNS_LOGON. */
enum {
    KVL_DDNS_LOGON_REFUSED = 1,
    KVL_DDNS_LOGON_ACCEPTED_AGAIN = 2
};

/* The DDNS service's answers, as KvlDDnsGetLogonResult and KvlDDnsGetRegResult store them. */
enum {
    KVL_DDNS_ANSWER_LOGON_NOT_REGISTERED = 1200, /* logged on; no name registered for this board */
    KVL_DDNS_ANSWER_LOGON_REFUSED = 1201,
    KVL_DDNS_ANSWER_LOGON_REGISTERED = 1202,     /* logged on under a registered name */
    KVL_DDNS_ANSWER_REGISTER_OK = 1203,
    KVL_DDNS_ANSWER_REGISTER_NAME_TAKEN = 1204,
    KVL_DDNS_ANSWER_REGISTER_FAILED = 1205
};

/* Reasons of KVL_LOG_RECORD_FAULT. */
enum {
    KVL_RECORD_FAULT_BAD_PICTURE = 1, /* the capture gave no picture, or one not of the standard's size */
    KVL_RECORD_FAULT_NOT_CODED = 2    /* the encoder gave no coded picture */
};

/* States of KVL_LOG_NET_TRUST_FILE. */
enum {
    KVL_NET_TRUST_FILE_CANNOT_SAVE = 1, /* not written: the addresses are lost at the next start */
    KVL_NET_TRUST_FILE_SAVED = 2,       /* written after all */
    KVL_NET_TRUST_FILE_DAMAGED = 3      /* unreadable: set aside as "<name>.damaged", started afresh */
};

/* Reasons of KVL_LOG_NET_DROPPED. */
enum {
    KVL_NET_DROPPED_STALLED = 1, /* it stopped reading its stream */
    KVL_NET_DROPPED_SILENT = 2   /* nothing came from it, not even a heartbeat, for the idle time */
};

/* States of KVL_LOG_NET_PORT. */
enum {
    KVL_NET_PORT_CANNOT_BIND = 1, /* another program holds the port: viewers cannot reach the station */
    KVL_NET_PORT_BOUND = 2,       /* the port was bound after all */
    KVL_NET_PORT_NOT_STARTED = 3, /* the server could not start its threads (the control port) */
    KVL_NET_PORT_FLOODED = 4,     /* connections that do not log in fill the control port's room:
                                     viewers may have to wait */
    KVL_NET_PORT_FLOOD_OVER = 5   /* none was turned away for a while */
};

/* Reasons of KVL_LOG_DISK_FAULT. */
enum {
    KVL_DISK_FAULT_WRITE_FAILED = 1,       /* a record file write failed; the drive rests a minute */
    KVL_DISK_FAULT_DRIVE_VANISHED = 2,     /* the drive folder is gone or on another file system */
    KVL_DISK_FAULT_NO_USABLE_DRIVE = 3,    /* a channel has seconds to record and no drive takes them (0) */
    KVL_DISK_FAULT_RECYCLE_CANNOT_HELP = 4, /* recycling cannot free enough: other files fill the drives,
                                               or the drives are too small (free MB) */
    /* A day index file was damaged: it is kept beside its place as "<name>.damaged" and rebuilt
       from the record files of its day and camera. Detail: the day and camera as the decimal
       number YYYYMMDDCC (camera from 1), e.g. 2026121503. */
    KVL_DISK_FAULT_INDEX_DAMAGED = 5,
    /* Record files from which nothing could be read (empty, or damaged before their first
       picture) were set aside as "<name>.damaged" when the drive was enabled, one report per
       drive and repair. Detail: the drive letter in the low byte, the number of files above it
       (detail >> 8). */
    KVL_DISK_FAULT_FILE_SET_ASIDE = 6,
    /* A closed record file's day index entry could not be written, so searches do not find the
       file; reported once until an entry is written again. Detail: the camera (from 1). */
    KVL_DISK_FAULT_INDEX_WRITE_FAILED = 7,
    /* A folder could not be made: a drive's record folder or day folder (detail: the drive
       letter; the drive takes no files while it fails), or the day index folder (detail 0).
       Reported once per drive until it is made. */
    KVL_DISK_FAULT_FOLDER_FAILED = 8,
    /* Recycling could not delete a recording or its day folder, so its space stays taken
       (detail: the drive letter). Reported once per drive until a deletion there succeeds. */
    KVL_DISK_FAULT_DELETE_FAILED = 9,
    /* The disk check's thread cannot start: free space is not watched and nothing is recycled (0). */
    KVL_DISK_FAULT_CHECK_NOT_STARTED = 10,
    /* A drive takes no more recordings: its free space is down to the 128 MB a drive keeps.
       Detail: the full drive's letter in the low byte, the drive recording moves to above it
       (detail >> 8), 0 when no drive takes recordings. */
    KVL_DISK_FAULT_DRIVE_FULL = 11,
    /* Recording goes on again after no drive could take it (detail: the drive letter). */
    KVL_DISK_FAULT_RECORDING_RESUMED = 12,
    /* A record file was deleted (or its day folder removed) while it was recorded: what it held
       is lost, it gets no day index entry, and recording goes on at once in a new file. Detail:
       the drive letter. Reported once per drive until a file there is closed whole again. */
    KVL_DISK_FAULT_FILE_DELETED = 13
};

/* Reasons of KVL_LOG_DISK_FAULT found by the repair run when a drive is enabled. */
enum {
    /* Record files a crash or power cut left open were finished and indexed when the drive was
       enabled, one report per drive and repair: what the stop cost. Detail: the drive letter in
       the low byte, the files finished above it (detail >> 8); then {int32 seconds from the last
       recorded instant to the restart; int32 that instant's date YYYYMMDD; int32 its time
       HHMMSS}. */
    KVL_DISK_FAULT_CRASH_REPAIRED = 20,
    /* Closed record files shorter than their headers claim (cut short by a disk fault or a copy)
       were cut to their last whole chunk, their headers, indexes and day index entries rewritten;
       one report per drive and repair (those with nothing left are set aside, as
       KVL_DISK_FAULT_FILE_SET_ASIDE says). Detail: the drive letter in the low byte, the number
       of files above it. */
    KVL_DISK_FAULT_FILE_CUT_SHORT = 21
};

enum KvlErrorCode {
    KVL_ERR_DRIVES = -1535,
    KVL_ERR_DDNS_NO_REG_ANSWER = -1769,
    KVL_ERR_DDNS_NO_LOGON_ANSWER = -1770,
    KVL_ERR_DDNS_NOT_READY = -1771,
    KVL_ERR_USER_TABLE_FULL = -1773,
    KVL_ERR_USER_NOT_FOUND = -1774,
    KVL_ERR_COLOR_PARAM = -1775,
    KVL_ERR_SET_PREVIEW = -1777,
    KVL_ERR_SET_SCREEN_MODE = -1779,
    KVL_ERR_START_PREVIEW = -1780,
    KVL_ERR_OPEN_CHANNEL = -1781,
    KVL_ERR_CHANNEL = -1782,
    KVL_ERR_NET_INIT = -1783,
    KVL_ERR_INIT_DISPLAY = -1785,
    KVL_ERR_INIT_BOARDS = -1786,
    KVL_ERR_VIDEO_STANDARD = -1787,
    KVL_ERR_START_CAPTURE = -1788, /* KvlStartCapture: a board's frame thread not created */
    KVL_ERR_NO_MEMORY = -1789,
    KVL_ERR_RANGE = -1790,
    KVL_ERR_INVALID_ARG = -1791,
};

/* One privacy mask of a channel, in picture pixels; right and bottom exclusive. */
typedef struct VideoMask {
    int32_t enabled, left, top, right, bottom;
} VideoMask;

/* One special date of a channel with its 24 hourly record types. */
typedef struct HolidayRecord {
    int32_t used;
    uint16_t year, month, day;
    uint8_t hourTypes[24];
} HolidayRecord;

/* The 15-byte identity read from a capture board. */
#pragma pack(push, 1)
typedef struct BoardIdentity {
    int32_t part1, part2, part3;
    int16_t part4;
    uint8_t part5;
} BoardIdentity;
#pragma pack(pop)

typedef void (*KvlDrawBackgroundCallBack)(void* user, HDC* dc, RECT* area);
typedef void (*KvlMotionCallBack)(void* user, int channel, const SYSTEMTIME* frameTime);
typedef void (*KvlPtzCallBack)(void* user, int channel, int ptzCode, int param1, int param2);
typedef void (*KvlLogCallBack)(void* user, int eventCode, const void* payload, int reserved);

/* Life cycle and capture */
KVL_EXPORT KVL_NODISCARD int KvlInitGlobal(int standard, int* boardType, int* boardSubType);
KVL_EXPORT KVL_NODISCARD int KvlUninitGlobal(void);
KVL_EXPORT KVL_NODISCARD int KvlStartCapture(void);
KVL_EXPORT KVL_NODISCARD int KvlStopCapture(void);
KVL_EXPORT KVL_NODISCARD int KvlGetVideoSize(int* width, int* height);
KVL_EXPORT KVL_NODISCARD int KvlGetChannels(int* count);

/* Display */
KVL_EXPORT KVL_NODISCARD int KvlInitDisplay(HWND window, int displayMode);
KVL_EXPORT KVL_NODISCARD int KvlUninitDisplay(void);
KVL_EXPORT KVL_NODISCARD int KvlPauseDisplay(void);
KVL_EXPORT KVL_NODISCARD int KvlRestoreDisplay(void);
KVL_EXPORT KVL_NODISCARD int KvlSetVideoPreview(int left, int top, int right, int bottom, COLORREF colourKey);
KVL_EXPORT KVL_NODISCARD int KvlSetScreenMode(int split, const int* tileChannels);
KVL_EXPORT KVL_NODISCARD int KvlStartVideoPreview(void);
KVL_EXPORT KVL_NODISCARD int KvlStopVideoPreview(void);
KVL_EXPORT KVL_NODISCARD int KvlSetNoVideoImage(const uint8_t* noSignal, const uint8_t* noChannel);
KVL_EXPORT KVL_NODISCARD int KvlRegisterDrawBackgroundCallBackPtr(KvlDrawBackgroundCallBack fn, void* user);

/* Outputs that have no effect on this hardware */
KVL_EXPORT KVL_NODISCARD int KvlSetTextBkColor(int, int);
KVL_EXPORT KVL_NODISCARD int KvlEnableTvOutChannel(int, int);
KVL_EXPORT KVL_NODISCARD int KvlSetTvOutInterval(int seconds);
KVL_EXPORT KVL_NODISCARD int KvlStartTvOut(void);
KVL_EXPORT KVL_NODISCARD int KvlStopTvOut(void);

/* Live audio */
KVL_EXPORT KVL_NODISCARD int KvlStartAudioPreview(void);
KVL_EXPORT KVL_NODISCARD int KvlStopAudioPreview(void);
KVL_EXPORT KVL_NODISCARD int KvlSetCurrentAudioChannel(int channel);

/* Storage */
KVL_EXPORT KVL_NODISCARD int KvlEnableDrives(const char* letters, const int* enable, int count);
KVL_EXPORT KVL_NODISCARD int KvlSetClearDisk(int recycleOn, int wholeDay);
KVL_EXPORT KVL_NODISCARD int KvlManualClearDisk(int);
KVL_EXPORT KVL_NODISCARD int KvlStartDiskCheck(void);
KVL_EXPORT KVL_NODISCARD int KvlStopDiskCheck(void);
KVL_EXPORT KVL_NODISCARD int KvlGetDisckCheckStatus(int* busy);
KVL_EXPORT KVL_NODISCARD int KvlGetTotalDiskFreeSpace(int* megabytes);

/* Channels and pictures */
KVL_EXPORT KVL_NODISCARD int KvlOpenChannel(int channel, int wan);
KVL_EXPORT KVL_NODISCARD int KvlCloseChannel(int channel);
KVL_EXPORT KVL_NODISCARD int KvlEnableChannel(int channel, int enable);
KVL_EXPORT KVL_NODISCARD int KvlSetWan(int channel, int wan);
KVL_EXPORT KVL_NODISCARD int KvlSetColorParam(int channel, int param, int value);
KVL_EXPORT KVL_NODISCARD int KvlGetColorParam(int channel, int param, int* value);
KVL_EXPORT KVL_NODISCARD int KvlSetAudAmplifier(int channel, int gain);
KVL_EXPORT KVL_NODISCARD int KvlSetVideoMasks(int channel, const VideoMask masks[4]);
KVL_EXPORT KVL_NODISCARD int KvlSetMotionDetect(int channel, const int* macroblockMask, int sensitivity);
KVL_EXPORT KVL_NODISCARD int KvlGetYUVData(int channel, uint8_t* buffer);
KVL_EXPORT KVL_NODISCARD int KvlGetRGBData(int channel, uint8_t* buffer);
KVL_EXPORT KVL_NODISCARD int KvlSetVideoQuality(int channel, int quality);
KVL_EXPORT KVL_NODISCARD int KvlSetVideoFrameRate(int channel, const int fps[24]);

/* Recording */
KVL_EXPORT KVL_NODISCARD int KvlEnableScheduleRecord(int channel, int scheduleOn, int manualType);
KVL_EXPORT KVL_NODISCARD int KvlSetWeekRecordType(int channel, const uint8_t types[168]);
KVL_EXPORT KVL_NODISCARD int KvlSetHolidayRecordType(int channel, const HolidayRecord days[4]);
KVL_EXPORT KVL_NODISCARD int KvlGetRecordStatus(int channel, int* status);
KVL_EXPORT KVL_NODISCARD int KvlNotifyEventRecord(int channel, int recordType);
KVL_EXPORT KVL_NODISCARD int KvlEnableRecordAudio(int channel, int on);
KVL_EXPORT KVL_NODISCARD int KvlSetRecordPacketLength(int minutes);
KVL_EXPORT KVL_NODISCARD int KvlSetPreRecordLength(int seconds);

/* Callbacks */
KVL_EXPORT KVL_NODISCARD int KvlRegisterMotionCallBack(KvlMotionCallBack fn, void* user);
KVL_EXPORT KVL_NODISCARD int KvlRegisterPtzCallBack(KvlPtzCallBack fn, void* user);
KVL_EXPORT KVL_NODISCARD int KvlRegisterLogCallBack(KvlLogCallBack fn, void* user);

/* Network server */
KVL_EXPORT KVL_NODISCARD int KvlNetSetPort(int transportPort, int controlPort);
KVL_EXPORT KVL_NODISCARD int KvlNetSetEdition(const char* edition);
KVL_EXPORT KVL_NODISCARD int KvlNetSetUser(const char* name, const char* password, int right);
KVL_EXPORT KVL_NODISCARD int KvlNetAddUser(const char* name, const char* password, int right);
KVL_EXPORT KVL_NODISCARD int KvlNetDelUser(const char* name);
KVL_EXPORT KVL_NODISCARD int KvlNetServerStart(void);
KVL_EXPORT KVL_NODISCARD int KvlNetServerStop(void);
KVL_EXPORT KVL_NODISCARD int KvlNetSetVideoQuality(int quality);

/* DDNS */
KVL_EXPORT KVL_NODISCARD int KvlDDnsHostInit(int udpPort, const BoardIdentity* identity, const char* serverName,
                               int transportPort, int controlPort);
KVL_EXPORT KVL_NODISCARD int KvlDDnsHostLogon(void);
KVL_EXPORT KVL_NODISCARD int KvlDDnsHostRegiste(const char* name);
KVL_EXPORT KVL_NODISCARD int KvlDDnsHostLogout(void);
KVL_EXPORT KVL_NODISCARD int KvlDDnsGetLogonResult(int* result, int* detail);
KVL_EXPORT KVL_NODISCARD int KvlDDnsGetRegResult(int* result);
KVL_EXPORT KVL_NODISCARD int KvlDDnsGetLogonName(char name[12]);
KVL_EXPORT KVL_NODISCARD int KvlDDnsGetRegName(char name[12]);
KVL_EXPORT KVL_NODISCARD int KvlDDnsGetChipDna(BoardIdentity* identity, int boardIndex);
KVL_EXPORT KVL_NODISCARD int KvlDDnsHostUninit(void);

#endif
