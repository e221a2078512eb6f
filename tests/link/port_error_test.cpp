// Why a port does not open or a write falls short, and what the user is told.
#include "port_error.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "pseudo_terminal.h"
#include "pty_peer.h"
#include "rt_com.h"
#include "serial_port.h"

namespace {

using korvex::PortError;
using korvex::PortFault;
using korvex::test::ChildProcess;
using korvex::test::TempPortDir;

std::string Describe(const PortError& e) { return korvex::DescribePortError(e); }

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(PortErrorText, ErrnosStandForTheirFaults) {
    struct Case {
        int error;
        PortFault open;
        PortFault write;
    };
    const Case cases[] = {
        {0, PortFault::kNone, PortFault::kNone},
        {EACCES, PortFault::kNoPermission, PortFault::kOther},
        {EPERM, PortFault::kNoPermission, PortFault::kOther},
        {EBUSY, PortFault::kBusy, PortFault::kOther},
        {EWOULDBLOCK, PortFault::kBusy, PortFault::kOther},
        {ENOENT, PortFault::kDeviceGone, PortFault::kOther},
        {ENODEV, PortFault::kDeviceGone, PortFault::kDeviceGone},
        {ENXIO, PortFault::kDeviceGone, PortFault::kDeviceGone},
        {EIO, PortFault::kDeviceGone, PortFault::kDeviceGone},
        {EPIPE, PortFault::kOther, PortFault::kDeviceGone},
        {ENOTTY, PortFault::kNotSerial, PortFault::kOther},
        {EISDIR, PortFault::kNotSerial, PortFault::kOther},
        {ETIMEDOUT, PortFault::kOther, PortFault::kWriteTimeout},
        {EINVAL, PortFault::kOther, PortFault::kOther},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(korvex::ClassifyOpenErrno(c.error), c.open) << c.error;
        EXPECT_EQ(korvex::ClassifyWriteErrno(c.error), c.write) << c.error;
    }
}

PortError Fault(PortFault fault) {
    PortError e;
    e.fault = fault;
    e.port = 33;
    e.device = "/dev/ttyUSB0";
    return e;
}

TEST(PortErrorText, EachCauseNamesItsRemedyOnOneLine) {
    struct Case {
        const char* label;
        PortError error;
        std::vector<std::string> says;
        std::vector<std::string> never;
    };
    PortError notInGroup = Fault(PortFault::kNoPermission);
    notInGroup.group = "dialout";
    PortError listed = notInGroup;
    listed.userListedInGroup = true;
    PortError rootGroup = Fault(PortFault::kNoPermission);
    rootGroup.group = "root";
    rootGroup.groupOwnedByRoot = true;
    rootGroup.systemText = "Permission denied";
    PortError heldBy = Fault(PortFault::kBusy);
    heldBy.holderPid = 1234;
    heldBy.holderName = "minicom";
    PortError probing = Fault(PortFault::kBusy);
    probing.holderPid = 77;
    probing.holderName = "ModemManager";
    PortError brokenLink = Fault(PortFault::kDeviceGone);
    brokenLink.port = 5;
    brokenLink.device = "/run/user/1000/korvex-ports/COM5";
    brokenLink.linkTarget = "/dev/pts/9";
    PortError notSerial = Fault(PortFault::kNotSerial);
    notSerial.device = "/dev/null";
    PortError badBaud = Fault(PortFault::kBadBaud);
    badBaud.baud = 0;
    PortError refused = Fault(PortFault::kSettingsRefused);
    refused.baud = 123;
    refused.systemText = "Invalid argument";
    PortError other = Fault(PortFault::kOther);
    other.systemError = EINVAL;
    other.systemText = "Invalid argument";
    PortError noSuchPort = Fault(PortFault::kNoSuchPort);
    noSuchPort.port = 97;
    PortError badBitRate = Fault(PortFault::kBadBitRate);
    badBitRate.baud = 33333;
    PortError commandRefused = Fault(PortFault::kCommandRefused);
    commandRefused.command = "S6";
    PortError noAnswer = Fault(PortFault::kNoAnswer);
    noAnswer.port = 7;

    const Case cases[] = {
        {"not in the group",
         notInGroup,
         {"/dev/ttyUSB0", "dialout 组", "sudo usermod -aG dialout $USER", "注销并重新登录"},
         {}},
        {"in the group, not yet logged in again",
         listed,
         {"已加入 dialout 组", "重新登录"},
         {"usermod"}},
        {"owned by root", rootGroup, {"Permission denied", "udev"}, {"usermod"}},
        {"held by a process", heldBy, {"/dev/ttyUSB0", "进程 1234（minicom）", "关闭"}, {}},
        {"probed by ModemManager", probing, {"ModemManager（进程 77）", "稍候", "udev"}, {}},
        {"held by someone unknown", Fault(PortFault::kBusy), {"其他程序", "ModemManager"}, {}},
        {"device gone", Fault(PortFault::kDeviceGone), {"/dev/ttyUSB0", "拔出"}, {}},
        {"link to nothing",
         brokenLink,
         {"COM5 的链接 /run/user/1000/korvex-ports/COM5 指向的 /dev/pts/9", "拔出"},
         {}},
        {"not a serial device", notSerial, {"/dev/null 不是串口设备"}, {}},
        {"nothing chosen", Fault(PortFault::kNoPortChosen), {"未选择串口"}, {}},
        {"no such port", noSuchPort, {"COM97", "刷新串口列表"}, {}},
        {"bad baud rate", badBaud, {"波特率 0 无效"}, {}},
        {"settings refused", refused, {"波特率 123", "Invalid argument"}, {}},
        {"write while closed", Fault(PortFault::kNotOpen), {"串口未打开"}, {}},
        {"write timed out", Fault(PortFault::kWriteTimeout), {"/dev/ttyUSB0", "写入超时"}, {}},
        {"CAN bit rate slcan has no code for", badBitRate, {"33333", "slcan"}, {}},
        {"command refused", commandRefused, {"拒绝了命令 S6"}, {"\r"}},
        {"neither kind answers", noAnswer, {"COM7", "slcan", "Korvex", "适配器类型"}, {}},
        {"anything else", other, {"/dev/ttyUSB0", "Invalid argument", "错误码 22"}, {}},
    };
    for (const Case& c : cases) {
        const std::string text = Describe(c.error);
        EXPECT_FALSE(text.empty()) << c.label;
        EXPECT_FALSE(Contains(text, "\n")) << c.label << ": " << text;
        for (const std::string& part : c.says)
            EXPECT_TRUE(Contains(text, part)) << c.label << ": " << text << "\nlacks " << part;
        for (const std::string& part : c.never)
            EXPECT_FALSE(Contains(text, part)) << c.label << ": " << text << "\nhas " << part;
    }
    EXPECT_EQ(Describe(PortError{}), "");
}

// ---- Made real on the system

class PortOpenFailure : public ::testing::Test {
protected:
    std::string Link(int port) const { return dir.path() + "/COM" + std::to_string(port); }

