/*
 * Judges whether a month file can still serve as a database and moves it away only when it is
 * found damaged. Examine looks at the file type, then at the result of opening, then at SQLite's
 * own check, and SetAsideIfDamaged acts on Damaged alone. The examining connection is read-only
 * and closed before a move.
 */
#include "EventLogRepair.h"

#include <cstring>
#include <system_error>

#include <sqlite3.h>

#include "DamagedFile.h"

namespace event_log_repair {
namespace {

bool IsDamageCode(int code)
{
    // Extended result codes carry the primary code in the low byte: 267 & 0xFF is 11,
    // SQLITE_CORRUPT.
    const int primary = code & 0xFF;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// The result of the integrity check: true when it reports "ok".
Health QuickCheck(sqlite3* db)
{
    sqlite3_stmt* statement = nullptr;
    int code = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &statement, nullptr);
    if (code != SQLITE_OK) {
        sqlite3_finalize(statement);
        return IsDamageCode(code) ? Health::Damaged : Health::Unavailable;
    }
    // A sound database answers with the single row "ok"; other text describes a problem. No busy
    // timeout is set on this connection, so a lock gives Unavailable at once.
    Health health = Health::Damaged;
    code = sqlite3_step(statement);
    if (code == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        health = text && std::strcmp(text, "ok") == 0 ? Health::Usable : Health::Damaged;
    } else if (!IsDamageCode(code)) {
        health = Health::Unavailable;
    }
    sqlite3_finalize(statement);
    return health;
}

}  // namespace

Health Examine(const std::filesystem::path& file)
{
    std::error_code error;
    // The link itself is examined, not its target, so a dangling link is Damaged rather than
    // Missing.
    const auto status = std::filesystem::symlink_status(file, error);
    if (!std::filesystem::exists(status))
        return Health::Missing;
    if (!std::filesystem::is_regular_file(status))
        return Health::Damaged;
    sqlite3* db = nullptr;
    const int code = sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    Health health = Health::Unavailable;
    if (code == SQLITE_OK)
        health = QuickCheck(db);
    else if (IsDamageCode(code))
        health = Health::Damaged;
    sqlite3_close(db);
    return health;
}

std::optional<std::filesystem::path> SetAsideIfDamaged(const std::filesystem::path& file)
{
    if (Examine(file) != Health::Damaged)
        return std::nullopt;
    return SetDamagedFileAside(file);
}

}  // namespace event_log_repair
