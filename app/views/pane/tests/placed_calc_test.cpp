// Calculated fields placed on forms through the document's own save and
// load: each instance comes back on its view and its object, and an
// instance whose view or object is gone is dropped rather than pointed at
// something else.
#include "sections_fixture.h"

#include <algorithm>

#include "layout/layout_objects.h"
#include "layout/views_services.h"
#include "schema.h"
#include "sort_services.h"

using namespace sections_test;

namespace {

constexpr uint32_t kDouble = MakeFieldId(kTableCalculated, 1);
constexpr uint32_t kLabel = MakeFieldId(kTableCalculated, 2);

struct Stored {
    uint32_t field;
    uint16_t view;
    uint16_t part;
    uint32_t position;
};

class PlacedCalcFields : public ViewSections {
protected:
    void SetUp() override {
        ViewSections::SetUp();
        views::InstallViewsServices();
    }
    void TearDown() override {
        app::InstallNeighbours({});
        ViewSections::TearDown();
    }

    static uint32_t Id(HGLOBAL layout) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(layout)); }

    // The reference of the n-th object (from 1) of a page, drawing order.
    static uint32_t ObjectRef(HGLOBAL h, uint16_t page, int n) {
        LayoutRecord* l = Lock(h);
        LayoutSelectPage(l, page);
        uint16_t i = l->current.firstObject;
        while (i && --n > 0) i = l->current.objects[i].next;
        LayoutSelectPage(l, 1);
        GlobalUnlock(h);
        return i ? LayoutObjectRef(page, i) : 0;
    }

    // A summary placed in the body of a layout by the sort commands.
    static uint32_t PlaceOnPanel(DocumentRecord* doc, HGLOBAL layout, uint32_t field) {
        app::CurrentView().document = doc;
        app::CurrentView().layoutHandle = layout;
        const uint32_t id = sorts::Services().PlacedInstance(doc, field, kPartPanel);
        app::CurrentView() = app::CurrentViewContext{};
        return id;
    }

    std::vector<Stored> GhostRecord() const {
        const Streams s = FileStreams(path_);
        const auto it = s.find("GHOSTTABLE/1");
        std::vector<Stored> out;
        if (it == s.end()) return out;
        const std::vector<uint8_t>& r = it->second;
        // A 6-byte record header, the count, then 12 bytes an entry.
        const uint16_t count = r.size() >= 8 ? bytes::Get16(&r[6]) : 0;
        for (size_t at = 8; out.size() < count && at + 12 <= r.size(); at += 12)
            out.push_back({bytes::Get32(&r[at]), bytes::Get16(&r[at + 4]), bytes::Get16(&r[at + 6]),
                           bytes::Get32(&r[at + 8])});
        return out;
    }

    static const CalcInstance& Entry(const DocumentRecord* doc, uint32_t id) {
        return doc->calcInstances->entries[FieldIdIndex(id) - 1];
    }
};

