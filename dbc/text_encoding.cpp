#include "text_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace korvex::dbc {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// One iconv conversion to UTF-8, open for as long as it lives.
class Converter {
public:
    explicit Converter(const std::string& codePage) : cd_(iconv_open("UTF-8", codePage.c_str())) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    void Append(std::string_view in, std::string& out) {
        char* from = const_cast<char*>(in.data());
        size_t fromLeft = in.size();
        while (fromLeft > 0) {
            char* to = chunk_;
            size_t toLeft = sizeof chunk_;
            const size_t done = iconv(cd_, &from, &fromLeft, &to, &toLeft);
            out.append(chunk_, static_cast<size_t>(to - chunk_));
            if (done != static_cast<size_t>(-1) || errno == E2BIG) continue;
            // An invalid or cut-off sequence: one replacement character for its first byte.
            out.append(kReplacement);
            ++from;
            --fromLeft;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        char* to = chunk_;
        size_t toLeft = sizeof chunk_;
        iconv(cd_, nullptr, nullptr, &to, &toLeft);
        out.append(chunk_, static_cast<size_t>(to - chunk_));
    }

private:
    iconv_t cd_;
    char chunk_[4096];
};

// Length of the UTF-8 sequence at the start of text, 0 when it is not one.
size_t Utf8SequenceLength(std::string_view text) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(0);
    if (lead < 0x80) return 1;
    size_t length = 0;
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

}  // namespace

bool IsUtf8(std::string_view text) {
    while (!text.empty()) {
        // Plain ASCII in steps of eight bytes: nearly all of a DBC file.
        while (text.size() >= 8) {
            uint64_t word;
            std::memcpy(&word, text.data(), 8);
            if ((word & 0x8080808080808080u) != 0) break;
            text.remove_prefix(8);
        }
        if (text.empty()) break;
        const size_t length = Utf8SequenceLength(text);
        if (length == 0) return false;
        text.remove_prefix(length);
    }
    return true;
}

std::string GuessCodePage(std::string_view text) {
    // Chinese text is runs of GB2312 pairs, both bytes 0xA1-0xFE. Western text has single accented
    // letters among ASCII ones, which GBK could only read as rare characters with an ASCII second
    // byte, and bytes GBK cannot read at all.
    int64_t gbk = 0;
    int64_t western = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<uint8_t>(text[i]);
        if (lead < 0x80) continue;
        const auto trail = i + 1 < text.size() ? static_cast<uint8_t>(text[i + 1]) : 0;
        if (lead >= 0xA1 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE) {
            gbk += 2;
            ++i;
        } else if (lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE &&
                   trail != 0x7F) {
            ++western;
            ++i;
        } else {
            western += 4;
        }
    }
    return gbk > western ? "GBK" : "CP1252";
}

std::optional<Utf8Text> ToUtf8(std::string_view bytes, const std::string& codePage) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    Utf8Text result;
    if (!codePage.empty()) {
        Converter converter(codePage);
        if (!converter.ok()) return std::nullopt;
        result.codePage = codePage;
        result.text.reserve(bytes.size() + bytes.size() / 2);
        converter.Append(bytes, result.text);
        return result;
    }
    if (IsUtf8(bytes)) {
        result.text = std::string(bytes);
        return result;
    }
    // Only the lines that are not UTF-8 go into the guess and the conversion.
    std::vector<std::string_view> lines;
    std::string foreign;
    for (size_t begin = 0; begin < bytes.size();) {
        const size_t newline = bytes.find('\n', begin);
        const size_t end = newline == std::string_view::npos ? bytes.size() : newline + 1;
        lines.push_back(bytes.substr(begin, end - begin));
        if (!IsUtf8(lines.back())) foreign.append(lines.back());
        begin = end;
    }
    result.codePage = GuessCodePage(foreign);
    Converter converter(result.codePage);
    result.text.reserve(bytes.size() + foreign.size());
    for (const std::string_view line : lines) {
        if (IsUtf8(line)) {
            result.text.append(line);
        } else {
            converter.Append(line, result.text);
        }
    }
    return result;
}

}  // namespace korvex::dbc
