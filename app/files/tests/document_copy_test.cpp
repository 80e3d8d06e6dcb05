// Copying a document's table files into another folder: folder tests by
// components, joined names, re-rooting, all-or-nothing copies with their
// companions, the free number and the existing-files question.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "core_fixture.h"
#include "document_copy.h"
#include "locale_settings.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "schema.h"
#include "table_helpers.h"

namespace {

namespace fs = std::filesystem;
using platform::DialogStep;

// Runs the file-copy functions on a small document with two tables in a temporary folder and
// checks both the files on disk and the paths in the document record. The fixture builds a source
// and a target folder afresh for each test and removes them at the end. Copies read from the paths
// the record holds at that moment, and a completed document copy moves those paths to the target.
// A test that copies more than once must therefore re-root the document to the source in between.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty string, so comparing with a non-empty text also
    // proves that the file exists.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    // Opening truncates an existing file, and the temporary stream is flushed and closed at the
    // end of the statement, so the contents are on disk when Write returns.
    std::ofstream(path, std::ios::binary) << text;
}

class DocumentCopy : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // The process id keeps test programs running at the same time out of each other's folders;
        // remove_all clears what an aborted run with the same id left.
        base = fs::temp_directory_path().string() + "/doccopy-" + std::to_string(getpid());
        fs::remove_all(base);
        source = base + "/WORK";
        // WORKING begins with WORK on purpose: a comparison of plain prefixes would take the
        // target for a part of the source.
        target = base + "/WORKING";
        fs::create_directories(source);
        fs::create_directories(target);
        doc = schema::DocCreate((source + "/SHOP.vlm").c_str(), 0);
        ASSERT_NE(doc, nullptr);
        AddTable("PEOPLE.DBF", "people");
        AddTable("ORDERS.DBF", "orders");
        // Each table gets just one companion, PEOPLE a .dbt and ORDERS a .vdx, so every copy meets
        // both a present and an absent one.
        Write(source + "/PEOPLE.dbt", "people memos");
        Write(source + "/ORDERS.vdx", "orders index");
    }
    void TearDown() override {
        schema::DocDestroy(doc, 1);
        fs::remove_all(base);
        CoreTest::TearDown();
    }
    void AddTable(const char* file, const std::string& content) {
        // A document may start with one table that has no file name yet. The first call fills that
        // one and later calls append, which puts PEOPLE at index 0 and ORDERS at index 1.
        TableRecord* t = doc->tableCount == 1 && !doc->tables[0]->fileName[0] ? doc->tables[0]
                                                                               : schema::DocAppendTable(doc);
        ASSERT_NE(t, nullptr);
        std::snprintf(t->fileName, sizeof t->fileName, "%s/%s", source.c_str(), file);
        t->dataSourceType = 3;
        Write(t->fileName, content);
    }
    std::string TablePath(int i) const { return doc->tables[i]->fileName; }

    std::string base, source, target;
    DocumentRecord* doc = nullptr;
};

