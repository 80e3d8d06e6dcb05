// CreateTable: a new keyed table family from the engine's field list: the
// table file (and its memo file when it has memo or picture columns), an
// empty primary index, then the table opened as OpenTable would.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine_errors.h"
#include "expr_types.h"
#include "platform/win_text.h"
#include "px_columns.h"
#include "px_create.h"
#include "px_dbq.h"
#include "px_driver_state.h"
#include "px_files.h"
#include "px_slots.h"
#include "px_status.h"
#include "px_table.h"
#include "px_table_family.h"
#include "px_tree.h"

namespace lqpdx {
namespace {

// Turns the engine's field list into a keyed table family on disk and hands it back open.
// CreateTable settles default widths, turns each descriptor into a column name and type text,
// removes the old family, writes the table file, derives an empty primary index from that file's
// header, and ends in OpenTable. The whole field list is checked before the first deletion, so a
// rejected list leaves an existing table of that name untouched.
constexpr int kErrBadValueType = -1038;
constexpr int kErrBadTextWidth = -5016;
constexpr SlotWord kCreateOemText = 64;
// A memo or picture descriptor with this declaredLength asks for the configured width instead of
// giving one.
constexpr uint32_t kDefaultWidth = 65535;

}  // namespace

// The column's Paradox name and type text.
int PxColumnDefinition(const FieldDescriptor& d, PxColumnDef* out, bool dbqMemos) {
    // The scan is bounded by the array size, so a name that fills the whole array without a
    // terminating zero is still read correctly.
    std::string name(d.name, strnlen(d.name, sizeof d.name));
    char type[16];
    switch (d.valueType) {
        case kValueNumber: std::snprintf(type, sizeof type, "%s", d.driverWord2 == 1 ? "S" : d.driverWord2 == 2 ? "$" : "N"); break;
        case kValueText:
            // Widths 1 to 255 pass, so 255 gives "A255" while 0 and 256 are refused.
            if (d.declaredLength == 0 || d.declaredLength > 255) return kErrBadTextWidth;
            std::snprintf(type, sizeof type, "A%u", d.declaredLength);
            break;
        case kValueDate: std::snprintf(type, sizeof type, "D"); break;
        // The definition is a plain eight-character text column, so the name suffix is all that
        // tells it from a text column of width 8: "Start" becomes "Start_TIME9". Booleans do the
        // same with one character.
        case kValueTime: name += "_TIME9"; std::snprintf(type, sizeof type, "A8"); break;
        case kValueBoolean: name += "_LOGIC9"; std::snprintf(type, sizeof type, "A1"); break;
        case kValueMemo:
            // With dbqMemos set the column is a number, and the declared length and driverWord2
            // play no part in the definition.
            if (dbqMemos) {
                name += "_MEMO9";
                std::snprintf(type, sizeof type, "N");
                break;
            }
            // driverWord2 picks the letter: 6 gives F, 7 gives B, anything else M, so an ordinary
            // memo of width 30 becomes "M30".
            std::snprintf(type, sizeof type, "%c%u", d.driverWord2 == 6 ? 'F' : d.driverWord2 == 7 ? 'B' : 'M',
                          d.declaredLength);
            break;
        case kValuePicture:
            if (dbqMemos) {
                name += "_PICT9";
                std::snprintf(type, sizeof type, "N");
                break;
            }
            std::snprintf(type, sizeof type, "%c%u", d.driverWord2 == 4 ? 'O' : 'G', d.declaredLength);
            break;
        default: return kErrBadValueType;
    }
    // The output is filled only here, so a refused descriptor leaves *out as it was.
    out->name = name;
    out->type = type;
    return 0;
}

std::string PxTypeTextOf(const PxField& f) {
    const char letter = PxFieldLetter(f.type);
    if (f.type == kTypeAlpha || f.type == kTypeBytes) return letter + std::to_string(f.size);
    // A blob field's size counts 10 bytes beyond its declared width, so size 40 gives width 30.
    // Sizes of 10 or less give 1, which keeps the subtraction from going below zero.
    if (PxIsBlobType(f.type)) return letter + std::to_string(f.size > 10 ? f.size - 10 : 1);
    return std::string(1, letter);
}

// Memo and picture widths asked as "the default" take the settings' and
// tell the caller.
void PxApplyDefaultWidths(std::vector<FieldDescriptor>* fields, FieldDescriptor* callers) {
    for (size_t i = 0; i < fields->size(); ++i) {
        FieldDescriptor& d = (*fields)[i];
        // Only the exact value 65535 is replaced; every other width stays as the caller gave it.
        if ((d.valueType != kValueMemo && d.valueType != kValuePicture) || d.declaredLength != kDefaultWidth) continue;
        d.declaredLength = static_cast<uint32_t>(
            SettingsReadNumber(d.valueType == kValueMemo ? "ParadoxDefaultMemoWidth" : "ParadoxDefaultPictureWidth",
                               d.valueType == kValueMemo ? 30 : 8));
        // The caller's array is indexed in step with the list, so it must have the same order and
        // at least as many entries. Null skips the write-back.
        if (callers) callers[i].declaredLength = d.declaredLength;
    }
}

namespace {

// An empty primary index over the new (empty) table.
int CreatePrimaryIndex(const std::string& stem, int sortOption) {
    // The table just written is opened for reading because the index is described by its header.
    // The request keeps a pointer into that context, so the table has to stay open until the index
    // file and its tree are written.
    PxOpenOptions options;
    options.readOnly = true;
    PxFileContext* table = nullptr;
    int r = PxOpenContext(stem + ".DB", options, &table);
    if (r != 0) return r;
    PxCreateRequest request;
    request.source = 1;
    request.kindWord = kKindPrimaryIndex;
    request.path = stem + ".PX";
    request.count = table->h.keyFieldCount;
    request.table = &table->h;
    request.sortOption = sortOption;
    r = PxCreateTableFile(request);
    if (r == 0) {
        // The same options now serve the index, which has to be writable for the tree to go in.
        options.readOnly = false;
        PxFileContext* index = nullptr;
        r = PxOpenContext(request.path, options, &index);
        if (r == 0) {
            r = PxWritePrimaryTree(index, table);
            // The index is closed whether or not the tree was written; a close error is reported
            // only when nothing failed before it.
            if (const int closed = PxCloseContext(index); r == 0) r = closed;
        }
    }
    PxCloseContext(table);
    return r;
}

}  // namespace
}  // namespace lqpdx

