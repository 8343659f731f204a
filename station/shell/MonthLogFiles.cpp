/*
 * Names the monthly databases and removes those outside the retention window. ApplyMonthRetention
 * parses each name in the folder, asks KeepMonthFile about its month, and deletes only what fails
 * that test and is a regular file.
 */
#include "MonthLogFiles.h"

#include <cctype>
#include <cstdio>
#include <system_error>

std::string MonthFileName(int year, int month)
{
    char name[32];
    std::snprintf(name, sizeof name, "%04d-%02d.db", year, month);
    return name;
}

// year and month are written only on success; after a false return they hold what the caller put
// there.
bool ParseMonthFileName(const std::string& name, int& year, int& month)
{
    static constexpr char kPattern[] = "####-##.db";  // # stands for a digit
    if (name.size() != sizeof kPattern - 1)
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char ch = static_cast<unsigned char>(name[i]);
        if (kPattern[i] == '#' ? !std::isdigit(ch) : ch != static_cast<unsigned char>(kPattern[i]))
            return false;
    }
    // The pattern check has already proved these positions to be digits, so stoi cannot throw.
    const int parsedYear = std::stoi(name.substr(0, 4));
    const int parsedMonth = std::stoi(name.substr(5, 2));
    if (parsedMonth < 1 || parsedMonth > 12)
        return false;
    year = parsedYear;
    month = parsedMonth;
    return true;
}

bool KeepMonthFile(int year, int month, int currentYear, int currentMonth)
{
    // Counting in months makes the year's turn harmless: in 2024-01, 2023-11 gives 24289 - 24287 =
    // 2 and stays, 2023-10 gives 3 and goes. A future month is negative and goes too.
    const int monthsBack = (currentYear * 12 + currentMonth) - (year * 12 + month);
    return monthsBack >= 0 && monthsBack <= 2;
}

std::vector<std::string> ApplyMonthRetention(const std::filesystem::path& folder, int currentYear, int currentMonth)
{
    namespace fs = std::filesystem;
    std::vector<std::string> deleted;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error)
        return deleted;
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        int year = 0;
        int month = 0;
        if (!ParseMonthFileName(name, year, month) || KeepMonthFile(year, month, currentYear, currentMonth))
            continue;
        std::error_code statusError;
        // symlink_status looks at the link itself, not its target, so a link with a month's name
        // is skipped.
        if (!fs::is_regular_file(entry.symlink_status(statusError)) || statusError)
            continue;
        std::error_code removeError;
        // A file that could not be removed is left out of the result, and the loop goes on.
        if (fs::remove(entry.path(), removeError))
            deleted.push_back(name);
    }
    return deleted;
}
