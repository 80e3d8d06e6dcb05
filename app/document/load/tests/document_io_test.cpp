// Saving documents and reading them back: the round trip, the refusals of
// damaged, older and newer files, and a save that fails part way.
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "load_fixture.h"

#include "docinfo.h"
#include "app_state.h"
#include "neighbours.h"
#include "conn_record.h"
#include "neighbour_records.h"
#include "platform/testing/build_bundle.h"
#include "privileges.h"
#include "platform/file_fault.h"
#include "platform/win_files.h"
#include "platform/win_resources.h"
#include "platform/win_module.h"
#include "save_document.h"
#include "table_files.h"
#include "table_record.h"
#include "view_context.h"
#include "view_list.h"

using namespace load_test;
using docio::SaveDocument;

namespace {

// Builds a document, saves it through SaveDocument and reads it back through Load, LoadFlat or
// ReadDocument, then compares the records, the raw streams, the messages shown and what is left in
// the folder. The fixture supplies the common state: path_ is the saved file, dir_ its folder,
// docs_ collects documents that were read, and shown lists the messages so far, so a test clears
// it before counting again. Fault points, installed neighbours, the current view and the resource
// module are process-wide, so the tests that set them set them back, often before their own checks
// touch the file.
class DocumentIo : public LoadTest {};

// REVISION is the one stream left out of the comparison, because each save moves it on: 7 after
// the first save, still 7 after the load, 8 after the second save. All other streams must match
// byte for byte.
TEST_F(DocumentIo, SaveLoadSaveGivesTheSameStreams) {
    DocumentRecord* doc = BuildDocument();
    ASSERT_EQ(SaveDocument(doc, nullptr, nullptr), 0);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(doc->saveRevision, 7u);
    const Streams first = FileStreams(path_);
    // Without this check, a section missing from both saves would go unnoticed, since the
    // comparison at the end only sets one save against the other.
    ASSERT_TRUE(first.count("TABLE/1") && first.count("CALCTABLE/2") && first.count("AUXTABLE/1"));

    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->tableCount, 2);
    const TableRecord* t1 = back->tables[0];
    EXPECT_STREQ(t1->displayName, "Customers");
    EXPECT_EQ(t1->storedEngineWords[0], 0x11223344u);
    // Fatal, because the lines below index fields up to 3.
    ASSERT_EQ(t1->fieldCount, 4);
    // A negative count shows that the sign survives the trip through the file.
    EXPECT_EQ(t1->fields[1].decimals, -2);
    ASSERT_NE(t1->fields[1].autoEnter, nullptr);
    EXPECT_EQ(static_cast<schema::AutoEnterRecord*>(t1->fields[1].autoEnter)->nextValue, 1001u);
    ASSERT_NE(t1->fields[0].validation, nullptr);
    EXPECT_STREQ(t1->fields[2].text, "kept text");
    ASSERT_NE(t1->fields[3].optionRecordB, nullptr);
    // The record is read as raw bytes, with the 32-bit value starting at offset 2.
    EXPECT_EQ(bytes::Get32(static_cast<uint8_t*>(t1->fields[3].optionRecordB) + 2), 0x4321u);
    ASSERT_NE(t1->idArrays[1], nullptr);
    EXPECT_EQ(t1->idArrays[1][0], MakeFieldId(1, 3));
    EXPECT_EQ(t1->storedPasswordLength[1], 5);
    EXPECT_STREQ(back->tables[1]->queryText, "SELECT id, total FROM orders");
    EXPECT_EQ(back->calcTable->fieldCount, 2);
    EXPECT_STREQ(back->calcTable->fields[1].name, "Label");
    EXPECT_EQ(back->variableTable->fieldCount, 1);
    EXPECT_EQ(back->joinCount, 1);
    // The entry for tables 1 and 2 must equal the original's; the one for the opposite direction
    // only has to be there.
    EXPECT_EQ(joins::DocGetJoinEntry(back, 1, 2), joins::DocGetJoinEntry(doc, 1, 2));
    EXPECT_NE(joins::DocGetJoinEntry(back, 2, 1), 0);
    EXPECT_EQ(back->formatCount, 1);
    EXPECT_EQ(back->connectionCount, 1);
    EXPECT_EQ(back->saveRevision, 7u);
    EXPECT_EQ(back->keptCalcCount, 2);

    // This writes over path_, so the first save's streams had to be collected before it.
    ASSERT_EQ(SaveDocument(back, nullptr, nullptr), 0);
    Streams second = FileStreams(path_);
    ASSERT_EQ(second.count("REVISION"), 1u);
    EXPECT_EQ(bytes::Get32(second["REVISION"].data()), 8u);
    Streams a = first, b = second;
    a.erase("REVISION");
    b.erase("REVISION");
    // The loop below walks only the first save's names, so a stream found only in the second save
    // shows up here. The sizes must also be compared before the loop, because b[name] adds an
    // empty entry for a name it lacks.
    EXPECT_EQ(a.size(), b.size());
    for (const auto& [name, data] : a) EXPECT_EQ(b[name], data) << name;
    // No temporary or old file is left beside the document.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"ORDERS.VLM"});
}

