#pragma once

#include <cstdint>
#include <string>

namespace korvex::tools {

// A pseudo-terminal pair standing in for a serial port. The program under test opens the slave
// side through a COM<n> link; whoever plays the adapter reads and writes the master side.
class PseudoTerminal {
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool ok() const { return master_ >= 0; }
    // Non-blocking master side.
    int MasterFd() const { return master_; }
    const std::string& SlavePath() const { return slavePath_; }

    // Links COM<port> to the slave in the port link folder (made 0700 if missing).
    // port 0 takes the lowest free number. Returns the number taken, or 0 on failure.
    int LinkAs(int port = 0);
    int LinkedPort() const { return port_; }
    void Unlink();

    // The baud rate last set on the slave side (the master sees the slave's line settings).
    uint32_t BaudRate() const;
    // Sets the slave's line to raw at this rate; used once at start so nothing is echoed.
    bool SetBaudRate(uint32_t baud);

private:
    int master_ = -1;
    // Held open so the pair survives the program closing and reopening the port.
    int slave_ = -1;
    std::string slavePath_;
    std::string linkPath_;
    int port_ = 0;
};

// Lowest COM number that is neither linked nor a real serial port here.
int FreeComPort();

// Removes the COM<n> links of the port link folder that lead to no character device, as an
// emulator that was killed leaves its link to a pseudo-terminal that is gone.
void RemoveDeadLinks();

}  // namespace korvex::tools
