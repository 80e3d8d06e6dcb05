// A document with tables, fields of every sub-record kind, calculated and
// variable fields, a join, a format and a stored connection, saved into a
// private folder; the messages a load or save shows are recorded.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "auto_enter.h"
#include "byte_order.h"
#include "conn_record.h"
#include "doc_file.h"
#include "doc_layout.h"
#include "docinfo.h"
#include "table_record.h"
#include "document_io.h"
#include "format_records.h"
#include "joins.h"
#include "platform/vlmrans1.h"
#include "schema.h"
#include "table_helpers.h"
#include "validation.h"
#include "qengine.h"
#include "revision.h"
#include "vlmrexpr.h"

namespace load_test {

struct Shown {
    int id;
    std::string text;
};
// Inline variables are one instance for the whole test program. SetUp clears this list, so a test
// sees only its own messages, and shown.empty() states that a load or save reported nothing.
inline std::vector<Shown> shown;
inline bool answerConvert = false;
inline int questionsAsked = 0;
// The id of the latest question; it means something only while questionsAsked is above 0, since
// SetUp resets the count and not this.
inline int questionAsked = 0;

// A null text is kept as an empty string, because std::string cannot be built from null.
inline void RecordMessage(int id, DocumentRecord*, const char* text, int) { shown.push_back({id, text ? text : ""}); }
// The reply is whatever the test put into answerConvert before the load; SetUp makes it a refusal.
inline bool AnswerConvert(int id, const char*) {
    ++questionsAsked;
    questionAsked = id;
    return answerConvert;
}
// Hands back the default it is given, so results do not depend on preferences stored on the
// machine.
inline uint32_t DefaultPreference(int, uint32_t value) { return value; }

using Streams = std::map<std::string, std::vector<uint8_t>>;

// Every stream of a storage, by its path.
inline void CollectStreams(IStorage* storage, const std::string& prefix, Streams* out) {
    IEnumSTATSTG* e = nullptr;
    if (FAILED(storage->EnumElements(0, nullptr, 0, &e))) return;
    STATSTG st{};
    ULONG got = 0;
    while (e->Next(1, &st, &got) == S_OK && got == 1) {
        const std::string name = prefix + st.pwcsName;
        if (st.type == STGTY_STORAGE) {
            IStorage* sub = nullptr;
            // Compound storage lets a child be opened only with exclusive sharing, whatever mode
            // the root was opened in.
            if (SUCCEEDED(storage->OpenStorage(st.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &sub))) {
                CollectStreams(sub, name + "/", out);
                sub->Release();
            }
        } else {
            IStream* s = nullptr;
            if (SUCCEEDED(storage->OpenStream(st.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s))) {
                std::vector<uint8_t> data(static_cast<size_t>(st.cbSize.QuadPart));
                ULONG read = 0;
                if (!data.empty()) s->Read(data.data(), static_cast<ULONG>(data.size()), &read);
                // Trims the buffer to the bytes actually delivered, so a short read does not leave
                // trailing zeros that look like content.
                data.resize(read);
                (*out)[name] = data;
                s->Release();
            }
        }
        // The enumerator allocates the name of each element and the caller has to free it, here
        // after both branches have finished using it.
        CoTaskMemFree(st.pwcsName);
    }
    e->Release();
}

// A file that cannot be opened gives an empty map, the same result as a storage without streams.
inline Streams FileStreams(const std::string& path) {
    Streams out;
    IStorage* root = nullptr;
    if (FAILED(AnsStgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &root))) return out;
    CollectStreams(root, "", &out);
    root->Release();
    return out;
}

// Two saves of one document hold the same streams but for the save counter.
inline void ExpectSameButRevision(Streams before, Streams after) {
    before.erase("REVISION");
    after.erase("REVISION");
    EXPECT_EQ(before.size(), after.size());
    for (const auto& [name, data] : before) EXPECT_EQ(after[name], data) << name;
}

