// In-place editing over a python3-dbf table through the real engine and
// dBASE plug-in: the edit window over a field of the current record, typed
// values stored and committed and read back by python3-dbfread, refused
// text keeping the user in the field, Tab across fields and records, and a
// window closed in the middle of an edit losing nothing.
#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/testing/debian_python.h"
#include "VLMRES_ids.h"
#include "design/parts.h"
#include "edit_snapshot.h"
#include "error_report.h"
#include "neighbours.h"
#include "editing.h"
#include "field_edit.h"
#include "field_edit_window.h"
#include "field_object_double.h"
#include "fieldedit_install.h"
#include "fields/field_objects.h"
#include "fields/layout_from_fields.h"
#include "field_list_edit.h"
#include "entry_template_window.h"
#include "locale_settings.h"
#include "list_conditions.h"
#include "list_pager.h"
#include "list_window.h"
#include "number_template_window.h"
#include "format_list.h"
#include "format_templates.h"
#include "display_format.h"
#include "value_list_source.h"
#include "value_lists.h"
#include "validation.h"
#include "frame_fixture.h"
#include "input_text.h"
#include "layout/layouts.h"
#include "layout/view_instance.h"
#include "layout/views_services.h"
#include "linked_engine.h"
#include "program_engine.h"
#include "message_box.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "open_document.h"
#include "pane/fonts.h"
#include "pane/tests/pane_host.h"
#include "pane/view_pane.h"
#include "platform/win_controls.h"
#include "platform/win_memory.h"
#include "prop_atoms.h"
#include "qengine.h"
#include "rec_pos.h"
#include "rows.h"
#include "schema.h"
#include "tab_chain.h"
#include "tab_moves.h"
#include "table_helpers.h"
#include "table_open.h"
#include "view_context.h"

using namespace views;

namespace {

namespace fs = std::filesystem;
using debian_python::kPython;

constexpr char kWriter[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1] + '/PEOPLE.DBF', 'NAME C(20); CITY C(20); AGE N(3,0); PRICE N(5,2); NOTE M; BORN D', dbf_type='db3', codepage='cp1252')
t.open(dbf.READ_WRITE)
for row in [('Ann', 'Boston', 31, 1.5, 'Likes tea', None), ('Bob\nLee', 'Denver', 42, 2.25, 'Two\r\nlines', None), ('Cy', 'Austin', 27, 0, '', None)]:
    t.append(row)
t.close()
t = dbf.Table(sys.argv[1] + '/TOWNS.DBF', 'TOWN C(20); OWNER C(20)', dbf_type='db3', codepage='cp1252')
t.open(dbf.READ_WRITE)
for row in [('Paris', 'Ann'), ('Austin', 'Cy'), ('Boston', 'Cy'), ('Lima', ''), ('Boston', 'Ann'), ('Oslo', 'Cy'), ('Rome', 'Annie')]:
    t.append(row)
t.close()
)";

// python3-dbfread's view of the table: one line per record, the fields
// named (by default the first four); line ends show as '~'.
constexpr char kReader[] = R"(
import dbfread, sys
names = sys.argv[2:] or ['NAME', 'CITY', 'AGE', 'PRICE']
for r in dbfread.DBF(sys.argv[1], encoding='cp1252'):
    print('|'.join(str(r[n] if r[n] is not None else '').strip() for n in names).replace('\r', '').replace('\n', '~'))
)";

uint32_t NoPreference(int, uint32_t defaultValue) { return defaultValue; }

class FieldEditPeerTest : public commands_test::FrameFixture {
protected:
    static void SetUpTestSuite() {
        folder_ = schema_test::EngineFolder() + "/fieldedit";
        fs::create_directories(folder_);
        havePython_ = debian_python::PythonModuleAvailable("dbf, dbfread");
        if (!havePython_) return;
        std::ofstream(folder_ + "/writer.py") << kWriter;
        std::ofstream(folder_ + "/reader.py") << kReader;
        writerStatus_ = std::system((std::string(kPython) + " " + folder_ + "/writer.py " + folder_).c_str());
        startStatus_ = schema_test::StartProgramEngine(&host_, &dbaseType_);
    }
    static void TearDownTestSuite() {
        schema_test::StopProgramEngine(startStatus_);
    }

    void SetUp() override {
        if (!havePython_) GTEST_SKIP() << "python3-dbf or python3-dbfread is not installed for /usr/bin/python3";
        ASSERT_EQ(writerStatus_, 0);
        ASSERT_EQ(startStatus_, 0);
        ASSERT_GE(dbaseType_, 0);
        FrameFixture::SetUp();
        if (HasFatalFailure()) return;
        schema::SetPreferenceReader(&NoPreference);
        data_ = root + "/data";
        fs::create_directories(data_);
        for (const char* name : {"PEOPLE.DBF", "PEOPLE.DBT", "TOWNS.DBF"})
            fs::copy_file(folder_ + "/" + name, data_ + "/" + name);
        ASSERT_TRUE(MakeFrame());
        app::SetMessageObserver([this](int id, UINT, const app::MsgArgs&) { shown.push_back(id); });
        for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP})
            platform::AnswerDialog(box, {platform::DialogStep::Press(IDOK)});
        rows::InstallRowsServices();
        InstallViewsServices();
        ASSERT_TRUE(RegisterViewPaneClass());
        FontFreeAll();
        FontAddFace("Arial", 0, 0x22);
        ObjRegisterProc(kObjField, &fieldedit_test::FieldProc);
        InstallFieldEditing();
        ASSERT_EQ(XDBLogin(dbaseType_, reinterpret_cast<SlotWord>("DBASE3"), 0, 0, 1, 0), 0);
        doc_ = schema::DocCreate("fieldedit", 0);
        ASSERT_NE(doc_, nullptr);
        ASSERT_TRUE(Attach(1, "PEOPLE.DBF"));
        // The towns people own, for lists limited to related records.
        ASSERT_NE(schema::DocAppendTable(doc_), nullptr);
        ASSERT_TRUE(Attach(2, "TOWNS.DBF"));
        ASSERT_NE(app::DocLayoutRecPosFor(doc_), nullptr);
        MakeView();
        if (HasFatalFailure()) return;
        row_ = app::RecPosAllocFor(doc_, 0);
        ASSERT_NE(row_, nullptr);
        View()->recordState = row_;
        rows::ViewRowsSetup setup;
        setup.mainTable = 1;
        rows::RowsAttachView(View(), setup);
        ASSERT_EQ(rows::RowMoveTableRecord(row_, 1, rows::kMoveFirst), 1);
        // NOTE's box holds three lines; the others one.
        for (const char* name : {"NAME", "CITY", "AGE", "PRICE", "NOTE"})
            AddField(Id(name), std::strcmp(name, "NOTE") == 0 ? 3 : 1);
    }
    void TearDown() override {
        if (doc_) {
            if (pane_ && IsWindow(pane_)) ViewCancelFieldEdit();
            editing::EditSnapshotFreeFor(View());
            rows::RowsDetachView(View());
            View()->recordState = nullptr;
            app::RecPosFree(row_);
            app::ViewReleaseCurrent();
            app::CurrentView() = app::CurrentViewContext{};
            if (IsWindow(owner_)) DestroyWindow(owner_);
            GlobalUnlock(instance_);
            LayoutFree(layout_);
            while (ViewInstanceCount()) ViewInstanceFree(ViewInstanceAt(0));
            app::DocFreeRecPos(doc_);
            docopen::DocCloseAndDestroy(doc_);
        }
        InstallPaneServices(PaneServices{});
        InstallViewWindowServices(ViewWindowServices{});
        UnregisterClassA(kViewPaneClassName, nullptr);
        FontFreeAll();
        if (dbaseType_ >= 0) XDBLogin(dbaseType_, reinterpret_cast<SlotWord>("DBASE3"), 0, 0, 0, 0);
        app::InstallNeighbours(app::Neighbours{});
        schema::SetPreferenceReader(nullptr);
        FrameFixture::TearDown();
    }

    void MakeView() {
        owner_ = pane_test::CreateOwnerWindow("FieldEditPeerOwner", 600, 400);
        ASSERT_NE(owner_, nullptr);
        instance_ = ViewInstanceCreate(owner_);
        layout_ = LayoutCreate(doc_, kKindForm, nullptr, true);
        ASSERT_NE(layout_, nullptr);
        View()->document = doc_;
        View()->layout = layout_;
        View()->mode = kViewModeData;
        View()->options |= kViewOptDataReady;
        Layout()->root->rect = LRect{0, 0, Px(580), Px(380)};
        pane_ = pane_test::CreatePaneIn(owner_, 580, 380);
        ASSERT_NE(pane_, nullptr);
        app::ViewMakeCurrent(pane_);
        ASSERT_EQ(app::CurrentView().document, doc_);
    }
    bool Attach(uint16_t id, const char* file) {
        const std::string path = data_ + "/" + file;
        OpenParameterBlock block{};
        TableHandle* h = nullptr;
        if (XOpenTable(dbaseType_, 0, path.c_str(), &h, &block) != 0) return false;
        return docopen::TblAttach(doc_, id, path.c_str(), h, static_cast<uint32_t>(dbaseType_), nullptr, nullptr,
                                  nullptr, {}, 0) == 1;
    }
    uint32_t Id(const char* name) const {
        const TableRecord* t = doc_->tables[0];
        for (uint16_t i = 0; i < t->fieldCount; ++i)
            if (strcasecmp(t->fields[i].name, name) == 0) return MakeFieldId(1, static_cast<uint16_t>(i + 1));
        ADD_FAILURE() << name;
        return 0;
    }
    ViewInstance* View() { return static_cast<ViewInstance*>(GlobalLock(instance_)); }
    LayoutRecord* Layout() { return static_cast<LayoutRecord*>(GlobalLock(layout_)); }
    static int32_t Px(int n) { return n * 15 * 16; }
    uint16_t AddField(uint32_t field, int lines) {
        ObjSlot t;
        ObjInitSlot(&t);
        ObjGetProc(kObjField, &t);
        const int k = static_cast<int>(objects_.size());
        t.rect = LRect{Px(10), Px(10 + 30 * k), Px(200), Px(10 + 30 * k + 20 * lines)};
        t.style = ObjStyleBlock{0, 0xFFFFFF, 0, kColourNone, 0, 0};
        t.font.height = 200;
        t.typeWords[0] = field;
        LayoutRecord* l = Layout();
        const uint16_t i = ObjCreateFromTemplate(l, &t, kCreateUnregistered, PartRef{kPartPanel, l->root});
        EXPECT_NE(i, 0);
        TabOrderAppendObject(&l->current, i);
        objects_.push_back(i);
        return i;
    }
    uint16_t Object(const char* name) {
        const char* names[] = {"NAME", "CITY", "AGE", "PRICE", "NOTE"};
        for (size_t k = 0; k < 5; ++k)
            if (std::strcmp(names[k], name) == 0) return objects_[k];
        return 0;
    }
    HWND EditOf() { return View()->editWindow; }
    void Type(const std::string& text) {
        for (char c : text) SendMessageA(EditOf(), WM_CHAR, static_cast<unsigned char>(c), 0);
    }
    std::vector<std::string> Read(const char* fields = "") {
        const std::string out = data_ + "/read.txt";
        const std::string command =
            std::string(kPython) + " " + folder_ + "/reader.py " + data_ + "/PEOPLE.DBF " + fields + " > " + out;
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(out);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    int Shown(int id) const {
        int n = 0;
        for (int s : shown) n += s == id;
        return n;
    }

    static inline HostCallbackTable host_{};
    static inline std::string folder_;
    static inline bool havePython_ = false;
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
    std::vector<uint16_t> objects_;
    std::vector<int> shown;
};

}  // namespace

