#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "fmt/HndsProtocol.h"

struct sqlite3;

namespace ddnsd {

// What the service knows of one station.
struct StationRecord {
    std::string name;     // registered name, UTF-8; empty when none
    std::string address;  // dotted IPv4 text as last seen
    int32_t transportPort = 0;
    int32_t controlPort = 0;
    bool online = false;
    int64_t lastSeen = 0;  // seconds since the epoch
};

enum class RegisterOutcome { Registered, NameTaken, Failed };

// The service's table of stations in a SQLite file, keyed by board identity, so it survives a
// restart. Every statement is prepared with bound values. Not thread-safe: the caller serialises.
class StationTable {
public:
    StationTable() = default;
    ~StationTable();
    StationTable(const StationTable&) = delete;
    StationTable& operator=(const StationTable&) = delete;

    // Opens (creating when needed) the file. The identities in it let anyone log on as those
    // stations, so it is for its owner only: created 0600, and an older file readable by others
    // is made so. False when it cannot be opened or set up.
    bool Open(const std::string& path);
    void Close();

    // A station logged on from the address with its ports: marked online.
    bool RecordLogon(const rec::BoardIdentityBytes& identity, const std::string& address, int32_t transportPort,
                     int32_t controlPort, int64_t now);
    // The identity takes the name (releasing any name it held) unless another identity holds it;
    // the address and ports are recorded as for a logon.
    RegisterOutcome Register(const rec::BoardIdentityBytes& identity, const std::string& name,
                             const std::string& address, int32_t transportPort, int32_t controlPort, int64_t now);
    // A station logged out: offline for lookups, last seen now (its address stays held for it).
    bool RecordLogout(const rec::BoardIdentityBytes& identity, int64_t now);
    // The names held by stations other than `except` that were last seen at the address.
    int CountNamesAt(const std::string& address, const rec::BoardIdentityBytes& except);

    std::optional<StationRecord> FindByIdentity(const rec::BoardIdentityBytes& identity);
    std::optional<StationRecord> FindByName(const std::string& name);

private:
    bool Execute(const char* sql);
    std::optional<StationRecord> FindOne(const char* sql, const void* key, int keySize);

    sqlite3* db_ = nullptr;
};

}  // namespace ddnsd
