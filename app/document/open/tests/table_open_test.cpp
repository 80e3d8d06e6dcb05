// Stored tables of a document through the real engine and dBASE plug-in:
// aliases opened through their group head, SQL tables, stored passwords,
// the document's start-up find and macro, design rights, join key
// expressions, and the open flags that decide whether the tables open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "LQDBF_ids.h"
#include "document_io.h"
#include "document_loader.h"
#include "document_startup.h"
#include "engine_fixture.h"
#include "file_dialog_record.h"
#include "files_services.h"
#include "join_lookup.h"
#include "neighbours.h"
#include "dispatcher.h"
#include "open_dialog.h"
#include "open_document.h"
#include "platform/win_commdlg.h"
#include "preferences.h"
#include "platform/display.h"
#include "platform/mempool.h"
#include "privileges.h"
#include "startup_state.h"
#include "table_helpers.h"
#include "table_open_steps.h"
#include "template_catalog.h"
#include "vlmrexpr.h"

namespace {

using namespace docopen;
using namespace docopen_test;
using namespace std::string_literals;

// A table of `doc` stored at `path` as a dBASE table named ORDERS.
TableRecord* StoreOrders(DocumentRecord* doc, uint16_t n, const std::string& path) {
    // Table numbers start at 1, and a new document already holds table 1. Table 2 exists once
    // DocAppendTable has run, so callers append before they ask for it.
    TableRecord* t = schema::DocGetTable(doc, n);
    std::snprintf(t->fileName, sizeof t->fileName, "%s", path.c_str());
    std::strcpy(t->displayName, "ORDERS");
    // The source type is stored as a type code, not as the plug-in's index. A test that also needs
    // the index sets typeIndex itself.
    t->dataSourceType = kTypeCodeDbase3;
    return t;
}

// Opens the head and then the alias with two different document paths, so that the second open can
// succeed through the head's open table but not through a search of its own. The second half
// repeats the alias open while the head is closed, and there it fails.
TEST_F(OpenThroughEngine, AnAliasOpensThroughItsGroupHeadWhereverThatWasFound) {
    DocumentRecord* doc = schema::DocCreate("aliases", 0);
    ASSERT_NE(doc, nullptr);
    // Both stored where the document used to be; the head is found in the
    // document's folder and the alias follows it there.
    TableRecord* head = StoreOrders(doc, 1, root + "/old/ORDERS.DBF");
    schema::DocAppendTable(doc);
    TableRecord* alias = StoreOrders(doc, 2, root + "/old/ORDERS.DBF");
    // Both records carry bit 0x0100 and the same stored path. Table 1 serves as the group's head
    // and table 2 as its alias.
    head->tableFlags = alias->tableFlags = 0x0100;
    OpenContext context;
    context.documentPath = data + "/a/ORDERS.VLM";
    uint32_t access = 0;
    int differs = 0;
    ASSERT_EQ(DocOpenDocTable(doc, 1, &access, &differs, context, 0), 0);
    context.documentPath = root + "/elsewhere/ORDERS.VLM";  // its own candidates find nothing
    ASSERT_EQ(DocOpenDocTable(doc, 2, &access, &differs, context, 0), 0);
    // The stored path lay under /old and the table was opened under data/a. The open reports that
    // difference here and writes the found path back into the record, which the next check reads.
    EXPECT_EQ(differs, 1);
    EXPECT_EQ(std::string(alias->fileName), data + "/a/ORDERS.DBF");
    // Head and alias are compared through the engine and not by pointer, because two handles can
    // stand for one table.
    EXPECT_EQ(XIsSameTable(head->engineTable, alias->engineTable), 1);
    EXPECT_EQ(alias->recordCount, 3);
    EXPECT_EQ(alias->fieldCount, 3);
    DocCloseAndDestroy(doc);

    // Without an open head the alias has only its own paths.
    doc = schema::DocCreate("alone", 0);
    head = StoreOrders(doc, 1, root + "/old/ORDERS.DBF");
    schema::DocAppendTable(doc);
    alias = StoreOrders(doc, 2, root + "/old/ORDERS.DBF");
    head->tableFlags = alias->tableFlags = 0x0100;
    // The context still names the folder /elsewhere from above, so the head finds no file either.
    // That leaves the alias without an open table to follow.
    EXPECT_EQ(DocOpenDocTable(doc, 1, &access, &differs, context, 0), kOpenNotFound);
    EXPECT_EQ(DocOpenDocTable(doc, 2, &access, &differs, context, 0), kOpenNotFound);
    EXPECT_FALSE(TableIsOpen(alias));
    DocCloseAndDestroy(doc);
}

TEST_F(OpenThroughEngine, SqlTablesRunTheirStatementUnlessTheLoadRefusesThem) {
    DocumentRecord* doc = schema::DocCreate("sql", 0);
    ASSERT_NE(doc, nullptr);
    // The stored name is a bare ORDERS without a folder. The file comes from the statement below,
    // which holds the full path.
    TableRecord* t = StoreOrders(doc, 1, "ORDERS");
    // The statement selects two of the file's three columns, so a field count of 2 tells a query
    // result from the plain file, which would give 3.
    const std::string statement = "select id, customer from \"" + data + "/a/ORDERS.DBF\" where id > 1";
    // The text is copied into the document's own segment, so it does not depend on the local
    // string.
    t->queryText = schema::DocHeapStrDup(statement.c_str(), doc->segment);
    OpenContext context;
    context.documentPath = data + "/a/SQL.VLM";
    context.readerFlags = kReaderNoSql;
    uint32_t access = 0;
    int differs = 0;
    // With kReaderNoSql the refusal is reported as kOpenNotFound, the same status as for a missing
    // file. The same record opens once the flag is cleared, so the refusal leaves nothing behind
    // in it.
    EXPECT_EQ(DocOpenDocTable(doc, 1, &access, &differs, context, 0), kOpenNotFound);
    EXPECT_FALSE(TableIsOpen(t));
    context.readerFlags = 0;
    ASSERT_EQ(DocOpenDocTable(doc, 1, &access, &differs, context, 0), 0);
    EXPECT_TRUE(TableIsOpen(t));
    ASSERT_EQ(t->fieldCount, 2) << "the statement's columns, not the file's";
    EXPECT_STREQ(t->fields[1].name, "CUSTOMER");
    EXPECT_EQ(t->dataSourceType, kTypeCodeDbase3) << "the table keeps its own type for the next save";
    DocCloseAndDestroy(doc);

    // A statement over a missing file gives the engine's status.
    doc = schema::DocCreate("sql missing", 0);
    t = StoreOrders(doc, 1, "GONE");
    const std::string missing = "select id from \"" + root + "/gone/GONE.DBF\"";
    t->queryText = schema::DocHeapStrDup(missing.c_str(), doc->segment);
    const int status = DocOpenDocTable(doc, 1, &access, &differs, context, 0);
    // The exact status belongs to the engine, so the test asks just for a failure and a table that
    // stayed closed.
    EXPECT_NE(status, 0);
    EXPECT_FALSE(TableIsOpen(t));
    DocCloseAndDestroy(doc);
}

// The files subsystem's relocation dialog: what it was handed, and the
// table it picks (none when `pick` is empty).
class RelocatingFiles : public app::FilesServices {
public:
    bool OffersTableRelocation() const override { return offered; }
    // Follows the dialog's contract: 1 means cancelled and leaves the record as it was, 0 means
    // the record now holds an open table, its type index and its path.
    int FileRelocateTableDialog(void* record) override {
        auto* asked = static_cast<files::FileDlgRecord*>(record);
        // The name and type are noted before anything is written, because a pick overwrites the
        // same tableSpec fields below.
        shownName = asked->location->tableSpec.name;
        shownType = asked->location->tableSpec.typeIndex;
        ++runs;
        if (pick.empty()) return 1;
        // The handle is passed on through the record. This class neither keeps nor closes it, so
        // it belongs to whoever ran the dialog.
        asked->location->tableSpec.table = open(pick);
        asked->location->tableSpec.typeIndex = type;
        std::snprintf(asked->location->tableSpec.name, sizeof asked->location->tableSpec.name, "%s", pick.c_str());
        return 0;
    }
    bool offered = true;
    std::string pick;
    int type = -1;
    std::function<TableHandle*(const std::string&)> open;
    int runs = 0;
    std::string shownName;
    int shownType = -2;
};

// Walks through the ways a failed SQL open can end. The open may ask message -9987, then run the
// relocation dialog, then take over the picked table. Each refusal along that road must leave the
// record as it was stored, while a pick rewrites both the record and its alias.
TEST_F(OpenThroughEngine, ASqlTableWhoseStatementFailsMayBePickedAgain) {
    const app::Neighbours saved = app::Neighbour();
    // The destructor puts the neighbours back even when an ASSERT leaves the test early. Otherwise
    // the installed set would go on pointing at the local files object after it is gone.
    struct Restore {
        app::Neighbours n;
        ~Restore() { app::InstallNeighbours(n); }
    } restore{saved};
    RelocatingFiles files;
    files.type = DbaseType();
    files.open = [this](const std::string& path) { return OpenRaw(path); };
    app::Neighbours n = saved;
    n.files = &files;
    app::InstallNeighbours(n);
    const std::string gone = root + "/gone/GONE.DBF";
    const std::string picked = data + "/b/ORDERS.DBF";

    // Each row goes one stage further: no offer, the question refused, the dialog cancelled, a
    // table picked. An answer of 0 means that the question must not appear at all.
    const struct {
        const char* what;
        bool offered;
        int answer;        // the question's button, 0 when it must not come
        const char* pick;  // what the dialog picks, "" for a cancel
        bool opened;
    } cases[] = {
        {"no relocation offered", false, 0, "", false},
        {"the user says No", true, IDNO, "", false},
        {"the dialog is cancelled", true, IDYES, "", false},
        {"a table is picked", true, IDYES, "b", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DocumentRecord* doc = schema::DocCreate("relocate", 0);
        ASSERT_NE(doc, nullptr);
        TableRecord* t = StoreOrders(doc, 1, gone);
        // The dialog is later expected to start on this type index, so it has to be stored along
        // with the path.
        t->typeIndex = static_cast<uint32_t>(DbaseType());
        const std::string statement = "select id from \"" + gone + "\"";
        t->queryText = schema::DocHeapStrDup(statement.c_str(), doc->segment);
        // An alias of the same source follows wherever the table goes.
        schema::DocAppendTable(doc);
        TableRecord* alias = StoreOrders(doc, 2, gone);
        t->tableFlags = alias->tableFlags = 0x0100;
        files.offered = c.offered;
        // The "b" in the case table is a mere marker. Any text that is not empty selects the path
        // in data/b, and an empty one makes the dialog double report a cancel.
        files.pick = *c.pick ? picked : "";
        files.runs = 0;
        shown.clear();
        if (c.answer) platform::AnswerDialog(IDD_MSGBOX_YESNO, {platform::DialogStep::Press(c.answer)});
        uint32_t access = 0;
        int differs = 0;
        const int status = DocOpenDocTable(doc, 1, &access, &differs, OpenContext{}, 0);
        // Entries of shown pair a message number with its text, and -9987 is the number of the
        // relocation question. Searching for it keeps other messages from counting as the
        // question.
        const bool asked = std::any_of(shown.begin(), shown.end(), [](const auto& m) { return m.first == -9987; });
        EXPECT_EQ(asked, c.answer != 0);
        if (asked) {
            EXPECT_NE(shown.front().second.find("ORDERS"), std::string::npos) << "the table is named";
        }
        EXPECT_EQ(files.runs, c.answer == IDYES ? 1 : 0);
        if (files.runs) {
            EXPECT_EQ(files.shownName, gone) << "the dialog starts on the stored table";
            EXPECT_EQ(files.shownType, DbaseType());
        }
        if (!c.opened) {
            EXPECT_NE(status, 0);
            EXPECT_FALSE(TableIsOpen(t));
            // A refused or cancelled relocation must not touch the stored path or the statement.
            // Otherwise a later save would lose the table's original source.
            EXPECT_EQ(std::string(t->fileName), gone);
            EXPECT_EQ(std::string(t->queryText), statement);
            EXPECT_EQ(doc->forceFullSave, 0);
        } else {
            ASSERT_EQ(status, 0);
            ASSERT_TRUE(TableIsOpen(t));
            EXPECT_EQ(t->recordCount, 2) << "data/b's table";
            EXPECT_EQ(t->fieldCount, 3);
            EXPECT_EQ(std::string(t->fileName), picked);
            EXPECT_EQ(t->queryText, nullptr) << "a file table has no statement";
            EXPECT_EQ(t->dataSourceType, kTypeCodeDbase3);
            EXPECT_EQ(std::string(alias->fileName), picked);
            // The new source has to reach the file, so the document is marked changed, and
            // forceFullSave asks for a full save.
            EXPECT_NE(doc->changedFlags & 0x01, 0);
            EXPECT_EQ(doc->forceFullSave, 1);
            // The alias opens through its head, now the picked table.
            ASSERT_EQ(DocOpenDocTable(doc, 2, &access, &differs, OpenContext{}, 0), 0);
            EXPECT_EQ(XIsSameTable(t->engineTable, alias->engineTable), 1);
        }
        DocCloseAndDestroy(doc);
    }
}

// The whole road: the question, the program's open dialog started on the
// stored table with its type chosen, and the table typed there opened
// before the dialog closes.
TEST_F(OpenThroughEngine, TheRelocationDialogOpensThePickedTable) {
    const app::Neighbours saved = app::Neighbour();
    struct Restore {
        app::Neighbours n;
        ~Restore() { app::InstallNeighbours(n); }
    } restore{saved};
    // Installs the program's own files services in place of a double. The open commands go in as
    // well, and after both calls the relocation must be on offer.
    files::InstallFilesServices();
    InstallOpenCommands();
    ASSERT_TRUE(app::Neighbour().files->OffersTableRelocation());
    const std::string gone = data + "/a/GONE.DBF";
    for (const bool pick : {false, true}) {
        SCOPED_TRACE(pick ? "picked" : "cancelled");
        DocumentRecord* doc = schema::DocCreate("relocate", 0);
        ASSERT_NE(doc, nullptr);
        // Unlike the test with the double, no typeIndex is set here. The dialog is still expected
        // to start on dBASE.
        TableRecord* t = StoreOrders(doc, 1, gone);
        const std::string statement = "select id from \"" + gone + "\"";
        t->queryText = schema::DocHeapStrDup(statement.c_str(), doc->segment);
        platform::AnswerDialog(IDD_MSGBOX_YESNO, {platform::DialogStep::Press(IDYES)});
        std::string folder, typeShown;
        // This step runs while the dialog is up and before any input, so it sees the folder and
        // type the dialog started with.
        std::vector<platform::DialogStep> steps = {platform::DialogStep::Run([&](HWND d) {
            char text[MAX_PATH * 4] = {};
            SendMessageA(d, CDM_GETFOLDERPATH, sizeof text, reinterpret_cast<LPARAM>(text));
            folder = text;
            const LRESULT at = SendDlgItemMessageA(d, cmb1, CB_GETCURSEL, 0, 0);
            // The folder has already been copied out, so the same buffer can take the type's text.
            SendDlgItemMessageA(d, cmb1, CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(text));
            typeShown = text;
        })};
        if (pick) {
            // A relative name counts from the dialog's starting folder: from data/a,
            // "../b/ORDERS.DBF" leads to data/b/ORDERS.DBF. The pick therefore succeeds just when
            // the dialog started in the right place.
            steps.push_back(platform::DialogStep::SetText(edt1, "../b/ORDERS.DBF"));
            steps.push_back(platform::DialogStep::Press(IDOK));
        } else {
            steps.push_back(platform::DialogStep::Press(IDCANCEL));
        }
        platform::AnswerDialog(FILEOPENORD, steps);
        uint32_t access = 0;
        int differs = 0;
        const int status = DocOpenDocTable(doc, 1, &access, &differs, OpenContext{}, 0);
        // The folder comes without a closing slash, so one is added before the comparison: data/a
        // becomes data/a/.
        EXPECT_EQ(folder + "/", data + "/a/") << "started in the stored table's folder";
        // A search backwards from position 0 can match nowhere but at the start, so this tests for
        // a prefix and leaves the rest of the type's text open.
        EXPECT_EQ(typeShown.rfind("dBASE", 0), 0u) << typeShown << ": its type chosen";
        if (pick) {
            ASSERT_EQ(status, 0);
            EXPECT_EQ(std::string(t->fileName), data + "/b/ORDERS.DBF");
            EXPECT_EQ(t->recordCount, 2);
            EXPECT_EQ(t->queryText, nullptr);
        } else {
            EXPECT_NE(status, 0);
            EXPECT_FALSE(TableIsOpen(t));
        }
        DocCloseAndDestroy(doc);
    }
}

// The 17-byte value the dBASE driver keeps for a password text.
std::vector<uint8_t> PasswordValue(const std::string& text) {
    // Byte 0 holds the length, then come the upper-cased letters, each XORed with 0x5A, and zeros
    // fill the rest. "ab" gives 2, 0x1B, 0x18 and fourteen zeros. The text may have at most 16
    // characters, since nothing here checks the bound. Upper-casing makes "secret" and "SECRET"
    // the same password.
    std::vector<uint8_t> v(17, 0);
    v[0] = static_cast<uint8_t>(text.size());
    for (size_t i = 0; i < text.size(); ++i) v[i + 1] = static_cast<uint8_t>(std::toupper(text[i]) ^ 0x5A);
    return v;
}

// Slot 0 is the first stored password and slot 1 the second. The stored length is that of the
// whole value, 17, and not the length of the text.
void Keep(TableRecord* t, int which, const std::string& text) {
    const std::vector<uint8_t> v = PasswordValue(text);
    std::memcpy(t->storedPasswords[which], v.data(), v.size());
    t->storedPasswordLength[which] = static_cast<uint8_t>(v.size());
}

// Protects the file with two passwords, then opens it with different stored ones. The users list
// and the user's rights decide whether the stored passwords are handed over at all. When none
// fits, the driver asks, and the scripted cancel turns the open into -999.
TEST_F(OpenThroughEngine, StoredPasswordsOpenAProtectedTableAsTheUsersListAllows) {
    const std::string path = data + "/a/ORDERS.DBF";
    {
        TableHandle* h = OpenRaw(path);
        ASSERT_NE(h, nullptr);
        const std::vector<uint8_t> secret = PasswordValue("secret"), reader = PasswordValue("reader");
        // The engine's password 2 is the one that opens for writing, and password 1 below is the
        // reader's. The stored slots run the other way round: slot 0 holds the writer's password
        // and slot 1 the reader's.
        ASSERT_EQ(XSetPassword(h, 2, reinterpret_cast<SlotWord>(secret.data()), 0), 0);
        XCloseTable(h);
        OpenParameterBlock block{};
        block.words[0] = kAccessNormal;
        // The table is protected from here on, so reopening it to set the second password must
        // hand over the first in word 2 of the block.
        block.words[2] = reinterpret_cast<SlotWord>(secret.data());
        h = nullptr;
        ASSERT_EQ(XOpenTable(DbaseType(), 0, path.c_str(), &h, &block), 0);
        ASSERT_EQ(XSetPassword(h, 1, reinterpret_cast<SlotWord>(reader.data()), 0), 0);
        XCloseTable(h);
    }
    int asked = 0;
    // One script serves all cases. It counts a showing of the driver's question and then cancels
    // it, so asked is reset before each open.
    platform::AnswerDialog(IDD_TABLE_PASSWORD, {platform::DialogStep::Run([&](HWND) { ++asked; }),
                                                       platform::DialogStep::Press(IDCANCEL)});
    struct Case {
        const char* what;
        bool usersList;
        uint32_t rights;
        const char* first;
        const char* second;
        int readOnly;
        int status;
        int readOnlyAnswer;
        int asked;
    } cases[] = {
        {"the first password opens for writing", true, 0, "secret", "reader", 0, 0, 0, 0},
        {"read-only access takes the second", true, 0, "wrong", "reader", 1, 0, 1, 0},
        {"read-only without a second takes the first", true, 0, "secret", "", 1, 0, 1, 0},
        {"a wrong password leaves it to the driver's question", true, 0, "wrong", "", 0, -999, 0, 1},
        {"no users list passes none", false, 0, "secret", "reader", 0, -999, 0, 1},
        {"a user with every right passes none", true, kRightCompared, "secret", "reader", 0, -999, 0, 1},
    };
    // In the second case slot 0 holds "wrong" and slot 1 "reader". A read-only open takes slot 1
    // and succeeds, so the wrong first password does no harm. In the fourth the same wrong
    // password is used for writing, slot 1 is empty, and the driver's question comes.
    for (const Case& c : cases) {
        DocumentRecord* doc = schema::DocCreate("protected", 0);
        ASSERT_NE(doc, nullptr);
        TableRecord* t = StoreOrders(doc, 1, path);
        Keep(t, 0, c.first);
        // An empty second text leaves slot 1 unset. Storing it would make a password of length 0,
        // which is not the same as having none.
        if (c.second[0]) Keep(t, 1, c.second);
        APrivileges list(doc);
        list.entries.push_back(new AUserEntry("clerk"));
        // Nobody logs in, so the list's first entry counts as the current user and its rights
        // decide the case.
        list.entries[0]->rights = c.rights;
        doc->privileges = c.usersList ? &list : nullptr;
        OpenContext context;
        context.documentPath = data + "/a/ORDERS.VLM";
        uint32_t access = 0;
        int differs = 0;
        asked = 0;
        EXPECT_EQ(DocOpenDocTable(doc, 1, &access, &differs, context, c.readOnly), c.status) << c.what;
        EXPECT_EQ(asked, c.asked) << c.what;
        if (c.status == 0) {
            // Bit 0x01 of the returned access says that the table was opened read-only. It is
            // checked for successful opens alone.
            EXPECT_EQ(static_cast<int>(access & 0x01), c.readOnlyAnswer) << c.what;
        }
        // The list lives on the stack of this loop, so the document must let go of it before it is
        // closed.
        doc->privileges = nullptr;
        DocCloseAndDestroy(doc);
    }
}

// Records the stored find and the start-up macro a document asks for.
class StartupDoubles : public app::RecordsServices, public app::MacroServices {
public:
    std::vector<std::string> calls;
    // The call is kept as text with its four arguments in order, so a test can compare a whole
    // start-up as a list of strings.
    int FindRunForView(int find, int sort, int a, int b) override {
        calls.push_back("find " + std::to_string(find) + " " + std::to_string(sort) + " " + std::to_string(a) + " " +
                        std::to_string(b));
        return 0;
    }
    bool recording = false;
    bool MacRecorderIsRecording() override { return recording; }
    // The value arrives as an untyped pointer and is read as an int, which fits the open step
    // checked in this suite. A step with another kind of value would need its own branch. A null
    // text is noted as empty.
    void MacRecorderAddStep(int kind, const void* value, const char* text) override {
        calls.push_back("step " + std::to_string(kind) + " " + std::to_string(*static_cast<const int*>(value)) + " " +
                        (text ? text : ""));
    }
    // Gives every document a start-up macro with number 2, which is where "macro 2" in the
    // expected calls comes from.
    int MacStartupIndex(DocumentRecord*) override { return 2; }
    void MacQueueRun(DocumentRecord*, int macro, void*) override { calls.push_back("macro " + std::to_string(macro)); }
};

// Documents read through the loader with the doubles of the records and
// macros in place.
class ReadDocument : public OpenThroughEngine {
protected:
    void SetUp() override {
        OpenThroughEngine::SetUp();
        // A skipped or failed base set-up leaves no engine to work with, so nothing is installed
        // on top of it.
        if (IsSkipped() || HasFatalFailure()) return;
        docopen::InstallDocumentLoader();
        // Starts from an empty set, so records and macros are the sole neighbours the loader finds
        // in these tests.
        app::Neighbours n{};
        n.records = &doubles;
        n.macros = &doubles;
        app::InstallNeighbours(n);
    }
    void TearDown() override {
        // The neighbours point at the doubles member of this fixture, so they are cleared before
        // the fixture goes away. The document reader is removed too, and the base fixture is torn
        // down last.
        app::InstallNeighbours(app::Neighbours{});
        SetDocumentReader(nullptr);
        OpenThroughEngine::TearDown();
    }
    // Opens data/a's table as a new document and saves it; its path.
    std::string WriteOrdersDocument() {
        const std::string table = data + "/a/ORDERS.DBF";
        HWND window = OpenDocumentFromFrame(table.c_str(), 0);
        // A function that returns a value cannot use ASSERT, so a failure is noted with EXPECT and
        // an empty path is returned. Callers assert that the path is not empty.
        EXPECT_NE(window, nullptr);
        if (!window) return "";
        // Saves without a given name, which puts the document beside its table as ORDERS.VLM.
        // Index 0 is the right document as long as no other one is open when this is called.
        EXPECT_EQ(docio::SaveDocument(OpenDocuments()[0].document, nullptr, nullptr), 0);
        SendMessageA(window, WM_CLOSE, 0, 0);
        // The pending messages are run so that the close is finished before the caller opens the
        // saved file.
        platform::PumpPendingMessages();
        return data + "/a/ORDERS.VLM";
    }

    StartupDoubles doubles;
};

TEST_F(ReadDocument, ItRunsItsFindAndStartupMacroUnlessADesignerHoldsShift) {
    const std::string document = WriteOrdersDocument();
    ASSERT_FALSE(document.empty());
    EXPECT_TRUE(doubles.calls.empty()) << "a data file runs neither";
    auto openAndClose = [&] {
        // The list is emptied first, so what is returned covers this one open and close.
        doubles.calls.clear();
        HWND opened = OpenDocumentFromFrame(document.c_str(), 0);
        EXPECT_NE(opened, nullptr);
        if (opened) SendMessageA(opened, WM_CLOSE, 0, 0);
        platform::PumpPendingMessages();
        return doubles.calls;
    };
    // The document names no find: all records.
    const std::vector<std::string> both{"find 0 0 1 0", "macro 2"};
    // The order counts as well: the find runs before the macro is queued.
    EXPECT_EQ(openAndClose(), both);

    // Shift held by a user with design access (no users list, no view).
    platform::display::Event e{};
    e.kind = platform::display::Event::KeyDown;
    e.virtualKey = VK_SHIFT;
    e.window = platform::DisplayWindowId(frame->m_hWnd);
    platform::display::InjectEvent(e);
    platform::PumpPendingMessages();
    // GetKeyState sets the high bit for a key that is down, which makes the result negative.
    // Without this check an event that never arrived would look like a fault in the loader.
    ASSERT_LT(GetKeyState(VK_SHIFT), 0);
    EXPECT_TRUE(openAndClose().empty());
    // Key state outlasts the event, so Shift is released again. Otherwise later opens would still
    // see it held.
    e.kind = platform::display::Event::KeyUp;
    platform::display::InjectEvent(e);
    platform::PumpPendingMessages();
}

TEST_F(OpenThroughEngine, DesignRightsComeFromTheUsersList) {
    DocumentRecord* doc = schema::DocCreate("rights", 0);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(DocUserHasDesignRight(doc)) << "no list, no view: nothing to protect";
    APrivileges list(doc);
    list.entries.push_back(new AUserEntry("first"));
    list.entries.push_back(new AUserEntry("second"));
    // The right goes to the second entry and not the first, so the answer must change when the
    // login moves from the one to the other.
    list.entries[1]->rights = kRightDesign;
    doc->privileges = &list;
    EXPECT_FALSE(DocUserHasDesignRight(doc)) << "without a login the first entry counts";
    list.SetCurrentUser(list.entries[1]);
    EXPECT_TRUE(DocUserHasDesignRight(doc));
    // The list is a local object and is detached before the document is destroyed.
    doc->privileges = nullptr;
    DocCloseAndDestroy(doc);
}

TEST_F(OpenThroughEngine, AJoinsKeyExpressionsAreFreedByNumber) {
    DocumentRecord* doc = schema::DocCreate("joins", 0);
    ASSERT_NE(doc, nullptr);
    JoinRecord* join = static_cast<JoinRecord*>(dallocGFixed(sizeof(JoinRecord)));
    // The allocation is zeroed so that both sides start without an expression and in state 0. The
    // checks after the free rely on that starting point.
    std::memset(static_cast<void*>(join), 0, sizeof(JoinRecord));
    ASSERT_EQ(exprCreateS(&join->sideA.keyExpression), 0);
    ASSERT_EQ(exprCreateS(&join->sideB.keyExpression), 0);
    join->sideA.expressionState = 1;
    doc->joins = join;
    doc->joinCount = 1;
    // Join numbers start at 1. With one join, 0 lies below the range and 2 above it, and both
    // calls must return without touching the record.
    JoinFreeKeyExpressions(doc, 0);
    JoinFreeKeyExpressions(doc, 2);
    EXPECT_NE(join->sideA.keyExpression, nullptr) << "numbers that name no join change nothing";
    JoinFreeKeyExpressions(doc, 1);
    EXPECT_EQ(join->sideA.keyExpression, nullptr);
    EXPECT_EQ(join->sideB.keyExpression, nullptr);
    EXPECT_EQ(join->sideA.expressionState, 0);
    // The record was allocated here and is freed here, so it is taken out of the document first.
    // The document then has no join left to release when it closes.
    doc->joins = nullptr;
    doc->joinCount = 0;
    dfreeGFixed(join);
    DocCloseAndDestroy(doc);
}

TEST_F(ReadDocument, OpenFlagsDecideWhetherTheTablesOpen) {
    const std::string document = WriteOrdersDocument();
    ASSERT_FALSE(document.empty());
    const std::string table = data + "/a/ORDERS.DBF";
    // Sets tableOpen just when a document opened. The callers preset it to true, so a false
    // afterwards proves that the document did open and that its table stayed closed.
    auto open = [&](uint32_t flags, bool* tableOpen) {
        doubles.calls.clear();
        OpenRequest request;
        request.path = document;
        request.flags = flags;
        HWND opened = OpenDocumentFile(request);
        if (opened) {
            *tableOpen = TableIsOpen(OpenDocuments()[0].document->tables[0]);
            SendMessageA(opened, WM_CLOSE, 0, 0);
            platform::PumpPendingMessages();
        }
        return opened != nullptr;
    };
    // Records only: no table opens and nothing starts.
    bool tableOpen = true;
    ASSERT_TRUE(open(kOpenNoIndexes, &tableOpen));
    EXPECT_FALSE(tableOpen);
    EXPECT_TRUE(doubles.calls.empty());

    // A missing table fails the open, unless the flags ignore table failures.
    fs::rename(table, data + "/a/AWAY.DBF");
    shown.clear();
    EXPECT_FALSE(open(0, &tableOpen));
    EXPECT_FALSE(shown.empty()) << "the missing table is reported";
    // A failed open must not leave a half-built document window behind.
    EXPECT_EQ(ChildCount(), 0);
    tableOpen = true;
    // With kOpenDriverTables the same missing table is tolerated: the document opens and its table
    // stays closed.
    ASSERT_TRUE(open(kOpenDriverTables, &tableOpen));
    EXPECT_FALSE(tableOpen);
}

TEST_F(ReadDocument, AnOpenDocumentIsOnlyBroughtForward) {
    const std::string document = WriteOrdersDocument();
    ASSERT_FALSE(document.empty());
    HWND first = OpenDocumentFromFrame(document.c_str(), 0);
    ASSERT_NE(first, nullptr);
    // A second document takes the front, so that the first has to be activated again and does not
    // merely stay active.
    HWND other = OpenDocumentFromFrame((data + "/b/ORDERS.DBF").c_str(), 0);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(Active(), other);
    // Minimising the window as well checks that bringing it forward also restores it.
    ShowWindow(first, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(first));
    doubles.calls.clear();
    // The same file under another spelling of its folder.
    const std::string again = data + "/a/../a/ORDERS.VLM";
    EXPECT_EQ(OpenDocumentFromFrame(again.c_str(), 0), first);
    EXPECT_EQ(OpenDocuments().size(), 2u) << "no second copy";
    EXPECT_EQ(Active(), first);
    EXPECT_FALSE(IsIconic(first));
    EXPECT_TRUE(doubles.calls.empty()) << "the start-up find and macro do not run again";
    for (HWND w : {first, other}) SendMessageA(w, WM_CLOSE, 0, 0);
    platform::PumpPendingMessages();
}

TEST_F(ReadDocument, FileOpenOpensWhatTheOpenDialogGives) {
    app::ProgramCommandPath path(&OpenDocumentFromFrame);
    app::InstallCommandPath(&path);
    InstallOpenCommands();
    // Before any file was opened, the dialog starts in the folder the
    // program was started in: a bare name is found there.
    app::PrefSetString(IDS_PREF_RECENT_1, "");
    const std::string startedIn = app::Startup().startFolder;
    app::Startup().startFolder = data + "/b/";
    platform::AnswerDialog(FILEOPENORD, {platform::DialogStep::SetText(edt1, "ORDERS.DBF"), platform::DialogStep::Press(IDOK)});
    Command(app::kCmdOpen);
    // Put back before the first ASSERT, which would leave the test without reaching a later line.
    app::Startup().startFolder = startedIn;
    ASSERT_EQ(OpenDocuments().size(), 1u) << "the start folder's table did not open";
    EXPECT_EQ(std::string(OpenDocuments()[0].document->tables[0]->fileName), data + "/b/ORDERS.DBF");
    SendMessageA(OpenDocuments()[0].window, WM_CLOSE, 0, 0);
    platform::PumpPendingMessages();
    ASSERT_TRUE(OpenDocuments().empty());

    const std::string document = WriteOrdersDocument();
    ASSERT_FALSE(document.empty());
    const std::string filter = OpenDialogFilter();
    // The filter is a run of description and pattern pairs, each part closed by a zero character.
    // The s suffix keeps those zeros, while a plain C string would end at the first one.
    const std::string documents = "Vellomar documents (*.vlm;*.vmt;*.vew)\0*.vlm;*.vmt;*.vew\0"s;
    EXPECT_EQ(filter.substr(0, documents.size()), documents);
    EXPECT_NE(filter.find("dBASE III+ (*.DBF)\0*.DBF\0"s), std::string::npos);
    // The last two characters are the zero that closes the last pattern and the one that closes
    // the whole list.
    EXPECT_EQ(filter.substr(filter.size() - 2), std::string(2, '\0'));

    platform::AnswerDialog(FILEOPENORD, {platform::DialogStep::Press(IDCANCEL)});
    Command(app::kCmdOpen);
    platform::PumpPendingMessages();
    EXPECT_TRUE(OpenDocuments().empty()) << "cancelled";
    platform::AnswerDialog(FILEOPENORD,
                           {platform::DialogStep::SetText(edt1, document), platform::DialogStep::Press(IDOK)});
    Command(app::kCmdOpen);
    ASSERT_EQ(OpenDocuments().size(), 1u);
    EXPECT_EQ(std::string(OpenDocuments()[0].document->name), document);
    EXPECT_TRUE(TableIsOpen(OpenDocuments()[0].document->tables[0]));
    char recent[300] = {};
    app::PrefGetString(IDS_PREF_RECENT_1, "", recent, sizeof recent);
    EXPECT_EQ(std::string(recent), document) << "the document goes to the recent files";
    // The dialog starts in the folder of the file opened last (data/a; its
    // table is in use, so the other folder's).
    platform::AnswerDialog(FILEOPENORD,
                           {platform::DialogStep::SetText(edt1, "../b/ORDERS.DBF"), platform::DialogStep::Press(IDOK)});
    // Recording is switched on just for this open, and the calls are cleared, so the recorded step
    // is expected as the first entry.
    doubles.recording = true;
    doubles.calls.clear();
    Command(app::kCmdOpen);
    ASSERT_EQ(OpenDocuments().size(), 2u);
    EXPECT_EQ(std::string(OpenDocuments()[1].document->tables[0]->fileName), data + "/b/ORDERS.DBF");
    ASSERT_FALSE(doubles.calls.empty());
    EXPECT_EQ(doubles.calls[0], "step 4 2 " + data + "/b/ORDERS.DBF") << "the open is recorded";
    app::InstallCommandServices(nullptr);
    // Closing a window takes its document off the open list, so the loop walks over a copy.
    for (const OpenDocument& d : std::vector<OpenDocument>(OpenDocuments())) SendMessageA(d.window, WM_CLOSE, 0, 0);
    platform::PumpPendingMessages();
}

// Command 1034: the open dialog starts on the file of the template
// catalogue's entry (beside the catalogue); the blank document's entry
// ("*") names none; what the user chooses opens as a new document.
TEST_F(ReadDocument, ACatalogueEntryStartsTheOpenDialogOnItsFile) {
    const std::string document = WriteOrdersDocument();
    ASSERT_FALSE(document.empty());
    const std::string catalogue = fields::TemplateCatalogPath();
    // The slash is kept, so a file name can be appended directly: "x/y/CAT" gives "x/y/". Without
    // any slash, npos + 1 wraps to 0 and the folder is empty.
    const std::string folder = catalogue.substr(0, catalogue.find_last_of('/') + 1);
    // Entries are numbered from 1. Numbers outside the catalogue, 0 and 99 here, give an empty
    // name just as the blank entry does.
    EXPECT_EQ(CatalogueEntryFile(1), "") << "the blank document";
    EXPECT_EQ(CatalogueEntryFile(2), folder + "CONTACTS.VLM");
    EXPECT_EQ(CatalogueEntryFile(99), "") << "beyond the catalogue";
    EXPECT_EQ(CatalogueEntryFile(0), "");

    app::ProgramCommandPath path(&OpenDocumentFromFrame);
    app::InstallCommandPath(&path);
    InstallOpenCommands();
    // Starts with a text the dialog would not offer, so a dialog that never ran is not mistaken
    // for one with an empty name box.
    std::string offered = "none";
    const auto note = platform::DialogStep::Run([&](HWND dialog) {
        char text[MAX_PATH + 1] = {};
        GetDlgItemTextA(dialog, edt1, text, sizeof text);
        offered = text;
    });
    platform::AnswerDialog(FILEOPENORD, {note, platform::DialogStep::Press(IDCANCEL)});
    Command(app::kCmdOpenDataSource, 2);
    // The name box shows the bare file name, while CatalogueEntryFile gives the whole path.
    EXPECT_EQ(offered, "CONTACTS.VLM");
    EXPECT_TRUE(OpenDocuments().empty()) << "cancelled";
    platform::AnswerDialog(FILEOPENORD,
                           {note, platform::DialogStep::SetText(edt1, document), platform::DialogStep::Press(IDOK)});
    Command(app::kCmdOpenDataSource, 1);
    // The earlier run left CONTACTS.VLM in offered, so an empty text proves that the dialog came
    // up again and offered nothing.
    EXPECT_EQ(offered, "");
    ASSERT_EQ(OpenDocuments().size(), 1u);
    EXPECT_EQ(std::string(OpenDocuments()[0].document->name), document);
    app::InstallCommandServices(nullptr);
    for (const OpenDocument& d : std::vector<OpenDocument>(OpenDocuments())) SendMessageA(d.window, WM_CLOSE, 0, 0);
    platform::PumpPendingMessages();
}

// A record another handle has locked: the user is asked; Retry tries again,
// Cancel gives up with -999 and nothing more is said.
TEST_F(OpenThroughEngine, ALockedRecordAsksUntilTheUserGivesUp) {
    const int type = DbaseType();
    const std::string path = data + "/a/ORDERS.DBF";
    // Tables shared on the local disk, locked the dBASE III+ way.
    ASSERT_EQ(XDBLogin(type, reinterpret_cast<SlotWord>("DBASE3"), 0, 0, 1, 0), 0);
    TableHandle* h = OpenRaw(path);
    ASSERT_NE(h, nullptr);
    uint8_t header[12] = {};
    {
        std::ifstream in(path, std::ios::binary);
        in.read(reinterpret_cast<char*>(header), sizeof header);
    }
    // A dBASE header keeps its own length in bytes 8 and 9 and the record length in bytes 10 and
    // 11, low byte first. Bytes 0x81 0x00 give 129.
    const DWORD headerLength = header[8] | (header[9] << 8), recordLength = header[10] | (header[11] << 8);
    // The table is already open through the engine, so the second handle must allow both shared
    // reading and shared writing.
    HANDLE other = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    // Record 1 starts right after the header and record 2 one record length later. With a header
    // of 129 and records of 20 bytes, the lock covers bytes 149 to 168.
    ASSERT_TRUE(LockFile(other, headerLength + recordLength, 0, recordLength, 0)) << "record 2";

    std::vector<int> answers{IDRETRY, IDCANCEL};
    size_t asked = 0;
    // Each showing of the question takes the next answer.
    platform::AnswerDialog(IDD_MSGBOX_RETRYCANCEL, {platform::DialogStep::Run([&](HWND d) {
                               // The answer is chosen when the question appears, Retry first and
                               // then Cancel. A third showing would make at() throw instead of
                               // reading past the list.
                               platform::DialogStep::Press(answers.at(asked++)).apply(d);
                           })});
    shown.clear();
    // Count and record number go in by address: one record, number 2, which is the locked one.
    uint32_t count = 1;
    uint32_t id = 2;
    std::vector<uint8_t> buffer(h->recordSize + 256);
    EXPECT_EQ(XReadRecord(h, reinterpret_cast<SlotWord>(&count), reinterpret_cast<SlotWord>(&id),
                          static_cast<SlotWord>(buffer.size()), reinterpret_cast<SlotWord>(buffer.data()), 1),
              -999);
    EXPECT_EQ(asked, 2u);
    ASSERT_EQ(shown.size(), 2u) << "asked twice, then nothing more";
    EXPECT_EQ(shown[0].first, -9981);
    EXPECT_NE(shown[0].second.find("ORDERS"), std::string::npos) << shown[0].second;

    // The lock is taken away and its handle closed before the engine closes the table.
    UnlockFile(other, headerLength + recordLength, 0, recordLength, 0);
    CloseHandle(other);
    XCloseTable(h);
    EXPECT_EQ(XDBLogin(type, reinterpret_cast<SlotWord>("DBASE3"), 0, 0, 0, 0), 0);
}

TEST_F(ReadDocument, ARecentDocumentThatIsOpenIsBroughtForward) {
    const std::string document = WriteOrdersDocument();
    ASSERT_FALSE(document.empty());
    app::ProgramCommandPath path(&OpenDocumentFromFrame);
    app::InstallCommandPath(&path);
    app::AppAddRecentFile(document.c_str());
    Command(app::kCmdRecentFirst);
    ASSERT_EQ(OpenDocuments().size(), 1u);
    HWND first = OpenDocuments()[0].window;
    ASSERT_NE(OpenDocumentFromFrame((data + "/b/ORDERS.DBF").c_str(), 0), nullptr);
    ASSERT_NE(Active(), first);
    // The data file was opened directly and not through a command, so the first recent entry still
    // names the document. The command must therefore come back to the first window.
    Command(app::kCmdRecentFirst);
    EXPECT_EQ(OpenDocuments().size(), 2u) << "no second copy";
    EXPECT_EQ(Active(), first);
    for (const OpenDocument& d : std::vector<OpenDocument>(OpenDocuments())) SendMessageA(d.window, WM_CLOSE, 0, 0);
    platform::PumpPendingMessages();
}

TEST_F(OpenThroughEngine, RemoteSqlFollowsTableProperty9) {
    TableHandle* h = OpenRaw(data + "/a/ORDERS.DBF");
    ASSERT_NE(h, nullptr);
    SlotWord value = 0;
    // The dBASE driver answers property 9 (1 for a table whose text is kept
    // in the OEM character set).
    ASSERT_EQ(XGetTableProperty(h, 9, reinterpret_cast<SlotWord>(&value)), 0);
    // Both answers are allowed, since the value depends on how the table's text is stored. What
    // the next line checks is that the result follows the value.
    ASSERT_TRUE(value == 0 || value == 1) << value;
    EXPECT_EQ(TblIsRemoteSql(h), value == 1);
    // A null handle counts as not remote, without asking the engine.
    EXPECT_FALSE(TblIsRemoteSql(nullptr));
    XCloseTable(h);
    // A scratch table of its own (no cache) does not answer property 9.
    uint32_t scratchType = 0;
    ASSERT_TRUE(schema::DsTypeFindIndex(&scratchType, kTypeCodeScratch));
    FieldDescriptor field{};
    field.valueType = 1;
    field.declaredLength = 10;
    std::strcpy(field.name, "NAME");
    OpenParameterBlock block{};
    TableHandle* scratch = nullptr;
    // The scratch table is created without a path and with a single field of 10 characters, which
    // is enough to ask for a property.
    ASSERT_EQ(XCreateTable(static_cast<int>(scratchType), 0, nullptr, 1, reinterpret_cast<SlotWord>(&field), &scratch,
                           &block),
              0);
    EXPECT_EQ(XGetTableProperty(scratch, 9, reinterpret_cast<SlotWord>(&value)), -3001);
    // A driver that does not answer the property counts as remote SQL. The status -3001 therefore
    // leads to true, whatever an earlier call left in value.
    EXPECT_TRUE(TblIsRemoteSql(scratch));
    XCloseTable(scratch);
}

// Records the schema refresh and the tables prepared for their data.
class PreparingRecords : public app::RecordsServices {
public:
    // This is what the schema refresh returns: 1 lets the preparation go on, 0 stops it.
    int refreshed = 1;
    std::vector<uint16_t> prepared;
    int DocRefreshSchema(DocumentRecord*, int) override { return refreshed; }
    int DocCreateForDataFile(DocumentRecord*, uint16_t table) override {
        prepared.push_back(table);
        return 0;
    }
};

TEST(KeptTables, ThoseWithoutRecordsAreLeftToTheRecordsAfterARead) {
    DocumentRecord* doc = schema::DocCreate("kept", 0);
    ASSERT_NE(doc, nullptr);
    // Tables are numbered 1 to 5 in this order. Table 1 has bit 0x02 and no records, so it is
    // prepared. Table 2 has records and is skipped. Table 3 is prepared despite its 5 records
    // because bit 0x08 is set too. Table 4 is empty but lacks 0x02, and a count of -1 in table 5
    // does not pass for empty.
    struct Table {
        uint16_t flags;
        int32_t records;
    } tables[] = {{0x02, 0}, {0x02, 5}, {0x0A, 5}, {0x00, 0}, {0x02, -1}};
    for (size_t i = 0; i < std::size(tables); ++i) {
        // The new document already has its first table, so that one is reused and four more are
        // appended.
        TableRecord* t = i == 0 ? doc->tables[0] : schema::DocAppendTable(doc);
        t->tableFlags = tables[i].flags;
        t->recordCount = tables[i].records;
    }
    PreparingRecords records;
    app::Neighbours n{};
    n.records = &records;
    app::InstallNeighbours(n);
    EXPECT_TRUE(DocPrepareReadDocument(doc));
    EXPECT_EQ(records.prepared, (std::vector<uint16_t>{1, 3})) << "empty kept tables and scratch tables";
    records.prepared.clear();
    records.refreshed = 0;
    // When the refresh fails, the function returns false before any table is prepared.
    EXPECT_FALSE(DocPrepareReadDocument(doc));
    EXPECT_TRUE(records.prepared.empty());
    // The installed set points at the local records object, so it is cleared before the test ends.
    app::InstallNeighbours(app::Neighbours{});
    DocCloseAndDestroy(doc);
}

}  // namespace
