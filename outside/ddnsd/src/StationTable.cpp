/*
 * Keeps the stations in a SQLite table, one row per board identity, with an optional unique name.
 * Open has to succeed before the other methods are of use: it prepares the file's permissions,
 * opens the database and creates the table if needed. Logons and registrations share one upsert,
 * and both lookups go through FindOne. Each method prepares its own Statement and finalizes it on
 * return, so nothing is left pending when Close runs.
 */
#include "ddnsd/StationTable.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ddnsd {
namespace {

// Owns one prepared statement.
class Statement {
public:
    // A failed prepare leaves the statement null. The bind and step methods then return false, so
    // callers can chain them with && and check once.
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) statement_ = nullptr;
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return statement_ != nullptr; }
    sqlite3_stmt* Get() const { return statement_; }

    bool BindBlob(int index, const void* data, int size) {
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's buffer need not outlive
        // the call.
        return Ok() && sqlite3_bind_blob(statement_, index, data, size, SQLITE_TRANSIENT) == SQLITE_OK;
    }
    bool BindText(int index, const std::string& text) {
        return Ok() && sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                                         SQLITE_TRANSIENT) == SQLITE_OK;
    }
    bool BindInt(int index, int64_t value) {
        return Ok() && sqlite3_bind_int64(statement_, index, value) == SQLITE_OK;
    }
    // Runs a statement that returns no rows.
    bool Done() { return Ok() && sqlite3_step(statement_) == SQLITE_DONE; }
    // False means either no further row or an error; the two are not told apart.
    bool NextRow() { return Ok() && sqlite3_step(statement_) == SQLITE_ROW; }

    std::string Text(int column) const {
        // The text is fetched before its byte count, as the fetch may convert the value and change
        // its size. A NULL, such as the name of an unregistered station, becomes an empty string.
        auto text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement_, column))) : "";
    }
    int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }

private:
    sqlite3_stmt* statement_ = nullptr;
};

// UNIQUE still allows many NULL names in SQLite, so boards that have logged on but not registered
// can coexist.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS stations ("
    " identity BLOB PRIMARY KEY,"
    " name TEXT UNIQUE,"
    " address TEXT NOT NULL DEFAULT '',"
    " transport_port INTEGER NOT NULL DEFAULT 0,"
    " control_port INTEGER NOT NULL DEFAULT 0,"
    " online INTEGER NOT NULL DEFAULT 0,"
    " last_seen INTEGER NOT NULL DEFAULT 0)";

// The name is left out on purpose: a new row starts without one, and a later logon keeps the one
// already registered.
constexpr const char* kUpsertSeen =
    "INSERT INTO stations (identity, address, transport_port, control_port, online, last_seen)"
    " VALUES (?1, ?2, ?3, ?4, 1, ?5)"
    " ON CONFLICT(identity) DO UPDATE SET address = ?2, transport_port = ?3, control_port = ?4,"
    " online = 1, last_seen = ?5";

// FindOne reads these columns by position, 0 to 5, so a change of order must be made in both
// places.
constexpr const char* kColumns = "SELECT name, address, transport_port, control_port, online, last_seen FROM stations";

int Size(const rec::BoardIdentityBytes& identity) { return static_cast<int>(identity.size()); }

// Makes the file exist for its owner only before SQLite opens it; SQLite gives its journal the
// mode of the database file.
bool MakePrivate(const std::string& path) {
    // Without O_EXCL an existing file is opened as it is, and the mode applies only to a new one.
    // O_NOFOLLOW refuses a symbolic link as the last part of the path.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        std::fprintf(stderr, "ddnsd: open %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // Any group or other bit triggers the change: 0644 leaves 044 under the mask, so the file is
    // set to 0600, while 0600 leaves nothing and is untouched.
    if (ok && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
        std::fprintf(stderr, "ddnsd: %s was readable by other users; %s\n", path.c_str(),
                     ok ? "it is now for its owner only" : std::strerror(errno));
    }
    ::close(fd);
    return ok;
}

}  // namespace

StationTable::~StationTable() { Close(); }

bool StationTable::Open(const std::string& path) {
    Close();
    if (!MakePrivate(path)) return false;
    // SQLite usually hands back a handle even when opening fails, so Close has to release it on
    // this path too.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        Close();
        return false;
    }
    // A statement that meets another connection's lock retries for up to 2000 ms before it fails.
    sqlite3_busy_timeout(db_, 2000);
    if (!Execute(kSchema)) {
        Close();
        return false;
    }
    return true;
}

