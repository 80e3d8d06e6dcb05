/*
 * Fills list-like controls with strings, tables and fields, and finds or selects items by their
 * data. Most routines first ask UtilListFamilyMessages for the messages matching the control and
 * return early when it has none; the table combo helpers use CB_ messages directly. Field listing
 * and field counting share WalkFields, which applies the flags, visits ordinary fields in display
 * order and then goes on to variable and calculated fields. Table items carry the table number in
 * the upper 16 bits of their data, which ListTableAt shifts back out.
 */
#include "formula_block.h"
#include "list_fill.h"

#include <cstring>
#include <string>

#include "app_services.h"
#include "app_state.h"
#include "list_controls.h"
#include "platform/win_text.h"
#include "display_order.h"
#include "locale_settings.h"
#include "measurements.h"
#include "names.h"
#include "platform/win_controls.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "schema.h"
#include "vlmrexpr.h"

namespace {

// A language string without the missing-string report (an absent string is
// an answer here, not a fault).
int LoadQuiet(int id, char* buffer, int size) {
    return LoadStringA(app::App().resources, static_cast<UINT>(id) & 0xFFFFu, buffer, size);
}

LRESULT AddItem(HWND window, UINT add, UINT setData, const char* text, LPARAM data) {
    // A sorted control may place the text anywhere, so the data goes to the index the add message
    // returned. A negative result is an error and is passed on without setting data.
    const LRESULT index = SendMessageA(window, add, 0, reinterpret_cast<LPARAM>(text));
    if (index >= 0) SendMessageA(window, setData, static_cast<WPARAM>(index), data);
    return index;
}

void FinishFill(HWND window, const app::ListFamilyMessages& m) {
    if (m.final) SendMessageA(window, m.final, 0, 0);
}

// Whether the flags leave an ordinary field of this type out.
bool TypeExcluded(uint32_t type, uint32_t flags) { return type <= 6 && (flags & (1u << type)); }

// Whether a calculated or variable field is listed under the flags.
bool SpecialListed(const FieldRecord& f, uint16_t specialTable, uint16_t tableId, uint32_t flags) {
    // Unnamed entries are left out. Variables depend only on their own flag and the type bits; the
    // formula tests further down are for calculated fields.
    if (!f.name[0]) return false;
    if (specialTable == kTableVariable) return !(flags & kListNoVariables) && !TypeExcluded(f.dataType & 0xFFFF, flags);
    if (flags & kListNoCalculated) return false;
    // 0x10 is also the bit of type 4 in TypeExcluded, so this flag leaves out ordinary fields and
    // variables of type 4 as well.
    if ((flags & kListNoCalculatedMemo) && (f.dataType & 0xFFFF) == 4) return false;
    const bool summary = schema::FormulaSummarisesRecords(f.formula);
    if ((flags & kListNoSummaryCalculated) && summary) return false;
    // Under 0x400 a summary formula is out, and for a tableId of 1 to 255 the formula's base table
    // must be that table. With tableId 3, a base of 3 stays, while a base of 5, or 0 for a missing
    // formula, is left out.
    if (flags & 0x400) {
        if (summary) return false;
        const uint16_t base = f.formula ? FormulaBaseTable(f.formula) : 0;
        if (tableId != 0 && tableId < 256 && base != tableId) return false;
    }
    return !TypeExcluded(f.dataType & 0xFFFF, flags);
}

// Fields of one table in display order, as ids.
template <class Visit>
void ForEachOrderedField(DocumentRecord* doc, uint16_t tableId, Visit visit) {
    TableRecord* table = schema::DocGetTable(doc, tableId);
    if (!table || !table->fields) return;
    const uint32_t* order = fields::FieldDefOrder(doc, tableId);
    // An order built before fields were added is shorter than the table:
    // built again, or, when that fails, left for the creation order.
    if (schema::OrderListLength(order, table->fieldCount) < table->fieldCount)
        order = fields::FieldDefOrderBuild(nullptr, doc, tableId, 0) == 0 ? fields::FieldDefOrder(doc, tableId) : nullptr;
    for (uint16_t i = 0; i < table->fieldCount; ++i) {
        // Without an order, ids follow the position in the table counted from 1: i = 0 gives field
        // 1. The loop reads fieldCount entries, which is why a shorter order must not get this
        // far.
        const uint32_t id = order ? order[i] : MakeFieldId(tableId, static_cast<uint16_t>(i + 1));
        FieldRecord* f = schema::FldGetById(doc, id);
        if (f) visit(id, *f);
    }
}

}  // namespace

