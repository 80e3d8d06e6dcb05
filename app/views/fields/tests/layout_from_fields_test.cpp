// Placing fields into a form's body and the default form of a document.
#include "fields_fixture.h"

#include <algorithm>
#include <map>
#include <set>

#include "fields/field_paint.h"
#include "fields/layout_from_fields.h"
#include "fields/page_width.h"
#include "design/parts.h"
#include "fields/view_form.h"
#include "window/view_window.h"
#include "shapes/install.h"
#include "shapes/text_operations.h"
#include "layout/units.h"
#include "objects/obj_list.h"
#include "platform/win_dialogs.h"
#include "VLMRES_ids.h"

namespace fieldtest {
namespace {

// Checks how fields become objects in a layout: box widths, labels, tab order, the wrap into
// columns, report headings, added page widths, and which layout kinds go to a builder instead.
// Most tests shape table 1 of the fixture's document, make the placing or building call, and then
// collect the layout's objects here by following slot indexes from firstObject until index 0.
// Messages to the user arrive in the fixture's shown list, so an empty list means that nothing was
// reported. Tests that swap the neighbours or register the picture-plus procedure undo this before
// they end.
std::vector<ObjSlot*> Objects(LayoutRecord* l) {
    std::vector<ObjSlot*> out;
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next)
        out.push_back(&l->current.objects[i]);
    return out;
}

// Counts the messages with one id, so that a test can ask for exactly one report, or none,
// whatever else was shown.
int Shown(const std::vector<ShownMessage>& shown, int id) {
    return static_cast<int>(std::count_if(shown.begin(), shown.end(), [id](const ShownMessage& m) { return m.id == id; }));
}

TEST_F(FieldsTest, MemoFieldsArePlacedThirtyCharactersWideOthersByTheirWidth) {
    schema::DocGetTable(doc_, 1)->fields[0].width = 10;   // NAME: 10 characters
    LayoutRecord* l = Layout();
    PlaceOptions o;
    o.fieldFlags = 0;   // no label: the object is its value box
    ASSERT_EQ(LayoutPlaceFields(l, {kName, kNotes, kAge}, o), 3);
    const std::vector<ObjSlot*> objects = Objects(l);
    ASSERT_EQ(objects.size(), 3u);
    // The expected widths come from the font the object really uses, so the test does not depend
    // on the metrics of one face.
    const int32_t average = FldMeasureFont(objects[0]->font).averageWidth;
    const int32_t margins = 2 * FldTextMargin();
    // chars is the number of characters a box is meant for: the table's width for NAME and AGE,
    // but a fixed 30 for the memo.
    struct Case {
        uint32_t field;
        int chars;
    } cases[] = {{kName, 10}, {kNotes, 30}, {kAge, 3}};
    for (const Case& c : cases) {
        // Looked up by field id, so that this test does not depend on the order of placing.
        const auto it = std::find_if(objects.begin(), objects.end(),
                                     [&](ObjSlot* s) { return FldData(s)->field == c.field; });
        ASSERT_NE(it, objects.end());
        const int32_t width = (*it)->rect.right - (*it)->rect.left;
        // Room for chars + 1 characters, snapped up to the grid.
        EXPECT_GE(width, (c.chars + 1) * average + margins) << c.chars;
        // With an average width of 100 and margins of 40, ten characters need 11 * 100 + 40 =
        // 1140. Snapping up adds less than one grid step, hence the strict upper bound.
        EXPECT_LT(width, (c.chars + 1) * average + margins + kDefaultGridStep) << c.chars;
    }
    EXPECT_TRUE(shown.empty());
}

// A picture-plus object of the tests: its field kept as its type data, its
// block nothing a field object's code could read.
intptr_t FakePictPlus(ObjSlot* s, UINT m, WPARAM w, LPARAM l) {
    // The message number is in the low 16 bits; the rest is masked off.
    switch (m & 0xFFFF) {
        case OM_CREATE: {
            const auto* p = reinterpret_cast<const PictPlusCreateParams*>(l);
            // The default handling runs first and is given 0 in place of w. The size is then set
            // here, from the top left corner, and only when w asks for it.
            ObjDefaultProc(s, m, 0, l);
            // The field id itself is stored in the pointer, with no memory behind it, so code that
            // took it for a field object's block would fail at once.
            s->typeData = reinterpret_cast<void*>(static_cast<uintptr_t>(p->field));
            if (w) s->rect = LRect{s->rect.left, s->rect.top, s->rect.left + 28800, s->rect.top + 28800};
            return 1;
        }
        // Cleared before the default handling runs, so that the stored id is never taken for a
        // block to free.
        case OM_DESTROY: s->typeData = nullptr; return ObjDefaultProc(s, m, w, l);
        case OM_GETTYPE: return kObjPictPlus;
        case OM_GETFIELD: {
            const auto field = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(s->typeData));
            // The id is both the return value and, for a query with an address in l, written to
            // that address; the test below uses the second way.
            if ((w & kOmQuery) && l) *reinterpret_cast<uint32_t*>(l) = field;
            return field;
        }
        default: return ObjDefaultProc(s, m, w, l);
    }
}

