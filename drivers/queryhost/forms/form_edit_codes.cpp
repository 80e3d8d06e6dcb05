/*
 * Builds display pictures and time settings from a column's edit code, with the column's data type
 * choosing the branch. Numbers also depend on the column width and the locale's separators, while
 * dates and times are read from the letters of the code alone.
 */
#include "form_edit_codes.h"

#include <algorithm>
#include <cstdlib>

namespace kldform {
namespace {

std::string Repeat(const char* text, long count) {
    std::string out;
    for (long i = 0; i < count; ++i) out += text;
    return out;
}

std::string NumberPicture(const FormColumn& column, const FormNumberSeparators& locale) {
    const std::string& code = column.editCode.Text();
    // "D2" gives 2; a code without digits, or with a negative number, gives 0.
    const long decimals = code.size() > 1 ? std::max(0L, std::strtol(code.c_str() + 1, nullptr, 10)) : 0;
    const std::string zeros = Repeat("0", decimals);
    const std::string dec = decimals > 0 ? locale.decimal : std::string();
    const std::string& th = locale.thousands;
    // Places before the decimal point: width 8 with 2 decimals leaves 5.
    const long n = decimals > 0 ? column.width - decimals - 1 : column.width;
    // With the default separators and 2 decimals this is "#,##0.00".
    const std::string grouped = "#" + th + "##0" + dec + zeros;
    switch (code.empty() ? '\0' : code[0]) {
    case 'D': return "\"$\"" + grouped + ";-\"$\"" + grouped;
    // The decimals only decide whether there is a point; the places come from the width. Width 10
    // with 2 decimals gives "0.######e+00".
    case 'E': return (dec.empty() ? "#" : "0") + dec + Repeat("#", column.width - 4) + "e+00";
    case 'I': {
        // One place is given up for the minus sign: width 6 with "I2" gives "00.00;-00.00", while
        // "J2" gives "000.00;000.00" without a sign.
        const std::string y = Repeat("0", n - 1) + dec + zeros;
        return y + ";-" + y;
    }
    case 'J': {
        const std::string z = Repeat("0", n) + dec + zeros;
        return z + ";" + z;
    }
    case 'K': return grouped + ";-" + grouped;
    case 'L': return " ###0" + dec + zeros + ";-###0" + dec + zeros;
    case 'P': return grouped + "%;-" + grouped + "%";
    default: return std::string();
    }
}

std::string DatePicture(const std::string& code) {
    const char order = code.size() > 2 ? code[2] : '\0';
    const bool shortYear = code.size() > 3 && code[3] == 'A';
    // Length of the code without a separator: "TDY-" gives "YYYY-MM-DD", "TDMA/" gives "MM/DD/YY",
    // and a bare "TDM" is parted by blanks.
    const size_t plain = shortYear ? 4 : 3;
    const std::string sep = code.size() > plain ? code.substr(code.size() - 1) : " ";
    const std::string year = shortYear ? "YY" : "YYYY";
    if (order == 'M') return "MM" + sep + "DD" + sep + year;
    if (order == 'Y') return year + sep + "MM" + sep + "DD";
    return "DD" + sep + "MM" + sep + year;
}

}  // namespace

EditCodeFormat EditCodeFormatOf(const FormColumn& column, const FormNumberSeparators& locale) {
    EditCodeFormat format;
    const std::string& code = column.editCode.Text();
    switch (column.dataType) {
    case kFormNumeric:
        format.kind = EditCodeFormat::kNumber;
        format.picture = NumberPicture(column, locale);
        break;
    case kFormDate:
        format.kind = EditCodeFormat::kDate;
        format.picture = DatePicture(code);
        break;
    case kFormTime: {
        format.kind = EditCodeFormat::kTime;
        format.separator = code.size() > 3 ? code.substr(code.size() - 1) : " ";
        // A final "N" stands for no separator at all.
        if (format.separator == "N") format.separator.clear();
        const char style = code.size() > 2 ? code[2] : '\0';
        format.first = format.second = " ";
        if (style == 'A') format.timeStyle = 3, format.clock24 = 1;
        else if (style == 'C') format.timeStyle = 2, format.clock24 = 0;
        else if (style == 'S') format.timeStyle = 2, format.clock24 = 1;
        else format.timeStyle = 3, format.clock24 = 0, format.first = "AM", format.second = "PM";
        break;
    }
    default: break;
    }
    return format;
}

}  // namespace kldform
