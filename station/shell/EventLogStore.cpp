/*
 * Keeps the event log in monthly SQLite files and reads it back by day. A write takes m_logLock,
 * lets OpenMonthLocked switch to the month of the row's time, and hands the row to InsertLocked,
 * which fills the one prepared statement. Methods ending in Locked expect the caller to hold
 * m_logLock, which is not recursive. The current user has its own lock, released before m_logLock
 * is taken, so the two are never held together. Results of opening and inserting go through
 * NoteResult, which raises or clears the matching fault.
 */
#include "EventLogStore.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include <sqlite3.h>
#include <unistd.h>

#include "EngineLogEvent.h"
#include "EventLogDatabase.h"
#include "EventLogRepair.h"
#include "LogEventCode.h"
#include "MonthLogFiles.h"
#include "plat/fs/FileOps.h"

namespace {

constexpr const char* kInsertRow = "INSERT INTO LogData(Date, Time, User, Event, Value) VALUES(?, ?, ?, ?, ?)";

// The limit counts wxString characters, not UTF-8 bytes, so the stored text can take more bytes
// than the limit.
wxString Bounded(const wxString& text, std::size_t maxChars)
{
    return text.length() > maxChars ? text.Left(maxChars) : text;
}

void BindText(sqlite3_stmt* statement, int index, const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    // The copy made for SQLITE_TRANSIENT is needed because the buffer dies on return, before the
    // statement is stepped.
    sqlite3_bind_text(statement, index, utf8.data(), static_cast<int>(utf8.length()), SQLITE_TRANSIENT);
}

}  // namespace

// The folder is built from m_settings, not from the parameter, which has been moved from by then;
// this relies on m_settings being declared before m_folder. An empty clock is replaced by
// LocalTimeNow.
EventLogStore::EventLogStore(EventLogSettings settings, LogClock clock)
    : m_settings(std::move(settings)),
      m_clock(clock ? std::move(clock) : LogClock(LocalTimeNow)),
      m_folder(std::filesystem::path(m_settings.folder.utf8_str().data()))
{
}

EventLogStore::~EventLogStore() { Close(); }

std::filesystem::path EventLogStore::MonthFilePath(int year, int month) const
{
    return m_folder / MonthFileName(year, month);
}

bool EventLogStore::Open()
{
    const LogTime now = m_clock();
    bool opened = false;
    {
        const std::lock_guard<std::mutex> guard(m_logLock);
        opened = OpenMonthLocked(now.year, now.month);
    }
    // Retention runs after the lock is released, so deleting files does not hold up writers, and
    // it runs even when the open failed. It uses the same time as the open, so both agree on the
    // current month.
    ApplyMonthRetention(m_folder, now.year, now.month);
    return opened;
}

bool EventLogStore::IsOpen() const
{
    const std::lock_guard<std::mutex> guard(m_logLock);
    return m_db != nullptr;
}

void EventLogStore::Close()
{
    const std::lock_guard<std::mutex> guard(m_logLock);
    CloseLocked();
}

void EventLogStore::CloseLocked()
{
    // The statement goes first, because sqlite3_close refuses to close a connection that still has
    // one. Both calls accept null, so closing twice does no harm.
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    sqlite3_close(m_db);
    m_db = nullptr;
    m_openYear = 0;
    m_openMonth = 0;
}

bool EventLogStore::OpenMonthLocked(int year, int month)
{
    // This runs for each row, and within one month it ends here. After a failed open m_db stays
    // null, so the next row tries again.
    if (m_db && m_openYear == year && m_openMonth == month)
        return true;
    CloseLocked();

    (void)plat::fs::MakeDirectoryTree(m_folder.string());  // a failure shows when the file is opened
    // A month file that cannot be a log any more is set aside and the month starts again, so
    // that its rows are not lost silently from now on.
    const auto setAside = event_log_repair::SetAsideIfDamaged(MonthFilePath(year, month));
    // Cleared so that a value left by an earlier call is not reported as the cause of this
    // failure.
    errno = 0;
    sqlite3* db = event_log_db::OpenOrCreate(MonthFilePath(year, month), m_settings.busyTimeoutMs);
    if (!db) {
        // SQLite does not always leave errno set: the folder then tells why it refuses the file.
        int error = errno;
        if (error == 0 && ::access(m_folder.c_str(), W_OK | X_OK) != 0)
            error = errno;
        NoteResult(Fault::Open, false, MonthFilePath(year, month), error);
        return false;
    }
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db, kInsertRow, -1, &insert, nullptr) != SQLITE_OK) {
        // The system error is read from the connection, so this must come before the close.
        NoteResult(Fault::Open, false, MonthFilePath(year, month), sqlite3_system_errno(db));
        sqlite3_finalize(insert);
        sqlite3_close(db);
        return false;
    }
    NoteResult(Fault::Open, true, MonthFilePath(year, month), 0);
    // The members are set only when both the connection and the statement are ready, so a non-null
    // m_db means that m_insert can be used.
    m_db = db;
    m_insert = insert;
    m_openYear = year;
    m_openMonth = month;
    if (setAside) {
        m_setAside = *setAside;
        const wxString note = wxString::Format("%s was damaged and is kept as %s; this file starts anew",
                                               wxString::FromUTF8(MonthFileName(year, month)),
                                               wxString::FromUTF8(setAside->filename().string()));
        // This needs the members set above. WriteLog would lock m_logLock a second time here, so
        // the row goes straight to InsertLocked; a failure to store it does not fail the open.
        InsertLocked(wxString(), LogEventLogDamaged, note, m_clock());
    }
    return true;
}

