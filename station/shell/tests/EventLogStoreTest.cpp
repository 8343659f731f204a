/*
 * Runs an event log store against real SQLite month files in a temporary folder and checks what
 * ends up on disk. The clock handed to the store reads a fixture field, so a test picks the month
 * file and the time stamps by setting that field. Rows go in through WriteLog or LogEngineEvent
 * and come back through ReadDay or through the sqlite3 program, and tests that need that program
 * skip themselves without it. Damage, locks and read-only folders are made from outside the store,
 * by changing its files or opening further connections to them.
 */
#include <atomic>
#include <functional>
#include <filesystem>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "EngineLogBridge.h"
#include "EngineLogEvent.h"
#include "EventLogStore.h"
#include "LogEventCode.h"
#include "TestSupport.h"
#include "plat/testing/ReadOnlyFolder.h"
#include "plat/testing/ToolInstalled.h"

namespace fs = std::filesystem;

namespace {

// Packs the two numbers as 32-bit values, lowest byte first, channel in bytes 0 to 3 and video in
// 4 to 7. For example, video 777 (0x309) gives 09 03 00 00.
std::vector<unsigned char> VideoState(int channel, int video)
{
    std::vector<unsigned char> bytes(8, 0);
    for (int i = 0; i < 4; ++i) {
        // The shift is done on an unsigned value, so a negative number would bring in no sign
        // bits.
        bytes[i] = static_cast<unsigned char>(static_cast<unsigned>(channel) >> (8 * i));
        bytes[4 + i] = static_cast<unsigned char>(static_cast<unsigned>(video) >> (8 * i));
    }
    return bytes;
}

// The month files are read back as others read them, with the sqlite3 program.
constexpr const char* kNoSqlite3 = "sqlite3 is not installed: the month file cannot be read back as others read it";

// Member order matters here: the constructor calls Settings(), which reads m_root, so m_root has
// to be declared before m_store. Destruction runs the other way, and the store goes before its
// folder.
class EventLogStoreTest : public ::testing::Test {
protected:
    // The clock captures the fixture, not a copy of the time, so assigning m_now takes effect at
    // the store's next look at the clock.
    EventLogStoreTest() : m_store(Settings(), [this] { return m_now; }) {}

    EventLogSettings Settings() const
    {
        EventLogSettings settings;
        settings.folder = wxString::FromUTF8((m_root / "Log").string());
        return settings;
    }

    fs::path MonthFile(const char* name) const { return m_root / "Log" / name; }

    // Sorting by rowid gives the order of writing, whatever dates the rows carry. Columns are
    // parted by a bar and each row ends in a newline, so an empty user shows as two bars in a row.
    std::string Rows(const char* file) const
    {
        return RunSqlite(MonthFile(file), "SELECT Date, Time, User, Event, Value FROM LogData ORDER BY rowid");
    }

    TempFolder m_root;
    // With this time a row lands in 2009-03.db, stamped 09-03-05 and 14:22:07.
    LogTime m_now{2009, 3, 5, 14, 22, 7};
    EventLogStore m_store;
};

}  // namespace

