#include "slcan_side.h"

#include <algorithm>
#include <cstdio>

namespace korvex::sim {
namespace {

// An 8-byte standard frame: its text and its bits on the bus set the host side's pace.
constexpr uint64_t kFullFrameChars = 22;
constexpr uint64_t kFullFrameBits = 123;

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace

int BusBits(const CAN_msg& frame) {
    const int dataBits = frame.Typ != 0 ? 0 : 8 * std::min<int>(frame.Len, 8);
    const bool extended = frame.Fmt != 0;
    // From the start bit to the end of the CRC: the part bit stuffing applies to.
    const int stuffed = (extended ? 54 : 34) + dataBits;
    // CRC delimiter, acknowledgement slot and delimiter, end of frame, the gap to the next.
    return stuffed + 13 + stuffed / 8;
}

std::chrono::nanoseconds BusTime(const CAN_msg& frame, uint32_t bitRate) {
    if (bitRate == 0) return std::chrono::nanoseconds(0);
    return std::chrono::nanoseconds(static_cast<int64_t>(BusBits(frame)) * 1000000000 / bitRate);
}

SlcanSide::SlcanSide(TimePoint start, const SerialNumber& serial) : start_(start) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X", serial[kSerialNumberLength - 2],
                  serial[kSerialNumberLength - 1]);
    serial_ = text;
}

uint32_t SlcanSide::PacingBaud(uint32_t) const {
    return static_cast<uint32_t>(uint64_t{bitRate_} * 10 * kFullFrameChars / kFullFrameBits);
}

void SlcanSide::AppendFrame(const CAN_msg& frame, TimePoint now, std::vector<uint8_t>& out) {
    int stamp = -1;
    if (stamps_) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - start_).count();
        stamp = static_cast<int>(ms % slcan::kStampPeriodMs);
    }
    char line[slcan::kMaxLineLength + 1];
    const size_t n = slcan::EncodeFrame(frame, stamp, line);
    out.insert(out.end(), line, line + n);
}

void SlcanSide::Take(uint8_t byte, TimePoint arrived, uint32_t, HostSink& sink) {
    const char c = static_cast<char>(byte);
    if (c != '\r') {
        // A line longer than any command is refused whole once its end comes.
        if (length_ == slcan::kMaxLineLength) skipping_ = true;
        if (!skipping_) line_[length_++] = c;
        return;
    }
    const bool tooLong = skipping_;
    const std::string_view line(line_, length_);
    length_ = 0;
    skipping_ = false;
    if (tooLong) {
        sink.DecodeError();
        if (sink.Answering()) sink.Answer(Bytes("\a"), arrived, 0, true);
        return;
    }
    Line(line, arrived, sink);
}

void SlcanSide::Line(std::string_view line, TimePoint arrived, HostSink& sink) {
    const char letter = line.empty() ? '\0' : line[0];
    if (letter == 't' || letter == 'T' || letter == 'r' || letter == 'R') {
        CAN_msg frame{};
        int stamp = -1;
        const slcan::DecodeError error = slcan::ParseFrame(line, &frame, &stamp);
        const bool ok = error == slcan::DecodeError::kNone && stamp < 0;
        if (!ok) sink.DecodeError();
        const bool taken = ok && open_ && !listenOnly_;
        if (taken) sink.HostRecord(frame, arrived, false);
        // The acknowledgement names the form: 'z' for a standard frame, 'Z' for an extended one.
        const bool extended = letter == 'T' || letter == 'R';
        if (sink.Answering()) {
            sink.Answer(Bytes(taken ? (extended ? "Z\r" : "z\r") : "\a"), arrived, 0, false);
        }
        return;
    }
    std::string reply;
    const bool done = Command(line, &reply);
    if (sink.Answering()) sink.Answer(Bytes(done ? reply + "\r" : "\a"), arrived, 0, true);
}

bool SlcanSide::Command(std::string_view line, std::string* reply) {
    if (line.empty()) return false;
    const char letter = line[0];
    const char argument = line.size() == 2 ? line[1] : '\0';
    if (line.size() == 1) {
        switch (letter) {
            case 'O':
            case 'L':
                if (open_) return false;
                open_ = true;
                listenOnly_ = letter == 'L';
                flags_ = 0;
                return true;
            case 'C':
                // Closing a closed channel is done, not refused: hosts send it to start clean.
                open_ = false;
                return true;
            case 'F': {
                if (!open_) return false;
                char text[8];
                std::snprintf(text, sizeof text, "F%02X", flags_);
                *reply = text;
                flags_ = 0;  // read and cleared, as the error registers are
                return true;
            }
            case 'V':
                *reply = "V" + std::string(kVersion);
                return true;
            case 'N':
                *reply = "N" + serial_;
                return true;
            default:
                return false;
        }
    }
    if (line.size() != 2 || open_) return false;
    if (letter == 'S') {
        const auto rate = slcan::BitRateOfCode(argument - '0');
        if (!rate) return false;
        bitRate_ = *rate;
        return true;
    }
    if (letter == 'Z' && (argument == '0' || argument == '1')) {
        stamps_ = argument == '1';
        return true;
    }
    return false;
}

}  // namespace korvex::sim
