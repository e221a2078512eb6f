#include "blf.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>

#include "asc.h"

namespace korvex::capture {
namespace {

constexpr size_t kFileHeaderSize = 144;
constexpr size_t kFileHeaderFixed = 72;  // signature to stop time; the rest is reserved
constexpr uint32_t kMaxFileHeaderSize = 1 << 20;
constexpr size_t kObjectHeaderBase = 16;
constexpr size_t kContainerHeader = 16;
constexpr size_t kObjectHeaderV1 = 32;
constexpr size_t kCanMessage2Body = 24;
constexpr size_t kCanMessageBody = 16;
// Objects the reader takes whole are far smaller; a larger one of those types is damage.
constexpr uint32_t kMaxFrameObject = 64 * 1024;
constexpr size_t kChunk = 64 * 1024;
// As Vector's tools fill them; readers take containers of any size.
constexpr size_t kContainerBytes = 128 * 1024;

constexpr uint32_t kStampsIn10Us = 1;
constexpr uint32_t kStampsInNs = 2;
constexpr uint8_t kCanTx = 0x01;
constexpr uint8_t kCanRemote = 0x80;
constexpr uint32_t kCanExtended = 0x80000000u;
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 2;

template <typename T>
T Get(const char* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

template <typename T>
void Put(std::string& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The same into a buffer laid out in place; at moves past the value.
template <typename T>
void PutAt(char*& at, T value) {
    std::memcpy(at, &value, sizeof value);
    at += sizeof value;
}

// SYSTEMTIME in local time, as the header keeps the start and stop.
int64_t SystemTimeUs(const char* p) {
    std::array<uint16_t, 8> f{};
    for (size_t i = 0; i < f.size(); ++i) f[i] = Get<uint16_t>(p + 2 * i);
    if (f[0] < 1970 || f[1] < 1 || f[1] > 12) return 0;
    std::tm local{};
    local.tm_year = f[0] - 1900;
    local.tm_mon = f[1] - 1;
    local.tm_mday = f[3];
    local.tm_hour = f[4];
    local.tm_min = f[5];
    local.tm_sec = f[6];
    local.tm_isdst = -1;
    const std::time_t t = std::mktime(&local);
    if (t == static_cast<std::time_t>(-1)) return 0;
    return static_cast<int64_t>(t) * 1000000 + int64_t{std::min<uint16_t>(f[7], 999)} * 1000;
}

void PutSystemTime(std::string& out, int64_t us) {
    int64_t seconds = us / 1000000;
    int64_t rest = us % 1000000;
    if (rest < 0) {
        rest += 1000000;
        --seconds;
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr) {
        out.append(16, '\0');
        return;
    }
    for (int field : {local.tm_year + 1900, local.tm_mon + 1, local.tm_wday, local.tm_mday,
                      local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(rest / 1000)}) {
        Put<uint16_t>(out, static_cast<uint16_t>(field));
    }
}

// The base header every object starts with, kObjectHeaderBase bytes.
void PutObjectHeader(char*& at, uint16_t headerSize, uint32_t size, uint32_t type) {
    std::memcpy(at, "LOBJ", 4);
    at += 4;
    PutAt<uint16_t>(at, headerSize);
    PutAt<uint16_t>(at, 1);  // header version
    PutAt<uint32_t>(at, size);
    PutAt<uint32_t>(at, type);
}

void PutObjectHeader(std::string& out, uint16_t headerSize, uint32_t size, uint32_t type) {
    std::array<char, kObjectHeaderBase> header;
    char* at = header.data();
    PutObjectHeader(at, headerSize, size, type);
    out.append(header.data(), header.size());
}

std::string At(const char* what, uint64_t offset) {
    return std::string(what) + " at byte " + std::to_string(offset);
}

}  // namespace

class BlfReader::Inflater {
public:
    Inflater() : input(kChunk) {}
    ~Inflater() {
        if (open) inflateEnd(&stream);
    }
    bool Reset() {
        if (open) return inflateReset(&stream) == Z_OK;
        stream = {};
        open = inflateInit(&stream) == Z_OK;
        return open;
    }

    z_stream stream{};
    bool open = false;
    std::vector<char> input;
};

BlfReader::BlfReader(std::istream& in, std::string_view prefix)
    : in_(in), prefix_(prefix), bytesRead_(prefix.size()) {}

BlfReader::~BlfReader() = default;

size_t BlfReader::Read(char* to, size_t size) {
    size_t got = std::min(size, prefix_.size() - prefixAt_);
    std::memcpy(to, prefix_.data() + prefixAt_, got);
    prefixAt_ += got;
    if (got < size && !in_.eof() && !failed_) {
        in_.read(to + got, static_cast<std::streamsize>(size - got));
        const auto more = static_cast<size_t>(in_.gcount());
        if (in_.bad()) failed_ = true;
        bytesRead_ += more;
        got += more;
    }
    return got;
}

BlfReader::Result BlfReader::Damaged(LineError* error, BadLine kind, std::string detail) {
    finished_ = true;
    ++objects_;
    if (error != nullptr) *error = {kind, std::move(detail)};
    return Result::kBad;
}

bool BlfReader::ReadHeader(LineError* error) {
    headerRead_ = true;
    std::array<char, kFileHeaderFixed> header{};
    const size_t got = Read(header.data(), 8);
    if (got < 8 || std::memcmp(header.data(), kBlfSignature, 4) != 0) {
        Damaged(error, got < 8 ? BadLine::kTruncated : BadLine::kFormat, "no BLF file header");
        return false;
    }
    const auto size = Get<uint32_t>(header.data() + 4);
    if (size < kFileHeaderFixed || size > kMaxFileHeaderSize) {
        Damaged(error, BadLine::kFormat, "BLF file header of " + std::to_string(size) + " bytes");
        return false;
    }
    if (Read(header.data() + 8, kFileHeaderFixed - 8) < kFileHeaderFixed - 8) {
        Damaged(error, BadLine::kTruncated, "file ends inside its header");
        return false;
    }
    std::array<char, 256> rest{};
    for (size_t left = size - kFileHeaderFixed; left > 0;) {
        const size_t take = std::min(left, rest.size());
        if (Read(rest.data(), take) < take) {
            Damaged(error, BadLine::kTruncated, "file ends inside its header");
            return false;
        }
        left -= take;
    }
    statistics_.application = static_cast<uint8_t>(header[8]);
    statistics_.fileSize = Get<uint64_t>(header.data() + 16);
    statistics_.uncompressedSize = Get<uint64_t>(header.data() + 24);
    statistics_.objectCount = Get<uint32_t>(header.data() + 32);
    statistics_.startUs = SystemTimeUs(header.data() + 40);
    statistics_.stopUs = SystemTimeUs(header.data() + 56);
    return true;
}

BlfReader::Fill BlfReader::FillObjects(LineError* error) {
    const auto broken = [&](BadLine kind, std::string detail) {
        if (error != nullptr) *error = {kind, std::move(detail)};
        return Fill::kBroken;
    };
    for (;;) {
        if (failed_) return Fill::kEnd;
        if (outer_ == Outer::kNone) {
            std::array<char, kObjectHeaderBase + kContainerHeader> header{};
            outerStart_ = bytesRead_ - (prefix_.size() - prefixAt_);
            const size_t got = Read(header.data(), kObjectHeaderBase);
            if (got == 0) return Fill::kEnd;
            if (got < kObjectHeaderBase)
                return broken(BadLine::kTruncated, At("file ends inside an object", outerStart_));
            if (std::memcmp(header.data(), "LOBJ", 4) != 0)
                return broken(BadLine::kFormat, At("no object", outerStart_));
            const auto size = Get<uint32_t>(header.data() + 8);
            const auto type = Get<uint32_t>(header.data() + 12);
            if (size < kObjectHeaderBase)
                return broken(BadLine::kFormat, At("object shorter than its header", outerStart_));
            if (type != kBlfLogContainer) {
                // An object outside any container: its bytes, padding included, are read as
                // they stand.
                data_.insert(data_.end(), header.begin(), header.begin() + kObjectHeaderBase);
                outerLeft_ = size - kObjectHeaderBase + size % 4;
                outerPadding_ = 0;
                outer_ = Outer::kStored;
                return Fill::kMore;
            }
            if (size < kObjectHeaderBase + kContainerHeader)
                return broken(BadLine::kFormat,
                              At("container shorter than its header", outerStart_));
            if (Read(header.data() + kObjectHeaderBase, kContainerHeader) < kContainerHeader)
                return broken(BadLine::kTruncated, At("file ends inside a container", outerStart_));
            const auto method = Get<uint16_t>(header.data() + kObjectHeaderBase);
            outerLeft_ = size - kObjectHeaderBase - kContainerHeader;
            outerPadding_ = size % 4;
            if (method == kStored) {
                outer_ = Outer::kStored;
            } else if (method == kDeflated) {
                if (!inflater_) inflater_ = std::make_unique<Inflater>();
                if (!inflater_->Reset())
                    return broken(BadLine::kCorrupt, At("container cannot inflate", outerStart_));
                inflater_->stream.avail_in = 0;
                inflateEnded_ = false;
                outer_ = Outer::kDeflated;
            } else {
                return broken(
                    BadLine::kCorrupt,
                    At(("container compressed by unknown method " + std::to_string(method)).c_str(),
                       outerStart_));
            }
            continue;
        }

        if (outer_ == Outer::kStored) {
            if (outerLeft_ > 0) {
                const size_t want = static_cast<size_t>(std::min<uint64_t>(outerLeft_, kChunk));
                const size_t old = data_.size();
                data_.resize(old + want);
                const size_t got = Read(data_.data() + old, want);
                data_.resize(old + got);
                outerLeft_ -= got;
                if (got == 0)
                    return broken(BadLine::kTruncated,
                                  At("file ends inside an object", outerStart_));
                return Fill::kMore;
            }
        } else if (outer_ == Outer::kDeflated) {
            z_stream& z = inflater_->stream;
            if (!inflateEnded_) {
                if (z.avail_in == 0 && outerLeft_ > 0) {
                    const size_t want = static_cast<size_t>(std::min<uint64_t>(outerLeft_, kChunk));
                    const size_t got = Read(inflater_->input.data(), want);
                    if (got == 0)
                        return broken(BadLine::kTruncated,
                                      At("file ends inside a container", outerStart_));
                    outerLeft_ -= got;
                    z.next_in = reinterpret_cast<Bytef*>(inflater_->input.data());
                    z.avail_in = static_cast<uInt>(got);
                }
                const size_t old = data_.size();
                data_.resize(old + kChunk);
                z.next_out = reinterpret_cast<Bytef*>(data_.data() + old);
                z.avail_out = static_cast<uInt>(kChunk);
                const int rc = inflate(&z, Z_NO_FLUSH);
                data_.resize(old + kChunk - z.avail_out);
                if (rc == Z_STREAM_END) {
                    inflateEnded_ = true;
                } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
                    return broken(BadLine::kCorrupt, At("container does not inflate", outerStart_));
                }
                if (data_.size() > old) return Fill::kMore;
                if (!inflateEnded_ && z.avail_in == 0 && outerLeft_ == 0)
                    return broken(BadLine::kCorrupt,
                                  At("container ends before its data", outerStart_));
                if (!inflateEnded_) continue;
            }
            // Bytes after the end of the compressed data mean nothing.
            std::array<char, 256> rest{};
            while (outerLeft_ > 0) {
                const size_t take =
                    static_cast<size_t>(std::min<uint64_t>(outerLeft_, rest.size()));
                const size_t got = Read(rest.data(), take);
                if (got == 0) return Fill::kEnd;
                outerLeft_ -= got;
            }
        }
        // The object is done; its padding may be missing at the end of the file.
        std::array<char, 4> padding{};
        Read(padding.data(), static_cast<size_t>(outerPadding_));
        outer_ = Outer::kNone;
    }
}

bool BlfReader::ParseObject(uint32_t type, uint32_t headerSize, uint16_t headerVersion,
                            std::string_view object, TimedFrame* frame, LineError* error) {
    const auto bad = [&](BadLine kind, std::string detail) {
        if (error != nullptr) *error = {kind, std::move(detail)};
        return false;
    };
    if (type == kBlfCanErrorExt) return bad(BadLine::kErrorFrame, "error frame");
    if (type == kBlfCanFdMessage || type == kBlfCanFdMessage64)
        return bad(BadLine::kCanFd, "CAN FD frame");
    // Object header versions 1 and 2 both keep the stamp's unit at 16 and the stamp at 24.
    if ((headerVersion != 1 && headerVersion != 2) || headerSize < kObjectHeaderV1 ||
        object.size() < headerSize + kCanMessageBody) {
        return bad(BadLine::kFormat, "CAN message object of an unknown layout");
    }
    const char* p = object.data();
    const auto unit = Get<uint32_t>(p + 16);
    const auto stamp = Get<uint64_t>(p + 24);
    const char* body = p + headerSize;
    const auto flags = static_cast<uint8_t>(body[2]);
    const auto dlc = static_cast<uint8_t>(body[3]);
    const auto id = Get<uint32_t>(body + 4);

    TimedFrame out;
    // Stamps beyond any real recording would overflow; they are taken as the start.
    const uint64_t offsetUs =
        unit == kStampsIn10Us ? (stamp < (uint64_t{1} << 58) ? stamp * 10 : 0) : stamp / 1000;
    out.timestampUs = statistics_.startUs + static_cast<int64_t>(offsetUs);
    out.tx = (flags & kCanTx) != 0;
    out.frame.Fmt = (id & kCanExtended) != 0 ? 1 : 0;
    out.frame.ID = id & 0x1FFFFFFFu;
    if (out.frame.Fmt == 0 && out.frame.ID > 0x7FFu)
        return bad(BadLine::kIdRange, "standard identifier above 0x7FF");
    out.frame.Typ = (flags & kCanRemote) != 0 ? 1 : 0;
    out.frame.Len = std::min<uint8_t>(dlc, 8);
    if (out.frame.Typ == 0) std::memcpy(out.frame.Data, body + 8, out.frame.Len);
    *frame = out;
    return true;
}

BlfReader::Result BlfReader::Next(TimedFrame* frame, LineError* error) {
    if (finished_ || failed_) return Result::kEnd;
    if (!headerRead_ && !ReadHeader(error)) return Result::kBad;

    // Makes at least need bytes of objects available; false with the result to give when the
    // file has no more.
    Result ended = Result::kEnd;
    const auto need = [&](size_t bytes, bool paddingOnly) {
        while (data_.size() - dataAt_ < bytes) {
            data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(dataAt_));
            dataAt_ = 0;
            LineError broken;
            switch (FillObjects(&broken)) {
                case Fill::kMore:
                    continue;
                case Fill::kEnd:
                    if (failed_ || paddingOnly || data_.empty()) {
                        finished_ = true;
                        ended = Result::kEnd;
                    } else {
                        ended = Damaged(error, BadLine::kTruncated, "file ends inside an object");
                    }
                    return false;
                case Fill::kBroken:
                    ended = Damaged(error, broken.kind, broken.detail);
                    return false;
            }
        }
        return true;
    };

