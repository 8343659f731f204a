#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include <wx/string.h>

#include "LogClock.h"
#include "plat/FaultReport.h"

struct sqlite3;
struct sqlite3_stmt;

struct EventLogSettings {
    wxString folder = "Log";   // relative to the working folder
    int busyTimeoutMs = 2000;  // how long a write or read waits for another connection's lock
};

// One row of the table LogData as stored.
struct LogRow {
    wxString date;
    wxString time;
    wxString user;
    int event = 0;
    wxString value;
};

enum class DayReadResult {
    Rows,        // the day has rows
    NoFile,      // the month has no log file
    OpenFailed,  // the month file exists but cannot be read
    NoRows,      // the file exists, the day has no rows (or the query failed)
};

// The station's event log on disk: one SQLite file per month in the log folder, table LogData with
// the index IDXDATE. Every row is written through a prepared statement with bound values. Rows go
// into the file of the month of their time, so a station running across the end of a month starts
// the new month's file. Safe to call from the GUI thread and from the engine's log thread.
class EventLogStore {
public:
    // User names and values longer than these are cut, so that no caller can grow a row without
    // bound.
    static constexpr std::size_t kMaxUserChars = 64;
    static constexpr std::size_t kMaxValueChars = 256;

    explicit EventLogStore(EventLogSettings settings = {}, LogClock clock = LocalTimeNow);
    ~EventLogStore();
    EventLogStore(const EventLogStore&) = delete;
    EventLogStore& operator=(const EventLogStore&) = delete;

    // Start-up: creates the folder when missing, opens or creates the current month's file, then
    // deletes the month files that retention does not keep. True when the month file is open.
    [[nodiscard]] bool Open();
    bool IsOpen() const;
    void Close();

    // Writes one row at the current time (or the given one). False when the row could not be
    // stored; callers may ignore it, the row is then lost.
    bool WriteLog(const wxString& user, int eventCode, const wxString& value);
    bool WriteLog(const wxString& user, int eventCode, const wxString& value, const LogTime& time);

    // The user engine events are booked to; the GUI thread changes it at login and lock.
    void SetCurrentUser(const wxString& user);
    wxString GetCurrentUser() const;

    // Books one engine log event (video state, disk recycled, net login) as a row; false when the
    // event makes no row or the row could not be stored.
    bool LogEngineEvent(int engineCode, const void* payload);

    // The rows of one day, in the order they were written.
    DayReadResult ReadDay(int year, int month, int day, std::vector<LogRow>& rows);

    std::filesystem::path MonthFilePath(int year, int month) const;

    // What the log cannot do: its month file cannot be opened or created, or a row cannot be
    // stored. Each is said once on standard error, with the path and errno, until it works again.
    enum class Fault { Open = 1, Write = 2 };
    bool HasFault(Fault fault) const;

        // Where a damaged month file was moved when its month was opened (its first row says so);
    // given out once, so the operator is told once.
    std::optional<std::filesystem::path> TakeSetAsideFile();

private:
    bool OpenMonthLocked(int year, int month);
    void CloseLocked();
    bool InsertLocked(const wxString& user, int eventCode, const wxString& value, const LogTime& time);

    void NoteResult(Fault fault, bool ok, const std::filesystem::path& file, int error);

    EventLogSettings m_settings;
    LogClock m_clock;
    std::filesystem::path m_folder;

    mutable std::mutex m_logLock;  // guards m_db, m_insert and the open month
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    int m_openYear = 0;
    int m_openMonth = 0;
    std::optional<std::filesystem::path> m_setAside;
    // The log cannot book its own failures as rows: they go to standard error only.
    plat::FaultReporter m_faults{"event log", {}};

    mutable std::mutex m_userLock;
    wxString m_currentUser;
};
