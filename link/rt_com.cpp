/*
 * Runs the serial link. Open finds, opens and configures the device, then starts a reader thread
 * that waits in ReadPort for bytes or the wake-up, stamps each chunk, counts it and feeds it byte
 * by byte to the frame decoder. Sends encode into the shared encode buffer and write under
 * writeMutex_, which Close also holds while it releases the port. Close stops and joins the reader
 * before the handle goes, because ReaderLoop uses handle_ without a lock. Failures of Open and
 * short writes are kept in lastError_ behind errorMutex_.
 */
#include "rt_com.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>
#include <vector>

namespace os = korvex::os;

namespace {

// Waits after releasing a port and before first use, as USB serial adapters need.
constexpr int kSettleMs = 60;
// The port's own bound on a write with no time-out of its own: 50 s plus 1 s per byte.
constexpr int kWriteConstantMs = 50000;
constexpr int kWritePerByteMs = 1000;
// A failed read is retried until Close; the pause keeps a vanished device from spinning a core.
constexpr int kReadRetryPauseMs = 10;

// The wall clock read once, carried on by the monotonic clock: stamps keep the order of reception
// when the system clock is stepped.
int64_t ReceptionTimeUs() {
    using namespace std::chrono;
    // Both bases are taken once, on the first call from any thread; each stamp is wallBase plus
    // steady time elapsed since then. Example: first call at wall time 1000 s, a call 2 s of
    // steady time later gives 1002 s in microseconds even if the system clock was stepped back
    // meanwhile.
    static const auto wallBase = system_clock::now();
    static const auto steadyBase = steady_clock::now();
    return duration_cast<microseconds>(wallBase.time_since_epoch() +
                                       (steady_clock::now() - steadyBase))
        .count();
}

// A failure that only the system's text explains.
korvex::PortError SystemFault(int error, const std::string& device) {
    korvex::PortError e;
    e.fault = korvex::PortFault::kOther;
    e.device = device;
    e.systemError = error;
    e.systemText = os::SystemText(error);
    return e;
}

}  // namespace

// capacity_ and readChunk_ are declared before decoder_ and the buffers, so they are set first and
// can size them; n = 16 gives 34-byte buffers, and a readChunk of 0 or less falls back to
// kDebuggerReadChunk.
RT_COM::RT_COM(int n, int readChunk)
    : capacity_(2 * n + 2),
      readChunk_(readChunk > 0 ? readChunk : kDebuggerReadChunk),
      decoder_(capacity_),
      encodeBuffer_(new uint8_t[capacity_]()),
      readBuffer_(new uint8_t[readChunk_]()),
      wake_(os::CreateWake()) {}

RT_COM::~RT_COM() {
    // Close joins the reader first, so no thread still polls wake_ when it is closed.
    Close();
    os::CloseWake(wake_);
}

std::vector<int> RT_COM::ComPorts() const { return os::ListPorts(); }

int RT_COM::EnumComPorts(int* ports, int capacity) const {
    const std::vector<int> found = ComPorts();
    if (ports != nullptr) {
        // Copies at most capacity entries but returns the full count, so a caller with too small
        // an array learns how many it needs.
        std::copy_n(found.begin(), std::min<int>(capacity, static_cast<int>(found.size())), ports);
    }
    return static_cast<int>(found.size());
}

int64_t RT_COM::NowUs() { return ReceptionTimeUs(); }

void RT_COM::SetSentCallback(SentCallback callback, void* user) {
    sentCallback_ = callback;
    sentUser_ = user;
}

void RT_COM::SetFrameCallback(FrameCallback callback, void* user) {
    callback_ = callback;
    callbackUser_ = user;
}

