// Field texts on the default form over a python3-dbf table through the real
// engine and dBASE plug-in: the field object's value text is the record's
// memo (empty, short, several lines, longer than a kilobyte) and follows the
// record as the row moves; other fields give their display form as a block.
#include <gtest/gtest.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/debian_python.h"
#include "edit_snapshot.h"
#include "error_report.h"
#include "field_text_objects.h"
#include "fields/field_objects.h"
#include "fields/layout_from_fields.h"
#include "frame_fixture.h"
#include "layout/layouts.h"
#include "layout/view_instance.h"
#include "layout/views_services.h"
#include "linked_engine.h"
#include "program_engine.h"
#include "neighbours.h"
#include "objects/obj_slots.h"
#include "open_document.h"
#include "pane/fonts.h"
#include "pane/tests/pane_host.h"
#include "pane/view_pane.h"
#include "pane/view_paint.h"
#include "platform/display.h"
#include "platform/win_memory.h"
#include "qengine.h"
#include "rec_pos.h"
#include "rows.h"
#include "schema.h"
#include "field_values.h"
#include "shapes/check_box.h"
#include "table_open.h"
#include "view_context.h"
#include "view_rows.h"

using namespace views;

namespace {

namespace fs = std::filesystem;
using debian_python::kPython;

// Record 4's memo is 1,200 characters of numbered words over several lines.
constexpr char kWriter[] = R"(
import dbf, sys, datetime
long = '\r\n'.join(' '.join('w%03d' % (k * 10 + j) for j in range(10)) for k in range(24))
t = dbf.Table(sys.argv[1] + '/NOTES.DBF', 'NAME C(12); NOTE M; AMOUNT N(8,2); BORN D; ACTIVE L', dbf_type='db3',
              codepage='cp1252')
t.open(dbf.READ_WRITE)
for row in [('Empty', '', 1234.5, datetime.date(1983, 5, 17), True),
            ('Short', 'Likes tea', -0.25, datetime.date(2000, 2, 29), False),
            ('Lines', 'First line\r\nSecond line\r\nThird', None, None, None),
            ('Long', long, 7, datetime.date(1999, 12, 31), True)]:
    t.append(row)
t.close()
# The stored values as python3-dbf reads them back: amount|year month day|logical, blank when none.
t.open(dbf.READ_ONLY)
with open(sys.argv[1] + '/stored.txt', 'w') as out:
    for r in t:
        born = '' if r.born is None else '%d %d %d' % (r.born.year, r.born.month, r.born.day)
        active = '' if r.active is None else ('T' if r.active else 'F')
        out.write('%s|%s|%s\n' % ('' if r.amount is None else repr(float(r.amount)), born, active))
t.close()
)";

// Rebuilds in C++ the text the writer script stores in record 4, so the two must change together.
// Line k holds the words k * 10 to k * 10 + 9, so the text runs from w000 to w239. A line has 10 *
// 4 + 9 = 49 characters, and 24 lines with 23 two-character breaks give 24 * 49 + 46 = 1,222.
std::string LongMemo() {
    std::string text;
    for (int k = 0; k < 24; ++k) {
        // The break goes before each line but the first, which leaves none at the end, as with the
        // script's join.
        if (k) text += "\r\n";
        for (int j = 0; j < 10; ++j) {
            // The longest word is a space, the w and three digits: five characters and a
            // terminator, which fit in eight.
            char word[8];
            std::snprintf(word, sizeof word, "%sw%03d", j ? " " : "", k * 10 + j);
            text += word;
        }
    }
    return text;
}

// Hands back the caller's own default whatever the id, so settings stored on the machine cannot
// change what the tests see.
uint32_t NoPreference(int, uint32_t defaultValue) { return defaultValue; }

