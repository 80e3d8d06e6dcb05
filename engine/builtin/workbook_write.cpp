// Writing workbooks: a plain single-sheet version-3 file from a fixed
// template, one row per record, and the closing block.
#include <cstring>
#include <string>
#include <vector>

#include "byte_order.h"
#include "expr_types.h"
#include "field_names_dialog.h"
#include "platform/win_files.h"
#include "qengine.h"
#include "text_table.h"
#include "vlmrexpr.h"
#include "workbook.h"

namespace qengine::workbook {
namespace {

// Writes a workbook as a run of typed records. Create puts down the fixed template and, when
// asked, a row of field names; Insert then adds one row of cells per record, and Close appends the
// closing block and frees the handle. The template's dimensions record needs two values it cannot
// hold in advance: Create sets the column count before writing, but the row count is known only at
// the end, so Close goes back into the file for it. currentRow in the handle carries the last row
// written from call to call.
constexpr uint16_t kPlainCell = 15, kDateCell = 19, kTimeCell = 20;
constexpr int32_t kLastRow = 16384;
// Both offsets count from the start of the file and hold only while the records ahead of the
// dimensions record keep their sizes. Its payload starts at 1167, and this field lies two bytes
// in. Adding a font, a format string or a cell format to the template moves both numbers.
constexpr uint32_t kDimensionsLastRowOffset = 1169;     // last row + 1 of the template's dimensions record
constexpr uint32_t kColumnCountOffset = 1173; // last column + 1 of the same record


// Collects records in memory as type, payload length and payload, low byte first. The length has
// 16 bits, so a payload must stay under 65536 bytes.
class RecordWriter {
public:
    void Record(uint16_t type, std::initializer_list<uint8_t> payload) {
        Record(type, std::vector<uint8_t>(payload));
    }
    void Record(uint16_t type, const std::vector<uint8_t>& payload) {
        Put16(type);
        Put16(static_cast<uint16_t>(payload.size()));
        out_.insert(out_.end(), payload.begin(), payload.end());
    }
    void Put16(uint16_t v) {
        out_.push_back(static_cast<uint8_t>(v));
        out_.push_back(static_cast<uint8_t>(v >> 8));
    }
    const std::vector<uint8_t>& bytes() const { return out_; }

private:
    std::vector<uint8_t> out_;
};

std::vector<uint8_t> Double(double d) {
    std::vector<uint8_t> v(8);
    std::memcpy(v.data(), &d, 8);
    return v;
}

// A count byte and then the text, without a terminator: "&f" becomes 02 26 66. Text over 255
// characters would not match its count.
std::vector<uint8_t> Counted(const std::string& text) {
    std::vector<uint8_t> v{static_cast<uint8_t>(text.size())};
    v.insert(v.end(), text.begin(), text.end());
    return v;
}

std::vector<uint8_t> CellFormat(std::initializer_list<uint8_t> first8) {
    std::vector<uint8_t> v(first8);
    v.resize(12, 0);
    return v;
}

}  // namespace

// The settings, fonts, formats and cell formats every written file starts with.
std::vector<uint8_t> WorkbookTemplate() {
    RecordWriter t;
    t.Record(0x0209, {0x00, 0x00, 0x10, 0x00, 0x14, 0x07});
    t.Record(0x0042, {0x01, 0x80});
    t.Record(0x000C, {0x64, 0x00});
    for (uint16_t type : {0x000D, 0x000E, 0x000F}) t.Record(type, {0x01, 0x00});
    t.Record(0x0010, Double(0.001));
    for (uint16_t type : {0x0011, 0x0022, 0x002A}) t.Record(type, {0x00, 0x00});
    for (uint16_t type : {0x002B, 0x005F}) t.Record(type, {0x01, 0x00});
    for (uint16_t type : {0x0082, 0x0083, 0x0084}) t.Record(type, {0x00, 0x00});
    t.Record(0x0080, std::vector<uint8_t>(8, 0));
    t.Record(0x0225, {0x00, 0x00, 0xFC, 0x00});
    t.Record(0x008C, {0x01, 0x00, 0x01, 0x00});
    t.Record(0x008D, {0x00, 0x00});
    t.Record(0x0081, {0xC1, 0x04});
    for (uint8_t style : {0, 1, 2, 3, 0}) {
        std::vector<uint8_t> font{0xC8, 0x00, style, 0x00, 0xFF, 0x7F};
        const std::vector<uint8_t> face = Counted("MS Sans Serif");
        font.insert(font.end(), face.begin(), face.end());
        t.Record(0x0231, font);
    }
    t.Record(0x0014, Counted("&f"));
    t.Record(0x0015, Counted("Page &p"));
    for (uint16_t type : {0x0026, 0x0027}) t.Record(type, Double(0.75));
    for (uint16_t type : {0x0028, 0x0029}) t.Record(type, Double(1.0));
    t.Record(0x0040, {0x00, 0x00});
    t.Record(0x0056, {0x17, 0x00});
    // The order matters: counting from 0, m/d/yy is 14 (0x0E) and h:mm AM/PM is 18 (0x12), and the
    // date and time cell formats below refer to them by those numbers.
    static const char* const kFormats[] = {
        "General", "0", "0.00", "#,##0", "#,##0.00", "\"$\"#,##0_);\\(\"$\"#,##0\\)",
        "\"$\"#,##0_);[Red]\\(\"$\"#,##0\\)", "\"$\"#,##0.00_);\\(\"$\"#,##0.00\\)",
        "\"$\"#,##0.00_);[Red]\\(\"$\"#,##0.00\\)", "0%", "0.00%", "0.00E+00", "#\\ ?/?", "#\\ ?\?/?\?", "m/d/yy",
        "d\\-mmm\\-yy", "d\\-mmm", "mmm\\-yy", "h:mm\\ AM/PM", "h:mm:ss\\ AM/PM", "h:mm", "h:mm:ss", "m/d/yy\\ h:mm",
    };
    for (const char* format : kFormats) t.Record(0x001E, Counted(format));
    for (uint8_t last : {0x05, 0x09, 0x04, 0x06, 0x07, 0x08})
        t.Record(0x0218, {0x20, 0x00, 0x2F, 0x01, 0x00, 0x00, last});
    for (uint16_t type : {0x0012, 0x0019, 0x0063, 0x0013}) t.Record(type, {0x00, 0x00});
    // Cell formats are numbered from 0 in the order they are written: this is 0, and the two loops
    // below add 1 to 4 and 5 to 14.
    t.Record(0x0243, CellFormat({0x00, 0x00, 0x05, 0x00, 0xF0, 0xFF, 0x00, 0xCE}));
    for (uint8_t font : {0x01, 0x01, 0x02, 0x02})
        t.Record(0x0243, CellFormat({font, 0x00, 0x05, 0xF4, 0xF0, 0xFF, 0x00, 0xCE}));
    for (int i = 5; i <= 14; ++i) t.Record(0x0243, CellFormat({0x00, 0x00, 0x05, 0xF4, 0xF0, 0xFF, 0x00, 0xCE}));
    // Number 15, kPlainCell.
    t.Record(0x0243, CellFormat({0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0xCE}));
    // Numbers 16 to 18. No cell written here uses them, but without them the date and time formats
    // would not land on 19 and 20.
    for (uint8_t format : {0x04, 0x08, 0x09})
        t.Record(0x0243, CellFormat({0x05, format, 0x05, 0xF8, 0xF0, 0xFF, 0x00, 0xCE}));
    // Numbers 19 (kDateCell) and 20 (kTimeCell); the second byte picks the format string.
    t.Record(0x0243, CellFormat({0x00, 0x0E, 0x01, 0x04, 0x00, 0x00, 0x00, 0xCE}));
    t.Record(0x0243, CellFormat({0x00, 0x12, 0x01, 0x04, 0x00, 0x00, 0x00, 0xCE}));
    t.Record(0x0293, {0x10, 0x90, 0x03, 0xFF});
    t.Record(0x0293, {0x11, 0x90, 0x04, 0xFF});
    t.Record(0x0293, {0x00, 0x90, 0x00, 0xFF});
    t.Record(0x0293, {0x12, 0x90, 0x05, 0xFF});
    t.Record(0x0055, {0x08, 0x00});
    // Create replaces bytes 6 and 7 of this payload with the column count, and Close replaces
    // bytes 2 and 3 with the row count.
    t.Record(0x0200, {0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    return t.bytes();
}

std::vector<uint8_t> WorkbookClosingBlock() {
    RecordWriter t;
    t.Record(0x003D, {0xE0, 0x01, 0x78, 0x00, 0x4C, 0x2C, 0x28, 0x1D, 0x00});
    t.Record(0x023E, {0xB6, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    t.Record(0x001D, {0x03, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0});
    t.Record(0x0094, {0x01, 0x00, 0x02, 0x00, 0xFF, 0xFF});
    t.Record(0x000A, {});
    return t.bytes();
}

namespace {

std::vector<uint8_t> BookCellHead(uint16_t row, uint16_t column, uint16_t cellFormat) {
    std::vector<uint8_t> v(6);
    bytes::Put16(v.data(), row);
    bytes::Put16(v.data() + 2, column);
    bytes::Put16(v.data() + 4, cellFormat);
    return v;
}

// Dates and times come through here too. In the file they are plain numbers, and the cell format
// alone makes them show as a date or a time.
int WriteBookNumber(HANDLE file, uint16_t row, uint16_t column, uint16_t cellFormat, double value) {
    std::vector<uint8_t> v = BookCellHead(row, column, cellFormat);
    const std::vector<uint8_t> d = Double(value);
    v.insert(v.end(), d.begin(), d.end());
    return sheet::WriteRecord(file, 0x0203, v.data(), static_cast<uint16_t>(v.size()));
}

// Serves the names row as well as text values. The length is stored as one byte followed by a
// zero, so sheet::kLongestText, where the text is cut, must not exceed 255.
int WriteText(HANDLE file, uint16_t row, uint16_t column, const std::string& text) {
    const std::string kept = text.substr(0, sheet::kLongestText);
    std::vector<uint8_t> v = BookCellHead(row, column, kPlainCell);
    v.push_back(static_cast<uint8_t>(kept.size()));
    v.push_back(0);
    v.insert(v.end(), kept.begin(), kept.end());
    return sheet::WriteRecord(file, 0x0204, v.data(), static_cast<uint16_t>(v.size()));
}

// The record follows the type of the value, not that of the field. A value of none of the listed
// types becomes a cell with a place and a format but no content.
int WriteBookCell(HANDLE file, uint16_t row, uint16_t column, const sheet::CellValue& v) {
    switch (v.type) {
        case kValueNumber: return WriteBookNumber(file, row, column, kPlainCell, v.number);
        case kValueText: return WriteText(file, row, column, v.text);
        case kValueDate: return WriteBookNumber(file, row, column, kDateCell, sheet::SerialFromDay(v.word));
        case kValueTime: return WriteBookNumber(file, row, column, kTimeCell, sheet::SerialFromHundredths(v.word));
        case kValueBoolean: {
            std::vector<uint8_t> c = BookCellHead(row, column, kPlainCell);
            c.push_back(v.flag ? 1 : 0);
            c.push_back(0);
            return sheet::WriteRecord(file, 0x0205, c.data(), static_cast<uint16_t>(c.size()));
        }
        default: {
            const std::vector<uint8_t> c = BookCellHead(row, column, kPlainCell);
            return sheet::WriteRecord(file, 0x0201, c.data(), static_cast<uint16_t>(c.size()));
        }
    }
}

}  // namespace

// *handleVar is set on success alone; a failed create leaves it as it was.
int Create(SlotWord, const char* name, SlotWord fieldCount, const FieldDescriptor* fields, TableHandle** handleVar,
           SlotWord*, HMODULE) {
    if (!name || !handleVar || fieldCount < 0 || (fieldCount > 0 && !fields)) return kEngineBadArgument;
    const uint32_t n = static_cast<uint32_t>(fieldCount);
    FieldDescriptor* copy = nullptr;
    // Refused types are found before the file exists, so that nothing is left behind.
    if (!sheet::CopyCreationFields(fields, n, &copy)) return sheet::kTypeRefused;
    if (!copy) return kEngineOutOfMemory;
    WorkbookHandle* b = NewBook(name);
    if (!b) {
        dfreeGFixed(copy);
        return kEngineOutOfMemory;
    }
    // From here the handle holds the copy, so the failure paths below call FreeBook and no longer
    // free it themselves.
    b->head.fields = copy;
    b->head.fieldCount = n;
    if (const int r = text::CreateNew(name, &b->file)) {
        FreeBook(b);
        return r;
    }
    b->forWriting = true;
    // No row yet. Insert adds one before it writes, so the first record goes to row 0, or to row 1
    // when a names row has set this to 0.
    b->currentRow = -1;
    std::vector<uint8_t> head = WorkbookTemplate();
    bytes::Put16(head.data() + kColumnCountOffset, static_cast<uint16_t>(n));
    int r = sheet::WriteBytes(b->file, head.data(), static_cast<uint32_t>(head.size()));
    uint32_t namesRow = 0;
    if (r == 0) r = sheet::NamesRowForCreate(&namesRow);
    if (r == 0 && namesRow) {
        b->namesRow = true;
        b->currentRow = 0;
        for (uint32_t i = 0; i < n && r == 0; ++i) r = WriteText(b->file, 0, static_cast<uint16_t>(i), copy[i].name);
    }
    if (r != 0) {
        FreeBook(b);
        return r;
    }
    b->head.recordIdSize = 0;
    b->head.recordSize = DataBuffRecSize(&b->head);
    *handleVar = &b->head;
    return 0;
}

int Insert(TableHandle* h, RecordBuffer* record, SlotWord) {
    WorkbookHandle* b = AsBook(h);
    if (!b || !record) return kEngineBadArgument;
    if (!b->forWriting) return kEngineNotSupported;
    // Tested before the increment, so a refused record leaves currentRow, and with it the row
    // count Close writes, unchanged.
    if (b->currentRow + 1 > kLastRow) return sheet::kTooManyRows;
    ++b->currentRow;
    const auto row = static_cast<uint16_t>(b->currentRow);
    for (uint32_t i = 0; i < b->head.fieldCount; ++i) {
        sheet::CellValue v;
        sheet::ValueOfField(b->head.fields[i], record, &v);
        if (const int r = WriteBookCell(b->file, row, static_cast<uint16_t>(i), v)) return r;
    }
    return 0;
}

// Frees the handle even when finishing the file failed, so h must not be used after the call.
int Close(TableHandle* h) {
    WorkbookHandle* b = AsBook(h);
    if (!b) return kEngineBadArgument;
    int r = 0;
    if (b->forWriting) {
        uint8_t rows[2];
        // One past the last row index: a names row and three records leave currentRow at 3 and
        // give 4, while a file without rows gives 0.
        bytes::Put16(rows, static_cast<uint16_t>(b->currentRow + 1));
        r = sheet::WriteAt(b->file, kDimensionsLastRowOffset, rows, 2);
        const std::vector<uint8_t> tail = WorkbookClosingBlock();
        // Skipped when the row count could not be written, so that r keeps the first error.
        if (r == 0) r = sheet::WriteBytes(b->file, tail.data(), static_cast<uint32_t>(tail.size()));
    }
    // Clears the shared answer about field names, whether this handle was reading or writing, so
    // that it does not outlast the table.
    FieldNames().fresh = 0;
    FreeBook(b);
    return r;
}

int Delete(TableHandle* h) {
    WorkbookHandle* b = AsBook(h);
    if (!b) return kEngineBadArgument;
    // Copied first because tableName is part of the handle that FreeBook releases.
    const std::string name = b->head.tableName;
    FreeBook(b);
    text::DeleteQuietly(name.c_str());
    return 0;
}

int Alter(TableHandle** handleVar, SlotWord count, const FieldDescriptor* fields) {
    if (!handleVar || !*handleVar) return kEngineBadArgument;
    return sheet::AlterFields(*handleVar, count, fields);
}

}  // namespace qengine::workbook
