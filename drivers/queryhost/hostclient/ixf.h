// IXF exchange records: one fixed-layout character record per line, the
// kind in position 1 (H header, T table, C column, D data, E end).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "cell_value.h"

namespace lqkld {

struct AKccIxfColumn {
    AKccIxfColumn() = default;
    explicit AKccIxfColumn(const std::string& record);

    std::string record, name, description;
    int32_t nullable = 0, notNull = 1, thirdFlag = 0;
    uint32_t typeIndex = 0;  // 1-18, 0 for an unknown code
    uint32_t typeCode = 0;   // the record's code, e.g. 448
    uint32_t cellType = 0;   // HostColumnTypeCode
    int32_t position = 0;
    uint32_t nameLength = 0, length = 0;
    int32_t cellWidth = 0;
    uint32_t binarySize = 0;
    int32_t scale = 0;
    int16_t precision = 0;
    int32_t valid = 0;

    LqkldCellDefinition CellDefinition(uint32_t columnNumber) const;
};

// Writers: the record without its line feed; limits raise AKccException.
// `now` gives the date and time of the header (the current time when null).
std::string WriteIxfHeader(int headingCount, const std::tm* now = nullptr);
std::string WriteIxfTable(const std::string& name, const std::string& qualifier, const std::string& dataSource,
                          int columnCount, const std::string& description);
std::string WriteIxfColumn(const std::string& name, int nullable, int secondFlag, int thirdFlag,
                           const std::string& typeCode, int width, int precision, int scale, int position,
                           const std::string& description);
// The 40-byte request header image; offsets 18-19 are left as they are.
void BuildRequestHeaderImage(char* buffer, const std::tm* now = nullptr);

// Readers.
bool IsIxfHeader(const std::string& record);
int IxfHeadingCount(const std::string& record);
bool IsIxfTable(const std::string& record);
int IxfColumnCount(const std::string& record);
std::string IxfRecordName(const std::string& record);
bool IsIxfData(const std::string& record);
std::string DecodeIxfCell(const AKccIxfColumn& column, const std::string& cell);
// One cell per column; false when a column gave none (the cells so far stay).
bool DecodeIxfRow(const std::vector<AKccIxfColumn>& columns, const std::string& record, LqkldRow& row);

// Numeric field rule: leading blanks, an optional sign, digits.
int IxfNumber(const std::string& record, size_t position, size_t length);
// Characters at 1-based position, blanks past the record's end.
std::string IxfField(const std::string& record, size_t position, size_t length);

}  // namespace lqkld