int UtilAddResourceStringItem(HWND window, int stringId, UINT addMessage, UINT setDataMessage) {
    if (app::UtilListFamily(window) == app::ListFamily::kNone) return -2;
    char text[256] = {};
    if (LoadQuiet(stringId, text, sizeof text) <= 0) return -1;
    return static_cast<int>(AddItem(window, addMessage, setDataMessage, text, stringId));
}

int ListFillStringRange(HWND window, int firstId, int lastId) {
    app::ListFamilyMessages m;
    if (!app::UtilListFamilyMessages(window, &m)) return -2;
    SendMessageA(window, m.reset, 0, 0);
    for (int id = firstId; id <= lastId; ++id) {
        // The first failure ends the fill at once: strings already added stay in the control and
        // the final message is not sent.
        const int added = UtilAddResourceStringItem(window, id, m.add, m.setData);
        if (added < 0) return added;
    }
    FinishFill(window, m);
    return 0;
}

int ListFillFlagStrings(HWND window, uint32_t mask) {
    app::ListFamilyMessages m;
    if (!app::UtilListFamilyMessages(window, &m)) return -2;
    // Has to be read before the reset, which discards the selection along with the items.
    const LRESULT selected = app::CtlGetSelectedData(window);
    SendMessageA(window, m.reset, 0, 0);
    static const int kStrings[] = {713, 712, 711, 710, 709};
    // Bit 0 of the mask is ignored, as testing starts at 2. A mask of 0x12 matches 2 << 0 and 2 <<
    // 3 and adds strings 713 and 710. A missing string is skipped without ending the fill.
    for (int bit = 0; bit < 5; ++bit)
        if (mask & (2u << bit)) UtilAddResourceStringItem(window, kStrings[bit], m.add, m.setData);
    ListSetCurSelByData(window, selected);
    return 0;
}

int ListMaxItemTextLength(HWND window) {
    app::ListFamilyMessages m;
    if (!app::UtilListFamilyMessages(window, &m)) return -2;
    const int n = static_cast<int>(SendMessageA(window, m.count, 0, 0));
    int longest = 0;
    for (int i = 0; i < n; ++i) {
        const int length = static_cast<int>(SendMessageA(window, m.textLength, static_cast<WPARAM>(i), 0));
        if (length > longest) longest = length;
    }
    // The extra 1 leaves room for the terminating null, so an empty control yields 1. Error
    // results are negative and never exceed the starting 0.
    return longest + 1;
}

bool WndIsListView(const char* className) { return className && lstrcmpiA(className, "SysListView32") == 0; }

void ListSelectItemByKey(HWND window, uint32_t key) {
    app::ListFamilyMessages m;
    if (!app::UtilListFamilyMessages(window, &m)) return;
    const int n = static_cast<int>(SendMessageA(window, m.count, 0, 0));
    for (int i = 0; i < n; ++i) {
        const auto* record = reinterpret_cast<const uint32_t*>(SendMessageA(window, m.getData, static_cast<WPARAM>(i), 0));
        // The data is dereferenced, so this may only be used on controls whose items hold record
        // pointers; just null and the error value -1 are filtered out. The loop does not stop at a
        // match, so with duplicate keys the message is sent for each of them.
        if (record && record != reinterpret_cast<const uint32_t*>(LB_ERR) && *record == key)
            SendMessageA(window, m.setSel, static_cast<WPARAM>(i), 0);
    }
}

int ListSelectItemByObject(HWND window, const void* object) {
    app::ListFamilyMessages m;
    if (!app::UtilListFamilyMessages(window, &m)) return 0;
    // Item 0 is the fallback: it stays selected when nothing matches, although the result is then
    // 0.
    SendMessageA(window, m.setSel, 0, 0);
    const int n = static_cast<int>(SendMessageA(window, m.count, 0, 0));
    for (int i = 0; i < n; ++i) {
        const auto* record = reinterpret_cast<void* const*>(SendMessageA(window, m.getData, static_cast<WPARAM>(i), 0));
        if (record && record != reinterpret_cast<void* const*>(LB_ERR) && *record == object) {
            SendMessageA(window, m.setSel, static_cast<WPARAM>(i), 0);
            return 1;
        }
    }
    return 0;
}

