/*
 * Turns a result table into text records: heading records first, then one fixed-width data record
 * per row. EncodeResult drives the work. It derives each column's position from CellWidth while it
 * writes the headings, then has EncodeCell bring each value to that same width, so headings and
 * data agree only while both rely on CellWidth. A value that does not fit ends the whole encoding
 * with an error text and no lines. ColumnTypeFromDeclared stands apart and fills a column's type
 * code and sizes from an SQL declared type.
 */
#include "ixf_result.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

namespace kld {

std::string FixedWidth(const std::string& text, size_t width) {
    std::string out = text.substr(0, width);
    out.resize(width, ' ');
    return out;
}

namespace {

// The width is a minimum: 42 at width 5 gives 00042, but a number with more digits is written
// whole and shifts the fields behind it.
std::string Digits(long long value, int width) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*lld", width, value);
    return buffer;
}

// Pads but never cuts, so an overlong number keeps its size and the last check in EncodeCell can
// refuse it.
std::string Right(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// Seventeen significant digits are enough to read the same double back, at the price of texts like
// 0.10000000000000001 for 0.1.
std::string AsText(const CellValue& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    if (const auto* i = std::get_if<int64_t>(&value)) return std::to_string(*i);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", std::get<double>(value));
    return buffer;
}

// Text goes through strtod, so text that does not start with a number counts as 0 instead of
// failing.
double AsNumber(const CellValue& value) {
    if (const auto* i = std::get_if<int64_t>(&value)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&value)) return *d;
    return std::strtod(std::get<std::string>(value).c_str(), nullptr);
}

// Host time texts use dots in the time and a hyphen before it.
std::string HostTimeText(std::string text) {
    for (auto& c : text) {
        if (c == ':') c = '.';
        if (c == ' ' || c == 'T') c = '-';
    }
    return text;
}

std::string TimestampText(const std::string& text) {
    std::string out = HostTimeText(text);
    if (out.size() == 10) out += "-00.00.00";
    if (out.size() == 19) out += ".";
    if (out.size() >= 20 && out.size() < 26) out.resize(26, '0');
    return out;
}

// The cell's characters, or nullopt when the value fits no cell of the type.
std::optional<std::string> EncodeCell(const ResultColumn& column, const CellValue& value) {
    const size_t width = static_cast<size_t>(CellWidth(column));
    std::string text;
    switch (column.typeCode) {
    case 384: text = AsText(value); break;
    case 388: text = HostTimeText(AsText(value)); break;
    case 392: text = TimestampText(AsText(value)); break;
    case 452:
        text = AsText(value);
        // Must come before FixedWidth, which would cut the text without a word.
        if (text.size() > width) return std::nullopt;
        return FixedWidth(text, width);
    case 448: {
        text = AsText(value);
        // The cell is a five-digit length, the text, then blanks. In a VARCHAR(20), 30 wide, Ann
        // becomes 00003Ann and 22 blanks.
        if (text.size() > static_cast<size_t>(column.length)) return std::nullopt;
        return FixedWidth(Digits(static_cast<long long>(text.size()), 5) + text, width);
    }
    case 496:
    case 500: {
        if (std::holds_alternative<double>(value)) return std::nullopt;
        text = Right(AsText(value), width);
        break;
    }
    case 480: {
        const double number = AsNumber(value);
        char buffer[64];
        // Gives up one digit after the point at a time until the text fits. At width 14, 4.25 ends
        // as 4.25000000E+00 with eight digits; at width 23 a negative number with a two-digit
        // exponent keeps all sixteen.
        for (int digits = 16; digits >= 0; --digits) {
            std::snprintf(buffer, sizeof buffer, "%.*E", digits, number);
            if (std::string(buffer).size() <= width) break;
        }
        text = Right(buffer, width);
        break;
    }
    case 484: {
        char buffer[64];
        // Rounds to the column's scale: 52000.5 in a DECIMAL(9,2) becomes 52000.50 behind three
        // blanks, 11 characters in all.
        std::snprintf(buffer, sizeof buffer, "%.*f", column.scale, AsNumber(value));
        text = Right(buffer, width);
        break;
    }
    default: return std::nullopt;
    }
    // Catches numbers that are too wide and date or time texts of an odd length; either would
    // shift every later cell of the record.
    if (text.size() != width) return std::nullopt;
    return text;
}

std::string TableRecord(const ResultTable& table) {
    return "T" + Digits(static_cast<long long>(std::min<size_t>(table.name.size(), 18)), 2) + FixedWidth(table.name, 18) +
           FixedWidth("", 8) + FixedWidth("KLDHOST", 12) + "CCI" + Digits(static_cast<long long>(table.columns.size()), 5) +
           "  " + FixedWidth("", 30);
}

// The five size characters are split for DECIMAL into precision and scale, so DECIMAL(9,2) gives
// 00902 while VARCHAR(20) gives 00020.
std::string ColumnRecord(const ResultColumn& column, int position) {
    const std::string length = column.typeCode == 484
                                   ? Digits(column.precision, 3) + Digits(column.scale, 2)
                                   : Digits(column.length, 5);
    return "C" + Digits(static_cast<long long>(std::min<size_t>(column.name.size(), 18)), 2) +
           FixedWidth(column.name, 18) + "YNNR" + Digits(column.typeCode, 3) + std::string(10, ' ') + length +
           Digits(position, 6) + FixedWidth("", 30) + "00";
}

}  // namespace

