#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "can_link.h"
#include "frame_codec.h"
#include "port_error.h"
#include "serial_port.h"

// Bytes asked for per read: the debugger favours throughput, the configurator a quick reply.
inline constexpr int kDebuggerReadChunk = 1024;
inline constexpr int kConfiguratorReadChunk = 64;

// One serial port to the adapter: opens and sets it up, runs a reader thread that decodes
// incoming frames, encodes and writes outgoing ones, and counts the traffic. The Korvex framing is
// the default; a link of another protocol overrides Consume and Send and keeps the rest.
//
// Threads: the owner opens and closes; the reader thread calls OnRawData, Consume, OnFrame and the
// frame callback. Any thread may send and read LastError: writes are serialized, and a write never
// meets a port that is being closed.
class RT_COM : public korvex::CanLink {
public:
    // Both codec buffers hold 2 * n + 2 bytes.
    explicit RT_COM(int n, int readChunk = kDebuggerReadChunk);
    virtual ~RT_COM();

    RT_COM(const RT_COM&) = delete;
    RT_COM& operator=(const RT_COM&) = delete;

    // Fills ports (up to capacity entries) with the available port numbers; returns how many exist.
    int EnumComPorts(int* ports = nullptr, int capacity = 0) const;
    // The same list in one call, so nothing can change between counting and filling.
    std::vector<int> ComPorts() const override;

    // Set before Open: the reader thread calls it for every delivered frame.
    void SetFrameCallback(FrameCallback callback, void* user) override;
    // Reader thread, in the frame callback: when the bytes of the frame being delivered were
    // read, in microseconds since the Unix epoch.
    int64_t FrameTimeUs() const override { return frameTimeUs_; }
    // The clock of FrameTimeUs, for stamps that must line up with the received frames'.
    static int64_t NowUs();
    // Set while no send runs: the sending thread calls it for every payload written whole,
    // command records included, with the time the write ended.
    void SetSentCallback(SentCallback callback, void* user) override;

    // Opening the port already open at the same rate does nothing; any other Open closes first.
    // A failed Open leaves the channel closed and the port free for the next Open.
    bool Open(int port, int baud) override;
    // Stops and joins the reader thread, then releases the port. Harmless when closed.
    void Close() override;
    bool IsOpen() const override { return open_.load(); }
    // Reads have failed since the last Open: the device is gone (unplugged) or broken.
    bool PortLost() const override { return lost_.load(); }
    int Port() const override { return port_; }
    // Why the last Open failed, or why a write fell short since the last Open (fault kNone when
    // none did). DescribePortError words it for the user.
    korvex::PortError LastError() const override;

    // The counters count the traffic of the user's frames only: payloads that IsOwnTraffic
    // marks, and their bytes, are left out both ways.
    void ClearCounters() override;
    uint64_t RxBytes() const override { return rxBytes_.load(std::memory_order_relaxed); }
    uint64_t RxMsgs() const override { return rxMsgs_.load(std::memory_order_relaxed); }
    uint64_t TxMsgs() const override { return txMsgs_.load(std::memory_order_relaxed); }
    uint64_t TxBytes() const override { return txBytes_.load(std::memory_order_relaxed); }
    uint64_t RxErrors() const override { return rxErrors_.load(std::memory_order_relaxed); }

    // A CAN_msg as one Korvex frame; command records are refused.
    int Send(const CAN_msg* msg, int timeoutMs) override;
    korvex::AdapterKind Kind() const override { return korvex::AdapterKind::kKorvex; }

    // Encodes one payload and writes it; returns the bytes written (framing included), 0 when
    // nothing could be written. timeoutMs -1 leaves the bound to the port's write time-out.
    int SendFrame(const uint8_t* payload, int length, int timeoutMs);
    // Raw write; 0 when bytes is null or the port is closed.
    int WritePort(const uint8_t* bytes, int length, int timeoutMs);

protected:
    // Reader thread: a checked frame arrived. Default: frame callback, then RxMsgs + 1.
    virtual void OnFrame(const uint8_t* frame, int length);
    // Reader thread: a chunk was read. Default: RxBytes + length.
    virtual void OnRawData(const uint8_t* bytes, int length);
    // Reader thread: the chunk's bytes, after OnRawData. Default: the Korvex frame decoder, whose
    // frames go to OnFrame and whose broken frames count as receive errors.
    virtual void Consume(const uint8_t* bytes, int length);
    // Any thread: the payload is the link's own exchange with the device (a command or its
    // reply), not traffic the user sent or should see counted. Default: none is.
    virtual bool IsOwnTraffic(const uint8_t* payload, int length) const;

    void CountRxMsg() { rxMsgs_.fetch_add(1, std::memory_order_relaxed); }
    void CountRxError() { rxErrors_.fetch_add(1, std::memory_order_relaxed); }
    // Reader thread, before OnFrame: the reception time the frame callback reads.
    void SetFrameTimeUs(int64_t timeUs) { frameTimeUs_ = timeUs; }
    // Writes bytes already encoded, counted as the user's traffic or not; a counted write is one
    // more sent message. The sent callback gets payload when it is given and the bytes were
    // written whole. Returns the bytes written.
    int WriteEncoded(const uint8_t* bytes, int length, int timeoutMs, bool counted,
                     const uint8_t* payload, int payloadLength);
    // Owner thread: why the channel failed, when a subclass finds out itself.
    void SetLastError(korvex::PortError error);
    // Counters cleared while a chunk's bytes were already counted must not wrap below zero.
    void UncountRxBytes(uint64_t bytes);

    // Starts the reader thread; throws std::system_error, as std::thread does, when it cannot.
    virtual void StartReader();

private:
    void ReaderLoop();
    // With writeMutex_ held.
    int WriteEncodedLocked(const uint8_t* bytes, int length, int timeoutMs, bool counted,
                           const uint8_t* payload, int payloadLength);
    // With writeMutex_ held.
    int Write(const uint8_t* bytes, int length, int timeoutMs, bool counted);
    // Releases the device an Open got no further with, keeps why; returns false for Open to
    // pass on.
    bool FailOpen(korvex::PortError error);

    const int capacity_;
    const int readChunk_;
    korvex::FrameDecoder decoder_;
    std::unique_ptr<uint8_t[]> encodeBuffer_;
    std::unique_ptr<uint8_t[]> readBuffer_;

    FrameCallback callback_ = nullptr;
    void* callbackUser_ = nullptr;
    int64_t frameTimeUs_ = 0;  // reader thread only
    SentCallback sentCallback_ = nullptr;
    void* sentUser_ = nullptr;

    korvex::os::Handle handle_ = korvex::os::kInvalidHandle;
    korvex::os::Handle wake_ = korvex::os::kInvalidHandle;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> open_{false};
    std::atomic<bool> lost_{false};
    std::atomic<int> port_{0};
    int baud_ = 0;
    // Held through each write and while the port is released: handle_ and encodeBuffer_.
    std::mutex writeMutex_;
    mutable std::mutex errorMutex_;
    korvex::PortError lastError_;

    std::atomic<uint64_t> rxBytes_{0};
    std::atomic<uint64_t> rxMsgs_{0};
    std::atomic<uint64_t> txMsgs_{0};
    std::atomic<uint64_t> txBytes_{0};
    std::atomic<uint64_t> rxErrors_{0};
};
