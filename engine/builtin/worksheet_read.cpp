// Reading single-sheet worksheet files: the header, the names and type scans,
// and the record reader.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "byte_order.h"
#include "expr_types.h"
#include "field_names_dialog.h"
#include "platform/win_files.h"
#include "platform/win_text.h"
#include "qengine.h"
#include "text_table.h"
#include "vlmrexpr.h"
#include "worksheet.h"

namespace qengine::worksheet {
namespace {

using sheet::CellValue;
using sheet::FieldList;
using sheet::SheetCell;
using sheet::SheetRecord;
using sheet::kNoType;

// Opens a worksheet file by passing over its records several times and then delivers its rows.
// Open reads the header, settles whether there is a names row, and has DescribeSheetFields derive
// the fields from the names and the cell values; ReadFirst and ReadNext then go through the same
// records again for the data. NextSheetCells is the step these passes share, and it hands
// multi-sheet files to their own reader. The position of w->reader is shared as well, so a new
// pass has to seek to bodyStart first.
constexpr uint16_t kBof = 0, kEof = 1, kBlank = 12, kInteger = 13, kNumberRecord = 14, kLabel = 15, kFormula = 16,
                   kTextRecord = 81;
constexpr uint16_t kColumnWidths = 150;


// Both tables start as the identity, then get 0 for codes without a counterpart and the pairs that
// differ. For example, reading[0xA4] is 0x93 and writing[0x93] is 0xA4. They are not full
// inverses: 0x15, 0x9A and 0xFF are all read as 0xA0, which is written as 0xFF.
struct Tables {
    uint8_t reading[256];
    uint8_t writing[256];
    Tables() {
        for (int i = 0; i < 256; ++i) reading[i] = writing[i] = static_cast<uint8_t>(i);
        auto zero = [](uint8_t* t, int from, int to) { for (int i = from; i <= to; ++i) t[i] = 0; };
        zero(reading, 0x00, 0x11);
        zero(reading, 0x16, 0x1F);
        zero(reading, 0x80, 0x99);
        zero(reading, 0x9B, 0x9F);
        zero(reading, 0xAC, 0xAE);
        for (int i : {0x14, 0xA6, 0xBE}) reading[i] = 0;
        const uint8_t readMap[][2] = {{0x12, 0xAB}, {0x13, 0xBB}, {0x15, 0xA0}, {0x9A, 0xA0}, {0xA0, 0x83},
                                      {0xA4, 0x93}, {0xA8, 0xA4}, {0xAF, 0xF7}, {0xB4, 0x84}, {0xB8, 0x99},
                                      {0xD7, 0x8C}, {0xDD, 0x9F}, {0xF7, 0x9C}, {0xFD, 0xFF}, {0xFF, 0xA0}};
        for (const auto& m : readMap) reading[m[0]] = m[1];
        zero(writing, 0x00, 0x1F);
        zero(writing, 0x80, 0x82);
        zero(writing, 0x85, 0x8B);
        zero(writing, 0x8D, 0x92);
        zero(writing, 0x94, 0x98);
        zero(writing, 0xAC, 0xAF);
        for (int i : {0x9A, 0x9B, 0x9D, 0x9E, 0xA6, 0xA8, 0xB4, 0xB8, 0xBE, 0xD7, 0xDD, 0xFD}) writing[i] = 0;
        const uint8_t writeMap[][2] = {{0x83, 0xA0}, {0x84, 0xB4}, {0x8C, 0xD7}, {0x93, 0xA4}, {0x99, 0xB8},
                                       {0x9C, 0xF7}, {0x9F, 0xDD}, {0xA0, 0xFF}, {0xA4, 0xA8}, {0xF7, 0xAF},
                                       {0xFF, 0xFD}};
        for (const auto& m : writeMap) writing[m[0]] = m[1];
    }
};

// Built on the first call and kept until the program ends, so the pointers handed out below stay
// valid.
const Tables& CharacterTables() {
    static const Tables tables;
    return tables;
}

}  // namespace

const uint8_t* ReadingTable() { return CharacterTables().reading; }
const uint8_t* WritingTable() { return CharacterTables().writing; }

// Format 1 text goes through the system's OEM conversion, other text through the table, where a
// byte without a character turns into 0x7F. The length stays the same either way.
std::string TextToAnsi(uint32_t format, const std::string& text) {
    std::string out = text;
    if (format == 1) {
        if (!out.empty()) OemToCharBuffA(out.data(), out.data(), static_cast<DWORD>(out.size()));
        return out;
    }
    for (char& c : out) {
        // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
        const uint8_t mapped = ReadingTable()[static_cast<uint8_t>(c)];
        c = static_cast<char>(mapped ? mapped : 0x7F);
    }
    return out;
}

std::string TextFromAnsi(const std::string& text) {
    // A character the file's set lacks (the euro sign, control characters)
    // is written as a question mark: 0x7F would read back as a control byte.
    constexpr char kSubstitute = '?';
    std::string out = text;
    for (char& c : out) {
        const uint8_t mapped = WritingTable()[static_cast<uint8_t>(c)];
        c = mapped ? static_cast<char>(mapped) : kSubstitute;
    }
    return out;
}

// The fraction, a time of day, is dropped: 100.75 becomes 101.75 and then 101 days past
// sheet::kDayOfSerialZero. Results below 1 or above 4e9 give 0 ahead of the cast, because
// converting a double that does not fit is undefined.
uint32_t DayFromSerial(double serial) {
    if (serial < 367) serial += 1;
    const double day = std::floor(serial) + sheet::kDayOfSerialZero;
    return day < 1 || day > 4e9 ? 0 : static_cast<uint32_t>(day);
}

double SerialFromDay(uint32_t day) {
    double serial = static_cast<double>(day) - sheet::kDayOfSerialZero;
    if (serial < 366) serial -= 1;
    return serial;
}

// Bits 4 to 6 must all be set before the low four bits count, and the top bit is ignored. So 0x72
// and 0xF2 are dates, 0x77 is a time and 0x02 is neither.
uint32_t FormatKind(uint8_t formatByte) {
    if (((formatByte >> 4) & 7) != 7) return 0;
    switch (formatByte & 0x0F) {
        case 2: case 3: case 4: case 9: case 10: return 1;
        case 7: case 8: case 11: case 12: return 2;
        default: return 0;
    }
}

namespace {

// The format a beginning-of-file record gives, or 0 when it gives none this
// source reads.
uint32_t FormatOf(const SheetRecord& r) {
    if (r.type != kBof || r.payload.size() != 2) return 0;
    const uint16_t version = bytes::Get16(r.payload.data());
    if (version == 0x0404 || version == 0x0405) return 1;
    if (version == 0x0406) return 2;
    return 0;
}

// A numeric cell's value by its format byte.
CellValue NumberValue(uint8_t formatByte, double number) {
    CellValue v;
    switch (FormatKind(formatByte)) {
        case 1: v.type = kValueDate; v.word = DayFromSerial(number); break;
        case 2: v.type = kValueTime; v.word = sheet::HundredthsFromSerial(number); break;
        default: v.type = kValueNumber; v.number = number; break;
    }
    return v;
}

// The cells of one record. 1 with the cells (maybe none), 0 at the end of the
// file, or an error.
int NextSheetCells(WorksheetHandle* w, std::vector<SheetCell>* cells, uint32_t* start, uint32_t* columnEntries = nullptr,
              size_t* payloadSize = nullptr, FieldList* typing = nullptr) {
    // The multi-sheet reader is not given columnEntries or payloadSize, so callers set them to 0
    // beforehand. The payload limit in ScanSheetNames therefore has no effect on multi-sheet
    // files.
    if (w->format >= 3) return NextMultiSheetCells(w, cells, start, typing);
    cells->clear();
    SheetRecord r;
    const int got = w->reader.Next(&r);
    if (got <= 0) return got;
    *start = r.offset;
    if (payloadSize) *payloadSize = r.payload.size();
    const auto& p = r.payload;
    const uint8_t* d = p.data();
    SheetCell c;
    // Byte 0 is the format, followed by column and row. need also covers the value that the case
    // reads next, which keeps that read inside the payload: 13 is 5 plus an 8-byte double.
    auto head = [&](size_t need) {
        if (p.size() < need) return false;
        c.column = bytes::Get16(d + 1);
        c.row = bytes::Get16(d + 3);
        return true;
    };
    switch (r.type) {
        case kEof: return 0;
        case kBlank:
            if (!head(5)) return sheet::kReadFailed;
            c.registers = false;
            c.blank = true;
            break;
        case kInteger:
            if (!head(7)) return sheet::kReadFailed;
            // The int16_t cast keeps the sign: 0xFFFF is -1, not 65535.
            c.value = NumberValue(d[0], static_cast<int16_t>(bytes::Get16(d + 5)));
            break;
        case kNumberRecord: {
            if (!head(13)) return sheet::kReadFailed;
            double number;
            std::memcpy(&number, d + 5, 8);
            c.value = NumberValue(d[0], number);
            break;
        }
        case kFormula: {
            if (!head(13)) return sheet::kReadFailed;
            double number;
            std::memcpy(&number, d + 5, 8);
            // Bytes 11 and 12 are the top of the stored double. An exponent of all ones is no
            // ordinary number, so such a cell must not give its column a type.
            if ((bytes::Get16(d + 11) & 0xFFF0) == 0x7FF0) c.registers = false;  // a text or error result
            else c.value = NumberValue(d[0], number);
            break;
        }
        case kLabel: case kTextRecord: {
            // A label has one more byte ahead of its text. The text ends at a zero byte or with
            // the payload, and since head has checked the size, the subtraction below cannot wrap.
            const size_t at = r.type == kLabel ? 6 : 5;
            if (!head(at)) return sheet::kReadFailed;
            const char* text = reinterpret_cast<const char*>(d + at);
            c.value.type = kValueText;
            c.value.text.assign(text, strnlen(text, p.size() - at));
            if (c.value.text.size() > sheet::kLongestText) c.value.text.resize(sheet::kLongestText);
            c.label = r.type == kLabel;
            break;
        }
        case kColumnWidths:
            if (columnEntries) *columnEntries = static_cast<uint32_t>(p.size() / 6);
            return 1;
        // Other records count as read but leave cells empty, so the caller simply asks for the
        // next one.
        default: return 1;
    }
    cells->push_back(c);
    return 1;
}

// The row of the first label found becomes the names row, and the scan ends at the first label in
// another row. Names in row 2 make the data start at row 3. The reader is left wherever the scan
// stopped.
int ScanSheetNames(WorksheetHandle* w, FieldList& list) {
    std::vector<SheetCell> cells;
    uint32_t start = 0;
    int64_t namesRow = -1;
    for (;;) {
        size_t payload = 0;
        const int got = NextSheetCells(w, &cells, &start, nullptr, &payload);
        if (got < 0) return got;
        if (got == 0) break;
        if (cells.empty() || !cells[0].label) continue;
        if (payload > sheet::kNamesPayloadLimit) return sheet::kReadFailed;
        const SheetCell& c = cells[0];
        if (namesRow < 0) namesRow = c.row;
        if (c.row != namesRow) break;
        const std::string name = w->format >= 3 ? MultiSheetTextToAnsi(w, c.value.text) : TextToAnsi(w->format, c.value.text);
        list.Register(c.column, kNoType, name.c_str(), 0, name);
    }
    if (namesRow < 0) return sheet::kNoField;
    w->firstRow = static_cast<uint32_t>(namesRow) + 1;
    return 0;
}

// expected is the number of columns to find, or -1 when it is unknown. The scan stops early once
// that many have a type, provided no text was seen. With text it runs to the end, because a later
// cell may be longer and these lengths decide the field width.
int ScanSheetTypes(WorksheetHandle* w, FieldList& list, int64_t expected) {
    std::vector<SheetCell> cells;
    uint32_t start = 0;
    for (;;) {
        if (expected >= 0 && !list.textSeen && list.typed >= expected) break;
        uint32_t entries = 0;
        // With a names row the number of names already sets expected, so the column widths record
        // is not asked for.
        const int got = NextSheetCells(w, &cells, &start, w->namesRow ? nullptr : &entries, nullptr, &list);
        if (got < 0) return got;
        if (got == 0) break;
        if (entries > 0) {
            expected = entries;
            list.fields.reserve(entries);
        }
        for (const SheetCell& c : cells) {
            if (c.row < w->firstRow || !c.registers || c.value.type == kNoType) continue;
            const uint32_t length = static_cast<uint32_t>(c.value.text.size());
            list.Register(c.column, c.value.type, nullptr, length, sheet::ColumnLetters(c.column));
        }
    }
    return 0;
}

// .WK4 keeps number formats apart from the cells: a number column whose cell
// in the first row is formatted as a date or a time becomes such a field.
void TypeNumbersByCellFormat(WorksheetHandle* w, FieldList& list) {
    // The cell in the first data row decides for the whole column. The cells themselves stay
    // numbers, and ReadSheetRecords converts them to suit the type set here.
    for (sheet::SheetField& f : list.fields) {
        if (f.type != kValueNumber) continue;
        const uint32_t kind = CellFormatKind(w, w->firstRow, w->sheet, static_cast<uint8_t>(f.column));
        if (kind == 0) continue;
        f.type = kind == 1 ? kValueDate : kValueTime;
        f.length = 8;
        f.decimals = 0;
    }
}

int DescribeSheetFields(WorksheetHandle* w, int64_t expected) {
    FieldList list;
    if (w->namesRow) {
        list.namedOnly = true;
        if (const int r = ScanSheetNames(w, list)) return r;
        // The names scan has moved the reader, and the type scan needs the body from its start.
        if (!w->reader.Seek(w->bodyStart)) return sheet::kReadFailed;
        expected = static_cast<int64_t>(list.fields.size());
    }
    if (const int r = ScanSheetTypes(w, list, expected)) return r;
    if (w->format == 7) TypeNumbersByCellFormat(w, list);
    if (!list.DropUntyped()) return sheet::kNoField;
    for (sheet::SheetField& f : list.fields)
        if (f.type == kValueText) f.length = std::min(f.length + text::kWidthSlack, sheet::kLongestText);
    // The handle owns this array from here on, and FreeSheet releases it.
    w->head.fields = list.Describe();
    if (!w->head.fields) return kEngineOutOfMemory;
    w->head.fieldCount = static_cast<uint32_t>(list.fields.size());
    w->head.recordIdSize = 0;
    w->head.recordSize = DataBuffRecSize(&w->head);
    return 0;
}

// The file's format from its first record.
int ReadHeader(WorksheetHandle* w) {
    SheetRecord r;
    const int got = w->reader.Next(&r);
    if (got <= 0 || r.type != kBof) return sheet::kBadFormat;
    if (IsMultiSheetBeginning(r.payload, w)) return ReadMultiSheetHeader(w, r.payload);
    w->format = FormatOf(r);
    return w->format == 0 ? sheet::kBadFormat : 0;
}

}  // namespace

// The empty parentheses matter: they zero the whole handle before the member defaults apply.
// strncpy leaves the last byte of tableName alone, so that zero is what ends a name that fills the
// field.
WorksheetHandle* NewSheet(const char* name) {
    void* block = dallocGFixed(sizeof(WorksheetHandle));
    if (!block) return nullptr;
    auto* w = new (block) WorksheetHandle();
    std::strncpy(w->head.tableName, name, sizeof w->head.tableName - 1);
    return w;
}

// The handle was built inside a dallocGFixed block, so the destructor is called by hand before the
// block goes back. The file and the fields are released first, while the members can still be
// read.
void FreeSheet(WorksheetHandle* w) {
    if (!w) return;
    if (w->file) CloseHandle(w->file);
    dfreeGFixed(w->head.fields);
    w->~WorksheetHandle();
    dfreeGFixed(w);
}

int Open(SlotWord, const char* name, TableHandle** handleVar, SlotWord* block, HMODULE) {
    if (!name || !handleVar) return kEngineBadArgument;
    WorksheetHandle* w = NewSheet(name);
    if (!w) return kEngineOutOfMemory;
    int r = text::OpenForReading(name, &w->file);
    w->reader.UseFile(w->file);
    // With bit 0x20 set in the first byte of block, the file is opened but neither header nor
    // fields are read. A null block means a full open.
    const bool openOnly = block && (reinterpret_cast<const uint8_t*>(block)[0] & 0x20);
    if (r == 0 && !openOnly) {
        r = ReadHeader(w);
        uint32_t answer = 0;
        int64_t expected = -1;
        if (r == 0 && w->format >= 3) {
            r = ChooseRange(w, &answer, &expected);
        } else if (r == 0) {
            r = AskFieldNames(&answer);
            // Marks the answer as new for a later create to take. A failure further down clears it
            // again.
            if (r == 0) FieldNames().fresh = 1;
        }
        if (r == 0) {
            w->namesRow = answer != 0;
            // bodyStart is 0 for single-sheet files, so the beginning record comes round again;
            // NextSheetCells passes over it as a record without cells.
            if (!w->reader.Seek(w->bodyStart)) r = sheet::kReadFailed;
        }
        if (r == 0) r = DescribeSheetFields(w, expected);
        // Rewinds after the scans, so that ReadNext can start with the first record even without a
        // ReadFirst.
        if (r == 0 && !w->reader.Seek(w->bodyStart)) r = sheet::kReadFailed;
    }
    if (r != 0) {
        // A failed open leaves no answer for a later create to take.
        FieldNames().fresh = 0;
        FreeSheet(w);
        return r;
    }
    *handleVar = &w->head;
    return 0;
}

namespace {

int ReadSheetRecords(WorksheetHandle* w, int32_t* count, SlotWord space, RecordBuffer* buffers) {
    // The cursor points into the handle, so currentRow and endSeen carry over from one call to the
    // next.
    const sheet::RowCursor at{&w->reader, w->firstRow, &w->currentRow, &w->endSeen};
    auto next = [w](std::vector<SheetCell>* cells, uint32_t* start) { return NextSheetCells(w, cells, start); };
    // Text is converted here because the cells hold it in the file's characters. A number from a
    // multi-sheet file becomes a date or a time when the field is one; single-sheet numbers were
    // already typed by their own format byte in NumberValue.
    auto valueOf = [w](const SheetCell& c, const FieldDescriptor& f) {
        CellValue v = c.value;
        if (v.type == kValueText) {
            v.text = w->format >= 3 ? MultiSheetTextToAnsi(w, v.text) : TextToAnsi(w->format, v.text);
        } else if (w->format >= 3 && v.type == kValueNumber && f.valueType == kValueDate) {
            v.type = kValueDate;
            v.word = DayFromSerial(c.value.number);
        } else if (w->format >= 3 && v.type == kValueNumber && f.valueType == kValueTime) {
            v.type = kValueTime;
            v.word = sheet::HundredthsFromSerial(c.value.number);
        }
        return v;
    };
    return sheet::ReadRows(w->head, at, next, valueOf, count, space, buffers);
}

}  // namespace

int ReadFirst(TableHandle* h, SlotWord, int32_t* count, SlotWord space, RecordBuffer* buffers) {
    WorksheetHandle* w = AsSheet(h);
    if (!w || !count) return kEngineBadArgument;
    if (w->forWriting) return kEngineNotSupported;
    if (!w->reader.Seek(w->bodyStart)) return sheet::kReadFailed;
    w->endSeen = false;
    return ReadSheetRecords(w, count, space, buffers);
}

// The index, key and id arguments are ignored: records come in file order from where the reader
// stands.
int ReadNext(TableHandle* h, SlotWord, const void*, const uint32_t*, int32_t* count, SlotWord space,
             RecordBuffer* buffers) {
    WorksheetHandle* w = AsSheet(h);
    if (!w || !count) return kEngineBadArgument;
    if (w->forWriting) return kEngineNotSupported;
    // Once the end was reached, further calls succeed with a count of 0 until ReadFirst clears the
    // flag.
    if (w->endSeen) {
        *count = 0;
        return 0;
    }
    return ReadSheetRecords(w, count, space, buffers);
}

}  // namespace qengine::worksheet