TEST_F(EventLogStoreTest, ANewMonthFileHasExactlyTheTableAndTheIndex)
{
    if (!plat::testing::ToolInstalled("sqlite3"))
        GTEST_SKIP() << kNoSqlite3;
    ASSERT_TRUE(m_store.Open());
    ASSERT_TRUE(fs::is_regular_file(MonthFile("2009-03.db")));
    // Descending order puts "table" before "index". SQLite keeps the text of the CREATE
    // statements, so even a change of spacing inside the column list shows up here.
    EXPECT_EQ(RunSqlite(MonthFile("2009-03.db"), "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type DESC"),
              "table|LogData|LogData|CREATE TABLE LogData(Date VARCHAR(8), Time VARCHAR(8), User VARCHAR(12), "
              "Event INTEGER, Value VARCHAR(20))\n"
              "index|IDXDATE|LogData|CREATE INDEX IDXDATE ON LogData(Date)\n");
    EXPECT_EQ(RunSqlite(MonthFile("2009-03.db"), "SELECT count(*) FROM LogData"), "0\n");
    // Owner read and write, 0600, with nothing for group or others.
    EXPECT_EQ(fs::status(MonthFile("2009-03.db")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write)
        << "the event log is the station's own";
}

TEST_F(EventLogStoreTest, TheLogFolderIsTheStationsOwnUnlessItsParentSharesItWithAGroup)
{
    ASSERT_TRUE(m_store.Open());
    // The wider mask also covers the set-ID and sticky bits, so this proves the mode is exactly
    // 0700.
    EXPECT_EQ(fs::status(m_root / "Log").permissions() & fs::perms::mask, fs::perms::owner_all);

    // How the README shares the station's files with a group: the set-group-ID bit on the folder above.
    m_store.Close();
    // The folder must be gone before the next Open, because the mode under test is the one a newly
    // made folder gets. Closing first lets go of the month file inside it.
    fs::remove_all(m_root / "Log");
    // The parent becomes 02750. The log folder is expected to end up with the same mode, and the
    // month file with 0640: the group may read but not write.
    fs::permissions(m_root.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::set_gid);
    ASSERT_TRUE(m_store.Open());
    EXPECT_EQ(fs::status(m_root / "Log").permissions() & fs::perms::mask,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::set_gid);
    EXPECT_EQ(fs::status(MonthFile("2009-03.db")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Opening and storing are separate faults. Each is told once however many calls fail, and is
// cleared by the next row that gets stored.
TEST_F(EventLogStoreTest, ALogFolderThatRefusesTheFileIsReportedOnceUntilRowsAreStoredAgain)
{
    const fs::path folder = m_root / "Log";
    fs::create_directories(folder);
    // Counts occurrences of a piece of text, not line breaks, so a count of 1 means the message
    // was printed once.
    const auto lines = [](const std::string& text, const std::string& what) {
        size_t count = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++count;
        return count;
    };
    {
        // This block ends the first read-only spell: the guard goes out of scope before the write
        // below, which is expected to succeed.
        plat::testing::ReadOnlyFolder readOnly(folder.string());
        if (!readOnly.Set())
            GTEST_SKIP() << "cannot make a folder read-only here";
        testing::internal::CaptureStderr();
        EXPECT_FALSE(m_store.Open());
        // Both writes fail for the same reason as the Open before them, so three failures must
        // yield one message.
        EXPECT_FALSE(m_store.WriteLog("", LogEnterSystem, ""));
        EXPECT_FALSE(m_store.WriteLog("", LogLogin, ""));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(m_store.HasFault(EventLogStore::Fault::Open));
        EXPECT_EQ(lines(said, "event log: "), 1u) << said;
        EXPECT_EQ(lines(said, "open(" + MonthFile("2009-03.db").string() + ")"), 1u) << said;
    }
    // No Open comes before this write: the store has to try the file again by itself, and success
    // clears the fault.
    EXPECT_TRUE(m_store.WriteLog("", LogEnterSystem, ""));
    EXPECT_FALSE(m_store.HasFault(EventLogStore::Fault::Open));

    // The open month file stays, but the folder takes no journal: rows cannot be stored.
    plat::testing::ReadOnlyFolder readOnly(folder.string());
    // The first half has already shown that folders can be made read-only here, so failing now is
    // an error and no reason to skip.
    ASSERT_TRUE(readOnly.Set());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(m_store.WriteLog("", LogLogin, ""));
    EXPECT_FALSE(m_store.WriteLog("", LogLogout, ""));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(m_store.HasFault(EventLogStore::Fault::Write));
    EXPECT_EQ(lines(said, "event log: "), 1u) << said;
    EXPECT_EQ(lines(said, "insert("), 1u) << said;
    // Released by hand, not at the end of scope, so that the next write can show the recovery.
    readOnly.Release();
    EXPECT_TRUE(m_store.WriteLog("", LogLogout, ""));
    EXPECT_FALSE(m_store.HasFault(EventLogStore::Fault::Write));
}

TEST_F(EventLogStoreTest, RowsRoundTripWithQuotesAndNonAsciiText)
{
    if (!plat::testing::ToolInstalled("sqlite3"))
        GTEST_SKIP() << kNoSqlite3;
    ASSERT_TRUE(m_store.Open());
    const wxString user = wxString::FromUTF8("O'Brien \"Bob\"");
    // The literal is split before the "d" because a hex escape would otherwise take it as a
    // further digit. The quote and the DROP TABLE text would break a statement built by pasting,
    // so the value has to come back as plain text.
    const wxString value = wxString::FromUTF8("Kamera S\xC3\xBC" "d \xE5\x8C\x97\xE9\x97\xA8'); DROP TABLE LogData;--");
    EXPECT_TRUE(m_store.WriteLog(user, LogLogin, value));
    // One second later, so the second row shows that the clock is read for each write.
    m_now.second = 8;
    EXPECT_TRUE(m_store.WriteLog("", LogEnterSystem, ""));
    // A time passed in overrides the clock, and a code without a known meaning to this test is
    // stored as given. This row belongs to 6 March, which is why ReadDay for 5 March yields two
    // rows out of three.
    EXPECT_TRUE(m_store.WriteLog("admin", 12345, "odd code", LogTime{2009, 3, 6, 1, 2, 3}));

    EXPECT_EQ(Rows("2009-03.db"),
              "09-03-05|14:22:07|O'Brien \"Bob\"|90000|Kamera S\xC3\xBC" "d \xE5\x8C\x97\xE9\x97\xA8'); DROP TABLE LogData;--\n"
              "09-03-05|14:22:08||90009|\n"
              "09-03-06|01:02:03|admin|12345|odd code\n");
    // SQLite does not enforce column types, so the stored type of the values is checked as well as
    // their text.
    EXPECT_EQ(RunSqlite(MonthFile("2009-03.db"), "SELECT typeof(Date), typeof(User), typeof(Event), typeof(Value) "
                                                 "FROM LogData LIMIT 1"),
              "text|text|integer|text\n");

    std::vector<LogRow> rows;
    ASSERT_EQ(m_store.ReadDay(2009, 3, 5, rows), DayReadResult::Rows);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].date, "09-03-05");
    EXPECT_EQ(rows[0].time, "14:22:07");
    EXPECT_EQ(rows[0].user, user);
    EXPECT_EQ(rows[0].event, LogLogin);
    EXPECT_EQ(rows[0].value, value);
    EXPECT_EQ(rows[1].event, LogEnterSystem);
}

TEST_F(EventLogStoreTest, RowsWrittenAfterAMonthChangeLandInTheNewMonthsFile)
{
    if (!plat::testing::ToolInstalled("sqlite3"))
        GTEST_SKIP() << kNoSqlite3;
    m_now = LogTime{2009, 3, 31, 23, 59, 59};
    ASSERT_TRUE(m_store.Open());
    EXPECT_TRUE(m_store.WriteLog("admin", LogLogin, "before midnight"));
    // The store stays open across midnight. WriteLog itself has to notice the new month and change
    // files, two seconds after the previous row.
    m_now = LogTime{2009, 4, 1, 0, 0, 1};
    EXPECT_TRUE(m_store.WriteLog("admin", LogLogout, "after midnight"));
    // The jump to January checks that the year counts too, and that months without rows in between
    // do no harm.
    m_now = LogTime{2010, 1, 1, 0, 0, 0};
    EXPECT_TRUE(m_store.WriteLog("", LogLeaveSystem, "new year"));

    EXPECT_EQ(Rows("2009-03.db"), "09-03-31|23:59:59|admin|90000|before midnight\n");
    EXPECT_EQ(Rows("2009-04.db"), "09-04-01|00:00:01|admin|90001|after midnight\n");
    EXPECT_EQ(Rows("2010-01.db"), "10-01-01|00:00:00||90010|new year\n");
    EXPECT_EQ(RunSqlite(MonthFile("2009-04.db"), "SELECT name FROM sqlite_master ORDER BY type DESC"), "LogData\nIDXDATE\n");

    // Both the month being written and an earlier one are readable by day.
    std::vector<LogRow> rows;
    // The same vector is used for both reads. Each day holds one row, so the size of 1 below shows
    // that the second read replaced the first result; appending would give 2.
    EXPECT_EQ(m_store.ReadDay(2010, 1, 1, rows), DayReadResult::Rows);
    EXPECT_EQ(m_store.ReadDay(2009, 3, 31, rows), DayReadResult::Rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].value, "before midnight");
}

TEST_F(EventLogStoreTest, StartUpDeletesOldMonthsButNoForeignFiles)
{
    m_now = LogTime{2009, 3, 15, 9, 0, 0};
    fs::create_directories(m_root / "Log");
    // With the clock in March 2009, the current month and the two before it are kept. December
    // 2008 is too old and April 2009 lies ahead, so both go. "backup-old" and month 99 are not
    // months, so those files must survive.
    for (const char* name : {"2008-12.db", "2009-01.db", "2009-02.db", "2009-04.db", "backup-old.db", "2009-99.db"})
        WriteTextFile(MonthFile(name), "");
    ASSERT_TRUE(m_store.Open());
    EXPECT_FALSE(fs::exists(MonthFile("2008-12.db")));
    EXPECT_FALSE(fs::exists(MonthFile("2009-04.db")));
    // 2009-03.db was not among the files laid out above; it is there because Open made it.
    for (const char* name : {"2009-01.db", "2009-02.db", "2009-03.db", "backup-old.db", "2009-99.db"})
        EXPECT_TRUE(fs::exists(MonthFile(name))) << name;
}

TEST_F(EventLogStoreTest, AnExistingFileWithoutTheTableGetsIt)
{
    if (!plat::testing::ToolInstalled("sqlite3"))
        GTEST_SKIP() << kNoSqlite3;
    fs::create_directories(m_root / "Log");
    // SQLite takes a file of zero bytes as an empty database, so Open succeeds on it and the table
    // still has to be created.
    WriteTextFile(MonthFile("2009-03.db"), "");
    ASSERT_TRUE(m_store.Open());
    EXPECT_TRUE(m_store.WriteLog("admin", LogLogin, ""));
    EXPECT_EQ(RunSqlite(MonthFile("2009-03.db"), "SELECT count(*) FROM LogData"), "1\n");
}

// A month file with rows on several pages, as a running station leaves it.
void FillMonth(EventLogStore& store, int rows)
{
    // A failed ASSERT leaves this helper but not the calling test, which would carry on with a
    // shorter file.
    ASSERT_TRUE(store.Open());
    // Each value is at least 126 characters long, so 80 rows take over 10,000 bytes, more than two
    // pages of 4096.
    for (int i = 0; i < rows; ++i)
        ASSERT_TRUE(store.WriteLog("admin", LogNetLogon, wxString::Format("row %d %s", i, wxString('x', 120))));
    // Closed so that the caller can damage or reopen the file with no connection of this store on
    // it.
    store.Close();
}

TEST_F(EventLogStoreTest, ADamagedMonthFileIsSetAsideAndTheMonthStartsAnew)
{
    if (!plat::testing::ToolInstalled("sqlite3"))
        GTEST_SKIP() << kNoSqlite3;
    struct Damage {
        const char* what;
        std::function<void(const fs::path&)> apply;
    };
    // Each entry spoils the file in a different way: no database header at all, a cut that falls
    // inside a page, a good header with bad pages behind it, and something that is not a file.
    const Damage damages[] = {
        {"random bytes", [](const fs::path& file) { WriteTextFile(file, std::string(4096, 'z')); }},
        {"truncated", [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2 + 100); }},
        {"a corrupt page",
         [](const fs::path& file) {
             std::string bytes = ReadTextFile(file);
             // Overwrites bytes 4096 to 12287 and leaves the first 4096 alone, so the file still
             // starts like a proper database and the damage has to be found deeper in.
             for (std::size_t i = 4096; i < 3 * 4096 && i < bytes.size(); ++i)
                 bytes[i] = static_cast<char>(i * 7);
             WriteTextFile(file, bytes);
         }},
        {"a folder in its place",
         [](const fs::path& file) {
             fs::remove(file);
             // The inner folder lets the test tell that the whole folder was moved aside with its
             // contents, not replaced by an empty one.
             fs::create_directories(file / "inside");
         }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        // Without a clean start, the copy set aside in the previous round would still hold the
        // name ".damaged" and this round's would get another.
        fs::remove_all(m_root / "Log");
        {
            EventLogStore writer(Settings(), [this] { return m_now; });
            FillMonth(writer, 80);
        }
        damage.apply(MonthFile("2009-03.db"));
        const bool wasFolder = fs::is_directory(MonthFile("2009-03.db"));
        // Taken before the store opens the file, so the copy set aside can be compared byte for
        // byte with what was found.
        const std::string before = wasFolder ? std::string() : ReadTextFile(MonthFile("2009-03.db"));

        EventLogStore store(Settings(), [this] { return m_now; });
        ASSERT_TRUE(store.Open());
        EXPECT_TRUE(store.WriteLog("admin", LogLogin, "after"));
        const auto aside = store.TakeSetAsideFile();
        ASSERT_TRUE(aside.has_value());
        EXPECT_EQ(*aside, MonthFile("2009-03.db.damaged"));
        // Taking the path also clears it, so a caller hears of each damaged file once.
        EXPECT_FALSE(store.TakeSetAsideFile().has_value());  // told once
        if (wasFolder)
            EXPECT_TRUE(fs::is_directory(*aside / "inside"));
        else
            EXPECT_EQ(ReadTextFile(*aside), before);
        // The new file opens with a note from the store itself, code 90014 and no user, ahead of
        // the first ordinary row. Rows from the damaged file are not carried over.
        EXPECT_EQ(Rows("2009-03.db"), "09-03-05|14:22:07||90014|2009-03.db was damaged and is kept as "
                                      "2009-03.db.damaged; this file starts anew\n"
                                      "09-03-05|14:22:07|admin|90000|after\n");
    }
}

TEST_F(EventLogStoreTest, ASoundMonthFileAndEarlierDamagedCopiesAreKept)
{
    if (!plat::testing::ToolInstalled("sqlite3"))
        GTEST_SKIP() << kNoSqlite3;
    FillMonth(m_store, 50);
    fs::create_directories(m_root / "Log");
    WriteTextFile(MonthFile("2009-03.db.damaged"), "an earlier damaged file");
    // A leftover ".damaged" file beside a sound month file must not make the store set anything
    // aside.
    ASSERT_TRUE(m_store.Open());
    EXPECT_FALSE(m_store.TakeSetAsideFile().has_value());
    // Exactly 50 also means that no note about damage was added.
    EXPECT_EQ(RunSqlite(MonthFile("2009-03.db"), "SELECT count(*) FROM LogData"), "50\n");

    m_store.Close();
    WriteTextFile(MonthFile("2009-03.db"), std::string(4096, 'z'));
    ASSERT_TRUE(m_store.Open());
    // The plain name is taken, so the new copy gets "-2" and the earlier one keeps its content.
    EXPECT_EQ(m_store.TakeSetAsideFile(), MonthFile("2009-03.db.damaged-2"));
    EXPECT_EQ(ReadTextFile(MonthFile("2009-03.db.damaged")), "an earlier damaged file");
}

TEST_F(EventLogStoreTest, NoFolderMeansNoRowsAndNoFailureBeyondThat)
{
    // A regular file in the path stops the folder from being made whatever rights the user has,
    // which permission bits would not do for root.
    WriteTextFile(m_root / "blocker", "a file where the folder's parent should be");
    EventLogSettings settings;
    settings.folder = wxString::FromUTF8((m_root / "blocker" / "Log").string());
    EventLogStore store(settings, [this] { return m_now; });
    EXPECT_FALSE(store.Open());
    EXPECT_FALSE(store.WriteLog("admin", LogLogin, ""));
    std::vector<LogRow> rows;
    EXPECT_EQ(store.ReadDay(2009, 3, 5, rows), DayReadResult::NoFile);
}

TEST_F(EventLogStoreTest, ReadingADayTellsWhyNothingCameBack)
{
    ASSERT_TRUE(m_store.Open());
    ASSERT_TRUE(m_store.WriteLog("admin", LogLogin, ""));
    std::vector<LogRow> rows;
    EXPECT_EQ(m_store.ReadDay(2009, 3, 5, rows), DayReadResult::Rows);
    EXPECT_EQ(m_store.ReadDay(2009, 3, 6, rows), DayReadResult::NoRows);
    // The read before left one row in the vector, so being empty now shows that a day without rows
    // clears it.
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(m_store.ReadDay(2009, 2, 5, rows), DayReadResult::NoFile);

    // Another month's file, read through a connection of its own.
    m_now = LogTime{2009, 4, 2, 8, 0, 0};
    // This write moves the store on to April's file, so March is no longer the month being written
    // when it is read next.
    ASSERT_TRUE(m_store.WriteLog("admin", LogLogout, ""));
    EXPECT_EQ(m_store.ReadDay(2009, 3, 5, rows), DayReadResult::Rows);
    EXPECT_EQ(m_store.ReadDay(2009, 3, 4, rows), DayReadResult::NoRows);
}

TEST_F(EventLogStoreTest, OverLongNamesAndValuesAreCut)
{
    if (!plat::testing::ToolInstalled("sqlite3"))
        GTEST_SKIP() << kNoSqlite3;
    ASSERT_TRUE(m_store.Open());
    wxString longUser;
    wxString longValue;
    // Each step adds one character, of two bytes to the name and three to the value, so that
    // cutting by bytes and cutting by characters give different results.
    for (int i = 0; i < 300; ++i) {
        longUser += wxString::FromUTF8("\xC3\xA9");
        longValue += wxString::FromUTF8("\xE5\x8C\x97");
    }
    ASSERT_TRUE(m_store.WriteLog(longUser, LogLogin, longValue + longValue));
    // For text, length() counts characters; for a blob it counts bytes. 64 characters of two bytes
    // each make 128, so the cut counts characters and splits none.
    EXPECT_EQ(RunSqlite(MonthFile("2009-03.db"), "SELECT length(User), length(Value), length(CAST(User AS BLOB)) FROM LogData"),
              "64|256|128\n");
    std::vector<LogRow> rows;
    ASSERT_EQ(m_store.ReadDay(2009, 3, 5, rows), DayReadResult::Rows);
    EXPECT_EQ(rows[0].user, longUser.Left(EventLogStore::kMaxUserChars));
    // The value written was 600 characters long, but its first 256 all lie in the first half, so
    // longValue is enough to compare with.
    EXPECT_EQ(rows[0].value, longValue.Left(EventLogStore::kMaxValueChars));
}

TEST_F(EventLogStoreTest, AWriteWaitsForAReaderInsteadOfLosingTheRow)
{
    if (!plat::testing::ToolInstalled("sqlite3"))
        GTEST_SKIP() << kNoSqlite3;
    ASSERT_TRUE(m_store.Open());
    ASSERT_TRUE(m_store.WriteLog("admin", LogLogin, "first"));

    // A second connection, as the log viewer's, in the middle of reading: it holds a shared lock.
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(MonthFile("2009-03.db").string().c_str(), &reader), SQLITE_OK);
    sqlite3_stmt* read = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(reader, "SELECT Value FROM LogData", -1, &read, nullptr), SQLITE_OK);
    // Stopping after the first row leaves the statement unfinished, and the lock lasts until it is
    // finalized below.
    ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);

    // Polled by this thread while the writer runs, hence atomic. The plain bool beside it is read
    // after the join, so it needs no such care.
    std::atomic<bool> finished{false};
    bool written = false;
    std::thread writer([&] {
        written = m_store.WriteLog("admin", LogSignalLost, "while busy");
        finished = true;
    });

    // The writer takes the reserved lock and then waits for the reader to finish; a third
    // connection sees that lock. Only then does the reader let go.
    sqlite3* probe = nullptr;
    ASSERT_EQ(sqlite3_open(MonthFile("2009-03.db").string().c_str(), &probe), SQLITE_OK);
    bool sawWriterWaiting = false;
    // The second way out matters: if the write ends without ever waiting, the loop stops and the
    // check below fails, where it would otherwise spin for good.
    while (!finished && !sawWriterWaiting) {
        // BEGIN IMMEDIATE asks for the reserved lock, which a mere reader does not block, so
        // SQLITE_BUSY points to the writer. When the probe gets the lock itself, it rolls back at
        // once to clear the way.
        if (sqlite3_exec(probe, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) == SQLITE_BUSY)
            sawWriterWaiting = true;
        else
            sqlite3_exec(probe, "ROLLBACK;", nullptr, nullptr, nullptr);
        std::this_thread::yield();
    }
    sqlite3_close(probe);
    // The statement goes first: sqlite3_close refuses a connection that still has one. The join
    // has to come after this, or the writer would wait for a lock that this thread still holds.
    sqlite3_finalize(read);
    sqlite3_close(reader);
    writer.join();

    EXPECT_TRUE(sawWriterWaiting);
    EXPECT_TRUE(written);
    EXPECT_EQ(RunSqlite(MonthFile("2009-03.db"), "SELECT Value FROM LogData ORDER BY rowid"), "first\nwhile busy\n");
}

