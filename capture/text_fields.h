#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// Pieces of the text capture formats' line parsers.
namespace korvex::capture::text {

inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Up to the first kMax whitespace-separated words of a line; the rest is not looked at.
struct Words {
    static constexpr int kMax = 16;
    std::array<std::string_view, kMax> word;
    int count = 0;

    explicit Words(std::string_view line) {
        size_t i = 0;
        while (count < kMax) {
            while (i < line.size() && IsSpace(line[i])) ++i;
            if (i == line.size()) break;
            const size_t start = i;
            while (i < line.size() && !IsSpace(line[i])) ++i;
            word[static_cast<size_t>(count++)] = line.substr(start, i - start);
        }
    }
    std::string_view operator[](int i) const {
        return i >= 0 && i < count ? word[static_cast<size_t>(i)] : std::string_view();
    }
};

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// By table: a long capture parses hundreds of millions of digits.
inline constexpr std::array<int8_t, 256> kDigitValues = [] {
    std::array<int8_t, 256> values{};
    values.fill(-1);
    for (int i = 0; i < 10; ++i) values['0' + i] = static_cast<int8_t>(i);
    for (int i = 0; i < 6; ++i) {
        values['a' + i] = static_cast<int8_t>(10 + i);
        values['A' + i] = static_cast<int8_t>(10 + i);
    }
    return values;
}();

inline int DigitValue(char c, int base) {
    const int v = kDigitValues[static_cast<unsigned char>(c)];
    return v < base ? v : -1;
}

// An unsigned number of at most maxDigits digits.
inline std::optional<uint64_t> Number(std::string_view s, int base, size_t maxDigits) {
    if (s.empty() || s.size() > maxDigits) return std::nullopt;
    uint64_t value = 0;
    for (char c : s) {
        const int d = DigitValue(c, base);
        if (d < 0) return std::nullopt;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    return value;
}

// "whole[.fraction]" in units of 10^-digits: Decimal("1.5", 3) is 1500. Fraction digits past
// the given count are dropped.
inline std::optional<int64_t> Decimal(std::string_view s, int digits) {
    const size_t dot = s.find('.');
    const auto whole = Number(s.substr(0, dot), 10, 12);
    if (!whole) return std::nullopt;
    int64_t part = 0;
    int taken = 0;
    if (dot != std::string_view::npos) {
        const std::string_view fraction = s.substr(dot + 1);
        if (fraction.empty() || fraction.size() > 12) return std::nullopt;
        for (char c : fraction) {
            if (c < '0' || c > '9') return std::nullopt;
            if (taken < digits) {
                part = part * 10 + (c - '0');
                ++taken;
            }
        }
    }
    int64_t scale = 1;
    for (int i = 0; i < digits; ++i) scale *= 10;
    for (; taken < digits; ++taken) part *= 10;
    return static_cast<int64_t>(*whole) * scale + part;
}

}  // namespace korvex::capture::text
