/*
 * Checks how port names are parsed and resolved, then drives SerialDevice against pseudo-terminals
 * instead of hardware. A device test builds a PtyPort before it opens the device, because the
 * constructor creates the link and, on first use, sets DVR_SERIAL_DIR. Bytes and settings are then
 * compared from the other side of the pair. The variable is set only once per process, so the test
 * that changes it has to put it back.
 */
#include "PtyPort.h"
#include "serial/ComName.h"
#include "serial/SerialDevice.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

using dvr::serial::LineSettings;
using dvr::serial::SerialDevice;

// 0 marks a refusal, so COM0 cannot be told from a malformed name. Lower case, a leading zero,
// trailing letters and a path prefix are all refused.
TEST(ComName, ParsesBothFormsAndRefusesOthers) {
    struct Case { const char* name; int port; } cases[] = {
        {"COM1", 1}, {"COM12", 12}, {"\\\\.\\COM3", 3}, {"COM1024", 1024},
        {"COM0", 0}, {"COM", 0}, {"com1", 0}, {"COM1x", 0}, {"COM01", 0}, {"../COM1", 0}, {"", 0}};
    for (const auto& c : cases) EXPECT_EQ(dvr::serial::ParseComName(c.name), c.port) << c.name;
}

TEST(ComName, ResolvesInSerialDirOrTtyS) {
    const char* saved = std::getenv("DVR_SERIAL_DIR");
    // Copied, because the pointer from getenv may no longer be valid once the environment changes.
    std::string keep = saved ? saved : "";
    ::unsetenv("DVR_SERIAL_DIR");
    // COM numbers start at 1 and ttyS numbers at 0, hence the shift by one.
    EXPECT_EQ(dvr::serial::ComDevicePath(1), "/dev/ttyS0");
    ::setenv("DVR_SERIAL_DIR", "/tmp/x", 1);
    std::string path;
    ASSERT_TRUE(dvr::serial::ResolveComName("\\\\.\\COM4", path));
    EXPECT_EQ(path, "/tmp/x/COM4");
    if (saved) ::setenv("DVR_SERIAL_DIR", keep.c_str(), 1); else ::unsetenv("DVR_SERIAL_DIR");
}

TEST(SerialDevice, RawLineCarriesEveryByteValue) {
    PtyPort pty(1);
    SerialDevice dev;
    ASSERT_TRUE(dev.Open(pty.ComName()));
    ASSERT_TRUE(dev.SetLine({9600, 8, 0, 0}));
    std::vector<uint8_t> all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<uint8_t>(i));
    EXPECT_EQ(dev.Write(all.data(), 256, 1000), 256);
    EXPECT_EQ(pty.ReadAll(), all);  // no 0A -> 0D 0A, no XON/XOFF swallowed

    // CR, XON, XOFF, LF and Ctrl-C: a line that is not raw would translate, swallow or act on
    // these.
    pty.Send({0x0D, 0x11, 0x13, 0x0A, 0x03});
    uint8_t buf[16] = {};
    int n = dev.Read(buf, 16, 200);
    ASSERT_EQ(n, 5);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 5), (std::vector<uint8_t>{0x0D, 0x11, 0x13, 0x0A, 0x03}));
}

TEST(SerialDevice, LineSettingsReachTheDevice) {
    PtyPort pty(2);
    // Each refused row changes one field of a setting that is otherwise accepted: 1234, 9, 5 and
    // 3.
    struct Case { LineSettings in; bool ok; } cases[] = {
        {{2400, 8, 0, 0}, true}, {{4800, 7, 2, 2}, true}, {{19200, 8, 1, 0}, true},
        {{9600, 8, 3, 0}, true}, {{9600, 8, 4, 1}, true},
        {{1234, 8, 0, 0}, false}, {{9600, 9, 0, 0}, false}, {{9600, 8, 5, 0}, false}, {{9600, 8, 0, 3}, false}};
    SerialDevice dev;
    ASSERT_TRUE(dev.Open(pty.ComName()));
    for (const auto& c : cases) {
        EXPECT_EQ(dev.SetLine(c.in), c.ok) << c.in.baudRate << " " << c.in.parity;
        if (!c.ok) continue;
        termios tio{};
        // Terminal settings belong to the terminal and not to a descriptor, so the port's own
        // slave descriptor shows what SetLine changed.
        ASSERT_EQ(::tcgetattr(pty.SlaveFd(), &tio), 0);  // seen from outside the program
        LineSettings got;
        ASSERT_TRUE(dev.GetLine(got));
        EXPECT_EQ(got.baudRate, c.in.baudRate);
        // A pseudo-terminal keeps the speed but normalises size, parity and stop bits itself.
        EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO));
        EXPECT_FALSE(tio.c_iflag & (IXON | ICRNL));
        EXPECT_FALSE(tio.c_oflag & OPOST);
        EXPECT_FALSE(tio.c_cflag & CRTSCTS);
    }
}

