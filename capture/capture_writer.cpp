#include "capture_writer.h"

#include "asc.h"
#include "candump.h"

namespace korvex::capture {

CaptureWriter::CaptureWriter(Format format, int64_t startUs)
    : format_(format), startUs_(format == Format::kAsc ? AscStartUs(startUs) : startUs) {}

void CaptureWriter::Begin(std::string& out) const {
    if (format_ == Format::kAsc) AppendAscHeader(out, startUs_);
}

void CaptureWriter::Append(std::string& out, const CAN_msg& frame, int64_t timeUs) const {
    if (format_ == Format::kAsc) {
        AppendAscFrame(out, frame, timeUs - startUs_);
    } else {
        AppendCandumpLine(out, frame, timeUs);
    }
}

void CaptureWriter::End(std::string& out) const {
    if (format_ == Format::kAsc) AppendAscFooter(out);
}

}  // namespace korvex::capture
