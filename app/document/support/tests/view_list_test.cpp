// A document's view list and the view references fixed after a load.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "neighbours.h"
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
};

class ViewList : public ::testing::Test {
protected:
    void TearDown() override {
        DocFreeViewList(&doc_);
        app::InstallNeighbours(app::Neighbours{});
    }
    DocumentRecord doc_{};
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
    ObjectsDouble views;
    views.objectCounts = {{7, 3}, {9, 1}};
    app::Neighbours n{};
    n.views = &views;
    app::InstallNeighbours(n);
    DocAddLayout(&doc_, Handle(7));
    DocAddLayout(&doc_, Handle(9));
    // As read: view number, object position.
    std::vector<CalcInstance> entries = {
        {0x7FFF0001, 2, 1, 1, 0, 0},       // view 2, its only object
        {0x7FFF0002, 1, 1, 3, 0, 0},       // view 1, object 3
        {0x7FFF0001, 0xFFFF, 1, 2, 0, 0},  // another view's instance
        {0x7FFF0003, 5, 1, 1, 0, 0},       // no view 5
        {kNoFieldId, 1, 0, 0, 0, 0},       // a free entry stays as it is
        {0x7FFF0002, 1, 1, 8, 0, 0},       // an object beyond the view's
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
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].calculatedField, expected[i].field);
        EXPECT_EQ(entries[i].view, expected[i].view);
        EXPECT_EQ(entries[i].partPosition, expected[i].object);
    }
}

}  // namespace
