// A form of several pages saved and opened again: its pages, their names,
// objects and page buttons, and the child panel of a page.
#include "pane/tests/sections_fixture.h"

#include <cstring>
#include <vector>

#include "design/mouse/form_pages.h"
#include "layout/view_instance.h"
#include "pane/view_pane.h"

namespace sections_test {
namespace {

class FormPagesStore : public ViewSections {
protected:
    void SetUp() override {
        ViewSections::SetUp();
        InstallFormPages();
    }
    void TearDown() override {
        // A null procedure withdraws the page button's type before the base tears down, so the
        // registration does not stay behind for later tests.
        ObjRegisterProc(kObjPageButton, nullptr);
        ViewSections::TearDown();
    }
    // Follows the object list by slot index, where 0 ends it, and leaves page p selected. The
    // checks below on l->current depend on that. A page that cannot be selected gives an empty
    // list.
    static std::vector<intptr_t> TypesOn(LayoutRecord* l, uint16_t p) {
        std::vector<intptr_t> types;
        if (LayoutSelectPage(l, p))
            for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next)
                types.push_back(ObjSend(&l->current.objects[i], OM_GETTYPE));
        return types;
    }
};

TEST_F(FormPagesStore, PagesTheirNamesPanelsAndButtonsAreReadBack) {
    DocumentRecord* doc = BuildDocument();
    HGLOBAL h = LayoutCreate(doc, kKindForm, nullptr);
    ASSERT_NE(h, nullptr);
    LayoutSetName(h, "Paged");
    LayoutRecord* l = Lock(h);
    ViewInstance view;
    view.mode = kViewModeDesign;
    view.currentPage = 1;
    // The page calls below pass no window, so the form is put before them through the current
    // view.
    app::CurrentView().view = &view;
    app::CurrentView().layout = l;
    app::CurrentView().layoutHandle = h;
    ASSERT_EQ(FormInsertPage(nullptr), 2);
    const LRect panelRect{3200, 3200, 16000, 9600};
    ASSERT_NE(PartCreate(kPartPanel, 0, l->root, &panelRect), nullptr);
    ObjSlot t;
    ObjInitSlot(&t);
    t.proc = ObjDefaultProc;
    t.rect = LRect{3200, 12800, 32000, 16000};
    ASSERT_NE(ObjCreateFromTemplate(l, &t, kCreateUnregistered, PartRef{kPartPanel, l->root}), 0);
    // Page 2 is still shown, so the name, like the panel and the object above, belongs to page 2.
    l->current.pageName = static_cast<char*>(std::calloc(1, 16));
    std::strcpy(l->current.pageName, "Details");
    ASSERT_EQ(FormInsertPage(nullptr), 3);
    ASSERT_EQ(FormGotoPage(nullptr, 1), 1);
    GlobalUnlock(h);
    // The context points at a local view and at a layout just unlocked, so it is emptied before
    // saving.
    app::CurrentView() = app::CurrentViewContext{};
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);

    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(shown.empty());
    ASSERT_EQ(DocLayoutCount(back), 1u);
    LayoutRecord* b = Lock(DocLayoutAt(back, 0));
    EXPECT_EQ(b->pageCount, 3);
    ASSERT_EQ(b->root->childCount, 1);
    EXPECT_EQ(b->root->children[0]->page, 2) << "the panel stays on its page";
    EXPECT_EQ(TypesOn(b, 1), std::vector<intptr_t>{kObjPageButton});
    EXPECT_EQ(TypesOn(b, 2), (std::vector<intptr_t>{kObjPageButton, 0}));
    // TypesOn(b, 2) has just left page 2 selected, so current holds its name and objects.
    EXPECT_STREQ(b->current.pageName, "Details");
    ASSERT_NE(b->current.firstObject, 0);
    EXPECT_STREQ(b->current.objects[b->current.firstObject].name, "PageButton");
    const LRect r = b->current.objects[b->current.firstObject].rect;
    EXPECT_EQ(r.left, kPageButtonRect.left);
    EXPECT_EQ(r.bottom, kPageButtonRect.bottom);
    EXPECT_EQ(TypesOn(b, 3), std::vector<intptr_t>{kObjPageButton});
    // The last TypesOn left page 3 selected; page 1 is put back while the layout is still locked.
    LayoutSelectPage(b, 1);
    GlobalUnlock(DocLayoutAt(back, 0));
}

}  // namespace
}  // namespace sections_test