    for (;;) {
        while (skip_ > 0) {
            const uint64_t take = std::min<uint64_t>(skip_, data_.size() - dataAt_);
            dataAt_ += static_cast<size_t>(take);
            skip_ -= take;
            if (skip_ > 0 && !need(1, skip_ <= skipPadding_)) return ended;
        }
        skipPadding_ = 0;
        if (!need(kObjectHeaderBase, false)) return ended;
        const char* p = data_.data() + dataAt_;
        if (std::memcmp(p, "LOBJ", 4) != 0) {
            // Damage inside a container: go on at the next object, reporting the gap once.
            const bool first = !resyncing_;
            resyncing_ = true;
            const void* next = std::memchr(p + 1, 'L', data_.size() - dataAt_ - 1);
            dataAt_ = next != nullptr
                          ? static_cast<size_t>(static_cast<const char*>(next) - data_.data())
                          : data_.size();
            if (first) {
                ++objects_;
                if (error != nullptr) *error = {BadLine::kFormat, "bytes outside any object"};
                return Result::kBad;
            }
            continue;
        }
        resyncing_ = false;
        const auto headerSize = Get<uint16_t>(p + 4);
        const auto headerVersion = Get<uint16_t>(p + 6);
        const auto size = Get<uint32_t>(p + 8);
        const auto type = Get<uint32_t>(p + 12);
        ++objects_;
        if (headerSize < kObjectHeaderBase || size < headerSize) {
            // Not an object after all; its signature is passed over.
            dataAt_ += 4;
            resyncing_ = true;
            if (error != nullptr) *error = {BadLine::kFormat, "object shorter than its header"};
            return Result::kBad;
        }
        const bool frameType = type == kBlfCanMessage || type == kBlfCanMessage2 ||
                               type == kBlfCanErrorExt || type == kBlfCanFdMessage ||
                               type == kBlfCanFdMessage64;
        if (!frameType || size > kMaxFrameObject) {
            skip_ = uint64_t{size} + size % 4;
            skipPadding_ = size % 4;
            if (!frameType) continue;
            if (error != nullptr) *error = {BadLine::kFormat, "frame object too large"};
            return Result::kBad;
        }
        if (!need(size, false)) {
            // The object was counted before its end was missed; the report stands for both.
            --objects_;
            return ended;
        }
        const bool parsed =
            ParseObject(type, headerSize, headerVersion,
                        std::string_view(data_.data() + dataAt_, size), frame, error);
        dataAt_ += size;
        skip_ = size % 4;
        skipPadding_ = skip_;
        return parsed ? Result::kFrame : Result::kBad;
    }
}

// A container's compressed bytes. The buffer is kept from container to container and grows
// without being zeroed: the compressor writes every byte that counts.
struct BlfWriter::Packed {
    std::unique_ptr<char[]> bytes;
    size_t capacity = 0;
    size_t size = 0;
    bool deflated = false;  // false: compressing failed, the container is written stored
};

// One libdeflate compressor for many containers, kept so that each container costs no
// allocations. Its output is zlib's format, which every reader inflates; compressing a whole
// buffer at once, it takes about half zlib's deflate time. The bytes depend only on the
// container's objects and the level, so whichever thread compresses a container writes the same
// file.
class BlfWriter::Deflater {
public:
    Deflater() = default;
    ~Deflater() {
        if (compressor_ != nullptr) libdeflate_free_compressor(compressor_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    void Pack(std::string_view objects, Packed& packed) {
        packed.deflated = false;
        packed.size = 0;
        if (compressor_ == nullptr) {
            compressor_ = libdeflate_alloc_compressor(kLevel);
            if (compressor_ == nullptr) return;
        }
        const size_t bound = libdeflate_zlib_compress_bound(compressor_, objects.size());
        if (bound > packed.capacity) {
            packed.bytes.reset(new char[bound]);
            packed.capacity = bound;
        }
        // With room for the bound, it fails only on a broken compressor.
        packed.size = libdeflate_zlib_compress(compressor_, objects.data(), objects.size(),
                                               packed.bytes.get(), bound);
        packed.deflated = packed.size != 0;
    }

private:
    // The fastest level: about twice zlib's fastest on a capture, and a little smaller. Levels 2
    // and 3 save 1-4 % of the file for a third to a half more time per container.
    static constexpr int kLevel = 1;
    libdeflate_compressor* compressor_ = nullptr;
};

// Full containers, compressed by worker threads in any order and given out in the order they
// came. A ring of kBlfContainersInFlight jobs: [given_, started_) are compressing or done,
// [started_, queued_) wait for a worker.
class BlfWriter::Pipeline {
public:
    explicit Pipeline(int threads) {
        threads_.reserve(static_cast<size_t>(threads));
        try {
            for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            // Fewer workers, or none: the writer then compresses on its own thread.
        }
    }
    ~Pipeline() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        work_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    bool Running() const { return !threads_.empty(); }

    // Takes the objects of a full container; objects gets back an emptied buffer of an earlier
    // one. Gives out finished containers first, waiting for the oldest while the ring is full.
    void Submit(BlfWriter& writer, std::string& out, std::string& objects) {
        GiveOut(writer, out, jobs_.size() - 1);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            jobs_[queued_ % jobs_.size()].objects.swap(objects);
            ++queued_;
        }
        work_.notify_one();
        objects.clear();
    }

    // Writes the finished containers to out in order, waiting while more than left remain.
    void GiveOut(BlfWriter& writer, std::string& out, size_t left) {
        for (;;) {
            Job* job = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (given_ == queued_) return;
                job = &jobs_[given_ % jobs_.size()];
                if (!job->done) {
                    if (queued_ - given_ <= left) return;
                    done_.wait(lock, [job] { return job->done; });
                }
            }
            // A done job is the caller's alone until it is marked given.
            writer.PutContainer(out, job->objects, job->packed);
            const std::lock_guard<std::mutex> lock(mutex_);
            job->done = false;
            ++given_;
        }
    }

private:
    struct Job {
        std::string objects;
        Packed packed;
        bool done = false;
    };