TEST_F(FieldEditPeerTest, ATypedValueIsStoredThenCommittedAndReadByDbfread) {
    ASSERT_TRUE(ViewBeginFieldEdit(Object("CITY"), true));
    ASSERT_NE(EditOf(), nullptr);
    EXPECT_EQ(GetDlgCtrlID(EditOf()), kFieldEditControlId);
    EXPECT_EQ(GetFocus(), EditOf());
    EXPECT_EQ(FldEditText(EditOf()), "Boston");
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetPropA(EditOf(), kIsFieldObjectProp)), Object("CITY"));
    Type("Denver");
    EXPECT_EQ(FldEditText(EditOf()), "Denver") << "the whole text was selected";
    ASSERT_TRUE(ViewEndFieldEdit());
    EXPECT_EQ(EditOf(), nullptr);
    EXPECT_EQ(View()->fieldInEdit, 0);
    EXPECT_EQ(Read()[0], "Ann|Boston|31|1.5") << "nothing is written before the commit";
    uint16_t flags = 0;
    ASSERT_EQ(editing::RowCommit(row_, &flags), 1);
    EXPECT_EQ(Read()[0], "Ann|Denver|31|1.5");

    // An edit that changed nothing stores nothing.
    ASSERT_TRUE(ViewBeginFieldEdit(Object("NAME"), false));
    ASSERT_TRUE(ViewEndFieldEdit());
    EXPECT_EQ(editing::EditSnapshotOf(), nullptr);
}

TEST_F(FieldEditPeerTest, RefusedTextKeepsTheUserInTheField) {
    ASSERT_TRUE(ViewBeginFieldEdit(Object("AGE"), true));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetPropA(EditOf(), app::PropName(kAtomMaxChars))), 3u);
    Type("abc");
    EXPECT_FALSE(ViewEndFieldEdit()) << "not a number";
    EXPECT_EQ(Shown(records::kMsgNotNumber), 1);
    ASSERT_NE(EditOf(), nullptr) << "the edit window stays";
    EXPECT_EQ(View()->fieldInEdit, Object("AGE"));
    // The window cannot be left with the text either: nothing is lost.
    EXPECT_EQ(InstalledViewWindowServices().leaveRecord(owner_, 2), 0);
    EXPECT_EQ(Read()[0], "Ann|Boston|31|1.5");
    SendMessageA(EditOf(), EM_SETSEL, 0, -1);
    Type("45");
    ASSERT_TRUE(ViewEndFieldEdit());
    EXPECT_EQ(InstalledViewWindowServices().leaveRecord(owner_, 2), 1);
    EXPECT_EQ(Read()[0], "Ann|Boston|45|1.5");
}

TEST_F(FieldEditPeerTest, ClosingInTheMiddleOfAnEditCommitsTheTypedText) {
    ASSERT_TRUE(ViewBeginFieldEdit(Object("PRICE"), true));
    // N(5,2): two digits before the point, two after.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetPropA(EditOf(), app::PropName(kAtomMaxChars))), 2u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetPropA(EditOf(), app::PropName(kAtomMaxDecimals))), 2u);
    Type("12.756");
    EXPECT_EQ(FldEditText(EditOf()), "12.75") << "the sixth character is refused";
    EXPECT_EQ(InstalledViewWindowServices().leaveRecord(owner_, 2), 1);
    EXPECT_EQ(EditOf(), nullptr);
    EXPECT_EQ(Read()[0], "Ann|Boston|31|12.75");
}

TEST_F(FieldEditPeerTest, TextFieldsTakeTheirWidth) {
    ASSERT_TRUE(ViewBeginFieldEdit(Object("CITY"), true));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetPropA(EditOf(), app::PropName(kAtomMaxChars))), 20u);
    Type("Albuquerque New Mexico");
    EXPECT_EQ(FldEditText(EditOf()), "Albuquerque New Mexi");
    ASSERT_TRUE(ViewEndFieldEdit());
    EXPECT_EQ(InstalledViewWindowServices().leaveRecord(owner_, 2), 1);
    EXPECT_EQ(Read()[0], "Ann|Albuquerque New Mexi|31|1.5");
}

TEST_F(FieldEditPeerTest, AOneLineFieldHoldingALineFeedOpensMultiLine) {
    ASSERT_EQ(rows::RowMoveTableRecord(row_, 1, rows::kMoveNext), 1);
    ASSERT_TRUE(ViewBeginFieldEdit(Object("NAME"), false));
    const auto style = static_cast<DWORD>(GetWindowLongA(EditOf(), GWL_STYLE));
    EXPECT_TRUE(style & ES_AUTOVSCROLL);
    EXPECT_FALSE(style & ES_AUTOHSCROLL);
    EXPECT_NE(GetPropA(EditOf(), app::PropName(kAtomAutoGrow)), nullptr);
    EXPECT_EQ(FldEditText(EditOf()), "Bob\r\nLee");
    EXPECT_EQ(SendMessageA(EditOf(), EM_GETLINECOUNT, 0, 0), 2);
    RECT r{};
    GetWindowRect(EditOf(), &r);
    const int twoLines = r.bottom - r.top;
    SendMessageA(EditOf(), EM_SETSEL, 8, 8);
    SendMessageA(EditOf(), WM_CHAR, 'x', 0);
    EXPECT_EQ(FldEditText(EditOf()), "Bob\r\nLeex");
    SendMessageA(EditOf(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("\r\nSr"));
    GetWindowRect(EditOf(), &r);
    EXPECT_GT(r.bottom - r.top, twoLines) << "the window grows with its lines";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetPropA(EditOf(), app::PropName(kAtomEditHeight))),
              static_cast<uintptr_t>(r.bottom - r.top));
    ViewCancelFieldEdit();
    EXPECT_EQ(Read()[1], "Bob~Lee|Denver|42|2.25") << "a cancelled edit stores nothing";

    // The one-line CITY field of the same record stays one line.
    ASSERT_TRUE(ViewBeginFieldEdit(Object("CITY"), false));
    EXPECT_TRUE(static_cast<DWORD>(GetWindowLongA(EditOf(), GWL_STYLE)) & ES_AUTOHSCROLL);
    EXPECT_EQ(GetPropA(EditOf(), app::PropName(kAtomAutoGrow)), nullptr);
}

TEST_F(FieldEditPeerTest, TabWalksTheFieldsAndCommitsOnTheWayToTheNextRecord) {
    ASSERT_TRUE(ViewBeginFieldEdit(Object("AGE"), true));
    Type("50");
    SendMessageA(EditOf(), WM_CHAR, '\t', 0);   // the pane takes Tab
    EXPECT_EQ(View()->fieldInEdit, Object("PRICE"));
    EXPECT_EQ(FldEditText(EditOf()), "1.5");
    EXPECT_EQ(Read()[0], "Ann|Boston|31|1.5") << "moving within the record commits nothing";
    SendMessageA(EditOf(), WM_CHAR, '\t', 0);
    EXPECT_EQ(View()->fieldInEdit, Object("NOTE"));
    EXPECT_EQ(FldEditText(EditOf()), "Likes tea");
    SendMessageA(EditOf(), EM_SETSEL, 9, 9);
    SendMessageA(EditOf(), WM_CHAR, '\t', 0);   // a multi-line field keeps its Tab
    EXPECT_EQ(FldEditText(EditOf()), "Likes tea\t");
    SendMessageA(EditOf(), WM_CHAR, 8, 0);
    ViewTabToNextField();   // past the last field: the next record
    EXPECT_EQ(View()->fieldInEdit, Object("NAME"));
    EXPECT_EQ(FldEditText(EditOf()), "Bob\r\nLee");
    EXPECT_EQ(Read()[0], "Ann|Boston|50|1.5") << "the record was committed on leaving it";
    // Shift+Tab from the first field goes back to the previous record's last.
    ViewTabToPrevField();
    EXPECT_EQ(View()->fieldInEdit, Object("NOTE"));
    EXPECT_EQ(FldEditText(EditOf()), "Likes tea");
    // The last record's last field: Tab stays.
    ViewCancelFieldEdit();
    ASSERT_EQ(rows::RowMoveTableRecord(row_, 1, rows::kMoveLast), 1);
    ASSERT_TRUE(ViewBeginFieldEdit(Object("NOTE"), true));
    ViewTabToNextField();
    EXPECT_EQ(View()->fieldInEdit, Object("NOTE"));
    EXPECT_EQ(FldEditText(EditOf()), "");
}

