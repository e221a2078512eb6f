// The korvex-adapter-sim program as a user or a script starts it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "pseudo_terminal.h"
#include "rt_can.h"
#include "serial_port.h"
#include "test_support.h"

namespace korvex::sim {
namespace {

// The emulator program itself, started with these options.
class Child : public korvex::test::ChildProcess {
public:
    bool Spawn(const std::vector<std::string>& args) {
        return ChildProcess::Spawn(KORVEX_ADAPTER_SIM_BINARY, args);
    }
};

class ProgramTest : public ::testing::Test {
protected:
    test::TempPortDir dir_;
};

struct StartLine {
    int port = 0;
    std::string device;
    unsigned baud = 0;
};

// "korvex-adapter-sim: COM7 -> /dev/pts/3 at 115200 baud", ", slcan" after it for that protocol.
bool ParseStartLine(const std::string& line, StartLine* out, bool slcan = false) {
    char device[256] = {};
    int consumed = 0;
    const std::string suffix = slcan ? ", slcan" : "";
    if (std::sscanf(line.c_str(), "korvex-adapter-sim: COM%d -> %255s at %u baud%n", &out->port,
                    device, &out->baud, &consumed) != 3 ||
        line.compare(static_cast<size_t>(consumed), std::string::npos, suffix) != 0)
        return false;
    out->device = device;
    return out->port > 0 && out->device.rfind("/dev/", 0) == 0;
}

TEST_F(ProgramTest, AnswersLogsAndExitsCleanlyOnSigterm) {
    Child child;
    ASSERT_TRUE(child.Spawn({"--traffic", "none", "--log", "--baud", "230400", "--serial",
                             "0102030405060708090A0B0C"}));
    const std::string line = child.ReadLine();
    StartLine start;
    ASSERT_TRUE(ParseStartLine(line, &start)) << line;
    const int port = start.port;
    EXPECT_EQ(start.baud, 230400u);
    EXPECT_EQ(std::filesystem::read_symlink(dir_.Link(port)).string(), start.device);

    {
        RT_CAN can(kConfiguratorReadChunk);
        ASSERT_TRUE(can.Open(port, 230400));
        uint8_t serial[8] = {};
        int length = sizeof serial;
        ASSERT_EQ(can.RequestRead(CMD_SERIAL_A, serial, &length, 2000), kLinkSuccess);
        EXPECT_EQ(serial[0], 0x01);
        EXPECT_EQ(serial[7], 0x08);
        const CAN_msg frame = test::BusFrame(0x123, false, {0x11, 0x22});
        ASSERT_EQ(can.Send(&frame, 2000), kLinkSuccess);
        // A command after the frame: its reply means the frame was taken in.
        ASSERT_EQ(can.RequestRead(CMD_SERIAL_B, serial, &length, 2000), kLinkSuccess);
    }

    ASSERT_EQ(kill(child.pid(), SIGTERM), 0);
    const int status = child.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(std::filesystem::is_symlink(dir_.Link(port)));
    const std::string err = child.Stderr();
    EXPECT_NE(err.find(" host 123#1122\n"), std::string::npos) << err;
    EXPECT_NE(err.find(" cmd 01FFFFF0#R8\n"), std::string::npos) << err;
    EXPECT_NE(err.find("answered 2 commands, received 1 host frames"), std::string::npos) << err;
}

TEST_F(ProgramTest, DefaultDemoExitsCleanlyOnSigint) {
    Child child;
    ASSERT_TRUE(child.Spawn({}));
    const std::string line = child.ReadLine();
    StartLine start;
    ASSERT_TRUE(ParseStartLine(line, &start)) << line;
    EXPECT_EQ(start.baud, 115200u);
    ASSERT_EQ(kill(child.pid(), SIGINT), 0);
    const int status = child.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(dir_.Empty());
}

TEST_F(ProgramTest, Help) {
    Child child;
    ASSERT_TRUE(child.Spawn({"--help"}));
    const int status = child.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string out = child.Stdout();
    EXPECT_NE(out.find("--traffic"), std::string::npos);
    EXPECT_NE(out.find("--protocol"), std::string::npos);
}

TEST_F(ProgramTest, SlcanAnswersAndLogsHostFrames) {
    Child child;
    ASSERT_TRUE(child.Spawn({"--protocol", "slcan", "--traffic", "none", "--log"}));
    const std::string line = child.ReadLine();
    StartLine start;
    ASSERT_TRUE(ParseStartLine(line, &start, true)) << line;

    {
        const os::Handle port = os::OpenPort(start.device);
        ASSERT_NE(port, os::kInvalidHandle);
        ASSERT_TRUE(os::ConfigurePort(port, 115200));
        const std::string request = "S6\rO\rt1232AABB\rT1FFFFFFF0\rr7FF8\rV\r";
        ASSERT_EQ(os::WritePort(port, reinterpret_cast<const uint8_t*>(request.data()),
                                static_cast<int>(request.size()), 2000),
                  static_cast<int>(request.size()));
        // The version comes last: every line before it was taken in.
        std::string replies;
        ASSERT_TRUE(test::WaitUntil([&] {
            uint8_t buffer[256];
            const int n = os::ReadPort(port, buffer, sizeof buffer, os::kInvalidHandle, 20);
            if (n > 0) replies.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
            return replies.find("V1013\r") != std::string::npos;
        }));
        EXPECT_EQ(replies, "\r\rz\rZ\rz\rV1013\r");
        os::ClosePort(port);
    }

    ASSERT_EQ(kill(child.pid(), SIGTERM), 0);
    const int status = child.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(std::filesystem::is_symlink(dir_.Link(start.port)));
    const std::string err = child.Stderr();
    EXPECT_NE(err.find(" host 123#AABB\n"), std::string::npos) << err;
    EXPECT_NE(err.find(" host 1FFFFFFF#\n"), std::string::npos) << err;
    EXPECT_NE(err.find(" host 7FF#R8\n"), std::string::npos) << err;
    EXPECT_NE(err.find("answered 3 commands, received 3 host frames"), std::string::npos) << err;
}

class BadOptionsTest : public ProgramTest,
                       public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(BadOptionsTest, ExitNonZeroWithAMessage) {
    Child child;
    ASSERT_TRUE(child.Spawn(GetParam()));
    const int status = child.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_NE(child.Stderr().find("korvex-adapter-sim: "), std::string::npos);
    EXPECT_TRUE(dir_.Empty());
}

INSTANTIATE_TEST_SUITE_P(
    Program, BadOptionsTest,
    ::testing::Values(
        std::vector<std::string>{"--frobnicate"}, std::vector<std::string>{"--com"},
        std::vector<std::string>{"--com", "x"}, std::vector<std::string>{"--baud", "0"},
        std::vector<std::string>{"--baud", "fast"}, std::vector<std::string>{"--traffic", "bogus"},
        std::vector<std::string>{"--rate", "-5"}, std::vector<std::string>{"--count", "many"},
        std::vector<std::string>{"--serial", "0102"},
        std::vector<std::string>{"--protocol"}, std::vector<std::string>{"--protocol", "lawicel"},
        std::vector<std::string>{"--serial", "0102030405060708090A0B0G"},
        std::vector<std::string>{"--traffic", "replay"},
        std::vector<std::string>{"--traffic", "demo", "--replay", "x.log"},
        std::vector<std::string>{"--replay", "/nonexistent/korvex.log"}));

TEST_F(ProgramTest, TakenComNumberRefused) {
    tools::PseudoTerminal other;
    const int port = other.LinkAs(0);
    ASSERT_GT(port, 0);
    Child child;
    ASSERT_TRUE(child.Spawn({"--com", std::to_string(port)}));
    const int status = child.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_NE(child.Stderr().find("COM" + std::to_string(port)), std::string::npos);
    EXPECT_EQ(std::filesystem::read_symlink(dir_.Link(port)).string(), other.SlavePath());
}

}  // namespace
}  // namespace korvex::sim
