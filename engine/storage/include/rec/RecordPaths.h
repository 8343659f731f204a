#pragma once
#include <optional>
#include <string>

#include "plat/SystemTime.h"

// Names of the record tree, in the Windows forms that index files, network messages and
// viewers share. Every name is built from numbers and checked letters, never from text read
// out of a file or a request, so it cannot point outside its drive.
namespace rec {

inline constexpr const char* kRecordRootFolder = "DVR_FILES";
inline constexpr const char* kDefaultIndexFolder = ".\\INDEX";

// A calendar day of the record tree.
struct RecordDay {
    int year = 0;
    int month = 0;
    int day = 0;

    static RecordDay Of(const SYSTEMTIME& time) { return {time.wYear, time.wMonth, time.wDay}; }
    // "YYYY-MM-DD" with digits only and a plausible month and day, else none.
    static std::optional<RecordDay> Parse(const std::string& text);
    std::string Text() const;  // "2009-03-14"
    auto operator<=>(const RecordDay&) const = default;
};

// "E:\DVR_FILES"
std::string RecordRootPath(char drive);
// "E:\DVR_FILES\2009-03-14"
std::string RecordDayPath(char drive, const RecordDay& day);
// "E:\DVR_FILES\2009-03-14\2009-03-14-09-10-00-01.avi" (channel 0 is "01")
std::string RecordFilePath(char drive, const RecordDay& day, int hour, int minute, int second, int channel);
std::string RecordFilePath(char drive, const SYSTEMTIME& start, int channel);
// The start and channel of a record file name "YYYY-MM-DD-HH-MM-SS-NN.avi" (NN 01..99); none
// for any other name.
struct RecordFileName {
    RecordDay day;
    int hour, minute, second;
    int channel;
};
std::optional<RecordFileName> ParseRecordFileName(const std::string& name);
// The same for a record file the repair pass set aside as unreadable: its name followed by
// ".damaged" or ".damaged-N". Recycling removes these with the rest of their day.
std::optional<RecordFileName> ParseSetAsideRecordFileName(const std::string& name);

// "<indexFolder>\2009-03-14-01.idx"
std::string IndexFilePath(const std::string& indexFolder, const RecordDay& day, int channel);
// The day and channel of a day index file name "YYYY-MM-DD-NN.idx" (NN 01..99); none for any
// other name.
struct IndexFileName {
    RecordDay day;
    int channel;
};
std::optional<IndexFileName> ParseIndexFileName(const std::string& name);
// The same for a day index file set aside as damaged: "YYYY-MM-DD-NN.idx.damaged" or
// ".damaged-N". Recycling removes these with their day.
std::optional<IndexFileName> ParseSetAsideIndexFileName(const std::string& name);

}  // namespace rec