bool RT_COM::Open(int port, int baud) {
    if (open_.load()) {
        // Same port and rate: the reader, the port and lastError_ are left as they are.
        if (port == port_ && baud == baud_) return true;
        Close();
    }
    port_ = port;
    SetLastError({});
    // Without its wake-up the reader could not be stopped on a silent line.
    if (wake_ == os::kInvalidHandle) wake_ = os::CreateWake();
    if (wake_ == os::kInvalidHandle) return FailOpen(SystemFault(errno, {}));
    const std::string device = os::PortDevicePath(port);
    int error = 0;
    handle_ = os::OpenPort(device, &error);
    if (handle_ == os::kInvalidHandle) return FailOpen(os::ExplainOpenFailure(port, device, error));
    os::PurgePort(handle_);
    // A rate of zero or less is refused before it is cast to an unsigned rate.
    if (baud <= 0 || !os::ConfigurePort(handle_, static_cast<uint32_t>(baud))) {
        korvex::PortError refused = SystemFault(errno, device);
        refused.fault =
            baud <= 0 ? korvex::PortFault::kBadBaud : korvex::PortFault::kSettingsRefused;
        refused.baud = baud;
        return FailOpen(refused);
    }
    baud_ = baud;
    os::SleepMs(kSettleMs);

    stop_.store(false);
    lost_.store(false);
    // The previous Close left the wake-up signalled; without clearing it ReadPort would return 0
    // at once and the new reader would spin.
    os::ClearWake(wake_);
    try {
        StartReader();
    } catch (const std::system_error& failure) {
        return FailOpen(SystemFault(failure.code().value(), device));
    }
    // Set only once the reader runs; until then Write fails with kNotOpen.
    open_.store(true);
    return true;
}

bool RT_COM::FailOpen(korvex::PortError error) {
    if (handle_ != os::kInvalidHandle) os::ClosePort(handle_);
    handle_ = os::kInvalidHandle;
    error.port = port_;
    SetLastError(std::move(error));
    return false;
}

void RT_COM::StartReader() { reader_ = std::thread(&RT_COM::ReaderLoop, this); }

void RT_COM::Close() {
    // joinable only when a reader was started; stop_ is set before the signal so the woken loop
    // sees it and ends.
    if (reader_.joinable()) {
        stop_.store(true);
        os::SignalWake(wake_);
        reader_.join();
    }
    bool released = false;
    {
        // A write from another thread finishes before the port goes, and none starts after.
        std::lock_guard lock(writeMutex_);
        open_.store(false);
        if (handle_ != os::kInvalidHandle) {
            os::ClosePort(handle_);
            handle_ = os::kInvalidHandle;
            released = true;
        }
    }
    // Only a release waits to settle, so Close on a closed channel returns at once.
    if (released) os::SleepMs(kSettleMs);
}

korvex::PortError RT_COM::LastError() const {
    std::lock_guard lock(errorMutex_);
    return lastError_;
}

void RT_COM::SetLastError(korvex::PortError error) {
    std::lock_guard lock(errorMutex_);
    lastError_ = std::move(error);
}

void RT_COM::ClearCounters() {
    rxBytes_.store(0);
    rxMsgs_.store(0);
    txMsgs_.store(0);
    txBytes_.store(0);
    rxErrors_.store(0);
}

int RT_COM::SendFrame(const uint8_t* payload, int length, int timeoutMs) {
    std::lock_guard lock(writeMutex_);
    // Encoded under the lock, as encodeBuffer_ is shared by every sender; 0 writes nothing and
    // records no error.
    const int encoded = korvex::EncodeFrame(payload, length, encodeBuffer_.get(), capacity_);
    if (encoded == 0) return 0;
    return WriteEncodedLocked(encodeBuffer_.get(), encoded, timeoutMs,
                              !IsOwnTraffic(payload, length), payload, length);
}

int RT_COM::WriteEncoded(const uint8_t* bytes, int length, int timeoutMs, bool counted,
                         const uint8_t* payload, int payloadLength) {
    std::lock_guard lock(writeMutex_);
    return WriteEncodedLocked(bytes, length, timeoutMs, counted, payload, payloadLength);
}

int RT_COM::WriteEncodedLocked(const uint8_t* bytes, int length, int timeoutMs, bool counted,
                               const uint8_t* payload, int payloadLength) {
    // The callback runs under the lock too, so the sent frames are logged in the line's order.
    const int written = Write(bytes, length, timeoutMs, counted);
    // A counted message is one more sent as soon as any byte went out.
    if (written > 0 && counted) txMsgs_.fetch_add(1, std::memory_order_relaxed);
    if (written == length && payload != nullptr && sentCallback_ != nullptr)
        sentCallback_(sentUser_, payload, payloadLength, ReceptionTimeUs());
    return written;
}

