// The fixture of the host's end-to-end tests: kldhost serving a saved
// query over its SQLite catalogue (four regions' sales) and a report form
// over it, started once for the suite; the program's engine with lqkld (and
// lqzdb, which caches a query's result); a main frame with the views,
// printing to the "PDF file" printer; sign-ins through the driver's login
// dialog and its variables dialog answered.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "LQKLD_ids.h"
#include "browse_install.h"
#include "current_record.h"
#include "display_format.h"
#include "document_fields.h"
#include "edit_snapshot.h"
#include "fields/field_objects.h"
#include "fields/layout_from_fields.h"
#include "find_services.h"
#include "form_samples.h"
#include "found_set_binding.h"
#include "found_set_services.h"
#include "host_fixture.h"
#include "joins.h"
#include "kld_edit_formats.h"
#include "kld_import.h"
#include "layout/layouts.h"
#include "layout/view_instance.h"
#include "layout/views_services.h"
#include "neighbours.h"
#include "lbox.h"
#include "linked_engine.h"
#include "locale_settings.h"
#include "objects_install.h"
#include "open_document.h"
#include "page_printing.h"
#include "pane/fonts.h"
#include "pane/view_pane.h"
#include "platform/win_commdlg.h"
#include "platform/win_module.h"
#include "platform/win_print.h"
#include "print_fixture.h"
#include "print_layout.h"
#include "print_view.h"
#include "program_engine.h"
#include "qengine.h"
#include "qengine_conn.h"
#include "qengine_sql.h"
#include "rec_pos.h"
#include "rows.h"
#include "schema.h"
#include "shapes/install.h"
#include "table_object.h"
#include "shapes/text_operations.h"
#include "sort_view.h"
#include "table_open.h"
#include "view_activate.h"
#include "view_context.h"
#include "view_data_state.h"
#include "view_helpers.h"
#include "view_modes.h"
#include "vlmrexpr.h"

