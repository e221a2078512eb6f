// Linux system calls of the link. termios2 (asm/termbits.h) is used instead of <termios.h> so
// that any baud rate can be set, not only the B-constants; the two headers cannot be mixed.
#include <asm/termbits.h>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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

std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

// COM<port> has no device: a link that leads nowhere or to something else, or no link and a
// number beyond the convention.
PortError ExplainMissingDevice(int port) {
    PortError e;
    e.port = port;
    e.fault = PortFault::kNoSuchPort;
    const PortLinkFolder folder = CurrentLinkFolder();
    if (!LinkFolderUsable(folder)) return e;
    const std::string link = folder.path + "/COM" + std::to_string(port);
    struct stat st {};
    if (lstat(link.c_str(), &st) != 0) return e;
    char target[PATH_MAX] = {};
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    e.device = link;
    e.linkTarget = n > 0 ? std::string(target, static_cast<size_t>(n)) : link;
    if (stat(link.c_str(), &st) == 0) {
        e.fault = PortFault::kNotSerial;
    } else {
        e.fault = PortFault::kDeviceGone;
        e.systemError = errno;
        e.systemText = SystemText(errno);
    }
    return e;
}

bool ProcessHasGroup(gid_t gid) {
    if (getegid() == gid) return true;
    const int count = getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

// In the group database, which a new login reads; the running session keeps the groups it
// started with.
bool UserListedInGroup(gid_t gid) {
    struct passwd pw {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(geteuid(), &pw, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    if (getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<size_t>(count));
        if (getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &count) < 0) return false;
    }
    return std::find(groups.begin(), groups.begin() + count, gid) != groups.begin() + count;
}

void AddGroupFacts(PortError* e) {
    struct stat st {};
    if (stat(e->device.c_str(), &st) != 0) return;
    // The session has the group already: the device's mode keeps the group out, and joining
    // would change nothing.
    if (ProcessHasGroup(st.st_gid)) return;
    struct group gr {};
    struct group* found = nullptr;
    std::vector<char> buffer(16384);
    if (getgrgid_r(st.st_gid, &gr, buffer.data(), buffer.size(), &found) != 0 || !found) return;
    e->group = gr.gr_name;
    e->groupOwnedByRoot = st.st_gid == 0;
    e->userListedInGroup = UserListedInGroup(st.st_gid);
}

bool ProcessAlive(int pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

// The flock that OpenPort takes, as /proc/locks lists it:
// "1: FLOCK  ADVISORY  WRITE 1234 00:1a:5 0 EOF" (device of the file system, then the inode).
int FlockHolder(const struct stat& device) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        char kind[16] = {};
        int pid = 0;
        unsigned devMajor = 0, devMinor = 0;
        unsigned long inode = 0;
        if (std::sscanf(line.c_str(), "%*d: %15s %*s %*s %d %x:%x:%lu", kind, &pid, &devMajor,
                        &devMinor, &inode) != 5)
            continue;  // also the "->" lines of waiters
        if (std::strcmp(kind, "FLOCK") == 0 && devMajor == major(device.st_dev) &&
            devMinor == minor(device.st_dev) && inode == device.st_ino && ProcessAlive(pid))
            return pid;
    }
    return 0;
}

// UUCP lock files, as serial terminal programs leave them: the owner's pid in ASCII.
int LockFileHolder(const std::string& device, const std::vector<std::string>& lockDirs) {
    const std::string name = device.substr(device.rfind('/') + 1);
    for (const std::string& dir : lockDirs) {
        std::ifstream file(dir + "/LCK.." + name);
        int pid = 0;
        if (file >> pid && ProcessAlive(pid)) return pid;
    }
    return 0;
}

constexpr unsigned kPtySlaveMajor = 136;  // UNIX98 slaves take majors 136-143
constexpr unsigned kPtySlaveMajors = 8;

// The pty index of a pseudo-terminal slave device, -1 for any other device.
long PtyIndex(dev_t rdev) {
    const unsigned block = major(rdev) - kPtySlaveMajor;
    return block < kPtySlaveMajors ? static_cast<long>(block * 256 + minor(rdev)) : -1;
}

// The master side of pty ptyIndex: whoever holds it plays the device behind the line, as the
// adapter emulator does, and is no rival for the port.
bool IsPtyMaster(const std::string& fdInfo, long ptyIndex) {
    std::ifstream info(fdInfo);
    std::string line;
    while (std::getline(info, line)) {
        long index = -1;
        if (std::sscanf(line.c_str(), "tty-index: %ld", &index) == 1) return index == ptyIndex;
    }
    return false;
}

// Another process with the device open, however it opened it. Processes of other users cannot
// be looked into; those are not found here.
int OpenFileHolder(dev_t rdev) {
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return 0;
    const long ptyIndex = PtyIndex(rdev);
    int holder = 0;
    const int self = getpid();
    while (const dirent* entry = readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0 || pid == self) continue;
        const std::string procDir = "/proc/" + std::to_string(pid);
        DIR* fds = opendir((procDir + "/fd").c_str());
        if (fds == nullptr) continue;
        bool holdsDevice = false;
        bool playsDevice = false;
        while (const dirent* fd = readdir(fds)) {
            if (fd->d_name[0] == '.') continue;
            // Only device nodes are looked at: a stat through a stuck network mount would hang.
            const std::string link = procDir + "/fd/" + fd->d_name;
            char target[PATH_MAX];
            const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            struct stat st {};
            if (n < 5 || std::strncmp(target, "/dev/", 5) != 0 || stat(link.c_str(), &st) != 0 ||
                !S_ISCHR(st.st_mode))
                continue;
            if (st.st_rdev == rdev) {
                holdsDevice = true;
            } else if (ptyIndex >= 0 && IsPtyMaster(procDir + "/fdinfo/" + fd->d_name, ptyIndex)) {
                playsDevice = true;
            }
        }
        closedir(fds);
        if (holdsDevice && !playsDevice) {
            holder = pid;
            break;
        }
    }
    closedir(proc);
    return holder;
}

