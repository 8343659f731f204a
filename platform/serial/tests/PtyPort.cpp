/*
 * Creates a pseudo-terminal for each port number and publishes its slave side as a symlink in a
 * temporary folder that DVR_SERIAL_DIR points at, so code that resolves port names through that
 * variable opens the slave. The first Dir() call, made by the first constructor at the latest,
 * creates the folder and sets the variable. From then on Send writes to the master and ReadAll
 * drains what was written to the slave.
 */
#include "PtyPort.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The folder of port links for this test process; it goes when the process ends.
struct LinkFolder {
    std::string path;
    pid_t owner = ::getpid();  // a forked child that exits leaves the folder to its parent
    LinkFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "dvr-serial-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        path = pattern;
        ::setenv("DVR_SERIAL_DIR", path.c_str(), 1);
    }
    ~LinkFolder() {
        if (::getpid() != owner) return;
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

const std::string& PtyPort::Dir() {
    static const LinkFolder folder;
    return folder.path;
}

PtyPort::PtyPort(int comNumber) : m_number(comNumber) {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        throw std::runtime_error("posix_openpt");
    std::string slave = ::ptsname(m_master);
    m_keepSlave = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_keepSlave < 0) throw std::runtime_error("open slave");
    termios tio{};
    ::tcgetattr(m_keepSlave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(m_keepSlave, TCSANOW, &tio);
    // An earlier link with this number is removed first, because symlink fails on an existing
    // name.
    m_link = Dir() + "/" + ComName();
    ::unlink(m_link.c_str());
    if (::symlink(slave.c_str(), m_link.c_str()) != 0) throw std::runtime_error("symlink");
}

PtyPort::~PtyPort() {
    ::unlink(m_link.c_str());
    if (m_keepSlave >= 0) ::close(m_keepSlave);
    if (m_master >= 0) ::close(m_master);
}

// Returns at the first quiet gap, so a pause of over 20 ms inside a burst splits it across two
// calls. Empty means nothing came within waitMs.
std::vector<uint8_t> PtyPort::ReadAll(int waitMs) {
    std::vector<uint8_t> out;
    int wait = waitMs;
    for (;;) {
        pollfd p{m_master, POLLIN, 0};
        if (::poll(&p, 1, wait) <= 0 || !(p.revents & POLLIN)) break;
        uint8_t buf[256];
        ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n <= 0) break;
        out.insert(out.end(), buf, buf + n);
        wait = 20;  // the rest of a burst follows at once
    }
    return out;
}

void PtyPort::Send(const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (n <= 0) throw std::runtime_error("pty write");
        done += static_cast<size_t>(n);
    }
}
