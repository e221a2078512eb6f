#include "adapter_emulator.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>

#include "candump.h"
#include "capture_reader.h"
#include "frame_codec.h"
#include "line_pacer.h"
#include "pseudo_terminal.h"
#include "serial_port.h"
#include "slcan_side.h"
#include "traffic.h"

namespace korvex::sim {
namespace {

using std::chrono::milliseconds;

// Frames taken from a source per loop turn: enough to pass 100k frames/s with one write per
// millisecond, few enough to keep answering commands in between.
constexpr size_t kBatchFrames = 256;
// How often the baud rate of the pty is looked at while it does not match: the host changing it
// is not an event the master side can wait for.
constexpr int kBaudRecheckMs = 50;
// Upper bound on a wait for the pty to take bytes, in case a wake-up is missed.
constexpr int kWritableRecheckMs = 100;
// A master that reports hang-up is left alone this long before it is read again.
constexpr int kHangupPauseMs = 50;
constexpr size_t kReadChunk = 4096;
// Bytes of the host's taken off the pty and not yet handed on: what the adapter's receive buffer
// holds. The rest waits in the pty, whose filling up blocks the host's writes as a real line does.
constexpr size_t kLineWindow = 4096;
// How far the bus may fall behind the clock and catch up at once: it covers the loop's wake-ups,
// which come in whole milliseconds and late on a busy machine, while an idle bus saves up no
// more than an adapter's receive queue would hold.
constexpr std::chrono::microseconds kBusSlack{10000};

// The wall clock minus the steady one, read once: stamps of the log keep the spacing of the
// steady times they come from.
int64_t WallMinusSteadyUs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    const int64_t wallUs = static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
    return wallUs -
           std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
               .count();
}

int MsUntil(TimePoint now, TimePoint due) {
    if (due <= now) return 0;
    const auto ms = std::chrono::ceil<milliseconds>(due - now).count();
    return static_cast<int>(std::min<int64_t>(ms, 60000));
}

void Encode(const CAN_msg& msg, std::vector<uint8_t>& out) {
    uint8_t buffer[MaxEncodedLength(kCanMsgSize)];
    const int n = EncodeFrame(reinterpret_cast<const uint8_t*>(&msg), kCanMsgSize, buffer,
                              static_cast<int>(sizeof buffer));
    out.insert(out.end(), buffer, buffer + n);
}

// The Korvex adapter's own protocol: CAN_msg records in the escaped binary framing, commands
// answered from the adapter's settings, bytes at the wrong serial rate lost.
class KorvexSide : public HostSide {
public:
    KorvexSide(AdapterState& state, std::mutex& mutex, const std::atomic<uint32_t>& lineBaud)
        : state_(state), mutex_(mutex), lineBaud_(lineBaud) {}

    void Take(uint8_t byte, TimePoint arrived, uint32_t baud, HostSink& sink) override {
        // Bytes sent at a rate other than the adapter's are garbage to it when they arrive.
        const bool lineOk = baud == lineBaud_.load();
        switch (decoder_.Feed(byte)) {
            case FrameDecoder::Result::kFrame:
                if (decoder_.FrameLength() == kCanMsgSize) {
                    Record(CanMsgFromBytes(decoder_.Frame()), arrived, lineOk, sink);
                } else {
                    sink.DecodeError();
                }
                break;
            case FrameDecoder::Result::kError:
                sink.DecodeError();
                break;
            case FrameDecoder::Result::kNothing:
                break;
        }
    }
    void AppendFrame(const CAN_msg& frame, TimePoint, std::vector<uint8_t>& out) override {
        Encode(frame, out);
    }
    bool Reporting() const override { return true; }
    bool LineOk(uint32_t hostBaud, uint32_t adapterBaud) const override {
        return hostBaud == adapterBaud;
    }
    uint32_t PacingBaud(uint32_t hostBaud) const override { return hostBaud; }
    uint32_t BusBitRate() const override { return 0; }
    void Overrun() override {}

private:
    // arrived: when the record's last byte arrived.
    void Record(const CAN_msg& msg, TimePoint arrived, bool lineOk, HostSink& sink) {
        // At another rate the adapter would have received garbage: nothing to answer or keep.
        if (!lineOk) return;
        const bool command = msg.Cmd == kCommandMark;
        sink.HostRecord(msg, arrived, command);
        if (!command || !sink.Answering()) return;
        CAN_msg reply;
        bool baudChanged = false;
        uint32_t newBaud = 0;
        {
            std::lock_guard lock(mutex_);
            reply = state_.HandleCommand(msg, &baudChanged);
            if (baudChanged) newBaud = state_.Settings().serialBaud;
        }
        std::vector<uint8_t> bytes;
        Encode(reply, bytes);
        sink.Answer(std::move(bytes), arrived, newBaud, true);
    }

