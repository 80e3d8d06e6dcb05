// The tool bar's find combo filled from a document's named finds through
// the source the find records install: the names listed as the combo
// sorts them, refills after a rename and a release, the view's current
// find selected, and a name typed in the box stored on the view's find.
#include "bar_fixture.h"

#include <string>
#include <vector>

#include "find_combo.h"
#include "find_combo_source.h"
#include "find_compact.h"
#include "find_names.h"
#include "find_record.h"
#include "find_services.h"
#include "neighbours.h"
#include "qengine_find.h"
#include "records_finds.h"
#include "schema.h"

namespace {

using namespace finds;

uint32_t NoPreference(int, uint32_t defaultValue) { return defaultValue; }

// The current view: its document and found-set find. The combo refill is
// the services' own (the tool bar's box).
class ComboView : public FindServices {
public:
    DocumentRecord* doc = nullptr;
    uint16_t foundSetFind = 0, appliedFind = 0;
    bool CurrentView(FindView* out) override {
        *out = FindView{};
        out->doc = doc;
        out->foundSetFind = &foundSetFind;
        out->appliedFind = &appliedFind;
        return doc != nullptr;
    }
    bool MayChangeDesign() override { return true; }
    void DocSetChanged(DocumentRecord*) override {}
    int ShowMessage(int, UINT, const char*) override { return 1; }
    void Beep() override {}
};

class FindComboSourceTest : public bars_test::BarFixture {
protected:
    void SetUp() override {
        BarFixture::SetUp();
        Load(0x2);
        combo = bar.FindCombo();
        ASSERT_NE(combo, nullptr);
        app::SetMainToolBar(&bar);
        schema::SetPreferenceReader(&NoPreference);
        doc = schema::DocCreate("finds", 0);
        ASSERT_NE(doc, nullptr);
        view.doc = doc;
        InstallServices(&view);
        app::Neighbours n{};
        n.records = &records;
        app::InstallNeighbours(n);
        InstallFindComboSource();
    }
    void TearDown() override {
        app::SetFindComboSource(nullptr);
        app::SetMainToolBar(nullptr);
        app::InstallNeighbours(app::Neighbours{});
        InstallServices(nullptr);
        if (doc) {
            FindListDestroy(doc);
            schema::DocDestroy(doc, 1);
        }
        schema::SetPreferenceReader(nullptr);
        BarFixture::TearDown();
    }
    uint16_t WithConditions(const char* name = nullptr) {
        const uint16_t n = FindNewSlot(doc, false);
        FindAt(doc, n)->engineFind = FndAlloc(1, 3);
        if (name) {
            EXPECT_EQ(FindStoreNamed(n, name, false), n);
        }
        return n;
    }
    std::vector<std::string> Entries() {
        std::vector<std::string> out;
        for (int i = 0; i < combo->GetCount(); ++i) {
            CString text;
            combo->GetLBText(i, text);
            out.emplace_back(static_cast<const char*>(text));
        }
        return out;
    }
    std::string EditText() {
        CString text;
        combo->GetWindowText(text);
        return static_cast<const char*>(text);
    }

    DocumentRecord* doc = nullptr;
    ComboView view;
    FindRecordsServices<> records;
    app::ToolBarFindCombo* combo = nullptr;
};

TEST_F(FindComboSourceTest, TheBoxListsTheDocumentsNamedFindsAndFollowsRenamesAndReleases) {
    const uint16_t zebra = WithConditions("zebra");
    const uint16_t apple = WithConditions("Apple");
    WithConditions("mango");
    WithConditions();  // unnamed: not listed
    FrameRefreshFindCombo();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"(All records)", "Apple", "mango", "zebra"}));
    EXPECT_EQ(combo->GetCurSel(), 0) << "the view shows all records";

    ASSERT_EQ(FindStoreNamed(zebra, "banana", false), zebra);
    FrameRefreshFindCombo();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"(All records)", "Apple", "banana", "mango"}));

    FindDeleteNamed(apple);
    FrameRefreshFindCombo();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"(All records)", "banana", "mango"}));

    // The view's found set runs a named find: it is the one selected.
    view.foundSetFind = view.appliedFind = zebra;
    FindAddRef(doc, zebra);
    FrameRefreshFindCombo();
    EXPECT_EQ(combo->GetCurSel(), 1);
    EXPECT_EQ(EditText(), "banana");

    // Compaction before a save refills too.
    FindListCompact(doc);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"(All records)", "banana", "mango"}));
}

TEST_F(FindComboSourceTest, ANameTypedInTheBoxNamesTheViewsUnnamedFind) {
    WithConditions("Orders");
    const uint16_t unnamed = WithConditions();
    FindAddRef(doc, unnamed);
    view.foundSetFind = view.appliedFind = unnamed;
    FrameRefreshFindCombo();
    EXPECT_EQ(EditText(), "(Current find)");

    combo->SetWindowText("Late orders");
    MSG enter{combo->m_hWnd, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
    EXPECT_TRUE(combo->PreTranslateMessage(&enter));
    EXPECT_STREQ(FindAt(doc, unnamed)->name, "Late orders");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"(All records)", "Late orders", "Orders"}));
    EXPECT_EQ(EditText(), "Late orders");

    // No document: the box shows its first text only.
    view.doc = nullptr;
    FrameRefreshFindCombo();
    EXPECT_EQ(EditText(), "(All records)");
    view.doc = doc;
}

}  // namespace
