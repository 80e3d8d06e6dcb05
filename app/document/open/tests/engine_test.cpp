// Tables and documents through the real engine and dBASE plug-in over
// tables that python3-dbf writes: a .DBF opened as a new document window,
// its table's fields and record count, display names of tables on one file
// and on two files of one name, a moved document's table found in the
// document's folder, and bad input that leaves no window behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "child_window.h"
#include "editability.h"
#include "error_report.h"
#include "engine_fixture.h"
#include "frame_fixture.h"
#include "linked_engine.h"
#include "message_box.h"
#include "names.h"
#include "expr_index.h"
#include "neighbours.h"
#include "open_document.h"
#include "open_names.h"
#include "platform/mempool.h"
#include "view_context.h"
#include "vlmrexpr.h"
#include "VLMRES_ids.h"
#include "conn_open.h"
#include "conn_record.h"
#include "delimited_open.h"
#include "display_order.h"
#include "document_io.h"
#include "document_loader.h"
#include "qengine.h"
#include "qengine_conn.h"
#include "qengine_sql.h"
#include "schema.h"
#include "table_helpers.h"
#include "table_open.h"

namespace {

namespace fs = std::filesystem;
using namespace docopen;
using namespace docopen_test;


// Follows one open from the frame to the freed document. Window class, parent and title are
// checked first, then the document record and its table, then a second open of the same file, then
// both closes. Later steps rely on earlier ones, because the second open finds its name taken by
// the first window.
TEST_F(OpenThroughEngine, ADbfOpensAsANewDocumentInADocumentWindow) {
    const std::string path = data + "/a/ORDERS.DBF";
    HWND window = OpenDocumentFromFrame(path.c_str(), 0);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(shown.empty());
    char text[64] = {};
    GetClassNameA(window, text, sizeof text);
    EXPECT_STREQ(text, "FFchild");
    EXPECT_EQ(GetParent(window), frame->m_hWndMDIClient);
    EXPECT_EQ(Active(), window);
    GetWindowTextA(window, text, sizeof text);
    EXPECT_STREQ(text, "ORDERS.VLM");
    // The view pane is a child of the document window, found by its control id. Its window
    // property leads back to the document window, so code that holds just the pane can reach its
    // owner.
    HWND pane = GetDlgItem(window, app::kViewPaneId);
    ASSERT_NE(pane, nullptr);
    GetClassNameA(pane, text, sizeof text);
    EXPECT_STREQ(text, app::kViewPaneClass);
    EXPECT_EQ(GetPropA(pane, app::kPaneOwnerProp), window);

    // An ASSERT, because the next line indexes the list. An EXPECT would carry on and read past an
    // empty vector.
    ASSERT_EQ(OpenDocuments().size(), 1u);
    DocumentRecord* doc = OpenDocuments()[0].document;
    // The new document takes the table's folder and base name with the extension changed:
    // a/ORDERS.DBF gives a/ORDERS.VLM. The title checked above shows the same name without its
    // folder.
    EXPECT_EQ(std::string(doc->name), data + "/a/ORDERS.VLM");
    ASSERT_EQ(doc->tableCount, 1);
    const TableRecord* t = doc->tables[0];
    EXPECT_STREQ(t->displayName, "ORDERS");
    // The count matches the three rows the fixture's writer puts in data/a. Its copy in data/b has
    // two, so a count of 2 in these tests means the other file was opened.
    EXPECT_EQ(t->recordCount, 3);
    EXPECT_EQ(t->dataSourceType, kTypeCodeDbase3);
    EXPECT_TRUE(TableIsOpen(t));
    ASSERT_EQ(t->fieldCount, 3);
    const char* names[] = {"ID", "CUSTOMER", "AMOUNT"};
    // Value types as the document holds them, compared in the low 16 bits of dataType: the N
    // columns ID and AMOUNT give 0, and the C column CUSTOMER gives 1. AMOUNT's two decimals make
    // no difference to the type.
    const uint32_t types[] = {0, 1, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(t->fields[i].name, names[i]);
        EXPECT_EQ(t->fields[i].dataType & 0xFFFF, types[i]) << names[i];
        // Engine field numbers count from 0, whereas the field ids made by MakeFieldId count from
        // 1. CUSTOMER is therefore engine field 1 but field 2 of its table in an id.
        EXPECT_EQ(t->fields[i].engineFieldNumber, static_cast<uint32_t>(i));
    }
    EXPECT_NE(t->currentRecord, nullptr) << "record buffer built";

    // The same file again, numbered while the name is taken.
    OpenRequest again;
    again.path = path;
    // With this flag a taken name gets a number in front of its base name: ORDERS.VLM is held by
    // the first window, so the second document becomes 1ORDERS.VLM in the same folder.
    again.flags = kOpenNumberedName;
    HWND second = OpenDocumentFile(again);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(OpenDocuments().size(), 2u);
    EXPECT_EQ(std::string(OpenDocuments()[1].document->name), data + "/a/1ORDERS.VLM");

    // Closing a window frees its document.
    SendMessageA(second, WM_CLOSE, 0, 0);
    // Runs whatever the close left in the message queue before the checks look at the window and
    // the document list.
    platform::PumpPendingMessages();
    EXPECT_FALSE(IsWindow(second));
    EXPECT_EQ(OpenDocuments().size(), 1u);
    // The second window went first and left one document, so this close shows that the list
    // empties with the last window and that the frame keeps no child behind.
    SendMessageA(window, WM_CLOSE, 0, 0);
    platform::PumpPendingMessages();
    EXPECT_TRUE(OpenDocuments().empty());
    EXPECT_EQ(ChildCount(), 0);
}

// The files subsystem's side of a query-host form's open: what it was
// asked and the answer it gives.
class FormImportFiles : public app::FilesServices {
public:
    // Notes the call and returns the answer the test set, where 0 means the import worked. The
    // form is stored as an empty string when null, since a std::string cannot be built from a null
    // pointer.
    int ImportKldForm(const char* form) override {
        forms.push_back(form ? form : "");
        const DocumentRecord* doc = app::CurrentView().document;
        // The count is taken during the import, so it shows the document's state at that moment
        // and not after the open finished. -1 marks a call without a current document, which a
        // count of 0 would hide.
        documents.push_back(doc ? doc->tableCount : -1);
        return answer;
    }
    int answer = 0;
    std::vector<std::string> forms;
    std::vector<int> documents;  // the current document's table count at each import
};

// Opens the same file three times: with an import that fails, with one that works, and with the
// type's own library kind put back. The first must leave nothing, the second keeps its window, and
// the third must not reach the import.
TEST_F(OpenThroughEngine, AQueryHostFormGoesToTheImportAndAFailedImportLeavesNoWindow) {
    const int type = DbaseType();
    ASSERT_GE(type, 0);
    // The dBASE type stands in for the query host's forms type, and the
    // files interface answers the import, until the test ends however it ends.
    struct Standing {
        // The members are initialised in this order. kind reads through record, so it must stay
        // below it, and the object must be made before libraryKind is changed, or the destructor
        // would put back the changed value.
        DataSourceTypeRecord& record;
        const uint32_t kind = record.libraryKind;
        const app::Neighbours saved = app::Neighbour();
        // Runs on a failed ASSERT as well, which returns from the test early. The type record
        // belongs to the engine shared by the suite, so a changed kind left behind would send
        // later opens to the import.
        ~Standing() {
            record.libraryKind = kind;
            app::InstallNeighbours(saved);
        }
    } standing{const_cast<DataSourceTypeRecord&>(app::Engine().types[type])};
    DataSourceTypeRecord& record = standing.record;
    record.libraryKind = kLibraryKindQueryHost;
    FormImportFiles files;
    // Starts from the installed set and replaces the files interface alone, so the table creation
    // that SetUp put there stays reachable.
    app::Neighbours n = standing.saved;
    n.files = &files;
    app::InstallNeighbours(n);
    const std::string path = data + "/a/ORDERS.DBF";

    // The import is asked after the window and document exist, so a failure has to undo both. The
    // null result, the child count and the document list check that from three sides.
    files.answer = 1;  // the import failed (and said so)
    EXPECT_EQ(OpenDocumentFromFrame(path.c_str(), 0), nullptr);
    platform::PumpPendingMessages();
    EXPECT_EQ(ChildCount(), 0) << "the window went";
    EXPECT_TRUE(OpenDocuments().empty()) << "its document with it";

    files.answer = 0;
    HWND window = OpenDocumentFromFrame(path.c_str(), 0);
    EXPECT_NE(window, nullptr);
    EXPECT_EQ(OpenDocuments().size(), 1u);
    // Two entries, because the failed open is counted too. The vector compared next has one table
    // count for each of them, and 1 in both shows the table was attached before the import was
    // asked.
    ASSERT_EQ(files.forms.size(), 2u) << "each open asked for the import";
    EXPECT_EQ(files.documents, (std::vector<int>{1, 1})) << "into the new document, its table attached";

    record.libraryKind = standing.kind;
    files.forms.clear();
    // The flag is needed because the window of the second open still holds ORDERS.VLM.
    HWND plain = OpenDocumentFile(OpenRequest{path, kOpenNumberedName});
    EXPECT_NE(plain, nullptr);
    EXPECT_TRUE(files.forms.empty()) << "other types import nothing";
    // The opens above are checked with EXPECT, which goes on after a failure, so a handle may be
    // null here and is tested before the close.
    for (HWND w : {window, plain})
        if (w) SendMessageA(w, WM_CLOSE, 0, 0);
    platform::PumpPendingMessages();
}

// Runs each bad path through the same open and checks the returned window, the frame's children,
// the document list and the first message. The frame is shared by the cases, so a window left by
// one would also upset the next.
TEST_F(OpenThroughEngine, BadInputIsReportedAndLeavesNoWindow) {
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // open. It is 19 characters long and has 'a' at offset 15, the header byte the case table
    // speaks of.
    std::ofstream(data + "/broken.dbf") << "this is not a table";
    std::ofstream(data + "/notes.xyz") << "x";
    struct Case {
        std::string what;
        std::string path;
        // The low 16 bits of the message id. A negative status is written as 0x10000 minus its
        // size: -1001 becomes 64535 and -18 becomes 65518.
        int message;
        // Text looked for in the message's arguments, which the fixture joins with a space after
        // each. "broken.dbf number:-18" therefore checks two neighbouring arguments, the file name
        // and the status.
        std::string named;
    } cases[] = {
        {"missing table file", data + "/gone/ORDERS.DBF", 0x10000 - 1001, "ORDERS.DBF"},
        // Byte 15 of the header marks a scrambled table: its own message.
        {"a file the engine refuses, with its status", data + "/broken.dbf", 0x10000 - 18, "broken.dbf number:-18"},
        {"longer than a path", data + "/" + std::string(300, 'x') + ".dbf", kMsgPathTooLong, "xxx"},
        {"no data source for the extension", data + "/notes.xyz", 0x10000 - 9996, "notes.xyz"},
    };
    for (const Case& c : cases) {
        shown.clear();
        EXPECT_EQ(OpenDocumentFromFrame(c.path.c_str(), 0), nullptr) << c.what;
        platform::PumpPendingMessages();
        EXPECT_EQ(ChildCount(), 0) << c.what;
        EXPECT_TRUE(OpenDocuments().empty()) << c.what;
        // Stops before shown[0] is read when no message came.
        ASSERT_FALSE(shown.empty()) << c.what;
        // The mask gives a negative id and its unsigned 16-bit form the same value: -18 & 0xFFFF
        // is 65518, as in the table of cases.
        EXPECT_EQ(shown[0].first & 0xFFFF, c.message) << c.what;
        EXPECT_NE(shown[0].second.find(c.named), std::string::npos) << c.what << ": " << shown[0].second;
    }
}

// A table the driver will not read: the refusal names the file and the
// engine's status, and a second box gives the driver's reason.
TEST_F(OpenThroughEngine, ARefusedTableIsReportedWithTheDriversReason) {
    // The writer makes a real table of the vfp kind, so the refusal comes from the driver reading
    // a well-formed file and not from damaged bytes as in the test before.
    const std::string table = data + "/VFP.DBF";
    std::ofstream(data + "/vfp.py") << "import dbf, sys\n"
                                       "t = dbf.Table(sys.argv[1], 'NAME C(10); AMOUNT N(8,2)', dbf_type='vfp')\n"
                                       "t.open(dbf.READ_WRITE)\n"
                                       "t.append(('Alice', 1.5))\n"
                                       "t.close()\n";
    ASSERT_EQ(std::system((std::string(kPython) + " " + data + "/vfp.py " + table).c_str()), 0);
    std::vector<std::string> boxes;
    // These answers take over from the ones SetUp gave for the same two boxes. The text is read in
    // the first step because the box is still open then; OK closes it afterwards.
    for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP})
        platform::AnswerDialog(box, {platform::DialogStep::Run([&](HWND d) {
                                         char text[512] = {};
                                         GetDlgItemTextA(d, IDC_MSGBOX_TEXT, text, sizeof text);
                                         boxes.emplace_back(text);
                                     }),
                                     platform::DialogStep::Press(IDOK)});

    EXPECT_EQ(OpenDocumentFromFrame(table.c_str(), 0), nullptr);
    platform::PumpPendingMessages();
    EXPECT_EQ(ChildCount(), 0);
    // One message but two boxes: the observer hears of the refusal, while the driver's reason
    // reaches the test through the dialog text alone. That is why the boxes are collected
    // separately.
    ASSERT_EQ(shown.size(), 1u);
    // Compared whole here, without the mask of the earlier test, so the observer must deliver the
    // id as a negative number. The engine's own status, -1039, is a different number and travels
    // in the arguments.
    EXPECT_EQ(shown[0].first, -9995);
    EXPECT_NE(shown[0].second.find("VFP.DBF number:-1039"), std::string::npos) << shown[0].second;
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find("VFP.DBF"), std::string::npos) << boxes[0];
    EXPECT_EQ(boxes[1], "The table is a Visual FoxPro table, which this driver does not read; it was left unchanged.");

    // A file that is not found has no reason of the driver's to add.
    boxes.clear();
    shown.clear();
    // The folder does not exist, so the driver never sees a table. The dialog answers set above
    // still apply and collect the single box.
    EXPECT_EQ(OpenDocumentFromFrame((data + "/gone/VFP.DBF").c_str(), 0), nullptr);
    EXPECT_EQ(boxes.size(), 1u);
}

