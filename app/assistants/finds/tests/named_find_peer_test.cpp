// A typed find saved under a name in the named find dialog, over
// python3-dbf tables through the real engine: the named copy selects the
// records sqlite3's WHERE selects, and it comes back with the saved
// document, under its name, selecting them still.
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

}  // namespace
