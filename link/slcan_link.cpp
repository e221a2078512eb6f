#include "slcan_link.h"

#include <algorithm>
#include <chrono>

namespace sl = korvex::slcan;

namespace {

// A stamped frame whose time falls this far behind its reading re-anchors the adapter's clock to
// ours: after a silence of a minute or more the stamps have wrapped an unknown number of times,
// and over hours the two clocks drift apart.
constexpr int64_t kMaxLagUs = 500000;

// The bytes a reply line took on the wire, so that the counters keep to the user's frames.
uint64_t ReplyBytes(const sl::Item& item) {
    switch (item.kind) {
        case sl::ItemKind::kOk:
        case sl::ItemKind::kRefused:
            return 1;
        case sl::ItemKind::kSent:
            return 2;
        case sl::ItemKind::kStatus:
            return 4;
        case sl::ItemKind::kVersion:
        case sl::ItemKind::kSerial:
            return item.text.size() + 2;
        case sl::ItemKind::kFrame:
        case sl::ItemKind::kError:
            break;
    }
    return 0;
}

}  // namespace

SlcanLink::SlcanLink(int readChunk) : RT_COM(korvex::kCanMsgSize, readChunk) {}

// The reader thread calls Consume of this class; it must be gone before the members are.
SlcanLink::~SlcanLink() { Close(); }

bool SlcanLink::Open(int port, int baud) { return OpenPort(port, baud) && StartChannel(); }

bool SlcanLink::OpenPort(int port, int baud) {
    Close();
    // The reader is stopped: its state may be reset here.
    decoder_.Reset();
    unwrapper_.Reset();
    anchored_ = false;
    lastTimeUs_ = 0;
    version_.clear();
    serial_.clear();
    stateKnown_.store(false);
    flags_.store(0);
    {
        std::lock_guard lock(replyMutex_);
        lastSent_.clear();
        lastRefused_.clear();
    }
    refusedSends_.store(0);
    return RT_COM::Open(port, baud);
}

bool SlcanLink::StartChannel() {
    const std::string bitRate = sl::BitRateCommand(bitRate_);
    if (bitRate.empty()) {
        korvex::PortError error;
        error.fault = korvex::PortFault::kBadBitRate;
        error.port = Port();
        error.baud = static_cast<int>(bitRate_);
        RT_COM::Close();
        SetLastError(std::move(error));
        return false;
    }
    // A channel left open by an earlier program would refuse the bit rate: close it first. Its
    // answer does not matter: it may be the refusal of a half line the adapter held from before,
    // which the '\r' ends.
    if (Command(sl::kClose, kReplyMs) == Answer::kUnwritten) return false;
    const Answer rateSet = Command(bitRate, kReplyMs);
    if (rateSet == Answer::kUnwritten) return false;
    if (rateSet == Answer::kRefused) return FailRefused(bitRate);
    // Time stamps are optional: an adapter that refuses them is timed by our clock.
    if (Command(sl::kTimeStampsOn, kReplyMs) == Answer::kUnwritten) return false;
    const Answer opened = Command(sl::kOpen, kReplyMs);
    if (opened == Answer::kUnwritten) return false;
    if (opened == Answer::kRefused) return FailRefused(sl::kOpen);
    Command(sl::kReadVersion, kReplyMs, &version_);
    Command(sl::kReadSerial, kReplyMs, &serial_);
    return IsOpen();
}

// Only a "V" line of printable text counts: a bare '\r', or a 'V' and a '\r' among another
// protocol's binary bytes, must not pass for an slcan adapter. Bytes another program left in the
// adapter's line make the first question part of a longer line, which the adapter refuses: a
// refusal or bare '\r' earns a second question.
std::optional<std::string> SlcanLink::AskVersion(int timeoutMs) {
    std::string text;
    Answer answer = Command(sl::kReadVersion, timeoutMs, &text);
    if (answer == Answer::kRefused || answer == Answer::kDone)
        answer = Command(sl::kReadVersion, timeoutMs, &text);
    if (answer != Answer::kText) return std::nullopt;
    const bool printable =
        std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
    if (!printable) return std::nullopt;
    return text;
}

bool SlcanLink::FailRefused(std::string_view command) {
    korvex::PortError error;
    error.fault = korvex::PortFault::kCommandRefused;
    error.port = Port();
    // Without its '\r'.
    error.command = std::string(command.substr(0, command.find('\r')));
    RT_COM::Close();
    SetLastError(std::move(error));
    return false;
}

void SlcanLink::Close() {
    if (IsOpen() && !PortLost()) WriteOwn(sl::kClose, kReplyMs);
    RT_COM::Close();
}

bool SlcanLink::WriteOwn(std::string_view text, int timeoutMs) {
    const int length = static_cast<int>(text.size());
    return WriteEncoded(reinterpret_cast<const uint8_t*>(text.data()), length, timeoutMs, false,
                        nullptr, 0) == length;
}

