// A new table: a form design for the engine's fields and, unless the
// database has a view selecting that form already or the settings forbid
// it, a view listing the form's documents.
#include <cstring>
#include <string>
#include <vector>

#include "design_list.h"
#include "form_design.h"
#include "index_views.h"
#include "LQVR_ids.h"
#include "view_design_bytes.h"
#include "vorlo_driver.h"
#include "vorlo_settings.h"
#include "vorlo_slots.h"
#include "vorlo_utilities.h"

using namespace lqvorlo;

namespace {

using namespace vorlo;

constexpr size_t kQuotedNameRoom = 520;

// The new form's view: one column "#" numbering its documents.
Status BuildFormView(VorloConnection& c, const char* name, const std::string& selection, Handle& view) {
    ViewColumnSpec column;
    column.itemName = "$Vlm";
    column.title = "#";
    column.itemType = kTypeText;
    if (Status s = CompileFormula("@DocNumber", column.formula)) return s;
    const std::string title = OwnString(IDS_VR_NEW_TABLE, 128) + name;
    return BuildColumnView(c.database, title.c_str(), selection, {column}, false, view);
}

// Whether a view of the database selects exactly as the new one does.
bool SelectionExists(VorloConnection& c, Handle view) {
    if (!c.designList || OpenViewDocuments(*c.designList) != kOk) return false;
    for (size_t i = 0; i < DesignCount(c.designList); ++i) {
        const VorloDesignEntry* e = DesignEntryAt(c.designList, i);
        if (e && e->noteClass == kClassView && e->openDocument && SameSelection(view, e->openDocument)) return true;
    }
    return false;
}

// Deletes a new document that was saved, and closes it.
void Discard(VorloConnection& c, Handle document) {
    if (!document) return;
    uint32_t id = 0;
    if (ClientEntry<DocGetHeaderFn>(kSlotDocGetHeader)(document, kHeaderId, &id) == 0 && id)
        ClientEntry<DocDeleteFn>(kSlotDocDelete)(c.database, id, 0);
    ClientEntry<DocCloseFn>(kSlotDocClose)(document);
}

}  // namespace

VLMR_EXPORT int CreateTable(VorloConnection* c, const char* name, SlotWord count, const FieldDescriptor* fields,
                            VorloTable** out, SlotWord* block, SlotWord module) {
    if (out) *out = nullptr;
    if (!c) return kErrGeneral;
    if (!name || !*name || !out || (count && !fields)) return kErrBadArgument;
    if (!c->designList)
        if (const int r = RebuildDesignList(*c, 0)) return r;
    if (DesignNumberByName(c->designList, name) >= 0) return kErrNameTaken;
    // The view selects the form by its name as a formula literal.
    char quoted[kQuotedNameRoom];
    if (!QuoteForFormula(quoted, name, sizeof quoted)) return kErrBadArgument;
    const std::string selection = std::string("SELECT Form = ") + quoted;

    Handle form = 0, view = 0;
    Status s = CreateFormDesign(*c, name, count, fields, nullptr, &form);
    if (s == kStatusBodyFull) return kErrGeneral;
    if (!s && ReadSettingNumber(kSettingNeverCreateViews, 0) == 0) {
        s = BuildFormView(*c, name, selection, view);
        if (!s && SelectionExists(*c, view)) {
            ClientEntry<DocCloseFn>(kSlotDocClose)(view);
            view = 0;
        }
    }
    if (!s) s = ClientEntry<DocSaveFn>(kSlotDocSave)(form, 0);
    if (!s && view) s = ClientEntry<DocSaveFn>(kSlotDocSave)(view, 0);
    if (s) {
        Discard(*c, form);
        Discard(*c, view);
        return MapClientStatus(s, 0);
    }
    ClientEntry<DocCloseFn>(kSlotDocClose)(form);
    if (view) ClientEntry<DocCloseFn>(kSlotDocClose)(view);
    if (const int r = RebuildDesignList(*c, 0)) return r;
    return OpenTable(c, name, out, block, module);
}