// Delimited text files as Python's csv module writes them: .csv, .txt and
// .tab open after the delimiter question as a table that can be counted and
// read, and that refuses edits (the file is only read); Cancel opens nothing.
TEST_F(OpenThroughEngine, ADelimitedFileOpensAfterTheDelimiterQuestionAsAReadOnlyTable) {
    // The rows hold what makes delimited text hard to divide: a comma inside a name, double quotes
    // inside a name and an empty last field. Python quotes "Smith, Jo" in the comma files but has
    // no need to in the tab file, so the reader meets both forms.
    std::ofstream(data + "/contacts.py")
        << "import csv, sys\n"
           "rows = [['Name', 'City', 'Phone'], ['Smith, Jo', 'Lisbon', '555 1234'],\n"
           "        ['Ann \"Nan\" Lee', 'Oslo', ''], ['Bo', 'Rome', '12']]\n"
           "for name, delimiter in (('CONTACTS.CSV', ','), ('CONTACTS.TXT', ','), ('CONTACTS.TAB', '\\t')):\n"
           "    with open(sys.argv[1] + '/' + name, 'w', newline='', encoding='cp1252') as f:\n"
           "        csv.writer(f, delimiter=delimiter).writerows(rows)\n";
    ASSERT_EQ(std::system((std::string(kPython) + " " + data + "/contacts.py " + data).c_str()), 0);
    const std::string csv = data + "/CONTACTS.CSV";
    // The bytes of the file before it is first opened, kept for the comparison at the end of the
    // test.
    const std::string before = [&] {
        std::ifstream in(csv, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();

    for (const char* name : {"CONTACTS.CSV", "CONTACTS.TXT", "CONTACTS.TAB"}) {
        SCOPED_TRACE(name);
        shown.clear();
        // Expected proposal: the tab button for CONTACTS.TAB and the comma button for the other
        // two. The extension .TXT says nothing about the delimiter, so that case shows the comma
        // is proposed for it as well.
        const bool tab = std::string(name).ends_with(".TAB");
        bool proposedTab = false, proposedComma = false, proposedNames = false;
        // The buttons are read before OK is pressed, so they show what the dialog proposes by
        // itself. The first line is proposed as a names line, which is why three records are
        // expected from four lines.
        platform::AnswerDialog(IDD_DELIMITER, {platform::DialogStep::Run([&](HWND d) {
                                                   proposedTab = IsDlgButtonChecked(d, kDelimiterTab) == BST_CHECKED;
                                                   proposedComma = IsDlgButtonChecked(d, kDelimiterComma) == BST_CHECKED;
                                                   proposedNames = IsDlgButtonChecked(d, kDelimiterNamesLine) == BST_CHECKED;
                                               }),
                                               platform::DialogStep::Press(IDOK)});
        HWND window = OpenDocumentFromFrame((data + "/" + name).c_str(), 0);
        ASSERT_NE(window, nullptr);
        // The streamed shown[0] is evaluated when the check fails, and then the list has an entry,
        // so an empty list is not indexed.
        EXPECT_TRUE(shown.empty()) << shown[0].first;
        EXPECT_EQ(proposedTab, tab);
        EXPECT_EQ(proposedComma, !tab);
        EXPECT_TRUE(proposedNames);
        ASSERT_EQ(OpenDocuments().size(), 1u);
        const TableRecord* t = OpenDocuments()[0].document->tables[0];
        // The table keeps the delimited type in the document even though its records are read from
        // a copy, so a later open of the document knows to ask about the delimiter again.
        EXPECT_EQ(t->dataSourceType, kTypeCodeDelimitedText);
        EXPECT_EQ(t->recordCount, 3) << "counted, not left unknown";
        EXPECT_EQ(t->accessMarks & kMarkReadOnly, kMarkReadOnly) << "edits are refused up front";
        ASSERT_EQ(t->fieldCount, 3);
        EXPECT_STREQ(t->fields[0].name, "Name");
        EXPECT_STREQ(t->fields[1].name, "City");
        EXPECT_STREQ(t->fields[2].name, "Phone");
        // The records, read as the views read them: the last one first.
        std::vector<uint8_t> area(t->engineTable->recordSize * 4 + 16);
        // Goes in as the number of records wanted and comes back as the number read, through its
        // address in a slot word. The area has room for four records of recordSize and 16 bytes
        // more, though the file has three.
        int32_t count = 4;
        ASSERT_EQ(XReadLast(t->engineTable, 0, reinterpret_cast<SlotWord>(&count), static_cast<SlotWord>(area.size()),
                            reinterpret_cast<SlotWord>(area.data())),
                  0);
        ASSERT_GE(count, 1);
        auto* last = reinterpret_cast<RecordBuffer*>(area.data());
        // The value pointer is got from the engine's field and the record buffer together. "Rome"
        // belongs to Bo, the last row written, so the record at the start of the area is the last
        // one of the table.
        const char* city = static_cast<const char*>(DataBuffGetValuePtr(&t->engineTable->fields[1], last));
        ASSERT_NE(city, nullptr);
        EXPECT_STREQ(city, "Rome");
        // Set again because the previous read overwrote it. The next read also reuses the area, so
        // last and city must be finished with before it.
        count = 1;
        ASSERT_EQ(XReadFirst(t->engineTable, 0, reinterpret_cast<SlotWord>(&count), static_cast<SlotWord>(area.size()),
                             reinterpret_cast<SlotWord>(area.data())),
                  0);
        ASSERT_EQ(count, 1);
        auto* firstRecord = reinterpret_cast<RecordBuffer*>(area.data());
        const char* first = static_cast<const char*>(DataBuffGetValuePtr(&t->engineTable->fields[0], firstRecord));
        ASSERT_NE(first, nullptr);
        // The comma is still in the value and the quotes around it are gone, so the field was
        // divided by the quoting rules and not at each comma.
        EXPECT_STREQ(first, "Smith, Jo");
        // The window is closed inside the loop: the next file has the same base name, hence the
        // same document name, and the checks look at the first open document.
        SendMessageA(window, WM_CLOSE, 0, 0);
        platform::PumpPendingMessages();
        EXPECT_TRUE(OpenDocuments().empty());
    }

    // The double quote cannot divide fields; Cancel opens nothing and says nothing.
    shown.clear();
    // The first OK is refused with a message and the dialog stays open, which is why a second
    // press, Cancel, has to follow. The single message expected below is that refusal; the Cancel
    // adds none.
    platform::AnswerDialog(IDD_DELIMITER, {platform::DialogStep::SetText(kDelimiterOtherText, "\""),
                                           platform::DialogStep::Press(IDOK), platform::DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(OpenDocumentFromFrame(csv.c_str(), 0), nullptr);
    platform::PumpPendingMessages();
    EXPECT_EQ(ChildCount(), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, IDS_MSG_DELIMITER_REFUSED);
    const std::string after = [&] {
        std::ifstream in(csv, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    EXPECT_EQ(after, before) << "the file is only read";
}

// A document's delimited table opens again the same way: asked about, read
// into a copy, read-only.
TEST_F(OpenThroughEngine, ADocumentsDelimitedTableIsAskedAboutAndReadAgain) {
    const std::string csv = data + "/PARTS.CSV";
    // The file has a names line and two records, and its semicolons differ from the delimiters of
    // the test before, so a proposal that merely fell back to comma or tab would be noticed.
    std::ofstream(csv, std::ios::binary) << "Part;Qty\r\nbolt;4\r\nnut;10\r\n";
    DocumentRecord* doc = schema::DocCreate("parts", 0);
    ASSERT_NE(doc, nullptr);
    // A document made by DocCreate has its first table record already. The test fills in the path
    // and the type, as a stored document would have them, and leaves the fields to the open.
    TableRecord* t = doc->tables[0];
    std::snprintf(t->fileName, sizeof t->fileName, "%s", csv.c_str());
    t->dataSourceType = kTypeCodeDelimitedText;
    bool proposedSemicolon = false;
    platform::AnswerDialog(IDD_DELIMITER, {platform::DialogStep::Run([&](HWND d) {
                                               proposedSemicolon =
                                                   IsDlgButtonChecked(d, kDelimiterSemicolon) == BST_CHECKED;
                                           }),
                                           platform::DialogStep::Press(IDOK)});
    OpenContext context;
    context.documentPath = data + "/parts.VLM";
    uint32_t access = 0;
    int differs = 0;
    // Tables are numbered from 1, so 1 means tables[0]. The call answers 0 on success, unlike
    // TblAttach and TblLoadFieldList, which answer 1.
    ASSERT_EQ(DocOpenDocTable(doc, 1, &access, &differs, context, 0), 0);
    EXPECT_TRUE(proposedSemicolon) << "the first line divides by semicolons";
    EXPECT_TRUE(TableIsOpen(t));
    EXPECT_EQ(t->recordCount, 2);
    EXPECT_EQ(t->dataSourceType, kTypeCodeDelimitedText);
    EXPECT_EQ(t->accessMarks & kMarkReadOnly, kMarkReadOnly);
    ASSERT_EQ(t->fieldCount, 2);
    EXPECT_STREQ(t->fields[0].name, "Part");
    EXPECT_STREQ(t->fields[1].name, "Qty");
    DocCloseAndDestroy(doc);
}

// Attaches a, then b, then a again. A different file of the same base name gets "_2", while a
// second table on the same file gets ":2" and turns the first into ":1".
TEST_F(OpenThroughEngine, DisplayNamesOfOneTableTwiceAndOfTwoFilesOfOneName) {
    DocumentRecord* doc = schema::DocCreate("names", 0);
    ASSERT_NE(doc, nullptr);
    const std::string a = data + "/a/ORDERS.DBF", b = data + "/b/ORDERS.DBF";
    const uint32_t type = static_cast<uint32_t>(DbaseType());
    ASSERT_EQ(TblAttach(doc, 1, a.c_str(), OpenRaw(a), type, nullptr, nullptr, nullptr, {}, 0), 1);
    // DocAppendTable makes the new record and its id is passed on, so the attach fills that record
    // and not the first one. The table is opened raw before it is attached.
    ASSERT_EQ(TblAttach(doc, schema::DocAppendTable(doc)->tableId, b.c_str(), OpenRaw(b), type, nullptr, nullptr,
                        nullptr, {}, 0),
              1);
    EXPECT_STREQ(doc->tables[0]->displayName, "ORDERS");
    EXPECT_STREQ(doc->tables[1]->displayName, "ORDERS_2");
    EXPECT_EQ(doc->tables[1]->recordCount, 2);
    ASSERT_EQ(TblAttach(doc, schema::DocAppendTable(doc)->tableId, a.c_str(), OpenRaw(a), type, nullptr, nullptr,
                        nullptr, {}, 0),
              1);
    // Attaching the third table changes the name of the first, so display names read before an
    // attach may be out of date after it. The table on the other file keeps ORDERS_2, since it is
    // in another group.
    EXPECT_STREQ(doc->tables[0]->displayName, "ORDERS:1");
    EXPECT_STREQ(doc->tables[2]->displayName, "ORDERS:2");
    EXPECT_EQ(doc->tables[2]->fieldCount, 3) << "the alias copies the group head's fields";
    EXPECT_STREQ(doc->tables[1]->displayName, "ORDERS_2");
    DocCloseAndDestroy(doc);
}

// A table the driver could open only for reading is marked so, which the
// editing checks refuse; one opened for writing is not.
TEST_F(OpenThroughEngine, ATableTheDriverOpenedReadOnlyIsMarkedReadOnly) {
    DocumentRecord* doc = schema::DocCreate("readonly", 0);
    ASSERT_NE(doc, nullptr);
    const std::string a = data + "/a/ORDERS.DBF", b = data + "/b/ORDERS.DBF";
    OpenParameterBlock block{};
    // The first word works both ways: it carries the access asked for into the open and the access
    // granted out of it, so it has to be filled in before the call and read after it.
    block.words[0] = kAccessNormal | kAccessReadOnly;
    TableHandle* h = nullptr;
    ASSERT_EQ(XOpenTable(DbaseType(), 0, a.c_str(), &h, &block), 0);
    ASSERT_EQ(block.words[0] & 0x01, 1u) << "the driver answers read-only";
    const uint32_t type = static_cast<uint32_t>(DbaseType());
    // Just the answered read-only bit is passed on. Without it the attach would have no sign that
    // the handle cannot write; the second table is attached with empty options and stays unmarked.
    const AttachOptions answer{static_cast<uint16_t>(block.words[0] & 0x01), 0};
    ASSERT_EQ(TblAttach(doc, 1, a.c_str(), h, type, nullptr, nullptr, nullptr, answer, 0), 1);
    ASSERT_EQ(TblAttach(doc, schema::DocAppendTable(doc)->tableId, b.c_str(), OpenRaw(b), type, nullptr, nullptr,
                        nullptr, {}, 0),
              1);
    EXPECT_EQ(doc->tables[0]->accessMarks & kMarkReadOnly, kMarkReadOnly);
    EXPECT_EQ(doc->tables[1]->accessMarks & kMarkReadOnly, 0);
    // The read-only state is kept in accessMarks and leaves the low byte of tableFlags at 0, so it
    // belongs to this open and does not follow the document to a place where the file can be
    // written.
    EXPECT_EQ(doc->tables[0]->tableFlags & 0x00FF, 0) << "nothing the document stores";
    DocCloseAndDestroy(doc);
    // The refusal names the table and says why (its status follows).
    char text[256] = {};
    ASSERT_GT(LoadStringA(app::App().resources, fields::kEditReadOnlyTable, text, sizeof text), 0);
    EXPECT_NE(std::string(text).find("%s is read-only"), std::string::npos) << text;
}

TEST_F(OpenThroughEngine, AMovedDocumentFindsItsTableInItsOwnFolder) {
    DocumentRecord* doc = schema::DocCreate("moved", 0);
    ASSERT_NE(doc, nullptr);
    TableRecord* t = doc->tables[0];
    // The old folder is not created, so the stored path must fail and the search has to go on to
    // the folder of documentPath, where the fixture put an ORDERS.DBF.
    const std::string stored = root + "/old/ORDERS.DBF";
    std::snprintf(t->fileName, sizeof t->fileName, "%s", stored.c_str());
    std::strcpy(t->displayName, "ORDERS");
    t->dataSourceType = kTypeCodeDbase3;
    OpenContext context;
    context.documentPath = data + "/a/ORDERS.VLM";
    context.storedPath = root + "/old/ORDERS.VLM";
    // Starts with its bits set, so the clear bit checked below proves that the open wrote its
    // answer here.
    uint32_t access = 0xFFFF;
    int differs = 0;
    ASSERT_EQ(DocOpenDocTable(doc, 1, &access, &differs, context, 0), 0);
    // Tells the caller that the table was found at another path than the stored one. The record
    // already has the new path by then.
    EXPECT_EQ(differs, 1);
    EXPECT_EQ(std::string(t->fileName), data + "/a/ORDERS.DBF") << "the found path is kept";
    EXPECT_EQ(t->recordCount, 3);
    EXPECT_EQ(t->fieldCount, 3);
    EXPECT_EQ(access & 0x01, 0u) << "opened for writing";
    DocCloseAndDestroy(doc);

    // Found nowhere; no driver for the stored type.
    doc = schema::DocCreate("lost", 0);
    t = doc->tables[0];
    std::snprintf(t->fileName, sizeof t->fileName, "%s", stored.c_str());
    t->dataSourceType = kTypeCodeDbase3;
    context.documentPath = root + "/elsewhere/ORDERS.VLM";
    // Neither the stored folder nor the document's folder exists now, so the search ends without a
    // file and the table record stays closed. The same record is then used for the next attempts.
    EXPECT_EQ(DocOpenDocTable(doc, 1, &access, &differs, context, 0), kOpenNotFound);
    EXPECT_FALSE(TableIsOpen(t));
    t->dataSourceType = 0x7777;
    // The file is missing here as well, yet the answer names the driver: a type without a driver
    // is reported ahead of a file that cannot be found.
    EXPECT_EQ(DocOpenDocTable(doc, 1, &access, &differs, context, 0), kOpenNoDriver);
    // Read-only at the caller's request.
    t->dataSourceType = kTypeCodeDbase3;
    context.documentPath = data + "/b/ORDERS.VLM";
    // The last argument asks for read-only. The count of 2 below shows the table came from data/b,
    // the document's folder for this call.
    ASSERT_EQ(DocOpenDocTable(doc, 1, &access, &differs, context, 1), 0);
    EXPECT_EQ(access & 0x01, 1u);
    EXPECT_NE(t->accessMarks & kMarkReadOnly, 0);
    EXPECT_EQ(t->recordCount, 2);
    DocCloseAndDestroy(doc);
}

// The file is gone, but the record still describes its fields, which is enough to make an empty
// table in its place. The open succeeds after one message, and the document must be saved in full
// because its table is a new one.
TEST_F(OpenThroughEngine, AMissingNormTableIsReplacedByAnEmptyScratchTable) {
    DocumentRecord* doc = schema::DocCreate("kept", 0);
    ASSERT_NE(doc, nullptr);
    TableRecord* t = doc->tables[0];
    std::snprintf(t->fileName, sizeof t->fileName, "%s", (root + "/gone/KEPT.DBF").c_str());
    std::strcpy(t->displayName, "KEPT");
    t->dataSourceType = kTypeCodeDbase3;
    t->tableFlags = 0x02;
    t->fields = static_cast<FieldRecord*>(dallocGFixed(2 * sizeof(FieldRecord)));
    // Clears what the test does not set. QTY therefore has type 0, the value the first test finds
    // for numeric columns.
    std::memset(static_cast<void*>(t->fields), 0, 2 * sizeof(FieldRecord));
    t->fieldCount = 2;
    std::strcpy(t->fields[0].name, "NAME");
    t->fields[0].dataType = 1;
    t->fields[0].width = 20;
    std::strcpy(t->fields[1].name, "QTY");
    t->fields[1].width = 6;
    OpenContext context;
    context.documentPath = root + "/gone/KEPT.VLM";
    uint32_t access = 0;
    int differs = 0;
    ASSERT_EQ(DocOpenDocTable(doc, 1, &access, &differs, context, 0), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, kMsgNormTableMissing);
    EXPECT_EQ(shown[0].second.find("KEPT") != std::string::npos, true) << shown[0].second;
    EXPECT_TRUE(TableIsOpen(t));
    EXPECT_EQ(t->recordCount, 0);
    EXPECT_EQ(t->tableFlags & 0x0A, 0x0A) << "now the document's own scratch table";
    EXPECT_STREQ(t->displayName, "KEPT");
    EXPECT_EQ(doc->forceFullSave, 1);
    ASSERT_EQ(t->fieldCount, 2);
    EXPECT_STREQ(t->fields[0].name, "NAME");
    EXPECT_STREQ(t->fields[1].name, "QTY");
    // The file name is asked from the engine while the table is open, since the document's end
    // closes it and the handle cannot be used afterwards.
    std::string scratch = XTableName(t->engineTable);
    DocCloseAndDestroy(doc);
    EXPECT_FALSE(fs::exists(scratch)) << "the scratch table goes with the document";
}

// Records the progress dialog an index build opens.
class RecordingProgress : public app::DialogKitServices {
public:
    // One list for the four methods, so a comparison checks the order between them as well as
    // their arguments.
    std::vector<std::string> calls;
    void DlgProgressOpen(int32_t phases) override { calls.push_back("open " + std::to_string(phases)); }
    void DlgProgressSetPhase(int32_t step, int32_t phase) override {
        calls.push_back("phase " + std::to_string(step) + " " + std::to_string(phase));
    }
    void DlgProgressSetRange(int32_t ticks) override { calls.push_back("range " + std::to_string(ticks)); }
    void DlgProgressClose() override { calls.push_back("close"); }
};

TEST_F(OpenThroughEngine, AnExpressionIndexIsBuiltFromTheFieldUnderTheProgressDialog) {
    const std::string path = data + "/a/ORDERS.DBF";
    ASSERT_NE(OpenDocumentFromFrame(path.c_str(), 0), nullptr);
    DocumentRecord* doc = OpenDocuments()[0].document;
    RecordingProgress progress;
    // An otherwise empty set, so the build runs with the progress dialog as its sole neighbour.
    // The set saved in SetUp comes back in TearDown.
    app::Neighbours n{};
    n.dialogs = &progress;
    app::InstallNeighbours(n);
    ExprIndexRecord index;
    // Field id (1, 2) is CUSTOMER in table 1. The build makes the expression from it and leaves
    // three results in the record: the expression, its size and the engine's index number.
    EXPECT_EQ(TblBuildExprIndex(doc, 1, &index, MakeFieldId(1, 2), 0, 0), 0);
    app::InstallNeighbours(app::Neighbours{});
    EXPECT_NE(index.expression, nullptr);
    EXPECT_GT(index.size, 0u);
    EXPECT_GT(index.engineIndex, 0);
    // One phase is opened and set, then the range is 3, the table's record count, so the dialog
    // advances by records. The close comes last; a build that ended without it would leave the
    // dialog up.
    EXPECT_EQ(progress.calls, (std::vector<std::string>{"open 1", "phase 1 5", "range 3", "close"}));
    // The expression is kept; a table that is not there gives the no-expression answer.
    ExpressionList* kept = index.expression;
    // Field id 0 names no field, so this build has to use the expression the record already has.
    // The pointer must stay the same, or the earlier expression would have been replaced.
    EXPECT_EQ(TblBuildExprIndex(doc, 1, &index, 0, 0, 0), 0);
    EXPECT_EQ(index.expression, kept);
    ExprIndexRecord none;
    EXPECT_EQ(TblBuildExprIndex(doc, 7, &none, MakeFieldId(7, 1), 0, 0), kIndexNoExpression);
    // The index record is a local of the test and not part of the document, so the test frees its
    // expression itself.
    exprDelS(index.expression);
}

TEST_F(OpenThroughEngine, FieldListsMatchByNameAndKeepWhatTheDocumentKnows) {
    DocumentRecord* doc = schema::DocCreate("fields", 0);
    ASSERT_NE(doc, nullptr);
    const std::string a = data + "/a/ORDERS.DBF";
    TableRecord* t = doc->tables[0];
    // The type and the engine handle are set by hand because TblLoadFieldList is called directly,
    // without the attach that normally comes before it.
    t->typeIndex = static_cast<uint32_t>(DbaseType());
    t->dataSourceType = kTypeCodeDbase3;
    t->engineTable = OpenRaw(a);
    // The document knows AMOUNT first (with a text of its own), a field the
    // table lost, and an empty slot.
    t->fields = static_cast<FieldRecord*>(dallocGFixed(3 * sizeof(FieldRecord)));
    std::memset(static_cast<void*>(t->fields), 0, 3 * sizeof(FieldRecord));
    t->fieldCount = 3;
    // In lower case on purpose: the match ignores case, and the record then takes the table's own
    // spelling, AMOUNT.
    std::strcpy(t->fields[0].name, "amount");
    // The text is made on the document's own heap, in its segment.
    t->fields[0].text = schema::DocHeapStrDup("kept", doc->segment);
    std::strcpy(t->fields[1].name, "GONE");
    // The table has ID, CUSTOMER, AMOUNT. AMOUNT goes to slot 0 by name, GONE stays in slot 1, ID
    // takes the empty slot 2 and CUSTOMER is added as slot 3, so three records become four.
    ASSERT_EQ(TblLoadFieldList(t, 1), 1);
    ASSERT_EQ(t->fieldCount, 4);
    EXPECT_STREQ(t->fields[0].name, "AMOUNT");
    EXPECT_EQ(t->fields[0].engineFieldNumber, 2u);
    ASSERT_NE(t->fields[0].text, nullptr);
    EXPECT_STREQ(t->fields[0].text, "kept");
    EXPECT_STREQ(t->fields[1].name, "GONE") << "a field the table lost stays for the schema refresh";
    EXPECT_STREQ(t->fields[2].name, "ID") << "the empty slot is taken";
    EXPECT_STREQ(t->fields[3].name, "CUSTOMER") << "then a new record at the end";
    // Without matching, position decides and the array shrinks.
    ASSERT_EQ(TblLoadFieldList(t, 0), 1);
    ASSERT_EQ(t->fieldCount, 3);
    EXPECT_STREQ(t->fields[0].name, "ID");
    EXPECT_STREQ(t->fields[0].text, "kept") << "the record keeps its definitions";
    DocCloseAndDestroy(doc);
}

// The display and custom order lists hold one id per field, so a field list
// that grows or shrinks takes them along: the user's order stays, a new
// field comes last and the ids of fields gone leave.
struct OrderAfterLoad {
    const char* what;
    std::vector<const char*> known;  // the document's fields before the load
    // One id per known field, in the order the user chose. A 0 is a place not filled yet.
    std::vector<uint32_t> custom;    // its custom order
    // Passed to TblLoadFieldList: 1 matches by name, 0 by position.
    int match;
    std::vector<uint32_t> order;     // both lists afterwards
};

TEST_F(OpenThroughEngine, TheOrderListsFollowAFieldListThatGrowsOrShrinks) {
    const auto F = [](uint16_t n) { return MakeFieldId(1, n); };
    // In the second row F(1) is AMOUNT and F(2) is ID. The custom list {F(2), 0} keeps ID first,
    // AMOUNT fills the empty place, and CUSTOMER, new as F(3), comes last. In the third row four
    // fields become three, so F(4) leaves and the others keep their order.
    const OrderAfterLoad cases[] = {
        {"grows by name", {"CUSTOMER", "ID"}, {F(2), F(1)}, 1, {F(2), F(1), F(3)}},
        {"grows, custom order partly filled", {"AMOUNT", "ID"}, {F(2), 0}, 1, {F(2), F(1), F(3)}},
        {"shrinks by position", {"ID", "CUSTOMER", "AMOUNT", "EXTRA"}, {F(4), F(3), F(2), F(1)}, 0,
         {F(3), F(2), F(1)}},
    };
    const std::string a = data + "/a/ORDERS.DBF";
    for (const OrderAfterLoad& c : cases) {
        SCOPED_TRACE(c.what);
        DocumentRecord* doc = schema::DocCreate("orders", 0);
        ASSERT_NE(doc, nullptr);
        // Makes the custom list the one the display order is built from. The expected result is
        // therefore the same for both lists.
        fields::DocSetFieldOrder(doc, fields::kOrderCustom);
        TableRecord* t = doc->tables[0];
        t->typeIndex = static_cast<uint32_t>(DbaseType());
        t->dataSourceType = kTypeCodeDbase3;
        t->engineTable = OpenRaw(a);
        const auto known = static_cast<uint16_t>(c.known.size());
        t->fields = static_cast<FieldRecord*>(dallocGFixed(known * sizeof(FieldRecord)));
        std::memset(static_cast<void*>(t->fields), 0, known * sizeof(FieldRecord));
        t->fieldCount = known;
        for (uint16_t i = 0; i < known; ++i) std::strcpy(t->fields[i].name, c.known[i]);
        // Entry 1 is the custom order and entry 0 the display order. The array must have as many
        // ids as the table has fields, since the lists are read up to fieldCount.
        t->idArrays[1] = static_cast<uint32_t*>(dallocGFixed(known * sizeof(uint32_t)));
        std::memcpy(t->idArrays[1], c.custom.data(), known * sizeof(uint32_t));
        // Builds the display list before the load, so the load has two existing lists to resize
        // and not just the custom one.
        ASSERT_EQ(fields::FieldDefOrderBuild(nullptr, doc, 1, 0), 0);

        // The lists must change length together with the fields. If one kept its old length, a
        // reader going up to the new fieldCount would run past its end after growth.
        ASSERT_EQ(TblLoadFieldList(t, c.match), 1);
        ASSERT_EQ(t->fieldCount, c.order.size());
        for (const uint32_t* list : {t->idArrays[0], t->idArrays[1]}) {
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(std::vector<uint32_t>(list, list + t->fieldCount), c.order);
        }
        // Built again from the custom list, and copied as Define Fields copies it.
        ASSERT_EQ(fields::FieldDefOrderBuild(nullptr, doc, 1, 0), 0);
        // This local hides the fixture's list of messages, also called shown, until the end of the
        // loop body.
        const uint32_t* shown = fields::FieldDefOrder(doc, 1);
        EXPECT_EQ(std::vector<uint32_t>(shown, shown + t->fieldCount), c.order);
        DocumentRecord* copy = schema::DocCopySchema(doc, 1, 1);
        ASSERT_NE(copy, nullptr);
        const uint32_t* copied = copy->tables[0]->idArrays[1];
        EXPECT_EQ(std::vector<uint32_t>(copied, copied + t->fieldCount), c.order);
        // The copy has its own schema and is destroyed on its own, ahead of the document it was
        // made from.
        schema::DocDestroy(copy, 0);
        DocCloseAndDestroy(doc);
    }
}

// The table's document saved by the loader, read by python3-olefile, and
// opened again from its file after its folder moved.
TEST_F(OpenThroughEngine, ASavedDocumentOpensAgainAfterItsFolderMoved) {
    // Lets the frame's open read a .VLM file. It is taken out again at the end of the test with a
    // null reader.
    docopen::InstallDocumentLoader();
    const std::string path = data + "/a/ORDERS.DBF";
    HWND window = OpenDocumentFromFrame(path.c_str(), 0);
    ASSERT_NE(window, nullptr);
    DocumentRecord* doc = OpenDocuments()[0].document;
    // Without a path the document is saved under its own name, a/ORDERS.VLM beside the table,
    // which is checked before Python reads it.
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    SendMessageA(window, WM_CLOSE, 0, 0);
    platform::PumpPendingMessages();
    const std::string document = data + "/a/ORDERS.VLM";
    ASSERT_TRUE(fs::exists(document));
    const std::string check = "import olefile, sys\n"
                              "o = olefile.OleFileIO(sys.argv[1])\n"
                              "names = ['/'.join(e) for e in o.listdir()]\n"
                              "blob = b''.join(o.openstream(n).read() for n in names if n.startswith('TABLE/'))\n"
                              "sys.exit(0 if b'ORDERS' in blob and b'CUSTOMER' in blob else 1)\n";
    // The script joins the streams under TABLE and looks for the table name and one field name.
    // Its exit code is 0 if both are there, so the file is checked by a reader that shares no code
    // with the one that wrote it.
    std::ofstream(root + "/check.py") << check;
    EXPECT_EQ(std::system((std::string(kPython) + " " + root + "/check.py " + document).c_str()), 0)
        << "python3-olefile does not find the table and its fields";

    // Moves the document and the table together after the window is closed. The paths stored in
    // the document now lead nowhere, so the reopen has to find the table through the document's
    // new folder.
    fs::rename(data + "/a", data + "/moved");
    const std::string moved = data + "/moved/ORDERS.VLM";
    HWND again = OpenDocumentFromFrame(moved.c_str(), 0);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(OpenDocuments().size(), 1u);
    const TableRecord* t = OpenDocuments()[0].document->tables[0];
    EXPECT_TRUE(TableIsOpen(t));
    EXPECT_EQ(t->recordCount, 3);
    EXPECT_EQ(std::string(t->fileName), data + "/moved/ORDERS.DBF");
    SendMessageA(again, WM_CLOSE, 0, 0);
    platform::PumpPendingMessages();
    SetDocumentReader(nullptr);
}

// A NORMTABLE table marked as scratch gets a new dBASE IV file in TEMP,
// created through the engine and deleted with the document.
TEST_F(OpenThroughEngine, AScratchNormTableIsANewDbaseFileInTheTempFolder) {
    const std::string temp = root + "/temp";
    fs::create_directories(temp);
    const char* savedTemp = getenv("TEMP");
    // Copied into a string because setenv may make the pointer from getenv invalid. The pointer
    // itself is later used just to tell whether the variable was set.
    const std::string saved = savedTemp ? savedTemp : "";
    setenv("TEMP", temp.c_str(), 1);
    DocumentRecord* doc = schema::DocCreate("scratch", 0);
    ASSERT_NE(doc, nullptr);
    TableRecord* t = doc->tables[0];
    std::strcpy(t->displayName, "KEPT");
    t->dataSourceType = kTypeCodeDbase3;
    // The marks the test of the missing table ends with are set from the start here, and no file
    // name is given. The open makes a new table without looking for an old one, so no message is
    // expected.
    t->tableFlags = 0x0A;
    t->fields = static_cast<FieldRecord*>(dallocGFixed(sizeof(FieldRecord)));
    std::memset(static_cast<void*>(t->fields), 0, sizeof(FieldRecord));
    t->fieldCount = 1;
    std::strcpy(t->fields[0].name, "NAME");
    t->fields[0].dataType = 1;
    t->fields[0].width = 12;
    OpenContext context;
    context.documentPath = root + "/scratch.VLM";
    uint32_t access = 0;
    int differs = 0;
    ASSERT_EQ(DocOpenDocTable(doc, 1, &access, &differs, context, 0), 0);
    if (savedTemp) setenv("TEMP", saved.c_str(), 1);
    else unsetenv("TEMP");
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(TableIsOpen(t));
    // The type changed from the stored kTypeCodeDbase3 to that of the file the engine made, so
    // code after the open must read the type from the record again.
    EXPECT_EQ(t->dataSourceType, 7u);
    EXPECT_EQ(t->connection, nullptr);
    EXPECT_EQ(t->recordCount, 0);
    EXPECT_STREQ(t->displayName, "KEPT");
    const fs::path file = t->fileName;
    EXPECT_EQ(file.parent_path(), fs::path(temp));
    // rfind with position 0 can match at the start alone, so this asks whether the name begins
    // with UNDK.
    EXPECT_EQ(file.filename().string().rfind("UNDK", 0), 0u) << file;
    EXPECT_TRUE(fs::exists(file));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(temp)) left.push_back(e.path().filename().string());
    // The folder was empty before the open, so its whole listing can be compared with the one
    // expected file.
    EXPECT_EQ(left, std::vector<std::string>{file.filename().string()}) << "the name's placeholder is gone";
    ASSERT_EQ(t->fieldCount, 1);
    EXPECT_STREQ(t->fields[0].name, "NAME");
    DocCloseAndDestroy(doc);
    EXPECT_FALSE(fs::exists(file)) << "the scratch table goes with the document";
}

// A scratch table is made like any new table from its fields: two names
// the file takes for one keep the first and give the second "_2", and a
// picture is kept as a memo (a dBASE file holds no pictures).
TEST_F(OpenThroughEngine, AScratchTableIsMadeFromItsFieldsLikeAnyNewTable) {
    const std::string temp = root + "/temp";
    fs::create_directories(temp);
    const char* savedTemp = getenv("TEMP");
    const std::string saved = savedTemp ? savedTemp : "";
    setenv("TEMP", temp.c_str(), 1);
    DocumentRecord* doc = schema::DocCreate("fitted", 0);
    ASSERT_NE(doc, nullptr);
    TableRecord* t = doc->tables[0];
    t->dataSourceType = kTypeCodeDbase3;
    t->tableFlags = 0x0A;
    // Amount and amount differ in case alone, which a dBASE file does not tell apart, and Photo
    // has a type that must be changed. The three fields cover both adjustments in one table.
    const struct {
        const char* name;
        uint32_t type;
        uint32_t width;
    } given[] = {{"Amount", kValueNumber, 8}, {"amount", kValueNumber, 8}, {"Photo", kValuePicture, 10}};
    t->fieldCount = static_cast<uint16_t>(std::size(given));
    t->fields = static_cast<FieldRecord*>(dallocGFixed(t->fieldCount * sizeof(FieldRecord)));
    std::memset(static_cast<void*>(t->fields), 0, t->fieldCount * sizeof(FieldRecord));
    for (uint16_t i = 0; i < t->fieldCount; ++i) {
        std::strcpy(t->fields[i].name, given[i].name);
        t->fields[i].dataType = given[i].type;
        t->fields[i].width = given[i].width;
    }
    OpenContext context;
    context.documentPath = root + "/fitted.VLM";
    uint32_t access = 0;
    int differs = 0;
    const int status = DocOpenDocTable(doc, 1, &access, &differs, context, 0);
    if (savedTemp) setenv("TEMP", saved.c_str(), 1);
    else unsetenv("TEMP");
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(shown.empty());
    ASSERT_TRUE(TableIsOpen(t));
    EXPECT_EQ(t->tableFlags & 0x0A, 0x0A);
    ASSERT_EQ(t->fieldCount, 3);
    EXPECT_STREQ(t->fields[0].name, "Amount");
    // The second field keeps its own spelling and gets the suffix, while the first is left as it
    // was.
    EXPECT_STREQ(t->fields[1].name, "amount_2");
    EXPECT_EQ(t->fields[2].dataType & 0xFFFF, static_cast<uint32_t>(kValueMemo));
    const fs::path file = t->fileName;
    EXPECT_EQ(file.filename().string().rfind("UNDK", 0), 0u) << file;
    // The table's file and the memo file of its memo; nothing else.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(temp)) left.push_back(e.path().filename().string());
    // Directory order is not specified, so the names are sorted. Both files have the same stem,
    // and .DBF sorts before .DBT, which gives the order expected below.
    std::sort(left.begin(), left.end());
    // The memo file's extension takes the case of the table's.
    const std::string memo = file.extension() == ".DBF" ? ".DBT" : ".dbt";
    EXPECT_EQ(left, (std::vector<std::string>{file.filename().string(), file.stem().string() + memo}));
    DocCloseAndDestroy(doc);
    EXPECT_TRUE(fs::is_empty(temp)) << "the scratch table goes with the document";
}

// A table whose stored connection cannot be made is not found.
TEST_F(OpenThroughEngine, ATableWhoseConnectionCannotBeMadeIsNotFound) {
    DocumentRecord* doc = schema::DocCreate("connected", 0);
    ASSERT_NE(doc, nullptr);
    TableRecord* t = doc->tables[0];
    // The file exists and could be opened, so the not-found answer below can come from the
    // connection alone.
    std::snprintf(t->fileName, sizeof t->fileName, "%s", (data + "/a/ORDERS.DBF").c_str());
    t->dataSourceType = kTypeCodeDbase3;
    // Counts from 1 into the document's connection list, so 1 means list[0], and 0 means the table
    // has no connection.
    t->connectionNumber = 1;
    auto* list = static_cast<docrecords::StoredConnection*>(dallocGFixed(sizeof(docrecords::StoredConnection)));
    list[0].typeCode = 0x7777;  // no driver has it
    std::strcpy(list[0].server, "nowhere");
    doc->connectionList = list;
    doc->connectionCount = 1;
    OpenContext context;
    context.documentPath = data + "/a/connected.VLM";
    uint32_t access = 0;
    int differs = 0;
    // The connection is tried before the file. When it fails, the open stops with the table closed
    // and no connection set, and does not fall back to the local file.
    EXPECT_EQ(DocOpenDocTable(doc, 1, &access, &differs, context, 0), kOpenNotFound);
    EXPECT_FALSE(TableIsOpen(t));
    EXPECT_EQ(t->connection, nullptr);
    // Without a connection number the file opens as before.
    t->connectionNumber = 0;
    EXPECT_EQ(DocOpenDocTable(doc, 1, &access, &differs, context, 0), 0);
    EXPECT_TRUE(TableIsOpen(t));
    DocCloseAndDestroy(doc);
}

// The engine again, with the fake log-in source (a server and a groupware
// type) beside the dBASE one.
class OpenWithLogins : public OpenThroughEngine {
protected:
    static std::string Plugin() {
        const char* build = getenv("VLMR_BUILD_DIR");
        return std::string(build ? build : ".") + "/lib/vellomar/conntest_login.so";
    }
    static void SetUpTestSuite() {
        std::error_code ec;
        // Copied before the base class starts the engine, so the plug-in is in its folder when the
        // engine looks for drivers. The error code overload does not throw if the plug-in was not
        // built; SetUp then skips the tests.
        fs::copy_file(Plugin(), schema_test::EngineFolder() + "/vellomar/lqlogin.so", fs::copy_options::skip_existing,
                      ec);
        OpenThroughEngine::SetUpTestSuite();
    }
    void SetUp() override {
        if (!fs::exists(Plugin())) GTEST_SKIP() << "the fake log-in source is not built";
        OpenThroughEngine::SetUp();
    }
};

// A groupware database that moved with the document is found in the
// document's folder, logged in as before; its record keeps the new place.
TEST_F(OpenWithLogins, AGroupwareDatabaseIsLookedForInTheDocumentsFolder) {
    uint32_t groupware = 0;
    // Checks that the fake source's groupware type is known to the engine. Without it the
    // connection could not be made and the later checks would fail for another reason.
    ASSERT_TRUE(docrecords::ConnTypeIndex(kTypeCodeGroupware1, &groupware));
    std::ofstream(data + "/a/sales.fg") << "database";
    DocumentRecord* doc = schema::DocCreate((data + "/a/groupware.VLM").c_str(), 0);
    ASSERT_NE(doc, nullptr);
    TableRecord* t = doc->tables[0];
    // For a groupware table the record has the table's name, and the place is in the connection's
    // server text: the database path, an exclamation mark and the name, as in sales.fg!Sales.
    std::strcpy(t->fileName, "Sales");
    t->dataSourceType = kTypeCodeGroupware1;
    t->connectionNumber = 1;
    auto* list = static_cast<docrecords::StoredConnection*>(dallocGFixed(sizeof(docrecords::StoredConnection)));
    list[0].typeCode = kTypeCodeGroupware1;
    std::snprintf(list[0].server, sizeof list[0].server, "%s", (root + "/old/sales.fg!Sales").c_str());
    std::strcpy(list[0].user, "dan");
    doc->connectionList = list;
    doc->connectionCount = 1;
    // Makes the live connection from the stored record, still pointing to the old folder. The mark
    // and password set next need that live record to exist.
    ASSERT_EQ(docrecords::ConnMakeFromRecord(&list[0]), 0);
    ASSERT_NE(list[0].live, nullptr);
    // Logged in through the dialog before: the mark and the password it gave.
    list[0].live->options |= docrecords::kConnConnectedMark;
    std::strcpy(list[0].live->password, "pw");
    OpenContext context;
    context.documentPath = data + "/a/groupware.VLM";
    uint32_t access = 0;
    int differs = 0;
    // The fake source opens no tables: what fails now is the table, not the connection.
    EXPECT_NE(DocOpenDocTable(doc, 1, &access, &differs, context, 0), kOpenNotFound);
    // The connection is set although opening the table failed, so the two steps are separate. Its
    // non-zero handle shows that it was logged in, and no message was shown for it.
    ASSERT_NE(t->connection, nullptr);
    EXPECT_NE(t->connection->handle, 0);
    EXPECT_EQ(std::string(t->connection->server), data + "/a/sales.fg!Sales");
    // The stored record is changed as well as the live connection. If just the live one moved, the
    // next save would write the old place again.
    EXPECT_EQ(std::string(list[0].server), data + "/a/sales.fg!Sales");
    EXPECT_TRUE(shown.empty());
    // The old place's connection logged in once: another table may have it, so the engine keeps it.
    int old = 0;
    for (EngineConnectionRecord* r = GetConnectionList(); r; r = r->next)
        old += std::string(r->server) == root + "/old/sales.fg!Sales";
    EXPECT_EQ(old, 1);
    // Saved, the document keeps the new place (its list goes with it when it closes).
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    ASSERT_EQ(doc->connectionCount, 1);
    // Read from the document again after the save, in place of the pointer held from before. The
    // record must still lead to the same live connection that the table uses.
    list = static_cast<docrecords::StoredConnection*>(doc->connectionList);
    EXPECT_EQ(std::string(list[0].server), data + "/a/sales.fg!Sales");
    EXPECT_EQ(list[0].live, t->connection);

    // Not in the document's folder either: not found, the record as it was.
    t->connection = nullptr;
    const std::string lost = root + "/old/lost.fg!Sales";
    std::snprintf(list[0].server, sizeof list[0].server, "%s", lost.c_str());
    // The record now names a database that is in neither folder, so a new live connection is made
    // for it and marked as logged in like the first.
    ASSERT_EQ(docrecords::ConnMakeFromRecord(&list[0]), 0);
    list[0].live->options |= docrecords::kConnConnectedMark;
    std::strcpy(list[0].live->password, "pw");
    EngineConnectionRecord* before = list[0].live;
    EXPECT_EQ(DocOpenDocTable(doc, 1, &access, &differs, context, 0), kOpenNotFound);
    EXPECT_EQ(t->connection, nullptr);
    EXPECT_EQ(std::string(list[0].server), lost);
    // A failed search must leave the server text and the live pointer as they were, so that the
    // document does not store a place where nothing was found.
    EXPECT_EQ(list[0].live, before);
    DocCloseAndDestroy(doc);
}

}  // namespace
