#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rt_com.h"
#include "slcan.h"

// An slcan (Lawicel ASCII) adapter behind a serial port: the same reader thread, counters and
// errors as the Korvex link, with slcan's lines on the wire.
//
// Open closes whatever channel the adapter had open, sets the bit rate, asks for time stamps,
// opens the channel and reads the version and serial number. An adapter may answer a command with
// '\r', refuse it with '\a' or say nothing: silence is taken as consent (many clones answer only
// some commands), a refusal of the bit rate or of opening fails Open and names the command.
// Frames with time stamps are timed by the adapter's clock, anchored to ours; frames without by
// when they were read.
class SlcanLink : public RT_COM {
public:
    explicit SlcanLink(int readChunk = kDebuggerReadChunk);
    ~SlcanLink() override;

    // Set while closed: the bus bit rate Open sets, one of the nine slcan has codes for.
    void SetBitRate(uint32_t bitRate) { bitRate_ = bitRate; }
    uint32_t BitRate() const { return bitRate_; }

    bool Open(int port, int baud) override;
    // Closes the adapter's channel, then the port.
    void Close() override;

    // The first half of Open: the port alone, nothing said to the adapter yet.
    bool OpenPort(int port, int baud);
    // The second half: the commands that start the bus. Closes the port when it fails.
    bool StartChannel();
    // Asks for the version: its text when the adapter answers within timeoutMs (empty text for an
    // adapter that answers "V" alone), nullopt otherwise.
    std::optional<std::string> AskVersion(int timeoutMs);

    int Send(const CAN_msg* msg, int timeoutMs) override;
    korvex::AdapterKind Kind() const override { return korvex::AdapterKind::kSlcan; }
    std::optional<uint32_t> BusBitRate(int timeoutMs) override;
    void PollState() override;
    korvex::AdapterState State() const override;
    std::string Identity() const override;

    // How long a command waits for its answer.
    static constexpr int kReplyMs = 150;

protected:
    void Consume(const uint8_t* bytes, int length) override;

private:
    // kDone: '\r'; kText: a line of text (version, serial).
    enum class Answer { kNone, kDone, kText, kRefused, kUnwritten };
    // Writes the command and waits up to timeoutMs for '\r', '\a' or a line of text; the text
    // (after its letter) into text when given.
    Answer Command(std::string_view command, int timeoutMs, std::string* text = nullptr);
    bool FailRefused(std::string_view command);
    // Writes a command of the link's own: not counted as the user's traffic. True when whole.
    bool WriteOwn(std::string_view text, int timeoutMs);
    int64_t StampedTimeUs(int stampMs, int64_t readUs);

    uint32_t bitRate_ = 500000;
    std::string version_;
    std::string serial_;

    // The command waiting for its answer, and the answer; the reader thread fills it.
    mutable std::mutex replyMutex_;
    std::condition_variable replyArrived_;
    bool awaiting_ = false;
    bool answered_ = false;
    korvex::slcan::Item answer_;
    std::string lastSent_;  // the last frame line written, for a refusal to name
    std::string lastRefused_;

    std::atomic<bool> stateKnown_{false};
    std::atomic<uint8_t> flags_{0};
    std::atomic<uint64_t> refusedSends_{0};

    // Reader thread only.
    korvex::slcan::Decoder decoder_;
    std::vector<korvex::slcan::Item> items_;
    korvex::slcan::StampUnwrapper unwrapper_;
    bool anchored_ = false;
    int64_t anchorUs_ = 0;
    int64_t anchorMs_ = 0;
    int64_t lastTimeUs_ = 0;
};