    void Work() {
        Deflater deflater;
        for (;;) {
            Job* job = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                work_.wait(lock, [this] { return stopping_ || started_ < queued_; });
                if (stopping_) return;
                job = &jobs_[started_++ % jobs_.size()];
            }
            deflater.Pack(job->objects, job->packed);
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                job->done = true;
            }
            done_.notify_one();
        }
    }

    std::mutex mutex_;
    std::condition_variable work_;  // a job queued, or stopping
    std::condition_variable done_;  // a job compressed
    std::array<Job, kBlfContainersInFlight> jobs_;
    uint64_t queued_ = 0;
    uint64_t started_ = 0;
    uint64_t given_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

BlfWriter::BlfWriter(int64_t startUs, int deflateThreads)
    // The header keeps the start to the millisecond; stamps count from there.
    : startUs_(AscStartUs(startUs)),
      stopUs_(startUs_),
      // Two workers keep both halves of a two-core machine compressing; the caller's share is
      // small. One core gains nothing from them.
      deflateThreads_(deflateThreads != kBlfDeflateThreadsAuto  ? std::clamp(deflateThreads, 0, 2)
                      : std::thread::hardware_concurrency() > 1 ? 2
                                                                : 0) {
    objects_.reserve(kContainerBytes);
}

BlfWriter::~BlfWriter() = default;

