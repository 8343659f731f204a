/*
 * Checks the names of monthly log files and the rule for which of them are kept, first as plain
 * functions on years and months, then against real files on disk. The names must parse strictly,
 * because the deletion test expects near-miss names to survive. That test fills a temporary folder
 * with month files, lookalikes, a subfolder and a symbolic link, runs the retention for March
 * 2009, and compares both the returned names and what is left.
 */
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "MonthLogFiles.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

TEST(MonthLogFiles, NamesAreFourDigitsDashTwoDigitsDotDb)
{
    EXPECT_EQ(MonthFileName(2009, 3), "2009-03.db");
    EXPECT_EQ(MonthFileName(2010, 12), "2010-12.db");

    struct NameCase {
        const char* name;
        bool ours;
        int year, month;
    };
    // Some refused names have the right length and would pass a looser number parser: "+209-03.db"
    // one that accepts a sign, "2009-0a.db" one that stops at the first non-digit.
    const NameCase cases[] = {
        {"2009-03.db", true, 2009, 3},     {"1999-12.db", true, 1999, 12}, {"2009-3.db", false, 0, 0},
        {"backup-old.db", false, 0, 0},    {"2009-13.db", false, 0, 0},    {"2009-00.db", false, 0, 0},
        {"2009-03.db.bak", false, 0, 0},   {"2009-03.DB", false, 0, 0},    {"x2009-03.db", false, 0, 0},
        {"2009-03.db-journal", false, 0, 0}, {"2009-0a.db", false, 0, 0},  {"+209-03.db", false, 0, 0},
        {"2009_03.db", false, 0, 0},       {"", false, 0, 0},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        // No case expects -1, so a refused name that still wrote the year shows up below.
        int year = -1, month = -1;
        EXPECT_EQ(ParseMonthFileName(c.name, year, month), c.ours);
        if (c.ours) {
            EXPECT_EQ(year, c.year);
            EXPECT_EQ(month, c.month);
        } else {
            EXPECT_EQ(year, -1);
        }
    }
}

TEST(MonthLogFiles, RetentionKeepsTheCurrentMonthAndTheTwoBefore)
{
    struct KeepCase {
        int year, month, currentYear, currentMonth;
        bool keep;
    };
    // The window crosses the year's end: in January 2009, November 2008 stays and October goes.
    // Months ahead of the current one go too, and so does the same month of another year.
    const KeepCase cases[] = {
        // Started on 15 March 2009.
        {2008, 12, 2009, 3, false}, {2009, 1, 2009, 3, true}, {2009, 2, 2009, 3, true},
        {2009, 3, 2009, 3, true},   {2009, 4, 2009, 3, false}, {2010, 3, 2009, 3, false},
        {2008, 3, 2009, 3, false},
        // Started on 10 January 2009.
        {2008, 11, 2009, 1, true},  {2008, 12, 2009, 1, true}, {2008, 10, 2009, 1, false},
        {2009, 1, 2009, 1, true},   {2009, 2, 2009, 1, false},
        // February.
        {2008, 12, 2009, 2, true},  {2008, 11, 2009, 2, false}, {2009, 1, 2009, 2, true},
        // December.
        {2009, 10, 2009, 12, true}, {2009, 9, 2009, 12, false},
    };
    for (const KeepCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << " in " << c.currentYear << "-" << c.currentMonth);
        EXPECT_EQ(KeepMonthFile(c.year, c.month, c.currentYear, c.currentMonth), c.keep);
    }
}

TEST(MonthLogFiles, RetentionDeletesOnlyOurOwnMonthFiles)
{
    TempFolder root;
    const fs::path folder = root / "Log";
    fs::create_directory(folder);
    for (const char* name : {"2008-12.db", "2009-01.db", "2009-02.db", "2009-03.db", "2009-04.db", "backup-old.db",
                             "2009-13.db", "2008-1.db", "notes.txt", "2008-12.db-journal"})
        WriteTextFile(folder / name, "x");
    // January 2008 is outside the window, so only being a folder keeps this entry; likewise the
    // link 2008-02.db below stays because it is no regular file.
    fs::create_directory(folder / "2008-01.db");  // a folder with a month-file name
    WriteTextFile(root / "elsewhere.db", "keep me");
    fs::create_symlink(root / "elsewhere.db", folder / "2008-02.db");

    const std::vector<std::string> deleted = ApplyMonthRetention(folder, 2009, 3);
    // Compared as a set, since a directory listing has no fixed order.
    EXPECT_EQ(std::set<std::string>(deleted.begin(), deleted.end()), (std::set<std::string>{"2008-12.db", "2009-04.db"}));

    std::set<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"2009-01.db", "2009-02.db", "2009-03.db", "backup-old.db", "2009-13.db",
                                           "2008-1.db", "notes.txt", "2008-12.db-journal", "2008-01.db",
                                           "2008-02.db"}));
    EXPECT_EQ(ReadTextFile(root / "elsewhere.db"), "keep me");
}

TEST(MonthLogFiles, RetentionOnAMissingFolderDoesNothing)
{
    TempFolder root;
    EXPECT_TRUE(ApplyMonthRetention(root / "none", 2009, 3).empty());
}
