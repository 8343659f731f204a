#pragma once

#include <filesystem>
#include <vector>

#include <wx/string.h>

struct sqlite3;
struct LogRow;

// Low-level SQLite work of the event log: opening a month file with its schema and reading a day.
namespace event_log_db {

// The two statements a new month file is given, in this order.
extern const char* const kCreateTable;
extern const char* const kCreateIndex;

// Opens an existing month file read-write, or creates it with the schema. An existing file that
// lacks the table gets the schema too; a new file whose schema fails is removed again. Null on
// failure.
sqlite3* OpenOrCreate(const std::filesystem::path& file, int busyTimeoutMs);

// Opens an existing month file for reading only; null when it cannot be opened as a database.
sqlite3* OpenForReading(const std::filesystem::path& file, int busyTimeoutMs);

// Rows of the table whose Date equals date, in insertion order; false when the query failed.
bool SelectDay(sqlite3* db, const wxString& date, std::vector<LogRow>& rows);

}  // namespace event_log_db
