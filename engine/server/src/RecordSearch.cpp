/*
 * Answers a viewer's search of the record index and finds the file that a playback is to open.
 * SearchRecords picks the kind of search and passes its answers to the sink: one answer for the
 * hours of a day, or one for each record found in an hour and then a closing one. PlaybackFilePath
 * later turns a record's start, channel and drive letter back into a path, and like the record
 * search it accepts only files that exist.
 */
#include "rec/RecordSearch.h"

#include "plat/fs/DriveMap.h"
#include "plat/fs/FileOps.h"
#include "plat/fs/RecordPath.h"
#include "rec/DayIndex.h"
#include "rec/RecordPaths.h"

namespace rec {
namespace {

bool ChannelInRange(int channelCount, int channel) { return channel >= 0 && channel < channelCount; }

bool RecordFileExists(const std::string& windowsPath) {
    const auto native = plat::fs::ToNativePath(windowsPath);
    return native && plat::fs::KindOf(*native) == plat::fs::EntryKind::File;
}

hncs::SearchAnswerFields SearchHours(const std::string& indexFolder, int channelCount, int channel,
                                     const SYSTEMTIME& day) {
    hncs::SearchAnswerFields answer;
    answer.searchType = hncs::SEARCH_HOURS;
    answer.status = hncs::SEARCH_DONE;
    IndexHeader header;
    // A channel out of range or a day without a readable index leaves the status at done, which
    // tells the viewer that there is nothing.
    if (ChannelInRange(channelCount, channel) && ReadIndexHeader(indexFolder, channel, RecordDay::Of(day), header)) {
        answer.status = hncs::SEARCH_DATA;
        for (int h = 0; h < kHoursPerDay; ++h) answer.hourFlags[h] = static_cast<uint8_t>(header[h].used & 0xFF);
    }
    return answer;
}

void SearchHourRecords(const std::string& indexFolder, int channelCount, int channel, const SYSTEMTIME& day,
                       const SearchAnswerSink& sink) {
    hncs::SearchAnswerFields answer;
    answer.searchType = hncs::SEARCH_RECORDS;
    answer.status = hncs::SEARCH_DONE;
    // With no entry in the hour, the closing answer carries the time that was asked for.
    answer.recordStart = day;
    // The hour comes from the request and picks the part of the index to read, so it is checked
    // before the iterator sees it.
    if (ChannelInRange(channelCount, channel) && day.wHour < kHoursPerDay) {
        const RecordDay recordDay = RecordDay::Of(day);
        HourIterator entries;
        RecordIndexEntry entry;
        for (bool more = entries.First(indexFolder, channel, recordDay, day.wHour, entry); more;
             more = entries.Next(entry)) {
            answer.status = hncs::SEARCH_DATA;
            answer.recordStart.wHour = entry.startHour;
            answer.recordStart.wMinute = entry.startMinute;
            answer.recordStart.wSecond = entry.startSecond;
            // The index may name a file that is gone. Such an entry is not sent, but its time is
            // already in the answer, while the drive letter is set only after this test.
            if (!RecordFileExists(RecordFilePathOf(recordDay, entry, channel))) continue;
            answer.driveLetter = static_cast<uint8_t>(entry.driveLetter);
            // A sink that returns false ends the search at once, and no closing answer follows.
            if (!sink(answer)) return;
        }
        entries.Close();
    }
    // The closing answer keeps the last entry's time and the last drive letter sent.
    answer.status = hncs::SEARCH_DONE;
    sink(answer);
}

}  // namespace

void SearchRecords(const std::string& indexFolder, int channelCount, int channel, int32_t searchType,
                   const SYSTEMTIME& day, const SearchAnswerSink& sink) {
    switch (searchType) {
        case hncs::SEARCH_HOURS:
            sink(SearchHours(indexFolder, channelCount, channel, day));
            break;
        case hncs::SEARCH_RECORDS:
            SearchHourRecords(indexFolder, channelCount, channel, day, sink);
            break;
        default: {
            // Answered as a search that found nothing, so the viewer is not left waiting.
            hncs::SearchAnswerFields nothing;
            nothing.searchType = searchType;
            nothing.status = hncs::SEARCH_DONE;
            sink(nothing);
            break;
        }
    }
}

std::optional<std::string> PlaybackFilePath(int channelCount, int channel, const SYSTEMTIME& recordStart,
                                            int32_t driveLetter) {
    if (!ChannelInRange(channelCount, channel)) return std::nullopt;
    // Only the low byte counts: 0x143 is looked up as 0x43, the letter C.
    const char drive = plat::fs::NormaliseDriveLetter(driveLetter & 0xFF);
    // The letter must stand for a mapped drive before a path is built from it.
    if (drive == 0 || !plat::fs::DriveRoot(drive)) return std::nullopt;
    const std::string windowsPath = RecordFilePath(drive, recordStart, channel);
    const auto native = plat::fs::ToNativePath(windowsPath);
    if (!native || plat::fs::KindOf(*native) != plat::fs::EntryKind::File) return std::nullopt;
    // The native path is returned, ready to be opened, not the Windows form it was built from.
    return native;
}

}  // namespace rec
