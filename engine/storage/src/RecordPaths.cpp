/*
 * Turns recording days, clock times and channels into backslash paths and file names, and parses
 * such names back into their fields. The builders print each field at a fixed width, and the
 * parsers accept only that exact shape, so every field sits at a known offset. Channels count from
 * 0 in code but from 1 in names, so the builders add one and the parsers subtract it. A set-aside
 * name is first stripped to its original and then goes through the ordinary parser. A name that
 * does not fit yields nullopt.
 */
#include "rec/RecordPaths.h"

#include <cctype>
#include <cstdio>

namespace rec {
namespace {

constexpr size_t kDayTextLength = 10;  // "YYYY-MM-DD"
constexpr const char* kIndexExtension = ".idx";
constexpr const char* kRecordExtension = ".avi";

// Running past the end of the text counts as a failure, so a caller may ask about a range the text
// does not reach.
bool DigitsAt(const std::string& text, size_t at, size_t count) {
    for (size_t i = at; i < at + count; ++i) {
        if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

}  // namespace

std::optional<RecordDay> RecordDay::Parse(const std::string& text) {
    // The length is tested first so that the fixed positions exist; the digit checks keep
    // std::stoi below from throwing.
    if (text.size() != kDayTextLength || !DigitsAt(text, 0, 4) || text[4] != '-' || !DigitsAt(text, 5, 2) ||
        text[7] != '-' || !DigitsAt(text, 8, 2)) {
        return std::nullopt;
    }
    const RecordDay day{std::stoi(text.substr(0, 4)), std::stoi(text.substr(5, 2)), std::stoi(text.substr(8, 2))};
    if (day.month < 1 || day.month > 12 || day.day < 1 || day.day > 31) return std::nullopt;
    return day;
}

std::string RecordDay::Text() const {
    char text[16];
    // The remainders keep each field small enough for the buffer; a month of 112 would print as
    // 12.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year % 10000, month % 100, day % 100);
    return text;
}

std::string RecordRootPath(char drive) { return std::string(1, drive) + ":\\" + kRecordRootFolder; }

std::string RecordDayPath(char drive, const RecordDay& day) { return RecordRootPath(drive) + "\\" + day.Text(); }

std::string RecordFilePath(char drive, const RecordDay& day, int hour, int minute, int second, int channel) {
    char name[40];
    // Channel 0 is written as 01 and channel 98 as 99; channel 99 wraps to 00, which
    // ParseRecordFileName refuses.
    std::snprintf(name, sizeof name, "%s-%02d-%02d-%02d-%02d.avi", day.Text().c_str(), hour % 100, minute % 100,
                  second % 100, (channel + 1) % 100);
    return RecordDayPath(drive, day) + "\\" + name;
}

std::string RecordFilePath(char drive, const SYSTEMTIME& start, int channel) {
    return RecordFilePath(drive, RecordDay::Of(start), start.wHour, start.wMinute, start.wSecond, channel);
}

std::string IndexFilePath(const std::string& indexFolder, const RecordDay& day, int channel) {
    char name[32];
    std::snprintf(name, sizeof name, "%s-%02d%s", day.Text().c_str(), (channel + 1) % 100, kIndexExtension);
    return indexFolder + "\\" + name;
}

std::optional<IndexFileName> ParseIndexFileName(const std::string& name) {
    // "YYYY-MM-DD-NN.idx"
    if (name.size() != kDayTextLength + 3 + 4 || name[kDayTextLength] != '-' || !DigitsAt(name, kDayTextLength + 1, 2) ||
        name.compare(kDayTextLength + 3, 4, kIndexExtension) != 0) {
        return std::nullopt;
    }
    const auto day = RecordDay::Parse(name.substr(0, kDayTextLength));
    const int channelNumber = std::stoi(name.substr(kDayTextLength + 1, 2));
    if (!day || channelNumber < 1) return std::nullopt;
    return IndexFileName{*day, channelNumber - 1};
}

std::optional<RecordFileName> ParseRecordFileName(const std::string& name) {
    // "YYYY-MM-DD-HH-MM-SS-NN.avi"
    constexpr size_t kLength = kDayTextLength + 4 * 3 + 4;
    // The length must be 10 + 12 + 4 = 26, which makes the indexing below valid; the extension
    // match is case-sensitive.
    if (name.size() != kLength || name.compare(kLength - 4, 4, kRecordExtension) != 0) return std::nullopt;
    int fields[4];
    for (int i = 0; i < 4; ++i) {
        // The groups start at 10, 13, 16 and 19, each a dash and two digits: hour, minute, second,
        // channel number.
        const size_t at = kDayTextLength + static_cast<size_t>(i) * 3;
        if (name[at] != '-' || !DigitsAt(name, at + 1, 2)) return std::nullopt;
        fields[i] = std::stoi(name.substr(at + 1, 2));
    }
    const auto day = RecordDay::Parse(name.substr(0, kDayTextLength));
    if (!day || fields[0] > 23 || fields[1] > 59 || fields[2] > 59 || fields[3] < 1) return std::nullopt;
    return RecordFileName{*day, fields[0], fields[1], fields[2], fields[3] - 1};
}

namespace {

// The name a set-aside copy was made from: "<name>.damaged" or "<name>.damaged-N".
std::optional<std::string> SetAsideOriginal(const std::string& name) {
    static const std::string kAside = ".damaged";
    // Searching from the end strips just the last marker, so "x.damaged.damaged-2" gives
    // "x.damaged".
    const size_t at = name.rfind(kAside);
    if (at == std::string::npos) return std::nullopt;
    const std::string copy = name.substr(at + kAside.size());  // "" or "-N"
    // A bare "-" is refused, since at least one digit must follow it.
    if (!copy.empty() && (copy.size() < 2 || copy[0] != '-' || !DigitsAt(copy, 1, copy.size() - 1))) return std::nullopt;
    return name.substr(0, at);
}

}  // namespace

std::optional<RecordFileName> ParseSetAsideRecordFileName(const std::string& name) {
    const auto original = SetAsideOriginal(name);
    return original ? ParseRecordFileName(*original) : std::nullopt;
}

std::optional<IndexFileName> ParseSetAsideIndexFileName(const std::string& name) {
    const auto original = SetAsideOriginal(name);
    return original ? ParseIndexFileName(*original) : std::nullopt;
}

}  // namespace rec
