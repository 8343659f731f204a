/*
 * Loads a control map from a file into a list and looks controls up in it by name, label, id or
 * top-level title, the first match in file order winning. The waiting functions sit on top: every
 * 50 ms they read the whole file again, until the wanted state shows or the time runs out.
 */
#include "xui/UiMap.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "UiMapFormat.h"

namespace xui {

UiMap UiMap::Parse(const std::string& text) {
    UiMap map;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        Control c;
        // A rejected line is dropped and costs one control, not the map. The control is made anew
        // for each line because a failed parse may leave it half filled.
        if (ParseControlLine(line, c)) map.controls_.push_back(std::move(c));
    }
    return map;
}

// A file that cannot be opened reads as empty text and so gives an empty map, not an error.
UiMap UiMap::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return Parse(text.str());
}

// Names are tried over the whole list before labels, so a later control's name beats an earlier
// one's label. An empty title matches every window. The pointer refers into this map's own list
// and must not outlive it.
const Control* UiMap::FindIn(const std::string& topTitle, const std::string& key) const {
    for (const auto& c : controls_)
        if (c.name == key && (topTitle.empty() || c.top == topTitle)) return &c;
    for (const auto& c : controls_)
        if (c.label == key && (topTitle.empty() || c.top == topTitle)) return &c;
    return nullptr;
}

const Control* UiMap::Find(const std::string& key) const { return FindIn("", key); }

const Control* UiMap::FindId(int id) const {
    for (const auto& c : controls_)
        if (c.id == id) return &c;
    return nullptr;
}

bool UiMap::HasTop(const std::string& topTitle) const {
    for (const auto& c : controls_)
        if (c.top == topTitle) return true;
    return false;
}

// Returns a copy, since the map that was searched ends with its round. The file is read at least
// once, even with a zero timeout.
std::optional<Control> WaitForControl(const std::string& path, const std::string& key,
                                      std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        UiMap map = UiMap::Load(path);
        if (const Control* c = map.Find(key)) return *c;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

// With present false this waits for the window to go; a map that cannot be read has no windows and
// satisfies that at once.
bool WaitForTop(const std::string& path, const std::string& topTitle, bool present,
                std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        if (UiMap::Load(path).HasTop(topTitle) == present) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// The quiet time restarts at each change seen. With quiet at 200 ms and a file that stays the
// same, the polls near 50, 100 and 150 ms go on and the one at or just after 200 ms returns true.
bool WaitForMapToSettle(const std::string& path, std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const auto read = [&] {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    };
    std::string last = read();
    auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::string now = read();
        if (now != last) {
            last = std::move(now);
            since = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - since >= quiet) {
            return true;
        }
    }
    return false;
}

}  // namespace xui
