/*
 * Turns the command line into a ProgramOptions and holds the usage text. ParseOptions walks the
 * arguments once from left to right, writes each accepted value straight into the options and
 * stops at the first one it rejects, so after a false return the options may be partly filled.
 * ParseNumber and ParseIdentity check the values; a value they refuse ends in the same error as an
 * unknown option, except for --refuse, which has its own message.
 */
#include "Options.h"

#include <cstdlib>
#include <cstring>

#include "plat/Socket.h"

namespace ddnsd {
namespace {

// The whole text must be a number: "12x" stops at the x and "" consumes nothing, so both fail. An
// overflowing number becomes the largest long, which is above the limits used here. value is
// written even on failure.
bool ParseNumber(const char* text, long low, long high, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= low && value <= high;
}

bool ParseIdentity(const char* hex, rec::BoardIdentityBytes& identity) {
    if (std::strlen(hex) != identity.size() * 2) return false;
    for (size_t i = 0; i < identity.size(); ++i) {
        char pair[3] = {hex[2 * i], hex[2 * i + 1], '\0'};
        char* end = nullptr;
        long byte = std::strtol(pair, &end, 16);
        // A digit pair such as "4g" stops at the g and is refused; identity may then be partly
        // filled, so use it only after true.
        if (*end != '\0') return false;
        identity[i] = static_cast<uint8_t>(byte);
    }
    return true;
}

}  // namespace

const char* Usage() {
    return "usage: ddnsd --db FILE [--udp-port N] [--tcp-port N] [--bind ADDRESS] [--no-udp]\n"
           "             [--detail N] [--online-seconds N] [--refuse IDENTITY-HEX]...\n"
           "       ddnsd --help\n"
           "  --db FILE             the station table (a SQLite file, created for its owner only)\n"
           "  --udp-port, --tcp-port  the service's ports, 9200 (UDP) and 9202 (TCP) by default;\n"
           "                        0 picks free ones, printed at start\n"
           "  --bind ADDRESS        the IPv4 address to listen on (default: every address)\n"
           "  --no-udp              serve over TCP only\n"
           "  --detail N            the detail every logon answer carries (1400 to 1404)\n"
           "  --online-seconds N    how long after its last logon a station is found (0: until it logs out)\n"
           "  --refuse IDENTITY-HEX refuse the logons of this board identity (30 hexadecimal digits)\n";
}

bool ParseOptions(int argc, char** argv, ProgramOptions& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        long number = 0;
        auto needsValue = [&] {
            if (!value) error = option + " needs a value";
            return value != nullptr;
        };
        // Returns before the check for --db, so help works without a database.
        if (option == "--help" || option == "-h") {
            options.help = true;
            return true;
        }
        if (option == "--no-udp") {
            options.server.udpEnabled = false;
            continue;
        }
        // Options from here on take a value, which the step of i below consumes.
        if (!needsValue()) return false;
        ++i;
        if (option == "--db") {
            options.databasePath = value;
        } else if (option == "--udp-port" && ParseNumber(value, 0, 65535, number)) {
            options.server.udpPort = static_cast<uint16_t>(number);
        } else if (option == "--tcp-port" && ParseNumber(value, 0, 65535, number)) {
            options.server.tcpPort = static_cast<uint16_t>(number);
        } else if (option == "--bind" && plat::ParseIpv4(value, options.server.bindAddress)) {
        } else if (option == "--detail" && ParseNumber(value, rec::HNDS_DETAIL_FIRST, rec::HNDS_DETAIL_LAST, number)) {
            options.service.logonDetail = static_cast<int32_t>(number);
        } else if (option == "--online-seconds" && ParseNumber(value, 0, 1L << 30, number)) {
            options.service.onlineSeconds = number;
        } else if (option == "--refuse") {
            rec::BoardIdentityBytes identity{};
            if (!ParseIdentity(value, identity)) {
                error = "--refuse needs 30 hexadecimal digits";
                return false;
            }
            options.service.refusedIdentities.insert(identity);
        } else {
            // Out-of-range values land here too: 70000 for --udp-port exceeds 65535, so its branch
            // is not taken and no later one matches.
            error = "bad option " + option + " " + value;
            return false;
        }
    }
    if (options.databasePath.empty()) {
        error = "--db is required";
        return false;
    }
    return true;
}

}  // namespace ddnsd
