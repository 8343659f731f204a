#pragma once
// Reads the control map a program writes when DVR_UI_MAP names a file: one line per shown
// window with its name, id, label, class, screen rectangle and top-level title.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace xui {

struct Control {
    std::string name;
    int id = 0;
    std::string label;
    std::string cls;
    int x = 0, y = 0, w = 0, h = 0;
    std::string top;  // title of the top-level window that holds it
    int CentreX() const { return x + w / 2; }
    int CentreY() const { return y + h / 2; }
};

class UiMap {
public:
    static UiMap Load(const std::string& path);
    static UiMap Parse(const std::string& text);

    // First control whose name equals the key, else the first whose label does.
    const Control* Find(const std::string& nameOrLabel) const;
    // The same, limited to controls of the top-level window with this title.
    const Control* FindIn(const std::string& topTitle, const std::string& nameOrLabel) const;
    const Control* FindId(int id) const;
    const std::vector<Control>& Controls() const { return controls_; }
    bool HasTop(const std::string& topTitle) const;

private:
    std::vector<Control> controls_;
};

// Polls the map file until the control is shown (by name, then label), or the time-out passes.
std::optional<Control> WaitForControl(const std::string& path, const std::string& key,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(20));
// Polls until the map holds a top-level window with that title (present = true) or none (false).
bool WaitForTop(const std::string& path, const std::string& topTitle, bool present = true,
                std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Polls until the map has held still for `quiet` (the program has finished showing and laying out
// its windows: it rewrites the map within 200 ms of a change), or the time-out passes.
bool WaitForMapToSettle(const std::string& path, std::chrono::milliseconds quiet = std::chrono::milliseconds(800),
                        std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace xui
