// A document's view list and the view references fixed after a load.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "byte_order.h"
#include "neighbours.h"
#include "platform/mempool.h"
#include "view_context.h"
#include "view_list.h"

using namespace docsupport;

namespace {

HGLOBAL Handle(uint32_t v) { return reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(v)); }

// Layout objects as the views number them: object k of layout h is h * 100 + k.
class ObjectsDouble : public app::ViewsServices {
public:
    std::map<uint32_t, uint32_t> objectCounts;  // layout handle -> objects
    uint32_t LayoutObjectAt(HGLOBAL layout, uint32_t k) override {
        const uint32_t h = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(layout));
        return k >= 1 && k <= objectCounts[h] ? h * 100 + k : 0;
    }
    uint32_t LayoutObjectNumber(HGLOBAL layout, uint32_t object) override {
        const uint32_t h = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(layout));
        const uint32_t k = object >= h * 100 ? object - h * 100 : 0;
        return k >= 1 && k <= objectCounts[h] ? k : 0;
    }
};

class ViewList : public ::testing::Test {
protected:
    void TearDown() override {
        DocFreeViewList(&doc_);
        app::InstallNeighbours(app::Neighbours{});
    }
    // Views 7 (three objects) and 9 (one), in that order.
    void TwoViews() {
        views_.objectCounts = {{7, 3}, {9, 1}};
        app::Neighbours n{};
        n.views = &views_;
        app::InstallNeighbours(n);
        DocAddLayout(&doc_, Handle(7));
        DocAddLayout(&doc_, Handle(9));
    }
    DocumentRecord doc_{};
    ObjectsDouble views_;
};

TEST_F(ViewList, LayoutsAreNumberedInTheOrderAdded) {
    EXPECT_EQ(DocGetNthView(&doc_, 1), nullptr);  // no list yet
    EXPECT_EQ(DocAddLayout(&doc_, Handle(7)), 0);
    EXPECT_EQ(DocAddLayout(&doc_, Handle(9)), 1);
    EXPECT_EQ(DocAddLayout(&doc_, Handle(4)), 2);
    EXPECT_EQ(DocAddLayout(&doc_, nullptr), -1);
    EXPECT_EQ(doc_.viewCount, 3);
    struct Case {
        uint32_t n;
        uint32_t view;
    };
    for (const Case& c : std::vector<Case>{{1, 7}, {2, 9}, {3, 4}, {4, 0}, {0, 0}, {2, 9}})
        EXPECT_EQ(DocGetNthView(&doc_, c.n), Handle(c.view)) << c.n;
}

TEST_F(ViewList, InstancesTakeTheirViewAndObjectAfterALoad) {
    TwoViews();
    // As read: view number, object position.
    std::vector<CalcInstance> entries = {
        {0x7FFF0001, 2, 1, 1, 0, 0},       // view 2, its only object
        {0x7FFF0002, 1, 1, 3, 0, 0},       // view 1, object 3
        {0x7FFF0001, 0xFFFF, 1, 2, 0, 0},  // another view's instance
        {0x7FFF0003, 5, 1, 1, 0, 0},       // no view 5
        {kNoFieldId, 1, 0, 0, 0, 0},       // a free entry stays as it is
        {0x7FFF0002, 1, 1, 8, 0, 0},       // an object beyond the view's
        {0x7FFF0003, 2, 16, 0, 0, 0},      // on view 2 and on no object
    };
    CalcInstanceList list{static_cast<uint16_t>(entries.size()), entries.data()};
    doc_.calcInstances = &list;
    DocFixViewReferences(&doc_);
    doc_.calcInstances = nullptr;
    struct Expect {
        uint32_t field, view, object;
    };
    const std::vector<Expect> expected = {
        {0x7FFF0001, 9, 901}, {0x7FFF0002, 7, 703}, {kNoFieldId, 0, 0},
        {kNoFieldId, 0, 0},   {kNoFieldId, 1, 0},   {kNoFieldId, 0, 0},
        {0x7FFF0003, 9, 0},
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].calculatedField, expected[i].field);
        EXPECT_EQ(entries[i].view, expected[i].view);
        EXPECT_EQ(entries[i].partPosition, expected[i].object);
    }
}