TEST_F(PlacedCalcFields, InstancesKeepTheirViewAndObjectThroughSaveAndLoad) {
    DocumentRecord* doc = BuildDocument();
    HGLOBAL orders = AddForm(doc, "Orders form");
    HGLOBAL second = AddForm(doc, "Second");
    const uint32_t onPanel = PlaceOnPanel(doc, second, kDouble);
    ASSERT_EQ(FieldIdTable(onPanel), kTablePlacedCalc);
    // The second object of the second form's first page, and the object of
    // the first form's second page (the third in the walk).
    const uint32_t onObject = schema::CalcInstanceFindOrAdd(doc, kLabel, Id(second), kPartPanel,
                                                            ObjectRef(second, 1, 2));
    const uint32_t onPage2 = schema::CalcInstanceFindOrAdd(doc, kDouble, Id(orders), kPartAreaHeader,
                                                           ObjectRef(orders, 2, 1));
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    EXPECT_TRUE(shown.empty());
    const Streams first = FileStreams(path_);

    struct Case {
        uint32_t id;
        Stored stored;
    };
    const std::vector<Case> cases = {
        {onPanel, {kDouble, 2, kPartPanel, 0}},
        {onObject, {kLabel, 2, kPartPanel, 2}},
        {onPage2, {kDouble, 1, kPartAreaHeader, 3}},
    };
    const std::vector<Stored> stored = GhostRecord();
    ASSERT_EQ(stored.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Stored& want = cases[i].stored;
        EXPECT_EQ(stored[i].field, want.field);
        EXPECT_EQ(stored[i].view, want.view) << "1-based view number, not the layout handle";
        EXPECT_EQ(stored[i].part, want.part);
        EXPECT_EQ(stored[i].position, want.position) << "the object's number among the view's objects";
    }

    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(shown.empty());
    ASSERT_NE(back->calcInstances, nullptr);
    ASSERT_EQ(back->calcInstances->count, cases.size());
    const HGLOBAL views[] = {DocLayoutAt(back, 0), DocLayoutAt(back, 1)};
    const uint32_t objects[] = {0, ObjectRef(views[1], 1, 2), ObjectRef(views[0], 2, 1)};
    ASSERT_NE(objects[1], 0u);
    ASSERT_NE(objects[2], 0u);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const CalcInstance& e = Entry(back, cases[i].id);
        EXPECT_EQ(e.calculatedField, cases[i].stored.field);
        EXPECT_EQ(e.view, Id(views[cases[i].stored.view - 1]));
        EXPECT_EQ(e.partCode, cases[i].stored.part);
        EXPECT_EQ(e.partPosition, objects[i]);
    }
    // The sort commands find the reopened instance where they left it.
    EXPECT_EQ(PlaceOnPanel(back, views[1], kDouble), onPanel);

    ASSERT_EQ(docio::SaveDocument(back, nullptr, nullptr), 0);
    ExpectSameButRevision(first, FileStreams(path_));
}

// The previous flat form holds the record before the views it names.
TEST_F(PlacedCalcFields, TheFlatFormResolvesThemAfterTheViews) {
    DocumentRecord* doc = BuildDocument();
    doc->formatVersion = 0x8000012E;
    AddForm(doc, "Orders form");
    HGLOBAL second = AddForm(doc, "Second");
    const uint32_t onObject = schema::CalcInstanceFindOrAdd(doc, kLabel, Id(second), kPartPanel,
                                                            ObjectRef(second, 2, 1));
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    const std::vector<uint8_t> first = FileStreams(path_).at("DOCUMENT");

    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(shown.empty());
    HGLOBAL view = DocLayoutAt(back, 1);
    ASSERT_NE(view, nullptr);
    const CalcInstance& e = Entry(back, onObject);
    EXPECT_EQ(e.calculatedField, kLabel);
    EXPECT_EQ(e.view, Id(view));
    EXPECT_EQ(e.partPosition, ObjectRef(view, 2, 1));
    ASSERT_EQ(docio::SaveDocument(back, nullptr, nullptr), 0);
    EXPECT_EQ(FileStreams(path_).at("DOCUMENT"), first);
}