    AdapterState& state_;
    std::mutex& mutex_;
    const std::atomic<uint32_t>& lineBaud_;
    FrameDecoder decoder_{64};
};

}  // namespace

// Everything only the loop thread touches.
struct AdapterEmulator::Loop : HostSink {
    struct DelayedReply {
        TimePoint due;
        std::vector<uint8_t> bytes;
        uint32_t newBaud;  // 0: the reply does not change the rate
        bool command;
    };

    Loop(AdapterEmulator& owner, TimePoint start) : e(owner), master(owner.pty_->MasterFd()) {
        if (owner.options_.protocol == HostProtocol::kSlcan) {
            side = std::make_unique<SlcanSide>(start, owner.options_.serialNumber);
        } else {
            side = std::make_unique<KorvexSide>(owner.state_, owner.mutex_, owner.lineBaud_);
        }
    }

    // HostSink
    void HostRecord(const CAN_msg& record, TimePoint arrived, bool command) override;
    bool Answering() const override { return e.answerCommands_.load(); }
    void Answer(std::vector<uint8_t> bytes, TimePoint arrived, uint32_t newBaud,
                bool command) override;
    void DecodeError() override { e.decodeErrors_.fetch_add(1); }

    void Turn();

    void TakeRequests(TimePoint now);
    void SendReply(const std::vector<uint8_t>& bytes, uint32_t newBaud, bool command);
    void SendDueReplies(TimePoint now);
    bool SourceMayRun() const;
    void Traffic(TimePoint now, bool lineOk);
    void PollBus(TimePoint now);
    void Emit(const std::vector<CAN_msg>& frames, TimePoint now);
    void ReadHost(TimePoint now);
    void DeliverHost(TimePoint now);
    int Timeout(TimePoint now, bool lineOk) const;

    bool LineOk() const { return side->LineOk(e.pty_->BaudRate(), e.lineBaud_.load()); }
    bool OutEmpty() const { return outPos == out.size(); }
    size_t WriteSome(const uint8_t* bytes, size_t length);
    bool FlushOut();

    AdapterEmulator& e;
    const int master;
    std::unique_ptr<HostSide> side;
    LinePacer pacer;
    // When the bus is free for the next frame, where the side's bit rate bounds the traffic.
    TimePoint busFree{};
    const int64_t wallMinusSteadyUs = WallMinusSteadyUs();
    std::unique_ptr<TrafficSource> source;
    // Bytes that must go out whole: replies and the rest of a partly written frame.
    std::vector<uint8_t> out;
    size_t outPos = 0;
    // The last traffic write did not fit; wait until the pty takes bytes again.
    bool blocked = false;
    std::deque<DelayedReply> delayed;
    TimePoint hangupUntil{};
    std::vector<CAN_msg> frames;
    std::vector<uint8_t> batch;
    std::vector<size_t> frameEnds;
    uint8_t readBuffer[kReadChunk];
};

AdapterEmulator::AdapterEmulator(EmulatorOptions options)
    : options_(std::move(options)),
      lineBaud_(options_.serialBaud),
      state_(options_.serialNumber, options_.serialBaud) {}

AdapterEmulator::~AdapterEmulator() {
    Stop();
    pty_.reset();
    if (wake_ >= 0) close(wake_);
}

bool AdapterEmulator::Open(std::string* error) {
    if (opened_) return true;
    const auto fail = [error](std::string reason) {
        if (error != nullptr) *error = std::move(reason);
        return false;
    };
    if (options_.serialBaud == 0) return fail("the serial baud rate must be above 0");
    if (options_.traffic == TrafficKind::kReplay) {
        const auto file = capture::LoadCaptureFile(options_.replayFile);
        if (!file) return fail("cannot read replay file " + options_.replayFile);
        if (file->badLines > 0) {
            std::fprintf(stderr,
                         "korvex-adapter-sim: %s: skipped %lld lines, the first at line %lld: %s\n",
                         options_.replayFile.c_str(), static_cast<long long>(file->badLines),
                         static_cast<long long>(file->firstBadLine), file->firstError.c_str());
        }
        if (file->frames.empty()) return fail("no frames in replay file " + options_.replayFile);
        replayFrames_ = file->frames;
    }
    if (wake_ < 0) wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) return fail("cannot create an eventfd");
    // Links left by emulators that were killed would hold their numbers for good.
    tools::RemoveDeadLinks();
    pty_ = std::make_unique<tools::PseudoTerminal>();
    if (!pty_->ok()) return fail("cannot create a pseudo-terminal");
    if (!pty_->SetBaudRate(options_.serialBaud)) return fail("cannot set the pseudo-terminal up");
    port_ = pty_->LinkAs(options_.comPort);
    if (port_ == 0) {
        const std::string where = os::PortLinkDirectory();
        if (options_.comPort > 0) {
            return fail("cannot link COM" + std::to_string(options_.comPort) + " in " + where +
                        " (taken?)");
        }
        return fail("cannot link a COM port in " + where);
    }
    devicePath_ = pty_->SlavePath();
    opened_ = true;
    return true;
}