// With the procedure registered, the photo becomes a picture-plus object in both the labelled and
// the columnar flow; without it, an ordinary field object takes its place.
TEST_F(FieldsTest, PictureFieldsGetPicturePlusObjectsOfTheDefaultSize) {
    constexpr uint32_t kTypePicture = 6;
    SetFields(schema::DocGetTable(doc_, 1), {{"NAME", schema::kTypeText, 10}, {"PHOTO", kTypePicture, 0}});
    const uint32_t name = MakeFieldId(1, 1), photo = MakeFieldId(1, 2);
    struct Case {
        bool registered;
        bool columnar;
        uint16_t photoType;
    } cases[] = {{true, false, kObjPictPlus}, {true, true, kObjPictPlus}, {false, false, kObjField}};
    for (const Case& c : cases) {
        // Registering null stands for a program that does not have this object kind.
        ObjRegisterProc(kObjPictPlus, c.registered ? FakePictPlus : nullptr);
        LayoutRecord* l = Layout();
        // The body is made roomy, so that neither field is left out for want of space.
        l->root->rect = LRect{l->content.left, l->content.top, l->content.left + Px(600), l->content.top + Px(600)};
        // Should a message box come up after all, the prepared OK answers let the test run on to
        // the final check, which then fails on the shown message.
        platform::AnswerDialog(IDD_MSGBOX_OK, {platform::DialogStep::Press(IDOK)});
        platform::AnswerDialog(IDD_MSGBOX_OK_HELP, {platform::DialogStep::Press(IDOK)});
        PlaceOptions o;   // labels on the left: the value column lines up past the widest label
        o.columnar = c.columnar;
        ASSERT_EQ(LayoutPlaceFields(l, {name, photo}, o), 2);
        int photos = 0;
        for (ObjSlot* s : Objects(l)) {
            // Stays 0 when an object does not report a field, and so matches neither id.
            uint32_t field = 0;
            ObjSend(s, OM_GETFIELD, kOmQuery, reinterpret_cast<LPARAM>(&field));
            if (field != photo) {
                if (field == name) {
                    EXPECT_EQ(ObjSend(s, OM_GETTYPE), kObjField);
                }
                continue;   // the name, or a column heading
            }
            ++photos;
            EXPECT_EQ(ObjSend(s, OM_GETTYPE), c.photoType) << c.registered;
            // The size set at creation must survive placing, whether the photo stands beside a
            // label or in a column.
            if (c.photoType == kObjPictPlus) {
                EXPECT_EQ(s->rect.right - s->rect.left, 28800);
                EXPECT_EQ(s->rect.bottom - s->rect.top, 28800);
            }
        }
        EXPECT_EQ(photos, 1);
        // The slot number is the pointer's distance from the start of the slot array. Objects
        // returns a separate vector, so taking objects out does not disturb this loop.
        for (ObjSlot* s : Objects(l)) ObjRemoveFromLayout(l, static_cast<uint16_t>(s - l->current.objects), false, true);
        // Unregistered only when the objects are gone, so that their removal can still reach
        // FakePictPlus.
        ObjRegisterProc(kObjPictPlus, nullptr);
    }
    EXPECT_TRUE(shown.empty()) << "every field placed";
}