TEST_F(FieldEditPeerTest, TheReplaceAndSpellTextsOfAFieldInEditAndOutOfIt) {
    ObjSlot* city = &Layout()->current.objects[Object("CITY")];
    // Out of edit: a formatted copy of the value, and a replacement stored.
    FieldTextOperation op;
    op.state = View();
    op.row = row_;
    ASSERT_EQ(ObjSend(city, kMsgTextForSearch, 0, reinterpret_cast<LPARAM>(&op)), 1);
    EXPECT_EQ(op.isCopy, 1);
    ASSERT_NE(op.text, nullptr);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(op.text)), "Boston");
    GlobalUnlock(op.text);
    GlobalFree(op.text);
    op.replacement = "Hou";
    op.replacementLength = 3;
    op.rangeStart = 0;
    op.rangeEnd = 2;   // "Bo"ston
    ASSERT_EQ(ObjSend(city, kMsgPutText, 0, reinterpret_cast<LPARAM>(&op)), 1);
    uint16_t flags = 0;
    ASSERT_EQ(editing::RowCommit(row_, &flags), 1);
    EXPECT_EQ(Read()[0], "Ann|Houston|31|1.5");
    // A replacement the field refuses stores nothing.
    FieldTextOperation age;
    age.state = View();
    age.row = row_;
    age.replacement = "x";
    age.replacementLength = 1;
    age.rangeEnd = 1;
    EXPECT_EQ(ObjSend(&Layout()->current.objects[Object("AGE")], kMsgPutText, 0, reinterpret_cast<LPARAM>(&age)), 0);

    // In edit: the edit window's text and selection; the kept selection
    // behind the range moves with it.
    ASSERT_TRUE(ViewBeginFieldEdit(Object("CITY"), false));
    SendMessageA(EditOf(), EM_SETSEL, 5, 7);
    FieldTextOperation live;
    live.state = View();
    live.row = row_;
    ASSERT_EQ(ObjSend(city, kMsgTextForSearch, 0, reinterpret_cast<LPARAM>(&live)), 1);
    EXPECT_EQ(live.isCopy, 0);
    EXPECT_EQ(live.liveEdit, 1);
    EXPECT_EQ(live.selStart, 5);
    EXPECT_EQ(live.selEnd, 7);
    GlobalFree(live.text);
    live.replacement = "H";
    live.replacementLength = 1;
    live.rangeStart = 0;
    live.rangeEnd = 3;
    ASSERT_EQ(ObjSend(city, kMsgPutText, 0, reinterpret_cast<LPARAM>(&live)), 1);
    EXPECT_EQ(FldEditText(EditOf()), "Hston");
    DWORD start = 0, end = 0;
    SendMessageA(EditOf(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 3u);
    EXPECT_EQ(end, 5u);
}

TEST_F(FieldEditPeerTest, AMemoOpensMultiLineAndEnterBreaksItsLinesUnless817) {
    ASSERT_EQ(rows::RowMoveTableRecord(row_, 1, rows::kMoveNext), 1);
    ASSERT_TRUE(ViewBeginFieldEdit(Object("NOTE"), false));
    EXPECT_EQ(FldEditText(EditOf()), "Two\r\nlines");
    const auto style = static_cast<DWORD>(GetWindowLongA(EditOf(), GWL_STYLE));
    EXPECT_TRUE(style & ES_AUTOVSCROLL);
    EXPECT_EQ(GetPropA(EditOf(), app::PropName(kAtomMaxChars)), nullptr) << "a memo has no typing limit";
    SendMessageA(EditOf(), WM_CHAR, '\r', 0);   // Enter inserts a line break
    Type("more");
    EXPECT_EQ(FldEditText(EditOf()), "Two\r\nlines\r\nmore");
    EXPECT_NE(EditOf(), nullptr);
    // With preference 817 Enter moves on instead (the next field is NAME, on
    // the next record: the record is committed on the way).
    PaneServices p = InstalledPaneServices();
    p.preference = [](int id, uint32_t d) { return id == kPrefEnterMovesToNextField ? 1u : d; };
    InstallPaneServices(p);
    SendMessageA(EditOf(), WM_CHAR, '\r', 0);
    EXPECT_EQ(View()->fieldInEdit, Object("NAME"));
    EXPECT_EQ(Read("NAME NOTE")[1], "Bob~Lee|Two~lines~more");
    EXPECT_EQ(Read("NOTE")[0], "Likes tea");
}

namespace {
// The Enter commands (3403) the pane was sent; the edit window's own
// notifications come the same way.
int& EnterCommands() {
    static int count = 0;
    return count;
}
bool RecordPaneCommand(UINT id, UINT, HWND) {
    if (id == kCmdRunFind) ++EnterCommands();
    return true;
}

// A lookup rule on CITY naming CITY itself: the drop-down lists the cities
// the table holds, read from the field's index, once each and in order; a
// city chosen is stored and python3-dbfread reads it back, and the list
// opened again no longer holds the city no record has now. The field
// borrows its definition's list for the edit (its list window marked) and
// has none of its own after.
TEST_F(FieldEditPeerTest, ADateFieldIsTypedThroughItsTemplateAndStored) {
    const app::LocaleRecord saved = app::Locale();
    app::Locale().dateOrder = 0;   // the order the value texts are read in
    app::Locale().dateSep = '/';
    app::Locale().fourDigitYear = 1;
    InstallFieldObjects();
    InstallFieldEditing();
    LayoutRecord* l = Layout();
    TabOrderClear(l);
    const LRect below{0, Px(160), Px(580), Px(380)};
    PlaceOptions options = DefaultFormOptions();
    options.target = &below;
    ASSERT_EQ(LayoutPlaceFields(l, {Id("BORN")}, options), 1);
    const auto born = static_cast<uint16_t>(objects_.back() + 1);
    ASSERT_NE(FldData(&l->current.objects[born]), nullptr);
    FldData(&l->current.objects[born])->format |= 0x8000;
    ASSERT_TRUE(ViewBeginFieldEdit(born, false));
    ASSERT_NE(FldEntryTemplateOf(EditOf()), nullptr);
    EXPECT_EQ(FldEntryTemplateOf(EditOf())->Shown(), "__/__/____");
    const unsigned beeps = app::BeepCount();
    Type("12x242023");
    EXPECT_EQ(app::BeepCount(), beeps + 1);
    EXPECT_EQ(FldEditText(EditOf()), "12/24/2023");
    ASSERT_TRUE(ViewEndFieldEdit());
    uint16_t flags = 0;
    ASSERT_EQ(editing::RowCommit(row_, &flags), 1);
    EXPECT_EQ(Read("NAME BORN")[0], "Ann|2023-12-24");

    // The stored date comes back into the template.
    ASSERT_TRUE(ViewBeginFieldEdit(born, false));
    ASSERT_NE(FldEntryTemplateOf(EditOf()), nullptr);
    EXPECT_EQ(FldEntryTemplateOf(EditOf())->Shown(), "12/24/2023");
    ASSERT_TRUE(ViewEndFieldEdit());
    app::Locale() = saved;
}

TEST_F(FieldEditPeerTest, ADropDownPagesThroughTheFieldsDistinctValues) {
    rows::ValueListRecord* list = rows::ValueListCreate(doc_, Id("CITY"), rows::kValueListNoField, rows::kValueListNoField, nullptr);
    ASSERT_NE(list, nullptr);
    ValueListItemSource source(list);
    ListPager pager(&source, {}, 2);
    pager.Init();
    EXPECT_EQ(pager.Items(), (std::vector<std::string>{"Austin", "Boston"}));
    EXPECT_EQ(pager.Flags() & kListAtEnd, 0);
    ASSERT_TRUE(pager.LoadAfter(3));
    EXPECT_EQ(pager.Items(), (std::vector<std::string>{"Boston", "Denver"}));
    EXPECT_EQ(pager.FirstIndex(), 1u);
    EXPECT_NE(pager.Flags() & kListAtEnd, 0);
    EXPECT_EQ(pager.Estimate(), 3u);
    ASSERT_TRUE(pager.LoadBefore(3));
    EXPECT_EQ(pager.Items(), (std::vector<std::string>{"Austin", "Boston"}));
    EXPECT_EQ(pager.FirstIndex(), 0u);
    ASSERT_TRUE(pager.LastPage());
    EXPECT_EQ(pager.Items(), (std::vector<std::string>{"Boston", "Denver"}));
    EXPECT_EQ(pager.FirstIndex(), 1u);
    bool found = false;
    EXPECT_EQ(pager.Find("A", false, &found), 0);   // before the held window: reloaded from it
    EXPECT_TRUE(found);
    EXPECT_EQ(pager.Items().front(), "Austin");
    EXPECT_EQ(pager.Find("Denver", true, &found), 1);
    EXPECT_EQ(pager.Items(), (std::vector<std::string>{"Boston", "Denver"}));
    rows::ValueListFree(list);
}

TEST_F(FieldEditPeerTest, ALookupFieldsDropDownListsTheValuesTheTableHolds) {
    InstallFieldObjects();
    InstallFieldEditing();
    LayoutRecord* l = Layout();
    TabOrderClear(l);
    schema::ValidationRecord* rule = schema::ValidationNew(doc_->segment);
    rule->lookupField = Id("CITY");
    TableRecord* people = doc_->tables[0];
    ASSERT_EQ(schema::ValidationCheckBounds(people, rule, &people->fields[FieldIdIndex(Id("CITY")) - 1]), 0);
    const LRect below{0, Px(160), Px(580), Px(380)};
    PlaceOptions options = DefaultFormOptions();
    options.target = &below;
    ASSERT_EQ(LayoutPlaceFields(l, {Id("CITY"), Id("AGE")}, options), 2);
    const uint16_t city = static_cast<uint16_t>(objects_.back() + 1);
    ObjSlot* object = &l->current.objects[city];
    ASSERT_NE(FldData(object), nullptr);
    object->flags = static_cast<uint16_t>((object->flags & ~kFldListMask) | kFldListDropDown);
    const auto cities = [&] {
        std::set<std::string> held;
        for (const std::string& line : Read()) {
            const size_t a = line.find('|'), b = line.find('|', a + 1);
            held.insert(line.substr(a + 1, b - a - 1));
        }
        return std::vector<std::string>(held.begin(), held.end());
    };
    const auto listed = [](HWND list) {
        std::vector<std::string> items;
        for (LRESULT i = 0; i < SendMessageA(list, CB_GETCOUNT, 0, 0); ++i) {
            char text[256] = {};
            SendMessageA(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            std::string item = text;
            while (!item.empty() && item.back() == ' ') item.pop_back();
            items.push_back(item);
        }
        return items;
    };
    ASSERT_TRUE(ViewBeginFieldEdit(city, true));
    HWND list = EditOf();
    ASSERT_TRUE(IsFieldListWindow(list));
    EXPECT_EQ(listed(list), cities());
    // The lookup field's values are read from its value list, not lent as
    // a copied block; a list this short is held whole.
    EXPECT_EQ(GetPropA(list, kFldLentListProp), nullptr);
    EXPECT_EQ(FldData(object)->valueList, nullptr);
    EXPECT_EQ(FldListFlags(FldGetListData(list)) & (kListAtStart | kListAtEnd), kListAtStart | kListAtEnd);
    SendMessageA(list, CB_SETCURSEL, 0, 0);   // Austin
    ASSERT_TRUE(ViewEndFieldEdit());
    EXPECT_EQ(FldData(object)->valueList, nullptr) << "and given back";
    EXPECT_EQ(InstalledViewWindowServices().leaveRecord(owner_, 2), 1);
    EXPECT_EQ(Read()[0], "Ann|Austin|31|1.5");

    ASSERT_TRUE(ViewBeginFieldEdit(city, true));
    EXPECT_EQ(listed(EditOf()), cities());
    EXPECT_EQ(listed(EditOf()), (std::vector<std::string>{"Austin", "Denver"})) << "Boston is no record's now";
    // What a script reads of the list in edit: the same values as one text
    // block, each ended by a zero and the block by another.
    EXPECT_EQ(FldObjListText(EditOf()), std::string("Austin\0Denver\0\0", 15));
    ViewCancelFieldEdit();
    EXPECT_EQ(FldObjListText(list), "") << "no field's list once the edit is over";
    EXPECT_EQ(FldData(object)->valueList, nullptr);
}

}  // namespace

// A memo shown one line high is a one-line field: Enter goes to the view
// (which commits the record) instead of breaking the line and scrolling the
// typed text out of the box; a one-line memo holding line breaks grows with
// them and hands Enter on too.
TEST_F(FieldEditPeerTest, AOneLineMemoHandsEnterToTheView) {
    ObjSlot& note = Layout()->current.objects[Object("NOTE")];
    note.rect.bottom = note.rect.top + Px(20);
    EnterCommands() = 0;
    PaneServices p = InstalledPaneServices();
    p.browseCommand = &RecordPaneCommand;
    InstallPaneServices(p);

    ASSERT_TRUE(ViewBeginFieldEdit(Object("NOTE"), false));
    const auto style = static_cast<DWORD>(GetWindowLongA(EditOf(), GWL_STYLE));
    EXPECT_TRUE(style & ES_AUTOHSCROLL);
    EXPECT_FALSE(style & ES_AUTOVSCROLL);
    Type(" and cake\r");
    EXPECT_EQ(FldEditText(EditOf()), "Likes tea and cake") << "Enter broke the line";
    EXPECT_EQ(SendMessageA(EditOf(), EM_GETLINECOUNT, 0, 0), 1);
    EXPECT_EQ(EnterCommands(), 1) << "the view was not handed Enter";
    ASSERT_TRUE(ViewEndFieldEdit());
    uint16_t flags = 0;
    ASSERT_EQ(editing::RowCommit(row_, &flags), 1);
    EXPECT_EQ(Read("NOTE")[0], "Likes tea and cake");

    ASSERT_EQ(rows::RowMoveTableRecord(row_, 1, rows::kMoveNext), 1);
    ASSERT_TRUE(ViewBeginFieldEdit(Object("NOTE"), false));
    EXPECT_NE(GetPropA(EditOf(), app::PropName(kAtomAutoGrow)), nullptr);
    SendMessageA(EditOf(), WM_CHAR, '\r', 0);
    EXPECT_EQ(FldEditText(EditOf()), "Two\r\nlines");
    EXPECT_EQ(EnterCommands(), 2);
}

TEST_F(FieldEditPeerTest, CommandsTheFieldInEditTakes) {
    ObjSlot* age = &Layout()->current.objects[Object("AGE")];
    ObjSlot* city = &Layout()->current.objects[Object("CITY")];
    // No edit window: the default procedure decides (nothing of these).
    for (WPARAM c : {4201, 4609, 4613, 4614})
        EXPECT_EQ(ObjSend(city, OM_CMDENABLED, c, 0), 0) << c;
    EXPECT_EQ(ObjSend(city, OM_CMDENABLED, 4415, 0), 1);
    EXPECT_EQ(ObjSend(city, OM_CMDENABLED, 6000, 0), 0);
    ASSERT_TRUE(ViewBeginFieldEdit(Object("CITY"), true));
    struct Case {
        ObjSlot* field;
        WPARAM command;
        intptr_t enabled;
    } cases[] = {
        {city, 4201, 0},   // nothing typed yet: no undo
        {city, 4202, 1}, {city, 4203, 1}, {city, 4205, 1},
        {city, 4609, 1},   // today's date into a text field
        {city, 4614, 1},   // the time into a text field
        {city, 4613, 1},
        {age, 4609, 0},    // not into a number field
        {age, 4614, 0},
        {age, 4613, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(ObjSend(c.field, OM_CMDENABLED, c.command, 0), c.enabled) << c.command;
    Type("x");
    EXPECT_EQ(ObjSend(city, OM_CMDENABLED, 4201, 0), 1) << "undo after typing";
    // Select all of the field in edit arrives as its notification 4205.
    SendMessageA(EditOf(), EM_SETSEL, 1, 1);
    ObjSend(city, kMsgEditNotify, (4205u << 16) | kFieldEditControlId, reinterpret_cast<LPARAM>(EditOf()));
    DWORD start = 9, end = 0;
    SendMessageA(EditOf(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 1u);
    // Message 15 asked for the text: a block the caller frees.
    const intptr_t block = ObjSend(city, OM_EDIT, kEditQuery, 0);
    ASSERT_NE(block, 0);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(reinterpret_cast<HGLOBAL>(block))), "x");
    GlobalUnlock(reinterpret_cast<HGLOBAL>(block));
    GlobalFree(reinterpret_cast<HGLOBAL>(block));
    EXPECT_EQ(ObjSend(city, OM_EDIT, kEditQuery | kEditQueryExists, 0), 1);
    EXPECT_EQ(ObjSend(city, OM_EDIT, kEditBegin | kEditDesignOnly, 0), 0) << "fields are not edited as design objects";
    SendMessageA(EditOf(), EM_SETSEL, 0, -1);
    SendMessageA(EditOf(), WM_CHAR, 8, 0);
    EXPECT_EQ(ObjSend(city, OM_CMDENABLED, 4205, 0), 0) << "select all needs a text";
    // Ending without storing leaves the record as it was.
    ObjSend(city, OM_EDIT, kEditEnd | kEditNoStore | kEditRepaint, 0);
    EXPECT_EQ(EditOf(), nullptr);
    EXPECT_EQ(editing::EditSnapshotOf(), nullptr);
}

TEST_F(FieldEditPeerTest, AClickIntoAFieldOpensItsEditAndAClickElsewhereStoresIt) {
    // CITY's box: pixels 10..200 across, 40..60 down.
    SendMessageA(pane_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 48));
    SendMessageA(pane_, WM_LBUTTONUP, 0, MAKELPARAM(50, 48));
    ASSERT_EQ(View()->fieldInEdit, Object("CITY"));
    ASSERT_NE(EditOf(), nullptr);
    EXPECT_EQ(FldEditText(EditOf()), "Boston");
    // A click into another field ends this edit first, storing its text.
    SendMessageA(EditOf(), EM_SETSEL, 0, -1);
    Type("Reno");
    SendMessageA(pane_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 78));
    EXPECT_EQ(View()->fieldInEdit, Object("AGE"));
    std::string shown;
    ASSERT_TRUE(FieldValueText(Id("CITY"), row_, &shown));
    EXPECT_EQ(shown, "Reno") << "the row shows the stored text";
    EXPECT_EQ(InstalledViewWindowServices().leaveRecord(owner_, 2), 1);
    EXPECT_EQ(Read()[0], "Ann|Reno|31|1.5");
}