int ListFillTables(DocumentRecord* doc, HWND window, uint32_t flags) {
    app::ListFamilyMessages m;
    if (!app::UtilListFamilyMessages(window, &m)) return -2;
    SendMessageA(window, m.reset, 0, 0);
    if (flags & kTablesFirstAll) {
        char text[256] = {};
        LoadQuiet(kStringAllTables, text, sizeof text);
        // Data 0 makes ListTableAt report table 0 for this entry, the same answer as for no choice
        // at all.
        AddItem(window, m.add, m.setData, text, 0);
    }
    uint8_t aliasSeen[256] = {};
    // A null document is not an error: the control is left with the optional first entry alone and
    // the result is 0.
    for (uint16_t t = 1; doc && t <= doc->tableCount; ++t) {
        const TableRecord* table = doc->tables[t - 1];
        if (!table) continue;
        // Tested before the alias bookkeeping, so that a skipped table does not use up its alias
        // group's single place.
        if ((flags & kTablesSkipFlagged) && (table->tableFlags & 0x02)) continue;
        // The upper byte of the flags is the alias group, 0 meaning none: 0x0302 is group 3. Being
        // 8 bits wide, it always fits the 256-entry array.
        const uint8_t alias = static_cast<uint8_t>(table->tableFlags >> 8);
        if ((flags & kTablesFirstOfAlias) && alias) {
            if (aliasSeen[alias]) continue;
            aliasSeen[alias] = 1;
        }
        std::string name = (flags & kTablesStoredNames) ? table->fileName : table->displayName;
        if ((flags & kTablesFirstOfAlias) && !(flags & kTablesStoredNames) && alias) {
            // The one entry standing for a group drops what follows the colon, so "Orders:2" is
            // shown as "Orders".
            const size_t colon = name.find(':');
            if (colon != std::string::npos) name.resize(colon);
        }
        // Table 3 is stored as 0x30000. The number is the position in the document, so skipped
        // tables leave gaps but do not shift later ones.
        AddItem(window, m.add, m.setData, name.c_str(), static_cast<LPARAM>(t) << 16);
    }
    FinishFill(window, m);
    return 0;
}

uint16_t ListTableAt(HWND combo, LRESULT index) {
    // The range test also covers CB_ERR from an empty choice. Without it, CB_GETITEMDATA would
    // return -1, and the shift would turn that into table 0xFFFF.
    if (index < 0 || index >= SendMessageA(combo, CB_GETCOUNT, 0, 0)) return 0;
    return static_cast<uint16_t>(static_cast<uint32_t>(SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(index), 0)) >> 16);
}

uint16_t ListChosenTable(HWND combo) { return ListTableAt(combo, SendMessageA(combo, CB_GETCURSEL, 0, 0)); }

bool ListChooseTable(HWND combo, uint16_t table) {
    // 0 is refused because an "all tables" entry also reads as 0 and would match.
    if (!table) return false;
    for (LRESULT k = 0, n = SendMessageA(combo, CB_GETCOUNT, 0, 0); k < n; ++k)
        if (ListTableAt(combo, k) == table) {
            SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(k), 0);
            return true;
        }
    return false;
}

int ListAddFieldItem(HWND window, uint32_t /*typeIndex*/, DocumentRecord* doc, uint32_t fieldId, const char* prefix,
                     LPARAM itemData, uint32_t flags, UINT addMessage, UINT setDataMessage) {
    FieldRecord* f = schema::FldGetById(doc, fieldId);
    if (!f || !f->name[0]) return -1;
    const uint32_t type = f->dataType & 0xFFFF;
    // Type bits are applied here to ordinary fields only. Variable and calculated fields are
    // filtered by SpecialListed during the walk, so a direct caller gets them whatever their type.
    if (schema::FieldIdIsOrdinary(fieldId) && TypeExcluded(type, flags)) return -1;
    std::string text = prefix ? prefix : "";
    text += f->name;
    // Either bit of 0x3000 is enough to add the columns.
    if (flags & kListTypeColumn) {
        char typeName[32] = {};
        const int stringId = fields::FldTypeStringId(type);
        if (stringId > 0) LoadQuiet(stringId, typeName, sizeof typeName);
        text += '\t';
        text += typeName;
        // Type 1 always shows its width; type 0 does so unless the width is 0 or 0xFFFF. A type 0
        // field of width 8 with 2 decimals ends in "8.2" when the separator is a point.
        if (type == 1 || (type == 0 && f->width != 0xFFFF && f->width != 0)) {
            text += '\t';
            text += std::to_string(f->width);
            if (type == 0 && f->decimals > 0) {
                text += app::Locale().decimalSep;
                text += std::to_string(f->decimals);
            }
        }
    }
    return static_cast<int>(AddItem(window, addMessage, setDataMessage, text.c_str(), itemData));
}