inline std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Gives each test a folder of its own and a document path in it. Documents made by BuildDocument,
// Load or LoadFlat are owned by docs_ and discarded in TearDown, so a test must not discard one
// itself.
class LoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        shown.clear();
        questionsAsked = 0;
        answerConvert = false;
        schema::SetPreferenceReader(&DefaultPreference);
        // Record-level reports carry no text and land in the same list as the messages, so one
        // check of shown covers both.
        DocSetRecordReporter([](int id, uint32_t) { shown.push_back({id, ""}); });
        // A fresh set of hooks, so nothing a previous test installed carries over. A test that
        // needs more takes these with DocGetIoHooks and adds its own.
        docio::DocIoHooks hooks;
        hooks.showMessage = RecordMessage;
        hooks.askConvert = AnswerConvert;
        docio::DocSetIoHooks(&hooks);
        docio::DocInstallFieldCodecs();
        // Process id and test name together keep tests that run at the same time apart. The folder
        // is emptied first in case an earlier run with the same id left one.
        dir_ = std::filesystem::temp_directory_path() /
               ("docload_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / "ORDERS.VLM").string();
    }
    // Documents are discarded while hooks and preference reader are still installed. After that
    // the shared record context and buffers are released, and the folder goes last.
    void TearDown() override {
        for (DocumentRecord* d : docs_) Destroy(d);
        DocResetContext();
        DocFreeReadBuffer();
        DocFreeSnapshotStorageIfAny();
        docio::DocSetIoHooks(nullptr);
        DocSetRecordReporter(nullptr);
        schema::SetPreferenceReader(nullptr);
        std::filesystem::remove_all(dir_);
    }
    static void DocFreeSnapshotStorageIfAny();

    static void Destroy(DocumentRecord* d) {
        docio::DocDiscard(d);
    }

    // Builds a formula block as a field holds it: a head of kFormulaHeadSize bytes that carries
    // the code length, then the compiled code. It is allocated in the document's segment, so doc
    // must already exist.
    uint8_t* Formula(DocumentRecord* doc, const char* text) {
        uint8_t code[256];
        // Goes in as the room in code and comes back as the length exprParse used, which then
        // sizes the block.
        uint32_t length = sizeof code;
        uint32_t errorAt = 0;
        EXPECT_EQ(exprParse(text, &length, code, nullptr, nullptr, &errorAt, nullptr), 0);
        auto* block = static_cast<uint8_t*>(SubAlloc(schema::kZeroFill, kFormulaHeadSize + length, doc->segment));
        bytes::Put16(block + kFormulaCodeLengthAt, static_cast<uint16_t>(length));
        std::memcpy(block + kFormulaHeadSize, code, length);
        return block;
    }

    // Replaces the field array and frees only the array itself, not what its fields point to, so
    // call it before filling them. Pointers into the former array are stale afterwards.
    static FieldRecord* NewFields(TableRecord* t, uint16_t n) {
        dfreeGFixed(t->fields);
        t->fields = static_cast<FieldRecord*>(dallocGFixed(sizeof(FieldRecord) * n));
        t->fieldCount = n;
        return t->fields;
    }
    // The name is copied without a length check and must fit the record. storageSize is the width
    // cut to 16 bits, so a width above 65535 would not match it.
    static void Name(FieldRecord& f, const char* name, uint32_t type, uint32_t width) {
        std::strcpy(f.name, name);
        f.dataType = type;
        f.width = width;
        f.storageSize = static_cast<uint16_t>(width);
    }

    // Table 1 (dBASE file, every field sub-record), table 2 (an SQL table
    // through a stored connection), two calculated fields, one variable, a
    // join, a format.
    DocumentRecord* BuildDocument() {
        // The new document already has its first table and the calculated and variable tables;
        // only table 2 has to be appended. It is entered in docs_ at once, so TearDown frees it
        // even if a later step fails.
        DocumentRecord* doc = schema::DocCreate(path_.c_str(), 0);
        docs_.push_back(doc);
        const uint16_t seg = doc->segment;
        TableRecord* t1 = doc->tables[0];
        t1->recordCount = -1;
        std::snprintf(t1->fileName, sizeof t1->fileName, "%s/cust.dbf", dir_.c_str());
        std::strcpy(t1->displayName, "Customers");
        t1->dataSourceType = 1;
        t1->tableFlags = 0x01;
        t1->storedEngineWords[0] = 0x11223344;
        t1->storedEngineWords[1] = 7;
        FieldRecord* f = NewFields(t1, 4);
        Name(f[0], "Name", kValueText, 30);
        f[0].validation = schema::ValidationNew(seg);
        static_cast<schema::ValidationRecord*>(f[0].validation)->notEmpty = 1;
        Name(f[1], "Balance", kValueNumber, 10);
        f[1].decimals = -2;
        // The peer test's checker prints this pair as serial=1001+5.
        const uint32_t serial[2] = {1001, 5};
        f[1].autoEnter = schema::AutoEnterNew(2, serial, seg);
        Name(f[2], "Note", kValueText, 60);
        f[2].text = schema::DocHeapStrDup("kept text", seg);
        f[2].typedText = schema::DocNewNumberedString(3, "typed", seg);
        Name(f[3], "Flag", kValueBoolean, 1);
        auto* a = static_cast<uint8_t*>(SubAlloc(schema::kZeroFill, 4, seg));
        auto* b = static_cast<uint8_t*>(SubAlloc(schema::kZeroFill, 6, seg));
        // The first option record holds a 16-bit value at its start; the second a 16-bit value
        // followed by a 32-bit one at offset 2, which makes its 6 bytes.
        bytes::Put16(a, 0x13);
        bytes::Put16(b, 2);
        bytes::Put32(b + 2, 0x4321);
        f[3].optionRecordA = a;
        f[3].optionRecordB = b;
        t1->idArrays[1] = static_cast<uint32_t*>(dallocGFixed(4 * 4));
        // An id carries the table in its upper half and the field in its lower: these two are
        // 0x10003 and 0x10001, in that order on purpose, so a save that sorted them would show.
        t1->idArrays[1][0] = MakeFieldId(1, 3);
        t1->idArrays[1][1] = MakeFieldId(1, 1);
        t1->sortOrderBlock = static_cast<uint8_t*>(SubAlloc(schema::kZeroFill, 4 + 6, seg));
        // The block starts with the length of what follows, 6, and then has exactly that many
        // bytes; the two must change together.
        bytes::Put32(t1->sortOrderBlock, 6);
        std::memcpy(t1->sortOrderBlock + 4, "\x01\x00\x01\x00\x00\x80", 6);
        // Only the second of the password slots is filled, so a mix-up of the slots shows: the
        // checker prints pw=0,5.
        t1->storedPasswordLength[1] = 5;
        std::memcpy(t1->storedPasswords[1], "\x91\x22\x03\x44\x55", 5);

        TableRecord* t2 = schema::DocAppendTable(doc);
        std::strcpy(t2->fileName, "orders");
        std::strcpy(t2->displayName, "Orders");
        t2->dataSourceType = 204;
        // Counts from 1 and refers to the single connection installed near the end of this method,
        // whose type code 204 equals the table's source type.
        t2->connectionNumber = 1;
        t2->queryText = schema::DocHeapStrDup("SELECT id, total FROM orders", seg);
        f = NewFields(t2, 2);
        Name(f[0], "id", kValueNumber, 11);
        Name(f[1], "total", kValueNumber, 12);
        f[1].decimals = 2;

        f = NewFields(doc->calcTable, 2);
        Name(f[0], "Double", kValueNumber, 0);
        f[0].decimals = -1;
        // The checks read the code length out of these blocks instead of assuming one, so the
        // formula texts can change freely.
        f[0].formula = Formula(doc, "1+2");
        Name(f[1], "Label", kValueText, 20);
        f[1].formula = Formula(doc, "2*3");
        f = NewFields(doc->variableTable, 1);
        Name(f[0], "Counter", kValueNumber, 8);
        f[0].flags = 0x02;

        // The join needs its two tables before a field pair can name fields of them, and the
        // matrix is built last, from the finished join.
        const uint16_t j = static_cast<uint16_t>(joins::JoinNew(doc));
        joins::JoinSetTables(doc, j, 1, 0, 2, 0);
        joins::JoinAddFieldPair(doc, j, MakeFieldId(1, 2), MakeFieldId(2, 1));
        joins::JoinBuildMatrix(doc);

        auto* entries = static_cast<formats::FormatEntry*>(SubAlloc(schema::kZeroFill, sizeof(formats::FormatEntry), seg));
        // The 8 is the length of the format text and has to change with it.
        entries[0].blob = formats::FormatNewBlob(1, 0, "#,##0.00", 8, seg);
        doc->formatList = entries;
        doc->formatCount = 1;

        // One entry, matching the count of 1 set below. SaveDocument may renumber and shrink this
        // list, so tests read it again after a save.
        auto* list = static_cast<docrecords::StoredConnection*>(dallocGFixed(sizeof(docrecords::StoredConnection)));
        list[0].typeCode = 204;
        std::strcpy(list[0].server, "dsn=orders");
        std::strcpy(list[0].user, "ann");
        doc->connectionList = list;
        doc->connectionCount = 1;
        doc->viewKindCounters[0] = 3;
        doc->currentViewNumber = 1;
        doc->saveRevision = 6;
        return doc;
    }

    // Reads the compound file at path; null after a failed load.
    DocumentRecord* Load(const std::string& path, uint32_t flags = docio::kOpenRecordsOnly) {
        docio::DocOpenRequest request;
        std::snprintf(request.path, sizeof request.path, "%s", path.c_str());
        // The root storage opened here is handed over in the request. A file that cannot be opened
        // is a test failure at once, while a load that fails only returns null, so a test may
        // expect it.
        const HRESULT hr = AnsStgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0,
                                             &request.root);
        if (FAILED(hr)) {
            ADD_FAILURE() << "cannot open " << path << ": " << std::hex << hr;
            return nullptr;
        }
        DocumentRecord* doc = nullptr;
        void* view = nullptr;
        uint16_t find = 0;
        // A document reaches docs_ only after a successful load, so TearDown never meets a null
        // from a failed one.
        if (!docio::ReadDocument(&request, 0, flags, &view, &find, &doc, nullptr)) return nullptr;
        docs_.push_back(doc);
        return doc;
    }
    // Reads a plain file of records.
    DocumentRecord* LoadFlat(const std::string& path, uint32_t flags) {
        docio::DocOpenRequest request;
        std::snprintf(request.path, sizeof request.path, "%s", path.c_str());
        // Here the request carries a plain file handle in flatFile, where Load fills in root; the
        // view and find results are not asked for.
        request.flatFile = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        DocumentRecord* doc = nullptr;
        if (!docio::ReadDocument(&request, 0, flags, nullptr, nullptr, &doc, nullptr)) return nullptr;
        docs_.push_back(doc);
        return doc;
    }

    // Sorted because a directory is listed in no fixed order. Subfolders appear by name, without
    // their contents.
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir_)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    std::filesystem::path dir_;
    std::string path_;
    std::vector<DocumentRecord*> docs_;
};

