#include "xui/XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace xui {

namespace {

// Reads the display number the server writes once it accepts connections. The number and its
// line end come apart; a number without its line end is no answer (the server died between).
std::string ReadDisplayNumber(int fd)
{
    std::string number;
    pollfd p{fd, POLLIN, 0};
    for (;;) {
        const int ready = poll(&p, 1, 20000);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return {};
        char ch;
        const ssize_t got = read(fd, &ch, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != 1)
            return {};
        if (ch == '\n')
            return number;
        number += ch;
    }
}

}  // namespace

XvfbServer::XvfbServer(int width, int height) {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::string fd = std::to_string(fds[1]);
    pid_ = fork();
    if (pid_ == 0) {
        close(fds[0]);
        // Ends with the test even when the test is killed, and keeps the test's output pipes free.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        // -noreset: a server that resets when its last client leaves drops a client connecting at
        // that moment, which a test sees as a display that refuses it.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
               "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        return;
    }
    const std::string number = ReadDisplayNumber(fds[0]);
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
}

XvfbServer::~XvfbServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status;
        waitpid(pid_, &status, 0);
    }
}

}  // namespace xui
