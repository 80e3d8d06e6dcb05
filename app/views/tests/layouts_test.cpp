// Layout records of a document: creation with page metrics, names, copies,
// lookups, marks and release.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core_fixture.h"
#include "design/parts.h"
#include "document_records.h"
#include "handle_list.h"
#include "layout/layouts.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "platform/win_memory.h"
#include "view_list.h"

using namespace views;

namespace {

// The wParam of each OM_MARK in order of arrival. The tests clear it before each step, so its size
// counts the objects reached.
std::vector<WPARAM> marks;

// An object procedure that notes marks and hands each message on to the default one, so its
// objects otherwise behave like ordinary ones. The message is compared by its low 16 bits, so bits
// set above them do not hide a mark.
intptr_t MarkRecorder(ObjSlot* s, UINT m, WPARAM w, LPARAM l) {
    if ((m & 0xFFFF) == OM_MARK) marks.push_back(w);
    return ObjDefaultProc(s, m, w, l);
}

// A bottom band of the body; its reference (code 0 when refused).
PartRef AddBottomBand(LayoutRecord* l, int32_t size) {
    // PartInsertBand rewrites the reference: it goes in naming the root panel and comes out naming
    // the new band, which is what the caller gets.
    PartRef ref{kPartPanel, l->root};
    BandEntry band;
    BandInit(&band);
    band.flags = kBandBottom;
    band.size = size;
    return PartInsertBand(l, &ref, &band) ? ref : PartRef{};
}

// Each test works on a zeroed document of its own. Layouts made without the fourth argument are
// listed in that document and freed by TearDown; unlisted ones are unknown to it and must be freed
// by the test that made them.
class LayoutsTest : public CoreTest {
protected:
    void TearDown() override {
        // Taking the handle off the list is what makes the count fall and the loop end. It is
        // removed before LayoutFree, so the list never holds a freed layout.
        while (DocLayoutCount(&doc)) {
            HGLOBAL h = DocLayoutAt(&doc, 0);
            auto* list = static_cast<app::AHandleList*>(doc.viewList);
            list->RemoveAt(list->Head());
            LayoutFree(h);
        }
        docsupport::DocFreeViewList(&doc);
        // Some tests leave the document or a layout as the current one; the context must not carry
        // those addresses into the next test.
        app::CurrentView() = app::CurrentViewContext{};
        CoreTest::TearDown();
    }
    // Copies the text into a string before unlocking, so the result does not point into the
    // layout's block.
    std::string NameOf(HGLOBAL h) {
        auto* l = static_cast<LayoutRecord*>(GlobalLock(h));
        std::string name = l->name;
        GlobalUnlock(h);
        return name;
    }
    DocumentRecord doc{};
};

}  // namespace