int RT_COM::Send(const CAN_msg* msg, int timeoutMs) {
    if (msg == nullptr) return kLinkBadArgument;
    // Records with the command mark belong to the link's own exchange with the adapter.
    if (msg->Cmd == korvex::kCommandMark) return kLinkRefused;
    const int written =
        SendFrame(reinterpret_cast<const uint8_t*>(msg), korvex::kCanMsgSize, timeoutMs);
    return written > 0 ? kLinkSuccess : kLinkFailure;
}

int RT_COM::WritePort(const uint8_t* bytes, int length, int timeoutMs) {
    std::lock_guard lock(writeMutex_);
    return Write(bytes, length, timeoutMs, true);
}

int RT_COM::Write(const uint8_t* bytes, int length, int timeoutMs, bool counted) {
    if (bytes == nullptr || length <= 0) return 0;
    if (!open_.load()) {
        korvex::PortError closed;
        closed.fault = korvex::PortFault::kNotOpen;
        closed.port = port_;
        SetLastError(std::move(closed));
        return 0;
    }
    // Example: timeoutMs -1 and 18 bytes give 50000 + 18000 = 68000 ms.
    if (timeoutMs < 0) timeoutMs = kWriteConstantMs + kWritePerByteMs * length;
    int error = 0;
    const int written = os::WritePort(handle_, bytes, length, timeoutMs, &error);
    // Counts the bytes that actually went out, short writes included.
    if (counted) txBytes_.fetch_add(static_cast<uint64_t>(written), std::memory_order_relaxed);
    // Only a short write touches lastError_; a whole write leaves the earlier error in place.
    if (written < length) {
        korvex::PortError failure = os::ExplainWriteFailure(handle_, error);
        failure.port = port_;
        SetLastError(std::move(failure));
    }
    return written;
}

void RT_COM::OnFrame(const uint8_t* frame, int length) {
    if (callback_ != nullptr) callback_(callbackUser_, frame, length);
    CountRxMsg();
}

void RT_COM::OnRawData(const uint8_t*, int length) {
    rxBytes_.fetch_add(static_cast<uint64_t>(length), std::memory_order_relaxed);
}

bool RT_COM::IsOwnTraffic(const uint8_t*, int) const { return false; }

void RT_COM::UncountRxBytes(uint64_t bytes) {
    uint64_t current = rxBytes_.load(std::memory_order_relaxed);
    // Subtracts but stops at zero: with 10 counted and 30 to take back, after ClearCounters ran
    // between reading a chunk and decoding its frame, the counter becomes 0.
    while (!rxBytes_.compare_exchange_weak(current, current - std::min(current, bytes),
                                           std::memory_order_relaxed)) {
    }
}

void RT_COM::ReaderLoop() {
    while (!stop_.load()) {
        // No time limit: only bytes, the wake-up or a failure end the wait.
        const int count = os::ReadPort(handle_, readBuffer_.get(), readChunk_, wake_, -1);
        if (count < 0) {
            // lost_ stays set until the next Open; the pause waits on the wake-up, so Close still
            // ends it at once.
            lost_.store(true);
            os::WaitWake(wake_, kReadRetryPauseMs);
            continue;
        }
        // Woken or interrupted: the loop checks stop_ again.
        if (count == 0) continue;
        // One stamp per chunk, so all frames completed in the same chunk share it.
        frameTimeUs_ = ReceptionTimeUs();
        OnRawData(readBuffer_.get(), count);
        Consume(readBuffer_.get(), count);
    }
}

void RT_COM::Consume(const uint8_t* bytes, int length) {
    using Result = korvex::FrameDecoder::Result;
    for (int i = 0; i < length; ++i) {
        // The decoder keeps its state between chunks, so a frame split over two reads completes in
        // the second.
        switch (decoder_.Feed(bytes[i])) {
            case Result::kFrame:
                // The chunk's bytes were counted as read; a frame of our own takes its back.
                if (IsOwnTraffic(decoder_.Frame(), decoder_.FrameLength()))
                    UncountRxBytes(static_cast<uint64_t>(
                        korvex::EncodedLength(decoder_.Frame(), decoder_.FrameLength())));
                OnFrame(decoder_.Frame(), decoder_.FrameLength());
                break;
            case Result::kError:
                CountRxError();
                break;
            case Result::kNothing:
                break;
        }
    }
}
