// A field's distinct values read from its index through the real engine
// and dBASE plug-in, over a table python3-dbf writes: the list equals
// sqlite3's SELECT DISTINCT ... ORDER BY over the same rows (values whose
// order the two agree on), nulls left out; read in pages of 100; a typed
// value starts the list at its place. The test starts itself again with a
// private copy of the engine.
#include <gtest/gtest.h>
#include <strings.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/debian_python.h"
#include "frame_fixture.h"
#include "joins.h"
#include "linked_engine.h"
#include "message_box.h"
#include "neighbours.h"
#include "open_document.h"
#include "program_engine.h"
#include "qengine.h"
#include "rows.h"
#include "schema.h"
#include "table_helpers.h"
#include "table_open.h"
#include "value_lists.h"
#include "view_context.h"

namespace {

namespace fs = std::filesystem;
using debian_python::kPython;
constexpr uint16_t kWords = 1, kOther = 2;

// 250 distinct codes W000, W002, ... W498, most of them twice, and five
// rows without a code; NUM repeats in runs of three.
constexpr char kWriter[] = R"(
import csv, dbf, sys
folder = sys.argv[1]
rows = []
for n in range(250):
    rows.append(('W%03d' % (2 * n), n // 3))
    if n % 5:
        rows.append(('W%03d' % (2 * n), n // 3 + 100))
rows[10:10] = [('', 7)] * 5
t = dbf.Table(folder + '/WORDS.DBF', 'CODE C(10); NUM N(6,0)', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
with open(folder + '/words.csv', 'w', newline='') as f:
    w = csv.writer(f)
    for r in rows:
        t.append(r)
        w.writerow(r)
t.close()
o = dbf.Table(folder + '/OTHER.DBF', 'LABEL C(10)', dbf_type='db3', codepage='cp437')
o.open(dbf.READ_WRITE)
o.append(('x',))
o.close()
)";

constexpr char kSchema[] = R"(
CREATE TABLE words (CODE TEXT, NUM INTEGER);
.import --csv words.csv words
)";

uint32_t NoPreference(int, uint32_t defaultValue) { return defaultValue; }

class ValueLists : public commands_test::FrameFixture {
protected:
    static void SetUpTestSuite() {
        folder_ = schema_test::EngineFolder() + "/values";
        fs::create_directories(folder_);
        havePython_ = debian_python::PythonModuleAvailable("dbf") && std::system("sqlite3 -version > /dev/null 2>&1") == 0;
        if (!havePython_) return;
        std::ofstream(folder_ + "/writer.py") << kWriter;
        writerStatus_ = std::system((std::string(kPython) + " " + folder_ + "/writer.py " + folder_).c_str());
        std::ofstream(folder_ + "/schema.sql") << kSchema;
        sqliteStatus_ = std::system(("cd " + folder_ + " && rm -f words.db && sqlite3 words.db < schema.sql").c_str());
        startStatus_ = schema_test::StartProgramEngine(&host_, &dbaseType_);
    }
    static void TearDownTestSuite() { schema_test::StopProgramEngine(startStatus_); }

    void SetUp() override {
        if (!havePython_) GTEST_SKIP() << "python3-dbf or sqlite3 is missing";
        ASSERT_EQ(writerStatus_, 0);
        ASSERT_EQ(sqliteStatus_, 0);
        ASSERT_EQ(startStatus_, 0);
        FrameFixture::SetUp();
        if (HasFatalFailure()) return;
        schema::SetPreferenceReader(&NoPreference);
        data_ = root + "/data";
        fs::create_directories(data_);
        for (const char* name : {"WORDS.DBF", "OTHER.DBF"}) fs::copy_file(folder_ + "/" + name, data_ + "/" + name);
        ASSERT_TRUE(MakeFrame());
        rows::InstallRowsServices();
        doc_ = schema::DocCreate("values", 0);
        ASSERT_NE(doc_, nullptr);
        ASSERT_TRUE(Attach(kWords, "WORDS.DBF"));
        ASSERT_TRUE(Attach(schema::DocAppendTable(doc_)->tableId, "OTHER.DBF"));
        app::CurrentView().document = doc_;
    }
    void TearDown() override {
        if (doc_) docopen::DocCloseAndDestroy(doc_);
        app::CurrentView() = app::CurrentViewContext{};
        app::InstallNeighbours(app::Neighbours{});
        schema::SetPreferenceReader(nullptr);
        FrameFixture::TearDown();
    }

    bool Attach(uint16_t id, const char* file) {
        const std::string path = data_ + "/" + file;
        OpenParameterBlock block{};
        TableHandle* h = nullptr;
        if (XOpenTable(dbaseType_, 0, path.c_str(), &h, &block) != 0) return false;
        return docopen::TblAttach(doc_, id, path.c_str(), h, static_cast<uint32_t>(dbaseType_), nullptr, nullptr,
                                  nullptr, {}, 0) == 1;
    }
    uint32_t Id(uint16_t table, const char* name) const {
        const TableRecord* t = doc_->tables[table - 1];
        for (uint16_t i = 0; i < t->fieldCount; ++i)
            if (strcasecmp(t->fields[i].name, name) == 0) return MakeFieldId(table, static_cast<uint16_t>(i + 1));
        ADD_FAILURE() << name;
        return 0;
    }
    // sqlite3's answer, one text per line.
    static std::vector<std::string> Sqlite(const std::string& query) {
        const std::string out = folder_ + "/answer.txt";
        EXPECT_EQ(std::system(("cd " + folder_ + " && sqlite3 words.db \"" + query + "\" > " + out).c_str()), 0);
        std::ifstream in(out);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    static std::vector<std::string> Trimmed(std::vector<std::string> texts) {
        for (std::string& t : texts) {
            t.erase(0, t.find_first_not_of(' '));
            while (!t.empty() && t.back() == ' ') t.pop_back();
        }
        return texts;
    }

    static inline HostCallbackTable host_{};
    static inline std::string folder_;
    static inline bool havePython_ = false;
    static inline int writerStatus_ = -1, sqliteStatus_ = -1, startStatus_ = -1, dbaseType_ = -1;
    std::string data_;
    DocumentRecord* doc_ = nullptr;
};

TEST_F(ValueLists, AFieldListsItsDistinctValuesAsSelectDistinctDoesWithoutNulls) {
    int status = -1;
    const std::vector<std::string> codes = Trimmed(rows::ValueListTexts(doc_, Id(kWords, "CODE"), &status));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(codes, Sqlite("SELECT DISTINCT CODE FROM words WHERE CODE <> '' ORDER BY CODE"));
    EXPECT_EQ(codes.size(), 250u);
    const std::vector<std::string> numbers = Trimmed(rows::ValueListTexts(doc_, Id(kWords, "NUM")));
    EXPECT_EQ(numbers, Sqlite("SELECT DISTINCT NUM FROM words ORDER BY NUM"));
}

// 250 values and the blank one: two full pages, and the third, short,
// reaches the end.
TEST_F(ValueLists, ValuesAreReadInPagesOfAHundred) {
    rows::ValueListRecord* list = rows::ValueListCreate(doc_, Id(kWords, "CODE"), 0, rows::kValueListNoField, nullptr);
    ASSERT_NE(list, nullptr);
    uint32_t count = 0;
    EXPECT_EQ(rows::ValueListReadPage(list, 0, 50), 50u);
    EXPECT_FALSE(rows::ValueListStatus(list, &count));
    EXPECT_EQ(list->values.size() / list->width, 100u) << "one page read for 50 values";
    EXPECT_EQ(rows::ValueListReadPage(list, 150, 20), 20u);
    EXPECT_FALSE(rows::ValueListStatus(list, &count));
    EXPECT_EQ(list->values.size() / list->width, 200u);
    EXPECT_EQ(rows::ValueListReadPage(list, 200, 100), 50u) << "only 250 values";
    EXPECT_TRUE(rows::ValueListStatus(list, &count)) << "the third page reaches the end";
    EXPECT_EQ(count, 250u) << "the blank key is read but not listed";
    EXPECT_EQ(list->values.size() / list->width, 251u);
    rows::ValueListFree(list);
}

TEST_F(ValueLists, ATypedValueStartsTheListAtItsPlace) {
    const uint32_t code = Id(kWords, "CODE");
    const struct {
        const char* typed;
        const char* first;
        size_t count;
    } cases[] = {
        {"W105", "W106", 3},   // between two values: the next one
        {"W104", "W104", 3},   // a value itself
        {"W000", "W000", 3},
        {"A", "W000", 3},      // before the first
        {"W497", "W498", 1},   // only the last remains
        {"X", "", 0},          // after the last: nothing
    };
    for (const auto& c : cases) {
        rows::ValueListRecord* list = rows::ValueListCreate(doc_, code, code, rows::kValueListNoField, nullptr);
        ASSERT_NE(list, nullptr);
        rows::ValueListTextRequest request;
        request.typedText = c.typed;
        request.wanted = 3;
        const rows::ValueListText text = rows::ValueListBuildText(list, request);
        const std::vector<std::string> items = Trimmed(text.items);
        EXPECT_EQ(items.size(), c.count) << c.typed;
        if (!items.empty()) {
            EXPECT_EQ(items[0], c.first) << c.typed;
        }
        rows::ValueListFree(list);
    }
    // Backwards from the end: the last values, last first.
    rows::ValueListRecord* list = rows::ValueListCreate(doc_, code, code, rows::kValueListNoField, nullptr);
    ASSERT_NE(list, nullptr);
    rows::ValueListTextRequest back;
    back.backwards = true;
    back.wanted = 2;
    EXPECT_EQ(Trimmed(rows::ValueListBuildText(list, back).items), (std::vector<std::string>{"W498", "W496"}));
    rows::ValueListFree(list);
}

TEST_F(ValueLists, ASecondFieldOfAnotherTableIsIgnoredAndMemoLessFieldsList) {
    const uint32_t code = Id(kWords, "CODE");
    rows::ValueListRecord* other = rows::ValueListCreate(doc_, code, code, Id(kOther, "LABEL"), nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->second, rows::kValueListNoField);
    rows::ValueListFree(other);
    rows::ValueListRecord* same = rows::ValueListCreate(doc_, code, code, Id(kWords, "NUM"), nullptr);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->second, Id(kWords, "NUM"));
    rows::ValueListFree(same);
    EXPECT_EQ(rows::ValueListPrepareIndex(doc_, code, code, Id(kOther, "LABEL"), rows::kIndexCheck), -1);
    EXPECT_EQ(rows::ValueListPrepareIndex(doc_, code, code, rows::kValueListNoField, rows::kIndexCreate), 1);
}

// An index the driver no longer has (the answer -1021 or unusable) is
// made again and the list read in full.
TEST_F(ValueLists, AnIndexTheEngineLacksIsBuiltAndTheListRead) {
    const uint32_t code = Id(kWords, "CODE");
    FieldRecord* field = schema::FldGetById(doc_, code);
    ASSERT_NE(field, nullptr);
    field->indexHandle = 77;
    int status = -1;
    const std::vector<std::string> codes = rows::ValueListTexts(doc_, code, &status);
    EXPECT_EQ(codes.size(), 250u) << status;
    EXPECT_NE(field->indexHandle, 77u);
}

}  // namespace
