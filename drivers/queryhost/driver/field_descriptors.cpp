/*
 * Turns column definitions into engine field descriptors and moves result rows through them into
 * record buffers. DescribeResult and DescribeForm build the list, split a timestamp column into a
 * date field followed by a time field, and number the fields at the end. ConvertRow depends on
 * that layout: it walks cells and descriptors side by side and pairs them by the cell type kept in
 * driverWord2, so descriptors must reach it in the order they were built.
 */
#include "field_descriptors.h"

#include <cstdlib>
#include <cstring>

#include "LQKLD_ids.h"
#include "expr_types.h"
#include "lqkld_driver.h"
#include "qengine.h"
#include "vlmrexpr.h"

namespace lqkld_driver {
namespace {

using namespace lqkld;

// Stands in the decimals member for decimal and float numbers, variable-length text and the date
// half of a timestamp; the other kinds get 0 there.
constexpr uint32_t kCarriesMore = 0xFFFF;

// The scale goes to driverWord1 and the host cell type to driverWord2, where ConvertRow looks for
// it. Positions stay 0 until Number runs.
FieldDescriptor Descriptor(uint32_t valueType, uint32_t length, uint32_t word8, const std::string& name,
                           uint32_t hostType, uint32_t scale) {
    FieldDescriptor f{};
    f.valueType = valueType;
    f.declaredLength = length;
    f.decimals = word8;
    // The descriptor starts zeroed and its last byte is never written, so a long name is cut but
    // still ends in NUL.
    std::strncpy(f.name, name.c_str(), sizeof f.name - 1);
    f.driverWord1 = scale;
    f.driverWord2 = hostType;
    return f;
}

// Both halves carry kCellTimestamp and must stay neighbours, date first, because ConvertRow writes
// the time through the descriptor after the date.
void AddTimeStamp(std::vector<FieldDescriptor>& fields, const std::string& name, uint32_t length) {
    fields.push_back(Descriptor(kValueDate, length, kCarriesMore, name, kCellTimestamp, 0));
    std::string timeName = name + OwnString(IDS_KLD_TIME_SUFFIX, 20);
    // The cut comes after the suffix is added: an 18-character column name keeps only the first
    // two characters of the suffix.
    if (timeName.size() > 20) timeName.resize(20);
    fields.push_back(Descriptor(kValueTime, 8, 0, timeName, kCellTimestamp, 0));
}

// Must run on the complete list, so that time halves count too: a timestamp followed by an integer
// column gives 0, 1 and 2.
void Number(std::vector<FieldDescriptor>& fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
        fields[i].nativePosition = static_cast<uint32_t>(i);
        fields[i].valueSlot = static_cast<uint32_t>(i);
    }
}

// A date text "yyyy-mm-dd", a time text "hh.mm.ss" (or with colons).
bool Digits(const std::string& t, size_t at, size_t n, int& value) {
    // Lets callers ask for positions beyond the end of a short text and simply get false.
    if (t.size() < at + n) return false;
    value = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        value = value * 10 + (t[i] - '0');
    }
    return true;
}

// Reads digits at offsets 0, 5 and 8 without looking at the separators. Digits that toDate turns
// into 0 are refused outright; only text of another shape goes on to atodate.
bool DateOf(const std::string& text, uint32_t& day) {
    int y = 0, m = 0, d = 0;
    if (Digits(text, 0, 4, y) && Digits(text, 5, 2, m) && Digits(text, 8, 2, d)) {
        day = toDate(y, m, d);
        return day != 0;
    }
    int error = 0;
    day = atodate(text.c_str(), &error);
    return error == 0;
}

bool TimeOf(const std::string& text, size_t at, uint32_t& hundredths) {
    int h = 0, m = 0, s = 0;
    if (Digits(text, at, 2, h) && Digits(text, at + 3, 2, m) && Digits(text, at + 6, 2, s)) {
        // Hundredths of a second since midnight: "13.45.30" gives 4,680,000 + 270,000 + 3,000 =
        // 4,953,000.
        hundredths = static_cast<uint32_t>(h * 360000 + m * 6000 + s * 100);
        return true;
    }
    int error = 0;
    // The smaller of the two offsets keeps the pointer inside the text, or on its NUL when the
    // text is shorter than the offset.
    hundredths = atotime(text.c_str() + std::min(at, text.size()), &error);
    return error == 0;
}

int Store(const FieldDescriptor& field, void* buffer, uint32_t size, const void* value) {
    return DataBuffSetValue(&field, static_cast<RecordBuffer*>(buffer), size, value) != 0 ? kErrBufferSmall : kOk;
}

}  // namespace

