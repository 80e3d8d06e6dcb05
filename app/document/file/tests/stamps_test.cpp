// Shared-document stamps: REVISION, MAREVISION, MAFIELDNAMES, the kept
// directories, the memory copy of the opened file and copying sections.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "doc_fixture.h"
#include "doc_internal.h"
#include "document_records.h"
#include "neighbours.h"
#include "revision.h"
#include "skeleton.h"

using namespace docfile;
using namespace docfile_test;

namespace {

// Keeps the documents it is called with, so a test can check both how often the views were cleared
// and for which document.
class RecordingViews : public app::ViewsServices {
public:
    void ClearViewsChanged(DocumentRecord* d) override { cleared.push_back(d); }
    std::vector<DocumentRecord*> cleared;
};

class Stamps : public DocFileTest {
protected:
    void SetUp() override {
        DocFileTest::SetUp();
        // mkdtemp replaces the X characters in place, so it needs a writable buffer; afterwards
        // the pattern holds the real directory name.
        std::string pattern = std::filesystem::temp_directory_path().string() + "/docstamps-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        path_ = dir_ + "/shared.vlm";
    }
    void TearDown() override {
        // The snapshot and the context are let go before the directory is removed, so no storage
        // is still open on a file in it.
        DocFreeSnapshotStorage();
        DocFileTest::TearDown();
        std::filesystem::remove_all(dir_);
    }
    // Leaves a closed skeleton file at path_. The skeleton has already written a MAREVISION of
    // zero, so the stream is created anew here with the wanted number before the close.
    void WriteFile(uint32_t maRevision) {
        ASSERT_EQ(DocCreateFile(path_.c_str()), 0);
        ASSERT_EQ(WriteSkeleton(path_.c_str()), 0);
        IStream* s = nullptr;
        ASSERT_EQ(DocContext().root->CreateStream("MAREVISION", kCreate, 0, 0, &s), S_OK);
        uint8_t b[4];
        bytes::Put32(b, maRevision);
        s->Write(b, 4, nullptr);
        s->Release();
        ASSERT_EQ(DocCloseFile(0, nullptr), 0);
    }
    // A memory root for the next save.
    void NewMemoryRoot() {
        // Drops the current root but leaves the snapshot in place; the next save in the snapshot
        // test depends on that.
        DocResetContext();
        ILockBytes* bytes = nullptr;
        ASSERT_EQ(AnsCreateILockBytesOnHGlobal(nullptr, TRUE, &bytes), S_OK);
        ASSERT_EQ(AnsStgCreateDocfileOnILockBytes(bytes, kCreate, 0, &DocContext().root), S_OK);
        bytes->Release();
    }
    std::string dir_, path_;
};

TEST_F(Stamps, FieldNamesListTablesThenVariables) {
    FieldRecord a[3]{}, b[2]{}, v[1]{};
    const char* names[] = {"A1", "A2", "A3", "B1", "B2", "Var"};
    // The order of this array is the expected order in the stream: the fields of each table in
    // table order, then those of the variable table.
    FieldRecord* all[] = {&a[0], &a[1], &a[2], &b[0], &b[1], &v[0]};
    for (int i = 0; i < 6; ++i) std::strcpy(all[i]->name, names[i]);
    TableRecord ta{}, tb{}, tv{};
    ta.fieldCount = 3;
    ta.fields = a;
    tb.fieldCount = 2;
    tb.fields = b;
    tv.fieldCount = 1;
    tv.fields = v;
    TableRecord* tables[] = {&ta, &tb};
    DocumentRecord doc{};
    doc.tableCount = 2;
    doc.tables = tables;
    doc.variableTable = &tv;
    ASSERT_EQ(DocWriteFieldNameList(&doc, Root(), true), 0);
    const std::vector<uint8_t> raw = Get(Root(), "MAFIELDNAMES");
    // A four-byte count is followed by one slot of 100 bytes per name, so six names take 604
    // bytes.
    ASSERT_EQ(raw.size(), 4u + 6 * 100);
    EXPECT_EQ(bytes::Get32(raw.data()), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_STREQ(reinterpret_cast<const char*>(&raw[4 + i * 100]), names[i]);
}

// Without a snapshot there is no earlier number to carry over: the call succeeds, writes no stream
// and leaves the caller's 99 alone. Reading an absent MAREVISION gives 0, while a null root is an
// error.
TEST_F(Stamps, FirstSaveWritesNoMaRevision) {
    DocumentRecord doc{};
    doc.sharedRevision = 5;
    uint32_t shared = 99;
    ASSERT_EQ(DocWriteMaRevision(&doc, &shared, Root(), true), 0);
    EXPECT_TRUE(Get(Root(), "MAREVISION").empty());
    EXPECT_EQ(shared, 99u);
    EXPECT_EQ(DocReadMaRevision(Root()), 0);
    EXPECT_EQ(DocReadMaRevision(nullptr), kDocWriteError);
    EXPECT_EQ(DocReadRevision(Root()), 0u);
    // An absent REVISION reads as 0, so the usual read, add one and write sequence stores 1 the
    // first time.
    ASSERT_EQ(DocWriteRevision(Root(), DocReadRevision(Root()) + 1), 0);
    EXPECT_EQ(DocReadRevision(Root()), 1u);
}

TEST_F(Stamps, SnapshotFeedsTheNextSave) {
    WriteFile(41);
    // This function answers 1 for a copy made and 0 for none, unlike the status codes around it,
    // where 0 means success.
    EXPECT_EQ(DocSnapshotStorage((dir_ + "/missing.vlm").c_str()), 0);
    ASSERT_EQ(DocSnapshotStorage(path_.c_str()), 1);
    ASSERT_NE(DocContext().snapshot, nullptr);
    EXPECT_EQ(std::string(DocContext().snapshotPath), path_);
    // The file itself may change now: the copy keeps what was opened.
    std::filesystem::remove(path_);
    NewMemoryRoot();
    DocumentRecord doc{};
    uint32_t shared = 0;
    // The snapshot holds 41. With false the save counts up to 42 and puts it in the document as
    // well; with true the result is 41 again, although the document already says 42.
    ASSERT_EQ(DocWriteMaRevision(&doc, &shared, Root(), false), 0);
    EXPECT_EQ(shared, 42u);
    EXPECT_EQ(doc.sharedRevision, 42u);
    ASSERT_EQ(DocWriteMaRevision(&doc, &shared, Root(), true), 0);
    EXPECT_EQ(shared, 41u);
    // The document here has no tables, so a rebuilt list would be empty. Finding Name and City
    // below proves that the list came from the snapshot.
    ASSERT_EQ(DocWriteFieldNameList(&doc, Root(), false), 0);  // copied, not rebuilt
    std::vector<std::string> names;
    uint32_t n = 0;
    ASSERT_EQ(DocReadFieldNameList(&names, &n), 0);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(names, (std::vector<std::string>{"Name", "City"}));
    EXPECT_EQ(Get(Root(), "MAFIELDNAMES").size(), 204u);

    // Unchanged sections are copied; NORMTABLE and EXDOCINFO start empty.
    ASSERT_EQ(DocCopyAllSections(), 0);
    uint16_t count = 0;
    DocDirectoryEntry* e = nullptr;
    ASSERT_EQ(DocReadSectionDirectory(kView, &count, &e), 0);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(e[0].name, "Form 1");
    EXPECT_EQ(e[0].value, 7u);
    // The directory array belongs to the caller. Passing null for it, as below, asks for the count
    // alone.
    delete[] e;
    ASSERT_EQ(DocReadSectionDirectory(kNormTable, &count, nullptr), 0);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(DocReadSectionDirectory(kExDocInfo, &count, nullptr), 0);
    EXPECT_EQ(count, 0);
    // From here the current section is the one in the snapshot, not the one in the new root. Its
    // single entry has used id 1, so the next free id is 2.
    ASSERT_EQ(DocOpenSnapshotSection(kFind), 0);
    uint32_t next = 0;
    ASSERT_EQ(DocReadCurrentDirectory(&count, nullptr, &next), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(next, 2u);
    EXPECT_EQ(DocOpenSnapshotSection("NOSUCH"), kDocWriteError);
}

TEST_F(Stamps, DamagedFieldNameCountIsRefused) {
    std::vector<uint8_t> raw(4 + 100);
    // Three names would need 4 + 300 bytes, but the stream has only 104. The reader has to refuse
    // this without returning a partial list.
    bytes::Put32(raw.data(), 3);
    Put(Root(), "MAFIELDNAMES", raw);
    DocContext().snapshot = Root();
    // The root now also serves as the snapshot, and each is released on its own, so the second use
    // needs a reference.
    Root()->AddRef();
    std::vector<std::string> names;
    uint32_t n = 0;
    EXPECT_EQ(DocReadFieldNameList(&names, &n), kDocReadError);
    EXPECT_TRUE(names.empty());
    DocFreeSnapshotStorage();
    // A missing snapshot is not an error: the call succeeds with zero names.
    EXPECT_EQ(DocReadFieldNameList(&names, &n), 0);  // no copy: no names
    EXPECT_EQ(n, 0u);
}

TEST_F(Stamps, KeptDirectoriesAndTheSharedState) {
    ASSERT_EQ(CreateSectionHeader(kView), 0);
    ASSERT_EQ(DocOpenSectionStorage(kView), 0);
    uint32_t id = 0;
    for (const char* name : {"Form 1", "List", "Report"}) ASSERT_EQ(DocAddNamedDirEntry(&id, 0, name, 3), 0);
    uint16_t count = 0;
    DocDirectoryEntry* e = nullptr;
    ASSERT_EQ(DocReadCurrentDirectory(&count, &e, nullptr), 0);
    DocumentRecord doc{};
    // Only the kView and kCalcTable directories are kept on the document. For another section such
    // as kFind the call succeeds and changes neither of them.
    ASSERT_EQ(DocKeepLoadedDirectories(&doc, e, count, kView), 0);
    ASSERT_EQ(DocKeepLoadedDirectories(&doc, e, 1, kCalcTable), 0);
    ASSERT_EQ(DocKeepLoadedDirectories(&doc, e, count, kFind), 0);  // not kept
    ASSERT_EQ(doc.keptViewCount, 3);
    EXPECT_STREQ(doc.keptViewDirectory[2].name, "Report");
    EXPECT_EQ(doc.keptCalcCount, 1);
    // After a save the kept directory lists every view with change count 0.
    std::vector<DocDirectoryEntry> saved(e, e + count);
    for (auto& s : saved) s.changeCount = 0;
    // Both kept directories are replaced together, so the empty second list clears the kCalcTable
    // count and pointer that were set above.
    DocRebuildLoadedDirectories(&doc, saved, {});
    ASSERT_EQ(doc.keptViewCount, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(doc.keptViewDirectory[i].changeCount, 0u);
    EXPECT_EQ(doc.keptCalcCount, 0);
    EXPECT_EQ(doc.keptCalcDirectory, nullptr);
    delete[] e;

    RecordingViews views;
    app::Neighbours n{};
    n.views = &views;
    app::InstallNeighbours(n);
    // Both fields start nonzero so that the zeros checked below must come from the reset.
    doc.forceFullSave = 1;
    doc.forceFullSaveWord = 0x55;
    DocResetSharedState(&doc);
    // The installed table points at the local `views`, so it is taken out again before that object
    // goes out of scope.
    app::InstallNeighbours({});
    EXPECT_EQ(doc.forceFullSave, 0);
    EXPECT_EQ(doc.forceFullSaveWord, 0);
    EXPECT_EQ(doc.knownOnDisk, 1);
    EXPECT_EQ(views.cleared, std::vector<DocumentRecord*>{&doc});
    DocFreeKeptDirectories(&doc);
    EXPECT_EQ(doc.keptViewDirectory, nullptr);
}

// The skeleton is composed in a memory root while fileStorage stands for the target file. Opening
// the path again after DocCloseFile shows that the close carried the content over, including the
// class id and the sections.
TEST_F(Stamps, CompositionInMemoryReachesTheFileAtClose) {
    ASSERT_EQ(DocCreateFileInMemory(path_.c_str()), 0);
    ASSERT_NE(DocContext().fileStorage, nullptr);
    ASSERT_EQ(WriteSkeleton(path_.c_str()), 0);
    ASSERT_EQ(DocCloseFile(0, nullptr), 0);
    ASSERT_EQ(DocOpenFile(path_.c_str(), false), 0);
    EXPECT_EQ(DocContext().fileVersion, kVersionCurrent);
    CLSID cls{};
    ASSERT_EQ(ReadClassStg(DocContext().root, &cls), S_OK);
    EXPECT_TRUE(cls == kDocumentClassId);
    uint16_t count = 0;
    ASSERT_EQ(DocReadSectionDirectory(kFont, &count, nullptr), 0);
    EXPECT_EQ(count, 1);
    // Releases the reopened root, which would otherwise keep the file in use.
    DocResetContext();
}

// No completeness check is made here before the close, so DocCloseFile itself has to notice the
// open record. It declares 8 bytes and has 4, so the close reports 4 missing, returns the length
// error and deletes the file.
TEST_F(Stamps, AFailedCloseRemovesTheNewFile) {
    const std::string temp = dir_ + "/save.tmp";
    ASSERT_EQ(DocCreateFile(temp.c_str()), 0);
    ASSERT_EQ(CreateSectionStorages(), 0);
    ASSERT_EQ(DocOpenSectionStorage(kFind), 0);
    uint32_t id = 0;
    ASSERT_EQ(DocAddDirEntry(&id, 0), 0);
    ASSERT_EQ(DocBeginRecord(8, kRecFind), 0);
    ASSERT_EQ(DocWriteU32(1), 0);  // 4 bytes short
    EXPECT_EQ(DocCloseFile(0, ""), kDocLengthError);
    EXPECT_FALSE(std::filesystem::exists(temp));
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].id, kMsgRecordShort);
    EXPECT_EQ(reported[0].count, 4u);
}

}  // namespace
