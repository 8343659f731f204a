/*
 * Turns board descriptions in text form into BoardConfig values. The text splits into boards at
 * semicolons, each board into fields at commas, and each field at its first equals sign, with
 * every level trimmed of white space. A bad field fails the whole board, and the message that
 * names it travels up to the caller. ConfigFromEnvironment feeds the same parser one entry at a
 * time and adds the trace and control paths.
 */
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "plat/vboard/VirtualBoard.h"

namespace plat::vboard {

namespace {

std::string Trim(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// Empty parts between separators are kept, so "a;;b" gives three parts and callers must skip the
// empty one. An empty string gives no parts, and a separator at the very end adds none.
std::vector<std::string> Split(const std::string& s, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, separator)) parts.push_back(Trim(part));
    return parts;
}

// Base 0 lets strtol read decimal, 0x hex and leading-zero octal, so "010" is 8. The whole string
// must be consumed, and value is left alone on failure.
bool ParseLong(const std::string& s, long min, long max, long& value) {
    if (s.empty()) return false;
    char* end = nullptr;
    const long parsed = std::strtol(s.c_str(), &end, 0);
    if (*end != '\0' || parsed < min || parsed > max) return false;
    value = parsed;
    return true;
}

bool ParseIdentity(const std::string& hex, std::array<uint8_t, 15>& identity) {
    if (hex.size() != 30) return false;
    for (size_t i = 0; i < 15; ++i) {
        long byte;
        // The search starts at this byte's first digit, so a bad character further on does not
        // matter yet. When the rest is all hex the result is npos, the largest size_t, and the
        // test passes. "0a" becomes "0x0a" and stores 10.
        if (hex.find_first_not_of("0123456789abcdefABCDEF", 2 * i) < 2 * i + 2 ||
            !ParseLong("0x" + hex.substr(2 * i, 2), 0, 255, byte))
            return false;
        identity[i] = static_cast<uint8_t>(byte);
    }
    return true;
}

bool ParsePattern(const std::string& value, Pattern& pattern) {
    if (value == "card") {
        pattern = Pattern{};
        return true;
    }
    // A flat colour has exactly four parts, as in "flat:81:90:240". The pattern is assigned after
    // all three numbers have passed, so a refused value leaves it as it was.
    const std::vector<std::string> parts = Split(value, ':');
    long y, u, v;
    if (parts.size() != 4 || parts[0] != "flat" || !ParseLong(parts[1], 0, 255, y) ||
        !ParseLong(parts[2], 0, 255, u) || !ParseLong(parts[3], 0, 255, v))
        return false;
    pattern = Pattern{PatternKind::Flat, static_cast<uint8_t>(y), static_cast<uint8_t>(u), static_cast<uint8_t>(v)};
    return true;
}

// Fields are applied in order, so a repeated key takes its last value. On failure the board may
// already hold earlier fields, and the caller must drop it.
bool ParseBoard(const std::string& text, BoardConfig& board, std::string& error) {
    for (const std::string& field : Split(text, ',')) {
        if (field.empty()) continue;
        if (field == "noopen") {
            board.noOpen = true;
            continue;
        }
        const size_t eq = field.find('=');
        const std::string key = field.substr(0, eq);
        // A field without an equals sign is all key with an empty value, which every keyed parser
        // below refuses.
        const std::string value = eq == std::string::npos ? std::string() : field.substr(eq + 1);
        long n = 0;
        bool ok = true;
        if (key == "type")
            ok = ParseLong(value, INT32_MIN, INT32_MAX, n), board.type = static_cast<int>(n);
        else if (key == "sub")
            ok = ParseLong(value, INT32_MIN, INT32_MAX, n), board.subType = static_cast<int>(n);
        else if (key == "ch")
            ok = ParseLong(value, 0, 32, n), board.channels = static_cast<int>(n);
        else if (key == "err")
            ok = ParseLong(value, 0, UINT32_MAX, n), board.error = static_cast<uint32_t>(n);
        else if (key == "id")
            ok = board.hasIdentity = ParseIdentity(value, board.identity);
        else if (key == "pattern")
            ok = ParsePattern(value, board.pattern);
        else if (key == "audio") {
            ok = value == "tone" || value == "marker";
            board.audio = value == "marker" ? AudioKind::Marker : AudioKind::Tone;
        } else if (key == "motion")
            ok = ParseLong(value, 0, 1, n), board.motion = n != 0;
        else if (key == "cmddelay")
            ok = ParseLong(value, 0, 10000, n), board.commandDelayMs = static_cast<int>(n);
        else
            ok = false;
        if (!ok) {
            error = "bad board field \"" + field + "\"";
            return false;
        }
    }
    return true;
}

}  // namespace

// Blank text and "none" both succeed with no boards. On failure the boards parsed before the bad
// entry stay in the list.
bool ParseBoards(const std::string& text, std::vector<BoardConfig>& boards, std::string* error) {
    boards.clear();
    const std::string trimmed = Trim(text);
    if (trimmed.empty() || trimmed == "none") return true;
    for (const std::string& entry : Split(trimmed, ';')) {
        if (entry.empty()) continue;
        BoardConfig board;
        std::string message;
        if (!ParseBoard(entry, board, message)) {
            if (error) *error = message;
            return false;
        }
        boards.push_back(board);
    }
    return true;
}

DriverConfig ConfigFromEnvironment() {
    DriverConfig config;
    const char* boards = std::getenv("DVR_VBOARD");
    // An unset variable gives one default board, while a variable set to an empty string gives no
    // boards at all.
    if (!boards) {
        config.boards.push_back(BoardConfig{});
    } else {
        // Entry by entry, so one bad board does not take the others with it.
        for (const std::string& entry : Split(boards, ';')) {
            std::vector<BoardConfig> one;
            std::string error;
            if (ParseBoards(entry, one, &error))
                config.boards.insert(config.boards.end(), one.begin(), one.end());
            else
                std::fprintf(stderr, "DVR_VBOARD: %s: board skipped\n", error.c_str());
        }
    }
    if (const char* trace = std::getenv("DVR_VBOARD_TRACE")) config.tracePath = trace;
    if (const char* control = std::getenv("DVR_VBOARD_CONTROL")) config.controlPath = control;
    return config;
}

}  // namespace plat::vboard
