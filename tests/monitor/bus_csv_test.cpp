/*
 * Checks that a CSV field is quoted only when it holds a comma, quote, line feed or carriage
 * return, with inner quotes doubled, and that a record joins its fields with commas and ends in CR
 * LF.
 */
#include <gtest/gtest.h>

#include "monitor/bus_csv.h"

namespace {

TEST(BusCsv, FieldsAreQuotedOnlyWhereTheyMustBe)
{
    struct TCase {
        const char* Field;
        const char* Written;
    };
    const TCase cases[] = {
        {"", ""},
        {"go to preset 5", "go to preset 5"},
        {"right 32, up 20", "\"right 32, up 20\""},
        {"write character '\"' to screen column 1", "\"write character '\"\"' to screen column 1\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CsvField(c.Field), c.Written) << c.Field;
}

TEST(BusCsv, ARecordEndsWithCarriageReturnAndLineFeed)
{
    EXPECT_EQ(CsvRecord({"12:00:00.000", ">>", "a,b", ""}), "12:00:00.000,>>,\"a,b\",\r\n");
    EXPECT_EQ(CsvRecord({}), "\r\n");
}

} // namespace
