#pragma once

#include <optional>
#include <string>
#include <string_view>

// DBC files carry their comments and units in whatever code page the editor that wrote them used:
// UTF-8, GBK on Chinese systems, Windows-1252 on Western ones. These turn them into UTF-8.
namespace korvex::dbc {

bool IsUtf8(std::string_view text);

// The legacy code page text that is not UTF-8 is most likely in: "GBK" when its bytes above 0x7F
// mostly pair up as GB2312 characters do, else "CP1252".
std::string GuessCodePage(std::string_view text);

struct Utf8Text {
    std::string text;
    std::string codePage;  // what non-UTF-8 bytes were read as; empty when there were none
};

// A file's bytes as UTF-8, without a UTF-8 byte order mark. With codePage empty, lines that are
// UTF-8 stay as they are and the others are read in the code page GuessCodePage finds for them
// (a file edited in two editors can mix both). With a code page given (an iconv name), the whole
// text is read in it. Bytes that do not convert become U+FFFD; line breaks stay where they were.
// nullopt when iconv does not know the code page.
std::optional<Utf8Text> ToUtf8(std::string_view bytes, const std::string& codePage = {});

}  // namespace korvex::dbc