namespace kldhost_test {

namespace fs = std::filesystem;
using namespace kldform_samples;
using platform::DialogStep;
using print_test::RunCommand;

// The table number under which the query's result is attached to the document; the view's data
// state is created for the same number.
constexpr uint16_t kSales = 1;
constexpr int kSaveName = 1152;
// Type codes, not positions: TypeIndex turns them into the index that the engine's calls expect.
constexpr uint32_t kQueriesType = 350, kFormsType = 352;

// kldhost as the other tests of the host start it, owned by this fixture.
class HostStandIn : public kldtest::HostTest {
public:
    // SetUp is called by hand because this object is created with new and not run by the test
    // framework. It comes first, as the catalogue and the host are made with what it prepares.
    void Start(const std::vector<std::string>& objects) {
        HostTest::SetUp();
        StartHost("--catalogue", MakeCatalogue(objects));
    }
    void Stop() { HostTest::TearDown(); }
    std::string Catalogue() const { return Path("catalogue.db"); }
    std::string Profile() const { return Path("KLDPROF.INI"); }
    // The framework's test class leaves TestBody abstract; an empty one lets the fixture be
    // created as a plain object.
    void TestBody() override {}
};

// Four regions, runs of three to five rows, amounts with a spread; each
// sale in one of three quarters (some region and quarter hold two sales).
inline std::string SalesRows() {
    std::string sql = "CREATE TABLE sales(region CHAR(8), rep VARCHAR(12), amount INTEGER, quarter INTEGER);"
                      "INSERT INTO sales VALUES";
    // The index (n * 7) % 4 walks West, South, North, East and starts again, which gives each
    // region four rows.
    const char* regions[] = {"East", "North", "South", "West"};
    for (int n = 1; n <= 16; ++n) {
        char row[96];
        // The amounts run from 100 to 310; row 1 is West, 137, quarter 3. Regions repeat every
        // four rows and quarters every three, so a pair returns after twelve: rows 13 to 16 fall
        // on the pairs of rows 1 to 4, and the other eight pairs hold one sale. The separating
        // comma goes before each row but the first.
        std::snprintf(row, sizeof row, "%s('%s','Rep %02d',%d,%d)", n == 1 ? "" : ",", regions[(n * 7) % 4], n,
                      100 + (n * 37) % 211, 1 + (n * 5) % 3);
        sql += row;
    }
    return sql + ";";
}

// Doubles each single quote so that a whole form can stand inside an SQL string literal.
inline std::string Quoted(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out;
}

// Sets the five members the sample forms differ in; the others keep ColumnSample's defaults.
inline ColumnSample Column(const char* type, const char* heading, int sequence, int width, const char* usage) {
    ColumnSample c;
    c.type = type;
    c.heading = heading;
    c.sequence = sequence;
    c.width = width;
    c.usage = usage;
    return c;
}

// The region's report as the host keeps it: a break on the region with its
// total, the grand total, a page heading and a footing naming the
// variable &REGION.
inline std::string SalesForm() {
    // The columns stand in the order of the SALES_ROWS query's select list (region, rep, amount),
    // with sequences 1 to 3 to match.
    std::string text = "H KLD FORM SALES_REPORT\n" + TableLine(1110, 3, 11) + "\n";
    for (const ColumnSample& c : {Column("CHAR", "REGION", 1, 8, "BREAK1"), Column("CHAR", "REP", 2, 12, ""),
                                  Column("NUMERIC", "AMOUNT", 3, 8, "SUM")})
        text += ColumnRow(c) + "\n";
    // Each text row follows the table line that announces it, so the heading's and the footing's
    // pairs must stay together and in this order.
    for (const std::string& line : {ValueLine(1502, "YES"), ValueLine(1402, "1"), TableLine(1210, 1),
                                    TextRow(1, "CENTER", "Sales by region"), TableLine(1310, 1),
                                    TextRow(1, "LEFT", "Sales of &REGION")})
        text += line + "\n";
    return text;
}

// A crosstab of the sales: regions down, quarters across, the amounts
// summed, with totals.
inline std::string SalesPivotForm() {
    // The column order again follows its query, SALES_QUARTERS: region, quarter, amount. The
    // usages GROUP, ACROSS and SUM give the crosstab its rows, its columns and its cells.
    std::string text = "H KLD FORM SALES_PIVOT\n" + TableLine(1110, 3, 11) + "\n";
    for (const ColumnSample& c : {Column("CHAR", "REGION", 1, 8, "GROUP"), Column("NUMERIC", "QUARTER", 2, 2, "ACROSS"),
                                  Column("NUMERIC", "AMOUNT", 3, 8, "SUM")})
        text += ColumnRow(c) + "\n";
    return text + ValueLine(1506, "YES") + "\n";
}

// Answers every preference with the caller's default, so the tests do not depend on stored
// settings.
inline uint32_t NoPreference(int, uint32_t defaultValue) { return defaultValue; }

inline HWND NoOwner() { return nullptr; }


// Host, engine and expression library live as long as the suite, while the installed services,
// document, windows and sign-ins belong to one test. A test usually calls OpenQueryDocument,
// fetches and imports a form, and then compares PrintedText with what Sqlite returns.
class KldHostPeer : public print_test::PrintFixture {
protected:
    static void SetUpTestSuite() {
        // Both tools must run with exit status 0. Without them nothing is started here, and each
        // test skips in SetUp.
        havePeers_ = std::system("pdftotext -v > /dev/null 2>&1") == 0 &&
                     std::system("sqlite3 -version > /dev/null 2>&1") == 0;
        if (!havePeers_) return;
        // Set before StartProgramEngine is given the callback table.
        host_.ownerWindow = &NoOwner;
        // One host for the suite, started before the engine.
        hostStandIn_ = new HostStandIn;
        // The statements run in order: first the sales table with its rows, then the catalogue
        // entries for two queries and two forms. The form texts pass through Quoted because they
        // are placed inside SQL literals.
        hostStandIn_->Start({SalesRows(),
                               "INSERT INTO kld_objects VALUES('SALES','SALES_ROWS','QUERY','SQL','N',NULL,NULL,NULL,"
                               "'All sales','SELECT region, rep, amount FROM sales ORDER BY region, rep');",
                               "INSERT INTO kld_objects VALUES('SALES','SALES_REPORT','FORM','FORM','N',NULL,NULL,NULL,"
                               "'Sales by region','" + Quoted(SalesForm()) + "');",
                             "INSERT INTO kld_objects VALUES('SALES','SALES_QUARTERS','QUERY','SQL','N',NULL,NULL,NULL,"
                             "'Sales by quarter','SELECT region, quarter, amount FROM sales ORDER BY region, quarter');",
                             "INSERT INTO kld_objects VALUES('SALES','SALES_PIVOT','FORM','FORM','N',NULL,NULL,NULL,"
                             "'Sales by region and quarter','" + Quoted(SalesPivotForm()) + "');"});
        // A fatal failure inside Start only returns from Start, so the outcome is kept here and
        // each test's SetUp asserts it.
        hostStarted_ = !::testing::Test::HasFatalFailure();
        startStatus_ = schema_test::StartProgramEngine(&host_, &unusedDbase_);
        // Fills settings_ and callbacks_ through their addresses; SetUp reads settings_ later, so
        // it must not run unless this gave 0.
        exprStatus_ = ExprInit(LoadLibraryA("QENGRSEN.DLL"), &settings_, &callbacks_, 1, "EN");
    }
    static void TearDownTestSuite() {
        // Taken down in reverse order: expression library, engine, then the host they talked to.
        // The statuses start at -1, so a suite that started nothing does not call ExprExit.
        if (exprStatus_ == 0) ExprExit();
        schema_test::StopProgramEngine(startStatus_);
        if (hostStandIn_) hostStandIn_->Stop();
        delete hostStandIn_;
        hostStandIn_ = nullptr;
    }

