#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "plat/fs/TempDriveFolders.h"
#include "plat/fs/RecordPath.h"
#include "rec/DayIndex.h"
#include "rec/StorageManager.h"

namespace storage_test {

namespace fsys = std::filesystem;
using rec::AviFile;
using rec::StorageManager;
using rec::StorageSettings;

constexpr uint64_t kMB = 1024 * 1024;

// Drives C, E and F in a temporary working folder, E and F capped so that sparse filler files
// make them as full as a test needs; log events are kept.
class StorageManagerTest : public TempWorkingFolder {
protected:
    void SetUp() override {
        TempWorkingFolder::SetUp();
        plat::fs::SetDriveCapacity('C', 10000 * kMB);
        plat::fs::SetDriveCapacity('E', 200 * kMB);
        plat::fs::SetDriveCapacity('F', 1000 * kMB);
        plat::SetLocalClock(&clock_);
    }
    void TearDown() override {
        plat::SetLocalClock(nullptr);
        TempWorkingFolder::TearDown();
    }
    std::unique_ptr<StorageManager> Make() {
        return std::make_unique<StorageManager>(StorageSettings{}, [this](int code, const void* payload, int size) {
            ASSERT_GE(size, 8);
            int32_t words[2];
            std::memcpy(words, payload, sizeof words);
            events_.push_back({code, words[0], words[1]});
            // A recycling says how many recordings of which day it deleted.
            if (code == StorageManager::kEventDiskRecycled && size >= 16) {
                std::memcpy(&events_.back().recordings, static_cast<const uint8_t*>(payload) + 8, 4);
                std::memcpy(&events_.back().day, static_cast<const uint8_t*>(payload) + 12, 4);
            }
            events_.back().words.resize(static_cast<size_t>(size) / sizeof(int32_t));
            std::memcpy(events_.back().words.data(), payload, events_.back().words.size() * sizeof(int32_t));
            // A failed file operation says which, on which path, and errno.
            if (size >= static_cast<int>(sizeof(plat::FaultPayload))) {
                plat::FaultPayload fault;
                std::memcpy(&fault, payload, sizeof fault);
                events_.back().error = fault.error;
                events_.back().where = std::string(fault.where, strnlen(fault.where, sizeof fault.where));
            }
        });
    }
    void Enable(StorageManager& storage, const char* letters) {
        for (const char* l = letters; *l; ++l) {
            const int on = 1;
            storage.EnableDrives(l, &on, 1);
        }
        // The older days are repaired on a thread of their own; tests look at the result.
        ASSERT_TRUE(storage.WaitForRepair(60000));
    }
    // A sparse file of the given size: counts as stored bytes on a capped drive, costs nothing.
    void Fill(char drive, const std::string& name, uint64_t bytes) {
        const std::string path = Drive(drive) + "/" + name;
        fsys::create_directories(fsys::path(path).parent_path());
        WriteAll(path, {});
        fsys::resize_file(path, bytes);
    }
    // One closed record file of a channel, one minute long.
    std::string Record(StorageManager& storage, int channel, const SYSTEMTIME& start) {
        AviFile* avi = storage.OpenRecordFile(channel, start, KvlNormal, 25);
        EXPECT_NE(avi, nullptr);
        if (avi == nullptr) return {};
        const std::string path = storage.CurrentRecordPath(channel);
        SYSTEMTIME end = start;
        end.wSecond = 59;
        EXPECT_TRUE(storage.CloseRecordFile(channel, end));
        return path;
    }
    std::string Native(const std::string& windowsPath) { return plat::fs::ToNativePath(windowsPath).value(); }
    // The files of a day index hour as a search lists them.
    std::vector<rec::RecordIndexEntry> HourEntries(int channel, const rec::RecordDay& day, int hour) {
        std::vector<rec::RecordIndexEntry> found;
        rec::HourIterator entries;
        rec::RecordIndexEntry entry;
        for (bool more = entries.First(rec::kDefaultIndexFolder, channel, day, hour, entry); more; more = entries.Next(entry)) {
            found.push_back(entry);
        }
        return found;
    }

    static constexpr int KvlNormal = 1;
    plat::ManualClock clock_{Time(2026, 12, 16, 12, 0, 0)};
    struct Event {
        Event(int code, int32_t first, int32_t freeMB) : code(code), first(first), freeMB(freeMB) {}
        int code;
        int32_t first;
        int32_t freeMB;
        int error = 0;
        std::string where;
        int32_t recordings = 0;  // of a recycling
        int32_t day = 0;         // YYYYMMDD
        std::vector<int32_t> words;  // the whole payload
    };
    std::vector<Event> events_;
    std::vector<Event> EventsOf(int code) const {
        std::vector<Event> found;
        for (const Event& event : events_) {
            if (event.code == code) found.push_back(event);
        }
        return found;
    }

};

}  // namespace storage_test
