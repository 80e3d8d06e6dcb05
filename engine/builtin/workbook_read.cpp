// Reading workbooks: the record walk, the field scan and the record reader.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "byte_order.h"
#include "../core/record_buffer_layout.h"
#include "expr_types.h"
#include "field_names_dialog.h"
#include "platform/vlmrans1.h"
#include "platform/win_files.h"
#include "platform/win_memory.h"
#include "platform/win_profile.h"
#include "platform/win_text.h"
#include "qengine.h"
#include "text_table.h"
#include "vlmrexpr.h"
#include "workbook.h"

namespace qengine::workbook {
namespace {

using sheet::CellValue;
using sheet::FieldList;
using sheet::SheetRecord;
using sheet::kNoType;

// Prepare accepts the last three as the first record of a workbook; kBofOldest is refused with
// kBadFormat.
constexpr uint16_t kBofOldest = 0x0009, kBof3 = 0x0209, kBof4 = 0x0409, kBof5 = 0x0809;
constexpr uint16_t kBookEof = 0x000A;
constexpr uint16_t kRefMode = 0x000F, kCodePage = 0x0042;
// The two format records differ in layout: the text length is the first byte in one and the third
// in the other, as TakeSettingsRecord reads them.
constexpr uint16_t kFormat3 = 0x001E, kFormat45 = 0x041E;
constexpr uint16_t kCellFormat5 = 0x00E0, kCellFormat3 = 0x0243, kCellFormat4 = 0x0443;
constexpr uint16_t kDimensions = 0x0200;
constexpr uint16_t kBookBlank = 0x0201, kBookNumber = 0x0203, kCompact = 0x027E, kMultiCompact = 0x00BD, kBookLabel = 0x0204;
constexpr uint16_t kBoolErr = 0x0205, kFormula5 = 0x0006, kBookFormula3 = 0x0206, kFormula4 = 0x0406;
constexpr uint16_t kString = 0x0207, kRichString = 0x00D6;
constexpr uint16_t kAnsiCodePage = 0x8001;
constexpr DWORD kCompoundMode = 0x10040;   // transacted, deny none
constexpr DWORD kStreamMode = 0x10;
// The version word of a version-5 beginning record that marks the later
// format (Excel 97 and after), whose stream is named "Workbook".
constexpr uint16_t kLaterFormatVersion = 0x0600;


// kBofOldest is left out on purpose of the set, so Prepare turns away a file that begins with it.
bool IsBof(uint16_t type) { return type == kBof3 || type == kBof4 || type == kBof5; }
// Decides which sheet Prepare picks in a compound file. Blank, boolean and rich-string records do
// not count, so a sheet holding nothing else is passed over.
bool IsCellRecord(uint16_t type) {
    return type == kFormula5 || type == kMultiCompact || type == kBookNumber || type == kBookLabel || type == kBookFormula3 ||
           type == kCompact || type == kFormula4;
}

using Cell = sheet::SheetCell;

// The fallback for format numbers the file does not define itself. Number 14 gives a date, 18 a
// time, 22 both, and a number outside the ranges is a plain number.
uint32_t BuiltInFlags(uint32_t number) {
    if ((number >= 14 && number <= 17) || (number >= 164 && number <= 168)) return kDateFlag;
    if ((number >= 18 && number <= 21) || (number >= 45 && number <= 47)) return kTimeFlag;
    if (number == 22) return kDateFlag | kTimeFlag;
    return 0;
}

std::string Text(const uint8_t* p, uint32_t length) { return std::string(reinterpret_cast<const char*>(p), length); }

}  // namespace

// Splits the text into runs of letters and judges each run alone. In "m/d/yy h:mm" the single m,
// the d and the yy set the date flag, and the h and the mm set the time flag, so the result is
// both. A run of mixed letters, such as "General" or "AM", is ignored, and so are capitals.
uint32_t DateTimeFlags(const char* format, size_t length) {
    uint32_t flags = 0;
    size_t i = 0;
    while (i < length) {
        // The cast matters because isalpha is undefined for negative values, which a plain char
        // above 127 may be.
        if (!std::isalpha(static_cast<unsigned char>(format[i]))) {
            ++i;
            continue;
        }
        size_t j = i;
        bool same = true;
        while (j < length && std::isalpha(static_cast<unsigned char>(format[j]))) {
            if (format[j] != format[i]) same = false;
            ++j;
        }
        const size_t run = j - i;
        if (same) {
            switch (format[i]) {
                case 'h': case 's': flags |= kTimeFlag; break;
                case 'm': flags |= run == 2 ? kTimeFlag : kDateFlag; break;
                case 'd': case 'y': flags |= kDateFlag; break;
                default: break;
            }
        }
        i = j;
    }
    return flags;
}

// Bit 1 selects an integer in the upper 30 bits, otherwise those bits are the top of a double
// whose remaining bits are zero; bit 0 asks for a division by 100. For example 49383 has both bits
// set, so 49383 >> 2 gives 12345 and the result is 123.45, while 0x3FF00000 has neither and gives
// 1.0.
double CompactNumber(uint32_t v) {
    double value;
    if (v & 2) {
        // The cast to a signed type comes before the shift, so negative integers keep their sign:
        // 0xFFFFFFFE gives -1.
        value = static_cast<double>(static_cast<int32_t>(v) >> 2);
    } else {
        const uint64_t bits = static_cast<uint64_t>(v & ~3u) << 32;
        std::memcpy(&value, &bits, 8);
    }
    return (v & 1) ? value * 0.01 : value;
}

namespace {

// The date and time flags of a cell format; an index beyond the file's cell
// formats is a plain number.
uint32_t FlagsOfCell(const WorkbookHandle* b, uint16_t cellFormat) {
    if (cellFormat >= b->cellFormats.size()) return 0;
    const uint16_t number = b->cellFormats[cellFormat];
    // Formats defined in the file come before the built-in ones, and the first entry with the
    // number wins.
    for (const auto& [n, flags] : b->formats)
        if (n == number) return flags;
    return BuiltInFlags(number);
}

// The code page the system's DOS programs use.
uint32_t DosCodePage() {
    char text[16] = {};
    // A missing entry reads as 437.
    GetPrivateProfileStringA("boot.description", "codepage", "437", text, sizeof text, "system.ini");
    return static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
}

// Records that describe the file rather than its cells: the version, the
// reference style, the code page, number formats and cell formats.
int TakeSettingsRecord(WorkbookHandle* b, const SheetRecord& r, uint32_t* formatCounter) {
    // Each payload length is checked before its bytes are read. Record types without a case are
    // skipped with 0, so the caller can pass every record it meets.
    const auto& p = r.payload;
    switch (r.type) {
        case kBofOldest: return sheet::kBadFormat;
        case kBof3: b->version = 3; break;
        case kBof4: b->version = 4; break;
        case kBof5:
            // The later format shares the record type; its version word says so.
            if (p.size() >= 2 && bytes::Get16(p.data()) >= kLaterFormatVersion) return sheet::kBadFormat;
            b->version = 5;
            break;
        case kRefMode:
            if (p.size() < 2) return sheet::kReadFailed;
            // A zero word switches the default column names from letters to C1, C2 and so on.
            b->columnNumbers = bytes::Get16(p.data()) == 0;
            break;
        case kCodePage: {
            if (p.size() < 2) return sheet::kReadFailed;
            const uint32_t page = bytes::Get16(p.data());
            // Text is marked for conversion only when its page is the system's own DOS page, since
            // OemToCharBuffA converts from that page and no other.
            b->oem = page != kAnsiCodePage && page == DosCodePage();
            break;
        }
        case kFormat3: case kFormat45: {
            // Version 5 numbers its formats itself; earlier versions count them.
            const bool indexed = r.type == kFormat45;
            const size_t at = indexed ? 2 : 0;
            // The first test makes sure the length byte exists before the second one uses it.
            if (p.size() < at + 1 || p.size() < at + 1 + p[at]) return sheet::kReadFailed;
            const uint16_t number = indexed && b->version >= 5 ? bytes::Get16(p.data())
                                                               : static_cast<uint16_t>(*formatCounter);
            // Counts every format record, also those that carry their own number. In a version 3
            // file the first format is number 0 and the second number 1.
            ++*formatCounter;
            b->formats.emplace_back(number, DateTimeFlags(reinterpret_cast<const char*>(&p[at + 1]), p[at]));
            break;
        }
        case kCellFormat5:
            if (p.size() < 4) return sheet::kReadFailed;
            // Position in this list is the index that cells use, so every cell format record has
            // to be added, in file order, duplicates included.
            b->cellFormats.push_back(bytes::Get16(p.data() + 2));
            break;
        case kCellFormat3: case kCellFormat4:
            if (p.size() < 2) return sheet::kReadFailed;
            // Here the format number is a single byte, the second of the payload.
            b->cellFormats.push_back(p[1]);
            break;
        default: break;
    }
    return 0;
}

// The cells of one record (MULRK gives several). A formula with a text result
// takes its text from the string record that follows it. 1 with the cells,
// 0 at the end of the sheet's data, or an error.
int NextBookCells(WorkbookHandle* b, std::vector<Cell>* cells, uint32_t* start, size_t* payloadSize = nullptr) {
    // A record without cells returns 1 and leaves the list empty, so callers have to loop on and
    // must not take an empty list for the end.
    cells->clear();
    SheetRecord r;
    const int got = b->reader.Next(&r);
    if (got <= 0) return got;
    *start = r.offset;
    if (payloadSize) *payloadSize = r.payload.size();
    const auto& p = r.payload;
    const uint8_t* d = p.data();
    // Reads the six bytes that single cells begin with: row, column and cell format. The needed
    // size covers the whole record, so a caller that gets true may read its value without another
    // check.
    auto head = [&](size_t need, Cell* c) {
        if (p.size() < need) return false;
        c->row = bytes::Get16(d);
        c->column = bytes::Get16(d + 2);
        c->cellFormat = bytes::Get16(d + 4);
        return true;
    };
    Cell c;
    switch (r.type) {
        // Ends the sheet even when more bytes follow in the file.
        case kBookEof: return 0;
        case kBofOldest: return sheet::kBadFormat;
        case kBookBlank:
            if (!head(6, &c)) return sheet::kReadFailed;
            // A blank cell still reaches the row reader, but RegisterCell ignores it, so it gives
            // its column no type.
            c.registers = false;
            c.blank = true;
            cells->push_back(c);
            break;
        case kBookNumber:
            if (!head(14, &c)) return sheet::kReadFailed;
            c.value.type = kValueNumber;
            std::memcpy(&c.value.number, d + 6, 8);
            cells->push_back(c);
            break;
        case kCompact:
            if (!head(10, &c)) return sheet::kReadFailed;
            c.value.type = kValueNumber;
            c.value.number = CompactNumber(bytes::Get32(d + 6));
            cells->push_back(c);
            break;
        case kMultiCompact: {
            if (p.size() < 6) return sheet::kReadFailed;
            // The payload holds a row, a first column, six bytes for each cell and two closing
            // bytes. A payload of 18 bytes gives (18 - 6) / 6 = 2 cells, with formats at offsets 4
            // and 10 and numbers at 6 and 12.
            const uint32_t count = static_cast<uint32_t>((p.size() - 6) / 6);
            for (uint32_t i = 0; i < count; ++i) {
                Cell m;
                m.row = bytes::Get16(d);
                m.column = bytes::Get16(d + 2) + i;
                m.cellFormat = bytes::Get16(d + 4 + 6 * i);
                m.value.type = kValueNumber;
                m.value.number = CompactNumber(bytes::Get32(d + 6 + 6 * i));
                cells->push_back(m);
            }
            break;
        }
        case kBookLabel: case kRichString: {
            if (!head(8, &c)) return sheet::kReadFailed;
            const uint32_t length = bytes::Get16(d + 6);
            // The full stated length has to be present, even though no more than kLongestText
            // characters are kept.
            if (p.size() < 8 + length) return sheet::kReadFailed;
            c.value.type = kValueText;
            c.value.text = Text(d + 8, std::min(length, sheet::kLongestText));
            // Column names come from labels alone, so rich-string text counts as data but cannot
            // name a column.
            c.label = r.type == kBookLabel;
            cells->push_back(c);
            break;
        }
        case kBoolErr:
            if (!head(8, &c)) return sheet::kReadFailed;
            // A nonzero byte here means the record holds no boolean; the cell then stays without a
            // value and does not shape its column.
            if (d[7] == 0) {
                c.value.type = kValueBoolean;
                c.value.flag = d[6] ? 1 : 0;
            } else {
                c.registers = false;
            }
            cells->push_back(c);
            break;
        case kFormula5: case kBookFormula3: case kFormula4: {
            if (!head(16, &c)) return sheet::kReadFailed;
            // The eight result bytes hold a double unless the last two are 0xFFFF. In that case
            // byte 6 tells the kind: 1 is a boolean with its value in byte 8, 0 is text, and other
            // kinds give no value.
            if (bytes::Get16(d + 12) != 0xFFFF) {
                c.value.type = kValueNumber;
                std::memcpy(&c.value.number, d + 6, 8);
            } else if (d[6] == 1) {
                c.value.type = kValueBoolean;
                c.value.flag = d[8] ? 1 : 0;
            } else if (d[6] == 0) {
                // The text result is in the record that follows.
                const uint32_t back = b->reader.Position();
                SheetRecord s;
                const int next = b->reader.Next(&s);
                if (next < 0) return next;
                const bool isString = next == 1 && (s.type == kString || s.type == kRichString);
                if (!isString) {
                    // The record read ahead was not a string, so the reader goes back; without
                    // this the next call would lose that record and its cells.
                    b->reader.Seek(back);
                    c.registers = false;
                } else {
                    // After a formula a rich string carries a one-byte length and a plain string
                    // record a two-byte one, so the text starts at offset 1 or 2.
                    const bool shortLength = s.type == kRichString;
                    const size_t at = shortLength ? 1 : 2;
                    if (s.payload.size() < at) return sheet::kReadFailed;
                    const uint32_t length = shortLength ? s.payload[0] : bytes::Get16(s.payload.data());
                    if (s.payload.size() < at + length) return sheet::kReadFailed;
                    c.value.type = kValueText;
                    c.value.text = Text(s.payload.data() + at, std::min(length, sheet::kLongestText));
                }
            } else {
                c.registers = false;
            }
            cells->push_back(c);
            break;
        }
        default: break;
    }
    return 1;
}

// Makes the cell's value what its field holds: a number whose cell format
// shows a date or time becomes a date or time value.
CellValue AsDateOrTime(const WorkbookHandle* b, const Cell& c, bool timeHalf) {
    // Text, booleans and empty cells pass through unchanged; only numbers can stand for a date or
    // time.
    if (c.value.type != kValueNumber) return c.value;
    const uint32_t flags = FlagsOfCell(b, c.cellFormat);
    CellValue v = c.value;
    // A column with both date and time is split into two fields that read the same cell. For
    // 36526.5 the time half takes HundredthsFromSerial of the number, and the other half falls
    // through to DayFromSerial. A cell with a plain number format stays a number, even in a date
    // column.
    if (timeHalf || flags == kTimeFlag) {
        v.type = kValueTime;
        v.word = sheet::HundredthsFromSerial(c.value.number);
    } else if (flags & kDateFlag) {
        v.type = kValueDate;
        v.word = sheet::DayFromSerial(c.value.number);
    }
    return v;
}

std::string DefaultColumnName(const WorkbookHandle* b, uint32_t column) {
    // Columns count from 0 here, so column 0 becomes "C1" in the numbered style.
    return b->columnNumbers ? "C" + std::to_string(column + 1) : sheet::ColumnLetters(column);
}

void OemToAnsiText(std::string& text) {
    if (!text.empty()) OemToCharBuffA(text.data(), text.data(), static_cast<DWORD>(text.size()));
}

// Lets one cell shape the type of its column. AsDateOrTime later applies the same flags to the
// values, so the two have to agree on how flags map to types.
void RegisterCell(WorkbookHandle* b, FieldList& list, const Cell& c) {
    if (!c.registers || c.value.type == kNoType) return;
    uint32_t type = c.value.type;
    uint32_t flags = 0;
    if (type == kValueNumber) {
        flags = FlagsOfCell(b, c.cellFormat);
        // Equality is needed, not a bit test: a format with both flags takes the date type here
        // and is split below.
        if (flags == kTimeFlag) type = kValueTime;
        else if (flags & kDateFlag) type = kValueDate;
    }
    const sheet::SheetField* before = list.Find(c.column);
    // Worked out before Register, which may give the field its type. This way a date-and-time
    // column is split when it first gets a type and not again for later cells.
    const bool fresh = !before || before->type == kNoType;
    sheet::SheetField* f = list.Register(c.column, type, nullptr, sheet::kLongestText, DefaultColumnName(b, c.column));
    if (f && fresh && flags == (kDateFlag | kTimeFlag)) list.SplitDateTime(f);
}

// The walk over the whole data before the scans: settings records, and in a
// compound file the sheet to read (the first with a cell).
int Prepare(WorkbookHandle* b, bool compound) {
    uint32_t counter = 0;
    SheetRecord r;
    // openSheet is the offset of the beginning record whose part is being walked, or -1 between
    // parts; chosen keeps the offset for the first part with a cell.
    int64_t openSheet = -1, chosen = -1;
    bool cellFormatSeen = false;
    for (bool first = true;; first = false) {
        const int got = b->reader.Next(&r);
        // An empty file, or one whose first record cannot be read, is reported as a bad format.
        // Later read errors keep their own code.
        if (got < 0 || (got == 0 && first)) return first ? sheet::kBadFormat : got;
        if (got == 0) break;
        if (first && !IsBof(r.type)) return sheet::kBadFormat;
        // Goes through all records of the walk, so number formats and cell formats are complete
        // before any cell is judged by them.
        if (const int e = TakeSettingsRecord(b, r, &counter)) return e;
        if (r.type == kCellFormat5 || r.type == kCellFormat3 || r.type == kCellFormat4) cellFormatSeen = true;
        if (IsBof(r.type)) openSheet = r.offset;
        // A plain file ends with its first closing record, while a compound file goes on, because
        // its settings and its sheets lie in separate parts.
        if (!compound && r.type == kBookEof) break;
        if (compound) {
            if (r.type == kBookEof) openSheet = -1;
            if (chosen < 0 && IsCellRecord(r.type)) {
                chosen = openSheet;
                // A cell outside any open part leaves no sheet to start from.
                if (chosen < 0) return sheet::kNoField;
            }
        }
    }
    if (compound) {
        // Requires a sheet with a cell, at least one cell format, and a closing record for the
        // last part; a stream cut off inside a part fails here.
        if (chosen < 0 || !cellFormatSeen || openSheet >= 0) return sheet::kNoField;
        b->sheetStart = static_cast<uint32_t>(chosen);
        // From now on the reader's offset 0 is the beginning record of the chosen sheet, so each
        // later Seek(0) returns to that sheet and not to the start of the stream.
        b->reader.UseMemory(b->data + b->sheetStart, b->dataSize - b->sheetStart);
    }
    return b->reader.Seek(0) ? 0 : sheet::kReadFailed;
}

int MapCompoundError(HRESULT hr) {
    if (hr == E_OUTOFMEMORY || hr == STG_E_INSUFFICIENTMEMORY) return kEngineOutOfMemory;
    if (hr == E_ACCESSDENIED || hr == STG_E_ACCESSDENIED) return kEngineAccessDenied;
    return sheet::kOpenFailed;
}

// Copies the "Book" stream of a compound file into global memory.
int LoadBook(WorkbookHandle* b, const char* name) {
    IStorage* storage = nullptr;
    HRESULT hr = AnsStgOpenStorage(name, nullptr, kCompoundMode, nullptr, 0, &storage);
    if (FAILED(hr)) return MapCompoundError(hr);
    IStream* book = nullptr;
    hr = storage->OpenStream("Book", nullptr, kStreamMode, 0, &book);
    if (FAILED(hr)) {
        // A "Workbook" stream is the later format, which this source does not
        // read: the file's format version is the reason, not the file.
        IStream* later = nullptr;
        const bool laterFormat = SUCCEEDED(storage->OpenStream("Workbook", nullptr, kStreamMode, 0, &later));
        if (later) later->Release();
        storage->Release();
        return laterFormat ? sheet::kBadFormat : MapCompoundError(hr);
    }
    storage->Release();
    IStream* copy = nullptr;
    // FALSE keeps the memory alive when the stream is released, so it can outlive copy and pass to
    // the handle.
    hr = AnsCreateStreamOnHGlobal(nullptr, FALSE, &copy);
    if (FAILED(hr)) {
        book->Release();
        return MapCompoundError(hr);
    }
    ULARGE_INTEGER all{}, written{};
    // Asks for more than a stream is expected to hold; CopyTo stops at its end and reports the
    // true length in written.
    all.QuadPart = 0xFFFFFFFFu;
    hr = book->CopyTo(copy, all, nullptr, &written);
    HGLOBAL memory = nullptr;
    if (SUCCEEDED(hr)) hr = AnsGetHGlobalFromStream(copy, &memory);
    book->Release();
    copy->Release();
    if (FAILED(hr)) {
        if (memory) GlobalFree(memory);
        return MapCompoundError(hr);
    }
    // From here the handle owns the memory, so FreeBook releases it even when the lock below
    // fails.
    b->memory = memory;
    // Uses the number of bytes copied, because a global memory block may be larger than the data
    // in it.
    b->dataSize = static_cast<uint32_t>(written.QuadPart);
    b->data = static_cast<const uint8_t*>(GlobalLock(memory));
    if (!b->data && b->dataSize > 0) return kEngineOutOfMemory;
    b->reader.UseMemory(b->data, b->dataSize);
    return 0;
}

// The names row: the row of the first text cell; its text cells name their columns.
int ScanBookNames(WorkbookHandle* b, FieldList& list) {
    std::vector<Cell> cells;
    uint32_t start = 0;
    // Wider than a row number, so that -1 can mean that no names row was found yet.
    int64_t namesRow = -1;
    for (;;) {
        size_t payload = 0;
        const int got = NextBookCells(b, &cells, &start, &payload);
        if (got < 0) return got;
        if (got == 0) break;
        bool done = false;
        for (const Cell& c : cells) {
            if (!c.label) continue;
            if (payload > sheet::kNamesPayloadLimit) return sheet::kReadFailed;
            if (namesRow < 0) namesRow = c.row;
            // The first label in another row ends the scan. Numbers and other cells were skipped
            // above, so they neither name a column nor end the row.
            if (c.row != namesRow) {
                done = true;
                break;
            }
            std::string name = c.value.text;
            if (b->oem) OemToAnsiText(name);
            // Registers the name without a type; the type comes later from the cells below, in
            // ScanBookTypes.
            list.Register(c.column, kNoType, name.c_str(), 0, name);
        }
        if (done) break;
    }
    if (namesRow < 0) return sheet::kNoField;
    // Data starts just under the names. With names in row 2, firstRow is 3, and cells in rows 0 to
    // 2 shape no types.
    b->firstRow = static_cast<uint32_t>(namesRow) + 1;
    return 0;
}

int ScanBookTypes(WorkbookHandle* b, FieldList& list, uint32_t expected) {
    std::vector<Cell> cells;
    uint32_t start = 0;
    for (;;) {
        // Stops early once every expected column has a type, which spares reading the rest of a
        // long sheet. With an expected count of 0 the scan runs to the end of the sheet.
        if (expected > 0 && list.typed >= expected) break;
        const int got = NextBookCells(b, &cells, &start);
        if (got < 0) return got;
        if (got == 0) break;
        for (const Cell& c : cells)
            if (c.row >= b->firstRow) RegisterCell(b, list, c);
    }
    return 0;
}

// The number of columns the dimensions record gives, or 0.
uint32_t DimensionColumns(WorkbookHandle* b) {
    SheetRecord r;
    uint32_t columns = 0;
    while (b->reader.Next(&r) == 1 && r.type != kBookEof) {
        if (r.type == kDimensions && r.payload.size() >= 8) {
            const uint32_t first = bytes::Get16(r.payload.data() + 4), last = bytes::Get16(r.payload.data() + 6);
            // The last column is exclusive: 0 and 5 mean five columns. Equal or reversed bounds
            // give 0, and the type scan then reads everything.
            columns = last > first ? last - first : 0;
            break;
        }
        // Gives up at the first cell, so a sheet without the record is not walked to its end.
        if (IsCellRecord(r.type)) break;
    }
    // Rewinds for the type scan that follows, which has to see the cells from the start.
    b->reader.Seek(0);
    return columns;
}

int DescribeBookFields(WorkbookHandle* b) {
    FieldList list;
    uint32_t expected = 0;
    if (b->namesRow) {
        // Set before the scans, so that columns without a name are kept out.
        list.namedOnly = true;
        if (const int r = ScanBookNames(b, list)) return r;
        // The names scan has already read past the names row, and the type scan needs the sheet
        // from its start.
        if (!b->reader.Seek(0)) return sheet::kReadFailed;
        expected = static_cast<uint32_t>(list.fields.size());
    } else {
        expected = DimensionColumns(b);
        list.fields.reserve(expected);
    }
    if (const int r = ScanBookTypes(b, list, expected)) return r;
    if (b->version < 3) return sheet::kBadFormat;
    // A named column without a typed cell below it disappears here; when no column is left there
    // is no table to open.
    if (!list.DropUntyped()) return sheet::kNoField;
    b->head.fields = list.Describe();
    if (!b->head.fields) return kEngineOutOfMemory;
    b->head.fieldCount = static_cast<uint32_t>(list.fields.size());
    b->head.recordIdSize = 0;
    // The size is computed from the head, so fields, fieldCount and recordIdSize have to be set
    // first.
    b->head.recordSize = DataBuffRecSize(&b->head);
    return 0;
}

}  // namespace

void FreeBook(WorkbookHandle* b) {
    if (!b) return;
    if (b->file) CloseHandle(b->file);
    if (b->memory) {
        GlobalUnlock(b->memory);
        GlobalFree(b->memory);
    }
    dfreeGFixed(b->head.fields);
    // The handle was built with placement new, so its vectors and reader need an explicit
    // destructor call before the raw block goes back.
    b->~WorkbookHandle();
    dfreeGFixed(b);
}

WorkbookHandle* NewBook(const char* name) {
    void* block = dallocGFixed(sizeof(WorkbookHandle));
    if (!block) return nullptr;
    // The vectors and member defaults need a real constructor call. The parentheses also zero the
    // head, which gives the cut table name below its terminator.
    auto* b = new (block) WorkbookHandle();
    std::strncpy(b->head.tableName, name, sizeof b->head.tableName - 1);
    return b;
}

int Open(SlotWord, const char* name, TableHandle** handleVar, SlotWord* block, HMODULE) {
    if (!name || !handleVar) return kEngineBadArgument;
    WorkbookHandle* b = NewBook(name);
    if (!b) return kEngineOutOfMemory;
    // A file that is missing or not compound takes the plain path, where OpenForReading reports
    // the reason for a failure.
    const bool compound = AnsStgIsStorageFile(name) == 0;
    int r = compound ? LoadBook(b, name) : text::OpenForReading(name, &b->file);
    if (r == 0 && !compound) b->reader.UseFile(b->file);
    // Opening with this bit skips the settings walk, the names question and the field list, so the
    // handle has no fields.
    const bool openOnly = block && (reinterpret_cast<const uint8_t*>(block)[0] & 0x20);
    if (r == 0 && !openOnly) {
        r = Prepare(b, compound);
        uint32_t answer = 0;
        if (r == 0) r = AskFieldNames(&answer);
        if (r == 0) {
            // Marks the answer as fresh for a later create; a failure further down clears the mark
            // again.
            FieldNames().fresh = 1;
            b->namesRow = answer != 0;
            r = DescribeBookFields(b);
        }
        // The scans leave the reader somewhere in the data, so it goes back to the start for the
        // first read.
        if (r == 0 && !b->reader.Seek(0)) r = sheet::kReadFailed;
    }
    if (r != 0) {
        // A failed open leaves no answer for a later create to take.
        FieldNames().fresh = 0;
        // Works for every stage of a failed open, since FreeBook checks the file and the memory
        // before releasing them. The caller's handle variable is not touched.
        FreeBook(b);
        return r;
    }
    b->currentRow = -1;
    *handleVar = &b->head;
    return 0;
}

namespace {

int ReadBookRecords(WorkbookHandle* b, int32_t* count, SlotWord space, RecordBuffer* buffers) {
    // The cursor points into the handle, so the current row and the end flag last from one read
    // call to the next.
    const sheet::RowCursor at{&b->reader, b->firstRow, &b->currentRow, &b->endSeen};
    auto next = [b](std::vector<Cell>* cells, uint32_t* start) { return NextBookCells(b, cells, start); };
    auto valueOf = [b](const Cell& c, const FieldDescriptor& f) {
        // The time-half bit in nativePosition tells the two fields of a split column apart, as
        // both read the same cell.
        CellValue v = AsDateOrTime(b, c, (f.nativePosition & sheet::kTimeHalf) != 0);
        // Converts after the date step and text values alone; names were converted separately in
        // ScanBookNames.
        if (b->oem && v.type == kValueText) OemToAnsiText(v.text);
        return v;
    };
    return sheet::ReadRows(b->head, at, next, valueOf, count, space, buffers);
}

}  // namespace

int ReadFirst(TableHandle* h, SlotWord, int32_t* count, SlotWord space, RecordBuffer* buffers) {
    WorkbookHandle* b = AsBook(h);
    if (!b || !count) return kEngineBadArgument;
    if (b->forWriting) return kEngineNotSupported;
    if (!b->reader.Seek(0)) return sheet::kReadFailed;
    // Cleared so that a table read to its end can be read again from the top.
    b->endSeen = false;
    return ReadBookRecords(b, count, space, buffers);
}

int ReadNext(TableHandle* h, SlotWord, const void*, const uint32_t*, int32_t* count, SlotWord space,
             RecordBuffer* buffers) {
    WorkbookHandle* b = AsBook(h);
    if (!b || !count) return kEngineBadArgument;
    if (b->forWriting) return kEngineNotSupported;
    // Reading past the end is not an error: the call succeeds with a count of 0 and leaves the
    // reader alone.
    if (b->endSeen) {
        *count = 0;
        return 0;
    }
    return ReadBookRecords(b, count, space, buffers);
}

}  // namespace qengine::workbook