TEST_F(FieldEditPeerTest, TheProgramsFieldObjectsAreEditedInPlace) {
    // The field objects' own procedure, wrapped by the editing again.
    InstallFieldObjects();
    InstallFieldEditing();
    LayoutRecord* l = Layout();
    TabOrderClear(l);   // the placed fields make the whole chain
    const LRect below{0, Px(160), Px(580), Px(380)};
    PlaceOptions options = DefaultFormOptions();
    options.target = &below;
    ASSERT_EQ(LayoutPlaceFields(l, {Id("CITY"), Id("AGE")}, options), 2);
    std::vector<uint16_t> placed;
    for (uint16_t i = 1; i < l->current.capacity; ++i)
        if (l->current.objects[i].proc && FldData(&l->current.objects[i]) &&
            std::find(objects_.begin(), objects_.end(), i) == objects_.end())
            placed.push_back(i);
    ASSERT_EQ(placed.size(), 2u);
    ASSERT_EQ(l->current.tabFirst, placed[0]) << "placed fields join the tab order in placing order";
    ASSERT_EQ(l->current.objects[placed[0]].tabNext, placed[1]);
    ASSERT_EQ(l->current.tabLast, placed[1]);
    ASSERT_TRUE(ViewBeginFieldEdit(placed[0], true));
    EXPECT_EQ(FldEditText(EditOf()), "Boston");
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetPropA(EditOf(), app::PropName(kAtomMaxChars))), 20u);
    EXPECT_TRUE(static_cast<DWORD>(GetWindowLongA(EditOf(), GWL_STYLE)) & ES_AUTOHSCROLL) << "a one-line field";
    Type("Tulsa");
    SendMessageA(EditOf(), WM_CHAR, '\t', 0);
    EXPECT_EQ(View()->fieldInEdit, placed[1]);
    EXPECT_EQ(FldEditText(EditOf()), "31");
    EXPECT_EQ(l->current.tabFirst, placed[0]) << "Tab leaves the stored order alone";
    EXPECT_EQ(l->current.tabLast, placed[1]);
    EXPECT_EQ(InstalledViewWindowServices().leaveRecord(owner_, 2), 1);
    EXPECT_EQ(Read()[0], "Ann|Tulsa|31|1.5");
}