std::string ProcessName(int pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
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

std::string UsbProductName(const std::string& ttyName, unsigned devMajor, unsigned devMinor,
                           const std::string& sysRoot, const std::string& udevDataDir) {
    // The tty's device is the USB serial port (ttyUSB) or the interface (ttyACM); the USB
    // device that carries the product name sits one or two folders above it.
    std::string dir = RealPath(sysRoot + "/class/tty/" + ttyName + "/device");
    for (int up = 0; up < 3 && IsDirectory(dir); ++up) {
        std::ifstream product(dir + "/product");
        std::string name;
        if (std::getline(product, name) && !name.empty()) return name;
        dir = dir.substr(0, dir.rfind('/'));
    }
    std::ifstream udev(udevDataDir + "/c" + std::to_string(devMajor) + ":" +
                       std::to_string(devMinor));
    std::string line;
    const std::string key = "E:ID_MODEL_FROM_DATABASE=";
    while (std::getline(udev, line)) {
        if (line.rfind(key, 0) == 0 && line.size() > key.size()) return line.substr(key.size());
    }
    return {};
}

PortDevice DescribePort(int port) {
    PortDevice described;
    const std::string path = PortDevicePath(port);
    if (path.empty()) return described;
    described.device = RealPath(path);
    described.linked = described.device != path;
    struct stat st {};
    if (stat(described.device.c_str(), &st) == 0) {
        described.product = UsbProductName(described.device.substr(described.device.rfind('/') + 1),
                                           major(st.st_rdev), minor(st.st_rdev));
    }
    return described;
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

Handle OpenPort(const std::string& path, int* error) {
    int ignored = 0;
    int& err = error != nullptr ? *error : ignored;
    err = 0;
    if (path.empty()) {
        err = ENOENT;
        return kInvalidHandle;
    }
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return kInvalidHandle;
    }
    // TIOCEXCL keeps later opens out, root's excepted; the lock covers every process of ours.
    // Neither sees a program that opened the device before us, so look for one.
    struct stat st {};
    if (!isatty(fd)) {
        err = ENOTTY;
    } else if (ioctl(fd, TIOCEXCL) != 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        err = errno;
    } else if (fstat(fd, &st) == 0 && OpenFileHolder(st.st_rdev) != 0) {
        err = EBUSY;
    }
    if (err != 0) {
        close(fd);
        return kInvalidHandle;
    }
    return fd;
}

std::string SystemText(int error) {
    char buffer[256];
    return strerror_r(error, buffer, sizeof buffer);
}

PortError ExplainOpenFailure(int port, const std::string& path, int error) {
    PortError e;
    e.port = port;
    if (port <= 0) {
        e.fault = PortFault::kNoPortChosen;
        return e;
    }
    if (path.empty()) return ExplainMissingDevice(port);
    e.fault = ClassifyOpenErrno(error);
    e.systemError = error;
    e.systemText = SystemText(error);
    e.device = RealPath(path);
    if (e.fault == PortFault::kNoPermission) {
        AddGroupFacts(&e);
    } else if (e.fault == PortFault::kBusy) {
        const PortHolder holder = FindPortHolder(e.device, kLockDirs);
        e.holderPid = holder.pid;
        e.holderName = holder.name;
    }
    return e;
}

PortError ExplainWriteFailure(Handle h, int error) {
    PortError e;
    e.fault = ClassifyWriteErrno(error);
    e.systemError = error;
    e.systemText = SystemText(error);
    // The open file still names its device when the device node has gone, as " (deleted)".
    char target[PATH_MAX];
    const ssize_t n =
        readlink(("/proc/self/fd/" + std::to_string(h)).c_str(), target, sizeof target - 1);
    if (n > 0) {
        e.device.assign(target, static_cast<size_t>(n));
        const std::string deleted = " (deleted)";
        if (e.device.size() > deleted.size() &&
            e.device.compare(e.device.size() - deleted.size(), deleted.size(), deleted) == 0)
            e.device.resize(e.device.size() - deleted.size());
    }
    return e;
}

PortHolder FindPortHolder(const std::string& device, const std::vector<std::string>& lockDirs) {
    PortHolder holder;
    struct stat st {};
    if (stat(device.c_str(), &st) != 0) return holder;
    holder.pid = FlockHolder(st);
    if (holder.pid <= 0) holder.pid = LockFileHolder(device, lockDirs);
    if (holder.pid <= 0) holder.pid = OpenFileHolder(st.st_rdev);
    if (holder.pid > 0) holder.name = ProcessName(holder.pid);
    return holder;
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

int WritePort(Handle h, const uint8_t* bytes, int length, int timeoutMs, int* error) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int ignored = 0;
    int& err = error != nullptr ? *error : ignored;
    err = 0;
    int written = 0;
    while (written < length) {
        const ssize_t n = write(h, bytes + written, static_cast<size_t>(length - written));
        if (n > 0) {
            written += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            err = errno;
            break;
        }
        int wait = -1;
        if (timeoutMs >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                err = ETIMEDOUT;
                break;
            }
            wait = static_cast<int>(left.count());
        }
        pollfd fd{h, POLLOUT, 0};
        const int ready = poll(&fd, 1, wait);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) {
            err = errno;
            break;
        }
        if (ready == 0) {
            err = ETIMEDOUT;
            break;
        }
        if (fd.revents & (POLLERR | POLLHUP | POLLNVAL)) {
            err = EIO;  // the device hung up: unplugged
            break;
        }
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
