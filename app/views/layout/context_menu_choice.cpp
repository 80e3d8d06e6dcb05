/*
 * Chooses the context menu in two stages. ContextFactsOfCurrentView reads the live view, its
 * layout and the objects of the current page into a plain struct; MenuIdForContext then decides
 * over that struct alone, without touching the view. The choice is a chain of returns, so the
 * order of the tests is the priority: a selection beats the object in edit, which beats the active
 * part.
 */
#include "layout/context_menu_choice.h"

#include "model/view_records.h"
#include "neighbours.h"
#include "objects/obj_slots.h"
#include "view_context.h"

namespace views {

namespace {

struct KindMenu {
    uint16_t kind;
    uint16_t menu;
};

// The first matching row wins; a kind without a row gets `otherwise`, so callers put their default
// there.
uint16_t ByKind(uint16_t kind, const KindMenu* table, int count, uint16_t otherwise) {
    for (int i = 0; i < count; ++i)
        if (table[i].kind == kind) return table[i].menu;
    return otherwise;
}

// Type 42 gives 26419, and 0, which stands for no engine chart, ends at the general 26423.
uint16_t ChartMenu(int type) {
    if (type == 13 || type == 14 || type == 18 || type == 19) return 26421;
    if (type >= 41 && type <= 44) return 26419;
    if (type == 28) return 26418;
    return 26423;
}

uint16_t SelectionMenu(const ContextMenuFacts& f, uint16_t kind) {
    if (kind == kKindReport) return f.selectionInBody ? 26429 : 26443;
    static constexpr KindMenu kTable[] = {
        {kKindLabels, 26439}, {kKindFormLetter, 26428}, {kKindChart, 26434}, {kKindEnvelope, 26426}};
    return ByKind(kind, kTable, 4, 26447);
}

// The 0 for a kind without a row is no menu id: MenuIdForContext takes it as "nothing here" and
// goes on to the part tests.
uint16_t CurrentObjectMenu(uint16_t kind) {
    static constexpr KindMenu kTable[] = {{kKindForm, 26446},       {kKindReport, 26442}, {kKindLabels, 26438},
                                          {kKindFormLetter, 26436}, {kKindChart, 26424},  {kKindEnvelope, 26425}};
    return ByKind(kind, kTable, 6, 0);
}

uint16_t EmptyDesignMenu(uint16_t kind) {
    static constexpr KindMenu kTable[] = {{kKindForm, 26448},       {kKindLabels, 26440}, {kKindFormLetter, 26437},
                                          {kKindChart, 26435},      {kKindEnvelope, 26427}};
    return ByKind(kind, kTable, 5, 26444);
}

}  // namespace

uint16_t MenuIdForContext(const ContextMenuFacts& f) {
    if (!f.view) return 26433;
    // Flag bits share the word with the kind, so they are masked off before the comparisons.
    const uint16_t kind = f.kind & kLayoutKindMask;
    if (kind == kKindWorksheet) return 26431;
    if (kind == kKindCrosstab) return 26430;
    if (!f.design) return f.dataPictPlus ? 26432 : 26433;
    if (f.selected > 0) {
        // A single chart on any other kind, such as a form, gets the ordinary selection menu,
        // there 26447.
        if (f.selected == 1 && f.singleChart && (kind == kKindChart || kind == kKindReport))
            return ChartMenu(f.chartType);
        return SelectionMenu(f, kind);
    }
    if (f.currentAnswers5538)
        if (const uint16_t menu = CurrentObjectMenu(kind)) return menu;
    // A report part with the flag set and a form part with value 0 both fall through, to 26444 and
    // 26448.
    if (f.activePart) {
        if (kind == kKindReport && !f.activePartFlag10) return 26441;
        if (kind == kKindForm && f.activePartFlag10 && f.activePartValue != 0) return 26445;
    }
    return EmptyDesignMenu(kind);
}

namespace {

constexpr uint32_t kCommandCurrentObject = 5538;
constexpr uint16_t kPartFlag10 = 0x10;

bool InBody(const ObjSlot& object) {
    const uint16_t code = object.part.code;
    return !(code >= kPartAreaHeader && code <= kPartAreaFooter2) && !PartCodeIsBand(code);
}

void ReadSelection(LayoutRecord* layout, ContextMenuFacts* f) {
    LayoutPageEntry& page = layout->current;
    if (!page.objects) return;
    ObjSlot* only = nullptr;
    uint32_t steps = 0;
    // Index 0 ends the chain, the capacity test keeps reads inside the table, and the step count
    // stops a chain that loops.
    for (uint16_t i = page.firstObject; i && i < page.capacity && steps++ < kMaxPageObjects; i = page.objects[i].next) {
        ObjSlot& object = page.objects[i];
        if (!object.selected) continue;
        ++f->selected;
        only = &object;
        if (InBody(object)) f->selectionInBody = true;
    }
    if (f->selected == 1 && only->proc && ObjSend(only, OM_GETTYPE) == kObjChart) {
        f->singleChart = true;
        f->chartType = app::Neighbour().objects->ChartGetType(only);
    }
}

void ReadActivePart(const LayoutRecord* layout, ContextMenuFacts* f) {
    // activePart counts from 1, with 0 for none, so part 1 is partTable[0].
    if (!layout->partTable || layout->activePart == 0 || layout->activePart > layout->partCount) return;
    const PartRecord* part = layout->partTable[layout->activePart - 1].part;
    if (!part) return;
    f->activePart = true;
    f->activePartFlag10 = (part->attributes & kPartFlag10) != 0;
    f->activePartValue = part->style.lineKind;
}

ObjSlot* CurrentObject(ViewInstance* view, LayoutRecord* layout) {
    const uint16_t index = view->fieldInEdit;
    LayoutPageEntry& page = layout->current;
    if (!index || !page.objects || index >= page.capacity || !page.objects[index].proc) return nullptr;
    return &page.objects[index];
}

}  // namespace

ContextMenuFacts ContextFactsOfCurrentView() {
    ContextMenuFacts f;
    const app::CurrentViewContext& c = app::CurrentView();
    auto* view = static_cast<ViewInstance*>(c.view);
    auto* layout = static_cast<LayoutRecord*>(c.layout);
    if (!view || !layout) return f;
    f.view = true;
    f.kind = layout->kind;
    f.design = (view->mode & kViewModeDesign) != 0;
    ObjSlot* current = CurrentObject(view, layout);
    // Outside design mode dataPictPlus is the one further fact the choice reads, so the rest keep
    // their defaults.
    if (!f.design) {
        f.dataPictPlus = (view->mode & kViewModeData) && current && ObjSend(current, OM_GETTYPE) == kObjPictPlus;
        return f;
    }
    ReadSelection(layout, &f);
    if (current)
        f.currentAnswers5538 =
            ObjSend(current, OM_CMDENABLED, kCommandCurrentObject, reinterpret_cast<LPARAM>(view->recordState)) != 0;
    ReadActivePart(layout, &f);
    return f;
}

}  // namespace views