// Checks the geometry by how the rectangles relate rather than by fixed numbers, since the page
// size comes from the page metrics; the left edge of 960 and the 4800 added to the surface are the
// fixed parts.
TEST_F(LayoutsTest, ANewFormHasItsPageAreasPartsAndAName) {
    HGLOBAL h = LayoutCreate(&doc, kKindForm, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(DocLayoutCount(&doc), 1u);
    auto* l = static_cast<LayoutRecord*>(GlobalLock(h));
    EXPECT_EQ(l->document, &doc);
    EXPECT_EQ(l->linkCount, 1u);
    // Compared with the whole mask, so the check holds even if the option covers several bits.
    EXPECT_EQ(l->options & kLayoutOptNewForm, kLayoutOptNewForm);
    EXPECT_EQ(l->page.left, 960);
    EXPECT_GT(l->page.right, l->page.left);
    EXPECT_EQ(l->surfaceExtent[0], l->page.right + 4800);
    EXPECT_GE(l->content.left, l->printable.left);
    // Top and bottom are both at the content's top: the header starts with no height. The footer
    // area starts at the content's bottom.
    EXPECT_EQ(l->areas[0].top, l->content.top);
    EXPECT_EQ(l->areas[0].bottom, l->content.top);
    EXPECT_EQ(l->areas[1].top, l->content.bottom);
    // A single column: its end is the right edge of the content.
    EXPECT_EQ(l->columnStarts[1], l->content.right);
    ASSERT_NE(l->root, nullptr);
    EXPECT_EQ(l->root->kind, 256u);
    EXPECT_EQ(l->root->rect.right, l->content.right);
    EXPECT_EQ(l->areaParts[2].style.fillColour, l->root->style.fillColour);
    EXPECT_EQ(l->pageCount, 1);
    EXPECT_EQ(l->currentPage, 1);
    EXPECT_EQ(l->rememberedPage, 1);
    EXPECT_GE(l->partCount, 2) << "the page and the root panel";
    EXPECT_TRUE(l->unitCode == 4108 || l->unitCode == 10);
    GlobalUnlock(h);
    // Passing true as the fourth argument leaves the layout out of the document's list, so the
    // count stays at 1 and the test frees it itself.
    HGLOBAL apart = LayoutCreate(&doc, kKindReport, nullptr, true);
    EXPECT_EQ(DocLayoutCount(&doc), 1u) << "an unlisted layout stays out of the document";
    LayoutFree(apart);
}

// The name buffer is both input and output: an empty one asks for a default name, a filled one is
// kept if free and counted on if taken. The counter at index 0 belongs to forms; reports count on
// their own, which is why "Report 1" follows "Form 5".
TEST_F(LayoutsTest, DefaultNamesStartAboveTheCounterAndSkipUsedNames) {
    doc.viewKindCounters[0] = 3;
    HGLOBAL a = LayoutCreate(&doc, kKindForm, nullptr);
    HGLOBAL b = LayoutCreate(&doc, kKindReport, nullptr);
    EXPECT_EQ(NameOf(a), "Form 4");
    EXPECT_EQ(NameOf(b), "Form 5") << "every new layout is first named as a form";
    char name[kLayoutNameSize] = "";
    ASSERT_EQ(LayoutMakeDefaultName(&doc, kKindReport, name, nullptr), 1);
    EXPECT_STREQ(name, "Report 1");
    // "Form 4" is taken by the first layout and "Form 5" by the second, so counting on ends at 6.
    std::strcpy(name, "Form 4");
    ASSERT_EQ(LayoutMakeDefaultName(&doc, kKindForm, name, nullptr), 1);
    EXPECT_STREQ(name, "Form 6") << "a taken name ending in digits counts on";
    std::strcpy(name, "Orders");
    ASSERT_EQ(LayoutMakeDefaultName(&doc, kKindForm, name, nullptr), 1);
    EXPECT_STREQ(name, "Orders") << "a free name is kept";
    // The match with "Form 5" ignores case, but the new name keeps the spelling of the text passed
    // in.
    std::strcpy(name, "form 5");
    ASSERT_EQ(LayoutMakeDefaultName(&doc, kKindForm, name, nullptr), 1);
    EXPECT_STREQ(name, "form 6") << "names compare without case";
    name[0] = 0;
    EXPECT_EQ(LayoutMakeDefaultName(&doc, 0x4, name, nullptr), 0) << "no string for an unknown kind";
}

// The lookups differ in strictness: LayoutIndexByName and LayoutFindByFormName want the exact
// case, while DocFindLayoutByName and the check for taken names in LayoutSetName ignore it.
TEST_F(LayoutsTest, NamesLookupsAndRenames) {
    HGLOBAL a = LayoutCreate(&doc, kKindForm, nullptr);
    HGLOBAL b = LayoutCreate(&doc, kKindForm, nullptr);
    ASSERT_EQ(LayoutSetName(a, "Customers"), 1);
    ASSERT_EQ(LayoutSetName(b, "Orders"), 1);
    EXPECT_EQ(LayoutSetName(b, "CUSTOMERS"), 0) << "another view has that name";
    EXPECT_EQ(NameOf(b), "Orders");
    EXPECT_EQ(LayoutSetName(b, "orders"), 1) << "a view may change the case of its own name";
    EXPECT_EQ(LayoutIndexByName(&doc, "Customers"), 0);
    EXPECT_EQ(LayoutIndexByName(&doc, "orders"), 1);
    // A name that is not found gives 0, which is also the index of the first layout, so a caller
    // cannot tell the two apart by the result.
    EXPECT_EQ(LayoutIndexByName(&doc, "Nothing"), 0);
    EXPECT_EQ(LayoutIndexByName(&doc, "customers"), 0) << "exact comparison: absent";
    EXPECT_EQ(DocFindLayoutByName("CUSTOMERS", &doc), a);
    EXPECT_EQ(DocFindLayoutByName("Nothing", &doc), nullptr);
    char text[kLayoutNameSize];
    EXPECT_EQ(DocGetLayoutName(&doc, 1, text, sizeof text), 1);
    EXPECT_STREQ(text, "orders");
    // Two layouts have the indexes 0 and 1, so 2 is the first one out of range and gives 0.
    EXPECT_EQ(DocGetLayoutName(&doc, 2, text, sizeof text), 0);
    auto* l = static_cast<LayoutRecord*>(GlobalLock(b));
    // The form name is a field apart from the view's name; the view itself is still called
    // "orders".
    std::strcpy(l->formName, "ORDERFORM");
    GlobalUnlock(b);
    EXPECT_EQ(LayoutFindByFormName(&doc, "ORDERFORM"), b);
    EXPECT_EQ(LayoutFindByFormName(&doc, "orderform"), nullptr);
}

TEST_F(LayoutsTest, TheCurrentDocumentsViewsByNameAndTheLinkedWorksheet) {
    HGLOBAL form = LayoutCreate(&doc, kKindForm, nullptr);
    HGLOBAL sheet = LayoutCreate(&doc, kKindWorksheet, nullptr);
    ASSERT_EQ(LayoutSetName(form, "Orders"), 1);
    ASSERT_EQ(LayoutSetName(sheet, "Orders sheet"), 1);
    // This lookup takes no document and searches the current one, so before the context is set it
    // finds nothing even though the name exists.
    EXPECT_EQ(LayoutFindByName("orders"), nullptr) << "no current document";
    auto* l = static_cast<LayoutRecord*>(GlobalLock(form));
    app::CurrentView().document = &doc;
    app::CurrentView().layout = l;
    EXPECT_EQ(LayoutFindByName("ORDERS"), form);
    // The whole name must match; the beginning of "Orders" is not enough.
    EXPECT_EQ(LayoutFindByName("Order"), nullptr);

    EXPECT_EQ(LayoutOpenWorksheetView(nullptr), nullptr) << "no linked worksheet and none made";
    // The layout keeps the name as a plain C allocation, so it is made with strdup and must be
    // released with std::free before being replaced. The different case shows that the linked
    // sheet is found without regard to it.
    l->worksheetName = strdup("orders SHEET");
    EXPECT_EQ(LayoutOpenWorksheetView(nullptr), sheet);
    auto* s = static_cast<LayoutRecord*>(GlobalLock(sheet));
    s->options |= kLayoutOptNoWorksheetReuse;
    GlobalUnlock(sheet);
    EXPECT_EQ(LayoutOpenWorksheetView(nullptr), nullptr) << "kept from reuse";
    std::free(l->worksheetName);
    l->worksheetName = strdup("Gone");
    // The link names a view that does not exist, and the result is null rather than some other
    // worksheet.
    EXPECT_EQ(LayoutOpenWorksheetView(nullptr), nullptr);
    GlobalUnlock(form);
}

// LayoutDuplicate's second argument keeps the copy out of the document's list, and its third gives
// it a fresh root part instead of a copy of the source's parts.
TEST_F(LayoutsTest, CopiesAreNamedBy308ThenBy510WithNumbers) {
    HGLOBAL a = LayoutCreate(&doc, kKindReport, nullptr);
    ASSERT_EQ(LayoutSetName(a, "Sales"), 1);
    auto* src = static_cast<LayoutRecord*>(GlobalLock(a));
    // The band gives the source's part tree something a copy must bring along and a fresh tree
    // must lack.
    ASSERT_NE(AddBottomBand(src, 100).code, 0);
    GlobalUnlock(a);
    HGLOBAL c1 = LayoutDuplicate(a, false, false);
    HGLOBAL c2 = LayoutDuplicate(a, false, false);
    HGLOBAL c3 = LayoutDuplicate(a, false, false);
    EXPECT_EQ(NameOf(c1), "Copy of Sales");
    EXPECT_EQ(NameOf(c2), "Copy 2 of Sales");
    EXPECT_EQ(NameOf(c3), "Copy 3 of Sales");
    EXPECT_EQ(DocLayoutCount(&doc), 4u);
    auto* copy = static_cast<LayoutRecord*>(GlobalLock(c1));
    // Locked again, because the address from the earlier lock is not to be used after the unlock.
    src = static_cast<LayoutRecord*>(GlobalLock(a));
    EXPECT_NE(copy->root, src->root) << "a part tree of its own";
    EXPECT_EQ(copy->root->bandCount, 1);
    // Equal pointers would mean that the copy and its source share tables, and a change to one
    // would show in the other.
    EXPECT_NE(copy->partTable, src->partTable);
    EXPECT_NE(copy->current.objectTable, src->current.objectTable);
    GlobalUnlock(a);
    GlobalUnlock(c1);
    HGLOBAL fresh = LayoutDuplicate(a, true, true);
    auto* f = static_cast<LayoutRecord*>(GlobalLock(fresh));
    EXPECT_EQ(f->root->bandCount, 0) << "a fresh root part";
    GlobalUnlock(fresh);
    EXPECT_EQ(DocLayoutCount(&doc), 4u);
    LayoutFree(fresh);
    // A long source name is cut to 79 characters.
    ASSERT_EQ(LayoutSetName(a, std::string(79, 'n').c_str()), 1);
    // "Copy of " adds 8 characters to the 79 of the source, so 87 would be needed and the last 8
    // are dropped.
    HGLOBAL longCopy = LayoutDuplicate(a, false, false);
    EXPECT_EQ(NameOf(longCopy).size(), 79u);
}

// The source is built with objects in a child part, a band and the header on page 1, and one
// object and a page name on page 2. The copy must repeat this structure but refer to its own
// parts, strings and pages throughout.
TEST_F(LayoutsTest, ACopyHasTheObjectsOfEveryPageInTheirPartsAndTabOrder) {
    HGLOBAL h = LayoutCreate(&doc, kKindReport, nullptr);
    auto* l = static_cast<LayoutRecord*>(GlobalLock(h));
    // The page count has to be raised before page 2 can be selected below.
    l->pageCount = 2;
    const PartRef band = AddBottomBand(l, 400);
    ASSERT_NE(band.code, 0);
    PartRecord* child = PartCreate(3, kPartKindRepeated | 2, l->root, &l->content);  // table 3, two rows
    ASSERT_NE(child, nullptr);
    // The left edges 0, 1000 and 2000 follow the order of creation on page 1, so each rectangle
    // later tells its object's place in the drawing order.
    auto make = [&](int32_t left, const char* name, const PartRef& part) {
        ObjSlot t;
        ObjInitSlot(&t);
        t.proc = ObjDefaultProc;
        t.rect = LRect{left, 100, left + 900, 500};
        t.flags32 = 0x20;
        t.name = static_cast<char*>(std::calloc(kBlockTextSize, 1));
        std::strcpy(t.name, name);
        return ObjCreateFromTemplate(l, &t, 0, part);
    };
    const uint16_t a = make(0, "a", PartRef{kPartPanel, child});
    const uint16_t c = make(1000, "c", band);
    const uint16_t h1 = make(2000, "head", PartRef{kPartAreaHeader, &l->areaParts[0]});
    // The tab order c, a is the reverse of the drawing order a, c, so a copy that took one for the
    // other would fail.
    TabOrderAppendObject(&l->current, c);
    TabOrderAppendObject(&l->current, a);
    // Selecting a page makes its objects and name the contents of current, so the object and the
    // page name set next belong to page 2.
    ASSERT_TRUE(LayoutSelectPage(l, 2));
    make(3000, "second", PartRef{kPartPanel, l->root});
    l->current.pageName = static_cast<char*>(std::calloc(kBlockTextSize, 1));
    std::strcpy(l->current.pageName, "Back");
    // Back on page 1, so that the copy starts from the first page and the check that the source
    // shows it again means something.
    ASSERT_TRUE(LayoutSelectPage(l, 1));
    (void)h1;
    GlobalUnlock(h);

    HGLOBAL copyHandle = LayoutDuplicate(h, true, false);
    ASSERT_NE(copyHandle, nullptr);
    auto* copy = static_cast<LayoutRecord*>(GlobalLock(copyHandle));
    l = static_cast<LayoutRecord*>(GlobalLock(h));
    EXPECT_EQ(l->currentPage, 1) << "the source shows its page again";
    ASSERT_EQ(copy->currentPage, 1);
    // Drawing order, rectangles, names of their own, parts in the copy's tree.
    std::vector<const ObjSlot*> order;
    // Slots are chained by index, and 0 ends the chain.
    for (uint16_t i = copy->current.firstObject; i; i = copy->current.objects[i].next)
        order.push_back(&copy->current.objects[i]);
    ASSERT_EQ(order.size(), 3u);
    const char* names[] = {"a", "c", "head"};
    for (size_t i = 0; i < order.size(); ++i) {
        ASSERT_NE(order[i]->name, nullptr);
        EXPECT_STREQ(order[i]->name, names[i]);
        EXPECT_EQ(order[i]->rect.left, static_cast<int32_t>(i) * 1000);
        EXPECT_EQ(order[i]->flags32, 0x20u);
    }
    // The same text at another address: the copy has a string of its own.
    EXPECT_NE(order[0]->name, l->current.objects[a].name);
    ASSERT_EQ(copy->root->childCount, 1);
    // A copied reference must point at the matching child in the copy's tree; the source's address
    // would leave the object tied to the other layout's parts.
    EXPECT_EQ(order[0]->part, (PartRef{kPartPanel, copy->root->children[0]}));
    EXPECT_EQ(order[1]->part.code, band.code);
    EXPECT_EQ(order[1]->part.part, copy->root);
    EXPECT_EQ(order[2]->part, (PartRef{kPartAreaHeader, &copy->areaParts[0]}));
    // The tab order: c, then a.
    const int16_t first = copy->current.tabFirst;
    // A tab index above 0 names a slot; the chain through tabNext ends with 0 after the second
    // object.
    ASSERT_GT(first, 0);
    EXPECT_STREQ(copy->current.objects[first].name, "c");
    const uint16_t second = copy->current.objects[first].tabNext;
    ASSERT_NE(second, 0);
    EXPECT_STREQ(copy->current.objects[second].name, "a");
    EXPECT_EQ(copy->current.objects[second].tabNext, 0);
    // Page 2 with its object and its name.
    ASSERT_TRUE(LayoutSelectPage(copy, 2));
    ASSERT_NE(copy->current.firstObject, 0);
    EXPECT_STREQ(copy->current.objects[copy->current.firstObject].name, "second");
    ASSERT_NE(copy->current.pageName, nullptr);
    EXPECT_STREQ(copy->current.pageName, "Back");
    // With page 1 current in the source, its page 2 is found in pages[1], since that array counts
    // from 0.
    EXPECT_NE(copy->current.pageName, l->pages[1].pageName);
    GlobalUnlock(h);
    GlobalUnlock(copyHandle);
    // A fresh part tree takes no objects.
    HGLOBAL fresh = LayoutDuplicate(h, true, true);
    auto* f = static_cast<LayoutRecord*>(GlobalLock(fresh));
    EXPECT_EQ(f->current.firstObject, 0);
    GlobalUnlock(fresh);
    // Both copies were made unlisted, so they are freed here; the source is in the document's list
    // and is left to TearDown.
    LayoutFree(fresh);
    LayoutFree(copyHandle);
}

TEST_F(LayoutsTest, ACopyHasItsOwnFieldListAndFreeingDeletesIt) {
    HGLOBAL h = LayoutCreate(&doc, kKindForm, nullptr);
    auto* l = static_cast<LayoutRecord*>(GlobalLock(h));
    // The layout owns this list through a raw pointer, so a duplicate that copied only the pointer
    // would leave two owners of one list.
    l->fieldList = new LayoutFieldList{0x10001, 0x10003};
    GlobalUnlock(h);
    HGLOBAL copy = LayoutDuplicate(h, true, true);
    ASSERT_NE(copy, nullptr);
    auto* c = static_cast<LayoutRecord*>(GlobalLock(copy));
    l = static_cast<LayoutRecord*>(GlobalLock(h));
    ASSERT_NE(c->fieldList, nullptr);
    // A different address with equal contents shows a deep copy, made even though the part tree
    // was asked for fresh.
    EXPECT_NE(c->fieldList, l->fieldList);
    EXPECT_EQ(*c->fieldList, (LayoutFieldList{0x10001, 0x10003}));
    GlobalUnlock(h);
    GlobalUnlock(copy);
    // Both lists go with their layouts (the leak checker of the sanitizer
    // build sees one left behind).
    EXPECT_NE(LayoutFree(copy), 0);
}

// The context refers to a layout in three places: the locked address, the handle and the view's
// own handle. LayoutFree must clear each of them, or later code would use a freed block. The
// layout is unlisted, so TearDown does not free it again.
TEST_F(LayoutsTest, FreeingTheCurrentLayoutClearsTheContextAndTheViewsHandle) {
    HGLOBAL h = LayoutCreate(&doc, kKindForm, nullptr, true);
    ViewInstance view;
    view.layout = h;
    app::CurrentView().view = &view;
    app::CurrentView().layoutHandle = h;
    app::CurrentView().layout = GlobalLock(h);
    auto* l = static_cast<LayoutRecord*>(app::CurrentView().layout);
    ObjSlot t;
    ObjInitSlot(&t);
    t.proc = ObjDefaultProc;
    // With an object on the page, freeing must also cope with removing objects while the layout is
    // the current one.
    ASSERT_NE(ObjCreateFromTemplate(l, &t, 0, PartRef{kPartPanel, l->root}), 0);
    GlobalUnlock(h);
    EXPECT_EQ(LayoutFree(h), 1);
    EXPECT_EQ(app::CurrentView().layout, nullptr);
    EXPECT_EQ(app::CurrentView().layoutHandle, nullptr);
    EXPECT_EQ(view.layout, nullptr);
    app::CurrentView().view = nullptr;
}

// Two objects on page 1 and one on page 2 make three marks for a pass over the pages. Marking
// sends 8 and sets a bit in the layout's kind that stops a second pass; unmarking sends 0x10 and
// clears it.
TEST_F(LayoutsTest, MarksReachEveryObjectOfEveryPageOnce) {
    HGLOBAL h = LayoutCreate(&doc, kKindForm, nullptr);
    auto* l = static_cast<LayoutRecord*>(GlobalLock(h));
    l->pageCount = 2;
    ObjSlot t;
    ObjInitSlot(&t);
    t.proc = MarkRecorder;
    ObjCreateFromTemplate(l, &t, 0, PartRef{kPartPanel, l->root});
    ObjCreateFromTemplate(l, &t, 0, PartRef{kPartPanel, l->root});
    ASSERT_TRUE(LayoutSelectPage(l, 2));
    ObjCreateFromTemplate(l, &t, 0, PartRef{kPartPanel, l->root});
    ASSERT_TRUE(LayoutSelectPage(l, 1));
    GlobalUnlock(h);
    marks.clear();
    LayoutObjMarkAll(h, true);
    LayoutObjMarkAll(h, true);
    EXPECT_EQ(marks, (std::vector<WPARAM>{8, 8, 8})) << "a marked layout is not marked again";
    l = static_cast<LayoutRecord*>(GlobalLock(h));
    EXPECT_TRUE(l->kind & kKindObjectsMarked);
    EXPECT_EQ(l->currentPage, 1) << "the current page is selected again";
    GlobalUnlock(h);
    marks.clear();
    LayoutObjUnmarkAll(h, false, 0);
    EXPECT_EQ(marks, (std::vector<WPARAM>{0x10, 0x10, 0x10}));
    l = static_cast<LayoutRecord*>(GlobalLock(h));
    EXPECT_FALSE(l->kind & kKindObjectsMarked);

    // The current page alone: notified with 16; its last object found with 8.
    EXPECT_EQ(l->currentPage, 2) << "unmarked without reselecting";
    // Unmarking left page 2 selected, so page 1 with its two objects is chosen again before the
    // checks of a single page.
    ASSERT_TRUE(LayoutSelectPage(l, 1));
    marks.clear();
    LayoutObjNotifyPage(l);
    EXPECT_EQ(marks, (std::vector<WPARAM>{0x10, 0x10}));
    const uint16_t top = l->current.lastObject;
    // Clearing the stored index forces a new search. It reaches the page's two objects with 8,
    // returns the last one and stores it again.
    l->current.lastObject = 0;
    marks.clear();
    EXPECT_EQ(LayoutObjFindLast(l), top);
    EXPECT_NE(top, 0);
    EXPECT_EQ(l->current.lastObject, top);
    EXPECT_EQ(marks, (std::vector<WPARAM>{8, 8}));
    EXPECT_EQ(l->currentPage, 1);
    GlobalUnlock(h);
}

// A tractor feed's paper is the block of labels at the given offsets, past
// the feed's edge; single sheets take the printer's paper whatever the
// offsets.
TEST_F(LayoutsTest, ALabelDefinitionGivesThePage) {
    // A layout made without a definition supplies the printer's paper to compare single sheets
    // with.
    HGLOBAL plain = LayoutCreate(&doc, kKindLabels, nullptr);
    const LRect printerPaper = static_cast<LayoutRecord*>(GlobalLock(plain))->page;
    GlobalUnlock(plain);
    for (const uint16_t feed : {uint16_t{1}, uint16_t{0}}) {
        SCOPED_TRACE(feed);
        LabelDefinition def;
        // Stored as one less than the number of columns, so 2 means three labels across; the page
        // width below is three label widths.
        def.columnsLessOne = 2;
        def.rows = 10;
        def.feed = feed;
        def.unitCode = 4108;
        def.labelWidth = 2625;   // 2 5/8 inches
        def.labelHeight = 1000;
        def.leftOffset = 188;
        def.topOffset = 500;
        HGLOBAL h = LayoutCreate(&doc, kKindLabels, &def);
        auto* l = static_cast<LayoutRecord*>(GlobalLock(h));
        EXPECT_EQ((l->kind & kKindPageGiven) != 0, feed == 1);
        if (feed == 1) {
            EXPECT_EQ(l->page.left, UnitsFromThousandths(188, 4108) + kTractorFeedEdge);
            EXPECT_EQ(l->page.top, UnitsFromThousandths(500, 4108));
            EXPECT_EQ(l->page.right, l->page.left + 3 * UnitsFromThousandths(2625, 4108));
            // A height of 1000 thousandths is one inch or 23040 units, so ten rows make 230400.
            EXPECT_EQ(l->page.bottom, l->page.top + 10 * 23040);
            EXPECT_EQ(l->printable.right, l->page.right);
        } else {
            EXPECT_EQ(l->page.left, printerPaper.left);
            EXPECT_EQ(l->page.right, printerPaper.right);
        }
        GlobalUnlock(h);
    }
    // The unit word decides what the thousandths are of: inches with 4108, millimetres with 10.
    EXPECT_EQ(UnitsFromThousandths(25400, 10), 23040) << "25.4 mm is an inch";
}

TEST_F(LayoutsTest, ALabelDefinitionGivesTheViewItsColumnsAcross) {
    struct Case {
        uint16_t columnsLessOne;
        uint16_t repeatColumns;
    };
    // One, three and ten labels across. The layout's repeatColumns keeps the same counting from
    // zero as the definition, so 0 stands for a single column.
    for (const Case c : {Case{0, 0}, Case{2, 2}, Case{9, 9}}) {
        SCOPED_TRACE(c.columnsLessOne);
        LabelDefinition def;
        def.columnsLessOne = c.columnsLessOne;
        def.rows = 4;
        def.feed = 1;
        def.unitCode = 4108;
        def.labelWidth = 2000;
        def.labelHeight = 1000;
        def.horizontalGap = 125;
        HGLOBAL h = LayoutCreate(&doc, kKindLabels, &def);
        ASSERT_NE(h, nullptr);
        auto* l = static_cast<LayoutRecord*>(GlobalLock(h));
        EXPECT_EQ(l->repeatColumns, c.repeatColumns);
        const LRect body = LayoutGetBodyRect(l, 0);
        const LRect column = LayoutGetColumnRect(l, 0, 0);
        // A single column takes the whole content width instead of one label and its gap, so it is
        // checked apart.
        if (c.repeatColumns == 0) {
            EXPECT_EQ(l->columnStarts[0], l->content.left);
            EXPECT_EQ(l->columnStarts[1], l->content.right);
            EXPECT_EQ(column.right, body.right) << "one across spans the page";
        } else {
            const int32_t step = (body.right - body.left) / (c.repeatColumns + 1);
            // A label of 2000 and a gap of 125 make 2.125 inches, 48960 units. The body divides
            // evenly by the number of columns, so its width includes a gap after the last column
            // as well.
            EXPECT_EQ(step, UnitsFromThousandths(2000 + 125, 4108)) << "one column is one label and its gap";
            for (int i = 0; i <= c.repeatColumns; ++i) EXPECT_EQ(l->columnStarts[i], body.left + i * step) << i;
            EXPECT_EQ(column.right - column.left, step) << "the body repeats one label wide";
        }
        GlobalUnlock(h);
    }
}

TEST_F(LayoutsTest, EmptyBodiesAndGrandSummaryBands) {
    HGLOBAL h = LayoutCreate(&doc, kKindReport, nullptr);
    auto* l = static_cast<LayoutRecord*>(GlobalLock(h));
    EXPECT_EQ(LayoutBodyIsEmpty(l), 0);
    // The body counts as empty once its rectangle has no height.
    l->root->rect.bottom = l->root->rect.top;
    EXPECT_EQ(LayoutBodyIsEmpty(l), 1);
    PartRef ref{kPartPanel, l->root};
    BandEntry grand;
    BandInit(&grand);
    grand.flags = kBandBottom | kBandGrandSummary;
    // Inserted without a layout, straight into the part named by the reference.
    PartInsertBand(nullptr, &ref, &grand);
    EXPECT_EQ(LayoutHasOnlyEmptyBands(l), 1);
    BandEntry breaking;
    BandInit(&breaking);
    breaking.flags = kBandTop | kBandBreakField;
    // The first insertion rewrote the reference to name the grand summary band, so it must name
    // the root panel again before the second.
    ref = PartRef{kPartPanel, l->root};
    PartInsertBand(nullptr, &ref, &breaking);
    // A band that breaks on a field is enough to end the state in which a lone grand summary band
    // still counts as empty.
    EXPECT_EQ(LayoutHasOnlyEmptyBands(l), 0);
    LayoutSetAreaVariant(l, true);
    EXPECT_TRUE(l->kind & kKindAreaVariant);
    LayoutSetAreaVariant(l, false);
    EXPECT_FALSE(l->kind & kKindAreaVariant);
    GlobalUnlock(h);
}

// The deletion acts on the layout of the current view and needs another one to show in its place.
// With a alone it is refused with 0; once b exists, a is removed, b moves to index 0 and the view
// is switched to it.
TEST_F(LayoutsTest, DeletingTheCurrentLayoutShowsTheFirstOtherOne) {
    HGLOBAL a = LayoutCreate(&doc, kKindForm, nullptr);
    ViewInstance view;
    view.document = &doc;
    view.layout = a;
    app::CurrentView().view = &view;
    EXPECT_EQ(LayoutDeleteCurrent(), 0) << "the only layout stays";
    HGLOBAL b = LayoutCreate(&doc, kKindReport, nullptr);
    EXPECT_EQ(LayoutDeleteCurrent(), 1);
    EXPECT_EQ(DocLayoutCount(&doc), 1u);
    EXPECT_EQ(DocLayoutAt(&doc, 0), b);
    EXPECT_EQ(view.layout, b);
    app::CurrentView().view = nullptr;
}

// The setup may move the content rectangle, and the areas have to move along without changing
// size, so heights are compared rather than positions.
TEST_F(LayoutsTest, APageSetupKeepsTheAreasWithTheContent) {
    HGLOBAL h = LayoutCreate(&doc, kKindReport, nullptr);
    auto* l = static_cast<LayoutRecord*>(GlobalLock(h));
    l->areas[0].bottom = l->areas[0].top + 5000;
    const int32_t headerHeight = l->areas[0].bottom - l->areas[0].top;
    // Cleared first, so that bit 0 can only have been set by the call that follows.
    l->modified = 0;
    LayoutApplyPageSetup(l);
    EXPECT_TRUE(l->modified & 1);
    EXPECT_EQ(l->areas[0].bottom - l->areas[0].top, headerHeight) << "the header keeps its height";
    EXPECT_GE(l->content.left, l->printable.left);
    EXPECT_LE(l->content.right, l->printable.right);
    GlobalUnlock(h);
}