std::string BlfWriter::Header() const {
    std::string out;
    out.reserve(kFileHeaderSize);
    out.append(kBlfSignature, 4);
    Put<uint32_t>(out, kFileHeaderSize);
    // Application (0: none of Vector's own), its version, then the version of the format.
    for (uint8_t byte : {0, 0, 0, 0, 4, 7, 1, 0}) Put<uint8_t>(out, byte);
    Put<uint64_t>(out, fileSize_);
    Put<uint64_t>(out, uncompressedSize_);
    Put<uint32_t>(out, objectCount_);
    Put<uint32_t>(out, 0);
    PutSystemTime(out, startUs_);
    PutSystemTime(out, stopUs_);
    out.resize(kFileHeaderSize, '\0');
    return out;
}

void BlfWriter::Begin(std::string& out) {
    fileSize_ = kFileHeaderSize;
    uncompressedSize_ = kFileHeaderSize;
    out += Header();
}

void BlfWriter::Append(std::string& out, const CAN_msg& frame, int64_t timeUs, bool tx) {
    constexpr uint32_t size = kObjectHeaderV1 + kCanMessage2Body;
    static_assert(size % 4 == 0, "no padding after the objects written");
    if (objects_.size() + size > kContainerBytes) Flush(out);
    stopUs_ = std::max(stopUs_, timeUs);

    // The object is laid out in place and added in one piece: this runs for every frame.
    std::array<char, size> object{};
    char* at = object.data();
    PutObjectHeader(at, kObjectHeaderV1, size, kBlfCanMessage2);
    PutAt<uint32_t>(at, kStampsInNs);
    PutAt<uint16_t>(at, 0);  // client index
    PutAt<uint16_t>(at, 0);  // object version
    PutAt<uint64_t>(at, static_cast<uint64_t>(std::max<int64_t>(timeUs - startUs_, 0)) * 1000);

    const bool extended = frame.Fmt != 0;
    const uint8_t len = std::min<uint8_t>(frame.Len, 8);
    const uint32_t id = extended ? (frame.ID & 0x1FFFFFFFu) | kCanExtended : frame.ID & 0x7FFu;
    PutAt<uint16_t>(at, 1);  // channel, counted from 1
    PutAt<uint8_t>(at, static_cast<uint8_t>((tx ? kCanTx : 0) | (frame.Typ ? kCanRemote : 0)));
    PutAt<uint8_t>(at, len);
    PutAt<uint32_t>(at, id);
    if (frame.Typ == 0) std::memcpy(at, frame.Data, len);
    // Then 8 data bytes, the frame length in ns (not known), bit count and reserved: zeros.
    objects_.append(object.data(), object.size());
    ++objectCount_;
}