// A document of the previous version is saved in the previous flat form
// and reads back the same.
TEST_F(DocumentIo, PreviousVersionSavedFlat) {
    DocumentRecord* doc = BuildDocument();
    // The document's own formatVersion picks the form it is written in. With this value there is a
    // DOCUMENT stream and neither REVISION nor TABLE/HEADER.
    doc->formatVersion = 0x8000012E;
    ASSERT_EQ(SaveDocument(doc, nullptr, nullptr), 0);
    EXPECT_TRUE(shown.empty());
    const Streams first = FileStreams(path_);
    ASSERT_EQ(first.count("VERSION"), 1u);
    EXPECT_EQ(bytes::Get32(first.at("VERSION").data()), 0x8000012Eu);
    EXPECT_EQ(first.count("REVISION"), 0u);
    EXPECT_EQ(first.count("TABLE/HEADER"), 0u);
    ASSERT_EQ(first.count("DOCUMENT"), 1u);
    // The record's version is the 16-bit value at offset 4 of the DOCUMENT stream.
    EXPECT_EQ(bytes::Get16(first.at("DOCUMENT").data() + 4), docfile::kRecVersion);

    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->formatVersion, 0x8000012Eu);
    ASSERT_EQ(back->tableCount, 2);
    EXPECT_EQ(back->tables[0]->fieldCount, 4);
    EXPECT_EQ(back->tables[0]->fields[1].decimals, -2);
    EXPECT_EQ(back->calcTable->fieldCount, 2);
    EXPECT_EQ(back->variableTable->fieldCount, 1);
    EXPECT_EQ(back->joinCount, 1);
    EXPECT_EQ(back->formatCount, 1);
    EXPECT_EQ(back->connectionCount, 1);
    ASSERT_EQ(SaveDocument(back, nullptr, nullptr), 0);
    // This form has no REVISION stream, so the two saves can be compared whole, with nothing taken
    // out first.
    EXPECT_EQ(FileStreams(path_), first);
}

// A saved document opens again on the view its window showed when it was
// saved, in either file form; a save from another document's window keeps
// the view the document had.
TEST_F(DocumentIo, TheDocumentOpensAgainOnTheViewItsWindowShowed) {
    // Turns a small number into a handle value with no memory behind it. The layouts in this test
    // can be told apart by value, but must not be locked or read.
    const auto handle = [](uintptr_t v) { return reinterpret_cast<HGLOBAL>(v); };
    // Only its address matters: it is a document other than the one being saved.
    DocumentRecord other{};
    struct Case {
        const char* what;
        uint32_t version;
        // Null stands for the document under test, which is not built until the loop runs.
        DocumentRecord* shownDocument;
        uintptr_t shownLayout;
        uint16_t reopensOn;
    } cases[] = {
        {"the second view shown", 0x80000136, nullptr, 9, 2},
        {"the third view shown", 0x80000136, nullptr, 4, 3},
        {"the flat form", 0x8000012E, nullptr, 9, 2},
        {"another document's window", 0x80000136, &other, 9, 1},
        {"a layout the document does not hold", 0x80000136, nullptr, 5, 1},
        {"no view shown", 0x80000136, nullptr, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocumentRecord* doc = BuildDocument();
        doc->formatVersion = c.version;
        // Views are numbered from 1 in the order they are added, so layout 7 is view 1, layout 9
        // is view 2 and layout 4 is view 3. Layouts 5 and 0 match none of them, and those
        // documents reopen on view 1.
        for (uintptr_t layout : {7, 9, 4}) ASSERT_GE(docsupport::DocAddLayout(doc, handle(layout)), 0);
        app::CurrentViewContext& current = app::CurrentView();
        current = app::CurrentViewContext{};
        current.document = c.shownDocument ? c.shownDocument : doc;
        current.layoutHandle = handle(c.shownLayout);
        ASSERT_EQ(SaveDocument(doc, nullptr, nullptr), 0);
        // Cleared before the load, so that the view number can only come from the file and not
        // from the live window state.
        app::CurrentView() = app::CurrentViewContext{};
        DocumentRecord* back = Load(path_);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->currentViewNumber, c.reopensOn);
        docsupport::DocFreeViewList(doc);
    }
}

// A path is opened as a compound file or as a flat one by what it holds.
TEST_F(DocumentIo, OpenRequestFromAPath) {
    DocumentRecord* doc = BuildDocument();
    ASSERT_EQ(SaveDocument(doc, nullptr, nullptr), 0);
    const std::string flat = (dir_ / "flat.vlm").string();
    {
        // The block ends the writer's life before the path is opened below.
        FlatFile f(flat);
        f.Version(0x8000012E);
        f.DocInfo(0);
    }
    docio::DocOpenRequest request;
    ASSERT_EQ(docio::DocPrepareOpenRequest(path_.c_str(), true, &request), 0);
    EXPECT_NE(request.root, nullptr);
    EXPECT_TRUE(request.readOnly);
    DocumentRecord* back = nullptr;
    ASSERT_TRUE(docio::ReadDocument(&request, 0, docio::kOpenRecordsOnly, nullptr, nullptr, &back, nullptr));
    // ReadDocument is called directly here, so the test itself adds the document to the fixture's
    // list.
    docs_.push_back(back);
    EXPECT_EQ(back->tableCount, 2);
    ASSERT_EQ(docio::DocPrepareOpenRequest(flat.c_str(), false, &request), 0);
    // The same request is used for both files, so a root left over from the compound file would
    // show here.
    EXPECT_EQ(request.root, nullptr);
    EXPECT_NE(request.flatFile, nullptr);
    back = nullptr;
    ASSERT_TRUE(docio::ReadDocument(&request, 0, docio::kOpenRecordsOnly, nullptr, nullptr, &back, nullptr));
    docs_.push_back(back);
    EXPECT_EQ(back->formatVersion, 0x8000012Eu);
    // A missing file is already refused while the request is prepared, with -1, before any read is
    // tried.
    EXPECT_EQ(docio::DocPrepareOpenRequest((dir_ / "missing.vlm").string().c_str(), false, &request), -1);
}

