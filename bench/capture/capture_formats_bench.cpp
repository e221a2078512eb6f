// Prints how fast captures are written and read in Vector's BLF and PEAK's TRC, in frames per
// second, beside python-can's readers and writers on the same files where the system's Python
// has python-can. Not a test.
//
//   capture_formats_bench [frames=1000000] [--no-python]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "capture_reader.h"
#include "capture_writer.h"

namespace {

using korvex::capture::CaptureReader;
using korvex::capture::CaptureWriter;
using korvex::capture::Format;
using korvex::capture::TimedFrame;
using Clock = std::chrono::steady_clock;

// Debian's python3-can belongs to the system interpreter, not to one a PATH may prefer.
constexpr const char* kPython = "/usr/bin/python3";

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// A busy bus as ECUs make it: 200 messages, standard and extended, mostly 8 bytes, each frame
// its message's last one with a rolling counter, a slowly moving value and a noisy byte; some
// sent frames, a few remote ones.
std::vector<TimedFrame> BusFrames(int64_t count) {
    uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    std::vector<CAN_msg> messages(200);
    for (CAN_msg& m : messages) {
        m = CAN_msg{};
        m.Fmt = next() % 4 == 0 ? 1 : 0;
        m.ID = m.Fmt ? next() & 0x1FFFFFFF : next() & 0x7FF;
        m.Len = next() % 5 == 0 ? static_cast<uint8_t>(next() % 9) : 8;
        for (uint8_t& b : m.Data) b = static_cast<uint8_t>(next());
    }
    std::vector<TimedFrame> frames(static_cast<size_t>(count));
    int64_t timeUs = 1'700'000'000'000'000;
    for (TimedFrame& f : frames) {
        timeUs += 100 + next() % 400;
        CAN_msg& m = messages[next() % messages.size()];
        m.Data[0] = static_cast<uint8_t>(m.Data[0] + 1);
        if (next() % 8 == 0) m.Data[1] = static_cast<uint8_t>(m.Data[1] + 1);
        m.Data[7] = static_cast<uint8_t>(next());
        f.timestampUs = timeUs;
        f.frame = m;
        f.frame.Typ = next() % 50 == 0 ? 1 : 0;
        f.tx = next() % 10 == 0;
    }
    return frames;
}

// Writes the frames as the debugger's save does: through a buffer flushed now and then, then
// the final header over the start.
double Write(const std::vector<TimedFrame>& frames, Format format, const std::string& path) {
    const auto start = Clock::now();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    CaptureWriter writer(format, frames.front().timestampUs, true);
    std::string buffer;
    writer.Begin(buffer);
    for (const TimedFrame& f : frames) {
        writer.Append(buffer, f.frame, f.timestampUs, f.tx);
        if (buffer.size() >= (1 << 20)) {
            out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            buffer.clear();
        }
    }
    writer.End(buffer);
    out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const std::string header = writer.FinalHeader();
    if (!header.empty()) {
        out.seekp(0);
        out.write(header.data(), static_cast<std::streamsize>(header.size()));
    }
    out.close();
    return Seconds(start);
}

// Seconds to read every frame; the count read goes to frames.
double Read(const std::string& path, int64_t* frames) {
    const auto start = Clock::now();
    std::ifstream in(path, std::ios::binary);
    CaptureReader reader(in);
    TimedFrame frame;
    int64_t count = 0;
    while (reader.Next(&frame)) ++count;
    *frames = count;
    return Seconds(start);
}

// python-can's seconds per measure ("blf_read" ...), empty without python-can.
std::map<std::string, std::pair<int64_t, double>> PythonCan(const std::string& blf,
                                                            const std::string& trc) {
    std::map<std::string, std::pair<int64_t, double>> rates;
    const std::string command = std::string(kPython) + " " + KORVEX_PYTHON_CAN_RATES + " " +
                                blf + " " + trc + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return rates;
    char name[32];
    long long frames = 0;
    double seconds = 0;
    while (std::fscanf(pipe, "%31s %lld %lf", name, &frames, &seconds) == 3)
        rates[name] = {frames, seconds};
    pclose(pipe);
    return rates;
}

}  // namespace

int main(int argc, char** argv) {
    const int64_t count = argc > 1 ? std::atoll(argv[1]) : 1'000'000;
    const bool python = !(argc > 2 && std::string(argv[2]) == "--no-python");
    if (count <= 0) {
        std::fprintf(stderr, "usage: capture_formats_bench [frames] [--no-python]\n");
        return 2;
    }
    char dirName[] = "/tmp/korvex-capture-bench-XXXXXX";
    if (mkdtemp(dirName) == nullptr) return 1;
    const std::string dir = dirName;
    const std::string blf = dir + "/bench.blf";
    const std::string trc = dir + "/bench.trc";

    const std::vector<TimedFrame> frames = BusFrames(count);
    struct Row {
        const char* measure;
        int64_t frames;
        double seconds;
    };
    std::vector<Row> ours;
    ours.push_back({"blf_write", count, Write(frames, Format::kBlf, blf)});
    ours.push_back({"trc_write", count, Write(frames, Format::kTrc, trc)});
    int64_t read = 0;
    double seconds = Read(blf, &read);
    ours.push_back({"blf_read", read, seconds});
    seconds = Read(trc, &read);
    ours.push_back({"trc_read", read, seconds});

    std::printf("%lld frames; BLF %.1f MB, TRC %.1f MB\n", static_cast<long long>(count),
                static_cast<double>(std::filesystem::file_size(blf)) / 1e6,
                static_cast<double>(std::filesystem::file_size(trc)) / 1e6);
    const auto theirs = python ? PythonCan(blf, trc) : decltype(PythonCan(blf, trc)){};
    std::printf("%-10s %14s %16s %8s\n", "measure", "ours frames/s", "python-can fr/s", "ratio");
    for (const Row& row : ours) {
        const double rate = static_cast<double>(row.frames) / row.seconds;
        const auto it = theirs.find(row.measure);
        if (it == theirs.end()) {
            std::printf("%-10s %14.0f %16s %8s\n", row.measure, rate, "-", "-");
            continue;
        }
        const double other = static_cast<double>(it->second.first) / it->second.second;
        std::printf("%-10s %14.0f %16.0f %7.1fx\n", row.measure, rate, other, rate / other);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
