// Finishing and indexing the record files a killed engine left behind.
#include <map>
#include <set>
#include <tuple>

#include "codec/PictureHeader.h"
#include "plat/fs/FileOps.h"
#include "plat/fs/OpenFiles.h"
#include "plat/fs/RecordPath.h"
#include "rec/StorageManager.h"

namespace rec {
namespace {

constexpr uint8_t kRecoveredRecordType = 1;  // normal: a killed writer leaves no trailer to tell

std::optional<SYSTEMTIME> PictureTime(const uint8_t* picture, uint32_t size) {
    constexpr uint32_t kTimeEnd = 16;
    if (size < kTimeEnd) return std::nullopt;
    return codec::ReadPictureTime(picture);
}

}  // namespace

int StorageManager::RecoverDrive(char letter) {
    const auto root = plat::fs::ToNativePath(RecordRootPath(letter));
    if (!root) return 0;
    int indexed = 0;
    for (const auto& folder : plat::fs::ListDirectory(*root)) {
        const auto day = RecordDay::Parse(folder.name);
        if (folder.kind != plat::fs::EntryKind::Directory || !day) continue;
        const auto dayFolder = plat::fs::ToNativePath(RecordDayPath(letter, *day));
        if (!dayFolder) continue;
        // The files each channel's day index already lists, by start.
        std::map<int, std::set<std::tuple<int, int, int>>> listed;
        auto isListed = [&](int channel, int h, int m, int sec) {
            auto found = listed.find(channel);
            if (found == listed.end()) {
                found = listed.emplace(channel, std::set<std::tuple<int, int, int>>{}).first;
                for (int hour = 0; hour < kHoursPerDay; ++hour) {
                    HourIterator entries;
                    RecordIndexEntry entry;
                    for (bool more = entries.First(settings_.indexFolder, channel, *day, hour, entry); more;
                         more = entries.Next(entry)) {
                        if (entry.driveLetter == letter) {
                            found->second.insert({entry.startHour, entry.startMinute, entry.startSecond});
                        }
                    }
                }
            }
            return found->second.count({h, m, sec}) > 0;
        };
        for (const auto& file : plat::fs::ListDirectory(*dayFolder)) {
            const auto name = ParseRecordFileName(file.name);
            if (file.kind != plat::fs::EntryKind::File || !name || name->day != *day || name->channel >= channelCount_ ||
                isListed(name->channel, name->hour, name->minute, name->second)) {
                continue;
            }
            const std::string native = *dayFolder + "/" + file.name;
            if (plat::fs::IsFileInUse(native)) continue;
            SYSTEMTIME start = plat::MakeSystemTime(day->year, day->month, day->day, name->hour, name->minute,
                                                    name->second, 0);
            SYSTEMTIME end = start;
            uint8_t recordType = kRecoveredRecordType;
            AviFile avi;
            uint32_t chunks = 0;
            if (avi.Open(native, AviFile::kRead, 0, 0, 0, 0, 0, start)) {
                // Complete, but the engine stopped before its index entry was written.
                SYSTEMTIME ignored;
                avi.GetTimes(ignored, end);
                recordType = avi.RecordType();
                chunks = avi.EntryCount();
                avi.Close(end, false);
            } else if (!avi.Recover(native, start, recordType, PictureTime, end, chunks)) {
                chunks = 0;
            }
            if (chunks == 0) {
                plat::fs::RemoveFile(native);  // nothing was recorded into it
                continue;
            }
            const RecordIndexEntry entry{letter,
                                         recordType,
                                         static_cast<uint8_t>(name->hour),
                                         static_cast<uint8_t>(name->minute),
                                         static_cast<uint8_t>(name->second),
                                         static_cast<uint8_t>(end.wHour),
                                         static_cast<uint8_t>(end.wMinute),
                                         static_cast<uint8_t>(end.wSecond)};
            if (AppendDayIndexEntry(settings_.indexFolder, name->channel, *day, entry)) ++indexed;
        }
    }
    return indexed;
}

}  // namespace rec
