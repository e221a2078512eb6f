#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "pty_peer.h"
#include "rt_can.h"
#include "rt_com.h"
#include "serial_port.h"

namespace {

using korvex::test::TempPortDir;

bool Contains(const std::vector<int>& v, int n) {
    return std::find(v.begin(), v.end(), n) != v.end();
}

TEST(ComPorts, ListsLinksToCharacterDevicesOnlyOnceAndInOrder) {
    TempPortDir dir;
    korvex::tools::PseudoTerminal a, b;
    ASSERT_EQ(a.LinkAs(250), 250);
    ASSERT_EQ(b.LinkAs(7), 7);
    const std::string d = dir.path();
    std::ofstream(d + "/plainfile") << "x";
    ASSERT_EQ(symlink((d + "/plainfile").c_str(), (d + "/COM300").c_str()), 0);
    ASSERT_EQ(symlink(a.SlavePath().c_str(), (d + "/COM007").c_str()), 0);
    ASSERT_EQ(symlink(a.SlavePath().c_str(), (d + "/COMX").c_str()), 0);
    ASSERT_EQ(symlink("/nonexistent", (d + "/COM301").c_str()), 0);

    const std::vector<int> ports = korvex::os::ListPorts();
    EXPECT_TRUE(Contains(ports, 7));
    EXPECT_TRUE(Contains(ports, 250));
    EXPECT_FALSE(Contains(ports, 300)) << "link to a regular file";
    EXPECT_FALSE(Contains(ports, 301)) << "dangling link";
    EXPECT_TRUE(std::is_sorted(ports.begin(), ports.end()));
    EXPECT_EQ(std::adjacent_find(ports.begin(), ports.end()), ports.end());

    RT_COM com(16);
    const int count = com.EnumComPorts();
    EXPECT_EQ(count, static_cast<int>(ports.size()));
    std::vector<int> filled(static_cast<size_t>(count) + 1, -1);
    EXPECT_EQ(com.EnumComPorts(filled.data(), count), count);
    EXPECT_EQ(filled.back(), -1) << "wrote past the capacity it was given";
    filled.pop_back();
    EXPECT_EQ(filled, ports);
}

TEST(ComPorts, LinkWinsOverTheDeviceConvention) {
    TempPortDir dir;
    EXPECT_EQ(korvex::os::PortDevicePath(1), "/dev/ttyS0");
    EXPECT_EQ(korvex::os::PortDevicePath(33), "/dev/ttyUSB0");
    EXPECT_EQ(korvex::os::PortDevicePath(96), "/dev/ttyACM31");
    EXPECT_EQ(korvex::os::PortDevicePath(97), "");
    korvex::tools::PseudoTerminal pty;
    ASSERT_EQ(pty.LinkAs(1), 1);
    EXPECT_EQ(korvex::os::PortDevicePath(1), dir.path() + "/COM1");
    EXPECT_TRUE(Contains(korvex::os::ListPorts(), 1));
}

TEST(ComPorts, BrokenLinkFailsInsteadOfFallingThroughToTheConvention) {
    TempPortDir dir;
    const std::string d = dir.path();
    std::ofstream(d + "/plainfile") << "x";
    struct Case {
        int port;
        std::string target;
    };
    const Case cases[] = {
        {1, "/dev/pts/korvex-gone"},  // its pseudo-terminal went with the process behind it
        {33, d + "/plainfile"},
        {65, d},
    };
    RT_CAN can;
    for (const Case& c : cases) {
        ASSERT_EQ(symlink(c.target.c_str(), (d + "/COM" + std::to_string(c.port)).c_str()), 0);
        EXPECT_EQ(korvex::os::PortDevicePath(c.port), "") << c.target;
        EXPECT_FALSE(can.Open(c.port, 115200)) << c.target;
        // Offered in the list it would only fail to open.
        const std::vector<int> listed = can.ComPorts();
        EXPECT_EQ(std::count(listed.begin(), listed.end(), c.port), 0) << c.target;
    }
}

TEST(ComPorts, EmptyFolderVariablesCountAsUnset) {
    struct Case {
        const char* portDir;
        const char* runtimeDir;
        std::string path;
        bool mustBeOwned;
    };
    const Case cases[] = {
        {"/srv/ports", "/run/user/7", "/srv/ports", false},
        {"", "/run/user/7", "/run/user/7/korvex-ports", false},
        {nullptr, "/run/user/7", "/run/user/7/korvex-ports", false},
        {"", "", "/tmp/korvex-ports-7", true},
        {"", nullptr, "/tmp/korvex-ports-7", true},
        {nullptr, "", "/tmp/korvex-ports-7", true},
        {nullptr, nullptr, "/tmp/korvex-ports-7", true},
    };
    for (const Case& c : cases) {
        const auto folder = korvex::os::ChoosePortLinkFolder(c.portDir, c.runtimeDir, 7);
        const std::string label = std::string(c.portDir ? c.portDir : "(unset)") + " " +
                                  (c.runtimeDir ? c.runtimeDir : "(unset)");
        EXPECT_EQ(folder.path, c.path) << label;
        EXPECT_EQ(folder.mustBeOwned, c.mustBeOwned) << label;
    }
}

TEST(ComPorts, FreeNumberSkipsTakenOnes) {
    TempPortDir dir;
    korvex::tools::PseudoTerminal a, b;
    const int first = a.LinkAs(0);
    ASSERT_GT(first, 0);
    const int second = b.LinkAs(0);
    EXPECT_NE(first, second);
    EXPECT_TRUE(Contains(korvex::os::ListPorts(), first));
    EXPECT_TRUE(Contains(korvex::os::ListPorts(), second));
    a.Unlink();
    EXPECT_FALSE(Contains(korvex::os::ListPorts(), first));
}

}  // namespace
