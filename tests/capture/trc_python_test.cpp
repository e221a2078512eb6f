// Files written by python-can's TRC writer read here, and ours read by its reader: the TRC that
// colleagues' Python scripts make and take. Skipped where the system's Python lacks python-can.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "capture_reader.h"
#include "capture_writer.h"
#include "test_support.h"

namespace korvex::capture {
namespace {

using sim::test::BusFrame;
namespace test = sim::test;

using sim::test::HavePythonCan;
constexpr const char* kPython = sim::test::kSystemPython;

// Runs a Python script, giving its standard output; nullopt when it fails.
std::optional<std::string> RunPython(const std::string& dir, const std::string& script,
                                     const std::string& argument) {
    const std::string path = dir + "/script.py";
    std::ofstream(path) << script;
    const std::string command = std::string(kPython) + " " + path + " " + argument;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::string out;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    if (pclose(pipe) != 0) return std::nullopt;
    return out;
}

class TempDir {
public:
    TempDir() {
        char name[] = "/tmp/korvex-trc-test-XXXXXX";
        if (mkdtemp(name) != nullptr) path_ = name;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Data frames only: python-can's TRC writer and reader leave remote frames out.
const std::vector<TimedFrame> kFrames = {
    {0, BusFrame(0x000, false)},
    {1234, BusFrame(0x7FF, false, {1, 2, 3, 4, 5, 6, 7, 8}), true},
    {2000001, BusFrame(0x00000000, true, {0xAA})},
    {2500000, BusFrame(0x1FFFFFFF, true, {0xFF, 0xFE, 0xFD, 0xFC, 0xFB, 0xFA, 0xF9, 0xF8}), true},
    {3600000999, BusFrame(0x18FF50E5, true, {0x10, 0x20, 0x30})},
};

// Frames as "offset_us id extended tx data_hex" lines, the form both directions compare.
std::string Describe(const std::vector<TimedFrame>& frames) {
    std::string out;
    for (const TimedFrame& f : frames) {
        char line[96];
        std::snprintf(line, sizeof line, "%lld %X %d %d ",
                      static_cast<long long>(f.timestampUs - frames.front().timestampUs),
                      f.frame.ID, f.frame.Fmt, f.tx ? 1 : 0);
        out += line;
        for (int i = 0; i < f.frame.Len; ++i) {
            std::snprintf(line, sizeof line, "%02X", f.frame.Data[i]);
            out += line;
        }
        out += '\n';
    }
    return out;
}

TEST(TrcPythonCanTest, PythonCanWritesWeRead) {
    if (!HavePythonCan()) GTEST_SKIP() << kPython << " cannot import can (python3-can)";
    const TempDir dir;
    const std::string file = dir.path() + "/from_python.trc";
    // The frames go over as the lines Describe makes.
    const std::string script = R"(import sys, can
writer = can.TRCWriter(sys.argv[1])
for line in sys.stdin.read().splitlines():
    offset, ident, extended, tx, data = (line.split(" ") + [""])[:5]
    writer.on_message_received(can.Message(
        timestamp=10 + int(offset) / 1e6, arbitration_id=int(ident, 16),
        is_extended_id=extended == "1", is_rx=tx == "0", data=bytes.fromhex(data)))
writer.stop()
)";
    std::ofstream(dir.path() + "/frames.txt") << Describe(kFrames);
    ASSERT_TRUE(RunPython(dir.path(), script, file + " < " + dir.path() + "/frames.txt"));

    std::ifstream in(file, std::ios::binary);
    CaptureReader reader(in);
    std::vector<TimedFrame> read;
    TimedFrame frame;
    while (reader.Next(&frame)) read.push_back(frame);
    EXPECT_EQ(reader.DetectedFormat(), Format::kTrc);
    EXPECT_EQ(reader.BadLines(), 0) << reader.FirstBadLine() << ": " << reader.FirstError().detail;
    ASSERT_EQ(read.size(), kFrames.size());
    EXPECT_EQ(Describe(read), Describe(kFrames));
    for (size_t i = 0; i < read.size(); ++i)
        EXPECT_TRUE(test::SameRecord(read[i].frame, kFrames[i].frame)) << "frame " << i;
}

TEST(TrcPythonCanTest, WeWritePythonCanReads) {
    if (!HavePythonCan()) GTEST_SKIP() << kPython << " cannot import can (python3-can)";
    const TempDir dir;
    const std::string file = dir.path() + "/from_us.trc";
    const int64_t start = 1700000000123457;
    CaptureWriter writer(Format::kTrc, start);
    std::string text;
    writer.Begin(text);
    for (const TimedFrame& f : kFrames) writer.Append(text, f.frame, start + f.timestampUs, f.tx);
    writer.End(text);
    std::ofstream(file, std::ios::binary) << text;

    const std::string script = R"(import sys, can
messages = list(can.TRCReader(sys.argv[1]))
for m in messages:
    print("%d %X %d %d %s" % (round((m.timestamp - messages[0].timestamp) * 1e6),
          m.arbitration_id, m.is_extended_id, not m.is_rx, m.data.hex().upper()))
)";
    const auto out = RunPython(dir.path(), script, file);
    ASSERT_TRUE(out) << text;
    EXPECT_EQ(*out, Describe(kFrames)) << text;
}

}  // namespace
}  // namespace korvex::capture
