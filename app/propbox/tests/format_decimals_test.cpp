// Decimal places in number-format texts: counted per section and rewritten,
// by the format kind, the pattern chosen and a named format's
// negative-currency code.
#include <gtest/gtest.h>

#include <string>

#include "pbx_format_decimals.h"

namespace {

using pbx::DecimalsRule;

DecimalsRule Number(int pattern) { return DecimalsRule{pbx::kFormatKindNumber, pattern, 0, {}, '.'}; }
DecimalsRule Named(int code, const char* currency, char separator = '.') {
    return DecimalsRule{pbx::kFormatKindNamed, 0, code, currency, separator};
}

TEST(FormatDecimals, SectionsAreCountedAndRewritten) {
    struct Case {
        const char* text;
        DecimalsRule rule;
        int first, negative;
        int wanted;
        const char* rewritten;
    } cases[] = {
        {"#,##0.00", Number(0), 2, 0, 3, "#,##0.000"},
        {"#,##0.00", Number(0), 2, 0, 0, "#,##0."},  // the separator stays
        {"#,##0", Number(0), 0, 0, 2, "#,##0.00"},
        {"#,##0", Number(0), 0, 0, 0, "#,##0"},
        {"#,##0.00;(#,##0.00)", Number(1), 2, 2, 1, "#,##0.0;(#,##0.0)"},
        {"#,##0;(#,##0)", Number(1), 0, 0, 2, "#,##0.00;(#,##0.00)"},
        {"0.0%", Number(3), 1, 0, 2, "0.00%"},
        {"0.00e+00", Number(6), 2, 0, 1, "0.0e+00"},  // the exponent keeps its digits
        {"1.5", Number(0), 0, 0, 0, "1.5"},           // a separator counts only after a 0
        // Named formats end their decimals by the negative-currency code.
        {"#,##0.00 kr;-#,##0.00 kr", Named(8, "kr"), 2, 2, 1, "#,##0.0 kr;-#,##0.0 kr"},
        {"$#,##0.00;($#,##0.00)", Named(0, "$"), 2, 2, 3, "$#,##0.000;($#,##0.000)"},
        {"#,##0.00$;-#,##0.00$", Named(5, "$"), 2, 2, 0, "#,##0.$;-#,##0.$"},
        {"#,##0,00 €;#,##0,00- €", Named(13, "€", ','), 2, 2, 1, "#,##0,0 €;#,##0,0- €"},
        {"#,##0.00;#,##0.00", Named(16, ""), 2, 0, 2, "#,##0.00;#,##0.00"},  // past 15: no negative decimals
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pbx::FmtCountDecimals(c.text, c.rule), c.first) << c.text;
        EXPECT_EQ(pbx::FmtCountNegativeDecimals(c.text, c.rule), c.negative) << c.text;
        EXPECT_EQ(pbx::FmtSetDecimals(c.text, c.wanted, c.rule), c.rewritten) << c.text << " to " << c.wanted;
    }
}

TEST(FormatDecimals, TextsStayWithinTheirLength) {
    const std::string long_(95, '#');
    const std::string grown = pbx::FmtSetDecimals(long_ + "0.0", 30, Number(0));
    EXPECT_EQ(grown.size(), 99u);
    EXPECT_EQ(pbx::FmtCountDecimals("", Number(0)), 0);
    EXPECT_EQ(pbx::FmtSetDecimals("", 2, Number(0)), "");
    EXPECT_EQ(pbx::FmtSetDecimals("0.00", -3, Number(0)), "0.") << "a negative count is none";
}

}  // namespace
