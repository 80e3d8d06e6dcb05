// The field list's state, its chosen marks and the placements of summary
// fields on the current layout.
#include <cstdio>
#include <cstring>

#include "VLMRES_ids.h"
#include "field_list_dialog.h"
#include "field_list_state.h"
#include "formula_block.h"
#include "layout_refs.h"
#include "message_box.h"
#include "names.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"
#include "schema.h"
#include "view_bind_services.h"
#include "view_context.h"
#include "vlmrexpr.h"

namespace fieldlist {

namespace {

constexpr int kPlacementTableText = 64;
constexpr int kPlacementDocumentText = 65;

uint32_t CurrentLayoutId() { return viewbind::LayoutInstanceId(app::CurrentView().layoutHandle); }

// Maps a placed instance's id to its entry; ids of other tables give null. The low word counts
// from 1, so an id ending in 0x0003 reads entries[2], and 0 or an index above the count gives
// null.
const CalcInstance* InstanceEntry(uint32_t fieldId) {
    DocumentRecord* doc = Doc();
    if (!doc || FieldIdTable(fieldId) != kTablePlacedCalc || !doc->calcInstances) return nullptr;
    const uint16_t index = static_cast<uint16_t>(fieldId & 0xFFFF);
    if (index == 0 || index > doc->calcInstances->count) return nullptr;
    return &doc->calcInstances->entries[index - 1];
}

// Calls visit(band position) for each placement of the field on the
// current layout.
template <class Visit>
void ForEachPlacement(uint32_t fieldId, Visit visit) {
    // The last reference is handed back to get the next one; 0 both starts the walk and ends it.
    // The low word of a reference is the band position.
    const void* layout = app::CurrentView().layout;
    for (uint32_t ref = schema::LayoutForEachFieldRef(fieldId, layout, 0); ref != 0;
         ref = schema::LayoutForEachFieldRef(fieldId, layout, ref))
        visit(static_cast<uint16_t>(ref & 0xFFFF));
}

// Compares the field id kept as each item's lParam, so the answer depends neither on the item's
// text nor on its order. An item that cannot be read is passed over.
bool ListHolds(HWND iconControl, uint32_t fieldId) {
    const int count = static_cast<int>(SendMessageA(iconControl, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        LVITEMA item{};
        item.mask = LVIF_PARAM;
        item.iItem = i;
        if (SendMessageA(iconControl, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)) &&
            static_cast<uint32_t>(item.lParam) == fieldId)
            return true;
    }
    return false;
}

// The combo text of a placement; empty when it has none.
std::string PlacementText(const SummaryPlacement& p) {
    char text[300] = {};
    // Layout 0 with a table stands for the whole table. The loaded text is itself the format, so
    // string 64 has to take exactly one string argument; a table that is not found prints as an
    // empty name.
    if (p.layout == 0 && p.table != 0) {
        TableRecord* table = schema::DocGetTable(Doc(), p.table);
        std::snprintf(text, sizeof text, app::UtilLoadText(kPlacementTableText).c_str(), table ? table->displayName : "");
        return text;
    }
    return app::UtilLoadText(kPlacementDocumentText);
}

int ReferenceCollect(uint8_t* operands, void* user) {
    uint32_t id = 0;
    // The id starts one byte into the operands and may be unaligned, so it is copied out instead
    // of read through a pointer.
    std::memcpy(&id, operands + 1, 4);
    static_cast<std::vector<uint32_t>*>(user)->push_back(id);
    return 0;
}

}  // namespace

// Lives as long as the program: its controls' image lists and menus must
// not outlast the window system torn down at exit.
FieldListState& State() {
    static FieldListState* state = new FieldListState;
    return *state;
}

DocumentRecord* Doc() { return app::CurrentView().document; }

LRESULT Send(HWND window, int item, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendDlgItemMessageA(window, item, message, wParam, lParam);
}

bool Marked(uint32_t fieldId) {
    const FieldRecord* f = Doc() ? schema::FldGetById(Doc(), fieldId) : nullptr;
    return f && f->remapId != 0;
}

// The mark is the field's own id in its remap id, and 0 clears it. Placed instances get no mark;
// ListHolds finds those by looking through the list's items.
void SetMark(uint32_t fieldId, bool on) {
    if (Doc() && FieldIdTable(fieldId) != kTablePlacedCalc) schema::FldSetRemapId(Doc(), fieldId, on ? fieldId : 0);
}

bool IsSummary(uint32_t fieldId) {
    // An instance is traced back to its calculated field first, so both ids give the same answer.
    const uint32_t field = CalculatedOf(fieldId);
    if (FieldIdTable(field) != kTableCalculated) return false;
    const FieldRecord* f = Doc() ? schema::FldGetById(Doc(), field) : nullptr;
    return f && schema::FormulaSummarisesRecords(f->formula);
}

uint32_t CalculatedOf(uint32_t fieldId) {
    const CalcInstance* entry = InstanceEntry(fieldId);
    return entry ? entry->calculatedField : fieldId;
}

std::string DisplayName(uint32_t fieldId, uint32_t flags) {
    char name[300] = {};
    if (Doc()) schema::FldGetDisplayName(Doc(), fieldId, name, sizeof name, flags);
    return name;
}

// A field referenced twice appears twice: code naming A, B, A gives three ids. Null code gives an
// empty vector. The cast only satisfies exprFindFld's parameter; the callback just reads.
std::vector<uint32_t> CodeFields(const uint8_t* code) {
    std::vector<uint32_t> ids;
    if (code) exprFindFld(const_cast<uint8_t*>(code), &ReferenceCollect, &ids);
    std::erase(ids, kNoFieldId);
    return ids;
}

uint32_t PlacementCount(uint32_t fieldId) {
    uint32_t count = 0;
    ForEachPlacement(fieldId, [&](uint16_t) { ++count; });
    return count;
}

bool HasPlacements() { return State().hasPlacements; }

void ClearPlacements(HWND window) {
    if (window) Send(window, IDC_SORT_PLACEMENT, CB_RESETCONTENT);
    State().placements.clear();
    State().hasPlacements = false;
}

// The result points into the state's vector, so use it before FldListFillFields or ClearPlacements
// runs again.
const SummaryPlacement* SelectedPlacement(HWND window) {
    const FieldListState& s = State();
    if (!s.hasPlacements) return nullptr;
    const LRESULT at = Send(window, IDC_SORT_PLACEMENT, CB_GETCURSEL);
    if (at < 0) return nullptr;
    // The item data, not the position in the combo, is the index: entries without text are never
    // added, so the two can differ. An error answer of -1 fails the range check below.
    const LRESULT index = Send(window, IDC_SORT_PLACEMENT, CB_GETITEMDATA, static_cast<WPARAM>(at));
    return index >= 0 && static_cast<size_t>(index) < s.placements.size() ? &s.placements[index] : nullptr;
}

uint32_t InstanceFor(uint32_t calcField, const SummaryPlacement& placement) {
    const uint32_t id =
        schema::CalcInstanceFindOrAdd(Doc(), calcField, placement.layout, placement.bandPosition, 0);
    // When no instance can be had, the calculated field itself stands in, so the caller gets a
    // field id either way.
    return id == kNoFieldId ? calcField : id;
}

}  // namespace fieldlist