TEST(SerialDevice, OpenFailures) {
    PtyPort pty(3);
    SerialDevice first, second;
    ASSERT_TRUE(first.Open(pty.ComName()));
    EXPECT_FALSE(second.Open(pty.ComName())) << "a port is never shared";
    // rfind with position 0 is a prefix test; the text after the prefix may vary.
    EXPECT_EQ(second.OpenFailure().rfind("in use by another program", 0), 0u) << second.OpenFailure();
    first.Close();
    EXPECT_TRUE(second.Open("\\\\.\\" + pty.ComName())) << "free again after close";
    second.Close();

    SerialDevice dev;
    EXPECT_FALSE(dev.Open("COM99"));  // no such link
    EXPECT_EQ(dev.OpenFailure(), "no such device (" + PtyPort::Dir() + "/COM99)");
    EXPECT_FALSE(dev.Open("LPT1"));
    EXPECT_EQ(dev.OpenFailure(), "not a port name");
    std::string plain = PtyPort::Dir() + "/COM98";
    // The file sits where COM98 resolves, so the open gets past the missing-device case and fails
    // on the file's type.
    int fd = ::open(plain.c_str(), O_CREAT | O_WRONLY, 0600);
    ::close(fd);
    EXPECT_FALSE(dev.Open("COM98")) << "a plain file is not a port";
    EXPECT_EQ(dev.OpenFailure(), "not a serial port (" + plain + ")");
    ::unlink(plain.c_str());
    // After failed opens the device still counts as closed, and writing to it gives 0 bytes.
    EXPECT_FALSE(dev.IsOpen());
    EXPECT_EQ(dev.Write(reinterpret_cast<const uint8_t*>("x"), 1, 10), 0);
}

TEST(SerialDevice, WaitReadableWakesOnDataOrWakeFd) {
    PtyPort pty(4);
    SerialDevice dev;
    ASSERT_TRUE(dev.Open(pty.ComName()));
    int pipes[2];
    ASSERT_EQ(::pipe(pipes), 0);
    // The byte is in the pipe before the wait starts, so the 5000 ms is only an upper bound.
    ASSERT_EQ(::write(pipes[1], "w", 1), 1);
    EXPECT_EQ(dev.WaitReadable(pipes[0], 5000), SerialDevice::WaitResult::Woken);
    char c;
    // The wake byte must be drained, or the pipe would still be readable during the next wait.
    ASSERT_EQ(::read(pipes[0], &c, 1), 1);
    pty.Send({0x42});
    EXPECT_EQ(dev.WaitReadable(pipes[0], 5000), SerialDevice::WaitResult::Readable);
    EXPECT_EQ(dev.BytesWaiting(), 1);
    // With these arguments the received byte is discarded unread, taking the count from 1 to 0.
    dev.Purge(true, false);
    EXPECT_EQ(dev.BytesWaiting(), 0);
    ::close(pipes[0]);
    ::close(pipes[1]);
}

// A line whose other end went away (an unplugged adapter, a closed pseudo-terminal) polls
// readable for ever with nothing to read: the wait says it is gone instead of returning at once.
TEST(SerialDevice, AHungUpLineIsAnErrorNotInput) {
    SerialDevice dev;
    {
        PtyPort pty(7);
        ASSERT_TRUE(dev.Open(pty.ComName()));
        // While the port lives, a silent line just times out. No wake descriptor is passed here.
        EXPECT_EQ(dev.WaitReadable(-1, 50), SerialDevice::WaitResult::TimedOut);
    }
    // Leaving the block closed the master, which hangs up the slave that the device still has
    // open.
    EXPECT_EQ(dev.WaitReadable(-1, 5000), SerialDevice::WaitResult::Error);
    EXPECT_EQ(dev.BytesWaiting(), 0);
}
