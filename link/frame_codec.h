#pragma once

#include <cstdint>
#include <memory>

namespace korvex {

inline constexpr uint8_t kHead = 0xAA;
inline constexpr uint8_t kTail = 0x55;
inline constexpr uint8_t kEsc = 0xA5;

// Longest encoding of a payload: every byte and the checksum escaped, plus header and trailer.
constexpr int MaxEncodedLength(int payloadLength) { return 2 * payloadLength + 6; }

// Writes header, escaped payload, escaped 8-bit sum and trailer into out.
// Returns the encoded length, or 0 when payload is null or the frame would not fit in out.
int EncodeFrame(const uint8_t* payload, int length, uint8_t* out, int outCapacity);

// The length EncodeFrame gives the payload: what a checked frame took on the wire.
int EncodedLength(const uint8_t* payload, int length);

// Byte-at-a-time decoder of the serial framing. It never looks ahead: a frame is complete the
// moment its second trailer byte arrives. Its state survives between chunks, so a frame may be
// split across reads.
class FrameDecoder {
public:
    enum class Result { kNothing, kFrame, kError };

    // capacity bounds the stored body (payload plus checksum); reaching it restarts framing.
    explicit FrameDecoder(int capacity);

    // kFrame: Frame()/FrameLength() hold a checked payload until the next Feed.
    // kError: a frame was dropped (bad checksum, too short, no checksum byte).
    Result Feed(uint8_t b);

    const uint8_t* Frame() const { return buffer_.get(); }
    int FrameLength() const { return frameLength_; }
    int Capacity() const { return capacity_; }

private:
    // A frame shorter than a CAN_msg plus its checksum is counted as an error when the next one
    // starts; a full record leaves the position exactly here.
    static constexpr int kShortFrameLimit = 17;

    int capacity_;
    std::unique_ptr<uint8_t[]> buffer_;
    uint8_t last_ = 0;
    bool inFrame_ = false;
    bool escape_ = false;
    int position_ = 0;
    uint8_t sum_ = 0;
    int frameLength_ = 0;
};

}  // namespace korvex