    TempPortDir dir;
    RT_COM com{16};
};

TEST_F(PortOpenFailure, PortsThatAreNotThereSayWhy) {
    std::ofstream(dir.path() + "/plain") << "x";
    ASSERT_EQ(symlink("/nonexistent/korvex-gone", Link(5).c_str()), 0);
    ASSERT_EQ(symlink((dir.path() + "/plain").c_str(), Link(6).c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", Link(7).c_str()), 0);
    korvex::tools::PseudoTerminal pty;
    const int ptyPort = pty.LinkAs(0);
    ASSERT_GT(ptyPort, 0);
    struct Case {
        int port;
        int baud;
        PortFault fault;
        std::string says;
    };
    const Case cases[] = {
        {0, 115200, PortFault::kNoPortChosen, "未选择串口"},
        {500, 115200, PortFault::kNoSuchPort, "COM500"},
        {5, 115200, PortFault::kDeviceGone, Link(5) + " 指向的 /nonexistent/korvex-gone"},
        {6, 115200, PortFault::kNotSerial, Link(6) + " 指向的 " + dir.path() + "/plain"},
        {7, 115200, PortFault::kNotSerial, "/dev/null 不是串口设备"},
        {ptyPort, 0, PortFault::kBadBaud, "波特率 0"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(com.Open(c.port, c.baud)) << c.port;
        EXPECT_EQ(com.LastError().fault, c.fault) << c.port;
        EXPECT_TRUE(Contains(Describe(com.LastError()), c.says))
            << Describe(com.LastError()) << "\nlacks " << c.says;
    }
    ASSERT_TRUE(com.Open(ptyPort, 115200));
    EXPECT_EQ(com.LastError().fault, PortFault::kNone);
}

// Held by a program of ours (lock and TIOCEXCL), or opened plainly before us, as
// `sleep < /dev/ttyUSB0` does: neither lock nor TIOCEXCL would show that one.
TEST_F(PortOpenFailure, PortHeldByAnotherProgramNamesIt) {
    for (const char* mode : {"hold", "peek"}) {
        korvex::tools::PseudoTerminal pty;
        const int port = pty.LinkAs(0);
        ASSERT_GT(port, 0);
        ChildProcess other;
        ASSERT_TRUE(other.Spawn(KORVEX_PORT_HELPER, {mode, std::to_string(port)}));
        ASSERT_EQ(other.ReadLine(), "holding");

        EXPECT_FALSE(com.Open(port, 115200)) << mode;
        const PortError& e = com.LastError();
        EXPECT_EQ(e.fault, PortFault::kBusy) << mode;
        EXPECT_EQ(e.device, pty.SlavePath()) << mode;
        EXPECT_EQ(e.holderPid, other.pid()) << mode;
        EXPECT_EQ(e.holderName, "port_helper") << mode;
        const std::string text = Describe(e);
        EXPECT_TRUE(Contains(text, "进程 " + std::to_string(other.pid()) + "（port_helper）"))
            << mode << ": " << text;
        com.Close();
    }
}

TEST_F(PortOpenFailure, HolderIsFoundByLockFileOrOpenFile) {
    korvex::tools::PseudoTerminal pty;
    const int port = pty.LinkAs(0);
    ASSERT_GT(port, 0);
    const std::string device = pty.SlavePath();
    const std::string lockName = dir.path() + "/LCK.." + device.substr(device.rfind('/') + 1);
    const std::vector<std::string> lockDirs = {dir.path()};

    // Nobody but this process has it open, and it does not count itself.
    EXPECT_EQ(korvex::os::FindPortHolder(device, lockDirs).pid, 0);
    struct Case {
        const char* content;
        int pid;
    };
    const std::string self = "      " + std::to_string(getpid()) + "\n";
    const Case cases[] = {
        {self.c_str(), getpid()},
        {"4194999\n", 0},  // beyond any process number: a lock left behind
        {"garbage\n", 0},
    };
    for (const Case& c : cases) {
        std::ofstream(lockName) << c.content;
        EXPECT_EQ(korvex::os::FindPortHolder(device, lockDirs).pid, c.pid) << c.content;
    }
    std::remove(lockName.c_str());

    ChildProcess peeker;
    ASSERT_TRUE(peeker.Spawn(KORVEX_PORT_HELPER, {"peek", std::to_string(port)}));
    ASSERT_EQ(peeker.ReadLine(), "holding");
    const korvex::os::PortHolder holder = korvex::os::FindPortHolder(device, lockDirs);
    EXPECT_EQ(holder.pid, peeker.pid());
    EXPECT_EQ(holder.name, "port_helper");
}

// The device of a USB adapter belongs to root and the dialout group; a user outside the group
// may not open it.
TEST_F(PortOpenFailure, UserOutsideTheDevicesGroupIsToldHowToJoinIt) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to hand the device to a group and drop to nobody";
    const group* dialout = getgrnam("dialout");
    if (dialout == nullptr) GTEST_SKIP() << "no dialout group here";
    korvex::tools::PseudoTerminal pty;
    const int port = pty.LinkAs(0);
    ASSERT_GT(port, 0);
    ASSERT_EQ(chown(pty.SlavePath().c_str(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(chmod(pty.SlavePath().c_str(), 0660), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);  // nobody must reach the link

    ChildProcess nobody;
    ASSERT_TRUE(nobody.Spawn(KORVEX_PORT_HELPER, {"open-as", "65534", std::to_string(port)}));
    const int status = nobody.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << nobody.Stderr();
    const std::string out = nobody.Stdout();
    EXPECT_EQ(out.substr(0, out.find('\n')),
              std::to_string(static_cast<int>(PortFault::kNoPermission)));
    for (const std::string& part :
         {"没有权限打开 " + pty.SlavePath(), std::string("dialout 组"),
          std::string("sudo usermod -aG dialout $USER"), std::string("注销并重新登录")})
        EXPECT_TRUE(Contains(out, part)) << out << "\nlacks " << part;
}

// ---- Writes

TEST(PortWriteFailure, WritesThatFallShortSayWhy) {
    TempPortDir dir;
    RT_COM com(16);
    const uint8_t byte = 0x42;
    EXPECT_EQ(com.WritePort(&byte, 1, 100), 0);
    EXPECT_EQ(com.LastError().fault, PortFault::kNotOpen);

    // Nobody reads the other side: the line fills up and the write runs out of time.
    auto pty = std::make_unique<korvex::tools::PseudoTerminal>();
    const int port = pty->LinkAs(0);
    ASSERT_TRUE(com.Open(port, 115200));
    const std::vector<uint8_t> lots(1 << 20, 0x11);
    EXPECT_LT(com.WritePort(lots.data(), static_cast<int>(lots.size()), 50),
              static_cast<int>(lots.size()));
    EXPECT_EQ(com.LastError().fault, PortFault::kWriteTimeout);
    EXPECT_TRUE(Contains(Describe(com.LastError()), "写入超时")) << Describe(com.LastError());

    // The device goes away while the port is open.
    const std::string device = pty->SlavePath();
    pty.reset();
    EXPECT_EQ(com.WritePort(&byte, 1, 100), 0);
    EXPECT_EQ(com.LastError().fault, PortFault::kDeviceGone);
    EXPECT_TRUE(Contains(Describe(com.LastError()), device)) << Describe(com.LastError());
}

}  // namespace
