// A saved document deleted with the tables the user picks, through the
// real engine on tables python3-dbf wrote.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "document_delete.h"
#include "document_io.h"
#include "engine_fixture.h"
#include "platform/win_files.h"
#include "table_helpers.h"

namespace {

using namespace docopen;
using namespace docopen_test;
namespace fs = std::filesystem;

// Checks DocDeleteFiles against real files: which questions it asks, what it returns and what is
// left on disk. Saved builds a document with two open tables and writes it, Answer scripts the
// replies per message box, and Shown lists the message ids recorded so far. A call that is stopped
// returns the id of the message that stopped it, and a completed one returns 0. Tests that compare
// the recorded messages clear them first, since building the document uses the same fixture.
class DeleteDocument : public OpenThroughEngine {
protected:
    // A document saved as data/a/ORDERS.VLM over the two ORDERS tables.
    DocumentRecord* Saved() {
        DocumentRecord* doc = schema::DocCreate((data + "/a/ORDERS.VLM").c_str(), 0);
        if (!doc) return nullptr;
        // One append is enough for the two tables filled below, as the new document already has
        // its first.
        schema::DocAppendTable(doc);
        // Both files are called ORDERS.DBF in different folders, so the display names have to tell
        // them apart.
        const char* names[] = {"ORDERS", "ORDERS_2"};
        const std::string paths[] = {data + "/a/ORDERS.DBF", data + "/b/ORDERS.DBF"};
        for (uint16_t n = 1; n <= 2; ++n) {
            TableRecord* t = doc->tables[n - 1];
            std::snprintf(t->fileName, sizeof t->fileName, "%s", paths[n - 1].c_str());
            std::strcpy(t->displayName, names[n - 1]);
            t->dataSourceType = kTypeCodeDbase3;
            OpenContext context;
            uint32_t access = 0;
            int differs = 0;
            EXPECT_EQ(DocOpenDocTable(doc, n, &access, &differs, context, 0), 0);
        }
        EXPECT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
        EXPECT_TRUE(fs::exists(doc->name));
        return doc;
    }
    // Message boxes of `box` answered in turn with `answers`.
    void Answer(int box, std::vector<int> answers) {
        // Calling Answer again for a box restarts its list from the first reply.
        asked[box] = 0;
        platform::AnswerDialog(box, {platform::DialogStep::Run([this, answers, box](HWND dialog) {
                                   const size_t n = asked[box]++;
                                   // A question beyond the scripted replies gets Cancel, so an
                                   // unexpected extra box stops the deletion instead of hanging
                                   // the test.
                                   const int button = n < answers.size() ? answers[n] : IDCANCEL;
                                   SendMessageA(dialog, WM_COMMAND, static_cast<WPARAM>(button), 0);
                               })});
    }
    std::vector<int> Shown() const {
        std::vector<int> ids;
        for (const auto& s : shown) ids.push_back(s.first);
        return ids;
    }
    std::map<int, size_t> asked;
};

TEST_F(DeleteDocument, TheUserPicksWhichTablesGoWithTheDocument) {
    DocumentRecord* doc = Saved();
    ASSERT_NE(doc, nullptr);
    const std::string file = doc->name;
    Answer(IDD_MSGBOX_YESNO, {IDYES});
    // The document is confirmed in the Yes/No box, then each table in the Yes/No/Cancel box: Yes
    // for ORDERS, No for ORDERS_2.
    Answer(IDD_MSGBOX_YESNOCANCEL, {IDYES, IDNO});
    shown.clear();
    EXPECT_EQ(DocDeleteFiles(doc, 0, 0), 0);
    EXPECT_EQ(Shown(), (std::vector<int>{IDS_MSG_DELETE_DOCUMENT, IDS_MSG_DELETE_TABLE_TOO, IDS_MSG_DELETE_TABLE_TOO}));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(data + "/a/ORDERS.DBF")) << "the first table was chosen";
    EXPECT_TRUE(fs::exists(data + "/b/ORDERS.DBF")) << "the second was kept";
    // Both tables end up closed, including the one whose file was kept.
    EXPECT_FALSE(TableIsOpen(doc->tables[0]));
    EXPECT_FALSE(TableIsOpen(doc->tables[1]));
    // Deleting the files does not free the record, so the document still has to be destroyed.
    DocCloseAndDestroy(doc);
}

