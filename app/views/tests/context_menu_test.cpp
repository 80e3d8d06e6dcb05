// The choice of the context menu for the current view and selection: the
// rules over their facts, and the facts read from a live design surface.
#include <gtest/gtest.h>

#include "design_surface.h"
#include "neighbours.h"
#include "layout/context_menu_choice.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"

using namespace views;

namespace {

struct Case {
    const char* what;
    ContextMenuFacts facts;
    uint16_t menu;
};

// The base for the other design-mode builders: a live view in design with `selected` objects
// selected. Facts not set here keep their defaults, so a row differs from this base only by what
// its builder adds.
ContextMenuFacts Design(uint16_t kind, int selected = 0) {
    ContextMenuFacts f;
    f.view = true;
    f.kind = kind;
    f.design = true;
    f.selected = selected;
    return f;
}
// Sets the selection count to 1 along with the chart facts, so a row describes a consistent state.
// Type 0 stands for a chart that has no engine chart.
ContextMenuFacts Chart(uint16_t kind, int type) {
    ContextMenuFacts f = Design(kind, 1);
    f.singleChart = true;
    f.chartType = type;
    return f;
}
ContextMenuFacts Answering(uint16_t kind) {
    ContextMenuFacts f = Design(kind);
    f.currentAnswers5538 = true;
    return f;
}
ContextMenuFacts Part(uint16_t kind, bool flag10, uint32_t value) {
    ContextMenuFacts f = Design(kind);
    f.activePart = true;
    f.activePartFlag10 = flag10;
    f.activePartValue = value;
    return f;
}
ContextMenuFacts Data(uint16_t kind, bool pictPlus) {
    ContextMenuFacts f;
    f.view = true;
    f.kind = kind;
    f.dataPictPlus = pictPlus;
    return f;
}
// Takes the facts by value and returns the changed copy, so it can wrap the result of another
// builder inside a table row.
ContextMenuFacts InBody(ContextMenuFacts f) {
    f.selectionInBody = true;
    return f;
}

// The rows also pin which fact wins. A worksheet gives 26431 even with three objects selected, and
// chart type 28 gives 26418 in a report but 26447 in a form, where the chart type does not count.
// A form part needs both flag 0x10 and a nonzero value for 26445, while in a report the flag alone
// moves the choice from 26441 to 26444.
TEST(ContextMenuChoice, EachContextHasItsMenu) {
    const Case cases[] = {
        {"no view", ContextMenuFacts{}, 26433},
        {"worksheet, even in design", Design(kKindWorksheet, 3), 26431},
        {"crosstab", Data(kKindCrosstab, false), 26430},
        {"kind bits outside the mask", Design(kKindForm | 0x0201), 26448},
        {"chart 13 in a report", Chart(kKindReport, 13), 26421},
        {"chart 19 in a chart view", Chart(kKindChart, 19), 26421},
        {"chart 41", Chart(kKindChart, 41), 26419},
        {"chart 44", Chart(kKindReport, 44), 26419},
        {"chart 28", Chart(kKindReport, 28), 26418},
        {"chart 45", Chart(kKindReport, 45), 26423},
        {"chart without an engine chart", Chart(kKindChart, 0), 26423},
        {"chart in a form", Chart(kKindForm, 28), 26447},
        {"two charts in a report body", InBody(Design(kKindReport, 2)), 26429},
        {"report selection outside the body", Design(kKindReport, 1), 26443},
        {"labels selection", Design(kKindLabels, 1), 26439},
        {"form letter selection", Design(kKindFormLetter, 4), 26428},
        {"chart view selection", Design(kKindChart, 2), 26434},
        {"envelope selection", Design(kKindEnvelope, 1), 26426},
        {"form selection", Design(kKindForm, 1), 26447},
        {"form's current object", Answering(kKindForm), 26446},
        {"report's current object", Answering(kKindReport), 26442},
        {"labels' current object", Answering(kKindLabels), 26438},
        {"form letter's current object", Answering(kKindFormLetter), 26436},
        {"chart view's current object", Answering(kKindChart), 26424},
        {"envelope's current object", Answering(kKindEnvelope), 26425},
        {"other kind's current object falls through", Answering(0x0100), 26444},
        {"report part without flag 0x10", Part(kKindReport, false, 0), 26441},
        {"report part with flag 0x10", Part(kKindReport, true, 5), 26444},
        {"form panel with a value", Part(kKindForm, true, 7), 26445},
        {"form panel without a value", Part(kKindForm, true, 0), 26448},
        {"form part without the flag", Part(kKindForm, false, 7), 26448},
        {"empty form", Design(kKindForm), 26448},
        {"empty labels", Design(kKindLabels), 26440},
        {"empty form letter", Design(kKindFormLetter), 26437},
        {"empty chart view", Design(kKindChart), 26435},
        {"empty envelope", Design(kKindEnvelope), 26427},
        {"empty report", Design(kKindReport), 26444},
        {"data, picture-plus object", Data(kKindForm, true), 26432},
        {"data, other object", Data(kKindForm, false), 26433},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, and the row's text names the context that
    // failed.
    for (const Case& c : cases) EXPECT_EQ(MenuIdForContext(c.facts), c.menu) << c.what;
}

// The type question is recognised by the low 16 bits of the message, while the default procedure
// still receives the whole value, high bits included.
intptr_t ChartProc(ObjSlot* s, UINT m, WPARAM w, LPARAM l) {
    if ((m & 0xFFFF) == OM_GETTYPE) return kObjChart;
    return ObjDefaultProc(s, m, w, l);
}
intptr_t PictPlusProc(ObjSlot* s, UINT m, WPARAM w, LPARAM l) {
    if ((m & 0xFFFF) == OM_GETTYPE) return kObjPictPlus;
    return ObjDefaultProc(s, m, w, l);
}

class LiveContext : public DesignSurface {
protected:
    void SetUp() override {
        // The base surface is set up first, so the report kind chosen afterwards stands whatever
        // the base put there.
        DesignSurface::SetUp();
        layout.kind = kKindReport;
    }
    // Builds the object from a template on the stack and returns its index in
    // layout.current.objects. ObjInitSlot must run before the procedure and rectangle are filled
    // in, since it sets up the whole slot.
    uint16_t Create(ObjProc proc, uint16_t partCode = kPartPanel) {
        ObjSlot t;
        ObjInitSlot(&t);
        t.proc = proc;
        t.rect = LRect{0, 0, 1600, 1600};
        return ObjCreateFromTemplate(&layout, &t, 0, PartRef{partCode, layout.root});
    }
    // Gathers the facts anew on each call, so a test can change the layout or view and simply ask
    // again.
    uint16_t Menu() { return MenuIdForContext(ContextFactsOfCurrentView()); }
};

// The steps share one surface and build on each other: a selection left on would change the count
// for the next expectation, so earlier ones are cleared before a new case begins.
TEST_F(LiveContext, TheSelectionOnTheSurfaceChoosesTheMenu) {
    EXPECT_EQ(Menu(), 26444) << "an empty report";
    const uint16_t chart = Create(ChartProc), other = Create(ChartProc), header = Create(ObjDefaultProc);
    layout.current.objects[chart].selected = 1;
    EXPECT_EQ(Menu(), 26423) << "a lone chart without an engine chart";
    layout.current.objects[other].selected = 1;
    EXPECT_EQ(Menu(), 26429) << "two charts in the body";
    layout.current.objects[chart].selected = layout.current.objects[other].selected = 0;
    layout.current.objects[header].selected = 1;
    // Moving the object's part code to the header takes the selection out of the body, which leads
    // to 26443 instead of a body menu.
    layout.current.objects[header].part.code = kPartAreaHeader;
    EXPECT_EQ(Menu(), 26443) << "a selection in the header";
    layout.kind = kKindForm;
    layout.current.objects[header].selected = 0;
    layout.current.objects[chart].selected = 1;
    EXPECT_EQ(Menu(), 26447) << "a chart in a form";
    layout.current.objects[chart].selected = 0;
    EXPECT_EQ(Menu(), 26448);
    layout.kind = kKindWorksheet;
    EXPECT_EQ(Menu(), 26431);
}

// The chart's type as the installed objects services read it from its
// engine chart.
struct ChartOfType : app::ForwardingObjectsServices {
    int type = 0;
    int ChartGetType(const app::ObjSlotData*) override { return type; }
};

TEST_F(LiveContext, ASelectedChartsTypeChoosesItsMenu) {
    ChartOfType charts;
    charts.next = app::Neighbour().objects;
    // Works on a copy of the neighbours in which only the objects services are replaced; `next`
    // keeps the previous ones for forwarding and for the restore at the end.
    app::Neighbours n = app::Neighbour();
    n.objects = &charts;
    app::InstallNeighbours(n);
    layout.kind = kKindChart;
    const uint16_t chart = Create(ChartProc);
    layout.current.objects[chart].selected = 1;
    const struct {
        int type;
        uint16_t menu;
    } cases[] = {{13, 26421}, {19, 26421}, {42, 26419}, {28, 26418}, {10, 26423}, {0, 26423}};
    for (const auto& c : cases) {
        // The installed services are this same object, so a new type takes effect without
        // installing again. Type 10 has no menu of its own and shares 26423 with type 0.
        charts.type = c.type;
        EXPECT_EQ(Menu(), c.menu) << c.type;
    }
    // `charts` is a local, so the previous services must be back before it goes out of scope, or
    // the neighbours would keep a dangling pointer.
    n.objects = charts.next;
    app::InstallNeighbours(n);
}

TEST_F(LiveContext, InDataModeOnlyAPicturePlusObjectHasItsOwnMenu) {
    layout.kind = kKindForm;
    view.mode = kViewModeData;
    const uint16_t picture = Create(PictPlusProc), chart = Create(ChartProc);
    layout.current.objects[chart].selected = 1;
    EXPECT_EQ(Menu(), 26433) << "the selection counts in design only";
    // In data mode the object in edit decides, not the selection: the chart stays selected while
    // the menu changes to 26432 and back.
    view.fieldInEdit = picture;
    EXPECT_EQ(Menu(), 26432);
    view.fieldInEdit = chart;
    EXPECT_EQ(Menu(), 26433);
    // The fixture's view still names the picture object as in edit, yet with no current view the
    // choice falls back to 26433.
    app::CurrentView().view = nullptr;
    view.fieldInEdit = picture;
    EXPECT_EQ(Menu(), 26433) << "no view";
}

}  // namespace
