// The rules of the text layout dialogs, kept apart from the windows so that
// the import and export commands and the open dialogs reach them directly.
#include "text_file_layout.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app_services.h"
#include "app_state.h"
#include "VLMRES_ids.h"
#include "driver_interface.h"
#include "error_report.h"
#include "expr_types.h"
#include "measurements.h"
#include "message_box.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"

namespace files {
namespace {

constexpr uint32_t kNameChars = 32;
constexpr uint32_t kMemoWidth = 1024;
// Two defaults serve numbers without a width: 13 when FixedLayoutNormalise meets a zero in a
// stored layout, 10 when DefaultWidth derives the entry from a field record.
constexpr uint32_t kNumberWidth = 13;
constexpr uint32_t kDefaultNumberWidth = 10;
constexpr uint32_t kDateWidth = 10;
constexpr uint32_t kTimeWidth = 13;
// Inclusive bound of the loop in FileFillTextTypeList, which walks the type codes upward from 0.
constexpr uint32_t kLastListedType = kValueBoolean;

// The result points into the engine's own type table, so callers must not free it. It is null when
// there is no table or no entry matches, and both callers handle that.
const DataSourceTypeRecord* DelimitedTextType() {
    const app::EngineLink& engine = app::Engine();
    for (uint32_t i = 0; engine.types && i < engine.typeCount; ++i)
        if (engine.types[i].typeCode == kTypeCodeDelimitedText) return &engine.types[i];
    return nullptr;
}

// Only the low 16 bits of dataType select the case. Dates and times treat their constants as
// minimums, so a wider field keeps its own width.
uint32_t DefaultWidth(const FieldRecord& field) {
    const uint32_t type = field.dataType & 0xFFFF;
    switch (type) {
        case kValueDate: return std::max<uint32_t>(field.width, kDateWidth);
        case kValueTime: return std::max<uint32_t>(field.width, kTimeWidth);
        case kValueNumber:
            // Digits, decimals and one column for the point: width 8 with 2 decimals gives 11.
            // This test comes first, so the default of 10 applies only when there are no decimals.
            if (field.decimals > 0) return field.width + static_cast<uint32_t>(field.decimals) + 1;
            return field.width == 0 ? kDefaultNumberWidth : field.width;
        default: return field.width;
    }
}

}  // namespace

// Any character without a button of its own, 0 included, selects "other", and the box's text then
// has to carry it for DelimiterOfRadio to return it.
int DelimiterRadio(char delimiter) {
    switch (delimiter) {
        case ',': return kDelimiterComma;
        case ' ': return kDelimiterSpace;
        case '\t': return kDelimiterTab;
        case ';': return kDelimiterSemicolon;
        default: return kDelimiterOther;
    }
}

char DelimiterOfRadio(int radio, const char* otherText) {
    switch (radio) {
        case kDelimiterComma: return ',';
        case kDelimiterSpace: return ' ';
        case kDelimiterTab: return '\t';
        case kDelimiterSemicolon: return ';';
        default: return otherText ? otherText[0] : '\0';
    }
}

int FileFreeFixedFieldInfo(FixedLengthFieldRecord* entries) {
    FreeFixedLengthFieldInfo(entries);
    return 0;
}

// The caller owns the array and releases it with FileFreeFixedFieldInfo. Widths of 10, 13 and 5
// give the starts 1, 11 and 24.
FixedLengthFieldRecord* FileFixedLayoutFromFields(uint32_t n, const FieldRecord* fields) {
    FixedLengthFieldRecord* entries = AllocFixedLengthFieldInfo(n);
    if (!entries) return nullptr;
    uint16_t start = 1;  // the next start is kept in 16 bits
    for (uint32_t i = 0; i < n; ++i) {
        FixedLengthFieldRecord& e = entries[i];
        std::snprintf(e.name, sizeof e.name, "%s", fields[i].name);
        e.valueType = fields[i].dataType & 0xFFFF;
        e.width = DefaultWidth(fields[i]);
        e.startColumn = start;
        start = static_cast<uint16_t>(start + e.width);
    }
    return entries;
}

// The result is true for a difference, despite the name. The loop runs on after the first mismatch
// because every entry must still receive its field's type.
bool FileFixedLayoutSameNames(uint32_t n, const FieldRecord* fields, FixedLengthFieldRecord* entries) {
    bool differs = false;
    for (uint32_t i = 0; i < n; ++i) {
        entries[i].valueType = fields[i].dataType & 0xFFFF;
        if (std::strcmp(entries[i].name, fields[i].name) != 0) differs = true;
    }
    return differs;
}

// Each width is settled before the next entry reads it, so one pass in order is enough. The first
// start is kept. From start 1, a width of 5 followed by a picture puts the picture at 6 and the
// entry after it at 6 too.
void FixedLayoutNormalise(FixedLengthFieldRecord* entries, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        FixedLengthFieldRecord& e = entries[i];
        if (e.valueType == kValuePicture) e.width = 0;
        else if (e.valueType == kValueMemo) e.width = kMemoWidth;
        else if (e.valueType == kValueNumber && e.width == 0) e.width = kNumberWidth;
        if (i > 0) e.startColumn = entries[i - 1].startColumn + entries[i - 1].width;
    }
}

uint32_t FixedLayoutNextFree(const FixedLengthFieldRecord* entries, uint32_t n) {
    for (uint32_t i = n; i-- > 0;)
        if (entries[i].valueType != kValuePicture) return entries[i].startColumn + entries[i].width;
    return 0;
}

