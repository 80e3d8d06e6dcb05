/*
 * Moves sheet data between length-framed records and the engine's record buffers. While a sheet is
 * scanned, FieldList gathers names and types by column, and Describe turns the result into
 * descriptors whose nativePosition is the column. ReadRows then pulls cells through the caller's
 * callbacks, matches them to descriptors by that column and stores them with StoreCell, seeking
 * the RecordReader back when a row ends. For writing, ValueOfField takes values out of a record
 * and the write helpers frame bytes the way RecordReader::Next expects them.
 */
#include "sheet_common.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "../core/record_buffer_layout.h"
#include "expr_types.h"
#include "field_names_dialog.h"
#include "platform/win_files.h"
#include "qengine.h"
#include "vlmrexpr.h"

namespace qengine::sheet {
namespace {

constexpr double kHundredthsPerDay = 8640000.0;
constexpr uint32_t kFieldGrowth = 10;

// Moves the time bit to the lowest place, so a split time field sorts right behind its date field:
// column 3 gives 6, its time half 0x8003 gives 7, column 4 gives 8.
uint32_t SortKey(uint32_t column) { return ((column & ~kTimeHalf) << 1) | ((column & kTimeHalf) ? 1 : 0); }

}  // namespace

bool RecordReader::Seek(uint32_t offset) {
    if (memory_) {
        // An offset equal to the size is accepted; Next then reports the end of the data.
        if (offset > size_) return false;
    } else if (SetFilePointer(file_, static_cast<LONG>(offset), nullptr, FILE_BEGIN) != offset) {
        return false;
    }
    position_ = offset;
    return true;
}

bool RecordReader::Read(void* out, uint32_t count) {
    // A record without payload succeeds here without touching the source, even if the empty
    // vector's data pointer is null.
    if (count == 0) return true;
    if (memory_) {
        // Compared by subtraction because position_ never passes size_, whereas position_ + count
        // could wrap around.
        if (size_ - position_ < count) return false;
        std::memcpy(out, memory_ + position_, count);
    } else {
        DWORD got = 0;
        if (!ReadFile(file_, out, count, &got, nullptr) || got != count) return false;
    }
    position_ += count;
    return true;
}

int RecordReader::Next(SheetRecord* record) {
    record->offset = position_;
    uint8_t header[4];
    if (memory_) {
        if (position_ == size_) return 0;
        if (!Read(header, 4)) return kReadFailed;
    } else {
        // The header is read directly because Read treats every short count as a failure, while
        // zero bytes at this point mean a regular end.
        DWORD got = 0;
        if (!ReadFile(file_, header, 4, &got, nullptr)) return kReadFailed;
        if (got == 0) return 0;
        if (got != 4) return kReadFailed;
        position_ += 4;
    }
    // Both header words are little-endian: bytes 04 02 08 00 give type 0x0204 and length 8, so the
    // next record starts 12 bytes further on.
    record->type = static_cast<uint16_t>(header[0] | header[1] << 8);
    const uint32_t length = header[2] | header[3] << 8;
    record->payload.resize(length);
    return Read(record->payload.data(), length) ? 1 : kReadFailed;
}

SheetField* FieldList::Find(uint32_t column) {
    for (SheetField& f : fields)
        if (f.column == column) return &f;
    return nullptr;
}

// Name and type may arrive in separate calls; the first non-empty name and the first type win. The
// returned pointer goes into the vector, so a later call that inserts a field can invalidate it.
SheetField* FieldList::Register(uint32_t column, uint32_t type, const char* name, uint32_t textLength,
                                const std::string& defaultName) {
    SheetField* f = Find(column);
    if (!f) {
        // Under a names row a new column needs a name, but a column already listed can still
        // receive its type without one.
        if (namedOnly && !name) return nullptr;
        if (fields.size() == fields.capacity()) fields.reserve(fields.size() + kFieldGrowth);
        const auto at = std::find_if(fields.begin(), fields.end(),
                                     [&](const SheetField& g) { return SortKey(g.column) > SortKey(column); });
        f = &*fields.insert(at, SheetField{column, kNoType, 0, 0, std::string()});
    }
    if (f->type == kNoType) {
        if (f->name.empty()) f->name = name ? std::string(name).substr(0, kNameLength) : defaultName;
        if (type == kNoType) return f;
        f->type = type;
        f->decimals = 0;
        switch (type) {
            case kValueNumber: f->length = 0; f->decimals = kAnyDecimals; break;
            case kValueText: f->length = textLength; textSeen = true; break;
            case kValueDate: case kValueTime: f->length = 8; break;
            case kValueBoolean: f->length = 1; break;
            default: break;
        }
        // Reached once per field, since its type is no longer kNoType afterwards. The time field
        // added by SplitDateTime is not counted.
        ++typed;
    } else if (f->type == kValueText && type == kValueText) {
        // Text widens to the longest value met: lengths 5, 12 and 7 leave 12. Other later types
        // change nothing.
        f->length = std::max(f->length, textLength);
    }
    return f;
}

void FieldList::SplitDateTime(SheetField* dateField) {
    // The column is copied first because the insert below may move the fields; the caller's
    // dateField must not be used after this method.
    const uint32_t column = dateField->column;
    // 27 characters plus the five of "_date" or "_time" make exactly kNameLength, 32.
    const std::string base = dateField->name.substr(0, 27);
    dateField->type = kValueDate;
    dateField->length = 8;
    dateField->decimals = 0;
    dateField->name = base + "_date";
    const auto at = std::find_if(fields.begin(), fields.end(), [&](const SheetField& g) { return g.column == column; });
    SheetField time{column | kTimeHalf, kValueTime, 8, 0, base + "_time"};
    fields.insert(at + 1, time);
}

bool FieldList::DropUntyped() {
    fields.erase(std::remove_if(fields.begin(), fields.end(), [](const SheetField& f) { return f.type == kNoType; }),
                 fields.end());
    return !fields.empty();
}

FieldDescriptor* FieldList::Describe() const {
    // At least one descriptor is allocated, so null means short memory and not an empty list.
    const size_t n = std::max<size_t>(fields.size(), 1);
    auto* out = static_cast<FieldDescriptor*>(dallocGFixed(static_cast<uint32_t>(n * sizeof(FieldDescriptor))));
    if (!out) return nullptr;
    for (size_t i = 0; i < fields.size(); ++i) {
        FieldDescriptor& d = out[i];
        d.valueType = fields[i].type;
        d.declaredLength = fields[i].length;
        d.decimals = fields[i].decimals;
        std::snprintf(d.name, sizeof d.name, "%s", fields[i].name.c_str());
        d.nativePosition = fields[i].column;
        d.valueSlot = static_cast<uint32_t>(i);
    }
    return out;
}

std::string ColumnLetters(uint32_t column) {
    std::string letters;
    // Counting from 1 suits a notation without a zero digit. Column 27 becomes n = 28: the first
    // pass gives B and n = 1, the second puts A in front, making AB.
    uint32_t n = column + 1;
    while (n > 0) {
        letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
        n = (n - 1) / 26;
    }
    return letters;
}

uint32_t DayFromSerial(double serial) {
    const double day = std::floor(serial) + kDayOfSerialZero;
    // Days outside 1 to 4e9 become 0, which also keeps the conversion to 32 bits in range. Serial
    // 1.75 gives 693595.
    return day < 1 ? 0 : day > 4e9 ? 0 : static_cast<uint32_t>(day);
}

uint32_t HundredthsFromSerial(double serial) {
    // Taking the floor keeps the fraction positive for negative serials too: -0.25 counts as 0.75
    // of a day, or 6480000 hundredths.
    const double fraction = serial - std::floor(serial);
    return static_cast<uint32_t>(std::floor(fraction * kHundredthsPerDay + 0.5));
}

// The subtraction is done in double, so days before serial 0 come out negative instead of
// wrapping.
double SerialFromDay(uint32_t day) { return static_cast<double>(day) - kDayOfSerialZero; }

double SerialFromHundredths(uint32_t hundredths) { return hundredths * (1.0 / kHundredthsPerDay); }

int StoreCell(const FieldDescriptor& f, const CellValue& v, RecordBuffer* record, uint32_t capacity) {
    if (v.type == kNoType) return 0;
    const void* source = nullptr;
    switch (v.type) {
        case kValueNumber: source = &v.number; break;
        case kValueText: source = v.text.c_str(); break;
        case kValueBoolean: source = &v.flag; break;
        default: source = &v.word; break;
    }
    const ConversionTarget target{f.valueType, f.declaredLength, f.decimals};
    // The buffer must fit the larger of the longest text and the field's own converted size.
    std::vector<char> value(std::max<uint32_t>(kLongestText + 3, XFieldSize(&f) + 1));
    int error = 0;
    ConvertVal(v.type, 0, source, &target, &error, value.data());
    // A value that cannot be converted is no error for the caller: the field stays absent and the
    // row goes on.
    if (error) return 0;
    if (DataBuffSetValue(&f, record, capacity, value.data()) != 0) return kRecordSpace;
    return 0;
}

int ReadRows(const TableHandle& head, const RowCursor& at, const NextCellsFn& next, const CellValueFn& valueOf,
             int32_t* count, SlotWord space, RecordBuffer* buffers) {
    const int32_t wanted = *count;
    int32_t delivered = 0;
    auto* out = reinterpret_cast<uint8_t*>(buffers);
    uint64_t left = static_cast<uint64_t>(space);
    std::vector<SheetCell> cells;
    // Asks for a full recordSize of free space before each row, although a finished record may use
    // less.
    while (delivered < wanted && !*at.endSeen && left >= head.recordSize) {
        auto* record = reinterpret_cast<RecordBuffer*>(out);
        DataBuffInit(head.fieldCount, 0, record);
        *at.currentRow = -1;
        bool stored = false, rowEnded = false;
        while (!rowEnded) {
            uint32_t start = 0;
            const int got = next(&cells, &start);
            // An error leaves *count as the caller passed it, even if rows were already placed in
            // the buffers.
            if (got < 0) return got;
            if (got == 0) {
                *at.endSeen = true;
                break;
            }
            for (const SheetCell& c : cells) {
                // Rows above firstRow are skipped before they can become the current row.
                if (c.row < at.firstRow) continue;
                if (*at.currentRow < 0) *at.currentRow = static_cast<int32_t>(c.row);
                if (static_cast<int32_t>(c.row) != *at.currentRow) {
                    // The cell belongs to the next row, so its whole record is read again by the
                    // next pass. This relies on the cells of one record sharing one row; otherwise
                    // the reread would begin with the old row again.
                    if (!at.reader->Seek(start)) return kReadFailed;
                    rowEnded = true;
                    break;
                }
                for (uint32_t i = 0; i < head.fieldCount; ++i) {
                    const FieldDescriptor& f = head.fields[i];
                    // A cell can feed two fields, the date and its time half, so the loop goes on
                    // after a match and valueOf is told which field it serves.
                    const bool timeHalf = f.nativePosition == (c.column | kTimeHalf);
                    if (f.nativePosition != c.column && !timeHalf) continue;
                    // A blank cell keeps its row: a record written with no value at
                    // all is a blank cell in its file, and other readers show the row.
                    if (c.blank) {
                        stored = true;
                        continue;
                    }
                    if (const int e = StoreCell(f, valueOf(c, f), record, static_cast<uint32_t>(left))) return e;
                    // StoreCell also returns 0 when nothing was stored, so the record itself is
                    // asked whether a value arrived.
                    if (DataBuffGetValuePtr(&f, record)) stored = true;
                }
            }
        }
        // The buffer position has not moved, so the next row reuses this space and the empty one
        // is not counted.
        if (!stored) continue;
        // Records are packed by the bytes they use, so a caller steps through them by used size
        // and not by a fixed stride.
        const uint32_t used = BufferUsed(out);
        out += used;
        left -= used;
        ++delivered;
    }
    *count = delivered;
    return 0;
}

int WriteBytes(HANDLE file, const void* bytes, uint32_t count) {
    DWORD written = 0;
    return count == 0 || (WriteFile(file, bytes, count, &written, nullptr) && written == count) ? 0 : kWriteFailed;
}

int WriteRecord(HANDLE file, uint16_t type, const void* payload, uint16_t length) {
    // Header and payload go out in a single write; type 0x0204 with length 8 starts with bytes 04
    // 02 08 00.
    std::vector<uint8_t> bytes(4 + length);
    bytes[0] = static_cast<uint8_t>(type);
    bytes[1] = static_cast<uint8_t>(type >> 8);
    bytes[2] = static_cast<uint8_t>(length);
    bytes[3] = static_cast<uint8_t>(length >> 8);
    if (length) std::memcpy(bytes.data() + 4, payload, length);
    return WriteBytes(file, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

int WriteAt(HANDLE file, uint32_t offset, const void* bytes, uint32_t count) {
    // The old position is restored even after a failed write, so records appended later continue
    // where they left off.
    const DWORD back = SetFilePointer(file, 0, nullptr, FILE_CURRENT);
    if (SetFilePointer(file, static_cast<LONG>(offset), nullptr, FILE_BEGIN) != offset) return kWriteFailed;
    const int r = WriteBytes(file, bytes, count);
    SetFilePointer(file, static_cast<LONG>(back), nullptr, FILE_BEGIN);
    return r;
}

bool ValueOfField(const FieldDescriptor& f, RecordBuffer* record, CellValue* out) {
    *out = CellValue{};
    const void* value = DataBuffGetValuePtr(&f, record);
    if (!value) return false;
    switch (f.valueType) {
        case kValueNumber: std::memcpy(&out->number, value, 8); break;
        case kValueText: case kValueMemo: {
            const char* text = static_cast<const char*>(value);
            // The scan for the terminator stops at 65535 characters. Memo is handed on as text, so
            // callers see one text type.
            out->text.assign(text, strnlen(text, 65535));
            out->type = kValueText;
            return true;
        }
        case kValueBoolean: std::memcpy(&out->flag, value, 2); break;
        case kValueDate: case kValueTime: std::memcpy(&out->word, value, 4); break;
        default: return false;
    }
    out->type = f.valueType;
    return true;
}

bool CopyCreationFields(const FieldDescriptor* fields, uint32_t count, FieldDescriptor** out) {
    *out = nullptr;
    // All types are checked before anything is allocated. A false return means a refused type,
    // while true with a null *out means short memory, so the caller has to test both.
    for (uint32_t i = 0; i < count; ++i)
        if (fields[i].valueType > kValueBoolean) return false;
    auto* copy = static_cast<FieldDescriptor*>(
        dallocGFixed(static_cast<uint32_t>(std::max<uint32_t>(count, 1) * sizeof(FieldDescriptor))));
    if (!copy) return true;
    for (uint32_t i = 0; i < count; ++i) {
        copy[i] = fields[i];
        if (copy[i].valueType == kValueMemo) {
            copy[i].valueType = kValueText;
            copy[i].declaredLength = kLongestText;
            copy[i].decimals = 0;
        }
        // Columns are renumbered by order, whatever positions the caller's descriptors carried.
        copy[i].nativePosition = i;
        copy[i].valueSlot = i;
    }
    *out = copy;
    return true;
}

int AlterFields(TableHandle* head, SlotWord count, const FieldDescriptor* wanted) {
    constexpr uint32_t kUnchanged = 0xFFFFFFFFu;
    constexpr int kNoSuchColumn = -1027;
    if (!head || count < 0 || (count > 0 && !wanted)) return kEngineBadArgument;
    int result = 0;
    // An entry that fails does not stop the rest, and the last failure is the one returned: an
    // unknown column followed by a memo gives kTypeRefused, the reverse order -1027.
    for (SlotWord i = 0; i < count; ++i) {
        const FieldDescriptor& w = wanted[i];
        if (w.valueType == kUnchanged || w.nativePosition == kUnchanged) continue;
        FieldDescriptor* f = nullptr;
        for (uint32_t k = 0; k < head->fieldCount && !f; ++k)
            if (head->fields[k].nativePosition == w.nativePosition) f = &head->fields[k];
        if (!f) {
            result = kNoSuchColumn;
            continue;
        }
        if (w.valueType > kValueBoolean || w.valueType == kValueMemo) {
            // A refused type still changes the field, to text of 255.
            f->valueType = kValueText;
            f->declaredLength = kLongestText;
            f->decimals = 0;
            result = kTypeRefused;
        } else if (w.valueType == kValueNumber) {
            f->valueType = kValueNumber;
            f->declaredLength = 0;
            f->decimals = kAnyDecimals;
        } else {
            f->valueType = w.valueType;
            f->declaredLength = w.declaredLength;
            f->decimals = w.decimals;
        }
    }
    for (uint32_t i = 0; i < head->fieldCount; ++i) head->fields[i].valueSlot = i;
    head->recordIdSize = 0;
    // Types and lengths may have changed above, so the record size that ReadRows checks against is
    // computed again.
    head->recordSize = DataBuffRecSize(head);
    return result;
}

int NamesRowForCreate(uint32_t* namesRow) {
    FieldNamesAnswer& answer = FieldNames();
    if (answer.fresh) {
        // The answer serves one creation only; without a new fresh answer the next one asks the
        // user.
        answer.fresh = 0;
        *namesRow = answer.firstRowNames;
        return 0;
    }
    return AskFieldNames(namesRow);
}

}  // namespace qengine::sheet