TEST_F(EventLogStoreTest, ARowThatCannotBeStoredIsReportedAsNotWritten)
{
    if (!plat::testing::ToolInstalled("sqlite3"))
        GTEST_SKIP() << kNoSqlite3;
    EventLogSettings settings = Settings();
    // No waiting at all, so the write below fails at once while the lock is held.
    settings.busyTimeoutMs = 0;
    EventLogStore store(settings, [this] { return m_now; });
    ASSERT_TRUE(store.Open());

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(MonthFile("2009-03.db").string().c_str(), &other), SQLITE_OK);
    // An exclusive transaction keeps out other connections' writes from the start, without having
    // to change anything.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_FALSE(store.WriteLog("admin", LogLogin, "locked out"));
    ASSERT_EQ(sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    EXPECT_TRUE(store.WriteLog("admin", LogLogin, "after"));
    // One row, so the refused one was not kept back and stored later.
    EXPECT_EQ(RunSqlite(MonthFile("2009-03.db"), "SELECT Value FROM LogData"), "after\n");
}

TEST_F(EventLogStoreTest, WritersOnTwoThreadsLoseNoRow)
{
    if (!plat::testing::ToolInstalled("sqlite3"))
        GTEST_SKIP() << kNoSqlite3;
    ASSERT_TRUE(m_store.Open());
    auto writeMany = [this](const char* user) {
        // The result is not looked at inside the threads; a lost row shows in the counts per user
        // afterwards.
        for (int i = 0; i < 200; ++i)
            m_store.WriteLog(user, LogNetLogon, wxString::Format("%d", i));
    };
    std::thread gui(writeMany, "gui");
    std::thread engine(writeMany, "engine");
    gui.join();
    engine.join();
    EXPECT_EQ(RunSqlite(MonthFile("2009-03.db"), "SELECT User, count(*) FROM LogData GROUP BY User ORDER BY User"),
              "engine|200\ngui|200\n");
}

