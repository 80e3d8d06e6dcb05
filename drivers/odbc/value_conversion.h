// Values between engine record buffers and ODBC: the parameter image of a
// value sent to a data source and the engine value of a fetched column.
#pragma once

#include "odbc_api.h"

#include <cstdint>
#include <string>
#include <vector>

#include "driver_interface.h"
#include "field_mapping.h"
#include "source_text.h"

namespace lqodbc {

inline constexpr uint8_t kBlankFlag = 0x80;

// One parameter ready for SQLBindParameter. The indicator is always a
// SQLLEN of its own, never a 4-byte slot of a buffer.
struct ParameterImage {
    SQLSMALLINT cType = SQL_C_CHAR;
    SQLSMALLINT sqlType = SQL_CHAR;
    SQLULEN columnSize = 0;
    SQLSMALLINT scale = 0;
    std::vector<uint8_t> bytes;
    SQLLEN indicator = 0;
    // A time sent in whole seconds: the value the record must now hold.
    bool timeLowered = false;
    uint32_t loweredTime = 0;
};

struct ParameterSource {
    uint32_t valueType = kValueText;
    const FieldDescriptor* field = nullptr;
    uint8_t flag = 0;                   // bit 7: blank
    const void* value = nullptr;        // engine value bytes
    uint32_t valueLength = 0;           // for text: bytes available
    bool pair = false;                  // date of a timestamp pair
    const void* partnerTime = nullptr;  // the pair's time value (hundredths), or none
    bool keepTrailingBlanks = false;    // a text compared, not stored: sent as it is
};

// "YYYY-MM-DD HH:MM:SS.fff": the column size of a timestamp parameter.
inline constexpr SQLULEN kTimestampTextLength = 23;

// Returns 0 or -1038 for a value type outside 0 to 6.
int EncodeParameter(const ParameterSource& source, const SourceTypes& types, bool kelvo, SourceEncoding encoding,
                     ParameterImage& out);

// The engine value of a fetched column.
struct ResultValue {
    bool blank = true;
    double number = 0;
    std::string text;      // code page 1252
    uint32_t day = 0;      // date: day number
    uint32_t time = 0;     // time (or the pair's time): hundredths of a second
    bool hasTime = false;  // a pair's date also delivered the time
    int16_t boolean = 0;
    // The stored text is longer than the field shows (a column wider than a
    // text field, or a source that does not hold to a column's width).
    bool cut = false;
};

// Converts the bound value of field `index` (bound as ResultBindingOf says).
// Characters with no 1252 form are counted in `unmapped`.
ResultValue ConvertResultValue(const FieldDescriptor* fields, size_t count, size_t index, SQLLEN indicator,
                               const uint8_t* bound, const SourceTypes& types, SourceEncoding encoding,
                               int* unmapped);

}  // namespace lqodbc
