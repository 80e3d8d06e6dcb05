/*
 * Writes and reads character records whose fields sit at fixed 1-based positions. Names and
 * numbers are read through IxfField and IxfNumber, which turn missing characters into blanks and a
 * blank number into 0. A column record becomes an AKccIxfColumn, whose constructor settles type,
 * widths and sizes, and DecodeIxfRow uses the list of these columns to cut a data record into
 * cells. The table and column writers check text lengths first, because an overlong field would
 * shift those after it.
 */
#include "ixf.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstring>

#include "kcc_errors.h"

namespace lqkld {
namespace {

struct TypeRow {
    uint32_t code;
    uint32_t cellType;
};

// In the order of the type table; the index is the row number from 1.
constexpr TypeRow kTypes[] = {{20, 0}, {28, 0}, {36, 0}, {44, 0}, {52, 0}, {384, 2}, {388, 11}, {392, 12}, {448, 13},
                              {452, 1}, {456, 7}, {464, 14}, {468, 5}, {472, 8}, {480, 4}, {484, 3}, {496, 6}, {500, 10}};

// For these codes the five size characters hold three digits of precision and two of scale instead
// of one length.
bool PrecisionCoded(uint32_t code) { return code == 28 || code == 44 || code == 484; }

// Needs typeCode, length, precision and scale to be set. cellWidth counts the characters of the
// value without the null indicator. An unknown code leaves both sizes at 0.
void Widths(AKccIxfColumn& c) {
    const int L = static_cast<int>(c.length), p = c.precision, s = c.scale;
    switch (c.typeCode) {
    case 20: case 52: c.cellWidth = L; c.binarySize = L; break;
    case 28: c.cellWidth = (p == 2 ? 6 : 11) + (s ? 1 : 0); c.binarySize = L; break;
    case 36: c.cellWidth = 14; c.binarySize = L; break;
    case 44: c.cellWidth = p + 1 + (s ? 1 : 0); c.binarySize = L; break;
    case 384: c.cellWidth = 10; c.binarySize = 10; break;
    case 388: c.cellWidth = 8; c.binarySize = 8; break;
    case 392: c.cellWidth = 26; c.binarySize = 26; break;
    case 448: case 456: c.cellWidth = L + 10; c.binarySize = L + 2; break;
    case 452: c.cellWidth = L; c.binarySize = L; break;
    case 464: case 472: c.cellWidth = 2 * L + 7; c.binarySize = 2 * L + 2; break;
    case 468: c.cellWidth = 2 * L + 2; c.binarySize = 2 * L; break;
    case 480:
        // A length of 0 selects the wider 23-character form. The cell type depends on the length
        // too, so this replaces the value taken from kTypes: length 4 gives 9, any other length
        // gives 4.
        c.cellWidth = L ? 14 : 23;
        c.binarySize = L;
        c.cellType = L == 4 ? 9 : 4;
        break;
    // The width is the digits, a sign and, with a scale, a decimal point: precision 7, scale 2
    // gives 9. Packed storage holds two digits a byte plus a half-byte sign, so precision 7 takes
    // (7 + 2) / 2 = 4 bytes.
    case 484: c.cellWidth = p + 1 + (s ? 1 : 0); c.binarySize = (p + 2) / 2; break;
    case 496: c.cellWidth = 11; c.binarySize = 4; break;
    case 500: c.cellWidth = 6; c.binarySize = 2; break;
    default: break;
    }
}

// Code 484 must report its precision, because length there is precision and scale read as one
// number: "00702" gives length 702 but precision 7.
uint32_t DefinitionLength(const AKccIxfColumn& c) {
    switch (c.typeCode) {
    case 384: return 10;
    case 388: return 8;
    case 392: return 26;
    case 468: return 2 * c.length;
    case 484: return static_cast<uint32_t>(c.precision);
    case 496: return 4;
    case 500: return 2;
    default: return c.length;
    }
}

// The width is a minimum: 5 in width 2 gives "05", but a number with more digits comes out whole
// and would shift the fields behind it.
std::string Digits(long long value, int width) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*lld", width, value);
    return buffer;
}

// Pads but does not shorten, so the table and column writers must reject longer values before they
// call it.
std::string Left(const std::string& text, size_t width) {
    std::string out = text;
    if (out.size() < width) out.resize(width, ' ');
    return out;
}

std::tm Now(const std::tm* given) {
    if (given) return *given;
    const std::time_t t = std::time(nullptr);
    std::tm parts{};
    localtime_r(&t, &parts);
    return parts;
}

std::string DateText(const std::tm& t) {
    char b[32];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return b;
}

std::string TimeText(const std::tm& t) {
    char b[16];
    std::snprintf(b, sizeof b, "%02d.%02d", t.tm_hour, t.tm_min);
    return b;
}

}  // namespace

std::string IxfField(const std::string& record, size_t position, size_t length) {
    // Position 0 wraps to the largest size_t, fails the comparison and so yields blanks instead of
    // making substr throw.
    std::string out = position - 1 < record.size() ? record.substr(position - 1, length) : std::string();
    out.resize(length, ' ');
    return out;
}

