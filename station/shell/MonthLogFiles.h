#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The event log keeps one database per month, named "%04d-%02d.db" by year and month.
std::string MonthFileName(int year, int month);

// True only for names that are exactly one of our month files: four digits, '-', two digits
// giving a month 1..12, ".db".
bool ParseMonthFileName(const std::string& name, int& year, int& month);

// Retention: the current month and the two before it stay; every other month, later ones too,
// goes.
bool KeepMonthFile(int year, int month, int currentYear, int currentMonth);

// Deletes the month files in folder that retention does not keep. Nothing else in the folder is
// touched: no other names, no folders, no symbolic links. Returns the deleted file names.
std::vector<std::string> ApplyMonthRetention(const std::filesystem::path& folder, int currentYear, int currentMonth);
