/*
 * Switches autostart on or off by writing or deleting one desktop entry in the user's
 * configuration folder. Apply does the file work: an empty program deletes the entry, any other is
 * put into text by EntryText, written to a temporary neighbour and renamed into place. Arguments
 * are quoted for Exec first and the whole value escaped afterwards, because a reader undoes the
 * two in the opposite order.
 */
#include "AutostartEntry.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

#include <unistd.h>

#include "plat/ConfigHome.h"

namespace fs = std::filesystem;

namespace autostart {
namespace {

constexpr const char* kEntryName = "dvr-station.desktop";

// A desktop entry's string value: backslash, and the line breaks and tab as escapes.
std::string EscapeValue(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

// One argument of Exec: quoted, with the characters quoting leaves special escaped, and % (a
// field code) doubled.
std::string QuoteArgument(const std::string& argument)
{
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    return quoted + '"';
}

}  // namespace

fs::path EntryPath()
{
    return plat::ConfigHome() / "autostart" / kEntryName;
}

std::string EntryText(const std::string& program, const std::string& workFolder)
{
    // Both layers act on a backslash: a\b is quoted to "a\\b" and then escaped to "a\\\\b", so one
    // becomes four. Path is no command line and gets the escaping alone.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=DVR station\n"
           "Comment=Starts the video recorder's station when the session starts\n"
           "Exec=" + EscapeValue(QuoteArgument(program) + " " + QuoteArgument("--work-folder=" + workFolder)) + "\n"
           "Path=" + EscapeValue(workFolder) + "\n"
           "Terminal=false\n";
}

bool Apply(const std::string& program, const std::string& workFolder, std::string& error)
{
    const fs::path entry = EntryPath();
    std::error_code ec;
    if (program.empty()) {
        // An entry that is already gone makes remove return false with no error, so switching off
        // twice succeeds.
        if (!fs::remove(entry, ec) && ec) {
            error = "cannot remove " + entry.string() + ": " + ec.message();
            return false;
        }
        return true;
    }
    fs::create_directories(entry.parent_path(), ec);
    if (ec) {
        error = "cannot create " + entry.parent_path().string() + ": " + ec.message();
        return false;
    }
    // Written beside it and renamed over it, so a session never reads half an entry.
    const fs::path temp = entry.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << EntryText(program, workFolder);
        // Closing before the test flushes the buffer, so a full disk shows up here and not after
        // the rename.
        out.close();
        if (!out) {
            // Saved before the removal below can change errno; if no cause was recorded, EIO
            // stands in.
            const int cause = errno;
            fs::remove(temp, ec);
            error = "cannot write " + temp.string() + ": " + std::strerror(cause ? cause : EIO);
            return false;
        }
    }
    fs::rename(temp, entry, ec);
    if (ec) {
        error = "cannot write " + entry.string() + ": " + ec.message();
        // The message is built first, as this call overwrites ec.
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

}  // namespace autostart
