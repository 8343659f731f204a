#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A pseudo-terminal standing in for a COM port: the slave is linked as "COMn" in a temporary
// DVR_SERIAL_DIR; the test reads and writes the master. One slave descriptor stays open so the
// line is never hung up between the program's opens and closes.
class PtyPort {
public:
    explicit PtyPort(int comNumber);
    ~PtyPort();
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    static const std::string& Dir();  // the shared DVR_SERIAL_DIR of the test program
    int Number() const { return m_number; }
    std::string ComName() const { return "COM" + std::to_string(m_number); }
    int SlaveFd() const { return m_keepSlave; }

    // Everything the program wrote so far (waits up to waitMs for the first byte).
    std::vector<uint8_t> ReadAll(int waitMs = 200);
    void Send(const std::vector<uint8_t>& bytes);

private:
    int m_number;
    int m_master = -1;
    int m_keepSlave = -1;
    std::string m_link;
};
