// Rows of a document opened from a table python3-dbf writes, moved through
// the real engine and dBASE plug-in: the opened document's rows are laid
// out, the navigation reaches the records in order and the expression
// library's last-record callback answers 1 on the last row only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/debian_python.h"
#include "engine_start.h"
#include "error_report.h"
#include "frame_fixture.h"
#include "linked_engine.h"
#include "message_box.h"
#include "neighbours.h"
#include "open_document.h"
#include "qengine.h"
#include "rec_navigation.h"
#include "schema.h"
#include "view_context.h"
#include "vlmrexpr.h"

namespace {

namespace fs = std::filesystem;

using debian_python::kPython;
// The script takes the target folder as its only argument and leaves ORDERS.DBF there with four
// records. ID runs from 1 to 4, CUSTOMER from "Customer 1" to "Customer 4" and AMOUNT from 10.5 to
// 42. The test's expected ids and names follow from that loop, so both must change together.
constexpr char kWriter[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1] + '/ORDERS.DBF', 'ID N(5,0); CUSTOMER C(20); AMOUNT N(8,2)', dbf_type='db3',
              codepage='cp437')
t.open(dbf.READ_WRITE)
for i in range(4):
    t.append((i + 1, 'Customer %d' % (i + 1), 10.5 * (i + 1)))
t.close()
)";

uint32_t NoPreference(int, uint32_t defaultValue) { return defaultValue; }

// The records subsystem's reading, as far as these rows need it: the main
// table's first and next record through the engine into the row's image.
class EngineRecords : public app::RecordsServices {
public:
    DocumentRecord* doc = nullptr;
    uint16_t DataStateMainTable(const void*) override { return 1; }
    uint16_t DataStateDetailTable(const void*) override { return 1; }
    // Mode 0 reads the first record; every other mode reads the one after the record number stored
    // in the row. The number written back at the end is thus where the next call starts, and a row
    // whose number was changed in between continues from the changed place.
    int RowMoveTableRecord(app::RecPosBufferData* row, uint16_t table, int mode) override {
        TableRecord* t = doc->tables[table - 1];
        uint8_t* image = app::RecPosImage(doc, row, table);
        // The image starts with its status byte, so the engine's record buffer begins one byte in
        // and has one byte less room than the image.
        const SlotWord into = reinterpret_cast<SlotWord>(image + 1);
        const SlotWord room = static_cast<SlotWord>(t->recordImageSize - 1u);
        int32_t count = 1;
        uint32_t last = app::RecPosRecordId(row, table);
        const int r = mode == 0 ? XReadFirst(t->engineTable, 0, reinterpret_cast<SlotWord>(&count), room, into)
                                : XReadNext(t->engineTable, 0, 0, reinterpret_cast<SlotWord>(&last),
                                            reinterpret_cast<SlotWord>(&count), room, into);
        // An engine error and running past the last record both answer 0. The row's record number
        // and status byte are then not updated here, so the row still names the record it stood
        // on.
        if (r != 0 || count == 0) return 0;
        uint32_t id = 0;
        // The record number follows the status byte, 8 bytes, 4 bytes for each field and one more
        // byte. With three fields that is offset 1 + 8 + 12 + 1 = 22. The copy goes through memcpy
        // because that offset is not aligned for a 32-bit read.
        std::memcpy(&id, image + 1 + 8 + 4 * t->fieldCount + 1, 4);
        app::RecPosSetRecordId(row, table, id);
        image[0] = app::kRowLoaded;
        return 1;
    }
};

class RowViews : public app::ViewsServices {
public:
    // Lent by the test, which allocates and frees it; it must be null again once the row is freed.
    app::RecPosBufferData* row = nullptr;
    uint32_t ViewModeWord(const void*) override { return 0x02; }
    app::RecPosBufferData* ViewRowBuffer(const void*) override { return row; }
};

// The table is written and the engine started once for the suite, while each test copies the table
// and opens its own frame. The two stored statuses carry the suite's outcome into SetUp, which
// decides there whether a test can run.
class RowsThroughEngine : public commands_test::FrameFixture {
protected:
    static void SetUpTestSuite() {
        const std::string base = schema_test::EngineFolder() + "/written";
        fs::create_directories(base);
        havePython_ = fs::exists(kPython) &&
                      debian_python::PythonModuleAvailable("dbf");
        if (havePython_) {
            // The stream is a temporary, closed at the end of this statement, so the script is
            // complete on disk before the interpreter is started on it.
            std::ofstream(base + "/writer.py") << kWriter;
            writerStatus_ = std::system((std::string(kPython) + " " + base + "/writer.py " + base).c_str());
        }
        DataSourceTypeRecord* types = nullptr;
        uint32_t count = 0;
        // The program's own record callback, as the program starts the engine.
        startStatus_ = XInit(&types, &count, reinterpret_cast<void*>(&app::ExprNextRecordExists), nullptr, &host_,
                             nullptr, nullptr, "EN", 0, 0);
        if (startStatus_ == 0) {
            app::Engine().types = types;
            app::Engine().typeCount = count;
        }
    }
    static void TearDownTestSuite() {
        // XExit is paired with a successful XInit only, and the link is reset afterwards so that
        // it no longer holds the type list XInit handed out.
        if (startStatus_ == 0) XExit();
        app::Engine() = app::EngineLink{};
    }
    void SetUp() override {
        // The skip has to come before the status checks: without Python the writer does not run
        // and writerStatus_ is still -1, which would be reported as a failure.
        if (!havePython_) GTEST_SKIP() << "python3-dbf is not installed for /usr/bin/python3";
        ASSERT_EQ(writerStatus_, 0);
        ASSERT_EQ(startStatus_, 0);
        FrameFixture::SetUp();
        // A fatal assertion inside the base SetUp returns from that function only, so it has to be
        // asked for here before the rest relies on the base's work.
        if (HasFatalFailure()) return;
        schema::SetPreferenceReader(&NoPreference);
        path = root + "/ORDERS.DBF";
        fs::copy_file(schema_test::EngineFolder() + "/written/ORDERS.DBF", path);
        ASSERT_TRUE(MakeFrame());
        app::Neighbours n{};
        n.records = &records;
        n.views = &views;
        app::InstallNeighbours(n);
        app::InstallViewRows();
    }
    // GoogleTest calls TearDown after a skipped or failed SetUp too, so these steps can run
    // without a frame. The neighbours point at members of this fixture and must be uninstalled
    // before it is destroyed.
    void TearDown() override {
        app::SetLastRecordTest(nullptr);
        app::InstallNeighbours(app::Neighbours{});
        app::CurrentView() = app::CurrentViewContext{};
        DestroyFrame();
        platform::PumpPendingMessages();
        schema::SetPreferenceReader(nullptr);
        FrameFixture::TearDown();
    }