// The table is written and the engine started once for the suite; each test then opens a copy of
// the table with its own document, view, layout and row buffer. The row buffer is the link between
// them: moving it changes what the field objects and the objects interface return.
class MemoTextTest : public commands_test::FrameFixture {
protected:
    // Results are stored here and asserted in SetUp, so a failed step is reported by each test
    // that depends on it.
    static void SetUpTestSuite() {
        folder_ = schema_test::EngineFolder() + "/memotext";
        fs::create_directories(folder_);
        havePython_ = debian_python::PythonModuleAvailable("dbf");
        if (!havePython_) return;
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before the next line runs it.
        std::ofstream(folder_ + "/writer.py") << kWriter;
        writerStatus_ = std::system((std::string(kPython) + " " + folder_ + "/writer.py " + folder_).c_str());
        startStatus_ = schema_test::StartProgramEngine(&host_, &dbaseType_);
    }
    static void TearDownTestSuite() {
        // Also runs when Python was missing; the status passed is then still its starting -1.
        schema_test::StopProgramEngine(startStatus_);
    }

    void SetUp() override {
        // Must come before the status checks: without the dbf module neither step ran, both
        // statuses are still -1, and the test would fail instead of being skipped.
        if (!havePython_) GTEST_SKIP() << "python3-dbf is not installed for /usr/bin/python3";
        ASSERT_EQ(writerStatus_, 0);
        ASSERT_EQ(startStatus_, 0);
        ASSERT_GE(dbaseType_, 0);
        FrameFixture::SetUp();
        // A fatal assertion returns only from the function it stands in, so the caller has to look
        // for it and stop by itself. The same holds after MakeView.
        if (HasFatalFailure()) return;
        schema::SetPreferenceReader(&NoPreference);
        data_ = root + "/data";
        fs::create_directories(data_);
        // The memo texts are in the DBT file, which has to lie beside the DBF under the same base
        // name. copy_file throws when the target exists, so the data folder must not hold these
        // files already.
        for (const char* name : {"NOTES.DBF", "NOTES.DBT"}) fs::copy_file(folder_ + "/" + name, data_ + "/" + name);
        ASSERT_TRUE(MakeFrame());
        rows::InstallRowsServices();
        rows::InstallFieldTextObjects();
        InstallViewsServices();
        ASSERT_TRUE(RegisterViewPaneClass());
        // Dropping the fonts first leaves Arial as the one face added here, so text is measured
        // and drawn from a known list.
        FontFreeAll();
        FontAddFace("Arial", 0, 0x22);
        InstallFieldObjects();
        ASSERT_EQ(XDBLogin(dbaseType_, reinterpret_cast<SlotWord>("DBASE3"), 0, 0, 1, 0), 0);
        doc_ = schema::DocCreate("memotext", 0);
        ASSERT_NE(doc_, nullptr);
        const std::string path = data_ + "/NOTES.DBF";
        OpenParameterBlock block{};
        TableHandle* h = nullptr;
        ASSERT_EQ(XOpenTable(dbaseType_, 0, path.c_str(), &h, &block), 0);
        // The table is number 1 of the document but sits at tables[0]. The rows setup, the row
        // moves and MakeFieldId use the number.
        ASSERT_EQ(docopen::TblAttach(doc_, 1, path.c_str(), h, static_cast<uint32_t>(dbaseType_), nullptr, nullptr,
                                     nullptr, {}, 0), 1);
        ASSERT_NE(app::DocLayoutRecPosFor(doc_), nullptr);
        MakeView();
        if (HasFatalFailure()) return;
        row_ = app::RecPosAllocFor(doc_, 0);
        ASSERT_NE(row_, nullptr);
        // The view borrows the buffer that row_ owns, so TearDown has to clear this pointer before
        // it frees the buffer.
        View()->recordState = row_;
        rows::ViewRowsSetup setup;
        setup.mainTable = 1;
        rows::RowsAttachView(View(), setup);
        // Each test starts on record 1, whose memo is empty. Tests that want another record move
        // on from there.
        ASSERT_EQ(rows::RowMoveTableRecord(row_, 1, rows::kMoveFirst), 1);
    }
    void TearDown() override {
        // gtest calls TearDown after a skipped or failed SetUp too. doc_ is still null if SetUp
        // stopped before creating the document, and there is then no view or row to release.
        if (doc_) {
            // What hangs on the view goes first, while the view, its layout and the document still
            // exist: the edit snapshot, the rows, then the row buffer.
            editing::EditSnapshotFreeFor(View());
            rows::RowsDetachView(View());
            View()->recordState = nullptr;
            app::RecPosFree(row_);
            app::ViewReleaseCurrent();
            app::CurrentView() = app::CurrentViewContext{};
            if (IsWindow(owner_)) DestroyWindow(owner_);
            GlobalUnlock(instance_);
            if (layout_) LayoutFree(layout_);
            while (ViewInstanceCount()) ViewInstanceFree(ViewInstanceAt(0));
            // The record positions belong to the document, so they are released before it is
            // destroyed.
            app::DocFreeRecPos(doc_);
            docopen::DocCloseAndDestroy(doc_);
        }
        // These service tables outlive the fixture object, so default ones are put in their place
        // before the next test starts.
        InstallPaneServices(PaneServices{});
        InstallViewWindowServices(ViewWindowServices{});
        UnregisterClassA(kViewPaneClassName, nullptr);
        FontFreeAll();
        // The type is still negative when the engine never started, and there is then no login to
        // undo. The fifth argument is 0 here and 1 in SetUp.
        if (dbaseType_ >= 0) XDBLogin(dbaseType_, reinterpret_cast<SlotWord>("DBASE3"), 0, 0, 0, 0);
        app::InstallNeighbours(app::Neighbours{});
        schema::SetPreferenceReader(nullptr);
        FrameFixture::TearDown();
    }

