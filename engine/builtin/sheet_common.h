// What the worksheet and workbook sources share: a reader of length-framed
// records over a file or a block of memory, the field list they build column
// by column while they scan a sheet, serial dates and times, and the handle
// both keep after the common table head.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "driver_interface.h"
#include "platform/win_types.h"

struct RecordBuffer;

namespace qengine::sheet {

inline constexpr int kNoField = -1025;
inline constexpr int kTypeRefused = -1038;
inline constexpr int kTooManyRows = -1010;
inline constexpr int kRecordSpace = -2000;
inline constexpr int kReadFailed = -4101;
inline constexpr int kWriteFailed = -4102;
inline constexpr int kBadFormat = -5005;
inline constexpr int kOpenFailed = -5009;
inline constexpr int kPasswordProtected = -6;

inline constexpr uint32_t kNoType = 0xFFFFFFFFu;
inline constexpr uint32_t kAnyDecimals = 0xFFFFFFFFu;
inline constexpr uint32_t kLongestText = 255;
inline constexpr uint32_t kNameLength = 32;
inline constexpr uint32_t kTimeHalf = 0x8000;  // column bit of the time field split from a date-and-time column

// One record: u16 type, u16 payload length, the payload.
struct SheetRecord {
    uint16_t type = 0;
    uint32_t offset = 0;           // of its header, from the start of the data
    std::vector<uint8_t> payload;
};

// Reads records one at a time from a file (system file calls) or from memory.
class RecordReader {
public:
    void UseFile(HANDLE file) { file_ = file; }
    void UseMemory(const uint8_t* data, uint32_t size) { memory_ = data; size_ = size; }
    // Moves to an offset from the start of the data; false when that fails.
    bool Seek(uint32_t offset);
    uint32_t Position() const { return position_; }
    // 1: a record was read; 0: the data ended at a record boundary;
    // kReadFailed: the data ends inside a record or cannot be read.
    int Next(SheetRecord* record);

private:
    bool Read(void* out, uint32_t count);

    HANDLE file_ = nullptr;
    const uint8_t* memory_ = nullptr;
    uint32_t size_ = 0;
    uint32_t position_ = 0;
};

// A field being found while a sheet is scanned.
struct SheetField {
    uint32_t column;
    uint32_t type = kNoType;
    uint32_t length = 0;
    uint32_t decimals = 0;
    std::string name;
};

// The fields of a sheet in column order (a split time field right after its
// date field).
struct FieldList {
    std::vector<SheetField> fields;
    bool namedOnly = false;       // a names row: only named columns are fields
    bool textSeen = false;
    uint32_t typed = 0;           // registrations that gave a field its type

    SheetField* Find(uint32_t column);
    // Registers a column as the sheet scan meets it: a name, a type or both.
    // Returns the field or null when the column is no field.
    SheetField* Register(uint32_t column, uint32_t type, const char* name, uint32_t textLength,
                         const std::string& defaultName);
    // Inserts the time field of a date-and-time column right after its date field.
    void SplitDateTime(SheetField* dateField);
    // Drops untyped fields; false when none is left.
    bool DropUntyped();
    // Descriptors from the expression library's fixed-block memory; null when
    // memory is short.
    FieldDescriptor* Describe() const;
};

// Column letters: 0 → A, 25 → Z, 26 → AA.
std::string ColumnLetters(uint32_t column);

// Serial dates and times of the spreadsheet formats and the engine's values.
uint32_t DayFromSerial(double serial);
uint32_t HundredthsFromSerial(double serial);
double SerialFromDay(uint32_t day);
double SerialFromHundredths(uint32_t hundredths);

// A value read from a cell.
struct CellValue {
    uint32_t type = kNoType;   // kValueNumber, kValueText, kValueDate, kValueTime, kValueBoolean; kNoType: none
    double number = 0;
    uint32_t word = 0;         // date or time
    int16_t flag = 0;          // boolean
    std::string text;
};

// One cell as a reader meets it.
struct SheetCell {
    uint32_t row = 0;
    uint32_t column = 0;
    uint16_t cellFormat = 0;   // workbooks: the cell format index
    CellValue value;
    bool registers = true;     // false: a cell without a value or a type (an error value)
    bool label = false;        // a label cell, which may name its column
    bool blank = false;        // a blank cell: no value, but its row is a record
};

// Hands out the cells of the next record: 1 with the cells (maybe none),
// 0 at the end of the data, or an error; *start is the record's offset.
using NextCellsFn = std::function<int(std::vector<SheetCell>* cells, uint32_t* start)>;
// The value a cell gives a field of its column.
using CellValueFn = std::function<CellValue(const SheetCell& cell, const FieldDescriptor& field)>;

// Where a reading handle stands.
struct RowCursor {
    RecordReader* reader;
    uint32_t firstRow;
    int32_t* currentRow;
    bool* endSeen;
};

// Reads rows into consecutive record buffers while they are wanted and the
// space holds a record: a row's cells follow one another, the first cell of
// another row ends the record (the reader moves back to it), a row without a
// stored value and without a blank cell in a field's column is passed over.
int ReadRows(const TableHandle& head, const RowCursor& at, const NextCellsFn& next, const CellValueFn& valueOf,
             int32_t* count, SlotWord space, RecordBuffer* buffers);

// Converts a cell value into the field's type and stores it; an absent
// conversion result leaves the field absent. 0 or kRecordSpace.
int StoreCell(const FieldDescriptor& f, const CellValue& v, RecordBuffer* record, uint32_t capacity);

// Writing helpers: a whole record to a file; 0 or kWriteFailed.
int WriteRecord(HANDLE file, uint16_t type, const void* payload, uint16_t length);
int WriteBytes(HANDLE file, const void* bytes, uint32_t count);
int WriteAt(HANDLE file, uint32_t offset, const void* bytes, uint32_t count);

// A field's value in a record handed to InsertRecord as a cell value; false
// when the field has no value.
bool ValueOfField(const FieldDescriptor& f, RecordBuffer* record, CellValue* out);

// The fields a created table keeps: memo becomes text of 255; false when a
// type is refused.
bool CopyCreationFields(const FieldDescriptor* fields, uint32_t count, FieldDescriptor** out);

// The names-row answer for a new table: the fresh answer of the last open
// (the flag is cleared), else the Field Names dialog. 0 or -999/-1000.
int NamesRowForCreate(uint32_t* namesRow);

// The common retype of both sources (memo refused as text of 255): each
// wanted entry names a field by its column. 0, -1027 or kTypeRefused.
int AlterFields(TableHandle* head, SlotWord count, const FieldDescriptor* wanted);

// The engine's day value of serial 0.
inline constexpr uint32_t kDayOfSerialZero = 693594;
// Longest record of a first row that may hold the field names.
inline constexpr uint32_t kNamesPayloadLimit = 518;

}  // namespace qengine::sheet
