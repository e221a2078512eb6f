#include "blf.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "capture_reader.h"
#include "capture_writer.h"
#include "test_support.h"

namespace korvex::capture {
namespace {

using sim::test::BusFrame;
namespace test = sim::test;

// ---- Byte images as other writers make them ----

template <typename T>
void Put(std::string& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// A file header whose start is unset, so that the frames' times are their offsets.
std::string FileHeader() {
    std::string out = "LOGG";
    Put<uint32_t>(out, 144);
    out.resize(144, '\0');
    return out;
}

struct Stamp {
    uint32_t unit;  // 1: 10 µs, 2: ns
    uint64_t value;
};

// An object with a header of version 1 (32 bytes) or 2 (40 bytes), then its padding.
std::string Object(uint32_t type, const std::string& body, Stamp stamp = {2, 0},
                   uint16_t headerVersion = 1) {
    const uint16_t headerSize = headerVersion == 2 ? 40 : 32;
    const auto size = static_cast<uint32_t>(headerSize + body.size());
    std::string out = "LOBJ";
    Put<uint16_t>(out, headerSize);
    Put<uint16_t>(out, headerVersion);
    Put<uint32_t>(out, size);
    Put<uint32_t>(out, type);
    Put<uint32_t>(out, stamp.unit);
    Put<uint16_t>(out, 0);
    Put<uint16_t>(out, 0);
    Put<uint64_t>(out, stamp.value);
    if (headerVersion == 2) Put<uint64_t>(out, 0);
    out += body;
    out.append(size % 4, '\0');
    return out;
}

// CAN_MESSAGE's body; CAN_MESSAGE2 adds frame length and bit count.
std::string CanBody(uint32_t id, uint8_t flags, uint8_t dlc, std::string data,
                    bool message2 = false) {
    std::string out;
    Put<uint16_t>(out, 1);
    Put<uint8_t>(out, flags);
    Put<uint8_t>(out, dlc);
    Put<uint32_t>(out, id);
    data.resize(8, '\0');
    out += data;
    if (message2) out.append(8, '\0');
    return out;
}

std::string Frame(uint32_t id, uint8_t flags, uint8_t dlc, std::string data, Stamp stamp) {
    return Object(kBlfCanMessage, CanBody(id, flags, dlc, std::move(data)), stamp);
}

std::string Deflate(const std::string& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
              Z_DEFAULT_COMPRESSION);
    out.resize(size);
    return out;
}

// A log container holding raw, deflated (method 2) or stored (method 0); packed overrides the
// container's data, for damaged ones.
std::string Container(const std::string& raw, uint16_t method = 2, const char* packed = nullptr) {
    const std::string data = packed != nullptr ? packed : method == 2 ? Deflate(raw) : raw;
    const auto size = static_cast<uint32_t>(32 + data.size());
    std::string out = "LOBJ";
    Put<uint16_t>(out, 16);
    Put<uint16_t>(out, 1);
    Put<uint32_t>(out, size);
    Put<uint32_t>(out, kBlfLogContainer);
    Put<uint16_t>(out, method);
    out.append(6, '\0');
    Put<uint32_t>(out, static_cast<uint32_t>(raw.size()));
    out.append(4, '\0');
    out += data;
    out.append(size % 4, '\0');
    return out;
}

struct Expected {
    int64_t timeUs;
    CAN_msg frame;
    bool tx = false;
};

struct ImageCase {
    const char* name;
    std::string bytes;
    std::vector<Expected> frames;
    int64_t badLines = 0;
    BadLine firstKind = BadLine::kFormat;
    int64_t firstBadLine = 0;
};

void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

const std::string kA = Frame(0x123, 0, 2, "\x11\x22", {1, 12345});
const std::string kB = Frame(0x18FF50E5u | 0x80000000u, 1, 8, "12345678", {2, 1'000'001'999});
const Expected kExpectA{123450, BusFrame(0x123, false, {0x11, 0x22})};
const Expected kExpectB{1000001,
                        BusFrame(0x18FF50E5, true, {'1', '2', '3', '4', '5', '6', '7', '8'}), true};

std::vector<ImageCase> ImageCases() {
    const std::string h = FileHeader();
    const std::string both = kA + kB;
    const std::string unknown = Object(65, std::string(13, 'u'));  // 45 bytes, 1 of padding
    const std::string error = Object(kBlfCanErrorExt, std::string(32, '\0'));
    const std::string fd = Object(kBlfCanFdMessage, std::string(84, '\0'));
    const std::string remote = Frame(0x7FF, 0x80, 4, "", {2, 5000});
    const std::string message2 =
        Object(kBlfCanMessage2, CanBody(0x100, 0, 1, "\x01", true), {2, 7000}, 2);
    const std::string wide = Frame(0x800, 0, 0, "", {2, 0});
    return {
        {"EmptyFile", h, {}},
        {"StoredContainerTenMicrosecondStamps", h + Container(kA, 0), {kExpectA}},
        {"DeflatedContainerNanosecondStampsTxExtended", h + Container(kB), {kExpectB}},
        {"ObjectAcrossTwoContainers",
         h + Container(both.substr(0, kA.size() + 20)) + Container(both.substr(kA.size() + 20)),
         {kExpectA, kExpectB}},
        {"ObjectAcrossStoredAndDeflated",
         h + Container(both.substr(0, 7), 0) + Container(both.substr(7)),
         {kExpectA, kExpectB}},
        {"UnknownObjectSkippedBySize", h + Container(kA + unknown + kB), {kExpectA, kExpectB}},
        {"UnknownObjectAcrossContainers",
         h + Container(kA + unknown.substr(0, 9)) + Container(unknown.substr(9) + kB),
         {kExpectA, kExpectB}},
        {"RemoteFrame", h + Container(remote), {{5, BusFrame(0x7FF, false, {}, true, 4)}}},
        {"CanMessage2WithHeaderVersion2",
         h + Container(message2),
         {{7, BusFrame(0x100, false, {1})}}},
        {"ObjectOutsideAContainer", h + kA + Container(kB), {kExpectA, kExpectB}},
        {"ErrorFrameCounted",
         h + Container(kA + error + kB),
         {kExpectA, kExpectB},
         1,
         BadLine::kErrorFrame,
         2},
        {"CanFdFrameCounted", h + Container(fd + kA), {kExpectA}, 1, BadLine::kCanFd, 1},
        {"StandardIdentifierAbove7FF",
         h + Container(wide + kA),
         {kExpectA},
         1,
         BadLine::kIdRange,
         1},
        {"BytesBetweenObjectsSkippedOnce",
         h + Container(kA + "junkjunk" + kB),
         {kExpectA, kExpectB},
         1,
         BadLine::kFormat,
         2},
        {"TruncatedInsideAnObject",
         h + Container(both, 0).substr(0, 32 + kA.size() + 10),
         {kExpectA},
         1,
         BadLine::kTruncated,
         2},
        {"TruncatedInsideAContainerHeader",
         h + Container(kA) + Container(kB).substr(0, 20),
         {kExpectA},
         1,
         BadLine::kTruncated,
         2},
        {"TruncatedInsideDeflatedData",
         h + Container(kA) + Container(kB).substr(0, 40),
         {kExpectA},
         1,
         BadLine::kTruncated,
         2},
        {"TruncatedFileHeader", h.substr(0, 100), {}, 1, BadLine::kTruncated, 1},
        {"ContainerThatDoesNotInflate",
         h + Container(kA) + Container(kB, 2, "this is not zlib data") + Container(kA),
         {kExpectA},
         1,
         BadLine::kCorrupt,
         2},
        {"ContainerOfAnUnknownMethod",
         h + Container(kA) + Container(kB, 7),
         {kExpectA},
         1,
         BadLine::kCorrupt,
         2},
        {"NoObjectAfterAContainer",
         h + Container(kA) + "no object here, only text",
         {kExpectA},
         1,
         BadLine::kFormat,
         2},
    };
}

class BlfImageTest : public ::testing::TestWithParam<ImageCase> {};

// Frames before any damage are all read; the damage gives one report of its kind.
TEST_P(BlfImageTest, FramesAndReports) {
    const ImageCase& c = GetParam();
    std::istringstream in(c.bytes);
    CaptureReader reader(in);
    std::vector<TimedFrame> frames;
    TimedFrame frame;
    while (reader.Next(&frame)) frames.push_back(frame);
    EXPECT_EQ(reader.DetectedFormat(), Format::kBlf);
    EXPECT_FALSE(reader.Failed());
    ASSERT_EQ(frames.size(), c.frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].timestampUs, c.frames[i].timeUs) << "frame " << i;
        EXPECT_EQ(frames[i].tx, c.frames[i].tx) << "frame " << i;
        EXPECT_TRUE(test::SameRecord(frames[i].frame, c.frames[i].frame)) << "frame " << i;
    }
    EXPECT_EQ(reader.BadLines(), c.badLines) << reader.FirstError().detail;
    EXPECT_EQ(reader.FirstBadLine(), c.firstBadLine);
    if (c.badLines > 0) {
        EXPECT_EQ(reader.FirstError().kind, c.firstKind) << reader.FirstError().detail;
        EXPECT_FALSE(reader.FirstError().detail.empty());
        EXPECT_EQ(reader.BadLines(c.firstKind), c.badLines);
    }
}

INSTANTIATE_TEST_SUITE_P(Images, BlfImageTest, ::testing::ValuesIn(ImageCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Our own files ----

std::string WriteBlf(const std::vector<TimedFrame>& frames, int64_t startUs) {
    CaptureWriter writer(Format::kBlf, startUs);
    std::string out;
    writer.Begin(out);
    for (const TimedFrame& f : frames) writer.Append(out, f.frame, f.timestampUs, f.tx);
    writer.End(out);
    const std::string header = writer.FinalHeader();
    out.replace(0, header.size(), header);
    return out;
}

std::vector<TimedFrame> ManyFrames(size_t count, int64_t startUs) {
    std::vector<TimedFrame> frames;
    for (size_t i = 0; i < count; ++i) {
        const auto n = static_cast<uint32_t>(i);
        TimedFrame f{startUs + static_cast<int64_t>(i) * 137 + 1,
                     BusFrame(i % 3 == 0 ? n & 0x7FF : n * 977 & 0x1FFFFFFF, i % 3 != 0,
                              {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)}),
                     i % 5 == 0};
        frames.push_back(f);
    }
    return frames;
}

// Every record of a BLF image, read to its end, and the header's statistics. A record that is
// not a frame fails the test and ends the reading.
std::vector<TimedFrame> ReadBlfFrames(const std::string& bytes, BlfStatistics* statistics) {
    std::istringstream in(bytes);
    BlfReader reader(in);
    std::vector<TimedFrame> read;
    TimedFrame frame;
    LineError error;
    for (BlfReader::Result r; (r = reader.Next(&frame, &error)) != BlfReader::Result::kEnd;) {
        if (r != BlfReader::Result::kFrame) {
            ADD_FAILURE() << error.detail << " after frame " << read.size();
            break;
        }
        read.push_back(frame);
    }
    *statistics = reader.Statistics();
    return read;
}

// The frames read are the first ones written, exactly.
void ExpectLeadingFrames(const std::vector<TimedFrame>& read,
                         const std::vector<TimedFrame>& written) {
    ASSERT_LE(read.size(), written.size());
    for (size_t i = 0; i < read.size(); ++i) {
        ASSERT_EQ(read[i].timestampUs, written[i].timestampUs) << i;
        ASSERT_EQ(read[i].tx, written[i].tx) << i;
        ASSERT_TRUE(test::SameRecord(read[i].frame, written[i].frame)) << i;
    }
}

// Several containers' worth: frames come back exactly, and the header counts them.
TEST(BlfWriterTest, ManyContainersComeBackWithStatistics) {
    const int64_t start = 1700000000123000;
    const std::vector<TimedFrame> frames = ManyFrames(10000, start);
    const std::string bytes = WriteBlf(frames, start + 456);

    BlfStatistics s;
    const std::vector<TimedFrame> read = ReadBlfFrames(bytes, &s);
    ExpectLeadingFrames(read, frames);
    EXPECT_EQ(read.size(), frames.size());
    EXPECT_EQ(s.objectCount, frames.size());
    EXPECT_EQ(s.fileSize, bytes.size());
    EXPECT_EQ(s.startUs, start);
    EXPECT_EQ(s.stopUs / 1000, frames.back().timestampUs / 1000);
    EXPECT_GT(s.uncompressedSize, s.fileSize);
    // More than one container, and all of them deflated.
    EXPECT_GT(bytes.size(), 144u);
    EXPECT_NE(bytes.find("LOBJ", 200), std::string::npos);
}

// ---- Compressing on worker threads ----

// As many CAN_MESSAGE2 objects as fill one container of the writer.
constexpr size_t kPerContainer = 128 * 1024 / 56;

// Writes through a BlfWriter with deflateThreads workers, taking the buffer away whenever it
// holds flushBytes or more, as the debugger's save does; the final header goes over the start.
std::string WriteBlfThreaded(const std::vector<TimedFrame>& frames, int64_t startUs,
                             int deflateThreads, size_t flushBytes) {
    BlfWriter writer(startUs, deflateThreads);
    std::string file;
    std::string buffer;
    writer.Begin(buffer);
    for (const TimedFrame& f : frames) {
        writer.Append(buffer, f.frame, f.timestampUs, f.tx);
        if (buffer.size() >= flushBytes) {
            file += buffer;
            buffer.clear();
        }
    }
    writer.End(buffer);
    file += buffer;
    const std::string header = writer.Header();
    file.replace(0, header.size(), header);
    return file;
}

// Every frame back, in order, and the header counts them and the file's size.
void ExpectFrames(const std::string& bytes, const std::vector<TimedFrame>& frames) {
    BlfStatistics statistics;
    const std::vector<TimedFrame> read = ReadBlfFrames(bytes, &statistics);
    ExpectLeadingFrames(read, frames);
    EXPECT_EQ(read.size(), frames.size());
    EXPECT_EQ(statistics.objectCount, frames.size());
    EXPECT_EQ(statistics.fileSize, bytes.size());
}

struct ThreadedCase {
    const char* name;
    size_t frames;
    int deflateThreads;
    size_t flushBytes;  // 1: the buffer is taken after every frame
};
void PrintTo(const ThreadedCase& c, std::ostream* os) { *os << c.name; }

class BlfThreadedTest : public ::testing::TestWithParam<ThreadedCase> {};

// Workers or not, however often the buffer is taken, the file is byte for byte the one written
// on the caller's thread alone, and holds every frame. Counts that fill containers exactly leave
// End nothing of its own to add.
TEST_P(BlfThreadedTest, SameBytesAsWithoutWorkers) {
    const ThreadedCase& c = GetParam();
    const int64_t start = 1700000000123000;
    const std::vector<TimedFrame> frames = ManyFrames(c.frames, start);
    const std::string alone = WriteBlfThreaded(frames, start, 0, size_t{1} << 30);
    const std::string threaded = WriteBlfThreaded(frames, start, c.deflateThreads, c.flushBytes);
    ASSERT_EQ(threaded.size(), alone.size());
    EXPECT_TRUE(threaded == alone) << "first difference at byte "
                                   << std::mismatch(threaded.begin(), threaded.end(),
                                                    alone.begin())
                                              .first -
                                          threaded.begin();
    ExpectFrames(threaded, frames);
}

INSTANTIATE_TEST_SUITE_P(
    Workers, BlfThreadedTest,
    ::testing::ValuesIn(std::vector<ThreadedCase>{
        {"NoFrames", 0, 2, 1},
        {"OneFrame", 1, 2, 1},
        {"OneFullContainer", kPerContainer, 2, 1},
        {"OneContainerAndAFrame", kPerContainer + 1, 2, 1},
        {"ThreeFullContainers", 3 * kPerContainer, 2, 256 * 1024},
        {"ManyContainersOneWorker", 200000, 1, 256 * 1024},
        {"ManyContainersTwoWorkers", 200000, 2, 256 * 1024},
        {"ManyContainersTakenEachFrame", 200000, 2, 1},
        {"ManyContainersTakenAtTheEnd", 200000, 2, size_t{1} << 30},
        {"DefaultWorkers", 20000, kBlfDeflateThreadsAuto, 256 * 1024},
    }),
    [](const auto& info) { return std::string(info.param.name); });

// The objects the writer lays out for the frames, uncompressed: CAN_MESSAGE2 in nanoseconds
// since the start.
std::string WrittenObjects(const std::vector<TimedFrame>& frames, int64_t startUs) {
    std::string out;
    for (const TimedFrame& f : frames) {
        const uint32_t id = f.frame.Fmt ? (f.frame.ID & 0x1FFFFFFFu) | 0x80000000u : f.frame.ID;
        const auto flags = static_cast<uint8_t>((f.tx ? 0x01 : 0) | (f.frame.Typ ? 0x80 : 0));
        const std::string data =
            f.frame.Typ ? std::string()
                        : std::string(reinterpret_cast<const char*>(f.frame.Data), f.frame.Len);
        const auto ns = static_cast<uint64_t>(f.timestampUs - startUs) * 1000;
        out += Object(kBlfCanMessage2, CanBody(id, flags, f.frame.Len, data, true), {2, ns});
    }
    return out;
}

// Each container is zlib data that inflates, with nothing left over, to exactly the size it
// states; in order the containers give the objects of every frame, and compressing made them
// smaller. Python-can and other tools read them with zlib, whatever compressed them.
TEST(BlfWriterTest, ContainersInflateToTheirObjects) {
    const int64_t start = 1700000000123000;
    for (size_t count : {size_t{1}, kPerContainer, 5 * kPerContainer + 77}) {
        SCOPED_TRACE(count);
        const std::vector<TimedFrame> frames = ManyFrames(count, start);
        const std::string bytes = WriteBlfThreaded(frames, start, 2, 256 * 1024);
        std::string inflated;
        size_t at = 144;
        size_t containers = 0;
        while (at < bytes.size()) {
            ASSERT_LE(at + 32, bytes.size());
            ASSERT_EQ(bytes.substr(at, 4), "LOBJ") << at;
            uint32_t size = 0, type = 0, raw = 0;
            uint16_t method = 0;
            std::memcpy(&size, bytes.data() + at + 8, 4);
            std::memcpy(&type, bytes.data() + at + 12, 4);
            std::memcpy(&method, bytes.data() + at + 16, 2);
            std::memcpy(&raw, bytes.data() + at + 24, 4);
            ASSERT_EQ(type, kBlfLogContainer) << at;
            ASSERT_EQ(method, 2) << at;
            ASSERT_LE(at + size, bytes.size());
            const std::string packed = bytes.substr(at + 32, size - 32);
            EXPECT_LT(packed.size(), raw) << "container " << containers;
            // Room beyond the stated size, so that a container holding more shows.
            std::string objects(raw + 64, '\0');
            uLongf got = objects.size();
            uLong used = packed.size();
            ASSERT_EQ(uncompress2(reinterpret_cast<Bytef*>(objects.data()), &got,
                                  reinterpret_cast<const Bytef*>(packed.data()), &used),
                      Z_OK)
                << "container " << containers;
            EXPECT_EQ(used, packed.size()) << "container " << containers;
            ASSERT_EQ(got, raw) << "container " << containers;
            EXPECT_EQ(raw, containers + 1 < (count + kPerContainer - 1) / kPerContainer
                               ? kPerContainer * 56
                               : (count - 1) % kPerContainer * 56 + 56)
                << "container " << containers;
            inflated.append(objects, 0, got);
            at += size + size % 4;
            ++containers;
        }
        EXPECT_EQ(at, bytes.size());
        EXPECT_EQ(containers, (count + kPerContainer - 1) / kPerContainer);
        EXPECT_TRUE(inflated == WrittenObjects(frames, start))
            << "inflated " << inflated.size() << " bytes";
    }
}

// A file that takes bytes up to a limit and then fails, as a full disk does.
class FailingBuf : public std::streambuf {
public:
    explicit FailingBuf(size_t limit) : limit_(limit) {}
    size_t written = 0;

protected:
    std::streamsize xsputn(const char*, std::streamsize count) override {
        const auto take = std::min<size_t>(static_cast<size_t>(count), limit_ - written);
        written += take;
        return static_cast<std::streamsize>(take);
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()) || written == limit_)
            return traits_type::eof();
        ++written;
        return c;
    }

private:
    size_t limit_;
};

struct StopCase {
    const char* name;
    size_t failAfter;  // bytes the file takes; beyond all of them: no failure
    bool end;          // the save stops with End, or drops the writer as a cancel does
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class BlfWriterStopTest : public ::testing::TestWithParam<StopCase> {};

// The save stops at a failed write, or is cancelled, while containers are being compressed:
// the failure stays with the file, End gives out the rest and returns, dropping the writer
// returns, and what reached the file before is the start of the whole.
TEST_P(BlfWriterStopTest, StopsWithoutHanging) {
    const StopCase& c = GetParam();
    const int64_t start = 1700000000123000;
    const std::vector<TimedFrame> frames = ManyFrames(200000, start);
    const std::string whole = WriteBlfThreaded(frames, start, 0, size_t{1} << 30);

    FailingBuf file(c.failAfter);
    std::ostream out(&file);
    std::string buffer;
    size_t given = 0;
    {
        BlfWriter writer(start, 2);
        writer.Begin(buffer);
        for (const TimedFrame& f : frames) {
            writer.Append(buffer, f.frame, f.timestampUs, f.tx);
            if (buffer.size() >= 256 * 1024) {
                given += buffer.size();
                out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                buffer.clear();
                if (!out) break;
            }
        }
        if (c.end) {
            writer.End(buffer);
            given += buffer.size();
            out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        }
    }
    const bool fails = c.failAfter < whole.size();
    EXPECT_EQ(out.fail(), fails);
    EXPECT_EQ(file.written, std::min(c.failAfter, given));
    if (c.end && !fails) {
        EXPECT_EQ(given, whole.size());
    }
    EXPECT_LE(given, whole.size());
}

INSTANTIATE_TEST_SUITE_P(
    Stops, BlfWriterStopTest,
    ::testing::ValuesIn(std::vector<StopCase>{
        {"FailsInTheFirstWriteThenEnds", 1000, true},
        {"FailsMidFileThenEnds", 1 << 20, true},
        {"FailsMidFileAndIsDropped", 1 << 20, false},
        {"NoFailureEnds", size_t{1} << 40, true},
    }),
    [](const auto& info) { return std::string(info.param.name); });

// A writer dropped without End at any point, workers busy or not, returns; the containers it
// gave out before are whole and in order: they read back as the first frames, ending cleanly.
TEST(BlfWriterTest, DroppedWithoutEndGivesWholeContainers) {
    const int64_t start = 1700000000123000;
    for (size_t count : {size_t{0}, size_t{5}, kPerContainer + 1, 2 * kPerContainer + 1,
                         size_t{5 * kPerContainer + 3}, size_t{60000}}) {
        SCOPED_TRACE(count);
        const std::vector<TimedFrame> frames = ManyFrames(count, start);
        std::string bytes;
        {
            BlfWriter writer(start, 2);
            writer.Begin(bytes);
            for (const TimedFrame& f : frames) writer.Append(bytes, f.frame, f.timestampUs, f.tx);
        }
        BlfStatistics statistics;
        const std::vector<TimedFrame> read = ReadBlfFrames(bytes, &statistics);
        ExpectLeadingFrames(read, frames);
        EXPECT_EQ(read.size() % kPerContainer, 0u);
        EXPECT_LE(read.size(), count);
    }
}

// The emulator's replay loads captures through LoadCaptureFile: a cut BLF file gives the frames
// before the cut and says where and why it stopped.
TEST(BlfLoadTest, ReplayLoadsTheFramesBeforeACut) {
    const int64_t start = 1700000000123000;
    const std::vector<TimedFrame> frames = ManyFrames(3, start);
    const std::string whole = WriteBlf(frames, start);
    const std::string cut = whole + kA.substr(0, 20);
    char path[] = "/tmp/korvex-blf-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        std::ofstream out(path, std::ios::binary);
        out << cut;
    }
    const auto file = LoadCaptureFile(path);
    std::remove(path);
    ASSERT_TRUE(file.has_value());
    ASSERT_EQ(file->frames.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(file->frames[i].timestampUs, frames[i].timestampUs) << i;
    EXPECT_EQ(file->badLines, 1);
    EXPECT_EQ(file->firstBadLine, 4);
    EXPECT_NE(file->firstError.find("file ends inside an object"), std::string::npos)
        << file->firstError;
}

// ---- python-can ----

using korvex::sim::test::HavePythonCan;
constexpr const char* kPython = korvex::sim::test::kSystemPython;

struct TempDir {
    TempDir() {
        char name[] = "/tmp/korvex-blf-XXXXXX";
        path = mkdtemp(name) != nullptr ? name : "";
    }
    ~TempDir() {
        if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
    }
    std::string path;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool RunPython(const std::string& dir, const std::string& script) {
    {
        std::ofstream out(dir + "/script.py");
        out << script;
    }
    const std::string command =
        std::string(kPython) + " '" + dir + "/script.py' > '" + dir + "/out.txt' 2>&1";
    const bool ok = std::system(command.c_str()) == 0;
    if (!ok) ADD_FAILURE() << ReadFile(dir + "/out.txt");
    return ok;
}

// Frames python-can's BLFWriter wrote, an error frame among them, are read with their times to
// the microsecond (python-can keeps them as floats).
TEST(BlfPythonCanTest, ReadsWhatBlfWriterWrote) {
    if (!HavePythonCan()) GTEST_SKIP() << "python-can is not installed for /usr/bin/python3";
    const TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    ASSERT_TRUE(RunPython(dir.path, R"(import can
w = can.BLFWriter(')" + dir.path + R"(/theirs.blf')
t = 1700000000.123
w.on_message_received(can.Message(timestamp=t, arbitration_id=0x123, is_extended_id=False, data=b'\x11\x22'))
w.on_message_received(can.Message(timestamp=t + 0.000457, arbitration_id=0x18FF50E5, data=bytes(range(8)), is_rx=False))
w.on_message_received(can.Message(timestamp=t + 0.5, is_error_frame=True))
w.on_message_received(can.Message(timestamp=t + 1.25, arbitration_id=0x7FF, is_extended_id=False, is_remote_frame=True, dlc=4))
w.stop()
)"));
    const auto file = LoadCaptureFile(dir.path + "/theirs.blf");
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->badLines, 1);  // the error frame
    const int64_t t = 1700000000123000;
    const std::vector<Expected> expected = {
        {t, BusFrame(0x123, false, {0x11, 0x22})},
        {t + 457, BusFrame(0x18FF50E5, true, {0, 1, 2, 3, 4, 5, 6, 7}), true},
        {t + 1250000, BusFrame(0x7FF, false, {}, true, 4)},
    };
    ASSERT_EQ(file->frames.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(static_cast<double>(file->frames[i].timestampUs),
                    static_cast<double>(expected[i].timeUs), 1.0)
            << i;
        EXPECT_EQ(file->frames[i].tx, expected[i].tx) << i;
        EXPECT_TRUE(test::SameRecord(file->frames[i].frame, expected[i].frame)) << i;
    }
}

// python-can's BLFReader reads our file: the same frames, times and directions.
TEST(BlfPythonCanTest, BlfReaderReadsWhatWeWrote) {
    if (!HavePythonCan()) GTEST_SKIP() << "python-can is not installed for /usr/bin/python3";
    const TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const int64_t start = 1700000000123000;
    std::vector<TimedFrame> frames = ManyFrames(5000, start);
    frames.push_back({start + 9000000, BusFrame(0x1ABCDEF, true, {}, true, 3), true});
    {
        std::ofstream out(dir.path + "/ours.blf", std::ios::binary);
        out << WriteBlf(frames, start);
    }
    ASSERT_TRUE(RunPython(dir.path, R"(import can
for m in can.BLFReader(')" + dir.path + R"(/ours.blf'):
    print('%d %x %d %d %d %d %s' % (round(m.timestamp * 1e6), m.arbitration_id, m.is_extended_id,
          m.is_remote_frame, m.dlc, m.is_rx, m.data.hex() or '-'))
)"));
    std::istringstream out(ReadFile(dir.path + "/out.txt"));
    size_t i = 0;
    int64_t time = 0;
    std::string id, data;
    int extended = 0, remote = 0, dlc = 0, rx = 0;
    while (out >> time >> id >> extended >> remote >> dlc >> rx >> data) {
        ASSERT_LT(i, frames.size());
        const TimedFrame& f = frames[i];
        EXPECT_NEAR(static_cast<double>(time), static_cast<double>(f.timestampUs), 1.0) << i;
        EXPECT_EQ(std::stoul(id, nullptr, 16), f.frame.ID) << i;
        EXPECT_EQ(extended, f.frame.Fmt) << i;
        EXPECT_EQ(remote, f.frame.Typ) << i;
        EXPECT_EQ(dlc, f.frame.Len) << i;
        EXPECT_EQ(rx, f.tx ? 0 : 1) << i;
        if (f.frame.Typ == 0 && f.frame.Len > 0) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", f.frame.Data[0]);
            EXPECT_EQ(data.substr(0, 2), hex) << i;
        }
        ++i;
    }
    EXPECT_EQ(i, frames.size());
}

}  // namespace
}  // namespace korvex::capture