    // The default form over the table's fields, in browse mode.
    void MakeView() {
        owner_ = pane_test::CreateOwnerWindow("MemoTextOwner", 600, 400);
        ASSERT_NE(owner_, nullptr);
        instance_ = ViewInstanceCreate(owner_);
        pane_ = pane_test::CreatePaneIn(owner_, 580, 380, 667);
        ASSERT_NE(pane_, nullptr);
        // The document is set before the view becomes current, and the layout is then built from
        // that document's fields.
        View()->document = doc_;
        app::ViewMakeCurrent(pane_);
        layout_ = ViewCreateLayoutFromFields(doc_, kKindForm, nullptr, "memotext");
        ASSERT_NE(layout_, nullptr);
        View()->layout = layout_;
        View()->mode = kViewModeData;
        View()->options |= kViewOptDataReady;
        // Current again, now with the form.
        app::ViewReleaseCurrent();
        app::ViewMakeCurrent(pane_);
        ASSERT_EQ(app::CurrentView().document, doc_);
    }
    ViewInstance* View() { return static_cast<ViewInstance*>(GlobalLock(instance_)); }
    // The handle stays locked on return, so pointers into the layout, such as the slot ObjectOf
    // returns, can be held across later calls.
    LayoutRecord* Layout() { return static_cast<LayoutRecord*>(GlobalLock(layout_)); }

