#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database.h"

// Reads DBC files as the editors of the trade write them, and as people have since edited them:
// CR LF or LF, statements over several lines, sections it does not know (skipped), names that
// start with a digit, comments in UTF-8 or a legacy code page. What it cannot read is reported
// line by line and the rest is read.
namespace korvex::dbc {

struct ReadOptions {
    // The code page of the whole file as iconv names it ("GBK", "CP1252", "UTF-8"). Empty: lines
    // in UTF-8 are read as such and the others in the code page their bytes suggest.
    std::string encoding;
};

// A statement that was not read, or not wholly: its first line (1-based; 0 for the file as a
// whole) and why.
struct ReadIssue {
    int64_t line = 0;
    std::string reason;
};

struct ReadResult {
    Database database;
    std::vector<ReadIssue> issues;  // in line order
    // What texts that are not UTF-8 were read as ("GBK", "CP1252", or the code page asked for);
    // empty when the file was UTF-8 throughout.
    std::string encoding;
};

ReadResult ReadDbc(std::string_view bytes, const ReadOptions& options = {});

// nullopt, with the reason in *error, when the file cannot be opened or read.
std::optional<ReadResult> ReadDbcFile(const std::string& path, const ReadOptions& options = {},
                                      std::string* error = nullptr);

}  // namespace korvex::dbc
