/*
 * Reads and edits a text file of sections and keys, loading it afresh for each request. ReadLines
 * splits the file, Find locates section and key as line indexes, and the getters cut the value out
 * of the line found. WriteString changes or adds an entry in that list of lines, then writes the
 * whole list to a temporary file and renames it over the old one.
 */
#include "plat/mfc/Profile.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "plat/ConfigHome.h"

namespace plat::mfc {
namespace {

bool SameName(std::string a, std::string b) {
    auto lower = [](std::string& s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    };
    lower(a);
    lower(b);
    return a == b;
}

std::string Trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

std::vector<std::string> ReadLines(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Spaces around the brackets and the name are dropped, so "[ Net ]" is section "Net".
bool IsSection(const std::string& line, std::string* name) {
    std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
    if (name) *name = Trim(t.substr(1, t.size() - 2));
    return true;
}

// Index of the key's line inside the section, and the section's header and end lines.
struct Position {
    long header = -1;
    long end = -1;  // first line after the section
    long key = -1;
};

// Only the first section of that name is searched, and the first line with the key wins. For the
// lines "[A]", "x=1", "[B]", "y=2", key y in B gives header 2, key 3, end 4; key y in A gives
// header 0, key -1, end 2.
Position Find(const std::vector<std::string>& lines, const std::string& section, const std::string& key) {
    Position pos;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string name;
        if (IsSection(lines[i], &name)) {
            if (pos.header >= 0) {
                pos.end = static_cast<long>(i);
                return pos;
            }
            if (SameName(name, section)) pos.header = static_cast<long>(i);
            continue;
        }
        if (pos.header < 0 || pos.key >= 0) continue;
        size_t eq = lines[i].find('=');
        if (eq != std::string::npos && SameName(Trim(lines[i].substr(0, eq)), key)) pos.key = static_cast<long>(i);
    }
    if (pos.header >= 0) pos.end = static_cast<long>(lines.size());
    return pos;
}

}  // namespace

std::string ProfileFile::GetString(const std::string& section, const std::string& key,
                                   const std::string& defaultValue) const {
    auto lines = ReadLines(file_);
    Position pos = Find(lines, section, key);
    if (pos.key < 0) return defaultValue;
    const std::string& line = lines[static_cast<size_t>(pos.key)];
    return Trim(line.substr(line.find('=') + 1));
}

int ProfileFile::GetInt(const std::string& section, const std::string& key, int defaultValue) const {
    auto lines = ReadLines(file_);
    // Checked first because a missing key and an empty value would both come back as "" below:
    // "Key=" must give 0, not the default.
    if (Find(lines, section, key).key < 0) return defaultValue;
    std::string value = GetString(section, key, "");
    size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
    long result = 0;
    for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])) && result < 0x7fffffffL; ++i)
        result = result * 10 + (value[i] - '0');
    // With a 64-bit long, "9999999999" is read in full and capped here to 2147483647; the loop
    // stops at the limit, so longer numbers cannot overflow.
    result = std::min(result, 0x7fffffffL);
    return static_cast<int>(negative ? -result : result);
}

bool ProfileFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    auto lines = ReadLines(file_);
    Position pos = Find(lines, section, key);
    std::string entry = key + "=" + value;
    if (pos.key >= 0) {
        lines[static_cast<size_t>(pos.key)] = entry;
    } else if (pos.header >= 0) {
        // After the section's last non-empty line.
        long at = pos.end;
        while (at > pos.header + 1 && Trim(lines[static_cast<size_t>(at - 1)]).empty()) --at;
        // Blank lines before the next header stay there: with "[A]", "x=1", "", "[B]" the end is 3
        // and the entry goes in at 2. The loop's bound keeps it below the header of an empty
        // section.
        lines.insert(lines.begin() + at, entry);
    } else {
        lines.push_back("[" + section + "]");
        lines.push_back(entry);
    }
    std::error_code ec;
    if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);
    // Written beside the target so the rename can replace it in one step; a write that fails
    // returns earlier and leaves the old file in place. The inner block closes the stream before
    // the rename.
    std::filesystem::path temp = file_;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        if (!out) return false;
        for (const auto& line : lines) out << line << "\n";
        if (!out.flush()) return false;
    }
    std::filesystem::rename(temp, file_, ec);
    return !ec;
}

bool ProfileFile::WriteInt(const std::string& section, const std::string& key, int value) {
    return WriteString(section, key, std::to_string(value));
}

std::filesystem::path ProfilePath(const char* overrideVariable, const std::string& folder, const std::string& fileName) {
    // The variable holds the whole file path, so folder and fileName are ignored then; an empty
    // one counts as unset.
    if (const char* chosen = std::getenv(overrideVariable); chosen && *chosen) return chosen;
    return plat::ConfigHome() / folder / fileName;
}

}  // namespace plat::mfc
