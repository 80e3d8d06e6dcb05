// Names and find conditions made fit for converted script text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "macro_script_text.h"

namespace {

using namespace macros;

TEST(MacroScriptText, IdentifiersEscapeWhatAScriptNameCannotHold) {
    const struct { const char* name; const char* ident; } cases[] = {
        {"2nd View", "~2nd~ View"}, {"Form1", "Form1"}, {"_x", "~_x"}, {"a_b9", "a_b9"},
        {"Sales-Q1", "Sales~-Q1"}, {"", ""}, {"A.B", "A~.B"}, {"~", "~~"},
    };
    for (const auto& c : cases) EXPECT_EQ(MacScriptIdent(c.name), c.ident) << c.name;
}

TEST(MacroScriptText, FindConditionsQuoteFieldNamesInFunctionCalls) {
    const std::vector<std::string> fields = {"Name", "City", "FirstName", "Amount"};
    const struct { const char* in; const char* out; } cases[] = {
        {"=@Upper(City)", "=@Upper(\"\"City\"\")"},
        {"=@Upper(\"City\")", "=@Upper(\"\"City\"\")"},
        {"='Smith'", "='Smith'"},
        {"=@Today()", "=@Today()"},                         // no field in the call
        {"='a@b' & @Upper(City)", "='a@b' & @Upper(\"\"City\"\")"},
        {"='x@y'", "='x@y'"},                               // odd apostrophes after the at sign
        {"=@Upper(City", "=@Upper(City"},                   // no closing parenthesis
        {"=@Upper(FirstName)", "=@Upper(\"\"FirstName\"\")"}, // a name inside a longer one
        {"=@Max(Amount, City) + @Len(Name)", "=@Max(\"\"Amount\"\", \"\"City\"\") + @Len(\"\"Name\"\")"},
        {"plain text", "plain text"},
    };
    for (const auto& c : cases) EXPECT_EQ(MacScriptFindCondition(c.in, fields), c.out) << c.in;
}

}  // namespace
