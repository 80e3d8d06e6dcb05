// Results as the host sends them: IXF heading records (a 42-character
// header), then one data record per row, every cell in its column's width.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kld {

using CellValue = std::variant<int64_t, double, std::string>;
using ResultRow = std::vector<std::optional<CellValue>>;

struct ResultColumn {
    std::string name;
    int typeCode = 448;  // 384 DATE ... 500 SMALLINT
    int length = 0;      // CHAR, VARCHAR, FLOAT
    int precision = 0, scale = 0;  // DECIMAL
};

struct ResultTable {
    std::string name;
    std::vector<ResultColumn> columns;
    std::vector<ResultRow> rows;
};

// Characters one value of the column takes, the null indicator not counted.
int CellWidth(const ResultColumn& column);
// `text` cut or padded with blanks to exactly `width` characters.
std::string FixedWidth(const std::string& text, size_t width);

std::string HostIxfHeader(int headingCount);
// The whole answer: heading records and data records. Empty `error` on
// success; otherwise the text of the first value that fits no cell.
std::vector<std::string> EncodeResult(const ResultTable& table, std::string& error);

// A column type from an SQL declared type; false when it names none of
// CHAR, VARCHAR, INTEGER, SMALLINT, DECIMAL, FLOAT, DATE, TIME, TIMESTAMP.
bool ColumnTypeFromDeclared(const std::string& declared, ResultColumn& column);

}  // namespace kld