SlcanLink::Answer SlcanLink::Command(std::string_view command, int timeoutMs, std::string* text) {
    {
        std::lock_guard lock(replyMutex_);
        awaiting_ = true;
        answered_ = false;
    }
    if (!WriteOwn(command, -1)) {
        std::lock_guard lock(replyMutex_);
        awaiting_ = false;
        return Answer::kUnwritten;
    }
    std::unique_lock lock(replyMutex_);
    const bool arrived = replyArrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                                [this] { return answered_; });
    awaiting_ = false;
    if (!arrived) return Answer::kNone;
    if (answer_.kind == sl::ItemKind::kRefused) return Answer::kRefused;
    if (answer_.kind == sl::ItemKind::kOk) return Answer::kDone;
    if (text != nullptr) *text = answer_.text;
    return Answer::kText;
}

int SlcanLink::Send(const CAN_msg* msg, int timeoutMs) {
    if (msg == nullptr) return kLinkBadArgument;
    if (msg->Cmd == korvex::kCommandMark) return kLinkRefused;
    char line[sl::kMaxLineLength + 1];
    const size_t length = sl::EncodeFrame(*msg, -1, line);
    if (length == 0) return kLinkBadArgument;
    {
        std::lock_guard lock(replyMutex_);
        lastSent_.assign(line, length - 1);
    }
    const int written =
        WriteEncoded(reinterpret_cast<const uint8_t*>(line), static_cast<int>(length), timeoutMs,
                     true, reinterpret_cast<const uint8_t*>(msg), korvex::kCanMsgSize);
    return written == static_cast<int>(length) ? kLinkSuccess : kLinkFailure;
}

std::optional<uint32_t> SlcanLink::BusBitRate(int) { return bitRate_; }

void SlcanLink::PollState() {
    if (!IsOpen() || PortLost()) return;
    WriteOwn(sl::kReadStatus, kReplyMs);
}

korvex::AdapterState SlcanLink::State() const {
    korvex::AdapterState state;
    state.known = stateKnown_.load();
    const uint8_t flags = flags_.load();
    state.errorPassive = (flags & sl::kStatusErrorPassive) != 0;
    state.busOff = (flags & sl::kStatusBusError) != 0;
    state.overrun = (flags & (sl::kStatusDataOverrun | sl::kStatusRxQueueFull)) != 0;
    // A refusal is a '\a' with no command waiting: the adapter could not take a frame.
    state.refusedSends = refusedSends_.load(std::memory_order_relaxed);
    std::lock_guard lock(replyMutex_);
    state.lastRefused = lastRefused_;
    return state;
}

std::string SlcanLink::Identity() const {
    std::string identity;
    if (!version_.empty()) identity = "V" + version_;
    if (!serial_.empty()) identity += (identity.empty() ? "N" : ", N") + serial_;
    return identity;
}

int64_t SlcanLink::StampedTimeUs(int stampMs, int64_t readUs) {
    const int64_t ms = unwrapper_.Unwrap(stampMs);
    int64_t timeUs = anchorUs_ + (ms - anchorMs_) * 1000;
    // A frame cannot have happened after it was read; one far behind its reading means the
    // stamps no longer tell the time since the anchor.
    if (!anchored_ || timeUs > readUs || timeUs < readUs - kMaxLagUs) {
        anchored_ = true;
        anchorUs_ = readUs;
        anchorMs_ = ms;
        timeUs = readUs;
    }
    return timeUs;
}

void SlcanLink::Consume(const uint8_t* bytes, int length) {
    const int64_t readUs = FrameTimeUs();  // the chunk's reading, set by the reader loop
    items_.clear();
    decoder_.Feed(bytes, static_cast<size_t>(length), items_);
    for (sl::Item& item : items_) {
        const uint64_t replyBytes = ReplyBytes(item);
        switch (item.kind) {
            case sl::ItemKind::kFrame: {
                int64_t timeUs = item.stampMs >= 0 ? StampedTimeUs(item.stampMs, readUs) : readUs;
                // Reception times never go back, whichever clock gave them.
                timeUs = std::max(timeUs, lastTimeUs_);
                lastTimeUs_ = timeUs;
                SetFrameTimeUs(timeUs);
                OnFrame(reinterpret_cast<const uint8_t*>(&item.frame), korvex::kCanMsgSize);
                continue;
            }
            case sl::ItemKind::kError:
                CountRxError();
                continue;
            case sl::ItemKind::kSent:
                break;
            case sl::ItemKind::kStatus:
                flags_.store(item.flags);
                stateKnown_.store(true);
                break;
            case sl::ItemKind::kOk:
            case sl::ItemKind::kRefused:
            case sl::ItemKind::kVersion:
            case sl::ItemKind::kSerial: {
                std::lock_guard lock(replyMutex_);
                if (awaiting_ && !answered_) {
                    answered_ = true;
                    answer_ = std::move(item);
                    replyArrived_.notify_one();
                } else if (item.kind == sl::ItemKind::kRefused) {
                    // Nothing was waiting: the adapter could not send a frame.
                    refusedSends_.fetch_add(1, std::memory_order_relaxed);
                    lastRefused_ = lastSent_;
                }
                break;
            }
        }
        UncountRxBytes(replyBytes);
    }
}
