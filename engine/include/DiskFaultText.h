#ifndef DISK_FAULT_TEXT_H
#define DISK_FAULT_TEXT_H
/* What each reason of KVL_LOG_DISK_FAULT says, in one table: the station's event-log row and
   the engine's line on standard error take their words from here. C++ only. */
#include <initializer_list>
#include <iterator>

#include "Recbase.h"

/* How a reason's detail word reads, and so the arguments of its row's format. */
enum class DiskFaultDetail {
    kNone,         /* nothing */
    kLetter,       /* a drive letter: %s; 0 names the index folder (rowWithoutLetter) */
    kMegabytes,    /* free megabytes: %d */
    kCamera,       /* a camera from 1: %d */
    kDayCamera,    /* YYYYMMDDCC: camera %d, then the day as %04d-%02d-%02d */
    kLetterCount,  /* letter | count << 8: %s the letter, %d the count */
    kCrashRepaired, /* letter | count << 8, then seconds, YYYYMMDD, HHMMSS: the letter %s, the
                       instant %04d-%02d-%02d %02d:%02d:%02d, the seconds %d, the count %d */
    kWhereOnly,    /* nothing: the where text is the whole row */
};

/* What the payload's where (after errno, as a FaultPayload) holds for the row. */
enum class DiskFaultWhere {
    kAbsent,    /* the payload ends before it */
    kAppended,  /* " (<where>: <errno text>)" follows the row when where is not empty */
    kIsRow,     /* the row is the where text */
};

struct DiskFaultText {
    int reason;
    DiskFaultDetail detail;
    DiskFaultWhere where;
    const char* row;               /* the event-log row's format, nullptr for kIsRow */
    const char* rowWithoutLetter;  /* the row when a kLetter detail is 0, else nullptr */
    /* The engine's line after "storage: ", whose format takes the detail as the row does and
       then, as %s, the text saying why and whether recording goes on; nullptr where the line
       is worded where the fault is found (the repair run's, the file operations'). */
    const char* line;
};

/* One row per reason, in the order of the reasons. */
inline constexpr DiskFaultText kDiskFaultTexts[] = {
    {KVL_DISK_FAULT_WRITE_FAILED, DiskFaultDetail::kLetter, DiskFaultWhere::kAppended,
     "drive %s: write failed", nullptr,
     "drive %s: a record file write failed; the drive rests a while, %s"},
    {KVL_DISK_FAULT_DRIVE_VANISHED, DiskFaultDetail::kLetter, DiskFaultWhere::kAppended,
     "drive %s: gone", nullptr,
     "drive %s: its folder is gone; nothing is recorded there, %s"},
    {KVL_DISK_FAULT_NO_USABLE_DRIVE, DiskFaultDetail::kNone, DiskFaultWhere::kAppended,
     "no drive can take recordings, recording stopped", nullptr,
     "no drive can take recordings (%s); recording stops until one can"},
    {KVL_DISK_FAULT_RECYCLE_CANNOT_HELP, DiskFaultDetail::kMegabytes, DiskFaultWhere::kAppended,
     "recycling cannot free enough space: %d MB free", nullptr,
     "recycling cannot free enough space (%d MB free): %s"},
    {KVL_DISK_FAULT_INDEX_DAMAGED, DiskFaultDetail::kDayCamera, DiskFaultWhere::kAbsent,
     "day index of camera %d for %04d-%02d-%02d damaged: kept as .damaged, rebuilt", nullptr, nullptr},
    {KVL_DISK_FAULT_FILE_SET_ASIDE, DiskFaultDetail::kLetterCount, DiskFaultWhere::kAbsent,
     "drive %s: %d unreadable record files set aside as .damaged", nullptr, nullptr},
    {KVL_DISK_FAULT_INDEX_WRITE_FAILED, DiskFaultDetail::kCamera, DiskFaultWhere::kAbsent,
     "camera %d: day index entry could not be written", nullptr,
     "camera %d: a day index entry could not be written; searches miss its file"},
    {KVL_DISK_FAULT_FOLDER_FAILED, DiskFaultDetail::kLetter, DiskFaultWhere::kAppended,
     "drive %s: record folder could not be made", "day index folder could not be made", nullptr},
    {KVL_DISK_FAULT_DELETE_FAILED, DiskFaultDetail::kLetter, DiskFaultWhere::kAppended,
     "drive %s: recycling could not delete", nullptr, nullptr},
    {KVL_DISK_FAULT_CHECK_NOT_STARTED, DiskFaultDetail::kNone, DiskFaultWhere::kAbsent,
     "disk check not started: free space is not watched, nothing is recycled", nullptr,
     "the disk check cannot start its thread; free space is not watched and nothing is recycled"},
    {KVL_DISK_FAULT_DRIVE_FULL, DiskFaultDetail::kWhereOnly, DiskFaultWhere::kIsRow, nullptr, nullptr, "%s"},
    {KVL_DISK_FAULT_RECORDING_RESUMED, DiskFaultDetail::kWhereOnly, DiskFaultWhere::kIsRow, nullptr, nullptr, "%s"},
    {KVL_DISK_FAULT_FILE_DELETED, DiskFaultDetail::kLetter, DiskFaultWhere::kAppended,
     "drive %s: record file deleted while recorded", nullptr, nullptr},
    {KVL_DISK_FAULT_CRASH_REPAIRED, DiskFaultDetail::kCrashRepaired, DiskFaultWhere::kAbsent,
     "drive %s: recording stopped at %04d-%02d-%02d %02d:%02d:%02d by a crash or power cut, %d s before the "
     "restart; %d recordings left open were finished and indexed",
     nullptr, nullptr},
    {KVL_DISK_FAULT_FILE_CUT_SHORT, DiskFaultDetail::kLetterCount, DiskFaultWhere::kAbsent,
     "drive %s: %d recordings cut short found and mended: cut to their last whole picture, re-indexed", nullptr,
     nullptr},
};