// DECIMAL has room for a sign, and for a point only when there is a scale: (9,2) takes 11, (9,0)
// takes 10. An unknown type code gives 0.
int CellWidth(const ResultColumn& column) {
    switch (column.typeCode) {
    case 384: return 10;
    case 388: return 8;
    case 392: return 26;
    case 448: return column.length + 10;
    case 452: return column.length;
    case 480: return column.length != 0 ? 14 : 23;
    case 484: return column.precision + 1 + (column.scale != 0 ? 1 : 0);
    case 496: return 11;
    case 500: return 6;
    default: return 0;
    }
}

std::string HostIxfHeader(int headingCount) {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char stamp[16];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &parts);
    return "HIXF0000KLD320001001" + std::string(stamp) + Digits(headingCount, 5) + "Y  ";
}

std::vector<std::string> EncodeResult(const ResultTable& table, std::string& error) {
    std::vector<std::string> lines;
    // The count takes in this header and the table record, so eight columns give 00010.
    lines.push_back(HostIxfHeader(static_cast<int>(table.columns.size()) + 2));
    lines.push_back(TableRecord(table));
    std::vector<int> positions;
    int position = 1;
    for (const auto& column : table.columns) {
        positions.push_back(position);
        lines.push_back(ColumnRecord(column, position));
        // The extra 1 is the null indicator. An INTEGER followed by a VARCHAR(20) puts them at
        // positions 1 and 13, and the next column at 44.
        position += 1 + CellWidth(column);  // every result column is nullable
    }
    for (const auto& row : table.rows) {
        std::string record = "D    ";
        for (size_t i = 0; i < table.columns.size(); ++i) {
            const ResultColumn& column = table.columns[i];
            // A row shorter than the column list reads as nulls at its end. A null still fills its
            // full width, so later cells stay in place.
            if (i >= row.size() || !row[i]) {
                record += "-" + std::string(static_cast<size_t>(CellWidth(column)), ' ');
                continue;
            }
            const auto cell = EncodeCell(column, *row[i]);
            if (!cell) {
                // Success leaves the error text untouched, so the caller must pass it in empty.
                error = "A value of column " + column.name + " does not fit its type.";
                return {};
            }
            record += " " + *cell;
        }
        lines.push_back(record);
    }
    return lines;
}

bool ColumnTypeFromDeclared(const std::string& declared, ResultColumn& column) {
    std::string upper;
    for (char c : declared) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    int a = 0, b = 0;
    const auto paren = upper.find('(');
    const std::string base = upper.substr(0, paren);
    // Without a second number b stays 0, so DECIMAL(9) has scale 0. Without any size a stays 0,
    // and the types that need a length or precision are refused with the column unchanged.
    if (paren != std::string::npos) std::sscanf(upper.c_str() + paren, "(%d,%d", &a, &b);
    const auto is = [&](std::initializer_list<const char*> names) {
        return std::any_of(names.begin(), names.end(), [&](const char* n) { return base == n; });
    };
    if (is({"CHAR", "CHARACTER"}) && a > 0 && a <= 254) column.typeCode = 452, column.length = a;
    else if (is({"VARCHAR"}) && a > 0 && a <= 32700) column.typeCode = 448, column.length = a;
    else if (is({"INTEGER", "INT"})) column.typeCode = 496;
    else if (is({"SMALLINT"})) column.typeCode = 500;
    else if (is({"DECIMAL", "NUMERIC"}) && a > 0 && a <= 31 && b >= 0 && b <= a)
        column.typeCode = 484, column.precision = a, column.scale = b;
    else if (is({"FLOAT", "REAL", "DOUBLE"})) column.typeCode = 480, column.length = 0;
    else if (is({"DATE"})) column.typeCode = 384;
    else if (is({"TIME"})) column.typeCode = 388;
    else if (is({"TIMESTAMP"})) column.typeCode = 392;
    else return false;
    return true;
}

}  // namespace kld