// The field order chosen in Define Fields (flags 0x0C) and a table's custom
// order come back from the file as they were saved.
TEST_F(DocumentIo, TheFieldOrderChoiceOutlivesASave) {
    // The two bits of 0x0C give four combinations, and each goes through its own save and load.
    for (uint32_t order : {0x0u, 0x4u, 0x8u, 0xCu}) {
        DocumentRecord* doc = BuildDocument();
        // Clears both order bits before setting the new ones, so the other flags stay. With flags
        // 0x5 and order 0x8, 0x5 becomes 0x1 and then 0x9.
        doc->flags = (doc->flags & ~0x0Cu) | order;
        ASSERT_EQ(SaveDocument(doc, nullptr, nullptr), 0);
        EXPECT_EQ(doc->flags & 0x0Cu, order) << "saving keeps the choice";
        docio::DocOpenRequest request;
        ASSERT_EQ(docio::DocPrepareOpenRequest(path_.c_str(), true, &request), 0);
        DocumentRecord* back = nullptr;
        ASSERT_TRUE(docio::ReadDocument(&request, 0, docio::kOpenRecordsOnly, nullptr, nullptr, &back, nullptr));
        docs_.push_back(back);
        EXPECT_EQ(back->flags & 0x0Cu, order) << order;
        const uint32_t* custom = back->tables[0]->idArrays[1];
        ASSERT_NE(custom, nullptr);
        EXPECT_EQ(custom[0], doc->tables[0]->idArrays[1][0]);
        EXPECT_EQ(custom[1], doc->tables[0]->idArrays[1][1]);
    }
}

// Files that a load refuses, and what it shows.
TEST_F(DocumentIo, DamagedSectionedFileShowsItsMessage) {
    DocumentRecord* doc = BuildDocument();
    // One good file is saved once; each case damages a copy of it.
    ASSERT_EQ(SaveDocument(doc, nullptr, nullptr), 0);
    struct Case {
        const char* removed;
        int message;
    };
    for (const Case& c : {Case{"VIEW", -10000}, Case{"DOCINFO", -10000}, Case{"TABLE/1", -10000}}) {
        // Overwriting the copy gives each case an undamaged start, so that only one element is
        // missing at a time.
        std::filesystem::copy_file(path_, dir_ / "copy.vlm", std::filesystem::copy_options::overwrite_existing);
        const std::string copy = (dir_ / "copy.vlm").string();
        IStorage* root = nullptr;
        ASSERT_EQ(AnsStgOpenStorage(copy.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &root), S_OK);
        const std::string removed = c.removed;
        // A name without a slash is an element of the root. "TABLE/1" is split at the slash:
        // storage TABLE is opened and its element 1 is destroyed.
        if (removed.find('/') == std::string::npos) {
            root->DestroyElement(c.removed);
        } else {
            IStorage* section = nullptr;
            ASSERT_EQ(root->OpenStorage(removed.substr(0, removed.find('/')).c_str(), nullptr,
                                        STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &section), S_OK);
            section->DestroyElement(removed.substr(removed.find('/') + 1).c_str());
            section->Release();
        }
        root->Commit(0);
        // The root was opened for exclusive use, so it has to be released before Load can open the
        // copy.
        root->Release();
        shown.clear();
        EXPECT_EQ(Load(copy), nullptr) << c.removed;
        // Exactly one message: the layers above the one that finds the damage must not add their
        // own.
        ASSERT_EQ(shown.size(), 1u) << c.removed;
        EXPECT_EQ(shown[0].id, c.message) << c.removed;
    }
}