    // The field object of the form bound to the named field.
    ObjSlot* ObjectOf(const char* name) {
        LayoutRecord* l = Layout();
        // The objects form a list linked by array index, not by position in the array. Index 0
        // ends it, and the capacity test stops the walk at an index outside the array.
        for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next) {
            ObjSlot* s = &l->current.objects[i];
            const FieldRecord* f = FldObjField(s);
            // Slots without a field give null and are passed over. The name is compared without
            // regard to case.
            if (f && strcasecmp(f->name, name) == 0) return s;
        }
        ADD_FAILURE() << "no field object for " << name;
        return nullptr;
    }
    // The field id of the named field of the table.
    uint32_t FieldIdOf(const char* name) {
        const TableRecord* t = doc_->tables[0];
        // Field numbers in an id start at 1 while the array starts at 0: AMOUNT, the third field,
        // is at index 2 and gets MakeFieldId(1, 3).
        for (uint16_t i = 0; i < t->fieldCount; ++i)
            if (strcasecmp(t->fields[i].name, name) == 0) return MakeFieldId(1, static_cast<uint16_t>(i + 1));
        ADD_FAILURE() << "no field " << name;
        return kNoFieldId;
    }
    // The field's value block through the objects interface; `present`
    // tells whether there was one.
    std::string ValueBlock(const char* name, bool* present) {
        // A starting value other than 0 shows whether the call sets the length when it returns no
        // block.
        uint32_t length = 77;
        HGLOBAL block = app::Neighbour().objects->FldGetTextHandle(FieldIdOf(name), row_, &length);
        *present = block != nullptr;
        if (!block) {
            EXPECT_EQ(length, 0u) << name;
            return "";
        }
        const auto* p = static_cast<const char*>(GlobalLock(block));
        // GlobalSize may exceed the size asked for, so the text ends at its terminator; the size
        // merely bounds the search.
        std::string text(p, strnlen(p, GlobalSize(block)));
        GlobalUnlock(block);
        GlobalFree(block);
        // The reported length must not count the terminator, nor any text behind an embedded null.
        EXPECT_EQ(length, text.size()) << name;
        return text;
    }
    // The text the object draws for the current row: its block, else its text.
    std::string Drawn(const char* name, bool* fromBlock = nullptr) {
        ObjSlot* s = ObjectOf(name);
        if (!s) return "<none>";
        char text[kFldTextSize] = {};
        HGLOBAL block = nullptr;
        // The text arrives in one of two ways: as a block the caller must free, or in the fixed
        // buffer when no block is given.
        FldObjGetText(s, row_, text, true, &block);
        if (fromBlock) *fromBlock = block != nullptr;
        if (!block) return text;
        const auto* p = static_cast<const char*>(GlobalLock(block));
        std::string shown(p ? p : "", p ? strnlen(p, GlobalSize(block)) : 0);
        GlobalUnlock(block);
        GlobalFree(block);
        return shown;
    }

    // Pixels of the object's value box that differ from its top-left corner
    // after the pane painted the current record.
    int InkInValueBox(ObjSlot* s) {
        // UpdateWindow paints at once rather than when messages are next handled. Without it the
        // capture could still show the previous record.
        InvalidateRect(pane_, nullptr, TRUE);
        UpdateWindow(pane_);
        LRect box{};
        ObjSend(s, OM_GETRECT, 2, reinterpret_cast<LPARAM>(&box));
        const pane_test::PaneImage image = pane_test::CapturePane(owner_, pane_);
        EXPECT_TRUE(image.ok);
        // Inside the frame of the box.
        const int left = box.left / kPixel + 2, top = box.top / kPixel + 2;
        // Layout units are divided by 240 to get pixels, then two pixels are taken off for the
        // frame: a right edge at 48000 gives 200 - 2 = 198. Right and bottom are exclusive, hence
        // the - 1 in the check below.
        const int right = box.right / kPixel - 2, bottom = box.bottom / kPixel - 2;
        if (!image.Inside(left, top) || !image.Inside(right - 1, bottom - 1) || left >= right || top >= bottom) {
            ADD_FAILURE() << "value box outside the window";
            return -1;
        }
        // The corner pixel serves as the background colour, so the count works for any plain fill
        // as long as no ink falls on that corner.
        return image.CountNot(left, top, right, bottom, image.At(left, top));
    }
    static constexpr int32_t kPixel = 15 * 16;   // layout units of one pixel at 100 %

    static inline HostCallbackTable host_{};
    static inline std::string folder_;
    static inline bool havePython_ = false;
    // The statuses and the type start as failures, so a step that never ran cannot pass for one
    // that succeeded.
    static inline int writerStatus_ = -1;
    static inline int startStatus_ = -1;
    static inline int dbaseType_ = -1;
    std::string data_;
    DocumentRecord* doc_ = nullptr;
    app::RecPosBuffer* row_ = nullptr;
    HWND owner_ = nullptr;
    HWND pane_ = nullptr;
    HGLOBAL instance_ = nullptr;
    HGLOBAL layout_ = nullptr;
};

}  // namespace