bool AdapterEmulator::Start(std::string* error) {
    if (thread_.joinable() || running_.load()) return true;
    if (!Open(error)) return false;
    thread_ = std::thread(&AdapterEmulator::RunLoop, this);
    return true;
}

bool AdapterEmulator::Run(std::string* error) {
    if (thread_.joinable() || running_.load()) {
        if (error != nullptr) *error = "already running";
        return false;
    }
    if (!Open(error)) return false;
    RunLoop();
    return true;
}

void AdapterEmulator::RequestStop() {
    stop_.store(true);
    const int wake = wake_.load();
    if (wake >= 0) {
        const uint64_t one = 1;
        const int saved = errno;  // a signal handler must leave errno as it found it
        [[maybe_unused]] ssize_t n = write(wake, &one, sizeof one);
        errno = saved;
    }
}

void AdapterEmulator::Stop() {
    RequestStop();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

AdapterSettings AdapterEmulator::Settings() const {
    std::lock_guard lock(mutex_);
    return state_.Settings();
}

EmulatorCounts AdapterEmulator::Counts() const {
    EmulatorCounts c;
    c.framesSent = framesSent_.load();
    c.framesDropped = framesDropped_.load();
    c.framesFiltered = framesFiltered_.load();
    c.commandsAnswered = commandsAnswered_.load();
    c.hostFrames = hostFrameCount_.load();
    c.decodeErrors = decodeErrors_.load();
    return c;
}

std::vector<CAN_msg> AdapterEmulator::HostFrames() const {
    std::lock_guard lock(mutex_);
    return hostFrames_;
}

void AdapterEmulator::InjectFrame(const CAN_msg& frame) {
    {
        std::lock_guard lock(mutex_);
        injected_.push_back(frame);
    }
    if (wake_ >= 0) eventfd_write(wake_, 1);
}

void AdapterEmulator::StartLoad(double rate, uint64_t count, uint32_t ids) {
    {
        std::lock_guard lock(mutex_);
        loadRequested_ = true;
        loadRate_ = rate;
        loadCount_ = count;
        loadIds_ = ids;
    }
    if (wake_ >= 0) eventfd_write(wake_, 1);
}

void AdapterEmulator::SetAnswerCommands(bool answer) { answerCommands_.store(answer); }

void AdapterEmulator::SetReplyDelayMs(int ms) { replyDelayMs_.store(std::max(ms, 0)); }

void AdapterEmulator::RunLoop() {
    running_.store(true);
    const TimePoint start = Clock::now();
    Loop loop(*this, start);
    switch (options_.traffic) {
        case TrafficKind::kDemo:
            loop.source = std::make_unique<DemoSource>(start);
            break;
        case TrafficKind::kLoad:
            loop.source =
                std::make_unique<LoadSource>(start, options_.loadRate, options_.loadCount);
            break;
        case TrafficKind::kReplay:
            loop.source = std::make_unique<ReplaySource>(start, replayFrames_, options_.replayLoop);
            break;
        case TrafficKind::kNone:
            break;
    }
    while (!stop_.load()) loop.Turn();
    running_.store(false);
}

void AdapterEmulator::Loop::Turn() {
    TimePoint now = Clock::now();
    TakeRequests(now);
    SendDueReplies(now);
    DeliverHost(now);
    const bool lineOk = LineOk();
    Traffic(now, lineOk);

    const bool readable = now >= hangupUntil && pacer.Queued() < kLineWindow;
    pollfd fds[2] = {{e.wake_, POLLIN, 0}, {master, 0, 0}};
    if (readable) fds[1].events |= POLLIN;
    if (!OutEmpty() || blocked) fds[1].events |= POLLOUT;
    if (poll(fds, 2, Timeout(now, lineOk)) <= 0) return;

    if (fds[0].revents & POLLIN) {
        eventfd_t value;
        eventfd_read(e.wake_, &value);
    }
    now = Clock::now();
    if (fds[1].revents & POLLOUT) {
        blocked = false;
        FlushOut();
    }
    if (fds[1].revents & POLLIN) {
        ReadHost(now);
        DeliverHost(now);
    } else if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
        hangupUntil = now + milliseconds(kHangupPauseMs);
    }
}

