#include "capture_reader.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "candump.h"

namespace korvex::capture {
namespace {

constexpr size_t kBufferSize = 64 * 1024;

std::string_view TrimSpace(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

Format FormatOf(std::string_view firstLine) {
    if (firstLine.front() == '(') return Format::kCandump;
    if (firstLine.front() == ';') return Format::kTrc;
    const size_t end = firstLine.find_first_of(" \t");
    if (end > 1 && end != std::string_view::npos && firstLine[end - 1] == ')') return Format::kTrc;
    return Format::kAsc;
}

}  // namespace

CaptureReader::CaptureReader(std::istream& in) : in_(in), buffer_(kBufferSize) {}

void CaptureReader::Refill() {
    in_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    const auto got = static_cast<size_t>(in_.gcount());
    if (in_.bad()) failed_ = true;
    if (got < buffer_.size()) ended_ = true;
    begin_ = 0;
    end_ = got;
    bytesRead_ += got;
}

bool CaptureReader::NextObject(TimedFrame* frame) {
    for (;;) {
        const BlfReader::Result result = blf_->Next(frame, &error_);
        lines_ = blf_->Objects();
        if (result == BlfReader::Result::kFrame) return true;
        if (result == BlfReader::Result::kEnd) {
            failed_ = failed_ || blf_->Failed();
            return false;
        }
        CountBad(error_);
    }
}

bool CaptureReader::NextLine() {
    line_.clear();
    tooLong_ = false;
    for (;;) {
        if (begin_ == end_) {
            if (ended_) return !line_.empty() || tooLong_;
            Refill();
            continue;
        }
        const char* from = buffer_.data() + begin_;
        const auto* newline = static_cast<const char*>(std::memchr(from, '\n', end_ - begin_));
        const size_t take =
            newline != nullptr ? static_cast<size_t>(newline - from) : end_ - begin_;
        if (!tooLong_) {
            if (line_.size() + take > kMaxLineLength) {
                tooLong_ = true;
                line_.clear();
            } else {
                line_.append(from, take);
            }
        }
        begin_ += take;
        if (newline != nullptr) {
            ++begin_;
            return true;
        }
    }
}

void CaptureReader::CountBad(const LineError& error) {
    ++badByKind_[static_cast<size_t>(error.kind)];
    if (badLines_++ == 0) {
        firstBadLine_ = lines_;
        firstError_ = error;
    }
}

bool CaptureReader::Next(TimedFrame* frame) {
    if (!probed_) {
        probed_ = true;
        Refill();
        const std::string_view start(buffer_.data(), end_);
        if (start.starts_with(std::string_view(kBlfSignature, 4))) {
            format_ = Format::kBlf;
            blf_ = std::make_unique<BlfReader>(in_, start);
        }
    }
    if (blf_) return NextObject(frame);
    while (NextLine()) {
        ++lines_;
        if (tooLong_) {
            CountBad({BadLine::kTooLong, "line too long"});
            continue;
        }
        const std::string_view text = TrimSpace(line_);
        if (text.empty()) continue;
        // "#" opens a comment in candump logs; an ASC file has no such lines.
        if (text.front() == '#' && (!format_ || *format_ == Format::kCandump)) continue;
        if (!format_) format_ = FormatOf(text);

        if (*format_ == Format::kCandump) {
            if (auto parsed = ParseCandumpLine(text, &error_)) {
                *frame = *parsed;
                return true;
            }
        } else if (*format_ == Format::kTrc) {
            switch (trc_.Parse(text, frame, &error_)) {
                case TrcParser::Result::kFrame:
                    return true;
                case TrcParser::Result::kOther:
                    continue;
                case TrcParser::Result::kBad:
                    break;
            }
        } else {
            switch (asc_.Parse(text, frame, &error_)) {
                case AscParser::Result::kFrame:
                    return true;
                case AscParser::Result::kOther:
                    continue;
                case AscParser::Result::kBad:
                    break;
            }
        }
        CountBad(error_);
    }
    return false;
}

std::optional<CaptureFile> LoadCaptureFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    CaptureReader reader(in);
    CaptureFile file;
    TimedFrame frame;
    while (reader.Next(&frame)) file.frames.push_back(frame);
    if (reader.Failed()) return std::nullopt;
    file.badLines = reader.BadLines();
    file.firstBadLine = reader.FirstBadLine();
    file.firstError = reader.FirstError().detail;
    return file;
}

}  // namespace korvex::capture
