#pragma once
// A private virtual X server for one test, so tests that move the pointer and press keys do not
// disturb one another when they run in parallel. Picks a free display number itself.
#include <string>
#include <sys/types.h>

namespace xui {

class XvfbServer {
public:
    XvfbServer(int width = 1280, int height = 1024);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool Running() const { return pid_ > 0 && !display_.empty(); }
    const std::string& Display() const { return display_; }  // e.g. ":57"
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace xui