// Bytes that are no document (a file renamed, a download broken off) are
// refused with the message that says so and names the file, in place of an
// internal error.
TEST_F(DocumentIo, BytesThatAreNoDocumentAreRefusedByName) {
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(90);
    struct Case {
        const char* what;
        size_t size;
    } cases[] = {{"random bytes", 4096}, {"a few bytes", 5}};
    for (const Case& c : cases) {
        std::vector<char> bytes(c.size);
        for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
        const std::string path = (dir_ / "NOISE.VLM").string();
        {
            // The stream is closed at the end of this block, which puts the bytes on disk before
            // the file is opened below.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        shown.clear();
        // As File > Open reads it: not a compound file, so a plain one.
        docio::DocOpenRequest request;
        // Preparing succeeds even for noise, since a file that is not compound is taken as flat.
        // The refusal has to come from ReadDocument.
        ASSERT_EQ(docio::DocPrepareOpenRequest(path.c_str(), false, &request), 0) << c.what;
        DocumentRecord* doc = nullptr;
        void* view = nullptr;
        uint16_t find = 0;
        // The view and find results are asked for here, where other tests pass null, so the
        // refusal also runs with these outputs present.
        EXPECT_FALSE(docio::ReadDocument(&request, 0, docio::kOpenRecordsOnly, &view, &find, &doc, nullptr)) << c.what;
        EXPECT_EQ(doc, nullptr) << c.what;
        ASSERT_EQ(shown.size(), 1u) << c.what;
        EXPECT_EQ(shown[0].id, -10000) << c.what;
        EXPECT_EQ(shown[0].text, path) << c.what;
    }
}

// Writes a flat file record by record for each case and checks whether it loads, what is shown and
// how often the user is asked. Version 0x8000012E loads as it is, 0x8000012D loads after a yes or
// with the quiet flag, and 0x80000130 is refused in this form.
TEST_F(DocumentIo, FlatFilesByVersion) {
    DocumentRecord* model = BuildDocument();
    const std::string flat = (dir_ / "OLD.VLM").string();
    struct Case {
        uint32_t version;
        int tableRecords;   // table 1, then the two special tables, then one too many
        uint32_t flags;
        // The reply the fixture gives to the conversion question; it has no effect in the cases
        // that expect no question.
        bool answer;
        bool loads;
        int message;        // 0: none
        // Counted separately from the messages, because declining is silent: one question, no
        // message and no document.
        int questions;
    };
    const Case cases[] = {
        {0x8000012E, 3, docio::kOpenRecordsOnly, false, true, 0, 0},
        {0x8000012E, 3, 0, false, true, 0, 0},
        {0x80000130, 1, docio::kOpenRecordsOnly, false, false, -9992, 0},
        {0x8000012D, 3, 0, false, false, 0, 1},   // declined: nothing further
        {0x8000012D, 3, 0, true, true, 0, 1},
        {0x8000012D, 3, docio::kOpenConvertQuietly, false, true, 0, 0},
        {0x8000012E, 4, docio::kOpenRecordsOnly, false, false, 32769, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version << " tables " << c.tableRecords << " flags " << c.flags);
        {
            FlatFile f(flat);
            f.Version(c.version);
            // The file announces one ordinary table. The two special tables come on top of that,
            // so a fourth table record is more than the file announced.
            f.DocInfo(1);
            // The order matters to the reader: the ordinary table first, then the calculation and
            // variable tables. A case with tableRecords 3 stops there; 4 also writes tables[1].
            TableRecord* order[] = {model->tables[0], model->calcTable, model->variableTable, model->tables[1]};
            for (int i = 0; i < c.tableRecords; ++i) f.Table(model, order[i]);
        }
        shown.clear();
        questionsAsked = 0;
        answerConvert = c.answer;
        // Messages, question count and answer must all be set before this call, since the load is
        // what uses them.
        DocumentRecord* doc = LoadFlat(flat, c.flags);
        EXPECT_EQ(doc != nullptr, c.loads);
        EXPECT_EQ(questionsAsked, c.questions);
        if (c.message) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].id, c.message);
            if (c.message == -9992) {
                EXPECT_EQ(shown[0].text, flat);
            }
        } else {
            // The text after << is evaluated only when the check fails, so shown[0] is not touched
            // while the list is empty.
            EXPECT_TRUE(shown.empty()) << shown[0].id;
        }
        if (doc) {
            EXPECT_EQ(doc->tables[0]->fieldCount, 4);
            EXPECT_STREQ(doc->tables[0]->fields[2].text, "kept text");
            EXPECT_EQ(doc->calcTable->fieldCount, 2);
            EXPECT_EQ(doc->variableTable->fieldCount, 1);
            // An old version that is converted takes the current number and is marked for a full
            // save: 0x8000012D becomes 0x80000136 with forceFullSave 1, while 0x8000012E keeps its
            // number and 0.
            const bool converted = c.version < 0x8000012E && !(c.flags & docio::kOpenRecordsOnly);
            EXPECT_EQ(doc->formatVersion, converted ? 0x80000136u : c.version);
            EXPECT_EQ(doc->forceFullSave, converted ? 1 : 0);
        }
    }
}

// The question names report files by their extension; a read-only open
// says so with the file's name.
TEST_F(DocumentIo, ConversionQuestionAndReadOnlyOpen) {
    DocumentRecord* model = BuildDocument();
    for (const char* name : {"old.vlm", "old.rpt", "OLD.NRP"}) {
        const std::string flat = (dir_ / name).string();
        {
            FlatFile f(flat);
            f.Version(0x8000012D);
            f.DocInfo(0);
        }
        // This holds the number of the question that was asked, unlike questionsAsked, which
        // counts them.
        questionAsked = 0;
        answerConvert = true;
        shown.clear();
        docio::DocOpenRequest request;
        // The request is filled in by hand, so the path must be copied too: the message checked
        // below shows it.
        std::snprintf(request.path, sizeof request.path, "%s", flat.c_str());
        request.flatFile = CreateFileA(flat.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        request.readOnly = true;
        DocumentRecord* doc = nullptr;
        ASSERT_TRUE(docio::ReadDocument(&request, 0, 0, nullptr, nullptr, &doc, nullptr)) << name;
        docs_.push_back(doc);
        // Both report extensions give 55717, and the upper-case .NRP shows that the comparison
        // ignores case.
        EXPECT_EQ(questionAsked, std::string(name) == "old.vlm" ? 55545 : 55717) << name;
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].id, -9899);
        EXPECT_EQ(shown[0].text, flat);
        // A file that announces no tables is still a valid document.
        EXPECT_EQ(doc->tableCount, 0);
    }
    (void)model;
}

