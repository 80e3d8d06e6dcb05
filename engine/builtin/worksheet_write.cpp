// Writing .WK1 files: a fixed header, one worksheet row per record, and the
// end record with the header's row count patched in at close.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../core/engine_internal.h"
#include "byte_order.h"
#include "expr_types.h"
#include "field_names_dialog.h"
#include "platform/win_files.h"
#include "qengine.h"
#include "text_table.h"
#include "vlmrexpr.h"
#include "worksheet.h"

namespace qengine::worksheet {
namespace {

constexpr uint8_t kPlainFormat = 0xFF, kDateFormat = 0xF9, kTimeFormat = 0xFB;
constexpr uint8_t kLabelPrefix = 0x27;
constexpr uint16_t kBlankCell = 12;
constexpr uint32_t kLongestLabel = 239;
// Rows are numbered from 0, so the last usable one is row 8191. A row of field names counts
// towards the limit.
constexpr int32_t kRowLimit = 8192;
// The sum of what WorksheetHeader writes before it: record 0 takes 4 + 2 bytes, the head of record
// 6 takes 4, and the last row lies 6 bytes into that payload, so 6 + 4 + 6 = 16. A record added or
// resized ahead of it shifts this offset and the next one.
constexpr uint32_t kLastRowOffset = 16;     // last row of the range record
// The range record ends at byte 18 and the head of record 150 takes 4 more, which puts the first
// column entry at 22.
constexpr uint32_t kColumnEntriesOffset = 22;


class Header {
public:
    // Type and payload length go out as 16-bit words, low byte first, and the payload follows:
    // Record(0, {0x06, 0x04}) gives 00 00 02 00 06 04. The length is cut to 16 bits, so a payload
    // must stay below 65536 bytes.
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

// k times the empty range FF FF 00 00, then `tail` bytes.
std::vector<uint8_t> Ranges(int k, std::vector<uint8_t> head = {}, std::vector<uint8_t> tail = {}) {
    // The head bytes stay in front of the ranges: record 24 has its zero byte before six ranges
    // and record 25 has it after them, 25 bytes in both cases.
    for (int i = 0; i < k; ++i) head.insert(head.end(), {0xFF, 0xFF, 0x00, 0x00});
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

std::vector<uint8_t> Repeat(size_t n, uint8_t b) { return std::vector<uint8_t>(n, b); }

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

// The header of a new .WK1 file of n columns.
std::vector<uint8_t> WorksheetHeader(uint32_t n) {
    // n must be at least 1, because n - 1 is stored as the last column; Create refuses smaller
    // counts.
    Header h;
    h.Record(0, {0x06, 0x04});
    std::vector<uint8_t> range(8, 0);
    bytes::Put16(range.data() + 4, static_cast<uint16_t>(n - 1));
    // The last row is not known yet, and Close writes the real one over this value.
    bytes::Put16(range.data() + 6, 0xFFFF);
    h.Record(6, range);
    // Six zero bytes per column reserve the room that Close fills in place, so that nothing behind
    // them has to move.
    h.Record(150, std::vector<uint8_t>(6 * n, 0));
    h.Record(47, {0x01});
    h.Record(2, {0xFF});
    h.Record(3, {0x00});
    h.Record(4, {0x00});
    h.Record(5, {0xFF});
    h.Record(7, Join({Repeat(4, 0), {0x71, 0x00, 0x09, 0x00, 0x08, 0x00, 0x14}, Repeat(13, 0),
                      {0x04, 0x00, 0x04, 0x00, 0x48, 0x00, 0x00, 0x00}}));
    h.Record(100, Repeat(32, 0));
    h.Record(24, Ranges(6, {0x00}));
    h.Record(25, Ranges(6, {}, {0x00}));
    h.Record(26, Ranges(2));
    h.Record(48, {0x00});
    h.Record(28, Ranges(2));
    h.Record(27, Ranges(2));
    h.Record(29, Ranges(2, {}, {0x00}));
    h.Record(35, Ranges(2, {}, {0x00}));
    h.Record(103, Ranges(6, {}, {0x00}));
    h.Record(105, Ranges(10));
    h.Record(32, Ranges(4));
    h.Record(102, Ranges(4));
    h.Record(36, {0x00});
    h.Record(37, Repeat(242, 0));
    h.Record(38, Repeat(242, 0));
    // The doubled backslash stores the characters \027 as text and not as one control byte. With
    // the zero and the 28 spaces, the 11 characters make a payload of 40 bytes.
    const std::string setup = "\\027(s0p10H";
    h.Record(39, Join({std::vector<uint8_t>(setup.begin(), setup.end()), {0x00}, Repeat(28, 0x20)}));
    h.Record(40, {0x04, 0x00, 0x84, 0x00, 0x3C, 0x00, 0x00, 0x00, 0x00, 0x00});
    h.Record(41, {0x27});
    h.Record(42, Ranges(4));
    h.Record(45, Join({Repeat(104, 0xFF), {0x04, 0x00, 0x00}, Repeat(6, 0x03), Repeat(320, 0),
                       {0x71, 0x71, 0x01, 0x00, 0x00, 0x00}}));
    return h.bytes();
}

namespace {

// The five bytes that start every cell payload here: format at 0, column at 1, row at 3. The
// callers append the value from byte 5 on.
std::vector<uint8_t> CellHead(uint8_t format, uint16_t column, uint16_t row) {
    std::vector<uint8_t> v(5);
    v[0] = format;
    bytes::Put16(v.data() + 1, column);
    bytes::Put16(v.data() + 3, row);
    return v;
}

// Dates and times come through here too, as serial numbers; only the format byte sets them apart
// from plain numbers. The payload is 5 + 8 = 13 bytes.
int WriteNumber(HANDLE file, uint8_t format, uint16_t column, uint16_t row, double value) {
    std::vector<uint8_t> v = CellHead(format, column, row);
    v.resize(13);
    std::memcpy(v.data() + 5, &value, 8);
    return sheet::WriteRecord(file, 14, v.data(), static_cast<uint16_t>(v.size()));
}

// The text is cut to 239 bytes before its conversion by TextFromAnsi. The zero byte at the end is
// part of the payload and is counted in its length.
int WriteLabel(HANDLE file, uint16_t column, uint16_t row, const std::string& text) {
    const std::string kept = TextFromAnsi(text.substr(0, kLongestLabel));
    std::vector<uint8_t> v = CellHead(kPlainFormat, column, row);
    v.push_back(kLabelPrefix);
    v.insert(v.end(), kept.begin(), kept.end());
    v.push_back(0);
    return sheet::WriteRecord(file, 15, v.data(), static_cast<uint16_t>(v.size()));
}

std::string BooleanText(bool yes) {
    const auto* settings = static_cast<const ExpressionSettingsRecord*>(Engine().exprSettings);
    if (!settings) return yes ? "Yes" : "No";
    const char* text = yes ? settings->yesText : settings->noText;
    return std::string(text, strnlen(text, sizeof settings->yesText));
}

// Booleans have no cell kind of their own and are written as labels. A type not listed writes
// nothing and still returns success.
int WriteCell(HANDLE file, uint16_t column, uint16_t row, const sheet::CellValue& v) {
    switch (v.type) {
        case kValueNumber: return WriteNumber(file, kPlainFormat, column, row, v.number);
        case kValueDate: return WriteNumber(file, kDateFormat, column, row, SerialFromDay(v.word));
        case kValueTime: return WriteNumber(file, kTimeFormat, column, row, sheet::SerialFromHundredths(v.word));
        case kValueText: return WriteLabel(file, column, row, v.text);
        case kValueBoolean: return WriteLabel(file, column, row, BooleanText(v.flag != 0));
        default: return 0;
    }
}

std::string WorksheetTableName(const char* name) {
    std::string table = name;
    const size_t slash = table.find_last_of("/\\");
    const size_t dot = table.find_last_of('.');
    // Only a dot behind the last slash starts an extension: data.v2/sales becomes
    // data.v2/sales.WK1, while data.v2/sales.txt loses its .txt first.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) table.erase(dot);
    return table + ".WK1";
}

}  // namespace

// Makes the file, writes its header and, if the settings ask for it, a first row of field names.
// The caller's handle variable is set only when all of this has succeeded.
int Create(SlotWord, const char* name, SlotWord fieldCount, const FieldDescriptor* fields, TableHandle** handleVar,
           SlotWord*, HMODULE) {
    if (!name || !handleVar || fieldCount <= 0 || !fields) return kEngineBadArgument;
    const uint32_t n = static_cast<uint32_t>(fieldCount);
    FieldDescriptor* copy = nullptr;
    // Refused types are found before the file exists, so that nothing is left behind.
    if (!sheet::CopyCreationFields(fields, n, &copy)) return sheet::kTypeRefused;
    if (!copy) return kEngineOutOfMemory;
    WorksheetHandle* w = NewSheet(WorksheetTableName(name).c_str());
    if (!w) {
        dfreeGFixed(copy);
        return kEngineOutOfMemory;
    }
    // From here on the field copy belongs to the sheet, so the later failure paths release the
    // sheet alone.
    w->head.fields = copy;
    w->head.fieldCount = n;
    if (const int r = text::CreateNew(name, &w->file)) {
        FreeSheet(w);
        return r;
    }
    // Kept apart from the table name, which always ends in .WK1, because the file is created under
    // the name as given and Delete needs that one.
    w->createdFile = name;
    w->forWriting = true;
    w->format = 2;
    // currentRow is the last row written, and -1 means none. Insert adds one first, so records
    // start at row 0, or at row 1 below a row of names.
    w->currentRow = -1;
    const std::vector<uint8_t> header = WorksheetHeader(n);
    int r = sheet::WriteBytes(w->file, header.data(), static_cast<uint32_t>(header.size()));
    uint32_t namesRow = 0;
    if (r == 0) r = sheet::NamesRowForCreate(&namesRow);
    if (r == 0 && namesRow) {
        w->namesRow = true;
        w->currentRow = 0;
        for (uint32_t i = 0; i < n && r == 0; ++i) r = WriteLabel(w->file, static_cast<uint16_t>(i), 0, copy[i].name);
    }
    if (r != 0) {
        FreeSheet(w);
        return r;
    }
    w->head.recordIdSize = 0;
    w->head.recordSize = DataBuffRecSize(&w->head);
    *handleVar = &w->head;
    return 0;
}

int Insert(TableHandle* h, RecordBuffer* record, SlotWord) {
    WorksheetHandle* w = AsSheet(h);
    if (!w || !record) return kEngineBadArgument;
    if (!w->forWriting) return kEngineNotSupported;
    const int32_t row = w->currentRow + 1;
    // Checked before currentRow moves, so a refused record leaves the last row that Close will
    // store unchanged.
    if (row + 1 > kRowLimit) return sheet::kTooManyRows;
    w->currentRow = row;
    bool written = false;
    for (uint32_t i = 0; i < w->head.fieldCount; ++i) {
        sheet::CellValue v;
        // A field without a value gets no cell at all; its column is simply absent from this row.
        if (!sheet::ValueOfField(w->head.fields[i], record, &v)) continue;
        if (const int r = WriteCell(w->file, static_cast<uint16_t>(i), static_cast<uint16_t>(row), v)) return r;
        written = true;
    }
    // A record without any value is a blank cell in its first column, so
    // that the row is read back as a record and not passed over.
    if (!written) {
        const std::vector<uint8_t> blank = CellHead(kPlainFormat, 0, static_cast<uint16_t>(row));
        return sheet::WriteRecord(w->file, kBlankCell, blank.data(), static_cast<uint16_t>(blank.size()));
    }
    return 0;
}

// Finishes a written file and frees the handle in every case, even when a write fails, so the
// handle must not be used again. The first error stops the remaining writes and is returned.
int Close(TableHandle* h) {
    WorksheetHandle* w = AsSheet(h);
    if (!w) return kEngineBadArgument;
    int r = 0;
    if (w->forWriting) {
        // The end record has to follow the last cell, so it is written before the two patches at
        // fixed offsets near the start of the file.
        r = sheet::WriteRecord(w->file, 1, nullptr, 0);
        // An empty sheet still names row 0 as its last row.
        const uint16_t lastRow = static_cast<uint16_t>(std::max(w->currentRow, 0));
        uint8_t word[2];
        bytes::Put16(word, lastRow);
        if (r == 0) r = sheet::WriteAt(w->file, kLastRowOffset, word, 2);
        // Each entry holds the column at byte 0, a first row left at zero at byte 2 and the last
        // row at byte 4. For column 2 these are bytes 12, 14 and 16 of the block.
        std::vector<uint8_t> entries(6 * w->head.fieldCount);
        for (uint32_t i = 0; i < w->head.fieldCount; ++i) {
            bytes::Put16(entries.data() + 6 * i, static_cast<uint16_t>(i));
            bytes::Put16(entries.data() + 6 * i + 4, lastRow);
        }
        if (r == 0) r = sheet::WriteAt(w->file, kColumnEntriesOffset, entries.data(), static_cast<uint32_t>(entries.size()));
    }
    FieldNames().fresh = 0;
    FreeSheet(w);
    return r;
}

int Delete(TableHandle* h) {
    WorksheetHandle* w = AsSheet(h);
    if (!w) return kEngineBadArgument;
    // A created table removes the file it made, never another file of the
    // table's .WK1 name.
    const std::string name = w->forWriting ? w->createdFile : std::string(w->head.tableName);
    // The name was copied into a string of its own above, because FreeSheet releases the handle
    // that holds it.
    FreeSheet(w);
    text::DeleteQuietly(name.c_str());
    return 0;
}

int Alter(TableHandle** handleVar, SlotWord count, const FieldDescriptor* fields) {
    if (!handleVar || !*handleVar) return kEngineBadArgument;
    return sheet::AlterFields(*handleVar, count, fields);
}

}  // namespace qengine::worksheet