std::optional<std::filesystem::path> EventLogStore::TakeSetAsideFile()
{
    const std::lock_guard<std::mutex> guard(m_logLock);
    return std::exchange(m_setAside, std::nullopt);
}

bool EventLogStore::WriteLog(const wxString& user, int eventCode, const wxString& value)
{
    return WriteLog(user, eventCode, value, m_clock());
}

bool EventLogStore::WriteLog(const wxString& user, int eventCode, const wxString& value, const LogTime& time)
{
    // A given time in another month switches files as well: a row for 31 January written after one
    // for 1 February reopens January's file, and the next February row switches back.
    const std::lock_guard<std::mutex> guard(m_logLock);
    // A row belongs to the file of its own month: at a month change the new month's file is
    // opened (or created) here, so the row is found under its date and outlives the old file.
    if (!OpenMonthLocked(time.year, time.month))
        return false;
    return InsertLocked(user, eventCode, value, time);
}

bool EventLogStore::InsertLocked(const wxString& user, int eventCode, const wxString& value, const LogTime& time)
{
    // The statement is reused for each row, so it must be reset before new values can be bound.
    sqlite3_reset(m_insert);
    sqlite3_clear_bindings(m_insert);
    BindText(m_insert, 1, FormatLogDate(time.year, time.month, time.day));
    BindText(m_insert, 2, FormatLogTime(time));
    BindText(m_insert, 3, Bounded(user, kMaxUserChars));
    sqlite3_bind_int(m_insert, 4, eventCode);
    BindText(m_insert, 5, Bounded(value, kMaxValueChars));
    const int result = sqlite3_step(m_insert);
    const int error = result == SQLITE_DONE ? 0 : sqlite3_system_errno(m_db);
    // Ends the run now rather than at the next row, so that the statement is not left active
    // between events.
    sqlite3_reset(m_insert);
    NoteResult(Fault::Write, result == SQLITE_DONE, MonthFilePath(m_openYear, m_openMonth), error);
    return result == SQLITE_DONE;
}

void EventLogStore::NoteResult(Fault fault, bool ok, const std::filesystem::path& file, int error)
{
    // The cause holds only the kind of fault, not the file: a failed open in a new month counts as
    // the same fault as one in the month before, and a successful insert clears Write but not
    // Open.
    const plat::FaultCause cause{0, static_cast<int32_t>(fault), 0};
    if (ok) {
        m_faults.Clear(cause);
        return;
    }
    m_faults.Report(cause, fault == Fault::Open ? "open" : "insert", file.string(), error,
                    fault == Fault::Open ? "events are not recorded" : "the event is lost");
}

bool EventLogStore::HasFault(Fault fault) const
{
    return m_faults.IsReported({0, static_cast<int32_t>(fault), 0});
}

void EventLogStore::SetCurrentUser(const wxString& user)
{
    const std::lock_guard<std::mutex> guard(m_userLock);
    m_currentUser = user.Clone();  // a private copy: the log thread reads it while the GUI thread writes
}

wxString EventLogStore::GetCurrentUser() const
{
    const std::lock_guard<std::mutex> guard(m_userLock);
    return m_currentUser.Clone();
}

bool EventLogStore::LogEngineEvent(int engineCode, const void* payload)
{
    const std::optional<EngineLogRow> row = TranslateEngineLogEvent(engineCode, payload);
    if (!row)
        return false;
    // The user is copied out under its own lock first, so a login during the write does not change
    // the row.
    return WriteLog(GetCurrentUser(), row->eventCode, row->value);
}

DayReadResult EventLogStore::ReadDay(int year, int month, int day, std::vector<LogRow>& rows)
{
    rows.clear();
    const wxString date = FormatLogDate(year, month, day);
    {
        // The month being written is read through the writing connection, so a read never
        // makes a concurrent insert wait for another connection's lock.
        const std::lock_guard<std::mutex> guard(m_logLock);
        // Other months, and the current one while no file is open, are read below on a connection
        // of their own, outside the lock, so a long read does not hold up writers.
        if (m_db && m_openYear == year && m_openMonth == month) {
            const bool ok = event_log_db::SelectDay(m_db, date, rows);
            return ok && !rows.empty() ? DayReadResult::Rows : DayReadResult::NoRows;
        }
    }

    const std::filesystem::path file = MonthFilePath(year, month);
    std::error_code error;
    // Tested first so that a month without a file gives NoFile rather than OpenFailed.
    if (!std::filesystem::is_regular_file(file, error))
        return DayReadResult::NoFile;
    sqlite3* db = event_log_db::OpenForReading(file, m_settings.busyTimeoutMs);
    if (!db)
        return DayReadResult::OpenFailed;
    const bool ok = event_log_db::SelectDay(db, date, rows);
    sqlite3_close(db);
    // SelectDay may have added rows before it failed; they are dropped so that part of a day is
    // not shown as the whole.
    if (!ok)
        rows.clear();
    return ok && !rows.empty() ? DayReadResult::Rows : DayReadResult::NoRows;
}