int DescribeResult(const AKccIxfResultConstructor* result, std::vector<FieldDescriptor>& fields) {
    fields.clear();
    if (!result || !result->Valid()) return kErrKeyNotFound;
    if (result->ColumnCount() == 0) return kErrNoColumns;
    for (size_t n = 1; n <= result->ColumnCount(); ++n) {
        const AKccIxfColumn& column = result->Column(n);
        const LqkldCellDefinition cell = result->CellDefinition(n);
        // Numbers take the column's cell width when it is positive, else the cell length; text,
        // dates and times use the cell length directly.
        const uint32_t display = static_cast<uint32_t>(column.cellWidth > 0 ? column.cellWidth : cell.length);
        switch (column.cellType) {
        case kCellChar:
        case kCellGraphic: fields.push_back(Descriptor(kValueText, cell.length, 0, column.name, column.cellType, 0)); break;
        case kCellDate: fields.push_back(Descriptor(kValueDate, cell.length, 0, column.name, column.cellType, 0)); break;
        case kCellDecimal:
            fields.push_back(Descriptor(kValueNumber, display, kCarriesMore, column.name, column.cellType, cell.scale));
            break;
        case kCellFloat8:
            fields.push_back(Descriptor(kValueNumber, display, kCarriesMore, column.name, column.cellType, 0));
            break;
        case kCellInteger:
        case kCellSmallint: fields.push_back(Descriptor(kValueNumber, display, 0, column.name, column.cellType, 0)); break;
        case kCellTime: fields.push_back(Descriptor(kValueTime, cell.length, 0, column.name, column.cellType, 0)); break;
        case kCellTimestamp: AddTimeStamp(fields, column.name, cell.length); break;
        case kCellVarchar:
        case kCellVargraphic:
            fields.push_back(Descriptor(kValueText, cell.length, kCarriesMore, column.name, column.cellType, 0));
            break;
        default: break;  // long texts and 4-byte floats are not read
        }
    }
    if (fields.empty()) return kErrNoColumns;
    Number(fields);
    return kOk;
}

int DescribeForm(const std::vector<kldform::FormColumn>& columns, std::vector<FieldDescriptor>& fields) {
    fields.clear();
    for (const auto& c : columns) {
        // A negative width becomes 0, since the cast alone would make it a huge unsigned length.
        const uint32_t width = static_cast<uint32_t>(c.width > 0 ? c.width : 0);
        const std::string& name = c.heading.Text();
        switch (c.dataType) {
        case kldform::kFormUnknown: break;
        case kldform::kFormNumeric: fields.push_back(Descriptor(kValueNumber, width, 0, name, 0, 0)); break;
        case kldform::kFormChar:
        case kldform::kFormGraphic: fields.push_back(Descriptor(kValueText, width, 0, name, 0, 0)); break;
        case kldform::kFormDate: fields.push_back(Descriptor(kValueDate, width, 0, name, 0, 0)); break;
        case kldform::kFormTime: fields.push_back(Descriptor(kValueTime, width, 0, name, 0, 0)); break;
        case kldform::kFormTimestamp: AddTimeStamp(fields, name, width); break;
        default: return kErrBadFormType;
        }
    }
    if (fields.empty()) return kErrNoColumns;
    Number(fields);
    return kOk;
}

FieldDescriptor* FixedDescriptors(const std::vector<FieldDescriptor>& fields) {
    if (fields.empty()) return nullptr;
    // The block belongs to the caller and is independent of the vector it was copied from.
    auto* block = static_cast<FieldDescriptor*>(dallocGFixed(static_cast<uint32_t>(fields.size() * sizeof(FieldDescriptor))));
    if (block) std::memcpy(block, fields.data(), fields.size() * sizeof(FieldDescriptor));
    return block;
}

// Cells whose type does not match the next descriptor are passed over, which is how columns left
// out by DescribeResult are skipped. Null cells and dates or times that cannot be read store
// nothing.
int ConvertRow(const LqkldRow& row, const FieldDescriptor* fields, uint32_t count, uint32_t extraBytes,
               uint32_t size, void* buffer) {
    // Summed in 64 bits so that large counts cannot wrap: 3 fields with 10 extra bytes need 10 +
    // 12 + 9 = 31 bytes.
    if (static_cast<uint64_t>(extraBytes) + 4ull * count + 9 > size) return kErrBufferSmall;
    DataBuffInit(count, extraBytes, static_cast<RecordBuffer*>(buffer));
    size_t cell = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const FieldDescriptor& field = fields[i];
        while (cell < row.size() && row[cell].Type() != field.driverWord2) ++cell;
        if (cell >= row.size()) return kErrCellsNotTaken;
        const LqkldCellValue& value = row[cell++];
        const bool timeStamp = field.driverWord2 == kCellTimestamp && field.valueType == kValueDate;
        if (value.IsNull()) {
            if (timeStamp) ++i;  // no value for the time half either
            continue;
        }
        int r = kOk;
        switch (field.valueType) {
        case kValueNumber: {
            double number = 0;
            // Decimals arrive as text. In the C locale strtod stops at a comma, so "12,50" would
            // otherwise read as 12.
            if (value.Type() == kCellDecimal) {
                std::string text = value.Text();
                for (char& c : text)
                    if (c == ',') c = '.';
                number = std::strtod(text.c_str(), nullptr);
            } else {
                number = value.Number();
            }
            r = Store(field, buffer, size, &number);
            break;
        }
        case kValueText: r = Store(field, buffer, size, value.Text().c_str()); break;
        case kValueDate: {
            uint32_t day = 0;
            if (DateOf(value.Text(), day)) r = Store(field, buffer, size, &day);
            // Offset 11 passes the ten date characters and one separator. The time half is stepped
            // over even when its text cannot be read, because it has no cell of its own and the
            // loop would search for another timestamp.
            if (r == kOk && timeStamp && i + 1 < count) {
                uint32_t time = 0;
                if (TimeOf(value.Text(), 11, time)) r = Store(fields[i + 1], buffer, size, &time);
                ++i;
            }
            break;
        }
        case kValueTime: {
            uint32_t time = 0;
            if (TimeOf(value.Text(), 0, time)) r = Store(field, buffer, size, &time);
            break;
        }
        default: break;
        }
        if (r != kOk) return r;
    }
    return kOk;
}

}  // namespace lqkld_driver