    // Static because the engine is given its address once for the whole suite, beyond the life of
    // a single test's fixture object.
    static inline HostCallbackTable host_{};
    static inline bool havePython_ = false;
    static inline int writerStatus_ = -1;
    static inline int startStatus_ = -1;
    std::string path;
    EngineRecords records;
    RowViews views;
};

bool ImageHolds(const uint8_t* image, uint32_t size, const std::string& text) {
    // Building the string with an explicit size keeps zero bytes inside the binary image from
    // ending the search early.
    const std::string bytes(reinterpret_cast<const char*>(image), size);
    return bytes.find(text) != std::string::npos;
}

TEST_F(RowsThroughEngine, AnOpenedTablesRowsReachEveryRecordInOrder) {
    HWND window = docopen::OpenDocumentFromFrame(path.c_str(), 0);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(docopen::OpenDocuments().size(), 1u);
    DocumentRecord* doc = docopen::OpenDocuments()[0].document;
    // The records double dereferences this pointer on each move, so it must be set before the
    // first RecMoveFirst.
    records.doc = doc;
    ASSERT_EQ(doc->tableCount, 1);
    const TableRecord* orders = doc->tables[0];
    // Laid out at the open: one status byte more than the record buffer.
    EXPECT_EQ(orders->recordImageSize, orders->recordBufferSize + 1);
    ASSERT_NE(doc->scratchRow, nullptr);
    EXPECT_EQ(doc->totalRecordSize, orders->recordImageSize + doc->variableTable->recordImageSize);

    app::CurrentView().document = doc;
    static int viewRecord = 0;
    app::CurrentView().view = &viewRecord;
    app::RecPosBuffer* row = app::RecPosAlloc(0);
    ASSERT_NE(row, nullptr);
    views.row = row;
    // The expression library's IsLastRecord() reaches the rows through the
    // callback the engine was started with.
    std::vector<uint8_t> code(512, 0);
    uint32_t length = static_cast<uint32_t>(code.size()), error = 0;
    ASSERT_EQ(exprParse("IsLastRecord()", &length, code.data(), nullptr, nullptr, &error, nullptr), 0);
    // Gives 0 or 1 for the formula's 16-bit value and -1 when evaluation fails or yields no value,
    // so a failure cannot pass for either real answer in the comparison with last.
    auto evaluated = [&]() -> int {
        ExprResult result{};
        if (exprEval(code.data(), &result, nullptr, nullptr, nullptr) != 0 || !result.value) return -1;
        uint16_t value = 0;
        std::memcpy(&value, result.value, sizeof value);
        return value ? 1 : 0;
    };
    std::vector<uint32_t> ids;
    std::vector<int> last, formula;
    for (int moved = app::RecMoveFirst(row, 1); moved; moved = app::RecMoveNext(row, 1, 1)) {
        ids.push_back(app::RecPosRecordId(row, 1));
        const std::string customer = "Customer " + std::to_string(ids.size());
        EXPECT_TRUE(ImageHolds(app::RecPosImage(doc, row, 1), orders->recordImageSize, customer)) << customer;
        last.push_back(app::ExprNextRecordExists(nullptr));
        formula.push_back(evaluated());
        // The last-record question looks for a following record. Had it moved this row instead of
        // a copy, the number would already be one ahead and the loop would skip records.
        EXPECT_EQ(app::RecPosRecordId(row, 1), ids.back()) << "the test moved a copy";
        // Stops the loop if the reading does not advance; a correct run ends after four records.
        ASSERT_LT(ids.size(), 10u);
    }
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3, 4}));
    // Records 1 to 3 each have a successor and answer 0; for record 4 the engine finds none and
    // the answer turns to 1.
    EXPECT_EQ(last, (std::vector<int>{0, 0, 0, 1}));
    EXPECT_EQ(formula, last);
    app::RecPosFree(row);
    // The window is still open, so the double must not hand out the freed row while closing is
    // handled.
    views.row = nullptr;

    // Closing the window frees the document's own row with it.
    SendMessageA(window, WM_CLOSE, 0, 0);
    // Delivers messages still queued after the close before the list of open documents is checked.
    platform::PumpPendingMessages();
    EXPECT_TRUE(docopen::OpenDocuments().empty());
}

}  // namespace