// A field showing its value list in place (0x200): the list stands over
// the value box while the view shows data, a click on an item stores it
// into the record (read back through python3-dbf), design mode drops it.
TEST_F(FieldEditPeerTest, AListShownInPlaceStandsInBrowseAndStoresAClick) {
    InstallFieldObjects();
    InstallFieldEditing();
    LayoutRecord* l = Layout();
    schema::ValidationRecord* rule = schema::ValidationNew(doc_->segment);
    const char* items[] = {"Austin", "Boston", "Denver"};
    schema::ValidationSetList(rule, schema::ValueListFromTexts(schema::kListMembers, items, 3, doc_->segment));
    TableRecord* people = doc_->tables[0];
    ASSERT_EQ(schema::ValidationCheckBounds(people, rule, &people->fields[FieldIdIndex(Id("CITY")) - 1]), 0);
    const LRect below{0, Px(160), Px(580), Px(380)};
    PlaceOptions options = DefaultFormOptions();
    options.target = &below;
    ASSERT_EQ(LayoutPlaceFields(l, {Id("CITY")}, options), 1);
    const auto city = static_cast<uint16_t>(objects_.back() + 1);
    ObjSlot* s = &l->current.objects[city];
    s->flags = static_cast<uint16_t>((s->flags & ~kFldListMask) | kFldListInPlace);
    s->rect.bottom = s->rect.top + Px(60);
    FldObjLayoutLabel(s, true);
    InvalidateRect(pane_, nullptr, TRUE);
    UpdateWindow(pane_);
    HWND list = FldData(s)->listWindow;
    ASSERT_NE(list, nullptr) << "made by the painting";
    EXPECT_TRUE(IsWindowVisible(list));
    EXPECT_EQ(GetDlgCtrlID(list), kFieldInPlaceListId);
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(FldListChosenText(list), "Boston") << "the record's value chosen";
    LRect box{};
    ObjSend(s, OM_GETRECT, 2, reinterpret_cast<LPARAM>(&box));
    RECT at{};
    GetWindowRect(list, &at);
    MapWindowPoints(nullptr, pane_, reinterpret_cast<POINT*>(&at), 2);
    EXPECT_EQ(at.left, box.left / Px(1));
    EXPECT_EQ(at.top, box.top / Px(1));

    // Painted again: the same window, nothing stored by the program's choice.
    InvalidateRect(pane_, nullptr, TRUE);
    UpdateWindow(pane_);
    EXPECT_EQ(FldData(s)->listWindow, list);
    EXPECT_EQ(View()->fieldInEdit, 0);

    // Edited (Tab into it): the edit list stands alone, also when painted.
    ASSERT_TRUE(ViewBeginFieldEdit(city, false));
    ASSERT_NE(EditOf(), list);
    InvalidateRect(pane_, nullptr, TRUE);
    UpdateWindow(pane_);
    EXPECT_FALSE(IsWindowVisible(list)) << "the in-place list steps aside while edited";
    ViewCancelFieldEdit();
    InvalidateRect(pane_, nullptr, TRUE);
    UpdateWindow(pane_);
    list = FldData(s)->listWindow;   // redrawing the field may have made it again
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(IsWindowVisible(list)) << "and comes back after the edit";
    EXPECT_EQ(FldListChosenText(list), "Boston") << "a cancelled edit changed nothing";

    // A click on the third item.
    const auto itemHeight = static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
    ASSERT_GT(itemHeight, 0);
    const LPARAM third = MAKELPARAM(5, 2 * itemHeight + itemHeight / 2);
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, third);
    SendMessageA(list, WM_LBUTTONUP, 0, third);
    EXPECT_EQ(FldListChosenText(list), "Denver");
    EXPECT_EQ(InstalledViewWindowServices().leaveRecord(owner_, 2), 1);
    EXPECT_EQ(Read()[0], "Ann|Denver|31|1.5");

    // The list messages: whether an item is chosen, its length and its text
    // (cut to the room); a one-column list's shown text is its stored value.
    EXPECT_EQ(SendMessageA(list, kFldListChosen, 0, 0), 1);
    EXPECT_EQ(SendMessageA(list, kFldListChosenLength, 0, 0), 6);
    char room[4] = "xxx";
    EXPECT_EQ(SendMessageA(list, kFldListChosen, sizeof room, reinterpret_cast<LPARAM>(room)), 3);
    EXPECT_STREQ(room, "Den");
    EXPECT_EQ(SendMessageA(list, kFldListChosen, 0, reinterpret_cast<LPARAM>(room)), 0) << "no room, nothing copied";
    char stored[16] = "Denver";
    EXPECT_EQ(SendMessageA(list, kFldListStoredValue, 0, reinterpret_cast<LPARAM>(stored)), 0);
    EXPECT_STREQ(stored, "Denver");
    // A text shown by the program is chosen without storing it; a text no
    // item has leaves nothing chosen.
    const auto show = [&](const char* text) {
        return SendMessageA(list, kFldListShowText, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
    };
    EXPECT_EQ(show("Austin"), 0);
    EXPECT_EQ(FldListChosenText(list), "Austin");
    EXPECT_EQ(show("Paris"), LB_ERR);
    EXPECT_EQ(SendMessageA(list, kFldListChosen, 0, 0), 0);
    EXPECT_EQ(SendMessageA(list, kFldListChosenLength, 0, 0), 0);
    EXPECT_EQ(FldListChosenText(list), "");
    EXPECT_EQ(InstalledViewWindowServices().leaveRecord(owner_, 2), 1);
    EXPECT_EQ(Read()[0], "Ann|Denver|31|1.5") << "the program's choices store nothing";

    // A script reads the list built again: a member added to the rule since
    // the window was filled is there, though the window still shows three.
    const char* more[] = {"Austin", "Boston", "Denver", "Reno"};
    schema::ValidationSetList(rule, schema::ValueListFromTexts(schema::kListMembers, more, 4, doc_->segment));
    EXPECT_EQ(FldObjListText(list), std::string("Austin\0Boston\0Denver\0Reno\0\0", 27));
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(FldObjListText(pane_), "") << "the view window is no field's list";
    // Scripts reach it through the objects interface, as a block and its length.
    const app::Neighbours before = app::Neighbour();
    InstallFieldListScripts();
    uint32_t length = 0;
    HGLOBAL block = app::Neighbour().objects->FldObjListText(list, &length);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(block)), length),
              std::string("Austin\0Boston\0Denver\0Reno\0\0", 27));
    GlobalUnlock(block);
    GlobalFree(block);
    EXPECT_EQ(app::Neighbour().objects->FldObjListText(pane_, &length), nullptr);
    EXPECT_EQ(length, 0u);
    app::InstallNeighbours(before);

    // Design mode: the list goes, the field is drawn as text.
    View()->mode = kViewModeDesign;
    InvalidateRect(pane_, nullptr, TRUE);
    UpdateWindow(pane_);
    EXPECT_FALSE(IsWindow(list));
    EXPECT_EQ(FldData(s)->listWindow, nullptr);
    View()->mode = kViewModeData;
    schema::ValidationSetList(rule, nullptr);
}

TEST_F(FieldEditPeerTest, AFieldWithAValueListIsEditedThroughAListWindow) {
    InstallFieldObjects();
    InstallFieldEditing();
    LayoutRecord* l = Layout();
    TabOrderClear(l);
    schema::ValidationRecord* rule = schema::ValidationNew(doc_->segment);
    const char* items[] = {"Austin", "Boston", "Denver"};
    schema::ValidationSetList(rule, schema::ValueListFromTexts(schema::kListMembers, items, 3, doc_->segment));
    TableRecord* people = doc_->tables[0];
    ASSERT_EQ(schema::ValidationCheckBounds(people, rule, &people->fields[FieldIdIndex(Id("CITY")) - 1]), 0);
    const LRect below{0, Px(160), Px(580), Px(380)};
    PlaceOptions options = DefaultFormOptions();
    options.target = &below;
    ASSERT_EQ(LayoutPlaceFields(l, {Id("CITY"), Id("AGE")}, options), 2);
    const uint16_t city = static_cast<uint16_t>(objects_.back() + 1), age = static_cast<uint16_t>(objects_.back() + 2);
    ASSERT_NE(FldData(&l->current.objects[city]), nullptr);

    // A combo only picks: the current value chosen, Tab leaves it.
    l->current.objects[city].flags |= kFldListCombo;
    ASSERT_TRUE(ViewBeginFieldEdit(city, true));
    HWND list = EditOf();
    ASSERT_TRUE(IsFieldListWindow(list));
    EXPECT_EQ(GetDlgCtrlID(list), kFieldListControlId);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(list, GWL_STYLE)) & 0x3, static_cast<DWORD>(CBS_DROPDOWNLIST));
    EXPECT_EQ(SendMessageA(list, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(FieldListText(list), "Boston");
    EXPECT_EQ(ObjSend(&l->current.objects[city], OM_CMDENABLED, 4614, 0), 0) << "no time into a list";
    SendMessageA(list, CB_SETCURSEL, 2, 0);
    SendMessageA(list, WM_CHAR, '\t', 0);
    EXPECT_EQ(View()->fieldInEdit, age);
    EXPECT_EQ(InstalledViewWindowServices().leaveRecord(owner_, 2), 1);
    EXPECT_EQ(Read()[0], "Ann|Denver|31|1.5");

    // A drop-down also takes typing; the field's rule refuses a value off
    // the list and the list stays.
    l->current.objects[city].flags = static_cast<uint16_t>((l->current.objects[city].flags & ~kFldListMask) | kFldListDropDown);
    ASSERT_TRUE(ViewBeginFieldEdit(city, true));
    list = EditOf();
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(list, GWL_STYLE)) & 0x3, static_cast<DWORD>(CBS_DROPDOWN));
    SetWindowTextA(list, "Reno");
    EXPECT_FALSE(ViewEndFieldEdit());
    EXPECT_EQ(Shown(schema::kValidMembers), 1);
    EXPECT_EQ(EditOf(), list);
    SendMessageA(list, CB_SETCURSEL, 0, 0);
    ASSERT_TRUE(ViewEndFieldEdit());
    EXPECT_EQ(InstalledViewWindowServices().leaveRecord(owner_, 2), 1);
    EXPECT_EQ(Read()[0], "Ann|Austin|31|1.5");

    // The in-place list shows every item; Enter leaves it through the view.
    l->current.objects[city].flags = static_cast<uint16_t>((l->current.objects[city].flags & ~kFldListMask) | kFldListInPlace);
    ASSERT_TRUE(ViewBeginFieldEdit(city, false));
    list = EditOf();
    EXPECT_EQ(GetDlgCtrlID(list), kFieldInPlaceListId);
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(FieldListText(list), "Austin");
    SendMessageA(list, LB_SETCURSEL, 1, 0);
    SendMessageA(list, WM_CHAR, '\t', 0);
    EXPECT_EQ(View()->fieldInEdit, age);
    EXPECT_EQ(InstalledViewWindowServices().leaveRecord(owner_, 2), 1);
    EXPECT_EQ(Read()[0], "Ann|Boston|31|1.5");

    // Without items to offer the field is edited as text.
    schema::ValidationSetList(rule, nullptr);
    ASSERT_TRUE(ViewBeginFieldEdit(city, true));
    EXPECT_FALSE(IsFieldListWindow(EditOf()));
    ViewCancelFieldEdit();
}

namespace {

// Places CITY and AGE as real field objects below the test's own and
// gives the one asked the presentation; its index.
uint16_t PlaceListField(LayoutRecord* l, std::vector<uint16_t>& objects, uint32_t city, uint32_t age, bool wantAge,
                        uint16_t presentation) {
    TabOrderClear(l);
    const LRect below{0, 160 * 240, 580 * 240, 380 * 240};
    PlaceOptions options = DefaultFormOptions();
    options.target = &below;
    if (LayoutPlaceFields(l, {city, age}, options) != 2) return 0;
    const auto index = static_cast<uint16_t>(objects.back() + (wantAge ? 2 : 1));
    ObjSlot& s = l->current.objects[index];
    s.flags = static_cast<uint16_t>((s.flags & ~kFldListMask) | presentation);
    return index;
}

}  // namespace