TEST_F(FieldsTest, FiftyFieldsInAShortBodyWrapIntoColumnsAndReportOnce) {
    std::vector<FieldShape> many;
    // Static storage keeps the names valid beyond the test body, in case the table refers to them
    // instead of copying them.
    static char names[50][8];
    for (int i = 0; i < 50; ++i) {
        std::snprintf(names[i], sizeof names[i], "F%02d", i);
        many.push_back({names[i], schema::kTypeText, 4});
    }
    SetFields(schema::DocGetTable(doc_, 1), many);
    LayoutRecord* l = Layout();
    // Too short for fifty rows and too narrow for enough columns, so the flow has to wrap and
    // still runs out of room.
    l->root->rect = LRect{l->content.left, l->content.top, l->content.left + Px(400), l->content.top + Px(120)};
    std::vector<uint32_t> fields;
    for (uint16_t i = 1; i <= 50; ++i) fields.push_back(MakeFieldId(1, i));
    // The message box is answered with OK, with or without a help button.
    platform::AnswerDialog(IDD_MSGBOX_OK, {platform::DialogStep::Press(IDOK)});
    platform::AnswerDialog(IDD_MSGBOX_OK_HELP, {platform::DialogStep::Press(IDOK)});
    const int placed = LayoutPlaceFields(l, fields, PlaceOptions{});
    // Only a range is checked, because the exact number depends on the height and width of the
    // font.
    EXPECT_GT(placed, 4);
    EXPECT_LT(placed, 50);
    EXPECT_EQ(Shown(shown, kMsgFieldsNotPlaced), 1);
    ASSERT_FALSE(shown.empty());
    // The message carries the number of fields placed, not of those left out: after 20 placed
    // fields its argument is number:20.
    EXPECT_EQ(shown.back().args, std::vector<std::string>{"number:" + std::to_string(placed)});
    // A set keeps each left edge once, so its size is the number of columns.
    std::set<int32_t> columns;
    for (ObjSlot* s : Objects(l)) {
        columns.insert(s->rect.left);
        EXPECT_LE(s->rect.right, l->content.left + Px(400));
        EXPECT_GE(s->rect.top, l->content.top);
    }
    EXPECT_GT(columns.size(), 1u) << "the flow went on in new columns";
    // A label belongs to its field's object, so there is one object for each field placed.
    EXPECT_EQ(static_cast<int>(Objects(l).size()), placed);
}

