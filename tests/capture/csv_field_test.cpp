#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "csv_field.h"

namespace korvex::capture::csv {
namespace {

TEST(CsvFieldTest, QuotesAFieldOnlyWhereItNeedsTo) {
    const std::pair<const char*, const char*> cases[] = {
        {"Engine.EngineSpeed [rpm]", "Engine.EngineSpeed [rpm]"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {"Temp [°C]", "Temp [°C]"},
    };
    for (const auto& [field, written] : cases) {
        std::string out = "x,";
        AppendField(out, field);
        EXPECT_EQ(out, std::string("x,") + written) << field;
    }
}

}  // namespace
}  // namespace korvex::capture::csv