// A masking that stands for the files subsystem's password encoder.
class FakeFiles : public app::FilesServices {
public:
    // Puts the length in byte 0 and then at most 16 masked characters; the rest stays zero. "pw"
    // gives 02 2A 2D, as 0x70 and 0x77 are each combined with 0x5A. The text must not be null, and
    // the caller frees the block with MemFree.
    uint8_t* AccessEncodePassword(const char* text) override {
        auto* p = static_cast<uint8_t*>(app::MemAllocZeroed(kStoredPasswordSize));
        const size_t n = std::min<size_t>(std::strlen(text), 16);
        p[0] = static_cast<uint8_t>(n);
        for (size_t i = 0; i < n; ++i) p[1 + i] = static_cast<uint8_t>(text[i] ^ 0x5A);
        return p;
    }
    uint8_t* PasswordDialogGetEncoded() override { return nullptr; }  // the user cancels
};

// The users list of a document that asks for a login: the right password
// opens it, none refuses it (-9986), and flag 0x20 asks for the design right.
TEST_F(DocumentIo, LoginBeforeTheDocumentOpens) {
    FakeFiles files;
    app::Neighbours n{};
    // Only a pointer to the local object is installed, so the neighbours must be replaced before
    // the test returns.
    n.files = &files;
    app::InstallNeighbours(n);
    DocumentRecord* doc = BuildDocument();
    auto* list = new APrivileges(doc);
    for (const auto& [name, rights, password] : {std::tuple{"Anna", kRightDesign, "pw"}, std::tuple{"Ben", 0u, "ben"}}) {
        // Add answers with the new entry's position in the list.
        AUserEntry* e = list->entries[static_cast<size_t>(list->Add(name))];
        e->rights = rights;
        uint8_t* stored = files.AccessEncodePassword(password);
        // The encoded block is taken apart here: its first byte becomes the length and the bytes
        // after it the password, still masked.
        e->passwordLength = stored[0];
        std::memcpy(e->password, stored + 1, stored[0]);
        app::MemFree(stored);
    }
    list->flags = kPrivLoginRequired;
    doc->privileges = list;
    ASSERT_EQ(SaveDocument(doc, nullptr, nullptr), 0);
    // The list is needed only for the save. Once it is deleted and the pointer cleared, the logins
    // below can rely on nothing but what the file holds.
    delete list;
    doc->privileges = nullptr;

    struct Case {
        const char* login;
        uint32_t flags;
        int message;  // 0: opens
    };
    // "pw" is Anna, who has the design right; "ben" has no rights, so he opens the document
    // normally but gets 33042 once the right is checked. A null login falls back to the password
    // dialog, which the fake cancels, giving -9986.
    for (const Case& c : {Case{"pw", docio::kOpenRecordsOnly, 0}, Case{"ben", docio::kOpenRecordsOnly, 0},
                          Case{nullptr, docio::kOpenRecordsOnly, -9986},
                          Case{"pw", docio::kOpenRecordsOnly | docio::kOpenCheckLogin, 0},
                          Case{"ben", docio::kOpenRecordsOnly | docio::kOpenCheckLogin, 33042}}) {
        SCOPED_TRACE(testing::Message() << (c.login ? c.login : "(none)") << " flags " << c.flags);
        shown.clear();
        docio::DocOpenRequest request;
        std::snprintf(request.path, sizeof request.path, "%s", path_.c_str());
        // A fresh root is opened for each case, read-only and with other writers shut out.
        ASSERT_EQ(AnsStgOpenStorage(path_.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &request.root),
                  S_OK);
        DocumentRecord* back = nullptr;
        const bool opened = docio::ReadDocument(&request, 0, c.flags, nullptr, nullptr, &back, c.login);
        EXPECT_EQ(opened, c.message == 0);
        if (back) docs_.push_back(back);
        if (c.message) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].id, c.message);
        } else {
            ASSERT_NE(back, nullptr);
            ASSERT_NE(DocPrivileges(back), nullptr);
            // The password alone decides who is logged in, as no user name is passed.
            EXPECT_EQ(DocPrivileges(back)->currentUser->name, std::string(c.login) == "pw" ? "Anna" : "Ben");
        }
    }
    app::InstallNeighbours(app::Neighbours{});
}