// A summary over a view's band names that view: the file keeps its number,
// the load gives the summary the reopened view back; a summary over a view
// the file does not hold is dropped, one over the found set kept as it was.
TEST_F(PlacedCalcFields, SummaryDefinitionsKeepTheirViewThroughSaveAndLoad) {
    DocumentRecord* doc = BuildDocument();
    AddForm(doc, "Orders form");
    HGLOBAL second = AddForm(doc, "Second");
    HGLOBAL unlisted = LayoutCreate(doc, kKindForm, nullptr, true);
    ASSERT_NE(unlisted, nullptr);
    FieldRecord* calc = doc->calcTable->fields;
    struct Case {
        HGLOBAL view;      // null: the whole found set
        uint16_t word;
        uint32_t part;
        uint16_t stored;   // the view word in the file
        bool kept;
    };
    const std::vector<Case> cases = {
        {second, 0, 0x00010002, 2, true},
        {unlisted, 0, 0x00030001, 0xFFFF, false},
    };
    ASSERT_GE(doc->calcTable->fieldCount, cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        auto* d = static_cast<uint8_t*>(SubAlloc(schema::kZeroFill, 8, doc->segment));
        bytes::Put16(d + 2, cases[i].word);
        bytes::Put32(d + 4, cases[i].part);
        calc[i].summaryDefinition = d;
        ASSERT_TRUE(docsupport::DocSetSummaryView(&calc[i].summaryDefinition, cases[i].view));
    }
    // A table's summary over the whole found set names no view.
    auto* whole = static_cast<uint8_t*>(SubAlloc(schema::kZeroFill, 8, doc->segment));
    bytes::Put16(whole + 2, 1);
    doc->tables[1]->fields[1].summaryDefinition = whole;

    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    EXPECT_TRUE(shown.empty());
    const Streams first = FileStreams(path_);
    // The stored view words, found by the part references beside them.
    std::vector<uint8_t> calcRecords;
    for (const auto& [name, data] : first)
        if (name.rfind("CALCTABLE/", 0) == 0) calcRecords.insert(calcRecords.end(), data.begin(), data.end());
    for (const Case& c : cases) {
        uint8_t tail[6];
        bytes::Put16(tail, c.word);
        bytes::Put32(tail + 2, c.part);
        const auto at = std::search(calcRecords.begin(), calcRecords.end(), tail, tail + 6);
        ASSERT_NE(at, calcRecords.end());
        ASSERT_GE(at - calcRecords.begin(), 2);
        EXPECT_EQ(bytes::Get16(&*(at - 2)), c.stored) << "the view's number, not its handle";
    }

    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(shown.empty());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const void* d = back->calcTable->fields[i].summaryDefinition;
        if (!cases[i].kept) {
            EXPECT_EQ(d, nullptr);
            continue;
        }
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(docsupport::DocSummaryView(d), Id(DocLayoutAt(back, 1)));
        EXPECT_EQ(bytes::Get16(static_cast<const uint8_t*>(d) + 2), cases[i].word);
        EXPECT_EQ(bytes::Get32(static_cast<const uint8_t*>(d) + 4), cases[i].part);
    }
    const auto* kept = static_cast<const uint8_t*>(back->tables[1]->fields[1].summaryDefinition);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(bytes::Get16(kept), 0);
    EXPECT_EQ(bytes::Get16(kept + 2), 1);

    // Saved again, the file is the same but for the dropped summary.
    const Streams second1 = [&] {
        EXPECT_EQ(docio::SaveDocument(back, nullptr, nullptr), 0);
        return FileStreams(path_);
    }();
    DocumentRecord* again = Load(path_);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(docio::SaveDocument(again, nullptr, nullptr), 0);
    ExpectSameButRevision(second1, FileStreams(path_));
    LayoutFree(unlisted);
}

TEST_F(PlacedCalcFields, AnInstanceWhoseViewOrObjectIsGoneIsDropped) {
    DocumentRecord* doc = BuildDocument();
    HGLOBAL form = AddForm(doc, "Orders form");
    HGLOBAL unlisted = LayoutCreate(doc, kKindForm, nullptr, true);
    ASSERT_NE(unlisted, nullptr);
    const uint32_t kept = PlaceOnPanel(doc, form, kDouble);
    const uint32_t offList = PlaceOnPanel(doc, unlisted, kLabel);
    const uint32_t removed = ObjectRef(form, 1, 2);
    const uint32_t onRemoved = schema::CalcInstanceFindOrAdd(doc, kLabel, Id(form), kPartPanel, removed);
    LayoutRecord* l = Lock(form);
    ObjRemoveFromLayout(l, static_cast<uint16_t>(removed & 0xFFFF), false, true);
    GlobalUnlock(form);
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);

    const std::vector<Stored> stored = GhostRecord();
    ASSERT_EQ(stored.size(), 3u);
    for (size_t i : {1u, 2u}) {
        EXPECT_EQ(stored[i].view, 0xFFFF) << i;
        EXPECT_EQ(stored[i].position, 0xFFFFFFFFu) << i;
    }
    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Entry(back, kept).view, Id(DocLayoutAt(back, 0)));
    for (uint32_t id : {offList, onRemoved}) EXPECT_EQ(Entry(back, id).calculatedField, kNoFieldId) << id;
    LayoutFree(unlisted);
}

}  // namespace