TEST_F(DeleteDocument, ANoOrACancelLeavesEverythingInPlace) {
    DocumentRecord* doc = Saved();
    ASSERT_NE(doc, nullptr);
    const std::string file = doc->name;
    Answer(IDD_MSGBOX_YESNO, {IDNO});
    EXPECT_EQ(DocDeleteFiles(doc, 0, 0), IDS_MSG_DELETE_DOCUMENT);
    Answer(IDD_MSGBOX_YESNO, {IDYES});
    // Yes for the first table and Cancel for the second shows that an earlier Yes is not carried
    // out on its own.
    Answer(IDD_MSGBOX_YESNOCANCEL, {IDYES, IDCANCEL});
    EXPECT_EQ(DocDeleteFiles(doc, 0, 0), IDS_MSG_DELETE_TABLE_TOO);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(fs::exists(data + "/a/ORDERS.DBF")) << "nothing goes before every answer is in";
    EXPECT_TRUE(TableIsOpen(doc->tables[0]));

    // A table that is not open is named; Cancel stops, OK goes on without it.
    XCloseTable(doc->tables[0]->engineTable);
    // The pointer is cleared along with the close, so the record does not keep a dead handle.
    doc->tables[0]->engineTable = nullptr;
    // These replies serve two calls. The first uses Yes and then Cancel at the closed table; the
    // second uses Yes, then OK, and only then reaches the question about ORDERS_2, which is why
    // that box needs a single reply.
    Answer(IDD_MSGBOX_YESNO, {IDYES, IDYES});
    Answer(IDD_MSGBOX_OKCANCEL, {IDCANCEL, IDOK});
    Answer(IDD_MSGBOX_YESNOCANCEL, {IDYES});
    EXPECT_EQ(DocDeleteFiles(doc, 0, 0), IDS_MSG_DELETE_TABLE_NOT_OPEN);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(DocDeleteFiles(doc, 0, 0), 0);
    EXPECT_FALSE(fs::exists(file));
    // Going on without the closed table means its file stays.
    EXPECT_TRUE(fs::exists(data + "/a/ORDERS.DBF"));
    EXPECT_FALSE(fs::exists(data + "/b/ORDERS.DBF"));
    DocCloseAndDestroy(doc);
}

TEST_F(DeleteDocument, AFileInUseStopsItAndAQuietCallAsksNothing) {
    DocumentRecord* doc = Saved();
    ASSERT_NE(doc, nullptr);
    const std::string file = doc->name;
    // Share mode 0 denies every other open while the handle lives, which makes the document file
    // count as in use.
    HANDLE holder = CreateFileA(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    shown.clear();
    EXPECT_EQ(DocDeleteFiles(doc, 1, 1), IDS_MSG_DELETE_FILE_IN_USE);
    EXPECT_TRUE(shown.empty()) << "quiet";
    // With the last argument 0 the failure is shown, but still no question about the document or
    // its tables comes up.
    EXPECT_EQ(DocDeleteFiles(doc, 1, 0), IDS_MSG_DELETE_FILE_IN_USE);
    EXPECT_EQ(Shown(), (std::vector<int>{IDS_MSG_DELETE_FILE_IN_USE}));
    // Released before the next call, which would otherwise stop at the same file again.
    CloseHandle(holder);
    EXPECT_TRUE(fs::exists(file));

    // All tables, quietly: the document's own temporary table is left to
    // the document.
    doc->tables[1]->tableFlags |= schema::kTableTemporary;
    shown.clear();
    EXPECT_EQ(DocDeleteFiles(doc, 1, 1), 0);
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(data + "/a/ORDERS.DBF"));
    EXPECT_TRUE(fs::exists(data + "/b/ORDERS.DBF"));
    // The flag is taken off before the document is destroyed, so that ORDERS_2 is closed as an
    // ordinary table and not as a temporary one.
    doc->tables[1]->tableFlags &= static_cast<uint16_t>(~schema::kTableTemporary);
    DocCloseAndDestroy(doc);
}

}  // namespace