// The list a field object stores itself (what the value-list dialog writes)
// is what its drop-down offers, in place of its field's: typing a letter
// picks the first item it starts, and that item is stored.
TEST_F(FieldEditPeerTest, AnObjectsOwnCustomListFeedsItsDropDown) {
    InstallFieldObjects();
    InstallFieldEditing();
    const uint16_t city = PlaceListField(Layout(), objects_, Id("CITY"), Id("AGE"), false, kFldListCombo);
    ASSERT_NE(city, 0);
    ObjSlot* object = &Layout()->current.objects[city];
    ASSERT_NE(FldData(object), nullptr);
    FldData(object)->valueList = FieldListBlock({"Oslo", "Paris", "Perth"});

    ASSERT_TRUE(ViewBeginFieldEdit(city, true));
    HWND combo = EditOf();
    ASSERT_TRUE(IsFieldListWindow(combo));
    EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(FieldListText(combo), "") << "Boston is not on the object's list";
    EXPECT_EQ(GetPropA(combo, kFldLentListProp), nullptr) << "the object's own list is not lent";
    SendMessageA(combo, WM_CHAR, 'p', 0);
    EXPECT_EQ(FieldListText(combo), "Paris");
    SendMessageA(combo, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(FieldListText(combo), "Perth");
    ASSERT_TRUE(ViewEndFieldEdit());
    EXPECT_NE(FldData(object)->valueList, nullptr) << "the object keeps its list";
    EXPECT_EQ(InstalledViewWindowServices().leaveRecord(owner_, 2), 1);
    EXPECT_EQ(Read()[0], "Ann|Perth|31|1.5");

    // Dropped (as by Alt+Down or the button), "P" and Enter: the first
    // item starting with P is chosen and the list closes keeping it.
    ASSERT_TRUE(ViewBeginFieldEdit(city, true));
    combo = EditOf();
    SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
    EXPECT_NE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0), 0);
    SendMessageA(combo, WM_CHAR, 'P', 0);
    SendMessageA(combo, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0), 0);
    EXPECT_EQ(FieldListText(combo), "Paris");
    ASSERT_TRUE(ViewEndFieldEdit());
    EXPECT_EQ(InstalledViewWindowServices().leaveRecord(owner_, 2), 1);
    EXPECT_EQ(Read()[0], "Ann|Paris|31|1.5");

    // Opening and leaving the list without a pick stores nothing.
    ASSERT_TRUE(ViewBeginFieldEdit(city, true));
    EXPECT_EQ(FieldListText(EditOf()), "Paris");
    std::string text;
    EXPECT_FALSE(FieldListChanged(EditOf(), &text));
    ViewCancelFieldEdit();
    GlobalFree(FldData(object)->valueList);
    FldData(object)->valueList = nullptr;
}

// Lookup words with a display field: the drop-down shows the display
// field's values, and a pick stores the value field's value of that record.
TEST_F(FieldEditPeerTest, ALookupWithADisplayFieldShowsItAndStoresTheValue) {
    InstallFieldObjects();
    InstallFieldEditing();
    const uint16_t age = PlaceListField(Layout(), objects_, Id("CITY"), Id("AGE"), true, kFldListCombo);
    ASSERT_NE(age, 0);
    ObjSlot* object = &Layout()->current.objects[age];
    uint32_t words[4] = {Id("AGE"), Id("CITY"), kNoFieldId, kNoFieldId};
    ObjSend(object, kFldMsgLookup, kOmSet | 0x40, reinterpret_cast<LPARAM>(words));

    ASSERT_TRUE(ViewBeginFieldEdit(age, true));
    HWND combo = EditOf();
    ASSERT_TRUE(IsFieldListWindow(combo));
    std::vector<std::string> shown;
    for (LRESULT i = 0; i < 3; ++i) {
        char text[64] = {};
        SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        std::string item = text;
        while (!item.empty() && item.back() == ' ') item.pop_back();
        shown.push_back(item);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Austin", "Boston", "Denver"}));
    const auto chosen = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    ASSERT_GE(chosen, 0) << "Ann's 31 is shown as her city";
    char current[64] = {};
    SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(chosen), reinterpret_cast<LPARAM>(current));
    EXPECT_EQ(std::string(current).substr(0, 6), "Boston");
    EXPECT_EQ(FieldListText(combo), "31");
    std::string text;
    EXPECT_FALSE(FieldListChanged(combo, &text));

    SendMessageA(combo, WM_CHAR, 'D', 0);
    EXPECT_EQ(FieldListText(combo), "42") << "Denver's record holds 42";
    ASSERT_TRUE(ViewEndFieldEdit());
    EXPECT_EQ(InstalledViewWindowServices().leaveRecord(owner_, 2), 1);
    EXPECT_EQ(Read()[0], "Ann|Boston|42|1.5");
}

// A field object's own list, not only its field's, is what its list shown
// in place while browsing offers, what scripts read of that list and what
// lets a drop-down take inserted text; lookup words come before a block.
TEST_F(FieldEditPeerTest, AnObjectsOwnListIsShownInPlaceReadByScriptsAndTakesInsertedText) {
    InstallFieldObjects();
    InstallFieldEditing();
    const uint16_t city = PlaceListField(Layout(), objects_, Id("CITY"), Id("AGE"), false, kFldListInPlace);
    ASSERT_NE(city, 0);
    ObjSlot* object = &Layout()->current.objects[city];
    ASSERT_NE(FldData(object), nullptr);
    object->rect.bottom = object->rect.top + Px(60);
    FldObjLayoutLabel(object, true);
    FldData(object)->valueList = FieldListBlock({"Boston", "Oslo", "Perth"});
    const auto repaint = [&] {
        InvalidateRect(pane_, nullptr, TRUE);
        UpdateWindow(pane_);
        return FldData(object)->listWindow;
    };
    const auto items = [](HWND list) {
        std::vector<std::string> out;
        for (LRESULT i = 0; i < SendMessageA(list, LB_GETCOUNT, 0, 0); ++i) {
            char text[64] = {};
            SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            out.emplace_back(text);
        }
        return out;
    };

    HWND list = repaint();
    ASSERT_NE(list, nullptr) << "the field's definition has no list; the object's own is shown";
    EXPECT_EQ(items(list), (std::vector<std::string>{"Boston", "Oslo", "Perth"}));
    EXPECT_EQ(FldListChosenText(list), "Boston");
    EXPECT_EQ(FldObjListText(list), std::string("Boston\0Oslo\0Perth\0\0", 19));

    // Lookup words win over the block: the value field's values are listed.
    FldObjDropList(object);
    uint32_t words[4] = {Id("CITY"), kNoFieldId, kNoFieldId, kNoFieldId};
    ObjSend(object, kFldMsgLookup, kOmSet | 0x40, reinterpret_cast<LPARAM>(words));
    list = repaint();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(items(list), (std::vector<std::string>{"Austin", "Boston", "Denver"}));
    EXPECT_EQ(FldObjListText(list), std::string("Austin\0Boston\0Denver\0\0", 22));
    uint32_t none[4] = {kNoFieldId, kNoFieldId, kNoFieldId, kNoFieldId};
    ObjSend(object, kFldMsgLookup, kOmSet | 0x40, reinterpret_cast<LPARAM>(none));
    ASSERT_EQ(FldData(object)->lookup[0], kNoFieldId);

    // A drop-down with the object's own list takes inserted text in its
    // typing part; an in-place list takes none.
    FldObjDropList(object);
    object->flags = static_cast<uint16_t>((object->flags & ~kFldListMask) | kFldListDropDown);
    ASSERT_TRUE(ViewBeginFieldEdit(city, true));
    HWND combo = EditOf();
    ASSERT_TRUE(IsFieldListWindow(combo));
    ObjSend(object, OM_INSERTTEXT, reinterpret_cast<WPARAM>(combo), reinterpret_cast<LPARAM>("Oslo"));
    EXPECT_EQ(FieldListText(combo), "Oslo");
    ViewCancelFieldEdit();
    object->flags = static_cast<uint16_t>((object->flags & ~kFldListMask) | kFldListInPlace);
    ASSERT_TRUE(ViewBeginFieldEdit(city, false));
    list = EditOf();
    ObjSend(object, OM_INSERTTEXT, reinterpret_cast<WPARAM>(list), reinterpret_cast<LPARAM>("Perth"));
    EXPECT_EQ(FieldListText(list), "Boston");
    ViewCancelFieldEdit();
    EXPECT_EQ(InstalledViewWindowServices().leaveRecord(owner_, 2), 1);
    EXPECT_EQ(Read()[0], "Ann|Boston|31|1.5");
    FldObjDropList(object);
    GlobalFree(FldData(object)->valueList);
    FldData(object)->valueList = nullptr;
}