// Reading stops at the first character that is no digit, so " -12x" gives -12, and a blank field
// gives 0. The callers here pass at most six characters, which fits an int.
int IxfNumber(const std::string& record, size_t position, size_t length) {
    const std::string field = IxfField(record, position, length);
    size_t i = field.find_first_not_of(' ');
    if (i == std::string::npos) return 0;
    bool negative = false;
    if (field[i] == '+' || field[i] == '-') negative = field[i++] == '-';
    long long value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) value = value * 10 + (field[i] - '0');
    return static_cast<int>(negative ? -value : value);
}

AKccIxfColumn::AKccIxfColumn(const std::string& text) : record(text) {
    // The clamp keeps a wrong length from running past the 18 name characters into the flags at
    // position 22.
    nameLength = static_cast<uint32_t>(std::clamp(IxfNumber(text, 2, 2), 0, 18));
    name = IxfField(text, 4, nameLength);
    description = IxfField(text, 50, 30);
    nullable = IxfField(text, 22, 1) == "Y" ? 1 : 0;
    notNull = !nullable;
    thirdFlag = IxfField(text, 24, 1) == "Y" ? 1 : 0;
    typeCode = static_cast<uint32_t>(IxfNumber(text, 26, 3));
    // Compares text, not numbers, so a code must have its leading zeros: "020" matches row 1,
    // while " 20" matches nothing.
    for (size_t i = 0; i < std::size(kTypes); ++i)
        if (IxfField(text, 26, 3) == Digits(kTypes[i].code, 3)) typeIndex = static_cast<uint32_t>(i + 1), cellType = kTypes[i].cellType;
    // Clearing the code sends an unmatched type to the default branch of each later switch, even
    // if its digits read as a known number.
    if (typeIndex == 0) typeCode = 0;
    position = IxfNumber(text, 44, 6);
    // A negative length becomes 0 before the cast, which would otherwise turn it into a huge
    // unsigned value.
    length = static_cast<uint32_t>(std::max(IxfNumber(text, 39, 5), 0));
    if (PrecisionCoded(typeCode)) {
        precision = static_cast<int16_t>(std::max(IxfNumber(text, 39, 3), 0));
        scale = std::max(IxfNumber(text, 42, 2), 0);
    }
    // Has to come after the type lookup and the precision, since it reads both and may replace
    // cellType for code 480.
    Widths(*this);
    valid = !text.empty() && text[0] == 'C' && typeIndex != 0;
}

// The column number is not used; the definition comes from the parsed record alone.
LqkldCellDefinition AKccIxfColumn::CellDefinition(uint32_t) const {
    return {name, cellType, static_cast<uint32_t>(notNull), static_cast<uint16_t>(DefinitionLength(*this)),
            static_cast<uint16_t>(scale)};
}

std::string WriteIxfHeader(int headingCount, const std::tm* now) {
    // The count has five characters, and a minus sign would take one of them.
    if (headingCount > 99999 || headingCount < 0)
        throw AKccException("Number of Records cannot fit into a 5 characters.");
    const std::tm t = Now(now);
    return "HIXF0000KLD320001001" + Left(DateText(t), 8) + Left(TimeText(t), 6) + Digits(headingCount, 5) + "Y  ";
}

std::string WriteIxfTable(const std::string& name, const std::string& qualifier, const std::string& dataSource,
                          int columnCount, const std::string& description) {
    if (name.size() > 18) throw AKccException("Name of Data is too long for table records.");
    if (qualifier.size() > 8) throw AKccException("Qualifier is too long for table records.");
    if (dataSource.size() > 12) throw AKccException("Data Source Description is too long for table records.");
    if (description.size() > 30) throw AKccException("Description of data is too long for table records.");
    return "T" + Digits(static_cast<long long>(name.size()), 2) + Left(name, 18) + Left(qualifier, 8) +
           Left(dataSource, 12) + "CCI" + Digits(columnCount, 5) + "  " + Left(description, 30);
}

// Fills the positions that the AKccIxfColumn constructor reads: nullable at 22, type code at 26,
// size at 39, position at 44 and description at 50. The type code is appended without padding, so
// it must have all three characters for the later fields to line up.
std::string WriteIxfColumn(const std::string& name, int nullable, int secondFlag, int thirdFlag,
                           const std::string& typeCode, int width, int precision, int scale, int position,
                           const std::string& description) {
    if (name.size() > 18) throw AKccException("Column name can't be longer than 18.");
    if (typeCode.size() > 3) throw AKccException("Data Type can't be longer than 3.");
    // Width and precision with scale share the same five characters, so only one form can be
    // written. Precision 7 and scale 2 become "00702".
    if (width != 0 && (precision != 0 || scale != 0))
        throw AKccException("Data Width cannot be specified if precision or scale is specified.");
    if (description.size() > 30) throw AKccException("Column Description cannot be longer than 30.");
    const std::string size = width != 0 ? Digits(width, 5) : Digits(precision, 3) + Digits(scale, 2);
    return "C" + Digits(static_cast<long long>(name.size()), 2) + Left(name, 18) + (nullable == 1 ? "Y" : "N") +
           (secondFlag ? "Y" : "N") + (thirdFlag ? "Y" : "N") + "R" + typeCode + std::string(10, ' ') + size +
           Digits(position, 6) + Left(description, 30) + "00";
}

