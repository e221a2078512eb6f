#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "timed_frame.h"

// Vector's binary logging format: a "LOGG" file header with the recording's statistics, then
// "LOBJ" objects, little-endian. The frames sit in log containers, zlib-compressed or stored,
// and an object may run on from one container into the next. Each object is followed by (its
// size mod 4) padding bytes.
namespace korvex::capture {

inline constexpr char kBlfSignature[4] = {'L', 'O', 'G', 'G'};
inline constexpr uint32_t kBlfCanMessage = 1;
inline constexpr uint32_t kBlfLogContainer = 10;
inline constexpr uint32_t kBlfCanErrorExt = 73;
inline constexpr uint32_t kBlfCanMessage2 = 86;
inline constexpr uint32_t kBlfCanFdMessage = 100;
inline constexpr uint32_t kBlfCanFdMessage64 = 101;

// What the file header says about the recording.
struct BlfStatistics {
    uint8_t application = 0;
    uint64_t fileSize = 0;
    uint64_t uncompressedSize = 0;
    uint32_t objectCount = 0;
    int64_t startUs = 0;  // microseconds since the epoch; the header keeps milliseconds
    int64_t stopUs = 0;
};

// Reads the frames of a BLF file with bounded memory: one piece of a container at a time,
// inflated as it is read. Objects of other types are skipped by their size; error frames and
// CAN FD frames are reported as objects the log cannot take. A truncated file or a container
// that does not inflate ends the reading with one report, after every frame before it.
class BlfReader {
public:
    enum class Result { kFrame, kBad, kEnd };

    // prefix: bytes of the file already taken from in, read before it.
    explicit BlfReader(std::istream& in, std::string_view prefix = {});
    ~BlfReader();
    BlfReader(const BlfReader&) = delete;
    BlfReader& operator=(const BlfReader&) = delete;

    // The next frame, or an object that gives none (error says why), or the end.
    Result Next(TimedFrame* frame, LineError* error);

    // Objects met so far, frames and others, each counted once; the report of a damaged end
    // counts as one.
    int64_t Objects() const { return objects_; }
    // Bytes taken from the stream, the prefix included.
    uint64_t BytesRead() const { return bytesRead_; }
    const BlfStatistics& Statistics() const { return statistics_; }
    bool Failed() const { return failed_; }

private:
    class Inflater;
    enum class Fill { kMore, kEnd, kBroken };

    size_t Read(char* to, size_t size);
    bool ReadHeader(LineError* error);
    Fill FillObjects(LineError* error);
    Result Damaged(LineError* error, BadLine kind, std::string detail);
    bool ParseObject(uint32_t type, uint32_t headerSize, uint16_t headerVersion,
                     std::string_view object, TimedFrame* frame, LineError* error);

    std::istream& in_;
    std::string prefix_;
    size_t prefixAt_ = 0;
    uint64_t bytesRead_ = 0;
    bool failed_ = false;
    bool headerRead_ = false;
    bool finished_ = false;
    BlfStatistics statistics_;

    // The current object of the file itself: bytes of it still to come from the stream and how
    // they turn into object bytes.
    uint64_t outerLeft_ = 0;
    uint64_t outerPadding_ = 0;
    uint64_t outerStart_ = 0;
    enum class Outer { kNone, kStored, kDeflated, kSkip } outer_ = Outer::kNone;
    std::unique_ptr<Inflater> inflater_;
    bool inflateEnded_ = false;

    // Object bytes, from containers or from the file itself, not yet taken.
    std::vector<char> data_;
    size_t dataAt_ = 0;
    uint64_t skip_ = 0;         // bytes of an object passed over still to come
    uint64_t skipPadding_ = 0;  // of which padding, which the file's end may leave out
    bool resyncing_ = false;
    int64_t objects_ = 0;
};

// Writes a BLF file: the header (once with the final statistics, see Header), then containers
// of about 128 KiB of CAN_MESSAGE2 objects in zlib's format, stamped in nanoseconds since the
// start's millisecond.
//
// Compressing takes most of the time, so full containers are compressed on worker threads while
// the caller fills the next one. Their bytes reach the caller's buffer in order, at a later call
// of Append or at End; at most kBlfContainersInFlight full containers wait, beyond that Append
// waits for the oldest. The bytes are the same with or without the workers.
inline constexpr int kBlfDeflateThreadsAuto = -1;
inline constexpr int kBlfContainersInFlight = 3;

class BlfWriter {
public:
    // deflateThreads: the worker threads, at most 2; 0 compresses on the caller's thread; the
    // default takes 2 where the machine has more than one core.
    explicit BlfWriter(int64_t startUs, int deflateThreads = kBlfDeflateThreadsAuto);
    // Without End the workers are stopped and joined; containers not yet given out are dropped.
    ~BlfWriter();
    BlfWriter(const BlfWriter&) = delete;
    BlfWriter& operator=(const BlfWriter&) = delete;

    // The header as far as known; replaced by Header() once the file is complete.
    void Begin(std::string& out);
    // Identifiers masked to their format's width, Len above 8 written as 8. May add earlier
    // containers' bytes to out.
    void Append(std::string& out, const CAN_msg& frame, int64_t timeUs, bool tx);
    // Adds every container not yet given out and stops the workers.
    void End(std::string& out);
    // The file header with the statistics of everything written; same size as Begin's.
    std::string Header() const;

private:
    class Deflater;
    class Pipeline;
    struct Packed;

    // A full container: to the workers, or compressed here without them.
    void Flush(std::string& out);
    // Compresses the objects gathered on the caller's thread.
    void Deflate(std::string& out);
    void PutContainer(std::string& out, std::string_view objects, const Packed& packed);

    int64_t startUs_;
    int64_t stopUs_;
    int deflateThreads_;
    std::string objects_;
    std::unique_ptr<Deflater> deflater_;  // the caller's own, without workers
    std::unique_ptr<Packed> packed_;
    std::unique_ptr<Pipeline> pipeline_;
    uint64_t fileSize_ = 0;
    uint64_t uncompressedSize_ = 0;
    uint32_t objectCount_ = 0;
};

}  // namespace korvex::capture