TEST_F(MemoTextTest, EachRecordShowsItsOwnMemoAsTheRowMoves) {
    struct Case {
        const char* name;
        std::string memo;
    };
    // The cases stand in the order in which the script appends the records, because the loop steps
    // through the table with kMoveNext.
    const Case cases[] = {
        {"Empty", ""},
        {"Short", "Likes tea"},
        {"Lines", "First line\r\nSecond line\r\nThird"},
        {"Long", LongMemo()},
    };
    ASSERT_GT(cases[3].memo.size(), 1024u);
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].name);
        if (k) {
            ASSERT_EQ(rows::RowMoveTableRecord(row_, 1, rows::kMoveNext), 1);
        }
        bool fromBlock = false;
        const std::string memo = Drawn("NOTE", &fromBlock);
        // This holds for the empty memo too: it must come as a block with no text, not as a
        // missing block.
        EXPECT_TRUE(fromBlock) << "a memo is drawn from its text block";
        EXPECT_EQ(memo, cases[k].memo);
        EXPECT_EQ(memo.find("(memo)"), std::string::npos);
        // Starts as the opposite of what is expected, so the check below fails if Drawn leaves it
        // alone.
        bool nameFromBlock = true;
        std::string name = Drawn("NAME", &nameFromBlock);
        // NAME is 12 characters wide and may come padded with blanks. For a text of blanks alone
        // find_last_not_of gives npos, and npos + 1 is 0, so the whole string is erased.
        name.erase(name.find_last_not_of(' ') + 1);
        EXPECT_FALSE(nameFromBlock) << "other fields keep their formatted value";
        EXPECT_EQ(name, cases[k].name);
    }
    // Back to the first record: its memo is empty again.
    ASSERT_EQ(rows::RowMoveTableRecord(row_, 1, rows::kMoveFirst), 1);
    // The record before this move had the long memo, so text kept from the old row would show up
    // here.
    EXPECT_EQ(Drawn("NOTE"), "");
}

TEST_F(MemoTextTest, TheBlockHoldsTheTextAndItsLength) {
    ASSERT_EQ(rows::RowMoveTableRecord(row_, 1, rows::kMoveNext), 1);
    const FieldRecord* note = FldObjField(ObjectOf("NOTE"));
    const FieldRecord* name = FldObjField(ObjectOf("NAME"));
    ASSERT_NE(note, nullptr);
    ASSERT_NE(name, nullptr);
    const TableRecord* t = doc_->tables[0];
    uint32_t noteId = 0, nameId = 0;
    for (uint16_t i = 0; i < t->fieldCount; ++i) {
        const uint32_t id = MakeFieldId(1, static_cast<uint16_t>(i + 1));
        // Compares addresses, not names: this works because the field object points at the
        // document's own field record rather than at a copy.
        if (&t->fields[i] == note) noteId = id;
        if (&t->fields[i] == name) nameId = id;
    }
    ASSERT_NE(noteId, 0u);
    uint32_t length = 99;
    HGLOBAL block = app::Neighbour().objects->FldGetTextHandle(noteId, row_, &length);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(length, 9u);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(block)), "Likes tea");
    GlobalUnlock(block);
    GlobalFree(block);
    // Other fields give their value in its display form.
    length = 99;
    block = app::Neighbour().objects->FldGetTextHandle(nameId, row_, &length);
    ASSERT_NE(block, nullptr) << "a text field's value";
    // Built from the reported length instead of the terminator, so the length is tested as well.
    // Five characters are compared because padding may follow the name.
    EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(block)), length).substr(0, 5), "Short");
    GlobalUnlock(block);
    GlobalFree(block);
    length = 99;
    EXPECT_EQ(app::Neighbour().objects->FldGetTextHandle(kNoFieldId, row_, &length), nullptr) << "no field";
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(app::Neighbour().objects->FldGetTextHandle(noteId, nullptr, &length), nullptr) << "no row";
    // Find mode's texts are the typed conditions, not the record's memo.
    View()->mode = kViewModeFind;
    EXPECT_EQ(app::Neighbour().objects->FldGetTextHandle(noteId, row_, &length), nullptr) << "find mode";
    View()->mode = kViewModeData;
}