    void SetUp() override {
        // The skip comes before PrintFixture::SetUp, which is why TearDown looks at havePeers_
        // before it undoes anything from that fixture.
        if (!havePeers_) GTEST_SKIP() << "poppler-utils or sqlite3 is missing";
        ASSERT_EQ(startStatus_, 0);
        ASSERT_EQ(exprStatus_, 0);
        ASSERT_TRUE(hostStarted_) << "kldhost did not start";
        PrintFixture::SetUp();
        // An ASSERT in the base SetUp does not leave this function, and the copy below needs the
        // `root` folder it prepares.
        if (HasFatalFailure()) return;
        // The host's settings where the program's settings are.
        fs::copy_file(hostStandIn_->Profile(), root + "/config/KLDPROF.INI", fs::copy_options::overwrite_existing);
        // The reader is in place before the locale settings and the services are loaded. What is
        // installed from here on is process-wide, so TearDown has to clear it again.
        schema::SetPreferenceReader(&NoPreference);
        app::LocaleLoadSettings(settings_);
        app::LoadTextKeywords(&app::App().textKeywords);
        rows::InstallRowsServices();
        views::InstallViewsServices();
        foundsets::InstallFoundSetServices();
        app::SetFoundSetBinder(&foundsets::FoundSetBindPreparedView);
        browse::InstallBrowse();
        views::InstallFieldObjects();
        views::InstallShapeObjects();
        objects::InstallObjects();
        // Crosstab views: the table object, and the grids asking the
        // current view's document about its fields.
        gridtable::InstallTableObject();
        // The lambda reads the static settings_ each time it is called and captures no copy of the
        // pointer.
        grid::InstallDocumentFieldServices([] { return static_cast<const ExpressionSettingsRecord*>(settings_); });
        // The window class must exist before OpenQueryDocument creates a pane of it.
        ASSERT_TRUE(views::RegisterViewPaneClass());
        views::FontBuildFaceTable();
        views::InstallViewPrinting();
        // The entry has the form name, driver, port. The port FILE: makes printing ask for a file
        // name, and PrintedText answers that dialog. The default printer is refreshed afterwards
        // so that it picks up this entry.
        SetDeviceEntry("PDF file,winspool,FILE:");
        app::PrintRefreshDefaultPrinter(1);
    }
    void TearDown() override {
        // doc_ is null when a test opened no document or failed before creating one; the inner
        // checks cover an OpenQueryDocument that stopped halfway.
        if (doc_) {
            // From here the order runs from user to used: the current view is released, then the
            // view's edit snapshot and data state, the window, the view instances, and last the
            // document they point to.
            app::ViewReleaseCurrent();
            if (view_) {
                editing::EditSnapshotFreeFor(view_);
                views::InstalledViewDataStateServices().release(view_);
            }
            if (owner_) DestroyWindow(owner_);
            // Balances the GlobalLock in OpenQueryDocument, which keeps view_ valid for the whole
            // test.
            if (instance_) GlobalUnlock(instance_);
            while (views::ViewInstanceCount()) views::ViewInstanceFree(views::ViewInstanceAt(0));
            // Clears the record so that the next test does not find pointers to the freed view and
            // document.
            app::CurrentView() = app::CurrentViewContext{};
            app::DocFreeRecPos(doc_);
            docopen::DocCloseAndDestroy(doc_);
        }
        // Logging out waits until the document is closed, because its table was opened over one of
        // these connections.
        for (auto& [type, connection] : connections_) XDBLogout(type, connection);
        // Replaces the process-wide services with empty ones so that none reaches into a finished
        // test. A skipped test installed none and never ran the base SetUp.
        if (havePeers_) {
            app::InstallPrintLayoutServices(nullptr);
            views::InstallPanePagePrinter(nullptr);
            app::SetFoundSetBinder(nullptr);
            views::InstallBrowseViewHooks(views::BrowseViewHooks{});
            views::InstallPaneServices(views::PaneServices{});
            views::InstallViewDataStateServices(views::ViewDataStateServices{});
            app::InstallNeighbours(app::Neighbours{});
            schema::SetPreferenceReader(nullptr);
            grid::InstallDocumentFieldServices(nullptr, nullptr);
            views::InstallTextObjectOps(nullptr);
            app::LocaleReset();
            PrintFixture::TearDown();
        }
    }