// The list window over a value list longer than it shows holds a
// screenful and one more: arrows, type-ahead and the scroll bar load the
// rest from the value list; the count answered is the estimate.
TEST_F(FieldEditPeerTest, AListWindowHoldsAScreenfulAndLoadsTheRest) {
    FldListDescriptor descriptor;
    descriptor.field = Id("CITY");
    descriptor.document = doc_;
    descriptor.valueText = "Austin";
    // A list box two rows high.
    HWND probe = CreateWindowExA(0, "LISTBOX", "", WS_CHILD, 0, 0, 10, 10, pane_, nullptr, nullptr, nullptr);
    const auto row = static_cast<int>(SendMessageA(probe, LB_GETITEMHEIGHT, 0, 0));
    DestroyWindow(probe);
    ASSERT_GT(row, 0);
    RECT box{10, 10, 200, 10 + 2 * row + 2};
    HWND owner = FldCreateListWindow(kFldSelectListBox, box, pane_, kFldListBoxId, nullptr, &descriptor, nullptr);
    ASSERT_NE(owner, nullptr);
    HWND list = FldGetListData(owner);
    ASSERT_EQ(list, owner) << "a list box is its own list window";
    RECT client{};
    GetClientRect(list, &client);
    const int rows = (client.bottom + 2) / row;
    ASSERT_EQ(rows, 2) << "client " << client.bottom << " row " << row;
    const auto held = [&] {
        std::vector<std::string> items;
        for (LRESULT i = 0; i < CallWindowProcA(descriptor.listProc, list, LB_GETCOUNT, 0, 0); ++i) {
            char text[64] = {};
            CallWindowProcA(descriptor.listProc, list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            std::string item = text;
            while (!item.empty() && item.back() == ' ') item.pop_back();
            items.push_back(item);
        }
        return items;
    };
    EXPECT_EQ(held(), (std::vector<std::string>{"Austin", "Boston"}));
    EXPECT_EQ(FldListFlags(list) & (kListAtStart | kListAtEnd), kListAtStart);
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 3) << "two held, estimated half again";
    EXPECT_EQ(FldListValue(owner, nullptr), "Austin");

    // Down past the last held item loads the next one.
    SendMessageA(list, WM_KEYDOWN, VK_DOWN, 0);
    SendMessageA(list, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(FldListValue(owner, nullptr), "Denver");
    EXPECT_EQ(held(), (std::vector<std::string>{"Boston", "Denver"}));
    EXPECT_EQ(FldListFirstIndex(list), 1u);
    EXPECT_NE(FldListFlags(list) & kListEstimateFixed, 0) << "the value list read whole fixes the count";
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 3);

    // A letter before the held items reloads from it.
    SendMessageA(list, WM_CHAR, 'a', 0);
    EXPECT_EQ(FldListValue(owner, nullptr), "Austin");
    EXPECT_EQ(FldListFirstIndex(list), 0u);
    // The scroll bar's bottom and top.
    SendMessageA(list, WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(held(), (std::vector<std::string>{"Boston", "Denver"}));
    SendMessageA(list, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(held().front(), "Austin");
    // A value off the list chooses nothing; the value text stays.
    SendMessageA(list, FLM_SETVALUE, 0, reinterpret_cast<LPARAM>("Reno"));
    EXPECT_EQ(CallWindowProcA(descriptor.listProc, list, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(FldListValue(owner, nullptr), "Austin");

    // A click tells the parent (notification 2) only when it changed the pick.
    const auto picks = [&] {
        int n = 0;
        MSG m{};
        while (PeekMessageA(&m, pane_, WM_COMMAND, WM_COMMAND, PM_REMOVE))
            n += LOWORD(m.wParam) == kFldListBoxId && HIWORD(m.wParam) == kFldListPicked;
        return n;
    };
    picks();
    EXPECT_EQ(held(), (std::vector<std::string>{"Boston", "Denver"})) << "reloaded after Reno";
    const LPARAM second = MAKELPARAM(5, row + row / 2);
    for (int k = 0; k < 2; ++k) {
        SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, second);
        SendMessageA(list, WM_LBUTTONUP, 0, second);
        EXPECT_EQ(FldListValue(owner, nullptr), "Denver");
        EXPECT_EQ(picks(), k == 0 ? 1 : 0) << "click " << k;
    }

    // The scroll bar stands for the whole list: 0..100, the thumb at the
    // end loads the last page, at the start the first.
    int low = -1, high = -1;
    GetScrollRange(list, SB_VERT, &low, &high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 100);
    SendMessageA(list, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), 0);
    EXPECT_EQ(held(), (std::vector<std::string>{"Austin", "Boston"}));
    EXPECT_EQ(GetScrollPos(list, SB_VERT), 0);
    SendMessageA(list, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 99), 0);
    EXPECT_EQ(held(), (std::vector<std::string>{"Boston", "Denver"}));
    EXPECT_EQ(GetScrollPos(list, SB_VERT), 100);

    // Dragging below the list with the button held moves one item a move,
    // loading past the held ones.
    SendMessageA(list, WM_VSCROLL, SB_TOP, 0);
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, row / 2));
    EXPECT_EQ(FldListValue(owner, nullptr), "Austin");
    const LPARAM below = MAKELPARAM(5, client.bottom + 5);
    SendMessageA(list, WM_MOUSEMOVE, MK_LBUTTON, below);
    EXPECT_EQ(FldListValue(owner, nullptr), "Boston");
    SendMessageA(list, WM_MOUSEMOVE, MK_LBUTTON, below);
    EXPECT_EQ(FldListValue(owner, nullptr), "Denver");
    EXPECT_EQ(FldListFirstIndex(list), 1u);
    SendMessageA(list, WM_LBUTTONUP, 0, below);
    EXPECT_EQ(picks(), 0) << "Denver was the pick before the press too";
    GetScrollRange(list, SB_VERT, &low, &high);
    EXPECT_EQ(high, 100) << "the list's own handling keeps the whole-list bar";
    FldDestroyListWindow(owner);
    EXPECT_FALSE(IsWindow(owner));
}

