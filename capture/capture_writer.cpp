/*
 * Writes capture files in the chosen format. ASC and TRC go through their free functions, BLF
 * through an owned BlfWriter, and every other format becomes candump lines. A caller calls Begin
 * once, then Append for each frame with Comment between frames as needed, then End. startUs_ is
 * rounded as the ASC or TRC header records it, so each frame's offset (timeUs - startUs_) counts
 * from the instant the header states.
 */
#include "capture_writer.h"

#include "asc.h"
#include "candump.h"
#include "trc.h"

namespace korvex::capture {

// Fmt 0 is a standard identifier. For example, a standard frame with ID 0x800 sets standardIdCut,
// and Len 12 sets lengthCut.
FrameFit FitOf(const CAN_msg& frame) {
    FrameFit fit;
    fit.standardIdCut = frame.Fmt == 0 && frame.ID > 0x7FFu;
    fit.extendedIdCut = frame.Fmt != 0 && frame.ID > 0x1FFFFFFFu;
    fit.lengthCut = frame.Len > 8;
    return fit;
}

CaptureWriter::CaptureWriter(Format format, int64_t startUs, bool markDirection)
    : format_(format),
      startUs_(format == Format::kAsc   ? AscStartUs(startUs)
               : format == Format::kTrc ? TrcStartUs(startUs)
                                        : startUs),
      markDirection_(markDirection) {
    // Only BLF keeps its own state, so blf_ stays empty for every text format.
    if (format == Format::kBlf) blf_.emplace(startUs);
}

void CaptureWriter::Begin(std::string& out) {
    if (format_ == Format::kAsc) AppendAscHeader(out, startUs_);
    if (format_ == Format::kTrc) AppendTrcHeader(out, startUs_);
    if (blf_) blf_->Begin(out);
}

void CaptureWriter::Append(std::string& out, const CAN_msg& frame, int64_t timeUs, bool tx) {
    // Counted before writing so that TRC frame numbers start at 1.
    ++frames_;
    if (blf_) {
        blf_->Append(out, frame, timeUs, tx);
    } else if (format_ == Format::kTrc) {
        AppendTrcFrame(out, frame, frames_, timeUs - startUs_, tx);
    } else if (format_ == Format::kAsc) {
        AppendAscFrame(out, frame, timeUs - startUs_, tx);
    } else {
        const DirectionMark mark = !markDirection_ ? DirectionMark::kNone
                                   : tx            ? DirectionMark::kTx
                                                   : DirectionMark::kRx;
        // Candump lines carry the absolute time rather than an offset, and always name the
        // interface can0.
        AppendCandumpLine(out, frame, timeUs, "can0", mark);
    }
}

void CaptureWriter::Comment(std::string& out, std::string_view text) const {
    if (format_ == Format::kAsc) AppendAscComment(out, text);
    if (format_ == Format::kTrc) AppendTrcComment(out, text);
}

void CaptureWriter::End(std::string& out) {
    if (format_ == Format::kAsc) AppendAscFooter(out);
    if (blf_) blf_->End(out);
}

std::string CaptureWriter::FinalHeader() const { return blf_ ? blf_->Header() : std::string(); }

}  // namespace korvex::capture