    // Gives the position of a type code in the engine's table, or -1 when no bound driver offers
    // it.
    int TypeIndex(uint32_t code) const {
        for (uint32_t i = 0; i < app::Engine().typeCount; ++i)
            if (app::Engine().types[i].typeCode == code) return static_cast<int>(i);
        return -1;
    }

    // Signs in to the host for the type (the driver's login dialog answered
    // with OK) and opens owner SALES; the connection, or 0.
    SlotWord SignIn(int type) {
        // The answer is queued first, since XDBLogin shows the dialog and does not return until it
        // is closed.
        platform::AnswerDialog(IDD_KLD_LOGIN, {DialogStep::Press(IDOK)});
        // The user name is empty and the connect text already names the server and database, so
        // pressing OK is enough. The engine takes its arguments as SlotWord, hence the casts of
        // the buffers' addresses.
        char user[16] = "", connect[128] = "SRVR=DEMO;DB=SALES", shown[128] = {};
        SlotWord connection = 0;
        if (XDBLogin(type, reinterpret_cast<SlotWord>(user), 0, reinterpret_cast<SlotWord>(connect),
                     reinterpret_cast<SlotWord>(shown), reinterpret_cast<SlotWord>(&connection)) != 0)
            return 0;
        // Recorded before the category is opened, so TearDown logs out even when that step fails
        // and the caller gets 0.
        connections_.emplace_back(type, connection);
        if (XOpenCategory(type, connection, 0, reinterpret_cast<SlotWord>("SALES")) != 0) return 0;
        return connection;
    }