// In find mode the list box picks several values; they come back as exact
// conditions joined by the locale's list separator, and a condition list
// given to it selects each of its values.
TEST_F(FieldEditPeerTest, AFindModeListBoxPicksSeveralValuesAsConditions) {
    app::Locale().listSep = ',';
    FldListDescriptor descriptor;
    descriptor.field = Id("CITY");
    descriptor.document = doc_;
    HGLOBAL block = FieldListBlock({"a", "b, c", "d"});
    descriptor.custom = block;
    RECT box{10, 10, 200, 200};
    HWND owner = FldCreateListWindow(kFldSelectListBox | kFldSelectMultiple, box, pane_, kFldListBoxId, nullptr,
                                     &descriptor, nullptr);
    ASSERT_NE(owner, nullptr);
    EXPECT_NE(FldListFlags(owner) & kFldListMultiple, 0);
    EXPECT_NE(FldListFlags(owner) & kListCustom, 0);
    SendMessageA(owner, FLM_SETVALUE, 0, reinterpret_cast<LPARAM>("a, 'b, c'"));
    EXPECT_GT(CallWindowProcA(descriptor.listProc, owner, LB_GETSEL, 0, 0), 0);
    EXPECT_GT(CallWindowProcA(descriptor.listProc, owner, LB_GETSEL, 1, 0), 0);
    EXPECT_EQ(CallWindowProcA(descriptor.listProc, owner, LB_GETSEL, 2, 0), 0);
    const std::string both = FldListValue(owner, nullptr);
    EXPECT_EQ(FldListSplitConditions(both, ','), (std::vector<std::string>{"a", "b, c"})) << both;
    // Space on the caret item toggles it; the list's own caret moves are not taken.
    EXPECT_EQ(SendMessageA(owner, LB_SETCARETINDEX, 0, 0), 0);
    CallWindowProcA(descriptor.listProc, owner, LB_SETCARETINDEX, 1, 0);
    SendMessageA(owner, WM_KEYDOWN, VK_DOWN, 0);
    SendMessageA(owner, WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(FldListSplitConditions(FldListValue(owner, nullptr), ','), (std::vector<std::string>{"a", "b, c", "d"}));
    FldDestroyListWindow(owner);
    GlobalFree(block);
}

// A number whose object's format has a picture is typed through a number
// template: digits fill the integer part up to the field's width, letters
// beep, and the typed number is what is stored.
TEST_F(FieldEditPeerTest, ANumberWithAPictureFormatIsTypedThroughItsTemplate) {
    InstallFieldObjects();
    InstallFieldEditing();
    char templateText[128] = {};
    ASSERT_GT(app::LoadStringLocalized(records::kStringNumberFormatTemplate, templateText, sizeof templateText), 0);
    std::vector<uint8_t> blob(records::kFormatBlobMax, 0);
    ASSERT_GT(records::FmtCompileArgFormula(templateText, blob.data(), "#,##0"), records::kFormatHeaderSize);
    std::string picture;
    ASSERT_TRUE(FldNumberPictureOf(blob.data(), &picture));
    const uint16_t number = records::FmtFindOrAdd(doc_, blob.data());
    ASSERT_NE(number, 0);
    const uint16_t age = PlaceListField(Layout(), objects_, Id("CITY"), Id("AGE"), true, 0);
    ASSERT_NE(age, 0);
    FldData(&Layout()->current.objects[age])->format = static_cast<uint16_t>(number | 0x8000);

    ASSERT_TRUE(ViewBeginFieldEdit(age, true));
    HWND edit = EditOf();
    ASSERT_NE(FldNumberTemplateOf(edit), nullptr);
    EXPECT_EQ(FldNumberTemplateOf(edit)->Shown(), "_31") << "three integer places, as AGE N(3,0)";
    const unsigned beeps = app::BeepCount();
    Type("4x256");   // the whole text was selected: typing starts over
    EXPECT_EQ(app::BeepCount(), beeps + 2) << "the letter and the fourth digit";
    EXPECT_EQ(FldEditText(edit), "425");
    ASSERT_TRUE(ViewEndFieldEdit());
    EXPECT_EQ(InstalledViewWindowServices().leaveRecord(owner_, 2), 1);
    EXPECT_EQ(Read()[0], "Ann|Boston|425|1.5");

    // Without the mark bit the field is a plain edit.
    FldData(&Layout()->current.objects[age])->format = number;
    ASSERT_TRUE(ViewBeginFieldEdit(age, true));
    EXPECT_EQ(FldNumberTemplateOf(EditOf()), nullptr);
    ViewCancelFieldEdit();
}

// A text whose object's format is a mask picture keeps the picture's fixed
// characters while the digits are typed and stores only the digits; a
// format in one case turns the typed text into it.
TEST_F(FieldEditPeerTest, ATextWithAMaskOrCaseFormatIsTypedThroughItAndStoredAsTheFieldTakesIt) {
    InstallFieldObjects();
    InstallFieldEditing();
    char templateText[128] = {};
    ASSERT_GT(app::LoadStringLocalized(records::kStringNumberFormatTemplate, templateText, sizeof templateText), 0);
    struct Case {
        const char* picture;   // a number picture, else a formula
        const char* formula;
        const char* keys;
        const char* shown;     // the mask's shown text, "" without one
        const char* text;
        int beeps;
    };
    const Case cases[] = {
        {"(000) 000-0000", nullptr, "555x1234567", "(555) 123-4567", "5551234567", 1},
        {nullptr, "Upper(Value)", "lyon", "", "LYON", 0},
        {nullptr, "Proper(Value)", "new york", "", "New York", 0},
    };
    const uint16_t city = PlaceListField(Layout(), objects_, Id("CITY"), Id("AGE"), false, 0);
    ASSERT_NE(city, 0);
    ASSERT_NE(FldData(&Layout()->current.objects[city]), nullptr);
    for (const Case& c : cases) {
        std::vector<uint8_t> blob(records::kFormatBlobMax, 0);
        if (c.picture)
            ASSERT_GT(records::FmtCompileArgFormula(templateText, blob.data(), c.picture), records::kFormatHeaderSize);
        else
            ASSERT_GT(records::FmtCompileFormula(c.formula, blob.data()), records::kFormatHeaderSize);
        const uint16_t number = records::FmtFindOrAdd(doc_, blob.data());
        ASSERT_NE(number, 0);
        FldData(&Layout()->current.objects[city])->format = static_cast<uint16_t>(number | 0x8000);
        ASSERT_TRUE(ViewBeginFieldEdit(city, true));
        HWND edit = EditOf();
        EXPECT_TRUE(FldHasFieldTemplate(edit)) << c.keys;
        const unsigned beeps = app::BeepCount();
        Type(c.keys);
        EXPECT_EQ(app::BeepCount(), beeps + static_cast<unsigned>(c.beeps)) << c.keys;
        if (*c.shown) {
            ASSERT_NE(FldEntryTemplateOf(edit), nullptr);
            EXPECT_EQ(FldEntryTemplateOf(edit)->Shown(), c.shown);
        }
        EXPECT_EQ(FldEditText(edit), c.text);
        ASSERT_TRUE(ViewEndFieldEdit());
        EXPECT_EQ(InstalledViewWindowServices().leaveRecord(owner_, 2), 1);
        EXPECT_EQ(Read()[0], std::string("Ann|") + c.text + "|31|1.5") << c.keys;
    }
}

// Pictures of three runs or more are masks, not number templates.
TEST_F(FieldEditPeerTest, MaskPicturesAndBrokenFormatsGiveNoNumberTemplate) {
    char templateText[128] = {};
    ASSERT_GT(app::LoadStringLocalized(records::kStringNumberFormatTemplate, templateText, sizeof templateText), 0);
    struct Case {
        const char* pattern;
        bool number;
    } cases[] = {{"#,##0.00", true}, {"$#,##0;($#,##0)", true}, {"(000) 000-0000", false}, {"0.0 \"kg\"", true}};
    for (const Case& c : cases) {
        std::vector<uint8_t> blob(records::kFormatBlobMax, 0);
        ASSERT_GT(records::FmtCompileArgFormula(templateText, blob.data(), c.pattern), records::kFormatHeaderSize);
        std::string picture;
        EXPECT_EQ(FldNumberPictureOf(blob.data(), &picture), c.number) << c.pattern;
    }
    std::string picture;
    EXPECT_FALSE(FldNumberPictureOf(nullptr, &picture));
    std::vector<uint8_t> damaged(16, 0xFF);
    EXPECT_FALSE(FldNumberPictureOf(damaged.data(), &picture));
}

// A drop-down list two rows high: its arrows, End and Home reach values
// past the held ones, through the combo's own keys.
TEST_F(FieldEditPeerTest, AComboReachesTheWholeValueListWithItsKeys) {
    HWND probe = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 100, pane_, nullptr,
                                 nullptr, nullptr);
    const auto face = static_cast<int>(SendMessageA(probe, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
    const auto row = static_cast<int>(SendMessageA(probe, CB_GETITEMHEIGHT, 0, 0));
    DestroyWindow(probe);
    ASSERT_GT(row, 0);
    FldListDescriptor descriptor;
    descriptor.field = Id("CITY");
    descriptor.document = doc_;
    descriptor.valueText = "Boston";
    const RECT box{10, 10, 200, 10 + face + 2 * row};
    HWND combo = FldCreateListWindow(kFldSelectComboList, box, pane_, kFldComboBoxId, nullptr, &descriptor, nullptr);
    ASSERT_NE(combo, nullptr);
    HWND list = FldGetListData(combo);
    ASSERT_NE(list, nullptr);
    // The drop-down is at least four rows high: made two rows and
    // initialised again, it holds two of the three cities.
    SetWindowPos(list, nullptr, 0, 0, 190, 2 * row + 2, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_EQ(SendMessageA(list, FLM_INIT, 0, reinterpret_cast<LPARAM>(&descriptor)), 1);
    SendMessageA(list, FLM_SETVALUE, 0, reinterpret_cast<LPARAM>("Boston"));
    char name[16] = {};
    GetClassNameA(list, name, sizeof name);
    EXPECT_STREQ(name, "ComboLBox") << "the combo's drop-down is its list window";
    ASSERT_EQ(FldListFlags(list) & kListAtEnd, 0) << "two rows held, the third not";
    EXPECT_EQ(FldListValue(combo, nullptr), "Boston");

    SendMessageA(combo, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(FldListValue(combo, nullptr), "Denver");
    EXPECT_EQ(FldListFirstIndex(list), 1u);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1) << "Denver held second";
    SendMessageA(combo, WM_KEYDOWN, VK_HOME, 0);
    EXPECT_EQ(FldListValue(combo, nullptr), "Austin");
    EXPECT_EQ(FldListFirstIndex(list), 0u);
    SendMessageA(combo, WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(FldListValue(combo, nullptr), "Denver");
    SendMessageA(combo, WM_KEYDOWN, VK_UP, 0);
    SendMessageA(combo, WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(FldListValue(combo, nullptr), "Austin");
    bool changed = false;
    FldListValue(combo, &changed);
    EXPECT_TRUE(changed);
    FldDestroyListWindow(combo);
    EXPECT_FALSE(IsWindow(list)) << "the drop-down goes with its combo";
}

// Lookup words with a relation: the list holds only the towns whose OWNER
// (match field) is the current person's NAME (compare field), each once and
// in order; a person no town belongs to gets an empty list.
TEST_F(FieldEditPeerTest, ARelationListsOnlyTheRelatedRecordsValues) {
    const uint32_t town = MakeFieldId(2, 1), owner = MakeFieldId(2, 2);
    ASSERT_EQ(std::string(schema::FldGetById(doc_, town)->name), "TOWN");
    ASSERT_EQ(std::string(schema::FldGetById(doc_, owner)->name), "OWNER");
    InstallFieldObjects();
    InstallFieldEditing();
    const uint16_t city = PlaceListField(Layout(), objects_, Id("CITY"), Id("AGE"), false, kFldListCombo);
    ASSERT_NE(city, 0);
    uint32_t words[4] = {town, kNoFieldId, owner, Id("NAME")};
    ObjSend(&Layout()->current.objects[city], kFldMsgLookup, kOmSet | 0x40, reinterpret_cast<LPARAM>(words));
    const auto listed = [&] {
        std::vector<std::string> items;
        HWND combo = EditOf();
        for (LRESULT i = 0; i < SendMessageA(combo, CB_GETCOUNT, 0, 0); ++i) {
            char text[64] = {};
            SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            std::string item = text;
            item.erase(item.find_last_not_of(' ') + 1);
            items.push_back(item);
        }
        return items;
    };

    ASSERT_TRUE(ViewBeginFieldEdit(city, true));
    ASSERT_TRUE(IsFieldListWindow(EditOf()));
    EXPECT_EQ(listed(), (std::vector<std::string>{"Boston", "Paris"})) << "Ann's towns, not Annie's";
    SendMessageA(EditOf(), WM_CHAR, 'p', 0);
    EXPECT_EQ(FieldListText(EditOf()), "Paris");
    ASSERT_TRUE(ViewEndFieldEdit());
    EXPECT_EQ(InstalledViewWindowServices().leaveRecord(owner_, 2), 1);
    EXPECT_EQ(Read()[0], "Ann|Paris|31|1.5");

    ASSERT_EQ(rows::RowMoveTableRecord(row_, 1, rows::kMoveNext), 1);
    ASSERT_TRUE(ViewBeginFieldEdit(city, true));
    EXPECT_EQ(listed(), std::vector<std::string>{}) << "no town is Bob's";
    ViewCancelFieldEdit();

    ASSERT_EQ(rows::RowMoveTableRecord(row_, 1, rows::kMoveLast), 1);
    ASSERT_TRUE(ViewBeginFieldEdit(city, true));
    EXPECT_EQ(listed(), (std::vector<std::string>{"Austin", "Boston", "Oslo"}));
    SendMessageA(EditOf(), WM_CHAR, 'o', 0);
    EXPECT_EQ(FieldListText(EditOf()), "Oslo");
    ASSERT_TRUE(ViewEndFieldEdit());
    EXPECT_EQ(InstalledViewWindowServices().leaveRecord(owner_, 2), 1);
    EXPECT_EQ(Read()[2], "Cy|Oslo|27|0.0");
}

// The same relation narrows the list shown in place while browsing and the
// list text scripts read: each record shows the towns its own name owns,
// the list filled again when another record is shown; a record owning none
// shows its value as text.
TEST_F(FieldEditPeerTest, AnInPlaceListAndItsScriptTextFollowTheRecordsRelation) {
    const uint32_t town = MakeFieldId(2, 1), owner = MakeFieldId(2, 2);
    InstallFieldObjects();
    InstallFieldEditing();
    const uint16_t city = PlaceListField(Layout(), objects_, Id("CITY"), Id("AGE"), false, kFldListInPlace);
    ASSERT_NE(city, 0);
    ObjSlot* object = &Layout()->current.objects[city];
    object->rect.bottom = object->rect.top + Px(60);
    FldObjLayoutLabel(object, true);
    uint32_t words[4] = {town, kNoFieldId, owner, Id("NAME")};
    ObjSend(object, kFldMsgLookup, kOmSet | 0x40, reinterpret_cast<LPARAM>(words));
    const auto shown = [&] {
        InvalidateRect(pane_, nullptr, TRUE);
        UpdateWindow(pane_);
        std::vector<std::string> out;
        HWND list = FldData(object)->listWindow;
        for (LRESULT i = 0; list && i < SendMessageA(list, LB_GETCOUNT, 0, 0); ++i) {
            char text[64] = {};
            SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            out.emplace_back(text);
        }
        return out;
    };
    const auto script = [&] { return FldObjListText(FldData(object)->listWindow); };

    struct Case {
        int move;
        std::vector<std::string> towns;
        std::string text;
    };
    const Case cases[] = {
        {rows::kMoveFirst, {"Boston", "Paris"}, std::string("Boston\0Paris\0\0", 14)},   // Ann, not Annie
        {rows::kMoveLast, {"Austin", "Boston", "Oslo"}, std::string("Austin\0Boston\0Oslo\0\0", 20)},   // Cy
        {rows::kMoveFirst, {"Boston", "Paris"}, std::string("Boston\0Paris\0\0", 14)},   // Ann again
    };
    for (const Case& c : cases) {
        ASSERT_EQ(rows::RowMoveTableRecord(row_, 1, c.move), 1);
        EXPECT_EQ(shown(), c.towns) << c.towns.size();
        ASSERT_NE(FldData(object)->listWindow, nullptr);
        EXPECT_EQ(script(), c.text);
    }
    // Ann's city, Boston, is the one chosen; Cy's Austin is not among Ann's.
    EXPECT_EQ(FldListChosenText(FldData(object)->listWindow), "Boston");

    // Bob owns no town: no list stands over his city.
    ASSERT_EQ(rows::RowMoveTableRecord(row_, 1, rows::kMoveNext), 1);
    EXPECT_EQ(shown(), std::vector<std::string>{});
    EXPECT_EQ(FldData(object)->listWindow, nullptr);

    // A click in Cy's list stores one of his towns.
    ASSERT_EQ(rows::RowMoveTableRecord(row_, 1, rows::kMoveLast), 1);
    ASSERT_EQ(shown(), (std::vector<std::string>{"Austin", "Boston", "Oslo"}));
    HWND list = FldData(object)->listWindow;
    const auto itemHeight = static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
    const LPARAM third = MAKELPARAM(5, 2 * itemHeight + itemHeight / 2);
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, third);
    SendMessageA(list, WM_LBUTTONUP, 0, third);
    EXPECT_EQ(FldListChosenText(list), "Oslo");
    EXPECT_EQ(InstalledViewWindowServices().leaveRecord(owner_, 2), 1);
    EXPECT_EQ(Read()[2], "Cy|Oslo|27|0.0");
    FldObjDropList(object);
}