// A flat file of records, written with our record writers.
class FlatFile {
public:
    // Resets the shared record context and makes this file its output, so only one FlatFile can be
    // open at a time, and no document may be loaded or saved until it is closed.
    explicit FlatFile(const std::string& path) : path_(path) {
        DocResetContext();
        DocContext().flatFile = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    }
    ~FlatFile() { Close(); }
    // Call this before the other writers: it sets the context's file version as well as writing
    // the version record.
    void Version(uint32_t v) {
        version_ = v;
        DocContext().fileVersion = v;
        EXPECT_EQ(DocBeginRecord(4, docfile::kRecVersion), 0);
        EXPECT_EQ(DocWriteU32(v), 0);
    }
    // Only the path and the table count are filled, the rest is zero. The count has to equal the
    // number of ordinary tables written next, leaving out the calculated and variable ones.
    void DocInfo(uint16_t tables) {
        docrecords::DocInfo info{};
        std::snprintf(info.path, sizeof info.path, "%s", path_.c_str());
        info.tableCount = tables;
        EXPECT_EQ(docrecords::DocInfoWrite(info), 0);
    }
    // The field layout is kPrevious whatever version was announced, so this suits only versions
    // that use that layout.
    void Table(DocumentRecord* doc, TableRecord* t) {
        EXPECT_EQ(docio::TblWriteRecord(doc, t, false, docrecords::FieldLayout::kPrevious), 0);
    }
    // Checks that the last record is complete before closing the handle. Setting the handle to
    // null makes a second call do nothing, so the destructor may follow an explicit Close.
    void Close() {
        if (DocContext().flatFile) {
            EXPECT_EQ(DocCheckRecordComplete(), 0);
            CloseHandle(DocContext().flatFile);
            DocContext().flatFile = nullptr;
        }
    }

private:
    std::string path_;
    uint32_t version_ = 0;
};

inline void LoadTest::DocFreeSnapshotStorageIfAny() { DocFreeSnapshotStorage(); }

}  // namespace load_test
