// Tables a script makes and deletes through the real engine and dBASE
// plug-in: CreateTable makes a table python3-dbf reads with its one field
// "_index_", DeleteTable removes it; unknown types and tables that need a
// connection are refused with the result alone. Scripts read a document's
// tables and fields, change fields (python3-dbf reads the restructured
// file), their rules and input settings, add and remove tables and joins,
// and walk and change the document's views.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "class_protocol.h"
#include "dialog_kit.h"
#include "doc_info.h"
#include "field_def_dialog.h"
#include "engine_fixture.h"
#include "find_record.h"
#include "app_state.h"
#include "dispatcher.h"
#include "layout/layouts.h"
#include "macro_model.h"
#include "macro_trust.h"
#include "model/view_records.h"
#include "menu_maps.h"
#include "message_box.h"
#include "open_document.h"
#include "platform/testing/build_bundle.h"
#include "platform/testing/python_session.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "privileges.h"
#include "script_program.h"
#include "script_class_procs.h"
#include "script_document.h"
#include "script_modules.h"
#include "script_procedures.h"
#include "script_registry.h"
#include "script_run.h"
#include "script_schema.h"
#include "script_tables.h"
#include "script_view.h"
#include "shared_components.h"
#include "standard_menu_names.h"
#include "style_classes.h"
#include "style_stream.h"
#include "validation.h"
#include "view_context.h"