// The caller must supply all 40 bytes, and no terminator follows the last one. The count "00001"
// at offset 34 is position 35, where IxfHeadingCount looks for it.
void BuildRequestHeaderImage(char* buffer, const std::tm* now) {
    const std::tm t = Now(now);
    std::memcpy(buffer, "HIXF0000KLD3200010", 18);
    std::memcpy(buffer + 20, DateText(t).data(), 8);
    std::memcpy(buffer + 28, TimeText(t).data(), 5);
    buffer[33] = '\0';
    std::memcpy(buffer + 34, "00001Y", 6);
}

bool IsIxfHeader(const std::string& record) { return record.compare(0, 4, "HIXF") == 0; }
int IxfHeadingCount(const std::string& record) { return IxfNumber(record, 35, 5); }
bool IsIxfTable(const std::string& record) { return !record.empty() && record[0] == 'T'; }
int IxfColumnCount(const std::string& record) { return IxfNumber(record, 45, 5); }
bool IsIxfData(const std::string& record) { return !record.empty() && record[0] == 'D'; }

std::string IxfRecordName(const std::string& record) {
    return IxfField(record, 4, static_cast<size_t>(std::clamp(IxfNumber(record, 2, 2), 0, 18)));
}

// Decodes one cell already cut from its record. A null cell and an empty one both give an empty
// string, so the caller cannot tell them apart here.
std::string DecodeIxfCell(const AKccIxfColumn& column, const std::string& cell) {
    std::string text = cell;
    if (column.nullable) {
        if (!text.empty() && text[0] == '-') return "";
        // The first character of a nullable cell is the null indicator. The test for empty is
        // needed because substr(1) throws on an empty string.
        text = text.empty() ? text : text.substr(1);
    }
    // The value starts with a five-digit count: "00003abc" gives "abc". A count larger than the
    // text is filled up with blanks here, whereas DecodeIxfRow rejects it.
    const auto counted = [&](size_t unit, size_t extra) -> std::string {
        const size_t n = static_cast<size_t>(std::max(IxfNumber(text, 1, 5), 0));
        if (n == 0) return "";
        return IxfField(text, 6, unit * n + extra);
    };
    switch (column.typeCode) {
    case 448: case 456: return counted(1, 0);
    case 464: case 472: return counted(2, 2);
    default: return text;
    }
}

bool DecodeIxfRow(const std::vector<AKccIxfColumn>& columns, const std::string& record, LqkldRow& row) {
    row.clear();
    uint32_t number = 0;
    for (const auto& column : columns) {
        ++number;
        const LqkldCellDefinition definition = column.CellDefinition(number);
        // Column positions count from behind a five-character prefix, so position 1 is character 6
        // of the record.
        size_t at = static_cast<size_t>(std::max(column.position, 0)) + 5;
        if (column.nullable) {
            if (IxfField(record, at, 1) == "-") {
                // Types with cell type 0 have no decoding branch below either, so they fail the
                // row whether null or not.
                if (column.cellType == 0) return false;
                LqkldCellDefinition nullable = definition;
                nullable.nullIndicator = 0;
                row.emplace_back(nullable);
                continue;
            }
            ++at;
        }
        std::string text;
        switch (column.typeCode) {
        case 384: case 388: case 392: case 452: case 468:
            text = IxfField(record, at, static_cast<size_t>(column.cellWidth));
            break;
        case 448: case 456: case 464: case 472: {
            // The five count digits take characters at to at + 4, and IxfNumber would read missing
            // ones as blanks and return a wrong count.
            if (at + 4 > record.size()) return false;  // the length digits lie past the record
            const size_t n = static_cast<size_t>(std::max(IxfNumber(record, at, 5), 0));
            const size_t chars = (column.typeCode == 448 || column.typeCode == 456) ? n : 2 * n + 2;
            // For a nullable column at position 1 the indicator is character 6, the count 7 to 11,
            // and a count of 3 for code 448 puts the text at 12 to 14. A record shorter than 14
            // then fails.
            if (n > 0 && at + 5 + chars - 1 > record.size()) return false;  // a length past the record
            text = n == 0 ? std::string() : IxfField(record, at + 5, chars);
            break;
        }
        case 480: case 484: case 496: case 500: {
            text = IxfField(record, at, static_cast<size_t>(column.cellWidth));
            // Numbers may be padded on the left. In an all-blank field the search returns npos, so
            // erase removes everything and the text is empty.
            text.erase(0, text.find_first_not_of(' '));
            break;
        }
        default: return false;
        }
        row.emplace_back(definition, text);
    }
    return true;
}

}  // namespace lqkld