// Digits followed by other text still count, so "12x" gives 12. Negative or out-of-range numbers
// give 0, the same as no number, and FixedLayoutAccept relies on this to refuse a bad width with a
// single test.
long FixedLayoutCellValue(const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE || value < 0) return 0;
    return value;
}

void FixedLayoutShiftStarts(std::vector<FixedLayoutRow>& rows, size_t edited, long remembered, long now) {
    if (edited >= rows.size()) return;
    const long delta = now - remembered;
    // Without this return, an unchanged cell would still fill in the empty starts of the later
    // rows.
    if (delta == 0) return;
    const std::string& own = rows[edited].start;
    const long base = own.empty() ? 1 : FixedLayoutCellValue(own);
    for (size_t r = edited + 1; r < rows.size(); ++r) {
        // If a width goes from 5 to 8, later starts of 6 and 16 become 9 and 19. A start that
        // would fall below 0 is held at 0.
        const long start = rows[r].start.empty() ? base + delta : FixedLayoutCellValue(rows[r].start) + delta;
        rows[r].start = std::to_string(std::max(start, 0L));
    }
}

int FixedLayoutDuplicate(const std::vector<FixedLayoutRow>& rows, size_t current) {
    if (current >= rows.size() || rows[current].name.empty()) return -1;
    for (size_t r = 0; r < rows.size(); ++r)
        if (r != current && rows[r].name == rows[current].name) return static_cast<int>(r);
    return -1;
}

// The first faulty row ends the check, and entries accepted before it remain in the result, so
// callers must look at messageId before using them. The reported row counts skipped nameless rows
// too, so it indexes `rows` directly.
FixedLayoutAcceptance FixedLayoutAccept(const std::vector<FixedLayoutRow>& rows, uint32_t previousCount,
                                        const uint32_t (&maxWidth)[8]) {
    FixedLayoutAcceptance out;
    uint32_t nextFree = 1;
    for (size_t r = 0; r < rows.size(); ++r) {
        const FixedLayoutRow& row = rows[r];
        if (row.name.empty()) continue;
        FixedLengthFieldRecord e{};
        std::snprintf(e.name, sizeof e.name, "%.*s", static_cast<int>(kNameChars), row.name.c_str());
        const int type = row.typeId ? fields::FldTypeFromChoiceId(row.typeId) : -1;
        if (type < 0) {
            out.messageId = IDS_MSG_LAYOUT_CELL_MISSING;
            out.argument = IDS_FIELDDEF_HEAD_TYPE;
            out.row = r;
            return out;
        }
        e.valueType = static_cast<uint32_t>(type);
        const long width = FixedLayoutCellValue(row.width);
        if (width <= 0) {
            out.messageId = IDS_MSG_LAYOUT_CELL_MISSING;
            out.argument = IDS_LAYOUT_HEAD_WIDTH;
            out.row = r;
            return out;
        }
        e.width = static_cast<uint32_t>(width);
        // A maximum of 0 means no limit. The cut comes before nextFree is computed, so the next
        // entry follows the shortened width.
        if (e.valueType < 8 && maxWidth[e.valueType] && e.width > maxWidth[e.valueType]) e.width = maxWidth[e.valueType];
        if (row.start.empty()) e.startColumn = nextFree;
        else {
            const uint32_t typed = static_cast<uint32_t>(FixedLayoutCellValue(row.start));
            // With nextFree at 11, a typed 5 becomes 11, while a typed 20 stays and leaves a gap.
            // The first entry has nothing before it and keeps what was typed.
            e.startColumn = out.entries.empty() ? typed : std::max(typed, nextFree);
        }
        nextFree = e.startColumn + e.width;
        out.entries.push_back(e);
    }
    // Tested ahead of the count, so a grid without named rows gets the "empty" message even when
    // previousCount is above 0.
    if (out.entries.empty()) out.messageId = IDS_MSG_LAYOUT_EMPTY;
    else if (out.entries.size() < previousCount) {
        out.messageId = IDS_MSG_LAYOUT_TOO_FEW;
        out.argument = static_cast<int>(previousCount);
    }
    return out;
}

void DelimitedTextMaxWidths(uint32_t (&maxWidth)[8]) {
    const DataSourceTypeRecord* type = DelimitedTextType();
    for (uint32_t t = 0; t < 8; ++t) maxWidth[t] = type ? type->capabilities[t].maxLength : 0;
}

// Entries are added to whatever the control already holds. It returns 0 without adding anything
// when the list messages or the delimited text type cannot be obtained.
int FileFillTextTypeList(HWND control) {
    UINT add = 0, setData = 0, reset = 0, final = 0;
    if (app::UtilGetListMessages(control, &add, &setData, &reset, &final) != 0) return 0;
    const DataSourceTypeRecord* type = DelimitedTextType();
    if (!type) return 0;
    int added = 0;
    for (uint32_t t = 0; t <= kLastListedType; ++t) {
        if (!type->capabilities[t].storable) continue;
        const int id = fields::FldTypeStringId(t);
        const std::string name = app::UtilLoadText(id);
        const LRESULT at = SendMessageA(control, add, 0, reinterpret_cast<LPARAM>(name.c_str()));
        if (at < 0) continue;
        // The data goes to the index the control returned, not to a running count, because a
        // sorted control may insert the name elsewhere.
        SendMessageA(control, setData, static_cast<WPARAM>(at), id);
        ++added;
    }
    return added;
}

}  // namespace files
