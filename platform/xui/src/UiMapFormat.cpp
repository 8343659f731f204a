/*
 * Turns a control into one line of nine tab-separated fields and back. Both directions rely on the
 * same order of fields, so a change to one must be made in the other.
 */
#include "UiMapFormat.h"

#include <sstream>
#include <vector>

namespace xui {
namespace {
// A tab left in a label would make a tenth field, and the parser would reject the line.
std::string Clean(std::string s) {
    for (char& ch : s)
        if (ch == '\t' || ch == '\n' || ch == '\r') ch = ' ';
    return s;
}
}  // namespace

std::string FormatControlLine(const Control& c) {
    std::ostringstream out;
    out << Clean(c.name) << '\t' << c.id << '\t' << Clean(c.label) << '\t' << Clean(c.cls) << '\t'
        << c.x << '\t' << c.y << '\t' << c.w << '\t' << c.h << '\t' << Clean(c.top) << '\n';
    return out.str();
}

bool ParseControlLine(const std::string& line, Control& out) {
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    while (true) {
        auto tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    // The text after the last tab is a field even when empty, so a control without a top title
    // still has nine.
    if (fields.size() != 9) return false;
    try {
        out.name = fields[0];
        out.id = std::stoi(fields[1]);
        out.label = fields[2];
        out.cls = fields[3];
        out.x = std::stoi(fields[4]);
        out.y = std::stoi(fields[5]);
        out.w = std::stoi(fields[6]);
        out.h = std::stoi(fields[7]);
        out.top = fields[8];
    } catch (const std::exception&) {
        // stoi throws on text that is no number or is out of range; out then keeps the fields
        // already set.
        return false;
    }
    return true;
}
}  // namespace xui
