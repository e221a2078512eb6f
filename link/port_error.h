#pragma once

// Why a port could not be opened or written, and the text that tells the user what to do about
// it. Plain data and pure functions: the OS layer gathers the facts, these only judge and word
// them.

#include <string>

namespace korvex {

enum class PortFault {
    kNone,
    kNoPortChosen,     // port number 0: nothing was chosen yet
    kNoSuchPort,       // the number names no link and no device of the COM convention
    kDeviceGone,       // the device node, or what a COM link leads to, is not there (unplugged)
    kNotSerial,        // there is something, but not a serial device
    kNoPermission,     // the device exists and the user may not open it
    kBusy,             // another process holds the port
    kBadBaud,          // a baud rate of 0 or less
    kSettingsRefused,  // the driver refused the line settings
    kNotOpen,          // a write while the port was closed
    kWriteTimeout,     // the device took no bytes within the write's time-out
    kBadBitRate,       // a CAN bit rate the adapter's protocol has no setting for
    kCommandRefused,   // the adapter refused a command: command says which
    kNoAnswer,         // the device answered neither kind of adapter's question
    kOther,            // anything else; the system's own text says what
};

struct PortError {
    PortFault fault = PortFault::kNone;
    int systemError = 0;     // errno, 0 when the fault was found without a failing call
    std::string systemText;  // the system's text for systemError
    int port = 0;            // the COM number
    std::string device;      // the device path, or the COM link when that is what is wrong
    std::string linkTarget;  // where a COM link leads when the link is what is wrong
    int baud = 0;            // the baud rate asked for (kBadBitRate: the CAN bit rate)
    std::string command;     // kCommandRefused: the command, as the adapter's protocol spells it
    // kNoPermission: the group that owns the device ("dialout"), and whether the user is already
    // listed in it, so that only a new login is missing.
    std::string group;
    bool groupOwnedByRoot = false;
    bool userListedInGroup = false;
    // kBusy: the process holding the port, when it can be found (0 when not).
    int holderPid = 0;
    std::string holderName;
};

// The fault an errno from opening a device or locking it stands for.
PortFault ClassifyOpenErrno(int error);
// The fault an errno from a write stands for; ETIMEDOUT stands for a write that ran out of time.
PortFault ClassifyWriteErrno(int error);

// One line in Chinese that names the cause and the remedy, shown under the open or send message;
// empty for kNone.
std::string DescribePortError(const PortError& error);

}  // namespace korvex