TEST_F(EventLogStoreTest, EngineEventsAreBookedToTheCurrentUser)
{
    if (!plat::testing::ToolInstalled("sqlite3"))
        GTEST_SKIP() << kNoSqlite3;
    ASSERT_TRUE(m_store.Open());
    // The user is kept in the store and not passed with the event, so an event is booked to
    // whoever was set last. The change to "night" below affects later rows and leaves the first
    // alone.
    m_store.SetCurrentUser("admin");
    const std::vector<unsigned char> lost = VideoState(0, 0);
    EXPECT_TRUE(m_store.LogEngineEvent(EngineLogVideoState, lost.data()));
    m_store.SetCurrentUser("night");
    const std::vector<unsigned char> back = VideoState(0, 1);
    EXPECT_TRUE(m_store.LogEngineEvent(EngineLogVideoState, back.data()));
    // The same eight-byte layout serves for this event, but here the second number is read as free
    // space, so 777 comes out as "777 MB".
    const std::vector<unsigned char> recycled = VideoState(0, 777);
    EXPECT_TRUE(m_store.LogEngineEvent(EngineLogDiskRecycled, recycled.data()));
    // A code the store does not turn into a log event returns false and adds no row, though the
    // data is valid.
    EXPECT_FALSE(m_store.LogEngineEvent(1600, lost.data()));

    EXPECT_EQ(Rows("2009-03.db"),
              "09-03-05|14:22:07|admin|90004|Camera 1\n"
              "09-03-05|14:22:07|night|90003|Camera 1\n"
              "09-03-05|14:22:07|night|90005|free space: 777 MB\n");
}