    // The document over the saved query's result, in a current view window
    // showing its default form until the import replaces it.
    void OpenQueryDocument(const char* query) {
        // The ASSERTs return from this helper alone; a test has to check HasFatalFailure before it
        // goes on with doc_ or view_.
        const int type = TypeIndex(kQueriesType);
        ASSERT_GE(type, 0) << "the engine binds lqkld";
        const SlotWord connection = SignIn(type);
        ASSERT_NE(connection, 0);
        OpenParameterBlock block{};
        TableHandle* h = nullptr;
        ASSERT_EQ(XOpenTable(type, connection, query, &h, &block), 0);
        doc_ = schema::DocCreate("sales", 0);
        ASSERT_NE(doc_, nullptr);
        // The attached table refers to the open handle h and to the type's index, so the sign-in
        // has to last as long as the document.
        ASSERT_EQ(docopen::TblAttach(doc_, kSales, query, h, static_cast<uint32_t>(type), nullptr, nullptr, nullptr,
                                     {}, 0),
                  1);
        // Built once the table is attached, and needed although the document has only one table.
        ASSERT_EQ(joins::JoinBuildMatrix(doc_), 1);
        ASSERT_NE(app::DocLayoutRecPosFor(doc_), nullptr);

        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "KldHostOwner";
        // The result is not checked: a second test in the same process finds the class already
        // registered, and a class that is really missing shows as a null owner_ below.
        RegisterClassA(&wc);
        owner_ = CreateWindowExA(0, "KldHostOwner", "sales", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                                 nullptr, nullptr, nullptr);
        ASSERT_NE(owner_, nullptr);
        instance_ = views::ViewInstanceCreate(owner_);
        ASSERT_NE(instance_, nullptr);
        // The instance is a global memory handle. It stays locked until TearDown, because view_ is
        // used directly throughout the test.
        view_ = static_cast<views::ViewInstance*>(GlobalLock(instance_));
        // Document, layout and mode are filled in before the pane exists and is made current, so
        // no step sees a view without them.
        view_->document = doc_;
        view_->layout = views::ViewCreateLayoutFromFields(doc_, views::kKindForm, nullptr, "SALES");
        ASSERT_NE(view_->layout, nullptr);
        view_->mode = views::kViewModeData;
        // For a child window the menu argument carries the control's id, here 666.
        pane_ = CreateWindowExA(0, views::kViewPaneClassName, "", WS_CHILD | WS_VISIBLE, 0, 0, 600, 400, owner_,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(666)), nullptr, nullptr);
        ASSERT_NE(pane_, nullptr);
        // The property leads from the pane to its owner window. It is set before ViewMakeCurrent,
        // which is handed only the pane and must arrive at view_, as the next check asserts.
        SetPropA(pane_, views::kPaneOwnerProp, owner_);
        app::ViewMakeCurrent(pane_);
        ASSERT_EQ(app::CurrentView().view, view_);
        // Comes last, as it needs the view with its document and the attached table kSales.
        ASSERT_NE(foundsets::ViewDataStateCreate(view_, doc_, kSales, 0), nullptr);
    }

    // The form fetched through the forms type: the local file's path.
    std::string FetchForm(const char* form) {
        // Signs in a second time, since forms are a type of their own with their own connection.
        // Any failing step gives an empty string.
        const int type = TypeIndex(kFormsType);
        if (type < 0) return "";
        const SlotWord connection = SignIn(type);
        if (!connection) return "";
        OpenParameterBlock block{};
        TableHandle* h = nullptr;
        if (XOpenTable(type, connection, form, &h, &block) != 0 || !h) return "";
        char path[512] = {};
        // The path is copied into the local buffer while the table is still open; the handle is
        // closed whether or not the property was found.
        const bool held = XGetTableProperty(h, 17, reinterpret_cast<SlotWord>(path)) == 0;
        XCloseTable(h);
        return held ? path : "";
    }

