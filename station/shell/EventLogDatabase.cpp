/*
 * Opens the SQLite month files of the event log and reads one day's rows from them. Both open
 * functions get their connection from OpenWithFlags and probe an existing file with HasLogTable,
 * because SQLite opens lazily and a successful open does not yet prove that the file is a
 * database. A connection that is returned belongs to the caller, who must close it; after a
 * failure it is closed here and null is returned. No state is kept between calls.
 */
#include "EventLogDatabase.h"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

#include <sqlite3.h>

#include "plat/fs/FileOps.h"

#include "EventLogStore.h"

namespace event_log_db {

// SQLite does not enforce the VARCHAR lengths, so longer users and values are stored whole.
const char* const kCreateTable =
    " CREATE TABLE LogData(Date VARCHAR(8), Time VARCHAR(8), User VARCHAR(12), Event INTEGER, Value VARCHAR(20))";
// SelectDay filters on Date; the index spares it a scan of the whole month.
const char* const kCreateIndex = "CREATE INDEX IDXDATE ON LogData(Date)";

namespace {

bool Exec(sqlite3* db, const char* sql)
{
    char* message = nullptr;
    const int result = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    sqlite3_free(message);
    return result == SQLITE_OK;
}

sqlite3* OpenWithFlags(const std::filesystem::path& file, int flags, int busyTimeoutMs)
{
    // A new month file is made for its owner only (or a shared log folder's group, as the
    // recordings); SQLite gives its journal the same mode.
    if (flags & SQLITE_OPEN_CREATE) {
        const std::string path = file.string();
        // O_EXCL leaves a file that already exists untouched. A failure here is not reported, as
        // the open below decides; SQLite takes the empty file as a new database.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                              plat::fs::NewFileMode(plat::fs::ParentFolder(path)));
        if (fd >= 0)
            ::close(fd);
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.string().c_str(), &db, flags, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when the open fails, and it must be closed;
        // closing null does nothing.
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, busyTimeoutMs);
    return db;
}

// 1 when the table exists, 0 when not, -1 when the file cannot be read as a database.
int HasLogTable(sqlite3* db)
{
    // Reading sqlite_master makes SQLite read the file's header, so a file that is no database
    // gives -1 here. So does a lock that outlasts the busy timeout.
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'LogData'", -1,
                           &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return -1;
    }
    int found = -1;
    if (sqlite3_step(statement) == SQLITE_ROW)
        found = sqlite3_column_int(statement, 0) > 0 ? 1 : 0;
    sqlite3_finalize(statement);
    return found;
}

bool CreateSchema(sqlite3* db) { return Exec(db, kCreateTable) && Exec(db, kCreateIndex); }

wxString ColumnText(sqlite3_stmt* statement, int column)
{
    const unsigned char* text = sqlite3_column_text(statement, column);
    if (!text)
        return wxString();
    // The byte count is asked for after the text, since fetching the text may convert the value
    // and change its size.
    return wxString::FromUTF8(reinterpret_cast<const char*>(text), sqlite3_column_bytes(statement, column));
}

}  // namespace

sqlite3* OpenOrCreate(const std::filesystem::path& file, int busyTimeoutMs)
{
    std::error_code error;
    const bool existed = std::filesystem::exists(file, error);
    if (existed) {
        sqlite3* db = OpenWithFlags(file, SQLITE_OPEN_READWRITE, busyTimeoutMs);
        if (!db)
            return nullptr;
        const int hasTable = HasLogTable(db);
        // An empty or schema-less file would lose every row of the month; give it the schema.
        // A file that is not a database is left as it is.
        if (hasTable == 1 || (hasTable == 0 && CreateSchema(db)))
            return db;
        sqlite3_close(db);
        return nullptr;
    }

    sqlite3* db = OpenWithFlags(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, busyTimeoutMs);
    if (!db)
        return nullptr;
    if (CreateSchema(db))
        return db;
    sqlite3_close(db);
    // Were the file kept after the table was made but the index failed, the next call would find
    // the table and accept the file without its index.
    std::filesystem::remove(file, error);
    return nullptr;
}

sqlite3* OpenForReading(const std::filesystem::path& file, int busyTimeoutMs)
{
    sqlite3* db = OpenWithFlags(file, SQLITE_OPEN_READONLY, busyTimeoutMs);
    // Only -1 is refused. A database without the table is still returned, and SelectDay then fails
    // on it.
    if (db && HasLogTable(db) < 0) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

bool SelectDay(sqlite3* db, const wxString& date, std::vector<LogRow>& rows)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT Date, Time, User, Event, Value FROM LogData WHERE Date = ? ORDER BY rowid", -1,
                           &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return false;
    }
    // SQLITE_TRANSIENT makes SQLite copy the date, because the temporary UTF-8 buffer is gone
    // after this statement.
    sqlite3_bind_text(statement, 1, date.utf8_str().data(), -1, SQLITE_TRANSIENT);
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        LogRow row;
        row.date = ColumnText(statement, 0);
        row.time = ColumnText(statement, 1);
        row.user = ColumnText(statement, 2);
        row.event = sqlite3_column_int(statement, 3);
        row.value = ColumnText(statement, 4);
        // Rows are appended, so the caller clears the vector first. When a later step fails, the
        // rows read so far stay in it and the result is false.
        rows.push_back(row);
    }
    sqlite3_finalize(statement);
    return step == SQLITE_DONE;
}

}  // namespace event_log_db