void BlfWriter::PutContainer(std::string& out, std::string_view objects, const Packed& packed) {
    const std::string_view data =
        packed.deflated ? std::string_view(packed.bytes.get(), packed.size) : objects;
    const auto size = static_cast<uint32_t>(kObjectHeaderBase + kContainerHeader + data.size());
    PutObjectHeader(out, kObjectHeaderBase, size, kBlfLogContainer);
    Put<uint16_t>(out, packed.deflated ? kDeflated : kStored);
    out.append(6, '\0');
    Put<uint32_t>(out, static_cast<uint32_t>(objects.size()));
    out.append(4, '\0');
    out += data;
    out.append(size % 4, '\0');
    fileSize_ += size + size % 4;
    uncompressedSize_ += kObjectHeaderBase + kContainerHeader + objects.size();
}

void BlfWriter::Flush(std::string& out) {
    if (deflateThreads_ > 0 && !pipeline_) {
        pipeline_ = std::make_unique<Pipeline>(deflateThreads_);
        if (!pipeline_->Running()) {
            pipeline_.reset();
            deflateThreads_ = 0;
        }
    }
    if (!pipeline_) {
        Deflate(out);
        return;
    }
    pipeline_->Submit(*this, out, objects_);
    if (objects_.capacity() < kContainerBytes) objects_.reserve(kContainerBytes);
}

void BlfWriter::Deflate(std::string& out) {
    if (objects_.empty()) return;
    if (!deflater_) {
        deflater_ = std::make_unique<Deflater>();
        packed_ = std::make_unique<Packed>();
    }
    deflater_->Pack(objects_, *packed_);
    PutContainer(out, objects_, *packed_);
    objects_.clear();
}

void BlfWriter::End(std::string& out) {
    if (!pipeline_) {
        // A file of one container is done here, without starting any worker.
        Deflate(out);
        return;
    }
    if (!objects_.empty()) pipeline_->Submit(*this, out, objects_);
    pipeline_->GiveOut(*this, out, 0);
    // Finishing joins the workers.
    pipeline_.reset();
}

}  // namespace korvex::capture
