// python-can's own slcan interface against the emulator's slcan side, both ways: a client we did
// not write. Skipped where the system's Python lacks python-can.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "test_support.h"

namespace korvex::sim {
namespace {

using test::HavePythonCan;
// The same interpreter that HavePythonCan probes, so the skip check and the runs use one Python.
constexpr const char* kPython = test::kSystemPython;

class Program : public korvex::test::ChildProcess {
public:
    // Starts the emulator and gives the device its start line names.
    std::string Start(std::vector<std::string> args) {
        // The protocol options go first and the test's own options follow, so {"--replay", log,
        // "--loop"} is run as {"--protocol", "slcan", "--replay", log, "--loop"}.
        args.insert(args.begin(), {"--protocol", "slcan"});
        // A failed start gives an empty name, which every test checks before going on.
        if (!Spawn(KORVEX_ADAPTER_SIM_BINARY, args)) return {};
        const std::string line = ReadLine();
        char device[256] = {};
        // %*d skips the COM number and %255s takes the device after the arrow, so
        // "korvex-adapter-sim: COM3 -> /dev/pts/4" gives "/dev/pts/4". The 255 leaves room for the
        // terminator in the 256-byte buffer. Any other first line gives an empty name.
        if (std::sscanf(line.c_str(), "korvex-adapter-sim: COM%*d -> %255s", device) != 1)
            return {};
        return device;
    }
};

// Runs a script with the device as its argument; its standard output, or "failed: " and its
// error output.
std::string RunPython(const std::string& dir, const std::string& script,
                      const std::string& device) {
    const std::string path = dir + "/script.py";
    // The temporary stream is closed at the end of this statement, so the whole script is on disk
    // before Python starts; each call overwrites the last script.
    std::ofstream(path) << script;
    korvex::test::ChildProcess python;
    // Python sees the script as sys.argv[0] and the device as sys.argv[1].
    if (!python.Spawn(kPython, {path, device})) return "failed: cannot start";
    const int status = python.Wait(30000);
    // A nonzero exit or a death by signal returns the error output, so a Python exception shows
    // its traceback in the assertion message.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "failed: " + python.Stderr();
    return python.Stdout();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops each newline and yields no empty last piece, so "a\nb\n" gives two lines.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class SlcanPythonTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HavePythonCan()) GTEST_SKIP() << "python-can is not installed for " << kPython;
    }

    // Stops the emulator as a user would and gives what it wrote to standard error.
    static std::string Stop(Program& program) {
        // The emulator must treat SIGTERM as a normal stop and exit with 0; being killed by the
        // signal fails the expectation.
        kill(program.pid(), SIGTERM);
        const int status = program.Wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        return program.Stderr();
    }

    test::TempPortDir dir_;
};

// The replayed frames in python-can's terms: "id extended remote dlc data".
const std::vector<std::string> kReplayed = {
    "0 0 0 0 ",
    "7FF 0 0 8 0102030405060708",
    "1FFFFFFF 1 0 1 FF",
    "300 0 1 4 ",
};

TEST_F(SlcanPythonTest, PythonCanReceivesOurFrames) {
    const std::string log = dir_.path() + "/replay.log";
    // The frames are a zero-length standard one, eight bytes at the top standard id, an
    // eight-digit extended id, and R4, a remote frame of length 4. They are the same four frames,
    // in the same order, as kReplayed.
    std::ofstream(log) << "(0.000) can0 000#\n"
                          "(0.010) can0 7FF#0102030405060708\n"
                          "(0.020) can0 1FFFFFFF#FF\n"
                          "(0.030) can0 300#R4\n";
    Program program;
    // With --loop the four frames repeat, so the 12 the script waits for are three rounds. The
    // script stops early after 5 s without a frame.
    const std::string device = program.Start({"--replay", log, "--loop"});
    ASSERT_FALSE(device.empty());

    const std::string out = RunPython(dir_.path(), R"(import sys, can
bus = can.Bus(interface="slcan", channel=sys.argv[1], bitrate=500000, sleep_after_open=0)
try:
    got = []
    while len(got) < 12:
        m = bus.recv(timeout=5)
        if m is None:
            break
        got.append(m)
finally:
    bus.shutdown()
for m in got:
    print("%X %d %d %d %s" % (m.arbitration_id, m.is_extended_id, m.is_remote_frame, m.dlc,
                              bytes(m.data).hex().upper()))
)",
                                      device);
    // With --loop the emulator never runs out of frames, so it is stopped once Python is done.
    Stop(program);
    const std::vector<std::string> lines = Lines(out);
    ASSERT_EQ(lines.size(), 12u) << out;
    // Joined at any point of the loop, then in order.
    size_t first = 0;
    while (first < kReplayed.size() && kReplayed[first] != lines[0]) ++first;
    ASSERT_LT(first, kReplayed.size()) << out;
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], kReplayed[(first + i) % kReplayed.size()]) << i;
}

TEST_F(SlcanPythonTest, PythonCanSendsAndTheLogShowsTheFrames) {
    Program program;
    // "--traffic none" keeps the emulator silent, so the only frames it logs are the four Python
    // sends.
    const std::string device = program.Start({"--traffic", "none", "--log"});
    ASSERT_FALSE(device.empty());

    const std::string out = RunPython(dir_.path(), R"(import sys, can
bus = can.Bus(interface="slcan", channel=sys.argv[1], bitrate=250000, sleep_after_open=0)
try:
    bus.send(can.Message(arbitration_id=0x000, is_extended_id=False, data=[]))
    bus.send(can.Message(arbitration_id=0x7FF, is_extended_id=False, data=[1, 2, 3, 4, 5, 6, 7, 8]))
    bus.send(can.Message(arbitration_id=0x1FFFFFFF, is_extended_id=True, data=[0xFF]))
    bus.send(can.Message(arbitration_id=0x300, is_extended_id=False, is_remote_frame=True, dlc=4))
    # Answered after the frames: they were all taken in by then.
    print(bus.get_version(5), bus.get_serial_number(5))
finally:
    bus.shutdown()
)",
                                      device);
    const std::string err = Stop(program);
    // An exact match, so the script printed nothing besides the version and serial answers.
    EXPECT_EQ(out, "(10, 13) 2A17\n");
    for (const char* frame :
         {" host 000#\n", " host 7FF#0102030405060708\n", " host 1FFFFFFF#FF\n", " host 300#R4\n"})
        EXPECT_NE(err.find(frame), std::string::npos) << frame << err;
    // The summary must count exactly the four frames sent, with none rejected.
    EXPECT_NE(err.find("received 4 host frames, 0 decode errors"), std::string::npos) << err;
}

}  // namespace
}  // namespace korvex::sim