void StationTable::Close() {
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

bool StationTable::Execute(const char* sql) { return db_ && sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

bool StationTable::RecordLogon(const rec::BoardIdentityBytes& identity, const std::string& address,
                               int32_t transportPort, int32_t controlPort, int64_t now) {
    Statement upsert(db_, kUpsertSeen);
    return upsert.BindBlob(1, identity.data(), Size(identity)) && upsert.BindText(2, address) &&
           upsert.BindInt(3, transportPort) && upsert.BindInt(4, controlPort) && upsert.BindInt(5, now) &&
           upsert.Done();
}

RegisterOutcome StationTable::Register(const rec::BoardIdentityBytes& identity, const std::string& name,
                                       const std::string& address, int32_t transportPort, int32_t controlPort,
                                       int64_t now) {
    // IMMEDIATE takes the write lock at once, so no other connection can claim the name between
    // the check and the update.
    if (!Execute("BEGIN IMMEDIATE")) return RegisterOutcome::Failed;
    auto outcome = RegisterOutcome::Failed;
    {
        // The inner block finalizes this statement before the transaction ends below.
        Statement holder(db_, "SELECT identity FROM stations WHERE name = ?1");
        if (holder.BindText(1, name)) {
            bool takenByOther = false;
            if (holder.NextRow()) {
                const void* owner = sqlite3_column_blob(holder.Get(), 0);
                int ownerSize = sqlite3_column_bytes(holder.Get(), 0);
                // The size is compared first, so memcmp never reads past a shorter blob. A board
                // registering its own name again does not count as taken.
                takenByOther = ownerSize != Size(identity) || std::memcmp(owner, identity.data(), identity.size()) != 0;
            }
            if (takenByOther) {
                outcome = RegisterOutcome::NameTaken;
            } else if (RecordLogon(identity, address, transportPort, controlPort, now)) {
                // The upsert before this guarantees that the row exists; for a new board the
                // UPDATE alone would match nothing. A board's former name is overwritten and
                // becomes free.
                Statement rename(db_, "UPDATE stations SET name = ?2 WHERE identity = ?1");
                if (rename.BindBlob(1, identity.data(), Size(identity)) && rename.BindText(2, name) && rename.Done())
                    outcome = RegisterOutcome::Registered;
            }
        }
    }
    // NameTaken also commits, but nothing has been written by then.
    Execute(outcome == RegisterOutcome::Failed ? "ROLLBACK" : "COMMIT");
    return outcome;
}

bool StationTable::RecordLogout(const rec::BoardIdentityBytes& identity, int64_t now) {
    // An unknown identity matches no row, which still counts as success.
    Statement offline(db_, "UPDATE stations SET online = 0, last_seen = ?2 WHERE identity = ?1");
    return offline.BindBlob(1, identity.data(), Size(identity)) && offline.BindInt(2, now) && offline.Done();
}

// Counts registered stations only, leaving out the given one; a failed query gives 0.
int StationTable::CountNamesAt(const std::string& address, const rec::BoardIdentityBytes& except) {
    Statement count(db_, "SELECT count(*) FROM stations WHERE address = ?1 AND name IS NOT NULL AND identity != ?2");
    if (!count.BindText(1, address) || !count.BindBlob(2, except.data(), Size(except)) || !count.NextRow()) return 0;
    return static_cast<int>(count.Int(0));
}

// A negative keySize marks the key as NUL-terminated text, otherwise it is a blob. The distinction
// matters because SQLite never treats a blob and a text as equal.
std::optional<StationRecord> StationTable::FindOne(const char* sql, const void* key, int keySize) {
    Statement find(db_, sql);
    bool bound = keySize < 0 ? find.BindText(1, static_cast<const char*>(key))
                             : find.BindBlob(1, key, keySize);
    if (!bound || !find.NextRow()) return std::nullopt;
    StationRecord record;
    record.name = find.Text(0);
    record.address = find.Text(1);
    record.transportPort = static_cast<int32_t>(find.Int(2));
    record.controlPort = static_cast<int32_t>(find.Int(3));
    record.online = find.Int(4) != 0;
    record.lastSeen = find.Int(5);
    return record;
}

std::optional<StationRecord> StationTable::FindByIdentity(const rec::BoardIdentityBytes& identity) {
    std::string sql = std::string(kColumns) + " WHERE identity = ?1";
    return FindOne(sql.c_str(), identity.data(), Size(identity));
}

std::optional<StationRecord> StationTable::FindByName(const std::string& name) {
    std::string sql = std::string(kColumns) + " WHERE name = ?1";
    return FindOne(sql.c_str(), name.c_str(), -1);
}

}  // namespace ddnsd
