// What the SQL assistant's column panels (fields and sort) share: the
// chosen tables offered in the table combo, the selected rows of a list, and
// the chosen columns listed again, without those whose table was taken off
// or whose field is no longer there.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "document_records.h"
#include "list_rows.h"
#include "platform/win_controls.h"
#include "platform/win_types.h"
#include "platform/win_user.h"
#include "query_clauses.h"
#include "names.h"
#include "schema.h"
#include "sql_assistant.h"

// The table id of the combo's selected entry; 0 with none.
inline uint16_t AsstSelectedTable(HWND combo) {
    const LRESULT at = ::SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (at == CB_ERR) return 0;
    return static_cast<uint16_t>(::SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
}

// The selected rows of a multiple-selection list.
inline std::vector<int> AsstSelectedRows(HWND box) {
    const LRESULT count = ::SendMessageA(box, LB_GETSELCOUNT, 0, 0);
    std::vector<int> rows(count > 0 ? static_cast<size_t>(count) : 0);
    if (!rows.empty())
        ::SendMessageA(box, LB_GETSELITEMS, static_cast<WPARAM>(rows.size()), reinterpret_cast<LPARAM>(rows.data()));
    return rows;
}

// The chosen tables by their display names, the first selected.
inline void AsstFillTableCombo(HWND combo, const SqlQueryContext& context) {
    ::SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    for (uint16_t id : context.chosen.Ids()) {
        const TableRecord* table = schema::DocGetTable(context.document, id);
        if (!table) continue;
        const LRESULT at = ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(table->displayName));
        if (at >= 0) ::SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), id);
    }
    ::SendMessageA(combo, CB_SETCURSEL, 0, 0);
}

// The field id of a column chosen by table and field name; 0 when the table
// was taken off or has no such field any more.
inline uint32_t AsstChosenColumnField(const SqlQueryContext& context, uint16_t table, const std::string& name) {
    if (!context.chosen.Contains(table)) return 0;
    const uint32_t id = schema::FldFindByName(context.document, name.c_str(), table);
    return FieldIdTable(id) == table ? id : 0;
}

// The chosen table a stored item names by its display name; 0 for none.
inline uint16_t AsstChosenTableNamed(const SqlQueryContext& context, const std::string& displayName) {
    uint16_t table = 0;
    for (uint16_t id : context.chosen.Ids()) {
        const TableRecord* t = schema::DocGetTable(context.document, id);
        if (t && displayName == t->displayName) table = id;
    }
    return table;
}

// The chosen columns listed again, each row carrying its choice's address
// (a std::list keeps it stable); choices that went are dropped.
template <typename Choice>
void AsstFillChosenColumns(HWND list, const SqlQueryContext& context, const AsstSpeaksSql& speaksSql,
                           std::list<Choice>& choices) {
    ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (auto c = choices.begin(); c != choices.end();) {
        const uint32_t field = AsstChosenColumnField(context, c->table, c->name);
        if (!field) {
            c = choices.erase(c);
            continue;
        }
        AsstAddListRow(list, AsstColumnText(context.document, field, speaksSql), reinterpret_cast<LPARAM>(&*c));
        ++c;
    }
}