// A save that fails at any file operation leaves the old file as it was
// and nothing beside it; when the retry gets through, the new file reads.
TEST_F(DocumentIo, FailingSaveLosesNothing) {
    // First counts the file operations of one complete save, then repeats the save once per
    // operation with that operation failing. Afterwards it does the same with a limit on the bytes
    // written.
    DocumentRecord* doc = BuildDocument();
    ASSERT_EQ(SaveDocument(doc, nullptr, nullptr), 0);
    const std::vector<uint8_t> old = FileBytes(path_);
    // The change makes the new file differ from the old one; otherwise a kept file could not be
    // told from a replaced one.
    std::strcpy(doc->tables[0]->displayName, "Customers renamed");

    // Sets no fault, so this save runs through while its operations are counted.
    platform::SetFileOpFaultAt(-1);
    ASSERT_EQ(SaveDocument(doc, nullptr, nullptr), 0);
    const int64_t operations = platform::FileOpsCounted();
    ASSERT_GT(operations, 4);
    ASSERT_NE(FileBytes(path_), old);
    // Puts the old bytes back, so that each round below starts from the same file. The unnamed
    // stream closes at the end of its statement.
    std::filesystem::remove(path_);
    std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(old.data()), old.size());

    int failed = 0;
    for (int64_t n = 0; n < operations; ++n) {
        SCOPED_TRACE(n);
        shown.clear();
        platform::SetFileOpFaultAt(n);
        const int result = SaveDocument(doc, nullptr, nullptr);
        // Switched off straight after the save, so that the file operations of the checks below do
        // not meet the fault.
        platform::SetFileOpFaultAt(-1);
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{"ORDERS.VLM"});
        // A fault may also be overcome by a retry. Either outcome is accepted, but not a mixture:
        // a failed save leaves the old bytes and one message, a successful one a complete,
        // readable new file.
        if (result != 0) {
            ++failed;
            EXPECT_EQ(FileBytes(path_), old);
            EXPECT_EQ(shown.size(), 1u);
        } else {
            DocumentRecord* back = Load(path_);
            ASSERT_NE(back, nullptr);
            EXPECT_STREQ(back->tables[0]->displayName, "Customers renamed");
            // The successful save replaced the file, so the old bytes are restored for the next
            // round.
            std::filesystem::remove(path_);
            std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(old.data()), old.size());
        }
    }
    // If no round had failed, the checks on the old file would never have run.
    EXPECT_GT(failed, 0);
    // A full disk before the new file is complete.
    const auto size = static_cast<int64_t>(old.size());
    // The limits are the bytes that may be written before the disk counts as full: none, 512, half
    // the file, and one byte less than the old file. The last one fails only as long as the
    // changed document needs at least as many bytes as the old one.
    for (int64_t limit : {int64_t{0}, int64_t{512}, size / 2, size - 1}) {
        SCOPED_TRACE(limit);
        platform::SetWriteFaultAfter(limit);
        const int result = SaveDocument(doc, nullptr, nullptr);
        platform::SetWriteFaultAfter(-1);
        EXPECT_NE(result, 0);
        EXPECT_EQ(FileBytes(path_), old);
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{"ORDERS.VLM"});
    }
}

// Covers the case with no earlier file to fall back on: a full save leaves just the document, and
// one that breaks off after 100 bytes leaves an empty folder.
TEST_F(DocumentIo, NewDocumentIsWrittenUnderItsOwnName) {
    DocumentRecord* doc = BuildDocument();
    platform::SetFileOpFaultAt(-1);
    ASSERT_EQ(SaveDocument(doc, nullptr, nullptr), 0);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"ORDERS.VLM"});
    // Failing before the file is complete leaves no half-written file.
    std::filesystem::remove(path_);
    platform::SetWriteFaultAfter(100);
    EXPECT_NE(SaveDocument(doc, nullptr, nullptr), 0);
    platform::SetWriteFaultAfter(-1);
    EXPECT_TRUE(FolderEntries().empty());
}

// The drive answer for the test's folder: a disc while discFolder is set.
inline std::string discFolder;
inline std::vector<std::string> drivesAsked;
// Stands in for the drive query: notes each folder it is asked about and answers "disc" only for
// an exact match, trailing slash included. An empty discFolder means there is no disc.
UINT DriveOfTestFolder(const char* folder) {
    drivesAsked.push_back(folder);
    return !discFolder.empty() && discFolder == folder ? DRIVE_CDROM : DRIVE_FIXED;
}

// A file on a disc is not replaced: -9999 shown, the file as it was and
// nothing written beside it; the drive asked is the document's own folder.
TEST_F(DocumentIo, AFileOnADiscIsRefused) {
    DocumentRecord* doc = BuildDocument();
    ASSERT_EQ(SaveDocument(doc, nullptr, nullptr), 0);
    const std::vector<uint8_t> old = FileBytes(path_);
    // Starts from the hooks in use and replaces only the drive query, so the others keep working.
    docio::DocIoHooks hooks = docio::DocGetIoHooks();
    hooks.driveType = DriveOfTestFolder;
    docio::DocSetIoHooks(&hooks);
    const std::string folder = dir_.string() + "/";
    std::strcpy(doc->tables[0]->displayName, "Customers renamed");
    struct Case {
        // The refused case must come first, while the file still holds the old bytes. "/" is a
        // disc in the second case, yet the save goes through, because the document's folder is
        // asked about and not the root above it.
        std::string disc;
        int result;
    } cases[] = {{folder, -9999}, {"/", 0}, {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disc);
        discFolder = c.disc;
        drivesAsked.clear();
        shown.clear();
        EXPECT_EQ(SaveDocument(doc, nullptr, nullptr), c.result);
        // The drive is asked about once per save, whether or not the save is refused.
        EXPECT_EQ(drivesAsked, std::vector<std::string>{folder});
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{"ORDERS.VLM"});
        if (c.result) {
            EXPECT_EQ(FileBytes(path_), old);
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].id, -9999);
        } else {
            EXPECT_NE(FileBytes(path_), old);
        }
    }
    discFolder.clear();
}