// An object procedure is a plain function with no room for a test's data, so the log is reached
// through this pointer. Null turns recording off.
std::vector<std::pair<UINT, WPARAM>>* scrollLog = nullptr;

// Notes the two scroll bar messages with their WPARAM and passes each message on to the normal
// procedure, so the object behaves as it would without the recorder.
intptr_t RecordingProc(ObjSlot* s, UINT m, WPARAM w, LPARAM l) {
    if ((m == kFldMsgShowScrollBar || m == kFldMsgHideAux) && scrollLog) scrollLog->push_back({m, w});
    return FieldObjProc(s, m, w, l);
}

TEST_F(MemoTextTest, ThePaneDrawsTheMemoAndALongOneScrolls) {
    ObjSlot* note = ObjectOf("NOTE");
    ASSERT_NE(note, nullptr);
    // Record 1 has no memo text, so this count is the baseline for whatever else is inside the
    // box.
    const int empty = InkInValueBox(note);
    ASSERT_EQ(rows::RowMoveTableRecord(row_, 1, rows::kMoveNext), 1);
    const int shortMemo = InkInValueBox(note);
    EXPECT_GT(shortMemo, empty + 20) << "the short memo's text is drawn in its box";

    // Painting in the form's body: the long memo asks for its scroll bar, a
    // short one hides it.
    note->proc = RecordingProc;
    std::vector<std::pair<UINT, WPARAM>> log;
    scrollLog = &log;
    HDC dc = GetDC(pane_);
    HDC kept = app::CurrentView().drawDC;
    app::CurrentView().drawDC = dc;
    SetMapMode(dc, MM_ANISOTROPIC);
    // Maps 1440 logical units to one inch of the device, so drawing is in twips: at 96 pixels an
    // inch, 15 units make a pixel.
    SetWindowExtEx(dc, 1440, 1440, nullptr);
    SetViewportExtEx(dc, GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY), nullptr);
    PaintFrame frame;
    frame.record = row_;
    frame.panel = Layout()->root;
    ObjSend(note, OM_PAINT, 0x10, reinterpret_cast<LPARAM>(&frame));
    // Goes from record 2 straight to record 4, the long memo, so the log gets one entry from each
    // of the two paints.
    ASSERT_EQ(rows::RowMoveTableRecord(row_, 1, rows::kMoveLast), 1);
    ObjSend(note, OM_PAINT, 0x10, reinterpret_cast<LPARAM>(&frame));
    // The log is a local variable and the slot lives on until TearDown, so the pointer and the
    // procedure are put back before the asserts below can leave the test.
    scrollLog = nullptr;
    note->proc = FieldObjProc;
    app::CurrentView().drawDC = kept;
    ReleaseDC(pane_, dc);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].first, kFldMsgHideAux) << "a short memo fits";
    EXPECT_EQ(log[1].first, kFldMsgShowScrollBar) << "a long memo scrolls";
    // The second value carries a line count. The memo has 24 lines of its own, and wrapping in the
    // box can add more, hence a lower bound and not an exact number.
    EXPECT_GE(log[1].second, 25u) << "at least its 24 lines + 1";
}

