#include "serial/SerialDevice.h"

#include "serial/ComName.h"

#include <cerrno>
#include <cstring>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace dvr::serial {
namespace {

speed_t SpeedCode(int baud) {
    switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return B0;
    }
}

int SpeedValue(speed_t code) {
    static const int rates[] = {50, 75, 110, 134, 150, 200, 300, 600, 1200, 1800, 2400, 4800,
                                9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};
    for (int r : rates)
        if (SpeedCode(r) == code) return r;
    return 0;
}

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

SerialDevice::~SerialDevice() { Close(); }

bool SerialDevice::Open(const std::string& comName) {
    std::string path;
    if (!ResolveComName(comName, path)) {
        Close();
        return Fail("not a port name");
    }
    return OpenPath(path);
}

bool SerialDevice::Fail(const std::string& why) {
    m_openFailure = why;
    return false;
}

bool SerialDevice::OpenPath(const std::string& path) {
    Close();
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        return Fail(err == ENOENT || err == ENXIO || err == ENODEV ? "no such device (" + path + ")"
                                                                    : std::strerror(err) + (" (" + path + ")"));
    }
    // Never write into something that is not a terminal, and never share a port.
    if (!::isatty(fd)) {
        ::close(fd);
        return Fail("not a serial port (" + path + ")");
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return Fail("in use by another program or part of the station (" + path + ")");
    }
    m_fd = fd;
    m_openFailure.clear();
    return true;
}

void SerialDevice::Close() {
    if (m_fd < 0) return;
    // tcdrain may wait for ever on a stuck line: give the queue its transmission time and a
    // little more, then close whatever is left.
    int queued = 0;
    if (::ioctl(m_fd, TIOCOUTQ, &queued) == 0 && queued > 0) {
        int baud = m_baudRate > 0 ? m_baudRate : 9600;
        auto deadline = Clock::now() + std::chrono::milliseconds(queued * 11 * 1000 / baud + 100);
        while (Clock::now() < deadline && ::ioctl(m_fd, TIOCOUTQ, &queued) == 0 && queued > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

bool SerialDevice::SetLine(const LineSettings& line) {
    if (m_fd < 0) return false;
    speed_t speed = SpeedCode(line.baudRate);
    if (speed == B0) return false;
    termios tio{};
    if (::tcgetattr(m_fd, &tio) != 0) return false;
    // Raw binary: a tty's cooked defaults would turn 0A into 0D 0A, swallow 11/13 as XON/XOFF
    // and hold replies until a newline.
    ::cfmakeraw(&tio);
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | PARMRK | ISTRIP);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    tio.c_cflag |= CREAD | CLOCAL;
    switch (line.byteSize) {
    case 5: tio.c_cflag |= CS5; break;
    case 6: tio.c_cflag |= CS6; break;
    case 7: tio.c_cflag |= CS7; break;
    case 8: tio.c_cflag |= CS8; break;
    default: return false;
    }
    switch (line.parity) {
    case 0: break;
    case 1: tio.c_cflag |= PARENB | PARODD; break;
    case 2: tio.c_cflag |= PARENB; break;
    case 3: tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 4: tio.c_cflag |= PARENB | CMSPAR; break;
    default: return false;
    }
    switch (line.stopBits) {
    case 0: break;
    case 1:  // one and a half: the nearest a termios line has is two
    case 2: tio.c_cflag |= CSTOPB; break;
    default: return false;
    }
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0) return false;
    if (::tcsetattr(m_fd, TCSANOW, &tio) != 0) return false;
    m_baudRate = line.baudRate;
    return true;
}

bool SerialDevice::GetLine(LineSettings& line) const {
    termios tio{};
    if (m_fd < 0 || ::tcgetattr(m_fd, &tio) != 0) return false;
    line.baudRate = SpeedValue(::cfgetospeed(&tio));
    switch (tio.c_cflag & CSIZE) {
    case CS5: line.byteSize = 5; break;
    case CS6: line.byteSize = 6; break;
    case CS7: line.byteSize = 7; break;
    default: line.byteSize = 8; break;
    }
    if (!(tio.c_cflag & PARENB)) line.parity = 0;
    else if (tio.c_cflag & CMSPAR) line.parity = (tio.c_cflag & PARODD) ? 3 : 4;
    else line.parity = (tio.c_cflag & PARODD) ? 1 : 2;
    line.stopBits = (tio.c_cflag & CSTOPB) ? 2 : 0;
    return true;
}

int SerialDevice::Write(const uint8_t* data, int length, int timeoutMs) {
    if (m_fd < 0 || !data || length <= 0) return 0;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    int done = 0;
    while (done < length) {
        ssize_t n = ::write(m_fd, data + done, static_cast<size_t>(length - done));
        if (n > 0) {
            done += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) break;
        int left = RemainingMs(deadline);
        if (left <= 0) break;
        pollfd p{m_fd, POLLOUT, 0};
        if (::poll(&p, 1, left) <= 0 || (p.revents & (POLLERR | POLLNVAL))) break;
    }
    return done;
}

int SerialDevice::Read(uint8_t* buffer, int maxBytes, int waitMs) {
    if (m_fd < 0 || !buffer || maxBytes <= 0) return 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        ssize_t n = ::read(m_fd, buffer, static_cast<size_t>(maxBytes));
        if (n > 0) return static_cast<int>(n);
        if (n < 0 && errno == EINTR) continue;
        if (attempt == 1 || waitMs <= 0 || (n < 0 && errno != EAGAIN)) break;
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0 || !(p.revents & POLLIN)) break;
    }
    return 0;
}

int SerialDevice::BytesWaiting() const {
    int count = 0;
    if (m_fd < 0 || ::ioctl(m_fd, FIONREAD, &count) != 0) return 0;
    return count;
}

void SerialDevice::Purge(bool input, bool output) {
    if (m_fd < 0 || (!input && !output)) return;
    ::tcflush(m_fd, input && output ? TCIOFLUSH : (input ? TCIFLUSH : TCOFLUSH));
}

SerialDevice::WaitResult SerialDevice::WaitReadable(int wakeFd, int timeoutMs) const {
    if (m_fd < 0) return WaitResult::Error;
    pollfd p[2] = {{m_fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    int r = ::poll(p, wakeFd >= 0 ? 2 : 1, timeoutMs);
    if (r < 0) return errno == EINTR ? WaitResult::TimedOut : WaitResult::Error;
    if (wakeFd >= 0 && (p[1].revents & POLLIN)) return WaitResult::Woken;
    if (r == 0) return WaitResult::TimedOut;
    // A hung-up line reports POLLIN as well, with nothing to read: the hang-up decides.
    if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return WaitResult::Error;
    if (p[0].revents & POLLIN) return WaitResult::Readable;
    return WaitResult::Error;
}

}  // namespace dvr::serial