TEST(DocumentCopyPaths, FoldersCompareByWholeComponents) {
    // Letter case, the kind of slash and a slash at the end of the folder make no difference. The
    // folder itself does not count as inside, and an empty folder name contains nothing.
    const struct { const char* path; const char* folder; bool inside; } cases[] = {
        {"/data/work/a.vlm", "/data/work", true},
        {"/DATA/Work/sub/a.vlm", "/data/WORK/", true},
        {"C:\\Data\\Work\\a.vlm", "c:/data/work", true},
        {"/data/working/a.vlm", "/data/work", false},  // a longer name is another folder
        {"/data/work", "/data/work", false},
        {"/data/a.vlm", "/data/work", false},
        {"/data/work/a.vlm", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(files::FilePathInFolder(c.path, c.folder), c.inside) << c.path;
}

TEST_F(DocumentCopy, NamesJoinWithTheLastPairsWord) {
    const std::vector<std::string> three = {"SHOP.VLM", "PEOPLE.DBF", "ORDERS.DBF"};
    // The separator comes from the locale, so the expected texts hold for whichever list separator
    // is set.
    const std::string sep = std::string(1, app::Locale().listSep) + " ";
    EXPECT_EQ(files::FileJoinNames(three, 1), "SHOP.VLM" + sep + "PEOPLE.DBF and ORDERS.DBF");
    EXPECT_EQ(files::FileJoinNames(three, 0), "SHOP.VLM" + sep + "PEOPLE.DBF or ORDERS.DBF");
    // With 4 and 2 together the names are quoted and the last pair gets the plain separator in
    // place of a word.
    EXPECT_EQ(files::FileJoinNames(three, 4 | 2), "\"SHOP.VLM\"" + sep + "\"PEOPLE.DBF\"" + sep + "\"ORDERS.DBF\"");
    EXPECT_EQ(files::FileJoinNames({"ONE.DBF"}, 1), "ONE.DBF");
    EXPECT_EQ(files::FileJoinNames({}, 1), "");
}

TEST_F(DocumentCopy, RerootingMovesEveryFileAndTheSuffixComesOutAgain) {
    // The suffix goes between name and extension, PEOPLE.DBF becoming PEOPLE2.DBF, and the return
    // value is the document's new file name without its folder.
    EXPECT_EQ(files::FileRerootDocument(target.c_str(), doc, "2"), "SHOP2.vlm");
    EXPECT_EQ(std::string(doc->name), target + "/SHOP2.vlm");
    EXPECT_EQ(TablePath(0), target + "/PEOPLE2.DBF");
    EXPECT_EQ(TablePath(1), target + "/ORDERS2.DBF");
    files::FileRemoveSuffix(doc, "2");
    EXPECT_EQ(std::string(doc->name), target + "/SHOP.vlm");
    EXPECT_EQ(TablePath(1), target + "/ORDERS.DBF");
    // Without a folder the files stay where they are.
    files::FileRerootDocument(nullptr, doc, "1");
    EXPECT_EQ(TablePath(0), target + "/PEOPLE1.DBF");
}

TEST_F(DocumentCopy, TablesCopyWithTheCompanionsTheyHave) {
    std::string failed;
    ASSERT_TRUE(files::FileCopyTableFiles(doc, target, nullptr, &failed)) << failed;
    EXPECT_EQ(Read(target + "/PEOPLE.DBF"), "people");
    EXPECT_EQ(Read(target + "/PEOPLE.dbt"), "people memos");
    EXPECT_FALSE(fs::exists(target + "/PEOPLE.vdx")) << "a missing index is no failure";
    EXPECT_EQ(Read(target + "/ORDERS.vdx"), "orders index");
    EXPECT_FALSE(fs::exists(target + "/ORDERS.dbt"));
    // No name containing .vlcopy may stay behind in the target once the copy is done.
    for (const auto& entry : fs::directory_iterator(target))
        EXPECT_EQ(entry.path().filename().string().find(".vlcopy"), std::string::npos) << entry.path();
}

TEST_F(DocumentCopy, AReadOnlySourceGivesAWritableCopy) {
    // A copy that took over the mode of its source would be read-only too. The fixture can still
    // delete the source, as removal depends on the folder's permissions.
    fs::permissions(TablePath(0), fs::perms::owner_read | fs::perms::group_read, fs::perm_options::replace);
    ASSERT_TRUE(files::FileCopyTableFiles(doc, target, nullptr, nullptr));
    const fs::perms copied = fs::status(target + "/PEOPLE.DBF").permissions();
    EXPECT_NE(copied & fs::perms::owner_write, fs::perms::none);
}

// The first table can be copied and the second cannot, so the failure comes when there is already
// something to undo. The old PEOPLE.DBF survives only if existing files are left alone until all
// copies have succeeded.
TEST_F(DocumentCopy, AFailedCopyReplacesNothing) {
    Write(target + "/PEOPLE.DBF", "old people");
    fs::remove(TablePath(1));  // the second table's file is gone
    std::string failed;
    EXPECT_FALSE(files::FileCopyTableFiles(doc, target, nullptr, &failed));
    EXPECT_EQ(failed, TablePath(1));
    EXPECT_EQ(Read(target + "/PEOPLE.DBF"), "old people") << "the old file is kept";
    EXPECT_FALSE(fs::exists(target + "/PEOPLE.dbt")) << "copies already made go again";
    for (const auto& entry : fs::directory_iterator(target))
        EXPECT_EQ(entry.path().filename().string().find(".vlcopy"), std::string::npos) << entry.path();
}

TEST_F(DocumentCopy, TheQuestionNamesTheExistingFilesAndTheFreeNumber) {
    for (const char* name : {"SHOP.vlm", "PEOPLE.DBF", "ORDERS.DBF", "PEOPLE1.DBF"}) Write(target + "/" + name, "x");
    // A number must be free for every file of the document: SHOP1.vlm and ORDERS1.DBF do not
    // exist, but PEOPLE1.DBF does, so 1 is out and 2 is the answer.
    EXPECT_EQ(files::FileFreeSuffix(doc, target), 2);

    std::string names, suffix, note;
    // The texts can be read only while the dialog is up, so this step comes before the one that
    // presses the button. It captures by reference and runs inside the copy call below.
    auto read = DialogStep::Run([&](HWND d) {
        char text[512];
        GetDlgItemTextA(d, IDC_COPY_EXISTS_NAMES, text, sizeof text);
        names = text;
        GetDlgItemTextA(d, IDC_COPY_EXISTS_SUFFIX, text, sizeof text);
        suffix = text;
        GetDlgItemTextA(d, IDC_COPY_EXISTS_NOTE, text, sizeof text);
        note = text;
    });
    platform::AnswerDialog(IDD_COPY_EXISTS_QUESTION, {read, DialogStep::Press(IDC_COPY_EXISTS_NUMBERED)});
    std::string failed;
    // The result is 1 when the files were copied, with a number or by replacing, and 0 when the
    // question was cancelled.
    ASSERT_EQ(files::FileCopyDocumentFiles(doc, target, nullptr, files::FileExistsQuestion, &failed), 1) << failed;
    const std::string sep = std::string(1, app::Locale().listSep) + " ";
    EXPECT_NE(names.find("SHOP.vlm" + sep + "PEOPLE.DBF and ORDERS.DBF"), std::string::npos) << names;
    EXPECT_NE(suffix.find('2'), std::string::npos) << suffix;
    EXPECT_FALSE(note.empty());
    EXPECT_EQ(std::string(doc->name), target + "/SHOP2.vlm");
    EXPECT_EQ(TablePath(0), target + "/PEOPLE2.DBF");
    EXPECT_EQ(Read(target + "/PEOPLE2.DBF"), "people");
    EXPECT_EQ(Read(target + "/PEOPLE.DBF"), "x") << "the existing file is kept";

    // Replace copies over the existing files under their own names.
    files::FileRerootDocument(source.c_str(), doc, nullptr);
    // Re-rooting without a suffix changes only the folder, giving WORK/PEOPLE2.DBF, which does not
    // exist. Taking out the 2 leads back to the real source files.
    files::FileRemoveSuffix(doc, "2");
    platform::AnswerDialog(IDD_COPY_EXISTS_QUESTION, {DialogStep::Press(IDC_COPY_EXISTS_REPLACE)});
    ASSERT_EQ(files::FileCopyDocumentFiles(doc, target, nullptr, files::FileExistsQuestion, &failed), 1);
    EXPECT_EQ(Read(target + "/PEOPLE.DBF"), "people");
    EXPECT_EQ(TablePath(0), target + "/PEOPLE.DBF");

    // Cancel copies nothing and leaves the paths.
    files::FileRerootDocument(source.c_str(), doc, nullptr);
    // Source and target held the same text after the replacing copy; new contents make an unwanted
    // copy visible.
    Write(source + "/ORDERS.DBF", "new orders");
    platform::AnswerDialog(IDD_COPY_EXISTS_QUESTION, {DialogStep::Press(IDC_COPY_EXISTS_CANCEL)});
    EXPECT_EQ(files::FileCopyDocumentFiles(doc, target, nullptr, files::FileExistsQuestion, &failed), 0);
    EXPECT_EQ(Read(target + "/ORDERS.DBF"), "orders");
    EXPECT_EQ(TablePath(1), source + "/ORDERS.DBF");
}

TEST_F(DocumentCopy, OneExistingFileIsNamedAlone) {
    Write(target + "/ORDERS.DBF", "x");
    std::string names, note;
    platform::AnswerDialog(IDD_COPY_EXISTS_QUESTION, {DialogStep::Run([&](HWND d) {
                                                          char text[512];
                                                          GetDlgItemTextA(d, IDC_COPY_EXISTS_NAMES, text, sizeof text);
                                                          names = text;
                                                          GetDlgItemTextA(d, IDC_COPY_EXISTS_NOTE, text, sizeof text);
                                                          note = text;
                                                      }),
                                                      DialogStep::Press(IDC_COPY_EXISTS_CANCEL)});
    EXPECT_EQ(files::FileCopyDocumentFiles(doc, target, nullptr, files::FileExistsQuestion, nullptr), 0);
    EXPECT_EQ(names, "The file ORDERS.DBF already exists in the folder.");
    // The note stays empty for a single existing file, while the test above, with several, expects
    // one.
    EXPECT_TRUE(note.empty());
}

}  // namespace