TEST_F(FieldsTest, TheDefaultFormPlacesEveryFieldDownTheBodyWithLabelsOnTheLeft) {
    HGLOBAL form = ViewCreateLayoutFromFields(doc_, kKindForm, nullptr, "people");
    ASSERT_NE(form, nullptr);
    auto* l = static_cast<LayoutRecord*>(GlobalLock(form));
    const std::vector<ObjSlot*> objects = Objects(l);
    ASSERT_EQ(objects.size(), 5u);
    std::vector<uint32_t> fields;
    for (ObjSlot* s : objects) {
        fields.push_back(FldData(s)->field);
        // The whole label mask is compared, so a further label bit, such as another position,
        // would fail as well.
        EXPECT_EQ(s->flags & kFldLabelBits, kFldLabelShown | kFldLabelLeft);
        EXPECT_EQ(s->flags32 & kFld32LabelOffFrame, kFld32LabelOffFrame) << "the part template's frame rule";
        EXPECT_EQ(s->part.part, l->root);
    }
    // One column of value boxes, each label ending where its box starts; the
    // widest label starts at the column's edge.
    int32_t edge = objects[0]->rect.left;
    std::set<int32_t> labelWidths;
    for (ObjSlot* s : objects) {
        LRect value{}, label{};
        // Query 2 gives the value box and query 4 the label box of the same object.
        ObjSend(s, OM_GETRECT, 2, reinterpret_cast<LPARAM>(&value));
        ObjSend(s, OM_GETRECT, 4, reinterpret_cast<LPARAM>(&label));
        LRect first{};
        ObjSend(objects[0], OM_GETRECT, 2, reinterpret_cast<LPARAM>(&first));
        // The value boxes share one left edge and the labels end there, so objects with shorter
        // labels start further right. With the boxes at 1000, labels 300 and 200 wide start at 700
        // and 800.
        EXPECT_EQ(value.left, first.left) << FldData(s)->label;
        EXPECT_EQ(label.right, value.left) << FldData(s)->label;
        EXPECT_EQ(label.left, s->rect.left);
        edge = std::min(edge, s->rect.left);
        labelWidths.insert(label.right - label.left);
    }
    // If all labels were equally wide, the check that the widest one stands at the edge would
    // prove nothing.
    EXPECT_GT(labelWidths.size(), 1u) << "labels of different widths";
    const ObjSlot* widest = *std::max_element(objects.begin(), objects.end(), [](ObjSlot* a, ObjSlot* b) {
        return FldData(a)->labelWidth < FldData(b)->labelWidth;
    });
    EXPECT_EQ(widest->rect.left, edge) << "the widest label stands at the edge";
    EXPECT_EQ(fields, (std::vector<uint32_t>{kName, kAge, kBorn, kActive, kNotes}));
    for (size_t i = 1; i < objects.size(); ++i) EXPECT_GT(objects[i]->rect.top, objects[i - 1]->rect.bottom);
    EXPECT_EQ(l->root->rect.bottom, objects.back()->rect.bottom) << "the body ends at the lowest object";
    // Tab visits the placed fields top to bottom.
    std::vector<ObjSlot*> chain;
    // Tab links are signed slot numbers, and one of 0 or below ends the chain. The size limit lets
    // it grow to one more than expected, so links that run in a circle fail the comparison instead
    // of looping forever.
    for (int16_t i = l->current.tabFirst; i > 0 && chain.size() <= objects.size(); i = l->current.objects[i].tabNext)
        chain.push_back(&l->current.objects[i]);
    EXPECT_EQ(chain, objects) << "every placed field joins the tab order in placing order";
    EXPECT_EQ(&l->current.objects[l->current.tabLast], objects.back());
    // The memo's box shows several lines (Enter breaks its lines there); the
    // other fields one.
    for (ObjSlot* s : objects) {
        const bool memo = FldData(s)->field == kNotes;
        // The expected count is read from a default PlaceOptions, so it follows a change of that
        // default.
        EXPECT_EQ(FldData(s)->lineCount, memo ? PlaceOptions{}.memoLines : 1) << FldData(s)->label;
    }
    EXPECT_EQ(l->kind, kKindForm);
    EXPECT_TRUE(shown.empty());
    // The test owns the layout it was given: it unlocks the handle first and then frees it.
    GlobalUnlock(form);
    LayoutFree(form);
}

// The design objects' builders as a program with them would answer, and
// what they were asked.
struct RecordingBuilders : app::ObjectsServices {
    // The result both builders give; true makes LayoutBuildFromFields report status 0.
    bool answer = true;
    std::vector<std::pair<char, uint16_t>> asked;  // 'g' grid with its kind, 'c' chart
    // Only the address is kept, which is enough to show that the caller's own definition was
    // passed on.
    const void* definition = nullptr;
    bool LayoutBuildGrid(HGLOBAL, uint16_t kind, uint16_t, const void* d) override {
        asked.emplace_back('g', kind);
        definition = d;
        return answer;
    }
    bool LayoutBuildChart(HGLOBAL, const void* d) override {
        // The chart call has no kind argument, so the kind is filled in here and the test can
        // compare charts and grids in the same way.
        asked.emplace_back('c', kKindChart);
        definition = d;
        return answer;
    }
};