// With a storage passed in, the document is written there and not under its own name, which is why
// the folder must stay empty.
TEST_F(DocumentIo, SavedIntoAGivenStorage) {
    DocumentRecord* doc = BuildDocument();
    ILockBytes* bytes = nullptr;
    IStorage* target = nullptr;
    // The storage lives in a memory block; TRUE has the block freed when the last reference to the
    // lock bytes is released.
    ASSERT_EQ(AnsCreateILockBytesOnHGlobal(nullptr, TRUE, &bytes), S_OK);
    ASSERT_EQ(AnsStgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &target), S_OK);
    doc->forceFullSave = 1;
    ASSERT_EQ(SaveDocument(doc, nullptr, target), 0);
    EXPECT_EQ(doc->forceFullSave, 1);  // kept by a save into a container's storage
    EXPECT_TRUE(FolderEntries().empty());
    Streams streams;
    CollectStreams(target, "", &streams);
    EXPECT_EQ(streams.count("TABLE/2"), 1u);
    // A name in front of :: is looked up without regard to variables, so this is the namespace
    // even though a local is called bytes.
    EXPECT_EQ(bytes::Get32(streams["VERSION"].data()), 0x80000136u);
    target->Release();
    bytes->Release();
}

// Tables kept inside the document: packed on save, unpacked on load under
// a bare name in the folder they are given.
TEST_F(DocumentIo, PackedTablesComeBackUnderABareName) {
    DocumentRecord* doc = BuildDocument();
    const std::string base = dir_.string() + "/cust";
    // The unnamed streams close at the end of each statement, so the save finds complete files. No
    // .DBT is written, to show that a missing memo file is simply left out.
    std::ofstream(base + ".DBF") << "dbf bytes";
    std::ofstream(base + ".VDX") << "index bytes";
    std::snprintf(doc->tables[0]->fileName, sizeof doc->tables[0]->fileName, "%s.DBF", base.c_str());
    // Holds folder parts on purpose: only the last part, "evil", may be used as a file name when
    // unpacking.
    std::strcpy(doc->tables[0]->displayName, "..\\..\\evil");
    doc->tables[1]->tableFlags = 0x0100;  // an alias of table 1: not packed
    // This option bit has the tables' files packed into the document.
    doc->optionBits |= 0x0200;
    ASSERT_EQ(SaveDocument(doc, nullptr, nullptr), 0);
    const Streams streams = FileStreams(path_);
    EXPECT_EQ(streams.count("DATA/TABLE_1/DBF"), 1u);
    EXPECT_EQ(streams.count("DATA/TABLE_1/VDX"), 1u);
    EXPECT_EQ(streams.count("DATA/TABLE_1/DBT"), 0u);  // no memo file
    EXPECT_EQ(streams.count("DATA/TABLE_2/DBF"), 0u);

    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    const std::filesystem::path out = dir_ / "out";
    std::filesystem::create_directories(out);
    IStorage* root = nullptr;
    ASSERT_EQ(AnsStgOpenStorage(path_.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &root), S_OK);
    IStorage* data = nullptr;
    // A storage inside another one can only be opened for exclusive use, even when reading.
    ASSERT_EQ(root->OpenStorage("DATA", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &data), S_OK);
    std::vector<std::string> written;
    // The name the table would take is already in use, so unpacking has to move on to "evil_2" and
    // leave this file alone.
    std::ofstream((out / "evil.DBF").string()) << "someone else's";
    ASSERT_EQ(docio::TblUnpackFiles(back, data, out.string().c_str(), 1, &written), 0);
    data->Release();
    root->Release();
    // Table 1's DBF and VDX; the alias adds no files of its own.
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0], (out / "evil_2.DBF").string());
    EXPECT_EQ(FileBytes(written[0]), FileBytes(base + ".DBF"));
    EXPECT_STREQ(back->tables[0]->fileName, written[0].c_str());
    EXPECT_STREQ(back->tables[1]->fileName, written[0].c_str());  // the alias follows
}

// The macros' import and export steps are told the connections' numbers in
// the file before anything is written, and told to go back after the save,
// whether it succeeded or not.
class MacroConnectionsSeen : public app::RecordsServices {
public:
    struct Call {
        int mode;
        int count;
        const void* list;
        std::string firstServer;  // the connection numbered 1
    };
    std::vector<Call> calls;
    bool written = false;  // whether the file existed at the call
    std::string path;
    // Notes each call for the test to check. The server name is copied at once, so that the test
    // does not have to read the list after the save; a missing or empty list gives an empty name.
    // Only the call with mode 0, made before writing, looks for the file.
    void MacroStepsRenumberConnections(DocumentRecord*, int count, void* list, int mode) override {
        const auto* stored = static_cast<const docrecords::StoredConnection*>(list);
        calls.push_back({mode, count, list, stored && count ? stored[0].server : ""});
        if (mode == 0) written = std::filesystem::exists(path);
    }
};

