// Peer: python3-olefile reads the table objects of a saved worksheet, and a
// checker written from the stored form of grids and object records (not
// from this code) finds each object's own grid right after the object head
// and its common part right after the grid.
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "grid_definition.h"
#include "grid_parts.h"
#include "platform/testing/debian_python.h"
#include "platform/testing/python_session.h"
#include "platform/testing/test_paths.h"
#include "sections_fixture.h"
#include "table_object.h"

using namespace sections_test;

namespace {

// The checker's report on a saved document, one line a record.
std::vector<std::string> RunChecker(const std::string& path) {
    static debian_python::PythonSession python;
    int status = -1;
    std::vector<std::string> lines =
        debian_python::CheckerLines(python, {test_paths::Path("TABLE_CHECKER"), "read", path}, &status);
    EXPECT_EQ(status, 0);
    return lines;
}

struct Column {
    uint32_t field;
    std::string title;
    uint32_t twips;
};

class TablePeer : public ViewSections {
protected:
    void SetUp() override {
        ViewSections::SetUp();
        if (HasFatalFailure()) return;
        grid::GridRegisterArchiveClasses();
        gridtable::InstallTableObject();
    }
    void TearDown() override {
        gridtable::TableSharedGridRelease();
        ObjRegisterProc(kObjTable, nullptr);
        ViewSections::TearDown();
    }

    // A worksheet of the columns at their widths, rows `rowTwips` high.
    static std::unique_ptr<grid::GridSpec> Sheet(const std::vector<Column>& columns, uint32_t rowTwips,
                                                 const std::string& name) {
        std::vector<std::pair<uint32_t, std::string>> made;
        for (const Column& c : columns) made.emplace_back(c.field, c.title);
        auto definition = std::make_unique<grid::GridSpec>(made, grid::ColumnMeasure{});
        auto* list = static_cast<grid::GridListPart*>(definition->first);
        size_t i = 0;
        for (grid::GridItem* item : list->items) item->SetExtent(columns[i++].twips);
        static_cast<grid::GridRecordPart*>(definition->second)->rowItem.SetExtent(rowTwips);
        definition->name = name;
        return definition;
    }
    static void AddTable(LayoutRecord* l, std::unique_ptr<grid::GridSpec> definition, LRect rect) {
        ObjSlot t;
        ObjInitSlot(&t);
        ObjGetProc(kObjTable, &t);
        ASSERT_EQ(ObjSend(&t, OM_CREATE, 0, reinterpret_cast<LPARAM>(definition.release())), 1);
        t.rect = rect;
        ASSERT_NE(ObjCreateFromTemplate(l, &t, kCreateUnregistered, PartRef{kPartPanel, l->root}), 0);
    }
    static std::string Expected(int object, const std::vector<Column>& columns, uint32_t rowTwips,
                                const std::string& name, LRect r) {
        std::string line = "table VIEW/1 page 1 object " + std::to_string(object) + ": first 260";
        for (const Column& c : columns) {
            char field[16];
            std::snprintf(field, sizeof field, "%08X", c.field);
            line += " " + c.title + "=" + field + "/" + std::to_string(c.twips);
        }
        line += " second 261 row " + std::to_string(rowTwips) + " body 264 cells 0 options 0 0 name " + name;
        line += " rect " + std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
                std::to_string(r.bottom);
        return line;
    }
};

TEST_F(TablePeer, OlefileFindsEachTableObjectsGridBeforeItsCommonPart) {
    if (!debian_python::PythonModuleAvailable("olefile")) GTEST_SKIP() << "python3-olefile missing";
    DocumentRecord* doc = BuildDocument();
    HGLOBAL h = LayoutCreate(doc, kKindWorksheet, nullptr);
    ASSERT_NE(h, nullptr);
    LayoutSetName(h, "Sheet");
    const std::vector<Column> first{{MakeFieldId(1, 1), "Name", 1500}, {MakeFieldId(1, 2), "Balance", 960}};
    const std::vector<Column> second{{MakeFieldId(1, 3), "Note", 4200}};
    // A name past 255 characters takes the long form of its length.
    const std::string longName(300, 'n');
    const LRect a{3200, 3200, 96000, 48000}, b{3200, 64000, 64000, 96000};
    LayoutRecord* l = Lock(h);
    app::CurrentView().layout = l;
    app::CurrentView().layoutHandle = h;
    AddTable(l, Sheet(first, 285, "Customers"), a);
    AddTable(l, Sheet(second, 330, longName), b);
    GlobalUnlock(h);
    app::CurrentView() = app::CurrentViewContext{};
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);

    EXPECT_EQ(RunChecker(path_), (std::vector<std::string>{Expected(1, first, 285, "Customers", a),
                                                           Expected(2, second, 330, longName, b)}));

    // Read back, each object holds its own grid.
    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(DocLayoutCount(back), 1u);
    LayoutRecord* r = Lock(DocLayoutAt(back, 0));
    std::vector<std::string> names;
    for (uint16_t i = r->current.firstObject; i && i < r->current.capacity; i = r->current.objects[i].next)
        if (const grid::GridSpec* definition = gridtable::TableStoredSpec(&r->current.objects[i]))
            names.push_back(definition->name);
    GlobalUnlock(DocLayoutAt(back, 0));
    EXPECT_EQ(names, (std::vector<std::string>{"Customers", longName}));
}

}  // namespace