TEST_F(ViewList, InstancesAreStoredWithTheirViewNumberAndObjectNumber) {
    TwoViews();
    struct Case {
        CalcInstance entry;
        uint16_t view;
        uint32_t position;
    };
    const std::vector<Case> cases = {
        {{0x7FFF0001, 9, 16, 901, 0, 0}, 2, 1},
        {{0x7FFF0001, 7, 16, 703, 0, 0}, 1, 3},
        {{0x7FFF0001, 7, 1, 0, 0, 0}, 1, 0},                   // on the part, no object
        {{0x7FFF0001, 5, 16, 0, 0, 0}, 0xFFFF, 0xFFFFFFFF},    // a layout not in the list
        {{0x7FFF0001, 7, 16, 799, 0, 0}, 0xFFFF, 0xFFFFFFFF},  // an object the view lost
        {{kNoFieldId, 0, 0, 0, 0, 0}, 0xFFFF, 0xFFFFFFFF},     // a free entry
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.partPosition);
        uint16_t view = 0;
        uint32_t position = 0;
        DocStoredViewReference(c.entry, &view, &position, &doc_);
        EXPECT_EQ(view, c.view);
        EXPECT_EQ(position, c.position);
    }
    EXPECT_EQ(DocViewNumber(&doc_, 9), 2u);
    EXPECT_EQ(DocViewNumber(&doc_, 0), 0u);
    EXPECT_EQ(DocGetNthView(&doc_, 1), Handle(7)) << "the list's cursor is left rewound";
}

// A one-view document keeps only the view on show (else its first) as view
// 1: references to it are stored as 1, to any other view as not stored.
TEST_F(ViewList, AOneViewDocumentStoresOnlyTheViewItWrites) {
    TwoViews();
    doc_.flags |= 0x800;
    MEM_POOL pool = MemPoolInit(0);
    void* summary = MemAllocPtr(pool, 8, MEM_ZEROINIT);
    struct Case {
        uint32_t shown;      // the layout on show (0: none)
        uint32_t view;       // the view referred to
        uint16_t stored;
    };
    const std::vector<Case> cases = {
        {9, 9, 1}, {9, 7, 0xFFFF}, {0, 7, 1}, {0, 9, 0xFFFF}, {5, 7, 1},  // 5 is not in the list
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shown << " " << c.view);
        app::CurrentView().layoutHandle = Handle(c.shown);
        uint16_t view = 0;
        uint32_t position = 0;
        DocStoredViewReference(CalcInstance{0x7FFF0001, c.view, 16, 0, 0, 0}, &view, &position, &doc_);
        EXPECT_EQ(view, c.stored);
        ASSERT_TRUE(DocSetSummaryView(&summary, Handle(c.view)));
        EXPECT_EQ(DocStoredSummaryView(summary, &doc_), c.stored);
    }
    app::CurrentView() = app::CurrentViewContext{};
    ASSERT_TRUE(DocSetSummaryView(&summary, nullptr));
    EXPECT_EQ(DocStoredSummaryView(summary, &doc_), 0) << "no view named";
    MemPoolFree(pool);
}

// A moved part takes the summary definitions placed in it on its own view;
// a deleted one frees them and the fields lose their summary mark.
TEST_F(ViewList, AMovedPartTakesItsSummariesAndADeletedOneFreesThem) {
    TwoViews();
    MEM_POOL pool = MemPoolInit(0);
    FieldRecord fields[4] = {};
    TableRecord calc{};
    calc.fields = fields;
    calc.fieldCount = 4;
    doc_.calcTable = &calc;
    const struct {
        uint32_t view, part;
    } placed[] = {{7, 100}, {9, 100}, {7, 200}, {0, 100}};
    for (int i = 0; i < 4; ++i) {
        void* definition = MemAllocPtr(pool, 8, MEM_ZEROINIT);
        bytes::Put32(static_cast<uint8_t*>(definition) + 4, placed[i].part);
        if (placed[i].view) {
            ASSERT_TRUE(DocSetSummaryView(&definition, Handle(placed[i].view)));
        }
        fields[i].summaryDefinition = definition;
        fields[i].optionFlags = 0x0100;
    }
    const auto part = [&](int i) { return bytes::Get32(static_cast<const uint8_t*>(fields[i].summaryDefinition) + 4); };

    EXPECT_EQ(SumPlacementRemap(&doc_, Handle(7), 100, 300), 1u);
    EXPECT_EQ(part(0), 300u);
    EXPECT_EQ(part(1), 100u) << "another view's part of the same reference";
    EXPECT_EQ(part(3), 100u) << "a summary on no view";

    EXPECT_EQ(SumPlacementRemap(&doc_, Handle(7), 300, 0), 1u);
    EXPECT_EQ(fields[0].summaryDefinition, nullptr);
    EXPECT_EQ(fields[0].optionFlags & 0x0100, 0);
    EXPECT_EQ(part(2), 200u);
    EXPECT_EQ(fields[2].optionFlags & 0x0100, 0x0100);
    EXPECT_EQ(SumPlacementRemap(&doc_, Handle(7), 300, 0), 0u) << "nothing left there";

    for (FieldRecord& f : fields)
        if (f.summaryDefinition) MemFreePtr(f.summaryDefinition);
    doc_.calcTable = nullptr;
    MemPoolFree(pool);
}

}  // namespace