TEST_F(DocumentIo, MacroStepsFollowTheSavedConnectionNumbers) {
    MacroConnectionsSeen records;
    records.path = path_;
    app::Neighbours n{};
    n.records = &records;
    app::InstallNeighbours(n);
    // A failed assertion leaves no fake behind for the tests after it.
    struct Uninstall {
        ~Uninstall() { app::InstallNeighbours(app::Neighbours{}); }
    } uninstall;
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failing save" : "save");
        records.calls.clear();
        DocumentRecord* doc = BuildDocument();
        // The folder "none" does not exist, so the save cannot create its file.
        if (fails) std::snprintf(doc->name, sizeof doc->name, "%s", (dir_ / "none" / "x.vlm").string().c_str());
        const int result = SaveDocument(doc, nullptr, nullptr);
        EXPECT_EQ(result != 0, fails);
        // Two calls in both rounds: a failed save must still tell the macro steps to go back.
        ASSERT_EQ(records.calls.size(), 2u);
        EXPECT_EQ(records.calls[0].mode, 0);
        EXPECT_EQ(records.calls[1].mode, 1);
        for (const auto& call : records.calls) {
            EXPECT_EQ(call.count, 1) << "the one connection table 2 uses";
            // The same list has to serve both calls, so it must stay alive until the save has
            // ended.
            EXPECT_EQ(call.list, records.calls[0].list);
            EXPECT_EQ(call.firstServer, "dsn=orders");
        }
        EXPECT_FALSE(records.written) << "renumbered before the file is written";
        // The next round's check needs path_ to be absent at the start. After the failing save
        // there is nothing to remove, which is no error.
        std::filesystem::remove(path_);
    }
    shown.clear();
}

// A document that keeps its tables inside is stored under the document
// extension the language library names; a failed save keeps the old path.
TEST_F(DocumentIo, KeptTablesTakeTheDocumentExtension) {
    // The document extension is read from this library, so it must be loaded before any of the
    // saves.
    app::App().resources = platform::testing::LoadBuildTreeBundle();
    ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
    const std::string base = dir_.string() + "/cust";
    std::ofstream(base + ".DBF") << "dbf bytes";
    std::ofstream(base + ".VDX") << "index bytes";
    struct Case {
        const char* name;
        bool tablesKept;
        bool tableFiles;   // false: packing fails
        const char* savedAs;  // null: the save fails
    };
    const Case cases[] = {
        {"kept.dat", true, true, "kept.VLM"},
        {"same.vlm", true, true, "same.vlm"},  // another case would be another file
        {"plain.dat", false, true, "plain.dat"},
        {"failed.dat", true, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentRecord* doc = BuildDocument();
        const std::string path = dir_.string() + "/" + c.name;
        std::snprintf(doc->name, sizeof doc->name, "%s", path.c_str());
        // The temporary string behind c_str() lasts until the whole call is finished, so the
        // pointer stays valid while it is formatted.
        std::snprintf(doc->tables[0]->fileName, sizeof doc->tables[0]->fileName, "%s.DBF",
                      c.tableFiles ? base.c_str() : (dir_.string() + "/missing").c_str());
        doc->tables[1]->tableFlags = 0x0100;  // an alias of table 1: not packed
        if (c.tablesKept) doc->optionBits |= 0x0200;
        const int result = SaveDocument(doc, nullptr, nullptr);
        if (!c.savedAs) {
            EXPECT_NE(result, 0);
            // A failed save must not leave the document pointing to the new extension, under which
            // no file exists.
            EXPECT_EQ(std::string(doc->name), path);
            EXPECT_FALSE(std::filesystem::exists(dir_ / "failed.VLM"));
            continue;
        }
        ASSERT_EQ(result, 0);
        const std::string want = dir_.string() + "/" + c.savedAs;
        EXPECT_EQ(std::string(doc->name), want);
        EXPECT_TRUE(std::filesystem::exists(want));
        // When the extension changes, as from "kept.dat" to "kept.VLM", nothing may be left under
        // the first name. "same.vlm" already has the extension and keeps its spelling.
        if (want != path) {
            EXPECT_FALSE(std::filesystem::exists(path));
        }
    }
    shown.clear();
    FreeLibrary(app::App().resources);
    // Cleared together with the release, so that later tests do not use a module that has been
    // unloaded.
    app::App().resources = nullptr;
}

// Everything up to the last slash or backslash is dropped, and so is a leading dot. A single
// letter before a colon counts as a drive, so "C:t" gives "t", while "Orders:2" keeps the part
// before the colon. If nothing is left, as with ".." or an empty name, the result is "TABLE".
TEST(TableFileNames, BareNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"Customers", "Customers"}, {"..\\x", "x"},       {"../../etc/passwd", "passwd"},
        {"C:\\data\\t", "t"},       {"C:t", "t"},         {"..", "TABLE"},
        {"Orders:2", "Orders"},     {"a:b", "b"},         {"", "TABLE"},
        {".hidden", "hidden"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(docio::TblBareFileName(in), out) << in;
}

}  // namespace