void FldListFillFields(HWND window, uint32_t fieldId, void*, int comboId, int listId) {
    // Null keeps this from resetting the fixed placement combo; the host's own combo is emptied by
    // the next line.
    fieldlist::ClearPlacements(nullptr);
    fieldlist::Send(window, comboId, CB_RESETCONTENT);
    // Null when the caller passed a calculated field rather than one of its instances. That
    // decides below whether placements are filtered or preselected.
    const CalcInstance* own = fieldlist::InstanceEntry(fieldId);
    const uint32_t field = fieldlist::CalculatedOf(fieldId);
    // For a field that is not a summary, the combo stays empty and hasPlacements stays false.
    if (!fieldlist::IsSummary(field)) return;
    fieldlist::FieldListState& s = fieldlist::State();
    HWND list = GetDlgItem(window, listId);
    size_t select = 0;
    const FieldRecord* f = schema::FldGetById(fieldlist::Doc(), field);
    // A field with a summary definition gets a single entry for its owner table, whatever its
    // placements on the layout.
    if (f && f->summaryDefinition) {
        s.placements.push_back({0, schema::FldOwnerTable(fieldlist::Doc(), field), nullptr, 0});
    } else {
        const uint32_t layout = fieldlist::CurrentLayoutId();
        fieldlist::ForEachPlacement(field, [&](uint16_t band) {
            // For a summary not yet placed in the list, placements whose instance was already
            // chosen are left out, so the same one cannot be offered twice.
            if (!own) {
                const uint32_t instance = schema::CalcInstanceFind(fieldlist::Doc(), field, layout, band, 0);
                if (instance != kNoFieldId && fieldlist::ListHolds(list, instance)) return;
            } else if (own->partCode == band) {
                // Taken before the push, so it is the index this placement is about to get: for an
                // instance in band 7 and placements in bands 3 and 7, select becomes 1.
                select = s.placements.size();
            }
            s.placements.push_back({layout, 0, nullptr, band});
        });
    }
    for (size_t i = 0; i < s.placements.size(); ++i) {
        const std::string text = fieldlist::PlacementText(s.placements[i]);
        if (text.empty()) continue;
        const LRESULT at = fieldlist::Send(window, comboId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        // SelectedPlacement reads this index back, so it has to match the entry's place in the
        // vector.
        if (at >= 0) fieldlist::Send(window, comboId, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
        if (at >= 0 && i == select) fieldlist::Send(window, comboId, CB_SETCURSEL, static_cast<WPARAM>(at));
    }
    // Covers the case where the entry to select had no text and was skipped: the first one in the
    // combo is taken instead.
    if (fieldlist::Send(window, comboId, CB_GETCURSEL) < 0 && fieldlist::Send(window, comboId, CB_GETCOUNT) > 0)
        fieldlist::Send(window, comboId, CB_SETCURSEL, 0);
    s.hasPlacements = !s.placements.empty();
}

int FldListAllPlacementsChosen(HWND iconControl, uint32_t calcField) {
    const uint32_t layout = fieldlist::CurrentLayoutId();
    bool any = false, all = true;
    fieldlist::ForEachPlacement(calcField, [&](uint16_t band) {
        any = true;
        const uint32_t instance = schema::CalcInstanceFind(fieldlist::Doc(), calcField, layout, band, 0);
        // A placement without an instance cannot be in the list, so it counts as not chosen. With
        // placements in bands 3 and 7 and only band 3's instance listed, the result is 0.
        all = all && instance != kNoFieldId && fieldlist::ListHolds(iconControl, instance);
    });
    // A field with no placement at all gives 0, although nothing is missing from the list.
    return any && all ? 1 : 0;
}