namespace {

using namespace app::script;

class ScriptTables : public docopen_test::OpenThroughEngine {
protected:
    // A document's information and finds go with it, as in the program.
    void SetUp() override {
        OpenThroughEngine::SetUp();
        schema::DocSetDocInfoFree(&files::DocInfoFree);
        schema::DocSetFindListFree(&finds::FindListDestroy);
    }
    void TearDown() override {
        OpenThroughEngine::TearDown();
        schema::DocSetDocInfoFree(nullptr);
        schema::DocSetFindListFree(nullptr);
    }
    // A document over data/a/ORDERS.DBF (three records), current, with the
    // script engine running.
    DocumentRecord* OpenOrders() {
        const std::string folder = platform::testing::BuildTreeBundleFolder();
        app::SetSharedComponentFolder(folder.c_str());
        // The host and the engine once a run, as in the program.
        static const bool installed = [] {
            InstallScriptHost();
            // The stand-in view wrapper answers through the default
            // procedure of its class.
            SetScriptClassProc(kClassView, &ScrDefaultClassProc);
            ScrInstallDocumentScripts();
            return true;
        }();
        // The engine stops with each test's main frame.
        if (!installed || !ScrEnsureEngine()) return nullptr;
        const std::string path = data + "/a/ORDERS.DBF";
        if (!docopen::OpenDocumentFromFrame(path.c_str(), 0) || docopen::OpenDocuments().empty()) return nullptr;
        DocumentRecord* doc = docopen::OpenDocuments().back().document;
        app::CurrentView().document = doc;
        RecordBoxes();
        return doc;
    }
    // The texts of the message boxes: the script's (with a "|"), else the
    // longest text of the box (a run error's message).
    void RecordBoxes() {
        texts().clear();
        platform::ClearDialogAnswers();
        const auto record = platform::DialogStep::Run([](HWND box) {
            std::string text;
            EnumChildWindows(
                box,
                [](HWND child, LPARAM found) {
                    char buffer[512] = {};
                    GetWindowTextA(child, buffer, sizeof buffer);
                    std::string& text = *reinterpret_cast<std::string*>(found);
                    const std::string seen = buffer;
                    const bool scripts = seen.find('|') != std::string::npos;
                    if (scripts || (text.find('|') == std::string::npos && seen.size() > text.size())) text = seen;
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&text));
            texts().push_back(text);
        });
        for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP})
            platform::AnswerDialog(box, {record, platform::DialogStep::Press(IDOK)});
    }
    static std::vector<std::string>& texts() {
        static std::vector<std::string> seen;
        return seen;
    }
    // The document's views with a wrapper, its named styles, custom menus
    // and the user who is logged in, from the program's own records (the
    // engine runs once a process, so the test that has it calls this).
    void CheckViewsStylesMenusAndUser(DocumentRecord* doc) {
        // A form of the document's own, as the program makes one for a table.
        ASSERT_NE(views::LayoutCreate(doc, views::kKindForm, nullptr), nullptr);
        ASSERT_EQ(views::DocLayoutCount(doc), 1u);
        const std::string read =
            "Sub Main\n"
            "  Set d = CurrentApplication.ActiveDocument\n"
            "  MessageBox \"read|\" & d.Views.Count & \"|\" & TypeName(d.NamedStyles) & \"|\" & TypeName(d.Menus) & \"|\" & "
            "d.User & \"|\"\n"
            "End Sub\n";
        RecordBoxes();
        // Nothing of the kind yet but the view: the arrays untouched.
        EXPECT_TRUE(ScrRunScriptText(read));
        EXPECT_EQ(texts(), (std::vector<std::string>{"read|1|Empty|Empty||"}));

        // Styles with an entry that has no name and one that holds no style:
        // the names fill the array from the front.
        auto own = std::make_unique<styles::AStyleArray>();
        for (const char* name : {"Heading", "", "-", "Note"}) {
            std::unique_ptr<styles::AStyleSheet> style;
            if (std::string(name) != "-") {
                style = std::make_unique<styles::AStyleSheet>();
                style->name = name;
            }
            own->entries.push_back(std::move(style));
        }
        auto arrays = std::make_unique<styles::AStyleArrayArray>();
        arrays->SetAt(1, std::move(own));
        styles::StyleArraysSet(doc, std::move(arrays));
        // Custom menus in the map's order; the built-in menu is not the
        // document's own.
        app::MenuMap* menus = app::DocNewNameMap(doc);
        ASSERT_NE(menus, nullptr);
        for (const std::string& name : {std::string("Orders menu"), std::string("Browse"),
                                         app::UtilLoadText(app::kStringStandardMenuName)}) {
            auto* list = new app::AMenuList;
            list->SetName(name);
            app::MenuMapStore(menus, list);
        }
        // A logged-in user among two.
        auto* privileges = new APrivileges(doc);
        privileges->entries = {new AUserEntry("Admin"), new AUserEntry("Ann")};
        privileges->SetCurrentUser(privileges->entries[1]);
        doc->privileges = privileges;
        RecordBoxes();
        EXPECT_TRUE(ScrRunScriptText(read));
        EXPECT_TRUE(ScrRunScriptText("Sub Main\n"
                                     "  Set d = CurrentApplication.ActiveDocument\n"
                                     "  s = d.NamedStyles\n"
                                     "  m = d.Menus\n"
                                     "  MessageBox \"styles|\" & UBound(s) & \"|\" & s(0) & \"|\" & s(1) & \"|\" & s(2) & \"|\" & s(3)\n"
                                     "  MessageBox \"menus|\" & UBound(m) & \"|\" & m(0) & \"|\" & m(1)\n"
                                     "End Sub\n"));
        EXPECT_EQ(texts(), (std::vector<std::string>{"read|1|Variant()|Variant()|Ann|", "styles|3|Heading|Note||",
                                                     "menus|1|Browse|Orders menu"}));

        doc->privileges = nullptr;
        delete privileges;
        app::DocMenuMapFree(doc);
        styles::StyleArraysFree(doc);
    }
    // The document's views through their wrappers: walked in the list's
    // order with their classes, renamed under the name rules, hidden,
    // paged, and given a timer on the main window (whose id is the layout).
    void CheckViews(DocumentRecord* doc) {
        ASSERT_EQ(views::DocLayoutCount(doc), 1u);
        HGLOBAL form = views::DocLayoutAt(doc, 0);
        HGLOBAL report = views::LayoutCreate(doc, views::kKindReport, nullptr);
        ASSERT_NE(report, nullptr);
        views::LayoutSetName(form, "Orders form");
        views::LayoutSetName(report, "Orders report");
        {
            auto* l = static_cast<views::LayoutRecord*>(GlobalLock(form));
            l->pageCount = 3;
            GlobalUnlock(form);
        }
        const auto nameOf = [](HGLOBAL layout) {
            auto* l = static_cast<views::LayoutRecord*>(GlobalLock(layout));
            std::string name = l->name;
            GlobalUnlock(layout);
            return name;
        };
        HWND frame = app::App().mainWindow;
        ASSERT_NE(frame, nullptr);
        const auto timerRuns = [&] { return KillTimer(frame, reinterpret_cast<UINT_PTR>(form)) != 0; };
        RecordBoxes();
        EXPECT_TRUE(ScrRunScriptText(
            "Sub Main\n"
            "  Set d = CurrentApplication.ActiveDocument\n"
            "  For Each v In d.Views\n"
            "    MessageBox \"view|\" & v.Name & \"|\" & TypeName(v) & \"|\" & (v.Type = VlmForm) & (v.Type = VlmReport) & "
            "\"|\" & v.Visible & \"|\" & TypeName(v.Parent) & \"|\" & (v.Document.FullName = d.FullName)\n"
            "  Next\n"
            "  Set vs = d.Views\n"
            "  Set f = vs(0)\n"
            "  f.TimerInterval = 50\n"
            "  MessageBox \"timer|\" & f.TimerInterval & \"|\" & f.NumPages & \"|\" & f.CurrentPageNum\n"
            "End Sub\n"));
        EXPECT_EQ(texts(), (std::vector<std::string>{"view|Orders form|Form|TrueFalse|-1|Document|True",
                                                     "view|Orders report|Report|FalseTrue|-1|Document|True",
                                                     "timer|200|3|1"}));
        EXPECT_TRUE(timerRuns()) << "50 runs at 200";

        // The same interval does not start the timer again; 0 stops it and
        // reads the floor; -1 is refused; a stopped timer starts again with
        // the interval it has.
        const char* const timers[] = {"f.TimerInterval = 200", "f.TimerInterval = 0", "f.TimerInterval = -1",
                                      "f.TimerInterval = 200"};
        const bool running[] = {false, false, false, true};
        for (size_t i = 0; i < std::size(timers); ++i) {
            RecordBoxes();
            EXPECT_TRUE(ScrRunScriptText(std::string("Sub Main\n"
                                                     "  Set vs = CurrentApplication.ActiveDocument.Views\n"
                                                     "  Set f = vs(0)\n"
                                                     "  On Error Resume Next\n  ") +
                                         timers[i] + "\n  MessageBox \"t|\" & Err.Number & \"|\" & f.TimerInterval\nEnd Sub\n"));
            EXPECT_EQ(texts(), (std::vector<std::string>{i == 2 ? "t|173|200" : "t|0|200"})) << timers[i];
            EXPECT_EQ(timerRuns(), running[i]) << timers[i];
        }

        // Names: empty, the view's own, another view's in another case are
        // refused; its own in another case is taken; a long one is cut.
        // Pages: out of range refused; hidden views read as not visible.
        RecordBoxes();
        EXPECT_TRUE(ScrRunScriptText(
            "Sub Main\n"
            "  Set vs = CurrentApplication.ActiveDocument.Views\n"
            "  Set f = vs(0)\n"
            "  Set r = vs(1)\n"
            "  On Error Resume Next\n"
            "  f.Name = \"\"\n"
            "  a = Err.Number\n"
            "  Err.Clear\n"
            "  f.Name = \"Orders form\"\n"
            "  b = Err.Number\n"
            "  Err.Clear\n"
            "  f.Name = \"orders REPORT\"\n"
            "  c = Err.Number\n"
            "  Err.Clear\n"
            "  f.Name = \"ORDERS FORM\"\n"
            "  MessageBox \"names|\" & a & \"|\" & b & \"|\" & c & \"|\" & Err.Number & \"|\" & f.Name\n"
            "  n = Space(10)\n"
            "  For i = 1 To 70\n"
            "    n = n & \"x\"\n"
            "  Next\n"
            "  r.Name = n\n"
            "  f.CurrentPageNum = 2\n"
            "  p = f.CurrentPageNum\n"
            "  f.CurrentPageNum = 4\n"
            "  a = Err.Number\n"
            "  Err.Clear\n"
            "  f.CurrentPageNum = 0\n"
            "  MessageBox \"pages|\" & p & \"|\" & a & \"|\" & Err.Number & \"|\" & f.CurrentPageNum\n"
            "  r.Visible = False\n"
            "  h = f.HideMargins\n"
            "  f.HideMargins = False\n"
            "  MessageBox \"hidden|\" & r.Visible & \"|\" & f.Visible & \"|\" & h & \"|\" & f.HideMargins\n"
            "  c = r.NumColumns\n"
            "  r.NumColumns = 10\n"
            "  d = r.NumColumns\n"
            "  Err.Clear\n"
            "  r.NumColumns = 11\n"
            "  a = Err.Number\n"
            "  Err.Clear\n"
            "  r.NumColumns = 0\n"
            "  b = Err.Number\n"
            "  Err.Clear\n"
            "  x = f.NumColumns\n"
            "  MessageBox \"columns|\" & c & \"|\" & d & \"|\" & a & \"|\" & b & \"|\" & r.NumColumns & \"|\" & (Err.Number <> 0)\n"
            "End Sub\n"));
        ASSERT_EQ(texts().size(), 4u);
        EXPECT_EQ(texts()[3], "columns|1|10|173|173|10|True") << "a form has no columns";
        EXPECT_EQ(texts()[0], "names|11038|11039|11039|0|ORDERS FORM");
        EXPECT_EQ(texts()[1], "pages|2|11020|11020|2");
        EXPECT_EQ(texts()[2], "hidden|0|-1|-1|0") << "a new form fills the window";
        {
            auto* shown = static_cast<views::LayoutRecord*>(GlobalLock(form));
            EXPECT_EQ(shown->options & views::kLayoutOptNewForm, 0u);
            GlobalUnlock(form);
        }
        EXPECT_EQ(nameOf(form), "ORDERS FORM");
        EXPECT_EQ(nameOf(report), std::string(10, ' ') + std::string(53, 'x')) << "63 characters at most";
        auto* l = static_cast<views::LayoutRecord*>(GlobalLock(report));
        EXPECT_NE(l->kind & 0x2000, 0) << "the hidden bit";
        GlobalUnlock(report);

        // The menu bar: a custom menu of the document, or the program's
        // standard one (which is no custom bar: it reads as none); another
        // name raises 11014 and changes nothing.
        app::MenuMap* menus = app::DocNewNameMap(doc);
        ASSERT_NE(menus, nullptr);
        auto* list = new app::AMenuList;
        list->SetName("Orders menu");
        app::MenuMapStore(menus, list);
        const std::string standard = app::UtilLoadText(app::kStringStandardMenuName);
        RecordBoxes();
        EXPECT_TRUE(ScrRunScriptText("Sub Main\n"
                                     "  Set vs = CurrentApplication.ActiveDocument.Views\n"
                                     "  Set f = vs(0)\n"
                                     "  Set r = vs(1)\n"
                                     "  a = \"[\" & f.MenuBar & \"]\"\n"
                                     "  f.MenuBar = \"Orders menu\"\n"
                                     "  r.MenuBar = \"" + standard + "\"\n"
                                     "  On Error Resume Next\n"
                                     "  f.MenuBar = \"No such menu\"\n"
                                     "  MessageBox \"menus|\" & a & \"|\" & Err.Number & \"|\" & f.MenuBar & \"|[\" & r.MenuBar & \"]\"\n"
                                     "End Sub\n"));
        EXPECT_EQ(texts(), (std::vector<std::string>{"menus|[]|11014|Orders menu|[]"}));
        {
            auto* shown = static_cast<views::LayoutRecord*>(GlobalLock(report));
            EXPECT_EQ(std::string(shown->menuName ? shown->menuName : ""), standard);
            GlobalUnlock(report);
        }
        app::DocMenuMapFree(doc);

        // The macros run as a view is entered and left, by name: a name that
        // is no macro sets none; the layout keeps the macro's place + 1.
        for (const char* name : {"Greet", "Bye"}) {
            auto macro = std::make_unique<macros::Macro30>();
            macro->name = name;
            macros::MacArrayEnsure(doc)->Append(std::move(macro));
        }
        RecordBoxes();
        EXPECT_TRUE(ScrRunScriptText("Sub Main\n"
                                     "  Set vs = CurrentApplication.ActiveDocument.Views\n"
                                     "  Set f = vs(0)\n"
                                     "  a = \"[\" & f.OnSwitchToMacro & \"]\"\n"
                                     "  f.OnSwitchToMacro = \"Bye\"\n"
                                     "  f.OnSwitchFromMacro = \"Greet\"\n"
                                     "  b = f.OnSwitchToMacro & \"/\" & f.OnSwitchFromMacro\n"
                                     "  f.OnSwitchFromMacro = \"Nobody\"\n"
                                     "  MessageBox \"macros|\" & a & \"|\" & b & \"|[\" & f.OnSwitchFromMacro & \"]\"\n"
                                     "End Sub\n"));
        EXPECT_EQ(texts(), (std::vector<std::string>{"macros|[]|Bye/Greet|[]"}));
        {
            auto* shown = static_cast<views::LayoutRecord*>(GlobalLock(form));
            EXPECT_EQ(shown->properties[1], 2) << "entering: Bye, the second macro";
            EXPECT_EQ(shown->properties[0], 0);
            GlobalUnlock(form);
        }

        // The timer ticks reach the view's own UserTimer handler through the
        // main frame: it counts them in the document's title and stops the
        // timer at the third. The document is trusted (the user said yes).
        auto* formView = dynamic_cast<AScriptView*>(ScrWrapperOfObject(form));
        ASSERT_NE(formView, nullptr);
        ASSERT_TRUE(ScrWriteModuleText(formView, kModuleSource,
                                       "Sub UserTimer\r\n"
                                       "  Set d = CurrentApplication.ActiveDocument\r\n"
                                       "  d.Title = d.Title & \"t\"\r\n"
                                       "  If Len(d.Title) = 3 Then\r\n"
                                       "    Set vs = d.Views\r\n"
                                       "    vs(0).TimerInterval = 0\r\n"
                                       "    MessageBox \"ticks|\" & Len(d.Title) & \"|\" & vs(0).TimerInterval\r\n"
                                       "  End If\r\n"
                                       "End Sub\r\n"));
        macros::MacTrustDocument(doc);
        app::ProgramCommandPath path(&docopen::OpenDocumentFromFrame);
        app::InstallCommandPath(&path);
        uint64_t now = 1000000;
        platform::SetMessageClock([&now] { return now; });
        RecordBoxes();
        EXPECT_TRUE(ScrRunScriptText("Sub Main\n"
                                     "  Set d = CurrentApplication.ActiveDocument\n"
                                     "  d.Title = \"\"\n"
                                     "  Set vs = d.Views\n"
                                     "  vs(0).TimerInterval = 0\n"
                                     "  vs(0).TimerInterval = 200\n"
                                     "End Sub\n"));
        // The quit the earlier test's frame left behind as it closed (its
        // tear-down pump puts it back) would stop this pump: it waits until
        // the ticks are through.
        MSG quit{};
        const bool quitWaiting = PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
        for (int step = 0; step < 10; ++step) {
            now += 250;
            platform::PumpPendingMessages();
        }
        if (quitWaiting) PostQuitMessage(static_cast<int>(quit.wParam));
        platform::SetMessageClock(nullptr);
        app::InstallCommandPath(nullptr);
        EXPECT_EQ(texts(), (std::vector<std::string>{"ticks|3|200"}));
        EXPECT_FALSE(timerRuns()) << "the handler stopped it";
        // The trust went into the document's macro list, which the program
        // frees as the document closes.
        macros::MacFreeDocumentLists(doc);

        // A deleted view takes its wrapper with it.
        ASSERT_NE(ScrWrapperOfObject(report), nullptr);
        ASSERT_EQ(views::LayoutDelete(doc, report), 1);
        EXPECT_EQ(ScrWrapperOfObject(report), nullptr);
        RecordBoxes();
        EXPECT_TRUE(ScrRunScriptText("Sub Main\n"
                                     "  For Each v In CurrentApplication.ActiveDocument.Views\n"
                                     "    MessageBox \"left|\" & v.Name\n"
                                     "  Next\n"
                                     "End Sub\n"));
        EXPECT_EQ(texts(), (std::vector<std::string>{"left|ORDERS FORM"}));
    }
    // The structure python3-dbf reads, then each record's values.
    std::vector<std::string> ReadWithDbf(const std::string& path) {
        const std::string reader = data + "/read_structure.py";
        std::ofstream(reader) << "import dbf, sys\n"
                                 "t = dbf.Table(sys.argv[1]); t.open()\n"
                                 "print('; '.join(t.structure()))\n"
                                 "for r in t: print('|'.join(str(v).strip() for v in r))\n";
        debian_python::PythonSession python;
        int status = -1;
        const std::string out = python.Run({reader, path}, &status, true);
        EXPECT_EQ(status, 0) << out;
        return debian_python::OutputLines(out);
    }
};

