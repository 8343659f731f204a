/*
 * Turns backslash-separated Windows paths into native ones, or refuses them. ToNativePath picks
 * the base, a drive's root or the working folder, and AppendComponents adds the rest one checked
 * component at a time. The check works on the text alone, so the target need not exist.
 */
#include "plat/fs/RecordPath.h"

#include "plat/fs/DriveMap.h"

namespace plat::fs {
namespace {

constexpr char kWindowsSeparator = '\\';

bool IsSafeComponent(std::string_view component) {
    if (component.empty() || component == "..") return false;
    for (const char c : component) {
        // A slash would split the component again in the native path, and a zero byte would cut
        // the path short in system calls.
        if (c == '/' || c == ':' || c == '\0') return false;
    }
    return true;
}

// Appends the components of a backslash-separated relative path to base; false on any
// component that could leave base. A trailing separator is allowed ("E:\").
bool AppendComponents(std::string& base, std::string_view relative) {
    size_t start = 0;
    while (start < relative.size()) {
        const size_t end = std::min(relative.find(kWindowsSeparator, start), relative.size());
        const std::string_view component = relative.substr(start, end - start);
        // One trailing separator ends the loop by itself. This break takes a second one: "a" plus
        // two separators has size 3, and its empty component ends at 2. An empty component in the
        // middle is refused below.
        if (end == relative.size() - 1 && component.empty()) break;
        if (component != ".") {
            if (!IsSafeComponent(component)) return false;
            base += '/';
            base += component;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace

char DriveLetterOf(std::string_view windowsPath) {
    if (windowsPath.size() < 2 || windowsPath[1] != ':') return 0;
    // The cast keeps bytes above 127 from turning negative where char is signed.
    return NormaliseDriveLetter(static_cast<unsigned char>(windowsPath[0]));
}

std::optional<std::string> ToNativePath(std::string_view windowsPath) {
    if (windowsPath.empty()) return std::nullopt;
    std::string native;
    std::string_view relative;
    if (windowsPath.size() >= 2 && windowsPath[1] == ':') {
        const auto root = DriveRoot(static_cast<unsigned char>(windowsPath[0]));
        if (!root) return std::nullopt;
        relative = windowsPath.substr(2);
        if (!relative.empty() && relative.front() != kWindowsSeparator) return std::nullopt;  // "E:x" is drive-relative
        if (!relative.empty()) relative.remove_prefix(1);
        native = *root;
    } else {
        if (windowsPath.front() == kWindowsSeparator || windowsPath.front() == '/') return std::nullopt;
        relative = windowsPath;
        native = WorkingFolder();
    }
    if (!AppendComponents(native, relative)) return std::nullopt;
    return native;
}

}  // namespace plat::fs
