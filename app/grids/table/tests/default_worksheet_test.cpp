// A table opened as a document: its first window gets the default form and,
// beside it, a worksheet of its fields held by one table object; neither
// makes the document count as changed.
#include "fields_fixture.h"

#include <string>
#include <vector>

#include "archive.h"
#include "fields/view_form.h"
#include "grid_layouts.h"
#include "grid_view_window.h"
#include "grid_definition.h"
#include "table_object.h"
#include "window/view_window.h"

namespace fieldtest {
namespace {

// Follows the chain of slot indices that starts at firstObject. Index 0 ends the chain, and so
// does an index at or past capacity, so the walk never reads outside the slots: firstObject 3 with
// next 5, whose next is 0, gives slots 3 and 5. The pointers lead into the record itself, so the
// caller must keep the layout locked while using them.
std::vector<ObjSlot*> Objects(LayoutRecord* l) {
    std::vector<ObjSlot*> out;
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next)
        out.push_back(&l->current.objects[i]);
    return out;
}

class DefaultWorksheet : public FieldsTest {
protected:
    void SetUp() override {
        FieldsTest::SetUp();
        if (HasFatalFailure()) return;
        // Copied before the installs below, so that TearDown puts back the neighbours as they
        // stood before this fixture changed anything.
        saved_ = app::Neighbour();
        grid::GridRegisterArchiveClasses();
        gridtable::InstallTableObject();
        InstallFieldObjectsInProgram();
    }
    void TearDown() override {
        ObjRegisterProc(kObjTable, nullptr);
        app::InstallNeighbours(saved_);
        FieldsTest::TearDown();
    }
    app::Neighbours saved_;
};

TEST_F(DefaultWorksheet, ATableGetsAFormAndAWorksheetOfItsFieldsWithoutCountingAsChanged) {
    // Installed here and not in SetUp, because the other test expects a build that adds the form
    // alone.
    gridtable::InstallGridLayoutBuilder();
    const ViewFormServices& services = InstalledViewFormServices();
    ASSERT_NE(services.buildDefaultLayout, nullptr);
    // The count before the build is also the index of the first layout added: if it is 2, the form
    // is at 2 and the worksheet at 3.
    const uint32_t before = DocLayoutCount(doc_);
    doc_->changedFlags = 0;
    HGLOBAL form = services.buildDefaultLayout(doc_, "people");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(doc_->changedFlags, 0u) << "neither the form nor the worksheet changes the document";
    ASSERT_EQ(DocLayoutCount(doc_), before + 2) << "the form and the worksheet";
    EXPECT_EQ(DocLayoutAt(doc_, before), form) << "the form comes first";
    HGLOBAL sheet = DocLayoutAt(doc_, before + 1);
    auto* w = static_cast<LayoutRecord*>(GlobalLock(sheet));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->kind, kKindWorksheet);
    EXPECT_EQ(w->modified, 0);
    auto* f = static_cast<LayoutRecord*>(GlobalLock(form));
    EXPECT_STRNE(w->name, f->name) << "named apart from the form";
    GlobalUnlock(form);
    const std::vector<ObjSlot*> objects = Objects(w);
    ASSERT_EQ(objects.size(), 1u) << "one table object over the page";
    EXPECT_EQ(ObjSend(objects[0], OM_GETTYPE), kObjTable);
    const grid::GridSpec* definition = gridtable::TableStoredSpec(objects[0]);
    ASSERT_NE(definition, nullptr);
    std::vector<uint32_t> ids;
    // The ids are gathered in list order, so the comparison checks the order of the columns as
    // well as which fields they show.
    for (const grid::GridItem* item : static_cast<const grid::GridListPart*>(definition->first)->items)
        ids.push_back(item->GetFieldId());
    EXPECT_EQ(ids, (std::vector<uint32_t>{kName, kAge, kBorn, kActive, kNotes}));
    GlobalUnlock(sheet);

    // Shown in a view pane, the worksheet's grid answers the pane's messages;
    // the pane hears of the grid's scroll bars while the grid is being made.
    gridtable::InstallViewGrids();
    // The view is released before its layout is swapped and made current again afterwards. Each
    // View() here is paired with a GlobalUnlock of instance_.
    app::ViewReleaseCurrent();
    View()->layout = sheet;
    GlobalUnlock(instance_);
    app::ViewMakeCurrent(pane_);
    LRESULT result = 0;
    RECT client{};
    GetClientRect(pane_, &client);
    // Messages go straight to the grid's handler, with the client width in the low word and the
    // height in the high word, as WM_SIZE carries them.
    gridtable::ViewGridHandleMessage(pane_, WM_SIZE, 0, MAKELPARAM(client.right, client.bottom), &result);
    InvalidateRect(pane_, nullptr, TRUE);
    EXPECT_NE(gridtable::ViewGridHandleMessage(pane_, WM_PAINT, 0, 0, &result), 0);
    HWND bar = GetDlgItem(pane_, 0);
    ASSERT_NE(bar, nullptr) << "the grid's scroll bars are children of the pane";
    EXPECT_NE(GetWindowLongPtrA(bar, GWL_STYLE) & WS_VISIBLE, 0);
    gridtable::ViewGridHandleMessage(pane_, WM_DESTROY, 0, 0, &result);
    app::ViewReleaseCurrent();
    // The fixture's layout goes back into the view before the worksheet is freed, so the view is
    // not left holding a freed handle.
    View()->layout = layout_;
    GlobalUnlock(instance_);
    LayoutFree(sheet);
    LayoutFree(form);
}

TEST_F(DefaultWorksheet, WithoutAWorksheetBuilderOnlyTheFormIsAdded) {
    const uint32_t before = DocLayoutCount(doc_);
    HGLOBAL form = InstalledViewFormServices().buildDefaultLayout(doc_, "people");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(DocLayoutCount(doc_), before + 1) << "no empty worksheet is left behind";
    LayoutFree(form);
}

}  // namespace
}  // namespace fieldtest
