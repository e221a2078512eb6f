// Linux system calls of the link. termios2 (asm/termbits.h) is used instead of <termios.h> so
// that any baud rate can be set, not only the B-constants; the two headers cannot be mixed.
#include <asm/termbits.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>

#include "serial_port.h"

namespace korvex::os {
namespace {

constexpr int kConventionBlock = 32;

bool IsCharDevice(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// Ours, and nobody else can write to it.
bool IsTrustedFolder(const std::string& dir) {
    struct stat st {};
    return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

PortLinkFolder CurrentLinkFolder() {
    return ChoosePortLinkFolder(std::getenv("KORVEX_PORT_DIR"), std::getenv("XDG_RUNTIME_DIR"),
                                geteuid());
}

bool LinkFolderUsable(const PortLinkFolder& folder) {
    return !folder.mustBeOwned || IsTrustedFolder(folder.path);
}

std::string ConventionPath(int port) {
    if (port < 1 || port > 3 * kConventionBlock) return {};
    static const char* const kFamilies[] = {"/dev/ttyS", "/dev/ttyUSB", "/dev/ttyACM"};
    const int index = port - 1;
    return kFamilies[index / kConventionBlock] + std::to_string(index % kConventionBlock);
}

// /dev/ttyS nodes exist whether or not a UART is behind them; the kernel reports type 0 for none.
bool IsRealSerialPort(const std::string& path) {
    if (!IsCharDevice(path)) return false;
    const std::string name = path.substr(path.rfind('/') + 1);
    if (name.rfind("ttyS", 0) != 0) return true;
    std::ifstream type("/sys/class/tty/" + name + "/type");
    int uart = 0;
    return (type >> uart) && uart != 0;
}

}  // namespace

PortLinkFolder ChoosePortLinkFolder(const char* portDir, const char* runtimeDir, unsigned uid) {
    if (portDir != nullptr && *portDir != '\0') return {portDir, false};
    if (runtimeDir != nullptr && *runtimeDir != '\0')
        return {std::string(runtimeDir) + "/korvex-ports", false};
    return {"/tmp/korvex-ports-" + std::to_string(uid), true};
}

std::string PortLinkDirectory() { return CurrentLinkFolder().path; }

int PortOfLinkName(const char* name) {
    if (name[0] != 'C' || name[1] != 'O' || name[2] != 'M' || name[3] < '1' || name[3] > '9')
        return 0;
    long n = 0;
    for (const char* p = name + 3; *p; ++p) {
        if (*p < '0' || *p > '9') return 0;
        n = n * 10 + (*p - '0');
        if (n > 99999) return 0;
    }
    return static_cast<int>(n);
}

std::string PortDevicePath(int port) {
    const PortLinkFolder folder = CurrentLinkFolder();
    if (port >= 1 && LinkFolderUsable(folder)) {
        const std::string link = folder.path + "/COM" + std::to_string(port);
        // A link that is there decides, even a broken one: falling through to the convention
        // would open some other port.
        struct stat st {};
        if (lstat(link.c_str(), &st) == 0) return IsCharDevice(link) ? link : std::string();
    }
    return ConventionPath(port);
}

std::vector<int> ListPorts() {
    std::set<int> ports;
    // Numbers whose link is broken: they cannot be opened, so their convention device is not
    // offered either.
    std::set<int> broken;
    const PortLinkFolder folder = CurrentLinkFolder();
    if (LinkFolderUsable(folder)) {
        const std::string& dir = folder.path;
        if (DIR* d = opendir(dir.c_str())) {
            while (const dirent* entry = readdir(d)) {
                const int n = PortOfLinkName(entry->d_name);
                if (n <= 0) continue;
                (IsCharDevice(dir + "/" + entry->d_name) ? ports : broken).insert(n);
            }
            closedir(d);
        }
    }
    for (int port = 1; port <= 3 * kConventionBlock; ++port) {
        if (!broken.count(port) && IsRealSerialPort(ConventionPath(port))) ports.insert(port);
    }
    return {ports.begin(), ports.end()};
}

Handle OpenPort(const std::string& path) {
    if (path.empty()) return kInvalidHandle;
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return kInvalidHandle;
    // TIOCEXCL keeps other users out but not root; the lock covers every process of ours.
    if (!isatty(fd) || ioctl(fd, TIOCEXCL) != 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return kInvalidHandle;
    }
    return fd;
}

void ClosePort(Handle h) {
    if (h < 0) return;
    ioctl(h, TIOCNXCL);
    close(h);
}

void PurgePort(Handle h) { ioctl(h, TCFLSH, TCIOFLUSH); }

bool ConfigurePort(Handle h, uint32_t baud) {
    if (baud == 0) return false;
    struct termios2 tio {};
    if (ioctl(h, TCGETS2, &tio) != 0) return false;
    tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= CS8 | CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = baud;
    tio.c_ospeed = baud;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    // No read-back check: USB serial drivers report the rate they achieved, which may differ
    // from the one asked for (921600 may read back as 923077) while the line works.
    return ioctl(h, TCSETS2, &tio) == 0;
}

int ReadPort(Handle h, uint8_t* buffer, int length, Handle wake, int timeoutMs) {
    pollfd fds[2] = {{h, POLLIN, 0}, {wake, POLLIN, 0}};
    const int ready = poll(fds, wake >= 0 ? 2 : 1, timeoutMs);
    if (ready < 0) return errno == EINTR ? 0 : -1;
    if (ready == 0 || (fds[1].revents & POLLIN)) return 0;
    if (fds[0].revents & POLLIN) {
        const ssize_t n = read(h, buffer, static_cast<size_t>(length));
        if (n > 0) return static_cast<int>(n);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
        return -1;
    }
    return -1;  // POLLHUP, POLLERR or POLLNVAL: the device is gone or broken
}

int WritePort(Handle h, const uint8_t* bytes, int length, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int written = 0;
    while (written < length) {
        const ssize_t n = write(h, bytes + written, static_cast<size_t>(length - written));
        if (n > 0) {
            written += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) break;
        int wait = -1;
        if (timeoutMs >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) break;
            wait = static_cast<int>(left.count());
        }
        pollfd fd{h, POLLOUT, 0};
        const int ready = poll(&fd, 1, wait);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (fd.revents & (POLLERR | POLLHUP | POLLNVAL))) break;
    }
    return written;
}

Handle CreateWake() { return eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

void SignalWake(Handle wake) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wake, &one, sizeof one);
}

void ClearWake(Handle wake) {
    uint64_t value = 0;
    [[maybe_unused]] ssize_t n = read(wake, &value, sizeof value);
}

void CloseWake(Handle wake) {
    if (wake >= 0) close(wake);
}

bool WaitWake(Handle wake, int timeoutMs) {
    pollfd fd{wake, POLLIN, 0};
    return poll(&fd, 1, timeoutMs) > 0;
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace korvex::os