// Worksheets, crosstabs and charts go to their builders and get no form;
// without a builder the layout stays empty and the caller hears so.
TEST_F(FieldsTest, GridAndChartKindsGoToTheirBuildersNotToTheForm) {
    const app::Neighbours kept = app::Neighbour();
    // Uses the base class as it is, without overriding its builders, and the cases expect the same
    // status 1 from it as from a null pointer.
    app::ObjectsServices none;
    RecordingBuilders builders;
    const ViewDefinition definition{kKindWorksheet, 0, 1, 0, {kName, kAge}};
    struct Case {
        uint16_t kind;
        app::ObjectsServices* objects;
        int status;
    };
    // Status 0 means a builder took the layout, and 1 that none did. The last two cases differ
    // only in how the builder is absent: an object without builders, or no object.
    const Case cases[] = {{kKindWorksheet, &builders, 0}, {kKindCrosstab, &builders, 0}, {kKindChart, &builders, 0},
                          {kKindWorksheet, &none, 1}, {kKindChart, &none, 1}, {kKindChart, nullptr, 1}};
    for (const Case& c : cases) {
        // Each case starts from the kept set and replaces only the objects entry, so nothing
        // carries over from the case before.
        app::Neighbours n = kept;
        n.objects = c.objects;
        app::InstallNeighbours(n);
        HGLOBAL layout = LayoutCreate(doc_, c.kind, nullptr);
        ASSERT_NE(layout, nullptr);
        builders.asked.clear();
        EXPECT_EQ(LayoutBuildFromFields(layout, c.kind, 0, &definition, "grid"), c.status) << c.kind;
        if (c.objects == &builders) {
            const char which = c.kind == kKindChart ? 'c' : 'g';
            // Compared with a list of one entry, so a second call, or one to the wrong builder,
            // fails too.
            EXPECT_EQ(builders.asked, (std::vector<std::pair<char, uint16_t>>{{which, c.kind}})) << c.kind;
            EXPECT_EQ(builders.definition, &definition);
        }
        auto* l = static_cast<LayoutRecord*>(GlobalLock(layout));
        EXPECT_TRUE(Objects(l).empty()) << "no field objects for kind " << c.kind;
        GlobalUnlock(layout);
        LayoutFree(layout);
    }
    app::InstallNeighbours(kept);
}

// A layout made for a table shows that table in its body (its main table);
// a crosstab's body keeps its own rows, and a layout made without a
// definition keeps the first table.
TEST_F(FieldsTest, ALayoutMadeForATableShowsItInItsBody) {
    const app::Neighbours kept = app::Neighbour();
    RecordingBuilders builders;
    app::Neighbours n = kept;
    // These builders only record the call and answer true, so the table found in the body cannot
    // come from them.
    n.objects = &builders;
    app::InstallNeighbours(n);
    // The 2 is the main table. It differs from the first table, so a body left as it was cannot
    // pass for one that was set.
    const ViewDefinition ofTwo{kKindWorksheet, 0, 2, 0, {}};
    const struct {
        uint16_t kind;
        const ViewDefinition* definition;
        uint16_t body;
    } cases[] = {{kKindWorksheet, &ofTwo, 2}, {kKindChart, &ofTwo, 2}, {kKindCrosstab, &ofTwo, 1},
                 {kKindWorksheet, nullptr, 1}};
    for (const auto& c : cases) {
        HGLOBAL layout = LayoutCreate(doc_, c.kind, nullptr);
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(LayoutBuildFromFields(layout, c.kind, 0, c.definition, "table"), 0) << c.kind;
        auto* l = static_cast<LayoutRecord*>(GlobalLock(layout));
        // For the body, code holds the number of the table it shows.
        EXPECT_EQ(l->root->code, c.body) << c.kind;
        GlobalUnlock(layout);
        LayoutFree(layout);
    }
    app::InstallNeighbours(kept);
}