TEST(ScriptTableTypes, NamesGiveTheirTypeCodes) {
    struct Case {
        const char* name;
        int code;
    } cases[] = {{"dBASE III+", 1}, {"dbase iv", 7},        {"Paradox", 2},
                 {"ODBC Data Sources", 100}, {"dBASE", -1}, {"QUARN VORLO - SERVER  xxxx", -1}};
    for (const Case& c : cases) EXPECT_EQ(ScrDataSourceTypeByName(c.name), c.code) << c.name;
}

TEST_F(ScriptTables, CreateTableMakesATableOtherProgramsReadAndDeleteTableRemovesIt) {
    const std::string path = data + "/newt.dbf";  // the driver writes its extension in lower case
    ScrTableRequest request{path, "dbase iii+", "", "", ""};
    // Refused: a type not known, a table that needs a connection.
    for (const ScrTableRequest& refused : {ScrTableRequest{path, "dBASE", "", "", ""},
                                           ScrTableRequest{path, "dBASE III+", "me", "", ""},
                                           ScrTableRequest{path, "dBASE III+", "", "", "server"}}) {
        EXPECT_FALSE(ScrCreateTable(refused)) << refused.type;
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    ASSERT_TRUE(ScrCreateTable(request)) << [this] {
        std::string all;
        for (const auto& [id, args] : shown) all += std::to_string(id) + " " + args + "; ";
        return all;
    }();
    ASSERT_TRUE(std::filesystem::exists(path));
    const std::string reader = data + "/read_table.py";
    std::ofstream(reader) << "import dbf, sys\n"
                             "t = dbf.Table(sys.argv[1]); t.open()\n"
                             "print(t.structure()[0], len(t))\n";
    debian_python::PythonSession python;
    int status = -1;
    const std::string out = python.Run({reader, path}, &status, true);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(debian_python::OutputLines(out), (std::vector<std::string>{"_index_ N(5,0) 0"}));

    EXPECT_TRUE(ScrDeleteTable(request));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(ScrDeleteTable(request)) << "nothing left to open";
    EXPECT_FALSE(ScrDeleteTable(ScrTableRequest{data + "/a/ORDERS.DBF", "no type", "", "", ""}));
    EXPECT_TRUE(std::filesystem::exists(data + "/a/ORDERS.DBF"));
}

// Number sizes: the integer part is the width, the fraction's digits the
// decimals (never negative); texts take whole lengths; the other kinds
// keep a size of their own.
TEST(ScriptFieldSizes, SizesGiveWidthsAndDecimals) {
    struct Case {
        int type;
        double size;
        bool ok;
        uint32_t width;
        int32_t decimals;
    } cases[] = {{0, 10.5, true, 10, 5}, {0, 8.25, false, 0, 0}, {0, 8.1, true, 8, 1},  {0, 5, true, 5, 0},
                 {0, -1, false, 0, 0},   {0, 1e300, false, 0, 0}, {0, 21, false, 0, 0}, {1, 40, true, 40, -1},
                 {1, 255, false, 0, 0},  {1, 0.5, false, 0, 0},   {2, 99, true, 8, -1}};
    for (const Case& c : cases) {
        uint32_t width = 0;
        int32_t decimals = 0;
        EXPECT_EQ(ScrFieldSizeOf(c.type, true, c.size, &width, &decimals), c.ok) << c.type << " " << c.size;
        if (!c.ok) continue;
        EXPECT_EQ(width, c.width) << c.size;
        EXPECT_EQ(decimals, c.decimals) << c.size;
    }
    std::string checked;
    for (const char* bad : {"", "a\tb", "\"x\"y\"", "0123456789012345678901234567890123"})
        EXPECT_FALSE(ScrFieldNameAcceptable(bad, &checked)) << bad;
    ASSERT_TRUE(ScrFieldNameAcceptable("\"NEW ONE\"", &checked));
    EXPECT_EQ(checked, "NEW ONE");
}

// One document through a script engine's life (the engine stops with the
// test's main frame).
TEST_F(ScriptTables, ScriptsReadAndChangeTheDocumentsTablesFieldsAndJoins) {
    ASSERT_NE(OpenOrders(), nullptr);
    const std::string path = data + "/a/ORDERS.DBF";

    // The tables and their fields as scripts read them: the record count
    // python3-dbf wrote, names with and without quotes, types and sizes,
    // and the errors of names that are not there.
    EXPECT_TRUE(ScrRunScriptText(
        "Sub Main\n"
        "  Set d = CurrentApplication.ActiveDocument\n"
        "  For Each t In d.Tables\n"
        "    MessageBox t.TableName & \"|\" & t.NumRecords & \"|\" & t.NumFields & \"|\" & t.FileName & \"|\" & "
        "TypeName(t.Parent)\n"
        "  Next\n"
        "  Set a = d.GetTableByName(\"orders\")\n"
        "  Set b = d.GetTableByName(\"\"\"ORDERS\"\"\")\n"
        "  n = a.FieldNames\n"
        "  MessageBox b.TableName & \"|\" & n(0) & n(2) & \"|\" & UBound(n) & \"|\" & d.NumJoins\n"
        "  MessageBox \"\" & (a.GetFieldType(\"ID\") = VlmNumber) & \"|\" & (a.GetFieldType(\"CUSTOMER\") = VlmText) & "
        "\"|\" & a.GetFieldSize(\"CUSTOMER\") & \"|\" & a.GetFieldSize(\"AMOUNT\")\n"
        "  On Error Resume Next\n"
        "  Set c = d.GetTableByName(\"..\\ORDERS\")\n"
        "  MessageBox \"table|\" & Err.Number\n"
        "  Err.Clear\n"
        "  x = a.GetFieldType(\"NONE\")\n"
        "  MessageBox \"field|\" & Err.Number\n"
        "  Err.Clear\n"
        "  x = a.GetFieldFormula(\"ID\")\n"
        "  MessageBox \"formula|\" & Err.Number\n"
        "End Sub\n"));
    ASSERT_EQ(texts().size(), 6u);
    EXPECT_EQ(texts()[0], "ORDERS|3|3|ORDERS.DBF|Document");
    EXPECT_EQ(texts()[1], "ORDERS|IDAMOUNT|2|0");
    EXPECT_EQ(texts()[2], "True|True|20|-1");
    EXPECT_EQ(texts()[3], "table|11015");
    EXPECT_EQ(texts()[4], "field|11016");
    EXPECT_EQ(texts()[5], "formula|11025");
    // Not handled, the error stops the script with its text.
    RecordBoxes();
    EXPECT_FALSE(ScrRunScriptText("Sub Main\n"
                                  "  Set t = CurrentApplication.ActiveDocument.GetTableByName(\"a/../ORDERS\")\n"
                                  "  MessageBox \"not|reached\"\n"
                                  "End Sub\n"));
    EXPECT_EQ(texts(), (std::vector<std::string>{"The document has no table of that name."}));

    // CreateField, ModifyField and DeleteField restructure the file:
    // python3-dbf reads the new structure with the records kept. Refused
    // changes (a name taken or not acceptable, a size out of range,
    // shrinking or changing the kind without ForceDestroy) answer False and
    // leave the file as it was.
    RecordBoxes();
    EXPECT_TRUE(ScrRunScriptText(
        "Sub Main\n"
        "  Set t = CurrentApplication.ActiveDocument.GetTableByName(\"ORDERS\")\n"
        "  MessageBox t.CreateField(\"ID\", VlmText, 5) & \"|\" & t.CreateField(\"N123456789012345678901234567890123456789\", VlmText, 5) & "
        "\"|\" & t.CreateField(\"A\" & Chr(9), VlmText, 5) & \"|\" & t.CreateField(\"\"\"A\"\"B\"\"\", VlmText, 5) & "
        "\"|\" & t.CreateField(\"S\", VlmText, -1) & \"|\" & t.CreateField(\"S\", VlmNumber, 1e300) & \"|\" & "
        "t.CreateField(\"S\", 12345) & \"|\" & t.NumFields\n"
        "End Sub\n"));
    EXPECT_EQ(texts(), (std::vector<std::string>{"0|0|0|0|0|0|0|3"}));
    const std::vector<std::string> before = ReadWithDbf(path);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before[0], "id N(5,0); customer C(20); amount N(8,2)");

    RecordBoxes();
    EXPECT_TRUE(ScrRunScriptText(
        "Sub Main\n"
        "  Set t = CurrentApplication.ActiveDocument.GetTableByName(\"ORDERS\")\n"
        "  MessageBox t.CreateField(\"NOTE\", VlmText, 30) & \"|\" & t.CreateField(\"PRICE\", VlmNumber, 10.5)\n"
        "  MessageBox t.ModifyField(\"CUSTOMER\", \"\", VlmText, 10) & \"|\" & t.ModifyField(\"NOTE\", , VlmNumber) & "
        "\"|\" & t.ModifyField(\"CUSTOMER\", \"NOTE\") & \"|\" & t.ModifyField(\"CUSTOMER\", \"CLIENT\", VlmText, 40)\n"
        "  MessageBox t.DeleteField(\"AMOUNT\") & \"|\" & t.DeleteField(\"AMOUNT\") & \"|\" & t.NumFields & \"|\" & "
        "t.GetFieldSize(\"CLIENT\")\n"
        "End Sub\n"));
    EXPECT_EQ(texts(), (std::vector<std::string>{"-1|-1", "0|0|0|-1", "-1|0|4|40"}));
    const std::vector<std::string> after = ReadWithDbf(path);
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[0], "id N(5,0); client C(40); note C(30); price N(16,5)");
    EXPECT_EQ(after[1].substr(0, 13), "1|Customer 1|") << "the records stay";

    // Shrinking with ForceDestroy is applied.
    RecordBoxes();
    EXPECT_TRUE(ScrRunScriptText(
        "Sub Main\n"
        "  Set t = CurrentApplication.ActiveDocument.GetTableByName(\"ORDERS\")\n"
        "  MessageBox t.ModifyField(\"CLIENT\", \"\", VlmText, 8, , , True) & \"|\" & t.GetFieldSize(\"CLIENT\")\n"
        "End Sub\n"));
    EXPECT_EQ(texts(), (std::vector<std::string>{"-1|8"}));
    EXPECT_EQ(ReadWithDbf(path)[0], "id N(5,0); client C(8); note C(30); price N(16,5)");

    // Default values: set on a working copy (a kind the field's type cannot
    // take, a serial number without its step or a field not there change
    // nothing), read back by reference.
    RecordBoxes();
    EXPECT_TRUE(ScrRunScriptText(
        "Sub Main\n"
        "  Set t = CurrentApplication.ActiveDocument.GetTableByName(\"ORDERS\")\n"
        "  a = t.SetDefaultValue(\"ID\", VlmSerialNumber, 100, 5)\n"
        "  b = t.SetDefaultValue(\"NOTE\", VlmData, \"none yet\")\n"
        "  c = t.SetDefaultValue(\"ID\", VlmCreationDate)\n"
        "  d = t.SetDefaultValue(\"ID\", VlmSerialNumber, 100)\n"
        "  e = t.SetDefaultValue(\"NOPE\", VlmData, \"x\")\n"
        "  k = \"\"\n"
        "  o1 = \"\"\n"
        "  o2 = \"\"\n"
        "  r = t.GetDefaultValue(\"ID\", k, o1, o2)\n"
        "  MessageBox \"serial|\" & a & b & c & d & e & \"|\" & r & \"|\" & k & \"|\" & o1 & \"|\" & o2\n"
        "  k = \"\"\n"
        "  r = t.GetDefaultValue(\"ID\", k, o1)\n"
        "  r2 = t.GetDefaultValue(\"NOTE\", k, o1)\n"
        "  MessageBox \"data|\" & r & \"|\" & r2 & \"|\" & k & \"|\" & o1\n"
        "  r = t.GetDefaultValue(\"PRICE\", k)\n"
        "  MessageBox \"none|\" & r & \"|\" & k & \"|\" & t.SetDefaultValue(\"NOTE\", VlmNothing)\n"
        "End Sub\n"));
    EXPECT_EQ(texts(), (std::vector<std::string>{"serial|-1-1000|-1|VlmSerialNumber|100|5", "data|0|-1|VlmData|none yet",
                                                 "none|-1|VlmNothing|-1"}));

    // Validation rules added and taken away on working copies; a formula
    // that does not compile, a field not there, a list (no array here) or a
    // rule the field does not have change nothing.
    RecordBoxes();
    EXPECT_TRUE(ScrRunScriptText(
        "Sub Main\n"
        "  Set t = CurrentApplication.ActiveDocument.GetTableByName(\"ORDERS\")\n"
        "  a = t.AddValidation(\"ID\", VlmRange, 1 + 50 * 65536)\n"
        "  b = t.AddValidation(\"ID\", VlmNotEmpty)\n"
        "  c = t.AddValidation(\"PRICE\", VlmFormula, \"PRICE > 0\")\n"
        "  d = t.AddValidation(\"ID\", VlmFormula, \"ID +* 2\")\n"
        "  e = t.AddValidation(\"NOPE\", VlmUnique)\n"
        "  f = t.AddValidation(\"ID\", VlmInList, 0, 2)\n"
        "  g = t.DeleteValidation(\"ID\", VlmRange)\n"
        "  h = t.DeleteValidation(\"ID\", VlmRange)\n"
        "  i = t.DeleteValidation(\"CLIENT\", VlmUnique)\n"
        "  MessageBox \"valid|\" & a & b & c & d & e & f & \"|\" & g & h & i\n"
        "  MessageBox t.GetFieldOptions(\"ID\") & \"|\" & t.GetFieldOptions(\"CLIENT\") & \"|\"\n"
        "End Sub\n"));
    ASSERT_EQ(texts().size(), 2u);
    EXPECT_EQ(texts()[0], "valid|-1-1-1000|-100");
    EXPECT_EQ(texts()[1], "Serial number, Not empty||") << "the field definitions' words";
    {
        DocumentRecord* doc = docopen::OpenDocuments().front().document;
        const TableRecord* orders = doc->tables[0];
        const auto* id = static_cast<const schema::ValidationRecord*>(orders->fields[0].validation);
        ASSERT_NE(id, nullptr);
        EXPECT_EQ(id->notEmpty, 1);
        EXPECT_EQ(id->range, nullptr);
        const auto* price = static_cast<const schema::ValidationRecord*>(orders->fields[3].validation);
        ASSERT_NE(price, nullptr);
        EXPECT_NE(price->formula, nullptr);
        EXPECT_EQ(orders->fields[1].validation, nullptr);
    }

    // One of a list: the script's array, cut to ArrayLength; a length past
    // the array, no array, a text over 254 characters or a real refuse the
    // rule. The field's rule holds the texts.
    RecordBoxes();
    EXPECT_TRUE(ScrRunScriptText(
        "Sub Main\n"
        "  Set t = CurrentApplication.ActiveDocument.GetTableByName(\"ORDERS\")\n"
        "  l = Array(\"red\", \"green\", \"blue\")\n"
        "  a = t.AddValidation(\"NOTE\", VlmInList, l, 4)\n"
        "  b = t.AddValidation(\"NOTE\", VlmInList, \"red\")\n"
        "  c = t.AddValidation(\"NOTE\", VlmInList, Array(\"red\", Space(255)))\n"
        "  d = t.AddValidation(\"NOTE\", VlmInList, Array(\"red\", 2.5))\n"
        "  e = t.AddValidation(\"NOTE\", VlmInList, l, 0)\n"
        "  f = t.AddValidation(\"NOTE\", VlmInList, l, 2)\n"
        "  g = t.AddValidation(\"ID\", VlmInList, Array(1, 20))\n"
        "  MessageBox \"list|\" & a & b & c & d & e & \"|\" & f & g & \"|\" & UBound(l) & l(2)\n"
        "End Sub\n"));
    EXPECT_EQ(texts(), (std::vector<std::string>{"list|00000|-1-1|2blue"}));
    {
        DocumentRecord* doc = docopen::OpenDocuments().front().document;
        const TableRecord* orders = doc->tables[0];
        const auto listOf = [&](int field) {
            std::vector<std::string> items;
            const auto* rule = static_cast<const schema::ValidationRecord*>(orders->fields[field].validation);
            const schema::ValueList* list = rule ? rule->members : nullptr;
            for (uint16_t n = 0; list && n < list->count; ++n) items.emplace_back(schema::ArrStrideItem(list, n));
            return items;
        };
        EXPECT_EQ(listOf(2), (std::vector<std::string>{"red", "green"}));
        EXPECT_EQ(listOf(0), (std::vector<std::string>{"1", "20"}));
        EXPECT_EQ(static_cast<const schema::ValidationRecord*>(orders->fields[0].validation)->notEmpty, 1)
            << "the field's other rule stays";
    }

    // Input settings: none at first; SetIME makes the byte (a state that is
    // no constant counts as 0), SetFurigana names the receiving field and a
    // mode that is no constant takes the setting away. Fields not in the
    // table raise 11016. PrintFields runs the field definitions' printing
    // for the table.
    static std::vector<std::string> printed;
    printed.clear();
    FieldDefSetPrinter([](HWND dialog, int flags) {
        char table[64] = {};
        GetWindowTextA(GetDlgItem(dialog, 101), table, sizeof table);
        printed.push_back(std::to_string(flags) + " " + table);
    });
    RecordBoxes();
    // The field definitions (template 32691, with the dialogs' own control
    // classes) print and close by themselves.
    ASSERT_TRUE(DlgRegisterClasses(nullptr));
    platform::AnswerDialog(32691, {platform::DialogStep::Run([](HWND) {})});
    EXPECT_TRUE(ScrRunScriptText(
        "Sub Main\n"
        "  Set t = CurrentApplication.ActiveDocument.GetTableByName(\"ORDERS\")\n"
        "  MessageBox \"none|\" & (t.GetIMEState(\"CLIENT\") = VlmImeState0) & (t.GetIMEMode(\"CLIENT\") = VlmImeMode0) & "
        "\"|\" & t.GetFuriganaMode(\"CLIENT\") & \"|\" & TypeName(t.GetFuriganaField(\"CLIENT\")) & \"|\" & "
        "TypeName(t.GetIMEState(\"CLIENT\"))\n"
        "  t.SetIME \"CLIENT\", VlmImeState2, VlmImeMode5\n"
        "  t.SetIME \"NOTE\", 12345, VlmImeMode3\n"
        "  t.SetFurigana \"CLIENT\", VlmFurigana1, \"NOTE\"\n"
        "  MessageBox \"set|\" & (t.GetIMEState(\"CLIENT\") = VlmImeState2) & (t.GetIMEMode(\"CLIENT\") = VlmImeMode5) & "
        "(t.GetIMEState(\"NOTE\") = VlmImeState0) & (t.GetIMEMode(\"NOTE\") = VlmImeMode3) & \"|\" & "
        "(t.GetFuriganaMode(\"CLIENT\") = VlmFurigana1) & \"|\" & t.GetFuriganaField(\"CLIENT\")\n"
        "  On Error Resume Next\n"
        "  t.SetFurigana \"CLIENT\", VlmFurigana2, \"NOPE\"\n"
        "  a = Err.Number\n"
        "  Err.Clear\n"
        "  t.SetIME \"NOPE\", VlmImeState1, VlmImeMode1\n"
        "  b = Err.Number\n"
        "  Err.Clear\n"
        "  x = t.GetFuriganaField(\"NOPE\")\n"
        "  MessageBox \"errors|\" & a & \"|\" & b & \"|\" & Err.Number & \"|\" & (t.GetFuriganaMode(\"CLIENT\") = VlmFurigana1)\n"
        "  t.SetFurigana \"CLIENT\", 7\n"
        "  MessageBox \"gone|\" & t.GetFuriganaMode(\"CLIENT\") & \"|\" & TypeName(t.GetFuriganaField(\"CLIENT\")) & \"|\" & "
        "t.PrintFields\n"
        "End Sub\n"));
    FieldDefSetPrinter(nullptr);
    EXPECT_EQ(texts(), (std::vector<std::string>{"none|TrueTrue|0|Empty|Long", "set|TrueTrueTrueTrue|True|NOTE",
                                                 "errors|11016|11016|11016|True", "gone|0|Empty|-1"}));
    EXPECT_EQ(printed, (std::vector<std::string>{"14 ORDERS"}));
    {
        const TableRecord* orders = docopen::OpenDocuments().front().document->tables[0];
        const auto word = [](const void* record) {
            uint16_t value = 0;
            std::memcpy(&value, record, sizeof value);
            return value;
        };
        ASSERT_NE(orders->fields[1].optionRecordA, nullptr);
        EXPECT_EQ(word(orders->fields[1].optionRecordA), 2 | 5 << 2);
        ASSERT_NE(orders->fields[2].optionRecordA, nullptr);
        EXPECT_EQ(word(orders->fields[2].optionRecordA), 3 << 2);
        EXPECT_EQ(orders->fields[1].optionRecordB, nullptr);
    }

    // Tables and joins of the current document: a one-table document keeps
    // its table; a table python3-dbf reads is added with its records; a
    // join within one table, a repeated one and a joined table's removal
    // fail with status 65535 alone (the document unchanged).
    ASSERT_TRUE(ScrCreateTable(ScrTableRequest{data + "/a/newt.dbf", "dBASE III+", "", "", ""}));
    RecordBoxes();
    EXPECT_TRUE(ScrRunScriptText(
        "Sub Main\n"
        "  Set d = CurrentApplication.ActiveDocument\n"
        "  On Error Resume Next\n"
        "  d.RemoveTable \"ORDERS\"\n"
        "  MessageBox \"one|\" & Err.Number & \"|\" & d.NumTables\n"
        "  Err.Clear\n"
        "  d.SwitchView \"No such view\"\n"
        "  MessageBox \"view|\" & Err.Number\n"
        "  Err.Clear\n"
        "  d.AddTable \"nothere.dbf\", \"dBASE III+\", \"\", \"\", \"\"\n"
        "  a = Err.Number\n"
        "  Err.Clear\n"
        "  d.AddTable \"newt.dbf\", \"dBASE III+\", \"me\", \"secret\", \"\"\n"
        "  b = Err.Number\n"
        "  Err.Clear\n"
        "  d.AddTable \"newt.dbf\", \"dBASE III+\", \"\", \"\", \"\"\n"
        "  Set n = d.GetTableByName(\"NEWT\")\n"
        "  MessageBox \"added|\" & a & \"|\" & b & \"|\" & Err.Number & \"|\" & d.NumTables & \"|\" & n.NumRecords & "
        "\"|\" & n.DeleteField(\"_INDEX_\")\n"
        "  d.AddJoin \"ORDERS.ID\", \"NEWT._index_\", 0\n"
        "  a = Err.Number\n"
        "  Err.Clear\n"
        "  d.AddJoin \"ORDERS.ID\", \"NEWT._index_\", 0\n"
        "  b = Err.Number\n"
        "  Err.Clear\n"
        "  d.AddJoin \"ORDERS.ID\", \"ORDERS.CLIENT\", 0\n"
        "  c = Err.Number\n"
        "  Err.Clear\n"
        "  d.RemoveTable \"NEWT\"\n"
        "  j = d.JoinsInternal\n"
        "  MessageBox \"joined|\" & a & \"|\" & b & \"|\" & c & \"|\" & Err.Number & \"|\" & d.NumJoins & \"|\" & "
        "j(0) & j(1) & j(2) & j(3) & j(4) & \"|\" & UBound(j)\n"
        "  Err.Clear\n"
        "  d.RemoveJoin \"NEWT._index_\", \"ORDERS.ID\"\n"
        "  a = Err.Number\n"
        "  d.RemoveTable \"NEWT\"\n"
        "  MessageBox \"removed|\" & a & \"|\" & Err.Number & \"|\" & d.NumJoins & \"|\" & d.NumTables\n"
        "End Sub\n"));
    EXPECT_EQ(texts(), (std::vector<std::string>{"one|65535|1", "view|65535", "added|65535|65535|0|2|0|0",
                                                 "joined|0|65535|65535|65535|1|011ID_INDEX_|4", "removed|0|0|0|1"}));

    // Named finds: only those with a name; none leaves the value untouched.
    {
        DocumentRecord* doc = docopen::OpenDocuments().front().document;
        RecordBoxes();
        EXPECT_TRUE(ScrRunScriptText("Sub Main\n"
                                     "  MessageBox \"finds|\" & TypeName(CurrentApplication.ActiveDocument.NamedFindSorts)\n"
                                     "End Sub\n"));
        for (const char* name : {"Big orders", ""}) {
            const uint16_t index = finds::FindNewSlot(doc, false);
            ASSERT_NE(index, 0);
            finds::FindAddRef(doc, index);
            finds::FindRecord* find = finds::FindAt(doc, index);
            ASSERT_NE(find, nullptr);
            finds::FindCopyName(find->name, name);
        }
        EXPECT_TRUE(ScrRunScriptText("Sub Main\n"
                                     "  f = CurrentApplication.ActiveDocument.NamedFindSorts\n"
                                     "  MessageBox \"finds|\" & UBound(f) & \"|\" & f(0)\n"
                                     "End Sub\n"));
        EXPECT_EQ(texts(), (std::vector<std::string>{"finds|Empty", "finds|0|Big orders"}));
    }

    // The document's information: texts, the last change to the minute,
    // the modified flag.
    RecordBoxes();
    EXPECT_TRUE(ScrRunScriptText(
        "Sub Main\n"
        "  Set d = CurrentApplication.ActiveDocument\n"
        "  d.Author = \"Ann\"\n"
        "  d.Title = \"Orders\"\n"
        "  d.Keywords = \"a, b\"\n"
        "  d.LastModified = DateSerial(2024, 3, 5) + (13 * 60 + 45.5) / 1440\n"
        "  t = d.LastModified\n"
        "  d.Modified = 0\n"
        "  MessageBox d.Author & \"|\" & d.Title & \"|\" & d.Keywords & \"|\" & d.Description & \"|\" & Year(t) & \"-\" & "
        "Month(t) & \"-\" & Day(t) & \" \" & Hour(t) & \":\" & Minute(t) & \":\" & Second(t) & \"|\" & d.Modified\n"
        "End Sub\n"));
    EXPECT_EQ(texts(), (std::vector<std::string>{"Ann|Orders|a, b||2024-3-5 13:45:0|0"}));

    // Calculated fields: made from their formula (not from one that does
    // not compile, nor twice), read through the calculated table, deleted.
    RecordBoxes();
    EXPECT_TRUE(ScrRunScriptText(
        "Sub Main\n"
        "  Set d = CurrentApplication.ActiveDocument\n"
        "  MessageBox d.CreateCalcField(\"TWICE\", \"ID * 2\") & \"|\" & d.CreateCalcField(\"TWICE\", \"ID\") & \"|\" & "
        "d.CreateCalcField(\"BAD\", \"ID +* \") & \"|\" & d.CalcTable.NumFields\n"
        "  Set c = d.CalcTable\n"
        "  MessageBox \"\" & (c.GetFieldType(\"TWICE\") = VlmCalculated) & \"|\" & TypeName(c.GetFieldType(\"TWICE\")) & \"|\" & "
        "c.GetFieldSize(\"TWICE\") & \"|\" & c.GetFieldFormula(\"TWICE\")\n"
        "  On Error Resume Next\n"
        "  c.SetIME \"TWICE\", VlmImeState1, VlmImeMode1\n"
        "  MessageBox \"ime|\" & Err.Number\n"
        "  MessageBox d.DeleteCalcField(\"TWICE\") & \"|\" & d.DeleteCalcField(\"TWICE\") & \"|\" & c.NumFields\n"
        "End Sub\n"));
    EXPECT_EQ(texts(), (std::vector<std::string>{"-1|0|0|1", "True|Long|-1|ID * 2", "ime|11009", "-1|0|0"}));

    // A document opened with MakeVisible 0 has no window on screen; it is
    // the current document after the open, as a shown one is.
    RecordBoxes();
    EXPECT_TRUE(ScrRunScriptText(
        "Sub Main\n"
        "  Set d = CurrentApplication.ActiveDocument\n"
        "  Set o = CurrentApplication.OpenDocument(\"ORDERS.DBF\", \"" + data + "/b\", , , , 0)\n"
        "  n = 0\n"
        "  For Each x In CurrentApplication.Documents\n"
        "    n = n + 1\n"
        "  Next\n"
        "  MessageBox \"hidden|\" & n & \"|\" & o.FullName & \"|\" & CurrentApplication.ActiveDocument.FullName\n"
        "End Sub\n"));
    EXPECT_EQ(texts(), (std::vector<std::string>{"hidden|2|" + data + "/b/ORDERS.VLM|" + data + "/b/ORDERS.VLM"}));
    ASSERT_EQ(docopen::OpenDocuments().size(), 2u);
    // A damaged document is not opened: the open says why, the script gets
    // error 53 and no document.
    std::ofstream(data + "/a/BROKEN.VLM") << "not a document at all";
    RecordBoxes();
    EXPECT_TRUE(ScrRunScriptText(
        "Sub Main\n"
        "  On Error Resume Next\n"
        "  Set o = CurrentApplication.OpenDocument(\"BROKEN.VLM\", \"" + data + "/a\")\n"
        "  MessageBox \"damaged|\" & Err.Number & \"|\" & TypeName(o)\n"
        "End Sub\n"));
    ASSERT_EQ(texts().size(), 2u);
    EXPECT_EQ(texts()[0].substr(0, 23), "No data source can open");
    EXPECT_EQ(texts()[1], "damaged|53|Empty");
    // The frame is not shown here: the windows' own styles tell.
    const auto shown = [](HWND window) { return (GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE) != 0; };
    EXPECT_TRUE(shown(docopen::OpenDocuments().front().window));
    EXPECT_FALSE(shown(docopen::OpenDocuments().back().window));

    // Each document's first window; Activate shows the hidden one.
    RecordBoxes();
    EXPECT_TRUE(ScrRunScriptText(
        "Sub Main\n"
        "  For Each x In CurrentApplication.Documents\n"
        "    MessageBox \"window|\" & TypeName(x.Window)\n"
        "    Set last = x\n"
        "  Next\n"
        "  last.Activate\n"
        "End Sub\n"));
    EXPECT_EQ(texts(), (std::vector<std::string>{"window|DocWindow", "window|DocWindow"}));
    EXPECT_TRUE(shown(docopen::OpenDocuments().back().window));

    CheckViewsStylesMenusAndUser(docopen::OpenDocuments().back().document);
    CheckViews(docopen::OpenDocuments().back().document);
}

}  // namespace