    // The driver's variables dialog gets `value` typed into its first cell
    // and is confirmed.
    static void AnswerVariables(const std::string& value) {
        // Only queues the answer, so it must be called before the import that opens the dialog.
        // The lambda holds its own copy of value because it runs later, after this function has
        // returned.
        platform::AnswerDialog(IDD_KLD_VARIABLES, {DialogStep::Run([value](HWND d) {
                                                       HWND grid = GetDlgItem(d, IDC_KLD_VARIABLES_GRID);
                                                       lbox::LboxPos p{lbox::kCell, 0, 0};
                                                       // The cursor is moved to row 0, column 0 before the
                                                       // grid is asked for its child windows, so that the
                                                       // edit window received belongs to that cell.
                                                       SendMessageA(grid, lbox::LBM_SETCURSOR, 0,
                                                                    reinterpret_cast<LPARAM>(&p));
                                                       HWND children[3] = {};
                                                       SendMessageA(grid, lbox::LBM_GETCHILDWINDOWS, 0,
                                                                    reinterpret_cast<LPARAM>(children));
                                                       // If the grid gives no child window nothing is
                                                       // typed, and the dialog is still confirmed.
                                                       if (children[0]) SetWindowTextA(children[0], value.c_str());
                                                   }),
                                                   DialogStep::Press(IDOK)});
    }

    // sqlite3's answer over the host's catalogue, one line a row ("|"
    // between columns).
    std::vector<std::string> Sqlite(const std::string& query) const {
        std::vector<std::string> lines;
        // The query stands between double quotes on the command line, so string literals inside it
        // are written with single quotes.
        std::stringstream in(RunCommand("sqlite3 '" + hostStandIn_->Catalogue() + "' \"" + query + "\""));
        // Empty lines are dropped, so a row whose only column is NULL or empty does not appear in
        // the result.
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) lines.push_back(line);
        return lines;
    }

    // The current view printed to a PDF file; pdftotext's text of it.
    std::string PrintedText() {
        const std::string file = root + "/out/report.pdf";
        // kPrintNoDialog leaves out the print dialog, but the FILE: port still asks for a name.
        // This answer is queued before printing starts and enters the path, then presses OK.
        platform::AnswerDialog(FILEOPENORD, {DialogStep::SetText(kSaveName, file), DialogStep::Press(IDOK)});
        // Any result but 1 counts as not printed and gives an empty text, so an old file is not
        // read by mistake.
        if (app::PrintView(pane_, app::kPrintNoDialog, nullptr) != 1) return "";
        // The -layout option keeps the columns of a report line side by side, so a test can look
        // for a whole row; the dash sends the text to standard output.
        return RunCommand("pdftotext -layout '" + file + "' - 2>/dev/null");
    }

    static inline HostCallbackTable host_{};
    static inline bool havePeers_ = false, hostStarted_ = false;
    static inline HostStandIn* hostStandIn_ = nullptr;
    // -1 stands for not started, which keeps the clean-up from ending something that never began.
    static inline int startStatus_ = -1, exprStatus_ = -1, unusedDbase_ = -1;
    static inline ExpressionSettingsRecord* settings_ = nullptr;
    static inline ExpressionCallbackTable* callbacks_ = nullptr;
    // Every successful login of the test with its type index, as XDBLogout needs both.
    std::vector<std::pair<int, SlotWord>> connections_;
    DocumentRecord* doc_ = nullptr;
    HWND owner_ = nullptr, pane_ = nullptr;
    HGLOBAL instance_ = nullptr;
    views::ViewInstance* view_ = nullptr;
};

}  // namespace kldhost_test
