// Another program at a port, for the link tests:
//   port_helper hold N          opens COM<N> as the programs do, says "holding", keeps it
//   port_helper peek N          opens COM<N> plainly (no lock), says "holding", keeps it
//   port_helper open-as UID N   becomes user UID (its own group only), tries to open COM<N>
//                               and prints the fault code and the cause text
#include <fcntl.h>
#include <grp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "rt_com.h"
#include "serial_port.h"

namespace {

[[noreturn]] void HoldForever() {
    std::puts("holding");
    std::fflush(stdout);
    for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if ((mode == "hold" || mode == "peek") && argc == 3) {
        const int port = std::atoi(argv[2]);
        if (mode == "peek") {
            if (open(korvex::os::PortDevicePath(port).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK) < 0)
                return 1;
            HoldForever();
        }
        RT_COM com(16);
        if (!com.Open(port, 115200)) return 1;
        HoldForever();
    }
    if (mode == "open-as" && argc == 4) {
        const auto id = static_cast<uid_t>(std::atoi(argv[2]));
        if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) return 3;
        RT_COM com(16);
        if (com.Open(std::atoi(argv[3]), 115200)) return 1;
        std::printf("%d\n%s\n", static_cast<int>(com.LastError().fault),
                    korvex::DescribePortError(com.LastError()).c_str());
        return 0;
    }
    std::fputs("usage: port_helper hold|peek N | open-as UID N\n", stderr);
    return 2;
}