namespace {

template <class Emit>
void WalkFields(DocumentRecord* doc, uint16_t tableId, uint32_t flags, Emit emit) {
    // These table numbers yield nothing at all, not even the variable and calculated fields that
    // otherwise follow.
    if (!doc || tableId == kNoDataSource || tableId == kTableVariable || tableId == kTableCalculated) return;
    const bool all = tableId == 0;
    // When all tables are listed, the prefix appears without its flag as soon as there is more
    // than one table, since equal field names could not be told apart.
    const bool prefix = (flags & kListTablePrefix) || (all && doc->tableCount > 1);
    for (uint16_t t = all ? 1 : tableId; t <= (all ? doc->tableCount : tableId); ++t) {
        TableRecord* table = schema::DocGetTable(doc, t);
        if (!table) continue;
        const std::string tablePrefix = prefix ? std::string(table->displayName) + "." : std::string();
        ForEachOrderedField(doc, t, [&](uint32_t id, const FieldRecord& f) {
            if (!f.name[0] || TypeExcluded(f.dataType & 0xFFFF, flags)) return;
            // Only a remapId that is nonzero and differs from both copyMark and the field's own id
            // leaves the field out.
            if ((flags & kListNoRemapped) && f.remapId && f.remapId != f.copyMark && f.remapId != id) return;
            emit(id, tablePrefix.c_str());
        });
    }
    // These follow the ordinary fields in creation order and without a prefix. tableId is passed
    // on because flag 0x400 compares it with the formula's base table.
    for (uint16_t special : {kTableVariable, kTableCalculated}) {
        TableRecord* table = schema::DocGetTable(doc, special);
        if (!table || !table->fields) continue;
        for (uint16_t i = 0; i < table->fieldCount; ++i)
            if (SpecialListed(table->fields[i], special, tableId, flags))
                emit(MakeFieldId(special, static_cast<uint16_t>(i + 1)), "");
    }
}

}  // namespace

int ListFillFields(DocumentRecord* doc, uint16_t tableId, HWND dialog, int itemId, uint32_t flags) {
    HWND window = GetDlgItem(dialog, itemId);
    app::ListFamilyMessages m;
    if (!app::UtilListFamilyMessages(window, &m)) return -2;
    if (!(flags & kListKeepEntries)) SendMessageA(window, m.reset, 0, 0);
    // Redrawing is off while items are added; turning it on again does not repaint by itself,
    // hence the InvalidateRect at the end.
    SendMessageA(window, WM_SETREDRAW, FALSE, 0);
    char text[256] = {};
    if (flags & kListFirstNone) {
        LoadQuiet(kStringNoFieldEntry, text, sizeof text);
        // The -1 set here equals LB_ERR, so a caller reading item data back cannot tell this entry
        // from a failed read by value alone.
        AddItem(window, m.add, m.setData, text, -1);
    }
    if (flags & kListEntryAny) {
        LoadQuiet(kStringAnyFieldEntry, text, sizeof text);
        AddItem(window, m.add, m.setData, text, kAnyFieldData);
    }
    WalkFields(doc, tableId, flags, [&](uint32_t id, const char* prefix) {
        ListAddFieldItem(window, 0, doc, id, prefix, static_cast<LPARAM>(id), flags, m.add, m.setData);
    });
    SendMessageA(window, WM_SETREDRAW, TRUE, 0);
    FinishFill(window, m);
    InvalidateRect(window, nullptr, TRUE);
    return 0;
}

int DocCountFields(DocumentRecord* doc, uint16_t tableId, uint32_t flags) {
    int count = 0;
    // Sharing the walk keeps the count in step with the filters of ListFillFields. The optional
    // "none" and "any" entries are not counted, so the control can hold up to two more items,
    // besides entries it was told to keep.
    WalkFields(doc, tableId, flags, [&](uint32_t, const char*) { ++count; });
    return count;
}