TEST(FormScript, TheShippedScriptAndTemplatesParse) {
    const uint8_t script[] = {1, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 9};
    const std::vector<FormScriptStep> steps = ParseFormScript(script, sizeof script);
    ASSERT_EQ(steps.size(), 2u) << "the list ends at step 0";
    EXPECT_EQ(steps[0].code, 1);
    EXPECT_EQ(steps[0].params[0], 8);
    const uint8_t templates[] = {2, 0, 1, 0, 0xA0, 0, 30, 0, 29, 0, 0xC0, 3, 1, 0, 1, 0, 0x20};
    const std::vector<FieldAreaTemplate> t = ParsePartTemplates(templates, sizeof templates);
    ASSERT_EQ(t.size(), 1u) << "a second template cut short is left out";
    EXPECT_EQ(t[0].fieldFlags, 0xA0);
    EXPECT_EQ(t[0].gap, 960);
    // Input cut off after a single byte gives an empty list.
    EXPECT_TRUE(ParsePartTemplates(templates, 1).empty());
}

}  // namespace
}  // namespace fieldtest

namespace fieldtest {
namespace {

TEST_F(FieldsTest, NewViewWindowsGetTheDefaultFormOnlyWhenThereAreFields) {
    InstallFieldObjectsInProgram();
    const ViewFormServices& services = InstalledViewFormServices();
    ASSERT_NE(services.buildDefaultLayout, nullptr);
    // Cleared first, so that the check after the call sees only what building the form has set.
    doc_->changedFlags = 0;
    HGLOBAL form = services.buildDefaultLayout(doc_, "people");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(doc_->changedFlags, 0) << "the default form does not make the document changed";
    auto* l = static_cast<LayoutRecord*>(GlobalLock(form));
    EXPECT_EQ(l->modified, 0);
    EXPECT_EQ(Objects(l).size(), 5u);
    GlobalUnlock(form);
    LayoutFree(form);
    // A document without fields keeps no view.
    SetFields(schema::DocGetTable(doc_, 1), {});
    // With no fields the answer is null, so there is no layout to free.
    EXPECT_EQ(services.buildDefaultLayout(doc_, "empty"), nullptr);
}

}  // namespace
}  // namespace fieldtest

