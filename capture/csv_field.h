#pragma once

#include <string_view>

// Fields of the comma-separated files the programs export.
namespace korvex::capture::csv {

// Whether a field must go between double quotes to read back as itself: it holds a comma, a
// double quote or a line end.
inline bool NeedsQuotes(std::string_view field) {
    return field.find_first_of(",\"\r\n") != std::string_view::npos;
}

// Appends one field of a line (UTF-8 text), quoted only where it must be, inner quotes doubled.
// Out is any byte container with append(const char*, size) and push_back(char).
template <typename Out>
void AppendField(Out& out, std::string_view field) {
    if (!NeedsQuotes(field)) {
        out.append(field.data(), field.size());
        return;
    }
    out.push_back('"');
    for (char c : field) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

}  // namespace korvex::capture::csv
