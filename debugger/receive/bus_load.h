#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "rx_line.h"

// The bits one classic CAN frame takes on the bus, counting SOF; the arbitration field (standard:
// ID 11 bits and RTR; extended: ID 11, SRR, IDE, ID 18 and RTR); the control field (IDE or r1, r0,
// DLC 4); the data field, 8 bits per byte up to Len (at most 8, none in a remote frame); the CRC
// 15 and its delimiter; ACK slot and delimiter; EOF 7; and the 3-bit interframe space. Stuff bits
// come in between SOF and the CRC's last bit: after five equal bits the sender adds one of the
// other value, which counts towards the next run.
//   standard: 47 + 8n bits, at most 24 stuff bits with 8 bytes (111 .. 135)
//   extended: 67 + 8n bits, at most 29 stuff bits with 8 bytes (131 .. 160)
struct TCanFrameBits {
    int Nominal = 0;    // without stuff bits
    int Exact = 0;      // with the stuff bits the frame's own bits and CRC give
    int WorstCase = 0;  // with the most stuff bits a frame of its format and length can have
};
// Fmt != 0 is an extended frame; the ID is taken to its format's width.
TCanFrameBits CanFrameBits(const CAN_msg& msg);

// CRC-15 of CAN (polynomial 0x4599, start 0) over bits given one per byte (0 or 1), first bit
// first.
uint16_t CanCrc15(std::span<const uint8_t> bits);

// Frames per second and bus load over the last whole second, from the frames' reception times.
// Fed with each drained block (sent frames count too: they are on the bus); the time of a
// refresh is passed in. The second ends at the last 100 ms boundary before now, so the figures
// lag by up to 100 ms and never count a part-filled stretch. User-interface thread.
class TBusLoadMeter {
public:
    static constexpr int64_t kSliceUs = 100'000;
    static constexpr int kSlices = 10;  // one second

    struct TFigures {
        int64_t Frames = 0;  // in the second, = frames per second
        // Bus load in percent of the bit rate; 0 without a bit rate.
        double NominalPercent = 0;
        double ExactPercent = 0;
        double WorstCasePercent = 0;
    };

    // The CAN bit rate in bit/s, as the adapter reports it or the user sets it; 0 when unknown.
    void SetBitRate(int bitsPerSecond) { bitRate_ = bitsPerSecond; }
    int BitRate() const { return bitRate_; }

    void Feed(std::span<const TRxLine> block);
    TFigures Figures(int64_t nowUs) const;
    void Clear();

private:
    struct TSlice {
        int64_t Index = INT64_MIN;  // timeUs / kSliceUs of the stretch it counts
        int64_t Frames = 0;
        int64_t Nominal = 0;
        int64_t Exact = 0;
        int64_t WorstCase = 0;
    };

    static int64_t SliceOf(int64_t timeUs);

    int bitRate_ = 0;
    // The newest kSlices + 1 slices, the one still filling included.
    std::array<TSlice, kSlices + 1> slices_{};
    int64_t newest_ = INT64_MIN;
};