namespace fieldtest {
namespace {

TEST(PageWidth, AddingAPageWidensTheAreasAndTheBody) {
    LayoutRecord l;
    PartRecord root;
    l.root = &root;
    // The page starts at 960 and not at 0, so its width of 195840 differs from its right edge of
    // 196800, and mixing up the two would show.
    l.page = LRect{960, 0, 960 + 195840, 253440};
    l.content = LRect{960 + 11520, 11520, 960 + 195840 - 11520, 253440 - 11520};
    for (LRect& a : l.areas) a = LRect{l.content.left, l.content.top, l.content.right, l.content.top};
    root.rect = LRect{l.content.left, l.content.top, l.content.right, l.content.bottom};
    // Counts the pages added, so a layout one page wide gives 0.
    EXPECT_EQ(LayoutPagesAcross(&l), 0);
    // The content's right edge is 960 + 195840 - 11520 = 185280, so the areas and the body must
    // end at 381120 after the first page and at 576960 after the second. The content rectangle is
    // the fixed base for both rounds.
    for (int n = 1; n <= 2; ++n) {
        LayoutAddPageWidth(&l);
        EXPECT_EQ(LayoutPagesAcross(&l), n);
        for (const LRect& a : l.areas) EXPECT_EQ(a.right, l.content.right + n * 195840);
        EXPECT_EQ(root.rect.right, l.content.right + n * 195840);
        EXPECT_EQ(root.rect.left, l.content.left) << "only the right edges move";
    }
    // Only the lowest bit is tested, so other bits in modified do not matter.
    EXPECT_EQ(l.modified & 1, 1);
    // The layout and its root are local variables, so only the part table is released, not the
    // layout itself.
    LayoutPartTableFree(&l);
}

TEST_F(FieldsTest, ColumnarReportsHeadEachColumnAndWidenByWholePages) {
    // The column headings are text objects, not field objects, so the shape kinds have to be
    // installed before placing.
    InstallShapeObjects();
    static char names[6][8];
    std::vector<FieldShape> wide;
    for (int i = 0; i < 6; ++i) {
        std::snprintf(names[i], sizeof names[i], "COL%d", i);
        wide.push_back({names[i], schema::kTypeText, 25});
    }
    SetFields(schema::DocGetTable(doc_, 1), wide);
    LayoutRecord* l = Layout();
    l->kind = static_cast<uint16_t>(kKindReport | 0x1);   // headings in the footer as well
    const int32_t pageWidth = l->page.right - l->page.left;
    // The right edges are noted before placing, because widening moves them and the checks below
    // measure from the old ones.
    const int32_t rootRight = l->root->rect.right, headerRight = l->areas[0].right;
    PlaceOptions o;
    o.columnar = true;
    std::vector<uint32_t> fields;
    for (uint16_t i = 1; i <= 6; ++i) fields.push_back(MakeFieldId(1, i));
    ASSERT_EQ(LayoutPlaceFields(l, fields, o), 6);
    EXPECT_EQ(Shown(shown, kMsgFieldsNotPlaced), 0) << "a report widens instead of leaving fields out";
    const int pages = LayoutPagesAcross(l);
    ASSERT_GE(pages, 1) << "six columns of 25 characters pass one page";
    // The body and the header must have moved by the same whole number of pages; a widening to
    // just fit the last column would fail.
    EXPECT_EQ(l->root->rect.right, rootRight + pages * pageWidth);
    EXPECT_EQ(l->areas[0].right, headerRight + pages * pageWidth);

    std::vector<ObjSlot*> columns;
    // Headings are grouped by the area they stand in, so that header and footer can be checked
    // separately.
    std::map<uint16_t, std::vector<ObjSlot*>> headings;
    for (ObjSlot* s : Objects(l)) {
        if (ObjSend(s, OM_GETTYPE) == kObjField) columns.push_back(s);
        else if (ObjSend(s, OM_GETTYPE) == kObjText) headings[s->part.code].push_back(s);
    }
    ASSERT_EQ(columns.size(), 6u);
    for (size_t i = 0; i < columns.size(); ++i) {
        ObjSlot* s = columns[i];
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(s->flags & kFldLabelShown, 0) << "the heading is the column's label";
        EXPECT_EQ(s->partFlags & kObjColumnMember, kObjColumnMember);
        EXPECT_EQ(s->rect.top, columns[0]->rect.top) << "side by side";
        EXPECT_LE(s->rect.right, l->root->rect.right);
        // The first column has no neighbour on its left; each later one must start beyond the
        // right edge of the one before.
        if (i) {
            EXPECT_GT(s->rect.left, columns[i - 1]->rect.right);
        }
        for (uint16_t area : {kPartAreaHeader, kPartAreaFooter}) {
            const auto& list = headings[area];
            // A heading is found by its left edge, which has to equal the column's exactly; the
            // right edge is compared below.
            const auto it = std::find_if(list.begin(), list.end(), [&](ObjSlot* h) { return h->rect.left == s->rect.left; });
            ASSERT_NE(it, list.end()) << "heading in area " << area;
            EXPECT_STREQ(TextBlockBody((*it)->typeData), names[i]);
            EXPECT_EQ((*it)->rect.right, s->rect.right);
            // Area codes count from 1 and the array from 0, so the header, with code 1, is
            // areas[0].
            const LRect& a = l->areas[area - 1];
            EXPECT_GE((*it)->rect.top, a.top);
            EXPECT_LE((*it)->rect.bottom, a.bottom) << "the area grew to hold it";
        }
    }
    // The loop finds a heading for each column; the exact count shows that there are no others.
    EXPECT_EQ(headings[kPartAreaHeader].size(), 6u);
    EXPECT_EQ(headings[kPartAreaFooter].size(), 6u);
    EXPECT_GE(columns[0]->rect.top, l->areas[0].bottom) << "the body starts below the grown header";
}

}  // namespace
}  // namespace fieldtest
