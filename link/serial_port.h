#pragma once

// The operating-system side of the link: every system call the link makes lives behind these
// functions, so RT_COM knows nothing of termios or file descriptors beyond an opaque handle.

#include <cstdint>
#include <string>
#include <vector>

#include "port_error.h"

namespace korvex::os {

using Handle = int;
inline constexpr Handle kInvalidHandle = -1;

// Folder of the COM<n> links: $KORVEX_PORT_DIR, else $XDG_RUNTIME_DIR/korvex-ports,
// else /tmp/korvex-ports-<uid>.
std::string PortLinkDirectory();

struct PortLinkFolder {
    std::string path;
    // A folder named through the environment is the user's choice; the shared /tmp fallback is
    // used only when it is ours and nobody else can write to it.
    bool mustBeOwned = false;
};
// The choice behind PortLinkDirectory, from the two variables' values (null when unset). An
// empty value counts as unset.
PortLinkFolder ChoosePortLinkFolder(const char* portDir, const char* runtimeDir, unsigned uid);

// n for a link named COM<n> (decimal, no leading zeros); 0 for any other name.
int PortOfLinkName(const char* name);

// Device behind COM<port>: its link when one exists, else the Wine-style convention
// (COM1-32 ttyS0-31, COM33-64 ttyUSB0-31, COM65-96 ttyACM0-31). Empty when there is none,
// and when the link leads to no character device.
std::string PortDevicePath(int port);

// What COM<port> stands for, for a list to show: the device (a link's target), and the USB
// product name where the system knows it.
struct PortDevice {
    std::string device;   // empty when the number has none
    std::string product;  // empty when unknown
    bool linked = false;  // a COM link in the port link folder leads to it
};
PortDevice DescribePort(int port);
// The USB product name of the tty ttyName ("ttyUSB0") with device number devMajor:devMinor:
// the product file of its USB device under sysRoot (/sys), else the udev database in
// udevDataDir (/run/udev/data). Empty when neither knows one.
std::string UsbProductName(const std::string& ttyName, unsigned devMajor, unsigned devMinor,
                           const std::string& sysRoot = "/sys",
                           const std::string& udevDataDir = "/run/udev/data");

// The numbers of the linked ports and of the convention's devices that are real serial ports,
// ascending, each once.
std::vector<int> ListPorts();

// Opens the device for exclusive non-blocking read/write, no controlling terminal. On failure
// error receives the errno: EWOULDBLOCK when another program of ours holds the port, EBUSY when
// another process has it open (found as FindPortHolder finds it), ENOTTY when
// the device is not a terminal, ENOENT for an empty path.
Handle OpenPort(const std::string& path, int* error = nullptr);
// Why COM<port> at path (PortDevicePath's answer, maybe empty) did not open with error: the
// facts around it, such as the group that owns the device, the process that holds it, or where
// a broken COM link leads.
PortError ExplainOpenFailure(int port, const std::string& path, int error);
// A write to the open port h that failed with error (ETIMEDOUT: it ran out of time).
PortError ExplainWriteFailure(Handle h, int error);
// The system's text for an errno.
std::string SystemText(int error);

struct PortHolder {
    int pid = 0;  // 0 when nobody was found
    std::string name;
};
// Another process that holds device open, found in this order: the lock a program of ours
// takes (in /proc/locks), a UUCP lock file LCK..<name> in one of lockDirs, then the open files
// of the processes we may look into (/proc/<pid>/fd), the device itself whatever path opened
// it. A process that also holds the master side of the same pseudo-terminal plays the device
// and is not counted.
PortHolder FindPortHolder(const std::string& device, const std::vector<std::string>& lockDirs);
inline const std::vector<std::string> kLockDirs = {"/run/lock", "/var/lock"};
void ClosePort(Handle h);
// Drops pending input and output.
void PurgePort(Handle h);
// Raw mode, 8 data bits, no parity, one stop bit, any baud rate the driver takes. False only
// when the driver refuses the settings.
bool ConfigurePort(Handle h, uint32_t baud);

// Waits until bytes arrive or wake is signalled, up to timeoutMs (-1: no limit), and reads at most
// length bytes. Returns the count, 0 when woken or timed out, -1 when the port failed.
int ReadPort(Handle h, uint8_t* buffer, int length, Handle wake, int timeoutMs);
// Writes all bytes unless timeoutMs (-1: no limit) runs out first; returns the count written.
// When it falls short, error receives the errno, or ETIMEDOUT when the time ran out.
int WritePort(Handle h, const uint8_t* bytes, int length, int timeoutMs, int* error = nullptr);

// A wake-up for a thread blocked in ReadPort or WaitWake. It stays signalled until cleared.
Handle CreateWake();
void SignalWake(Handle wake);
void ClearWake(Handle wake);
void CloseWake(Handle wake);
// True when woken within timeoutMs.
bool WaitWake(Handle wake, int timeoutMs);

void SleepMs(int ms);

}  // namespace korvex::os
