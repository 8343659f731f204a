/*
 * Checks the day index, a binary file per channel and day that maps each hour to the recordings
 * started in it, and the recycling that deletes recordings through it. The tests append entries
 * with AppendDayIndexEntry or MergeDayIndexEntries, then compare raw bytes and offsets or read the
 * hours back through HourIterator. They work on real files below a temporary working folder, which
 * the relative index path and the paths built from base_ both reach. A damaged file has to read as
 * no records at all, since recycling turns its entries into paths to delete.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "plat/fs/TempDriveFolders.h"
#include "plat/fs/File.h"
#include "rec/DayIndex.h"

using namespace storage_test;
using namespace rec;
namespace fsys = std::filesystem;

namespace {

// Relative, with a backslash as in ".\INDEX", so it resolves below the working folder in force
// when a test runs.
const std::string kIndex = kDefaultIndexFolder;
const RecordDay kDay{2009, 3, 14};

// The fields follow the entry's byte order on disk: drive, type, start time, end time. The casts
// are needed because brace initialization refuses to narrow an int to uint8_t.
RecordIndexEntry Entry(char drive, int h, int m, int s, int eh, int em, int es, uint8_t type = 1) {
    return {drive, type, static_cast<uint8_t>(h), static_cast<uint8_t>(m), static_cast<uint8_t>(s),
            static_cast<uint8_t>(eh), static_cast<uint8_t>(em), static_cast<uint8_t>(es)};
}

class DayIndexTest : public TempWorkingFolder {
protected:
    // Builds the native path of the same folder that kIndex names, for the tests that read,
    // overwrite or measure the index files directly.
    std::string IndexFile(const std::string& name) const { return base_ + "/INDEX/" + name; }
    // A record file as the storage manager leaves it, with its day index entry.
    std::string Record(char drive, int channel, const RecordIndexEntry& entry) {
        const std::string folder = Drive(drive) + "/DVR_FILES/" + kDay.Text();
        fsys::create_directories(folder);
        char name[64];
        // The name repeats the entry's start time and the channel counted from 1: channel 0 with a
        // start of 9:10:00 gives 2009-03-14-09-10-00-01.avi. Recycling has only the entry to find
        // the file by, so the two must agree.
        std::snprintf(name, sizeof name, "%s-%02d-%02d-%02d-%02d.avi", kDay.Text().c_str(), entry.startHour,
                      entry.startMinute, entry.startSecond, channel + 1);
        // Three bytes are enough because the tests look at whether a record file exists, not at
        // what it holds.
        WriteAll(folder + "/" + name, {1, 2, 3});
        EXPECT_TRUE(AppendDayIndexEntry(kIndex, channel, kDay, entry));
        return folder + "/" + name;
    }
    std::vector<RecordIndexEntry> Hour(int channel, int hour) {
        std::vector<RecordIndexEntry> found;
        HourIterator it;
        RecordIndexEntry entry{};
        // First delivers the first entry of the hour and Next the following ones, until one
        // returns false. A missing file, a damaged file and an hour without records therefore all
        // come back as an empty vector.
        for (bool more = it.First(kIndex, channel, kDay, hour, entry); more; more = it.Next(entry)) found.push_back(entry);
        return found;
    }
};

// Channels count from 0 in the code and from 1 in file names, so channel 15 is written as 16 and
// parsed back to 15.
TEST(RecordPaths, NamesFollowTheRecordTreeFormats) {
    EXPECT_EQ(RecordFilePath('E', Time(2009, 3, 14, 9, 10, 0), 0), "E:\\DVR_FILES\\2009-03-14\\2009-03-14-09-10-00-01.avi");
    EXPECT_EQ(RecordDayPath('C', {2026, 12, 15}), "C:\\DVR_FILES\\2026-12-15");
    EXPECT_EQ(IndexFilePath(kIndex, kDay, 15), ".\\INDEX\\2009-03-14-16.idx");
    const auto parsed = ParseIndexFileName("2009-03-14-16.idx");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->channel, 15);
    EXPECT_EQ(parsed->day, kDay);
    // Each name breaks one part of the format: a channel or month of one digit, channel 00, month
    // 13, letters or dots for digits, text after the extension, an extension in capitals, or a
    // stray x. Accepting one would let a foreign file pass for a day file.
    for (const char* stray : {"0000.idx", "2009-03-14-1.idx", "2009-3-14-01.idx", "2009-03-14-00.idx",
                              "2009-13-14-01.idx", "abcd-ef-gh-01.idx", "2009-03-14-01.idx.bak", "2009-03-14-01.IDX",
                              "..-..-..-01.idx", "2009-03-14-0x.idx"}) {
        EXPECT_FALSE(ParseIndexFileName(stray)) << stray;
    }
}

TEST_F(DayIndexTest, WorkedExampleHasTheExactBytes) {
    ASSERT_TRUE(AppendDayIndexEntry(kIndex, 0, kDay, Entry('E', 9, 10, 0, 9, 19, 59)));
    ASSERT_TRUE(AppendDayIndexEntry(kIndex, 0, kDay, Entry('E', 9, 20, 0, 9, 29, 59, 2)));
    ASSERT_TRUE(AppendDayIndexEntry(kIndex, 0, kDay, Entry('E', 10, 5, 0, 10, 14, 59)));

    // The header has 24 hour slots of 8 bytes, 192 bytes in all, and entries follow from there.
    // Slot 9 starts at 9 * 8 = 72 and slot 10 at 80.
    std::vector<uint8_t> expected(192, 0);
    // A slot is a 32-bit used flag and a 32-bit offset, both little-endian. 0xC0 is 192, the first
    // entry. The two entries of hour 9 fill bytes 192 to 207, so hour 10 starts at 208, which is
    // 0xD0.
    const uint8_t hour9[] = {1, 0, 0, 0, 0xC0, 0, 0, 0};
    const uint8_t hour10[] = {1, 0, 0, 0, 0xD0, 0, 0, 0};
    std::copy(hour9, hour9 + 8, expected.begin() + 72);
    std::copy(hour10, hour10 + 8, expected.begin() + 80);
    const uint8_t entries[] = {'E', 1, 9, 10, 0, 9, 19, 59,  //
                               'E', 2, 9, 20, 0, 9, 29, 59,  //
                               'E', 1, 10, 5, 0, 10, 14, 59};
    expected.insert(expected.end(), entries, entries + sizeof entries);
    EXPECT_EQ(ReadAll(IndexFile("2009-03-14-01.idx")), expected);

    EXPECT_EQ(Hour(0, 9).size(), 2u);
    ASSERT_EQ(Hour(0, 10).size(), 1u);
    EXPECT_EQ(Hour(0, 10)[0].startMinute, 5);
    EXPECT_TRUE(Hour(0, 11).empty());
    EXPECT_TRUE(Hour(1, 9).empty());  // another channel has no file
}

// Hour 0 is a valid hour whose slot lies at byte 0, and a start of 0:00:00 must not be taken for
// an empty entry.
TEST_F(DayIndexTest, FirstFileAtMidnightAndLateFilesStayInTheirDay) {
    ASSERT_TRUE(AppendDayIndexEntry(kIndex, 3, kDay, Entry('C', 0, 0, 0, 0, 9, 59)));
    ASSERT_TRUE(AppendDayIndexEntry(kIndex, 3, kDay, Entry('C', 23, 58, 0, 23, 59, 59)));
    ASSERT_TRUE(AppendDayIndexEntry(kIndex, 3, {2009, 3, 15}, Entry('C', 0, 0, 0, 0, 1, 0)));
    IndexHeader header;
    ASSERT_TRUE(ReadIndexHeader(kIndex, 3, kDay, header));
    EXPECT_EQ(header[0].used, 1);
    EXPECT_EQ(header[0].offset, 192);
    // The second entry of the day follows the first, at 192 + 8 = 200, and the file ends at 208.
    // The entry of the next day goes to a file of its own with 192 + 8 bytes.
    EXPECT_EQ(header[23].offset, 200);
    EXPECT_EQ(fsys::file_size(IndexFile("2009-03-14-04.idx")), 208u);
    EXPECT_EQ(fsys::file_size(IndexFile("2009-03-15-04.idx")), 200u);
    EXPECT_FALSE(ReadIndexHeader(kIndex, 4, kDay, header));
}

// An offset is used to seek, so it has to be checked against the header size, the entry size and
// the file length before it is followed.
TEST_F(DayIndexTest, DamagedDayFilesReadAsNoRecords) {
    ASSERT_TRUE(AppendDayIndexEntry(kIndex, 0, kDay, Entry('E', 9, 10, 0, 9, 19, 59)));
    const auto good = ReadAll(IndexFile("2009-03-14-01.idx"));
    const struct {
        const char* what;
        uint32_t offset;
        size_t length;
    } cases[] = {{"offset inside the header", 8, good.size()},
                 {"offset between entries", 195, good.size()},
                 {"offset past the end", 200, good.size()},
                 {"huge offset", 0x7FFFFFF8, good.size()},
                 {"negative offset", 0xFFFFFFF8, good.size()},
                 {"entry cut short", 192, good.size() - 1},
                 {"header cut short", 192, 100}};
    // The sound file has 200 bytes: the header and one entry. 195 is no multiple of 8 past the
    // header, 200 is already the end, and 0x7FFFFFF8 plus an entry of 8 bytes would overflow a
    // signed 32-bit sum.
    for (const auto& test : cases) {
        auto bytes = good;
        // Writes the offset little-endian into bytes 76 to 79, the second half of the slot for
        // hour 9.
        for (int i = 0; i < 4; ++i) bytes[72 + 4 + i] = static_cast<uint8_t>(test.offset >> (8 * i));
        bytes.resize(test.length);
        WriteAll(IndexFile("2009-03-14-01.idx"), bytes);
        EXPECT_TRUE(Hour(0, 9).empty()) << test.what;
        // Recycling must delete nothing on the word of a damaged file, and reports 0 deleted
        // recordings.
        EXPECT_EQ(RecycleDayHour(kIndex, kDay, 9, "E"), 0) << test.what;
    }
}

TEST_F(DayIndexTest, RecyclingAnHourDeletesItsFilesButNotFilesInUseOrOnOtherDrives) {
    const std::string a = Record('E', 0, Entry('E', 9, 10, 0, 9, 19, 59));
    const std::string inUse = Record('E', 0, Entry('E', 9, 20, 0, 9, 29, 59));
    const std::string later = Record('E', 0, Entry('E', 10, 5, 0, 10, 14, 59));
    const std::string otherChannel = Record('E', 1, Entry('E', 9, 0, 0, 9, 9, 59));
    const std::string disabled = Record('F', 1, Entry('F', 9, 30, 0, 9, 39, 59));
    plat::fs::File open;
    // The handle has to stay open across the recycling below, as being in use is what keeps this
    // file from deletion.
    ASSERT_TRUE(open.Open(inUse, plat::fs::File::Mode::Read));

    // One call covers the hour for all channels, so the count of 2 is one file of channel 0 and
    // one of channel 1. Drive F is not in the list, which keeps its file although the entry
    // belongs to the same hour.
    EXPECT_EQ(RecycleDayHour(kIndex, kDay, 9, "CE"), 2);
    EXPECT_FALSE(fsys::exists(a));
    EXPECT_FALSE(fsys::exists(otherChannel));
    EXPECT_TRUE(fsys::exists(inUse));
    EXPECT_TRUE(fsys::exists(later));
    EXPECT_TRUE(fsys::exists(disabled));

    // The hour now reads as without records, although its entries stay in the file.
    EXPECT_TRUE(Hour(0, 9).empty());
    EXPECT_EQ(Hour(0, 10).size(), 1u);
    // Recycling clears the hour's used flag and leaves the three entries where they are, so the
    // offsets of the other hours stay valid.
    EXPECT_EQ(fsys::file_size(IndexFile("2009-03-14-01.idx")), 192u + 3 * 8);
    EXPECT_EQ(RecycleDayHour(kIndex, kDay, 9, "CE"), 0);  // already cleared

    // After hour 23 the day files are gone and the emptied day folder with them.
    EXPECT_TRUE(open.Close());
    // The hours go in ascending order because the day's index files are removed with hour 23. Hour
    // 10 still has a recording to delete, the later hours have none.
    for (int hour = 10; hour < 24; ++hour) RecycleDayHour(kIndex, kDay, hour, "E");
    EXPECT_TRUE(ListDayIndexFiles(kIndex, kDay).empty());
    EXPECT_TRUE(fsys::exists(inUse));  // its hour was cleared while it was open: it stays, unindexed
    // The day folder on E still holds the file that was in use, so it is not empty and stays.
    EXPECT_TRUE(fsys::exists(Drive('E') + "/DVR_FILES/2009-03-14"));
}

TEST_F(DayIndexTest, LettersInTheFileReachOnlyEnabledDrives) {
    // An entry whose drive byte is not a letter of the table must not become a path.
    ASSERT_TRUE(AppendDayIndexEntry(kIndex, 0, kDay, Entry('.', 9, 0, 0, 9, 1, 0)));
    ASSERT_TRUE(AppendDayIndexEntry(kIndex, 0, kDay, Entry('E', 9, 2, 0, 9, 3, 0)));
    // With '.' taken as a drive, the path would lead into the working folder itself, so the decoy
    // lies exactly where the first entry would point.
    fsys::create_directories(base_ + "/DVR_FILES/2009-03-14");
    const std::string decoy = base_ + "/DVR_FILES/2009-03-14/2009-03-14-09-00-00-01.avi";
    WriteAll(decoy, {1});
    // The list of drives names '.' too, so a match with the list cannot be what protects the
    // decoy: the byte has to be refused as a drive letter.
    EXPECT_EQ(RecycleDayHour(kIndex, kDay, 9, "E."), 0);
    EXPECT_TRUE(fsys::exists(decoy));
}

TEST_F(DayIndexTest, OldestDayIgnoresNamesThatAreNotDayFiles) {
    ASSERT_TRUE(AppendDayIndexEntry(kIndex, 0, {2009, 3, 15}, Entry('E', 1, 0, 0, 1, 1, 0)));
    ASSERT_TRUE(AppendDayIndexEntry(kIndex, 5, {2009, 3, 14}, Entry('E', 1, 0, 0, 1, 1, 0)));
    // These four names all sort before the real days, so accepting one would make it the oldest
    // day. The first two do not fit the format. The other two do, but are a folder and a symbolic
    // link rather than regular files.
    WriteAll(IndexFile("0000.idx"), {});
    WriteAll(IndexFile("1999-01-01.idx"), {});
    fsys::create_directories(IndexFile("1998-01-01-01.idx"));
    fsys::create_symlink(base_ + "/elsewhere", IndexFile("1997-01-01-01.idx"));
    const auto oldest = FindOldestDay(kIndex);
    ASSERT_TRUE(oldest);
    EXPECT_EQ(oldest->Text(), "2009-03-14");
    EXPECT_EQ(ListDayIndexFiles(kIndex).size(), 2u);
    // The count is of index files: channel 5 alone has one for this day, and the file of the next
    // day must remain.
    EXPECT_EQ(DeleteDayIndexFiles(kIndex, {2009, 3, 14}), 1);
    EXPECT_EQ(FindOldestDay(kIndex)->Text(), "2009-03-15");
    // An index folder that cannot be listed gives no day rather than an error.
    EXPECT_FALSE(FindOldestDay("..\\elsewhere"));
}

}  // namespace

namespace {

TEST_F(DayIndexTest, AnHourIsReadWholeAfterTheClockSteppedBack) {
    // 10:50 and 11:00 were recorded, then the clock went back an hour and 10:00 and 10:30 came.
    const std::string first = Record('E', 0, Entry('E', 10, 50, 0, 10, 59, 59));
    Record('E', 0, Entry('E', 11, 0, 0, 11, 4, 59));
    const std::string stepped = Record('E', 0, Entry('E', 10, 0, 0, 10, 29, 59));
    const std::string later = Record('E', 0, Entry('E', 10, 30, 0, 10, 49, 59));
    // The entries lie in the order they were appended: 10:50, 11:00, 10:00, 10:30. Hour 10 is thus
    // split by the entry of hour 11, and a reader that stopped at the first foreign hour would
    // find one entry instead of three.
    const auto hour10 = Hour(0, 10);
    ASSERT_EQ(hour10.size(), 3u);
    EXPECT_EQ(hour10[0].startMinute, 50);
    EXPECT_EQ(hour10[1].startMinute, 0);
    EXPECT_EQ(hour10[2].startMinute, 30);
    EXPECT_EQ(Hour(0, 11).size(), 1u);

    // Recycling the hour deletes all three of its files.
    EXPECT_EQ(RecycleDayHour(kIndex, kDay, 10, "E"), 3);
    EXPECT_FALSE(fsys::exists(first));
    EXPECT_FALSE(fsys::exists(stepped));
    EXPECT_FALSE(fsys::exists(later));
    EXPECT_TRUE(Hour(0, 10).empty());
    EXPECT_EQ(Hour(0, 11).size(), 1u);
}

}  // namespace

namespace {

TEST_F(DayIndexTest, ADayFileIsCheckedWholeWhenItIsRead) {
    ASSERT_TRUE(AppendDayIndexEntry(kIndex, 0, kDay, Entry('E', 9, 10, 0, 9, 19, 59)));
    ASSERT_TRUE(AppendDayIndexEntry(kIndex, 0, kDay, Entry('E', 10, 5, 0, 10, 14, 59, 3)));
    // The sound file has 208 bytes: the header, an entry at 192 for hour 9 and one at 200 for hour
    // 10. The cases below change single bytes at these positions.
    const auto good = ReadAll(IndexFile("2009-03-14-01.idx"));
    // Overwrites bytes in a copy and keeps the length, so the position plus the number of bytes
    // must stay within the 208.
    auto with = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        auto changed = good;
        std::copy(bytes.begin(), bytes.end(), changed.begin() + static_cast<std::ptrdiff_t>(at));
        return changed;
    };
    auto grown = [&](std::vector<uint8_t> tail) {
        auto changed = good;
        changed.insert(changed.end(), tail.begin(), tail.end());
        return changed;
    };
    std::vector<uint8_t> random(300);
    // A fixed formula in place of a random generator, so that every run tests the same bytes.
    for (size_t i = 0; i < random.size(); ++i) random[i] = static_cast<uint8_t>((i * 7919 + 13) ^ (i >> 3));
    // Byte 72 is the flag of hour 9 and 76 its offset; 88 and 96 are the slots of hours 11 and 12.
    // Byte 205 is the end hour of the second entry. A used hour may point exactly at the end of
    // the file, as its flag is written before its entry. A short file is Short only if the bytes
    // it has could be slots, which 64 times 'Z' could not.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        DayIndexState state;
    } cases[] = {
        {"as written", good, DayIndexState::Sound},
        {"an hour recycled: flag cleared, offset kept", with(72, {0}), DayIndexState::Sound},
        {"a crash between an hour's flag and its first entry",
         with(88, {1, 0, 0, 0, static_cast<uint8_t>(good.size()), 0, 0, 0}), DayIndexState::Sound},
        {"a header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 100), DayIndexState::Short},
        {"300 random bytes", random, DayIndexState::Damaged},
        {"64 bytes that are no hour slots", std::vector<uint8_t>(64, 'Z'), DayIndexState::Damaged},
        {"part of an entry at the end", grown({'E', 1, 11}), DayIndexState::Damaged},
        {"an hour flag that is neither 0 nor 1", with(72, {7}), DayIndexState::Damaged},
        {"an offset inside the header", with(76, {8}), DayIndexState::Damaged},
        {"an offset between entries", with(76, {0xC4}), DayIndexState::Damaged},
        {"an unused hour pointing past the end", with(96, {0, 0, 0, 0, 0, 0x10, 0, 0}), DayIndexState::Damaged},
        {"a drive byte that is no letter", with(192, {'.'}), DayIndexState::Damaged},
        {"a record type beyond alarm", with(193, {4}), DayIndexState::Damaged},
        {"a start minute of 60", with(195, {60}), DayIndexState::Damaged},
        {"an end hour of 24", with(205, {24}), DayIndexState::Damaged},
        {"a block of zeros after a power cut", grown(std::vector<uint8_t>(16, 0)), DayIndexState::Damaged},
    };
    for (const auto& test : cases) {
        WriteAll(IndexFile("2009-03-14-01.idx"), test.bytes);
        DayIndexContents contents;
        EXPECT_EQ(ReadDayIndex(kIndex, 0, kDay, contents), test.state) << test.what;
        if (test.state == DayIndexState::Damaged) {
            IndexHeader header;
            // In the case with the bad drive byte, for example, hour 10 is itself intact. It must
            // still not be served, as one bad byte discredits the whole file.
            EXPECT_FALSE(ReadIndexHeader(kIndex, 0, kDay, header)) << test.what << ": no hour flags from it";
            EXPECT_TRUE(Hour(0, 10).empty()) << test.what << ": no entries from it";
        }
    }
    DayIndexContents contents;
    // No file is a state of its own, distinct from a short or damaged one.
    EXPECT_EQ(ReadDayIndex(kIndex, 5, kDay, contents), DayIndexState::Missing);
}

TEST_F(DayIndexTest, AMergedDayFileListsEachRecordFileOnceInStartOrder) {
    ASSERT_TRUE(AppendDayIndexEntry(kIndex, 0, kDay, Entry('E', 10, 5, 0, 10, 14, 59)));
    // The list is unsorted and repeats 10:05, which the file already has. The merged order is
    // 9:10, 9:20, 10:05, 23:00, so the hours 9, 10 and 23 start at 192, 192 + 2 * 8 = 208 and 216.
    ASSERT_TRUE(MergeDayIndexEntries(kIndex, 0, kDay,
                                     {Entry('E', 9, 20, 0, 9, 29, 59), Entry('E', 10, 5, 0, 10, 14, 59),
                                      Entry('F', 9, 10, 0, 9, 19, 59), Entry('E', 23, 0, 0, 23, 4, 0)}));
    DayIndexContents contents;
    ASSERT_EQ(ReadDayIndex(kIndex, 0, kDay, contents), DayIndexState::Sound);
    ASSERT_EQ(contents.entries.size(), 4u);
    EXPECT_EQ(contents.entries[0].driveLetter, 'F');
    EXPECT_EQ(contents.entries[1].startMinute, 20);
    EXPECT_EQ(contents.header[9].offset, 192);
    EXPECT_EQ(contents.header[10].offset, 208);
    EXPECT_EQ(contents.header[23].offset, 216);
    EXPECT_EQ(contents.header[11].used, 0);
    // The merge must leave no file with this suffix beside the finished one.
    EXPECT_FALSE(fsys::exists(IndexFile("2009-03-14-01.idx.new")));

    // Appending a file the day already lists adds nothing.
    EXPECT_TRUE(AppendDayIndexEntryUnlessListed(kIndex, 0, kDay, Entry('F', 9, 10, 0, 9, 19, 59)));
    EXPECT_EQ(fsys::file_size(IndexFile("2009-03-14-01.idx")), 192u + 4 * 8);
    // The drive is part of what identifies a recording: 9:10 on E is another file than 9:10 on F
    // and is added. It lands behind the entry of 23:00, and hour 9 still finds it.
    EXPECT_TRUE(AppendDayIndexEntryUnlessListed(kIndex, 0, kDay, Entry('E', 9, 10, 0, 9, 19, 59)));
    EXPECT_EQ(Hour(0, 9).size(), 3u);
}

}  // namespace
