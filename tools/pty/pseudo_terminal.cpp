#include "pseudo_terminal.h"

#include <asm/termbits.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "serial_port.h"

namespace korvex::tools {

PseudoTerminal::PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0) return;
    char name[128];
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 ||
        ptsname_r(master_, name, sizeof name) != 0) {
        close(master_);
        master_ = -1;
        return;
    }
    slavePath_ = name;
    slave_ = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    SetBaudRate(115200);
}

PseudoTerminal::~PseudoTerminal() {
    Unlink();
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
}

int PseudoTerminal::LinkAs(int port) {
    if (!ok()) return 0;
    Unlink();
    const std::string dir = korvex::os::PortLinkDirectory();
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return 0;
    // A free number can be taken by another process between the look and the link; try on.
    const int first = port > 0 ? port : FreeComPort();
    for (int n = first; n < first + (port > 0 ? 1 : 1000); ++n) {
        const std::string link = dir + "/COM" + std::to_string(n);
        if (symlink(slavePath_.c_str(), link.c_str()) == 0) {
            linkPath_ = link;
            port_ = n;
            return n;
        }
        if (errno != EEXIST) return 0;
    }
    return 0;
}

void PseudoTerminal::Unlink() {
    if (!linkPath_.empty()) unlink(linkPath_.c_str());
    linkPath_.clear();
    port_ = 0;
}

uint32_t PseudoTerminal::BaudRate() const {
    struct termios2 tio {};
    if (ioctl(master_, TCGETS2, &tio) != 0) return 0;
    return tio.c_ospeed;
}

bool PseudoTerminal::SetBaudRate(uint32_t baud) {
    if (slave_ < 0) return false;
    struct termios2 tio {};
    if (ioctl(slave_, TCGETS2, &tio) != 0) return false;
    tio.c_iflag = 0;
    tio.c_oflag = 0;
    tio.c_lflag = 0;
    tio.c_cflag = CS8 | CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = baud;
    tio.c_ospeed = baud;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    return ioctl(slave_, TCSETS2, &tio) == 0;
}

int FreeComPort() {
    const std::vector<int> taken = korvex::os::ListPorts();
    const std::string dir = korvex::os::PortLinkDirectory();
    for (int n = 1;; ++n) {
        bool used = false;
        for (int t : taken) used = used || t == n;
        struct stat st {};
        const std::string link = dir + "/COM" + std::to_string(n);
        if (!used && lstat(link.c_str(), &st) != 0) return n;
    }
}

void RemoveDeadLinks() {
    const std::string dir = korvex::os::PortLinkDirectory();
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return;
    while (const dirent* entry = readdir(d)) {
        if (korvex::os::PortOfLinkName(entry->d_name) == 0) continue;
        const std::string link = dir + "/" + entry->d_name;
        struct stat st {};
        if (lstat(link.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) continue;
        if (stat(link.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) unlink(link.c_str());
    }
    closedir(d);
}

}  // namespace korvex::tools