int AdapterEmulator::Loop::Timeout(TimePoint now, bool lineOk) const {
    int timeout = -1;
    const auto atMost = [&timeout](int ms) { timeout = timeout < 0 ? ms : std::min(timeout, ms); };
    if (!lineOk) {
        atMost(kBaudRecheckMs);
    } else if (source && SourceMayRun() && side->Reporting()) {
        if (auto due = source->NextDue()) {
            if (side->BusBitRate() != 0) due = std::max(*due, busFree);
            atMost(MsUntil(now, *due));
        }
    }
    if (!delayed.empty()) atMost(MsUntil(now, delayed.front().due));
    if (const auto due = pacer.NextDue()) atMost(MsUntil(now, *due));
    if (!OutEmpty() || blocked) atMost(kWritableRecheckMs);
    if (now < hangupUntil) atMost(MsUntil(now, hangupUntil));
    return timeout;
}

void AdapterEmulator::Loop::TakeRequests(TimePoint now) {
    std::lock_guard lock(e.mutex_);
    if (e.loadRequested_) {
        source = std::make_unique<LoadSource>(now, e.loadRate_, e.loadCount_, e.loadIds_);
        e.loadRequested_ = false;
    }
}

// Traffic only when the source could send now: with backpressure nothing new joins bytes that
// are still waiting, and a source without timing waits for the pty to take bytes again.
bool AdapterEmulator::Loop::SourceMayRun() const {
    if (e.options_.backpressure && !OutEmpty()) return false;
    return !(source->FlatOut() && blocked);
}

void AdapterEmulator::Loop::Traffic(TimePoint now, bool lineOk) {
    frames.clear();
    {
        std::lock_guard lock(e.mutex_);
        frames.swap(e.injected_);
    }
    if (!lineOk || !side->Reporting()) {
        // The host would read garbage at its rate, or its channel is closed; time passes on the
        // bus all the same.
        frames.clear();
        if (source) source->SkipTo(now);
        return;
    }
    if (side->BusBitRate() != 0) {
        PollBus(now);
    } else if (source && SourceMayRun()) {
        source->Poll(now, kBatchFrames, frames);
    }
    if (frames.empty()) return;
    {
        std::lock_guard lock(e.mutex_);
        const auto rejected =
            std::remove_if(frames.begin(), frames.end(),
                           [this](const CAN_msg& f) { return !e.state_.Accepts(f); });
        e.framesFiltered_.fetch_add(static_cast<uint64_t>(frames.end() - rejected));
        frames.erase(rejected, frames.end());
    }
    Emit(frames, now);
}

// Frames one at a time while the bus has room for them: a source that is always due runs at the
// bus's rate, and a faster one falls behind as it would on a real bus.
void AdapterEmulator::Loop::PollBus(TimePoint now) {
    const uint32_t bitRate = side->BusBitRate();
    busFree = std::max(busFree, now - kBusSlack);
    for (const CAN_msg& frame : frames) busFree += BusTime(frame, bitRate);
    if (!source || !SourceMayRun()) return;
    while (frames.size() < kBatchFrames && busFree <= now && source->Poll(now, 1, frames) == 1)
        busFree += BusTime(frames.back(), bitRate);
}

