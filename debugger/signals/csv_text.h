#pragma once

#include <string>
#include <string_view>

// CSV text as spreadsheets read it: fields separated by commas, lines ended by CR LF.

// Appends the field: as it is, or between double quotes with each quote doubled where it holds
// a comma, a double quote, CR or LF.
void AppendCsvField(std::string& out, std::string_view field);
