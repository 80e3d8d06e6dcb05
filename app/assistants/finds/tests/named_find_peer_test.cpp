// A typed find saved under a name in the named find dialog, over
// python3-dbf tables through the real engine: the named copy selects the
// records sqlite3's WHERE selects, and it comes back with the saved
// document, under its name, selecting them still.
#include <functional>
#include <string>

#include "doc_file.h"
#include "document_io.h"
#include "find_fixture.h"
#include "named_find_dialog.h"
#include "neighbours.h"
#include "records_finds.h"

namespace {

using namespace finds;
using namespace findtest;
using platform::DialogStep;

class OpenHost : public asst::NamedFindHost {
public:
    bool MayOpen() override { return true; }
    void Refreshed() override {}
};

// The view of the fixture, whose record always commits.
class CommittingView : public FindModeView {
public:
    int RecCommitCurrent(int, int) override { return 1; }
    void ViewPrepareBrowse() override {}
};

// Find mode as the program's host enters it, then the requests typed and
// Enter pressed.
class TypingHost : public OpenHost {
public:
    std::function<void()> type;
    int ended = 0;
    bool BeginFindModeEdit(uint16_t index) override {
        if (!NamedFindHost::BeginFindModeEdit(index)) return false;
        type();
        PostMessageA(nullptr, WM_CHAR, 13, 0);
        return true;
    }
    void EndFindModeEdit() override {
        ++ended;
        NamedFindHost::EndFindModeEdit();
    }
};

TEST_F(FindMode, AFindSavedUnderANameInTheDialogComesBackWithTheDocument) {
    InstallFindRecords();
    docio::DocInstallFieldCodecs();
    const uint16_t typed = TypeFind({{{kOrdersTable, "ITEM", "toy, book"}, {kOrdersTable, "AMOUNT", ">300"}}});
    ASSERT_NE(typed, kNoFind);
    view_.hasFoundSet = true;
    view_.foundSetFind = typed;
    FindAddRef(doc_, typed);
    const Ids want = Sqlite("SELECT ORDNO FROM orders WHERE ITEM IN ('toy', 'book') AND AMOUNT > 300");
    ASSERT_FALSE(want.empty());

    // The current find is the selected entry; Save As names a copy of it.
    platform::AnswerDialog(asst::kTemplateFindName,
                           {DialogStep::SetText(asst::kFindNameEdit, "Dear toys and books"), DialogStep::Press(IDOK)});
    platform::AnswerDialog(asst::kTemplateNamedFinds,
                           {DialogStep::Press(asst::kNamedFindSaveAs), DialogStep::Press(IDOK)});
    OpenHost host;
    EXPECT_EQ(asst::NamedFindDialogRun(nullptr, host), 1);
    const uint16_t named = FindLookupByName(doc_, "Dear toys and books");
    ASSERT_NE(named, kNoFind);
    ASSERT_NE(named, typed) << "the view keeps its own find";
    EXPECT_STREQ(FindAt(doc_, typed)->name, "");
    EXPECT_EQ(RunFind(FindAt(doc_, named)->engineFind, kOrdersTable), want);

    const std::string path = folder_ + "/NAMED.VLM";
    std::remove(path.c_str());
    std::snprintf(doc_->name, sizeof doc_->name, "%s", path.c_str());
    ASSERT_EQ(docio::SaveDocument(doc_, nullptr, nullptr), 0);
    docio::DocOpenRequest request;
    std::snprintf(request.path, sizeof request.path, "%s", path.c_str());
    ASSERT_EQ(docio::DocPrepareOpenRequest(path.c_str(), true, &request), 0);
    DocumentRecord* back = nullptr;
    void* view = nullptr;
    uint16_t find = 0;
    ASSERT_TRUE(docio::ReadDocument(&request, 0, docio::kOpenRecordsOnly, &view, &find, &back, nullptr));
    const uint16_t kept = FindLookupByName(back, "Dear toys and books");
    ASSERT_NE(kept, kNoFind);
    EXPECT_EQ(FindAt(back, kept)->refCount, 1) << "its name holds it";
    // The document read back opens no tables: its find runs over the
    // first document's, which has the same tables and fields.
    EXPECT_EQ(RunFind(FindAt(back, kept)->engineFind, kOrdersTable), want);
    docio::DocDiscard(back);

    docio::DocSetSectionOwner(docfile::kFind, nullptr);
    schema::DocSetFindListFree(nullptr);
    app::InstallNeighbours({});
}

// Edit Find on a typed named find: the dialog hides, the view is in find
// mode on a copy of the find, a request is changed and Enter performs it;
// the find made keeps the name and the references, selects sqlite3's
// records for the changed request, and the old find is gone.
TEST_F(FindMode, EditingANamedFindInFindModeKeepsItsNameAndChangesWhatItFinds) {
    const uint16_t typed = TypeFind({{{kOrdersTable, "ITEM", "toy"}, {kOrdersTable, "AMOUNT", ">300"}}});
    ASSERT_EQ(FindStoreNamed(typed, "Dear orders", false), typed);
    const uint16_t holders = FindAt(doc_, typed)->refCount;  // its name and the typing's find mode
    CommittingView view;
    static_cast<FindModeView&>(view) = view_;
    InstallServices(&view);
    TypingHost host;
    host.type = [&] {
        EXPECT_TRUE(view.findMode);
        EXPECT_NE(view.findModeFind, typed) << "a copy is edited";
        app::RecPosSetRecordId(row_, view.mainTable, 1);
        EXPECT_EQ(FindSetFieldCondition(row_, Id(kOrdersTable, "ITEM"), "book"), 1);
    };
    bool hidden = true;
    platform::AnswerDialog(asst::kTemplateNamedFinds,
                           {DialogStep::Run([&](HWND d) {
                                SendMessageA(GetDlgItem(d, asst::kNamedFindList), LB_SETSEL, TRUE, 0);
                                SendMessageA(d, WM_COMMAND, asst::kNamedFindEdit, 0);
                                hidden = !IsWindowVisible(d);
                            }),
                            DialogStep::Press(IDOK)});
    EXPECT_EQ(asst::NamedFindDialogRun(nullptr, host), 1);
    InstallServices(&view_);
    EXPECT_EQ(host.ended, 1);
    EXPECT_FALSE(hidden) << "shown again after the edit";
    const uint16_t named = FindLookupByName(doc_, "Dear orders");
    ASSERT_NE(named, kNoFind);
    EXPECT_NE(named, typed);
    ASSERT_NE(FindAt(doc_, typed), nullptr) << "still held by the find mode it was typed in";
    EXPECT_STREQ(FindAt(doc_, typed)->name, "") << "the edited find lost its name";
    EXPECT_EQ(FindAt(doc_, typed)->refCount, holders - 1) << "and the name's reference; the edit's was given back";
    EXPECT_EQ(FindAt(doc_, named)->refCount, 2) << "its name and the view's find mode hold it";
    EXPECT_EQ(RunFind(FindAt(doc_, named)->engineFind, kOrdersTable),
              Sqlite("SELECT ORDNO FROM orders WHERE ITEM = 'book' AND AMOUNT > 300"));
}

}  // namespace
