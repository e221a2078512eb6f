#include "frame_codec.h"

namespace korvex {
namespace {

bool NeedsEscape(uint8_t b) { return b == kEsc || b == kHead || b == kTail; }

}  // namespace

int EncodeFrame(const uint8_t* payload, int length, uint8_t* out, int outCapacity) {
    if (payload == nullptr || out == nullptr || length < 0 ||
        MaxEncodedLength(length) > outCapacity)
        return 0;
    int n = 0;
    out[n++] = kHead;
    out[n++] = kHead;
    uint8_t sum = 0;
    for (int i = 0; i < length; ++i) {
        const uint8_t b = payload[i];
        if (NeedsEscape(b)) out[n++] = kEsc;
        out[n++] = b;
        sum = static_cast<uint8_t>(sum + b);
    }
    if (NeedsEscape(sum)) out[n++] = kEsc;
    out[n++] = sum;
    out[n++] = kTail;
    out[n++] = kTail;
    return n;
}

int EncodedLength(const uint8_t* payload, int length) {
    int n = 5;  // header, checksum, trailer
    uint8_t sum = 0;
    for (int i = 0; i < length; ++i) {
        n += NeedsEscape(payload[i]) ? 2 : 1;
        sum = static_cast<uint8_t>(sum + payload[i]);
    }
    return NeedsEscape(sum) ? n + 1 : n;
}

FrameDecoder::FrameDecoder(int capacity)
    : capacity_(capacity > 0 ? capacity : 1), buffer_(new uint8_t[capacity_]()) {}

FrameDecoder::Result FrameDecoder::Feed(uint8_t b) {
    // A header pair, or a body that filled the buffer, starts a new frame.
    if ((b == kHead && last_ == kHead) || position_ >= capacity_) {
        // The first header byte was stored as a body byte before the pair was seen.
        const bool shortFrame = position_ > 0 && position_ < kShortFrameLimit;
        position_ = 0;
        sum_ = 0;
        escape_ = false;
        inFrame_ = true;
        last_ = b;
        return shortFrame ? Result::kError : Result::kNothing;
    }

    if (b == kTail && last_ == kTail && inFrame_) {
        last_ = b;
        inFrame_ = false;
        // The first trailer byte was stored as a body byte: take it back. Nothing stored at all
        // happens only when a full buffer restarted framing on that trailer byte.
        if (position_ > 0) {
            --position_;
            sum_ = static_cast<uint8_t>(sum_ - kTail);
        }
        // Header straight followed by trailer: no checksum byte, nothing to deliver.
        if (position_ == 0) {
            sum_ = 0;
            return Result::kError;
        }
        frameLength_ = position_ - 1;
        const uint8_t received = buffer_[frameLength_];
        const uint8_t computed = static_cast<uint8_t>(sum_ - received);
        sum_ = 0;
        return received == computed ? Result::kFrame : Result::kError;
    }

    last_ = b;
    if (!inFrame_) return Result::kNothing;
    if (escape_) {
        buffer_[position_++] = b;
        sum_ = static_cast<uint8_t>(sum_ + b);
        escape_ = false;
        // An escaped 0xAA or 0x55 must never pair with the next byte as a header or trailer.
        last_ = kEsc;
    } else if (b == kEsc) {
        escape_ = true;
    } else {
        buffer_[position_++] = b;
        sum_ = static_cast<uint8_t>(sum_ + b);
    }
    return Result::kNothing;
}

}  // namespace korvex