using namespace lqpdx;

VLMR_EXPORT int CreateTable(SlotWord, const char* name, SlotWord fieldCount, FieldDescriptor* fields,
                            TableHandle** handleVar, SlotWord* block, HMODULE engineModule) {
    if (!name || !*name || !handleVar || fieldCount <= 0 || !fields) return kEngineBadArgument;
    // Compatibility mode makes old-format tables, whose memo and picture
    // values live in the driver's own .DBQ file, named by number columns.
    const bool old = Driver().compatibility;
    // Work goes on in a copy; of the caller's descriptors only the resolved default widths change.
    std::vector<FieldDescriptor> list(fields, fields + fieldCount);
    PxApplyDefaultWidths(&list, fields);
    const bool oemText = block && (block[0] & kCreateOemText) != 0;
    // Key columns first, in their order; a boolean never belongs to the key.
    std::vector<PxColumnDef> columns;
    int keys = 0;
    // Pass 0 takes the key columns and pass 1 the rest, each in list order. nativePosition is only
    // tested for being non-zero, not sorted on: fields A (0), B (1), C (2) come out as B, C, A
    // with keys = 2.
    for (int pass = 0; pass < 2; ++pass) {
        for (const FieldDescriptor& d : list) {
            const bool key = d.nativePosition != 0 && d.valueType != kValueBoolean;
            if (key != (pass == 0)) continue;
            PxColumnDef column;
            if (const int r = PxColumnDefinition(d, &column, old)) return r;
            // The conversion can run in place because it replaces each byte by one byte, so the
            // name keeps its length.
            if (oemText && !column.name.empty())
                CharToOemBuffA(column.name.data(), column.name.data(), static_cast<DWORD>(column.name.size()));
            columns.push_back(column);
            keys += key ? 1 : 0;
        }
    }
    // The file is created as a keyed kind and gets a primary index, so at least one key column is
    // required.
    if (keys == 0) return kErrUnkeyed;
    const std::string stem = PxTableStem(name);
    PxCreateRequest request;
    request.kindWord = kKindKeyed;
    request.path = stem + ".DB";
    request.count = static_cast<int>(columns.size());
    request.fields = columns;
    request.keyList = {keys};
    request.sortOption = Driver().defaultSort;
    request.newForm = !old;
    bool memos = false;
    for (const FieldDescriptor& d : list) memos |= d.valueType == kValueMemo || d.valueType == kValuePicture;
    // A table of that name is replaced: first its own members, so that no
    // stale index, memo or companion file outlives it.
    PxDeleteOwnMembers(stem + ".DB", 2);
    int r = 0;
    if (old && memos) {
        PxDeleteFile(stem + ".DBQ");
        // The memo file gets the bare table name: stem "/data/orders" gives "orders", and a stem
        // without a slash is passed whole.
        const size_t slash = stem.find_last_of('/');
        r = PxDbqCreate(stem + ".DBQ", stem.substr(slash == std::string::npos ? 0 : slash + 1));
        if (r != 0) return r;
    }
    r = PxCreateTableFile(request);
    if (r == 0) r = CreatePrimaryIndex(stem, request.sortOption);
    if (r != 0) {
        // A failure in either step removes what was made so far, so no table stays behind without
        // its index.
        for (const char* ext : {".DB", ".PX", ".MB", ".DBQ"}) PxDeleteFile(stem + ext);
        return r == kPxNoMemory ? kErrNoMemory : r == kPxBadArgument ? -1003 : PxMapStatus(r);
    }
    // The OEM bit belongs to creation alone and is cleared before the word goes to OpenTable, so
    // 66 becomes 2. A local block is used so that OpenTable has one even when the caller passed
    // null.
    SlotWord openBlock[2] = {block ? (block[0] & ~kCreateOemText) : 0, 0};
    r = OpenTable(0, request.path.c_str(), handleVar, openBlock, engineModule);
    if (block) {
        block[0] = openBlock[0];
        block[1] = openBlock[1];
    }
    if (r != 0) return r;
    // This needs the handle OpenTable has just filled, so it comes last; it passes on whether the
    // column names were converted above.
    SetTableProperty(*handleVar, 9, oemText ? 1 : 0);
    return 0;
}