/* The reason's row of the table, nullptr for a reason it does not hold. */
constexpr const DiskFaultText* FindDiskFaultText(int reason)
{
    for (const DiskFaultText& text : kDiskFaultTexts) {
        if (text.reason == reason)
            return &text;
    }
    return nullptr;
}

namespace disk_fault_text_checks {

constexpr bool InReasonOrder()
{
    for (const DiskFaultText* text = kDiskFaultTexts + 1; text != std::end(kDiskFaultTexts); ++text) {
        if (text[-1].reason >= text->reason)
            return false;
    }
    return true;
}

/* A row's columns fit its kinds: a row for every detail but kWhereOnly, a letterless row only
   for letters. */
constexpr bool ColumnsFit()
{
    for (const DiskFaultText& text : kDiskFaultTexts) {
        if ((text.row == nullptr) != (text.where == DiskFaultWhere::kIsRow))
            return false;
        if ((text.detail == DiskFaultDetail::kWhereOnly) != (text.where == DiskFaultWhere::kIsRow))
            return false;
        if (text.rowWithoutLetter && text.detail != DiskFaultDetail::kLetter)
            return false;
    }
    return true;
}

constexpr bool HoldsAll(std::initializer_list<int> reasons)
{
    for (const int reason : reasons) {
        bool held = false;
        for (const DiskFaultText& text : kDiskFaultTexts)
            held = held || text.reason == reason;
        if (!held)
            return false;
    }
    return true;
}

static_assert(InReasonOrder(), "one row per reason, in order");
static_assert(ColumnsFit());
/* Every reason Recbase.h declares has its words. */
static_assert(HoldsAll({KVL_DISK_FAULT_WRITE_FAILED, KVL_DISK_FAULT_DRIVE_VANISHED, KVL_DISK_FAULT_NO_USABLE_DRIVE,
                        KVL_DISK_FAULT_RECYCLE_CANNOT_HELP, KVL_DISK_FAULT_INDEX_DAMAGED, KVL_DISK_FAULT_FILE_SET_ASIDE,
                        KVL_DISK_FAULT_INDEX_WRITE_FAILED, KVL_DISK_FAULT_FOLDER_FAILED, KVL_DISK_FAULT_DELETE_FAILED,
                        KVL_DISK_FAULT_CHECK_NOT_STARTED, KVL_DISK_FAULT_DRIVE_FULL, KVL_DISK_FAULT_RECORDING_RESUMED,
                        KVL_DISK_FAULT_FILE_DELETED, KVL_DISK_FAULT_CRASH_REPAIRED, KVL_DISK_FAULT_FILE_CUT_SHORT}));
static_assert(std::size(kDiskFaultTexts) == 15, "a row for each reason above, and no other");

}  // namespace disk_fault_text_checks

#endif