// Values other than memos come through the objects interface in the form the
// display formats give them, checked against python3-dbf's stored values and
// against the field object's own text for the same record.
TEST_F(MemoTextTest, OtherFieldsComeInTheirDisplayFormAsPython3DbfStoredThem) {
    // Each line reads amount|year month day|logical: record 1 is 1234.5|1983 5 17|T, and record 3,
    // which has no values, is just two bars.
    std::ifstream stored(folder_ + "/stored.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(stored, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u);
    std::string trueText, falseText;
    for (size_t k = 0; k < lines.size(); ++k) {
        SCOPED_TRACE("record " + std::to_string(k + 1) + ": " + lines[k]);
        if (k) {
            ASSERT_EQ(rows::RowMoveTableRecord(row_, 1, rows::kMoveNext), 1);
        }
        std::istringstream parts(lines[k]);
        std::string amount, born, active;
        std::getline(parts, amount, '|');
        std::getline(parts, born, '|');
        // With nothing left after the last bar this read fails and leaves the string empty, which
        // is how an unset logical is recognised.
        std::getline(parts, active, '|');
        bool present = false;
        const std::string amountText = ValueBlock("AMOUNT", &present);
        EXPECT_EQ(present, !amount.empty()) << "a blank number gives no block";
        if (!amount.empty()) {
            // strtod stops at the first character that is not part of a number, so a text with a
            // thousands separator, such as 1,234.5, would read as 1 and fail.
            EXPECT_DOUBLE_EQ(std::strtod(amountText.c_str(), nullptr), std::strtod(amount.c_str(), nullptr));
        }
        const std::string bornText = ValueBlock("BORN", &present);
        EXPECT_EQ(present, !born.empty()) << "a blank date gives no block";
        if (!born.empty()) {
            int year = 0, month = 0, day = 0, shownMonth = 0, shownDay = 0, shownYear = 0;
            std::sscanf(born.c_str(), "%d %d %d", &year, &month, &day);
            // The display order is month, day, year while the stored order is year, month, day:
            // 1983 5 17 has to appear as 5/17/1983.
            ASSERT_EQ(std::sscanf(bornText.c_str(), "%d/%d/%d", &shownMonth, &shownDay, &shownYear), 3) << bornText;
            EXPECT_EQ(shownMonth, month);
            EXPECT_EQ(shownDay, day);
            EXPECT_EQ(shownYear, year) << "four-digit years as the form shows them";
        }
        const std::string activeText = ValueBlock("ACTIVE", &present);
        EXPECT_EQ(present, !active.empty()) << "an unset logical gives no block";
        // Records 1 and 4 supply the true text and record 2 the false one. Record 3 is unset and
        // supplies neither.
        if (active == "T") trueText = activeText;
        if (active == "F") falseText = activeText;
        // The same text the field object shows without a display format.
        for (const char* name : {"AMOUNT", "BORN", "ACTIVE", "NAME"}) {
            ObjSlot* s = ObjectOf(name);
            ASSERT_NE(s, nullptr);
            char text[kFldTextSize] = {};
            // With no block pointer the text can come back only through the buffer. For record 3's
            // blank values the zeroed buffer and the missing block both compare as empty.
            FldObjGetText(s, row_, text, false, nullptr);
            EXPECT_EQ(ValueBlock(name, &present), text) << name;
        }
    }
    EXPECT_FALSE(trueText.empty());
    EXPECT_FALSE(falseText.empty());
    EXPECT_NE(trueText, falseText);
    // A check box with the default on text shows the logical field's value.
    char on[64] = {};
    // The on text is read from the program's resources, so the check follows the wording there
    // instead of a copy in the test.
    ASSERT_GT(LoadStringA(app::App().resources, kCheckDefaultOn, on, sizeof on), 0);
    EXPECT_TRUE(CheckBoxShowsOn(trueText, on, schema::kTypeBoolean)) << trueText << " against " << on;
    EXPECT_FALSE(CheckBoxShowsOn(falseText, on, schema::kTypeBoolean)) << falseText << " against " << on;
}
