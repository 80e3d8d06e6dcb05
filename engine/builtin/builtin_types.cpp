/*
 * Describes the file types the engine handles itself: delimited and fixed length text, workbooks
 * and worksheets. One table keeps, for each type, its names, extensions, filter resource ids and a
 * list that pairs slot numbers with driver functions. A descriptor from that table is then turned
 * into the data source record the engine works with, whose filter texts come from the language
 * library. Texts too long for the record, and save filters, go into separately allocated blocks
 * that belong to the record afterwards.
 */
#include "builtin_types.h"

#include <algorithm>
#include <cstring>

#include "../core/engine_internal.h"
#include "QENGRS_ids.h"
#include "field_names_dialog.h"
#include "platform/win_resources.h"
#include "text_slots.h"
#include "vlmrexpr.h"
#include "workbook.h"
#include "worksheet.h"

namespace qengine {
namespace {

// The starting point for every value type; DescribeBuiltInType then narrows single entries.
constexpr TypeCapability kOpenCapability{0xFFFF, 0xFFFF, 0xFFFF, 255, 1, 1, 0};
// Room for a save filter with its zero, so at most 29 characters of the resource are kept.
constexpr uint32_t kSaveFilterBlock = 30;

// Drops the signature, so the compiler no longer checks that a function fits its slot; whoever
// calls it must cast back to the exact type.
template <typename Fn>
DriverSlot Slot(Fn fn) {
    return reinterpret_cast<DriverSlot>(fn);
}

// Closing, deleting and the key property are shared by both text types. The rest depends on the
// layout, with TextAlter serving delimited files alone.
std::vector<std::pair<int, DriverSlot>> TextSlots(bool fixed) {
    using namespace text;
    return {
        {kSlotOpenTable, fixed ? Slot(FixedOpen) : Slot(DelimitedOpen)},
        {kSlotCreateTable, fixed ? Slot(FixedCreate) : Slot(DelimitedCreate)},
        {kSlotCloseTable, Slot(TextClose)},
        {kSlotDeleteTable, Slot(TextDelete)},
        {kSlotAlterTable, fixed ? Slot(FixedAlter) : Slot(TextAlter)},
        {kSlotReadFirst, fixed ? Slot(FixedReadFirst) : Slot(DelimitedReadFirst)},
        {kSlotReadNext, fixed ? Slot(FixedReadNext) : Slot(DelimitedReadNext)},
        {kSlotInsertRecord, fixed ? Slot(FixedInsert) : Slot(DelimitedInsert)},
        {kSlotReadMemo, fixed ? Slot(FixedReadMemo) : Slot(DelimitedReadMemo)},
        {kSlotGetPKProperty, Slot(TextPKProperty)},
    };
}

// The using directive stays inside the function because the worksheet functions have the same
// names. Unlike the text types, this list has no entry for memos or key properties.
std::vector<std::pair<int, DriverSlot>> WorkbookSlots() {
    using namespace workbook;
    return {
        {kSlotOpenTable, Slot(Open)},       {kSlotCreateTable, Slot(Create)}, {kSlotCloseTable, Slot(Close)},
        {kSlotDeleteTable, Slot(Delete)},   {kSlotAlterTable, Slot(Alter)},   {kSlotReadFirst, Slot(ReadFirst)},
        {kSlotReadNext, Slot(ReadNext)},    {kSlotInsertRecord, Slot(Insert)},
    };
}

std::vector<std::pair<int, DriverSlot>> WorksheetSlots() {
    using namespace worksheet;
    return {
        {kSlotOpenTable, Slot(Open)},       {kSlotCreateTable, Slot(Create)}, {kSlotCloseTable, Slot(Close)},
        {kSlotDeleteTable, Slot(Delete)},   {kSlotAlterTable, Slot(Alter)},   {kSlotReadFirst, Slot(ReadFirst)},
        {kSlotReadNext, Slot(ReadNext)},    {kSlotInsertRecord, Slot(Insert)},
    };
}

// A copy of a text in a fixed block of at most `size` bytes (cut to fit).
char* TextBlock(const char* text, uint32_t size) {
    // size must be at least 1 and counts the zero byte: a block of 30 takes 29 characters. Null
    // means there was no memory, which the callers test for.
    auto* block = static_cast<char*>(dallocGFixed(size));
    if (block) std::memcpy(block, text, std::min<size_t>(std::strlen(text), size - 1));  // zero-filled: stays terminated
    return block;
}

}  // namespace

// Built at the first call and kept until the program ends. Callers get the table itself, so a
// change made through the reference is seen by everyone.
std::vector<BuiltInTypeDescriptor>& BuiltInTypeDescriptors() {
    static std::vector<BuiltInTypeDescriptor> table = {
        // Delimited files come as .txt, .csv and .tab; .txt stays the extension
        // of the tables the source creates.
        {kTypeCodeDelimitedText, "Delimited Text", "ascii", 2, 0, "txt;csv;tab", IDS_FILTER_DELIMITED_TEXT, 0, true,
         TextSlots(false)},
        {kTypeCodeFixedText, "Fixed Length Text", "ascii", 1, 0, "txt", IDS_FILTER_FIXED_TEXT, 0, true,
         TextSlots(true)},
        {kTypeCodeWorkbook, "Excel", "excel", 0, 1, "xls", IDS_FILTER_WORKBOOK, 0, false, WorkbookSlots()},
        {kTypeCodeWorksheet, "Tabra", "quarn", 0, 1, "wk1;wks;wrk;wr1;wk3;wk4;Tabra", IDS_FILTER_WORKSHEET,
         IDS_FILTER_WORKSHEET_SAVE, false, WorksheetSlots()},
    };
    return table;
}

// Fills a record from its descriptor and returns 0 or kEngineOutOfMemory. The record is reset
// without freeing blocks it may already own, so those must be released beforehand.
int DescribeBuiltInType(const BuiltInTypeDescriptor& d, DataSourceTypeRecord& record) {
    record = DataSourceTypeRecord{};
    std::fill(std::begin(record.capabilities), std::end(record.capabilities), kOpenCapability);
    TypeCapability* cap = record.capabilities;
    record.typeCode = d.typeCode;
    cap[kValueText].maxLength = 255;
    cap[kValueDate].maxDecimals = 0;
    cap[kValuePicture].storable = 0;
    // Set for the two text types; workbooks and worksheets keep the open limits apart from the
    // three entries above.
    if (d.textLimits) {
        cap[kValueNumber].maxLength = 30;
        cap[kValueNumber].maxDecimals = 7;
        cap[kValueDate].maxLength = 80;
        cap[kValueTime].maxLength = 80;
        cap[kValueMemo].maxLength = 32768;
        cap[kValueBoolean].maxLength = 1;
    }
    record.textFileKind = d.textFileKind;
    record.extensionCheck = d.extensionMustMatch;
    std::snprintf(record.displayName, sizeof record.displayName, "%s", d.displayName);
    record.maxFields = 0xFFFF;
    // Without a language library the filter stays empty from the reset above.
    if (HMODULE language = Engine().languageLibrary)
        LoadStringA(language, d.openFilterId, record.openFilter, sizeof record.openFilter);
    // Strictly less leaves room for the zero: "txt;csv;tab" has 11 characters and needs 12 bytes.
    // The pointer then leads into the record itself, so a bytewise copy of the record would still
    // point at the original.
    if (std::strlen(d.extensions) < sizeof record.inlineExtension) {
        std::memcpy(record.inlineExtension, d.extensions, std::strlen(d.extensions) + 1);
        record.extensions = record.inlineExtension;
    } else {
        record.extensions = TextBlock(d.extensions, static_cast<uint32_t>(std::strlen(d.extensions)) + 1);
        if (!record.extensions) return kEngineOutOfMemory;
    }
    if (d.saveFilterId != 0) {
        // Zeroed first, so a missing library or string gives an empty filter in a valid block, not
        // a null pointer.
        char text[kSaveFilterBlock] = {};
        if (Engine().languageLibrary) LoadStringA(Engine().languageLibrary, d.saveFilterId, text, sizeof text);
        record.saveFilter = TextBlock(text, kSaveFilterBlock);
        if (!record.saveFilter) {
            // The inline array is part of the record and must not be passed to dfreeGFixed; only a
            // separate block is released.
            if (record.extensions != record.inlineExtension) dfreeGFixed(record.extensions);
            record.extensions = nullptr;
            return kEngineOutOfMemory;
        }
    }
    // Reached only on success, so a worksheet description that ran out of memory leaves the answer
    // as it was.
    if (d.typeCode == kTypeCodeWorksheet) ClearFieldNamesAnswer();
    return 0;
}

}  // namespace qengine