TEST_F(EventLogStoreTest, TheEngineBridgeForwardsOnlyWhileAStoreIsAttached)
{
    if (!plat::testing::ToolInstalled("sqlite3"))
        GTEST_SKIP() << kNoSqlite3;
    ASSERT_TRUE(m_store.Open());
    // The bridge is one shared object that outlives this test, so it must be detached before the
    // fixture's store is destroyed.
    EngineLogBridge& bridge = EngineLogBridge::Instance();
    const std::vector<unsigned char> lost = VideoState(4, 0);

    bridge.Attach(&m_store);
    // The first argument is the bridge, handed back as a plain callback context. Of the three
    // calls this one alone may leave a row; the others come after Detach or with a null context.
    EngineLogBridge::OnEngineLog(&bridge, EngineLogVideoState, lost.data(), 0);
    bridge.Detach();
    EngineLogBridge::OnEngineLog(&bridge, EngineLogVideoState, lost.data(), 0);
    EngineLogBridge::OnEngineLog(nullptr, EngineLogVideoState, lost.data(), 0);

    // Channels count from 0 and the text from 1, so channel 4 reads "Camera 5".
    EXPECT_EQ(RunSqlite(MonthFile("2009-03.db"), "SELECT Event, Value FROM LogData"), "90004|Camera 5\n");
}