// A real line overruns when the host does not read: frames that do not fit are dropped whole,
// never cut, so the host sees no broken framing. With backpressure they wait instead.
void AdapterEmulator::Loop::Emit(const std::vector<CAN_msg>& list, TimePoint now) {
    if (list.empty()) return;
    const bool waitForRoom = e.options_.backpressure;
    if (!FlushOut() && !waitForRoom) {
        e.framesDropped_.fetch_add(list.size());
        side->Overrun();
        blocked = true;
        return;
    }
    batch.clear();
    frameEnds.clear();
    for (const CAN_msg& frame : list) {
        side->AppendFrame(frame, now, batch);
        frameEnds.push_back(batch.size());
    }
    // Counted before the write, so that whoever has read a frame also sees it counted; frames
    // that turn out not to fit move over to the dropped count below.
    e.framesSent_.fetch_add(list.size());
    const size_t written = OutEmpty() ? WriteSome(batch.data(), batch.size()) : 0;
    if (written < batch.size()) blocked = true;
    if (waitForRoom) {
        out.insert(out.end(), batch.begin() + static_cast<ptrdiff_t>(written), batch.end());
        return;
    }
    // Frames fully written, plus one whose head went out and whose tail must follow.
    const size_t whole = static_cast<size_t>(
        std::upper_bound(frameEnds.begin(), frameEnds.end(), written) - frameEnds.begin());
    size_t sent = whole;
    if (whole < list.size() && written > (whole == 0 ? 0 : frameEnds[whole - 1])) {
        out.insert(out.end(), batch.begin() + static_cast<ptrdiff_t>(written),
                   batch.begin() + static_cast<ptrdiff_t>(frameEnds[whole]));
        ++sent;
    }
    if (sent < list.size()) {
        e.framesSent_.fetch_sub(list.size() - sent);
        e.framesDropped_.fetch_add(list.size() - sent);
        side->Overrun();
    }
}

void AdapterEmulator::Loop::ReadHost(TimePoint now) {
    // The bytes travel at the rate the host sends them at, right or wrong for the adapter.
    const uint32_t hostBaud = e.pty_->BaudRate();
    pacer.SetPacing(e.options_.pacing);
    while (pacer.Queued() < kLineWindow) {
        const size_t room = std::min(sizeof readBuffer, kLineWindow - pacer.Queued());
        const ssize_t n = read(master, readBuffer, room);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0 || errno != EAGAIN) hangupUntil = now + milliseconds(kHangupPauseMs);
            return;
        }
        pacer.Take(now, side->PacingBaud(hostBaud), readBuffer, static_cast<size_t>(n));
    }
}

void AdapterEmulator::Loop::DeliverHost(TimePoint now) {
    uint8_t byte = 0;
    TimePoint arrived;
    uint32_t baud = 0;
    while (pacer.Next(now, &byte, &arrived, &baud)) side->Take(byte, arrived, baud, *this);
}

// arrived: when the record's last byte arrived.
void AdapterEmulator::Loop::HostRecord(const CAN_msg& msg, TimePoint arrived, bool command) {
    if (e.options_.log) {
        const int64_t stampUs =
            wallMinusSteadyUs +
            std::chrono::duration_cast<std::chrono::microseconds>(arrived.time_since_epoch())
                .count();
        const std::string line = capture::FormatCandumpLine(msg, stampUs, command ? "cmd" : "host");
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    if (command) return;
    e.hostFrameCount_.fetch_add(1);
    std::lock_guard lock(e.mutex_);
    if (e.hostFrames_.size() < kMaxKeptHostFrames) e.hostFrames_.push_back(msg);
}

void AdapterEmulator::Loop::Answer(std::vector<uint8_t> bytes, TimePoint arrived, uint32_t newBaud,
                                   bool command) {
    const int delayMs = e.replyDelayMs_.load();
    if (delayMs > 0 || !delayed.empty()) {
        delayed.push_back({arrived + milliseconds(delayMs), std::move(bytes), newBaud, command});
    } else {
        SendReply(bytes, newBaud, command);
    }
}

void AdapterEmulator::Loop::SendDueReplies(TimePoint now) {
    while (!delayed.empty() && delayed.front().due <= now) {
        const DelayedReply& reply = delayed.front();
        SendReply(reply.bytes, reply.newBaud, reply.command);
        delayed.pop_front();
    }
}

// Replies are never dropped. A new serial rate applies once its acknowledgement is queued: the
// acknowledgement still goes out at the old rate, and a host that has it sees the new one.
void AdapterEmulator::Loop::SendReply(const std::vector<uint8_t>& bytes, uint32_t newBaud,
                                      bool command) {
    out.insert(out.end(), bytes.begin(), bytes.end());
    if (command) e.commandsAnswered_.fetch_add(1);
    if (newBaud != 0) e.lineBaud_.store(newBaud);
    FlushOut();
}

size_t AdapterEmulator::Loop::WriteSome(const uint8_t* bytes, size_t length) {
    size_t written = 0;
    while (written < length) {
        const ssize_t n = write(master, bytes + written, length - written);
        if (n > 0) {
            written += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    return written;
}

bool AdapterEmulator::Loop::FlushOut() {
    if (OutEmpty()) return true;
    outPos += WriteSome(out.data() + outPos, out.size() - outPos);
    if (!OutEmpty()) return false;
    out.clear();
    outPos = 0;
    return true;
}

}  // namespace korvex::sim
