/*
 * Runs CheckName over a table of plain and quoted names and expects the exact code for each: 0 for
 * an accepted name, -5011 for an empty one, -5012 for one too long, -5013 for a quote left open
 * and -5014 for a forbidden character.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/name_rules.h"

using qengine::CheckName;

namespace {

TEST(NameRules, FieldAndTableNames) {
    // The longest names accepted, 32 characters for a field and 260 for a table. Enclosing quotes
    // do not count, so a quoted field32 passes at 34.
    const std::string field32(32, 'f'), table260(260, 't');
    struct Case {
        std::string name;
        bool isField;
        int result;
    };
    const Case cases[] = {
        {"Amount", true, 0},
        {"", true, -5011},
        {field32, true, 0},
        {field32 + "x", true, -5012},
        {"a.b", true, -5014},           // a period is allowed in table names only
        {"a.b", false, 0},
        {"it's", false, -5014},
        {"a\tb", true, -5014},
        {"x<y", true, -5014},
        {"\"Net amount\"", true, 0},    // quoted: any character but a quote
        {"\"a.b\"", true, 0},
        {"\"", true, -5013},
        {"\"open", true, -5013},
        {"\"\"", true, -5011},
        {"\"a\"b\"", true, -5014},
        {"\"" + field32 + "\"", true, 0},
        {"\"" + field32 + "x\"", true, -5012},
        {table260, false, 0},
        {table260 + "t", false, -5012},
        {"\"" + table260 + "\"", false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckName(c.name.c_str(), c.isField), c.result) << c.name << (c.isField ? " (field)" : " (table)");
}

}  // namespace
