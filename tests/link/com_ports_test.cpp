/*
 * Checks how serial port numbers map to devices. COM links in a temporary port folder are listed,
 * resolved and described, and a number without a link falls back to a ttyS, ttyUSB or ttyACM name.
 * TempPortDir provides the folder whose links are read, and PseudoTerminal gives real character
 * devices to link to. Further cases cover which link folder is chosen from environment values, and
 * how a USB product name is read from a fake sysfs tree or a udev record.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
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
    // LinkAs returns the number the link got, so asking for 250 and 7 has to give exactly those.
    ASSERT_EQ(a.LinkAs(250), 250);
    ASSERT_EQ(b.LinkAs(7), 7);
    const std::string d = dir.path();
    // COM300 leads to a regular file, COM007 is a second link for port 7, COMX has no number, and
    // COM301 dangles. Only 7 and 250 may come from these, each listed once.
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

    // RT_COM's count without a buffer has to match ListPorts. Filling a buffer given exactly that
    // capacity must leave the extra sentinel slot at -1.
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
    // Without links, the checked numbers fit blocks of 32: 1 gives ttyS0, 33 gives ttyUSB0, 96
    // gives ttyACM31 (96 − 65), and 97 has no device.
    EXPECT_EQ(korvex::os::PortDevicePath(1), "/dev/ttyS0");
    EXPECT_EQ(korvex::os::PortDevicePath(33), "/dev/ttyUSB0");
    EXPECT_EQ(korvex::os::PortDevicePath(96), "/dev/ttyACM31");
    EXPECT_EQ(korvex::os::PortDevicePath(97), "");
    korvex::tools::PseudoTerminal pty;
    ASSERT_EQ(pty.LinkAs(1), 1);
    // Once COM1 exists, its link path is returned instead of ttyS0.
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
    // One port from each convention range, so falling back would yield a device path. Each link
    // instead leads to a missing device, a regular file or a folder.
    const Case cases[] = {
        {1, "/dev/pts/korvex-gone"},  // its pseudo-terminal went with the process behind it
        {33, d + "/plainfile"},
        {65, d},
    };
    RT_CAN can;
    for (const Case& c : cases) {
        ASSERT_EQ(symlink(c.target.c_str(), (d + "/COM" + std::to_string(c.port)).c_str()), 0);
        EXPECT_EQ(korvex::os::PortDevicePath(c.port), "") << c.target;
        // Opening through RT_CAN fails as well, and the port is also left out of RT_CAN's list.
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
    // A non-empty port folder wins. Otherwise a non-empty runtime folder gets korvex-ports
    // appended. Otherwise the folder is under /tmp, with the third argument, 7, as its suffix, and
    // only that shared folder must be owned. An empty string counts as unset in both positions.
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
    // Asking for 0 picks a free positive number, and the second link has to skip the one already
    // taken.
    const int first = a.LinkAs(0);
    ASSERT_GT(first, 0);
    const int second = b.LinkAs(0);
    EXPECT_NE(first, second);
    EXPECT_TRUE(Contains(korvex::os::ListPorts(), first));
    EXPECT_TRUE(Contains(korvex::os::ListPorts(), second));
    // Unlink removes the link, so the number is no longer listed.
    a.Unlink();
    EXPECT_FALSE(Contains(korvex::os::ListPorts(), first));
}

// The sysfs layouts of a USB serial converter (ttyUSB: the port's device sits below the USB
// interface) and of a CDC-ACM device (ttyACM: the interface itself), and the udev database
// for a device whose sysfs says nothing.
TEST(ComPorts, UsbProductNameComesFromSysfsElseFromUdev) {
    // The root carries the process ID so separate runs do not share the fake trees.
    const std::string root = testing::TempDir() + "korvex-sys-" + std::to_string(getpid());
    const std::string sys = root + "/sys";
    const std::string udev = root + "/udev";
    // Creates the tty's class entry with a device link to the tty's device folder, and writes a
    // product file into the USB device folder only when a product is given.
    const auto makeDevice = [&](const std::string& tty, const std::string& usbDevice,
                                const std::string& ttyDevice, const std::string& product) {
        std::filesystem::create_directories(sys + "/devices/" + ttyDevice);
        std::filesystem::create_directories(sys + "/class/tty/" + tty);
        if (!product.empty())
            std::ofstream(sys + "/devices/" + usbDevice + "/product") << product << "\n";
        std::filesystem::create_directory_symlink(sys + "/devices/" + ttyDevice,
                                                  sys + "/class/tty/" + tty + "/device");
    };
    // For ttyUSB0 the product file sits two folders above the device link's target; for ttyACM0 it
    // sits one folder above.
    makeDevice("ttyUSB0", "usb1/1-1", "usb1/1-1/1-1:1.0/ttyUSB0", "FT232R USB UART");
    makeDevice("ttyACM0", "usb1/1-2", "usb1/1-2/1-2:1.0", "Korvex USB-CAN");
    makeDevice("ttyUSB1", "usb1/1-3", "usb1/1-3/1-3:1.0/ttyUSB1", "");
    std::filesystem::create_directories(udev);
    // The udev record is named after the device numbers, c188:1 for ttyUSB1, and its model line
    // supplies the name sysfs lacks.
    std::ofstream(udev + "/c188:1") << "I:123\nE:ID_VENDOR=1a86\n"
                                       "E:ID_MODEL_FROM_DATABASE=CH340 serial converter\n";
    struct Case {
        const char* tty;
        unsigned major, minor;
        const char* product;
    };
    // ttyS0 has neither a sysfs entry nor a udev record, so its product name is empty.
    const Case cases[] = {
        {"ttyUSB0", 188, 0, "FT232R USB UART"},
        {"ttyACM0", 166, 0, "Korvex USB-CAN"},
        {"ttyUSB1", 188, 1, "CH340 serial converter"},
        {"ttyS0", 4, 64, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(korvex::os::UsbProductName(c.tty, c.major, c.minor, sys, udev), c.product)
            << c.tty;
    }
    std::filesystem::remove_all(root);
}

// A COM link shows where it leads; the list text is made of this.
TEST(ComPorts, LinkedPortIsDescribedByItsTarget) {
    TempPortDir dir;
    korvex::tools::PseudoTerminal pty;
    const int port = pty.LinkAs(0);
    ASSERT_GT(port, 0);
    // For a linked pseudo-terminal, the device is the slave path, the port is marked as linked and
    // no product is found. An unused number gives an empty device.
    const korvex::os::PortDevice described = korvex::os::DescribePort(port);
    EXPECT_EQ(described.device, pty.SlavePath());
    EXPECT_TRUE(described.linked);
    EXPECT_EQ(described.product, "");
    EXPECT_EQ(korvex::os::DescribePort(9999).device, "");
}

}  // namespace
