// Find and replace over a design's text objects, with the document saved
// and opened again: the replaced texts are what the reopened form holds.
#include "pane/tests/sections_fixture.h"

#include <string>
#include <vector>

#include "find_replace.h"
#include "layout/view_instance.h"
#include "shapes/install.h"
#include "shapes/text_operations.h"
#include "text_walk.h"
#include "text_walk_browse.h"

namespace sections_test {
namespace {

// Stands in for the user in the find and replace prompt: each wait for a command is answered with
// replace-all and the confirmation with yes, so FindReplaceText can go through the texts with no
// dialog on screen.
struct ReplaceAll : files::FindPrompt {
    int WaitCommand(bool) override { return files::kFindReplaceAll; }
    int Poll() override { return 0; }
    bool ConfirmReplaceAll() override { return true; }
};

class DesignTextStore : public ViewSections {
protected:
    void SetUp() override {
        ViewSections::SetUp();
        InstallShapeObjects();
        browse::InstallBrowseTextWalk();
    }
    void TearDown() override {
        // Neither registration call names a document, so both are undone here, before the base
        // fixture takes down its own state.
        for (uint16_t type : {kObjEllipse, kObjRoundRect, kObjLine, kObjCheckBox, kObjButton})
            ObjRegisterProc(type, nullptr);
        files::InstallTextWalkSource(nullptr);
        ViewSections::TearDown();
    }
    // The texts of the text objects on the layout's first page, bottom up.
    static std::vector<std::string> Texts(LayoutRecord* l) {
        std::vector<std::string> out;
        // Objects are chained by index, not by pointer: index 0 ends the chain, and the capacity
        // check stops the loop before an index outside the array is read.
        for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next)
            if (ObjSend(&l->current.objects[i], OM_GETTYPE) == kObjText)
                out.push_back(TextObjText(&l->current.objects[i]));
        return out;
    }
};

TEST_F(DesignTextStore, ReplacedTextsAreWhatTheReopenedFormHolds) {
    DocumentRecord* doc = BuildDocument();
    HGLOBAL h = LayoutCreate(doc, kKindForm, nullptr);
    ASSERT_NE(h, nullptr);
    LayoutSetName(h, "Letters");
    LayoutRecord* l = Lock(h);
    // Three texts; the middle one is left unselected and keeps its words.
    const struct { const char* text; bool selected; } made[] = {
        {"Dear customer", true}, {"customer care", false}, {"Our customer number", true}};
    // Each text is 1600 high and starts 2000 below the last (0, 2000, 4000), so the three never
    // overlap.
    int32_t top = 0;
    for (const auto& m : made) {
        ObjSlot t;
        ObjInitSlot(&t);
        ObjGetProc(kObjText, &t);
        ObjCreateParams p;
        p.rect = LRect{0, top, 16000, top + 1600};
        p.text = m.text;
        ASSERT_EQ(ObjSend(&t, OM_CREATE, 0, reinterpret_cast<LPARAM>(&p)), 1);
        const uint16_t index = ObjCreateFromTemplate(l, &t, kCreateUnregistered, PartRef{kPartPanel, l->root});
        ASSERT_NE(index, 0);
        l->current.objects[index].selected = m.selected ? 1 : 0;
        top += 2000;
    }
    ViewInstance view;
    view.mode = kViewModeDesign;
    view.currentPage = 1;
    // TextWalkBegin is given no view or layout, so the current view has to name them before the
    // walk begins.
    app::CurrentView().view = &view;
    app::CurrentView().layout = l;
    app::CurrentView().layoutHandle = h;

    std::unique_ptr<files::TextWalk> walk = files::TextWalkBegin(files::kWalkDesign, 0);
    ASSERT_NE(walk, nullptr);
    ReplaceAll prompt;
    files::FindReplaceContext c;
    c.walk = walk.get();
    c.prompt = &prompt;
    c.find = "customer";
    c.replace = "reader";
    walk->Run([&](files::WalkText& text) { return files::FindReplaceText(&c, text); });
    // The walk ends while the layout is still locked and the current view still points at the
    // local view.
    walk.reset();
    // One match in each selected text makes 2; the unselected "customer care" would have made it
    // 3.
    EXPECT_EQ(c.count, 2u);
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next)
        l->current.objects[i].selected = 0;
    GlobalUnlock(h);
    // The current view points at a local variable and at the layout just unlocked, so it is
    // emptied before the document is saved.
    app::CurrentView() = app::CurrentViewContext{};
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);

    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(DocLayoutCount(back), 1u);
    LayoutRecord* b = Lock(DocLayoutAt(back, 0));
    // Creation order is also chain order, so the untouched text is expected between the two
    // replaced ones.
    EXPECT_EQ(Texts(b), (std::vector<std::string>{"Dear reader", "customer care", "Our reader number"}));
    GlobalUnlock(DocLayoutAt(back, 0));
}

}  // namespace
}  // namespace sections_test
