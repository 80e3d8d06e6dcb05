// The groupware demo database's "Contact" form end to end: the database is
// made by the stand-in's own demo program, its table opened through the
// real engine and groupware driver, the form built from the form
// information the driver reads from the form's design, shown in a view
// pane and the demo documents' values read through its field objects.
#include <gtest/gtest.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "driver_interface.h"
#include "edit_snapshot.h"
#include "error_report.h"
#include "field_text_objects.h"
#include "fields/field_objects.h"
#include "fields/form_from_info.h"
#include "frame_fixture.h"
#include "layout/layouts.h"
#include "layout/view_instance.h"
#include "layout/views_services.h"
#include "linked_engine.h"
#include "neighbours.h"
#include "objects/obj_slots.h"
#include "document_io.h"
#include "open_document.h"
#include "pane/fonts.h"
#include "pane/tests/pane_host.h"
#include "pane/view_pane.h"
#include "pane/view_section.h"
#include "platform/testing/debian_python.h"
#include "platform/testing/python_session.h"
#include "platform/testing/test_paths.h"
#include "platform/win_memory.h"
#include "program_engine.h"
#include "qengine.h"
#include "rec_pos.h"
#include "rows.h"
#include "schema.h"
#include "table_open.h"
#include "view_context.h"
#include "view_list.h"
#include "view_rows.h"

using namespace views;

namespace {

namespace fs = std::filesystem;

// Runs an external demo program to make a database, opens its Contact table through the engine
// driver with type code 17, and checks the form built from it on screen and after a save. The
// suite setup runs the program and starts the engine once, while each test opens its own
// connection, document, windows and view. Browse must come before Drawn, because Drawn reads
// through the record position that Browse allocates. The first test walks objects and records, and
// the second saves the document and lets a Python checker read the file back.
constexpr uint32_t kGroupwareTypeCode = 17;

// Answers each preference query with the caller's own default, so that settings stored on the
// machine cannot change what a test sees.
uint32_t NoPreference(int, uint32_t defaultValue) { return defaultValue; }

// The static members are shared by the suite; the others start at zero or null for each test,
// since gtest builds a new fixture object every time. TearDown uses those null values to tell how
// far SetUp got.
class GroupwareFormTest : public commands_test::FrameFixture {
protected:
    // Asserts nothing itself. The results stay in demoStatus_, startStatus_ and type_, which start
    // at -1 and so count as failed until set, and SetUp checks them for each test.
    static void SetUpTestSuite() {
        folder_ = schema_test::EngineFolder() + "/contact";
        fs::create_directories(folder_);
        // The environment variable names the demo program; without it the shell looks up
        // vorlo_demo on its search path.
        const char* demo = std::getenv("VORLO_DEMO");
        const std::string command = std::string(demo ? demo : "vorlo_demo") + " '" + folder_ + "/demo.vkb' >/dev/null";
        demoStatus_ = std::system(command.c_str());
        startStatus_ = schema_test::StartProgramEngine(&host_, &unusedDbase_);
        // typeCode identifies the driver, but type_ becomes its index in the engine's type table,
        // which is what the login and open calls take. A failed start ends the loop before the
        // table is read.
        for (uint32_t i = 0; startStatus_ == 0 && i < app::Engine().typeCount; ++i)
            if (app::Engine().types[i].typeCode == kGroupwareTypeCode) type_ = static_cast<int>(i);
    }
    static void TearDownTestSuite() { schema_test::StopProgramEngine(startStatus_); }

    void SetUp() override {
        ASSERT_EQ(demoStatus_, 0) << "the stand-in's demo program";
        ASSERT_EQ(startStatus_, 0);
        ASSERT_GE(type_, 0) << "the groupware driver is installed";
        FrameFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so its failure has
        // to be asked for here before going on.
        if (HasFatalFailure()) return;
        schema::SetPreferenceReader(&NoPreference);
        ASSERT_TRUE(MakeFrame());
        rows::InstallRowsServices();
        rows::InstallFieldTextObjects();
        InstallViewsServices();
        ASSERT_TRUE(RegisterViewPaneClass());
        FontFreeAll();
        FontAddFace("Arial", 0, 0x22);
        InstallFieldObjects();
        char name[300] = {}, display[300] = {};
        std::snprintf(name, sizeof name, "%s/demo.vkb", folder_.c_str());
        // The login fills connection_ through the last argument. It is 0 until then, and TearDown
        // logs out only when it is not 0.
        ASSERT_EQ(XDBLogin(type_, 0, 0, reinterpret_cast<SlotWord>(name), reinterpret_cast<SlotWord>(display),
                           reinterpret_cast<SlotWord>(&connection_)),
                  0);
        // The save test has the checker read the file at this same path.
        path_ = folder_ + "/CONTACT.VLM";
        doc_ = schema::DocCreate(path_.c_str(), 0);
        ASSERT_NE(doc_, nullptr);
        OpenParameterBlock block{};
        TableHandle* h = nullptr;
        ASSERT_EQ(XOpenTable(type_, connection_, "Contact", &h, &block), 0);
        // This is the only table attached, and Browse and the record moves refer to it as number
        // 1.
        ASSERT_EQ(docopen::TblAttach(doc_, 1, "Contact", h, static_cast<uint32_t>(type_), nullptr, nullptr, nullptr,
                                     {}, 0),
                  1);
        ASSERT_NE(app::DocLayoutRecPosFor(doc_), nullptr);
        owner_ = pane_test::CreateOwnerWindow("ContactOwner", 900, 400);
        ASSERT_NE(owner_, nullptr);
        instance_ = ViewInstanceCreate(owner_);
        pane_ = pane_test::CreatePaneIn(owner_, 880, 380, 667);
        ASSERT_NE(pane_, nullptr);
        // The document is set before the view is made current, because FormFromFormInfo puts the
        // new form into the current view.
        View()->document = doc_;
        app::ViewMakeCurrent(pane_);
    }
    // gtest calls this after a failed SetUp too, so the main releases are guarded. What points
    // into something else goes first: the row and the window before the layouts, the layouts
    // before the document, and the document before the connection its table was opened on.
    void TearDown() override {
        if (doc_) {
            editing::EditSnapshotFreeFor(View());
            // Only a test that called Browse has a row. The view is detached and its pointer
            // cleared before the row is freed, so the later window destruction cannot reach freed
            // memory through recordState.
            if (row_) {
                rows::RowsDetachView(View());
                View()->recordState = nullptr;
                app::RecPosFree(row_);
            }
            app::ViewReleaseCurrent();
            app::CurrentView() = app::CurrentViewContext{};
            if (IsWindow(owner_)) DestroyWindow(owner_);
            GlobalUnlock(instance_);
            // The handles are copied first, so that the document's list is not indexed while its
            // layouts are being freed.
            std::vector<HGLOBAL> built;
            for (uint32_t i = 0; i < DocLayoutCount(doc_); ++i) built.push_back(DocLayoutAt(doc_, i));
            for (HGLOBAL h : built) LayoutFree(h);
            docsupport::DocFreeViewList(doc_);
            while (ViewInstanceCount()) ViewInstanceFree(ViewInstanceAt(0));
            app::DocFreeRecPos(doc_);
            docopen::DocCloseAndDestroy(doc_);
        }
        if (connection_) XDBLogout(type_, connection_);
        // Empty service tables and a null preference reader replace what SetUp installed, so that
        // later tests in the same process do not call into this fixture's setup.
        InstallPaneServices(PaneServices{});
        InstallViewWindowServices(ViewWindowServices{});
        UnregisterClassA(kViewPaneClassName, nullptr);
        FontFreeAll();
        app::InstallNeighbours(app::Neighbours{});
        schema::SetPreferenceReader(nullptr);
        FrameFixture::TearDown();
    }

    ViewInstance* View() { return static_cast<ViewInstance*>(GlobalLock(instance_)); }

    // The form's objects in their order on the layout.
    std::vector<ObjSlot*> Objects(HGLOBAL h) {
        std::vector<ObjSlot*> out;
        auto* l = static_cast<LayoutRecord*>(GlobalLock(h));
        // Objects are linked by slot index, not by pointer. Index 0 ends the list, and the
        // capacity check stops the walk at an index outside the slot array.
        for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next)
            out.push_back(&l->current.objects[i]);
        GlobalUnlock(h);
        return out;
    }
    // The record's value as the field object draws it, trailing blanks dropped.
    std::string Drawn(ObjSlot* s) {
        char text[kFldTextSize] = {};
        HGLOBAL block = nullptr;
        FldObjGetText(s, row_, text, true, &block);
        std::string shown = text;
        // A value handed back in a memory block replaces the one in the fixed buffer, and this
        // caller must free the block. The length is bounded by the block's size in case the text
        // has no terminator.
        if (block) {
            const auto* p = static_cast<const char*>(GlobalLock(block));
            shown.assign(p ? p : "", p ? strnlen(p, GlobalSize(block)) : 0);
            GlobalUnlock(block);
            GlobalFree(block);
        }
        // For an empty or all-blank value find_last_not_of gives npos, and npos + 1 wraps to 0, so
        // the whole string is erased.
        shown.erase(shown.find_last_not_of(' ') + 1);
        return shown;
    }
    // Browse mode over the form, on the table's first record.
    void Browse(HGLOBAL form) {
        // The assertions below leave only this helper, which is why the test asks HasFatalFailure
        // after the call. Layout, mode and options are set before the view is made current again.
        View()->layout = form;
        View()->mode = kViewModeData;
        View()->options |= kViewOptDataReady;
        app::ViewReleaseCurrent();
        app::ViewMakeCurrent(pane_);
        row_ = app::RecPosAllocFor(doc_, 0);
        ASSERT_NE(row_, nullptr);
        // The view only borrows the row; TearDown frees it.
        View()->recordState = row_;
        rows::ViewRowsSetup setup;
        setup.mainTable = 1;
        rows::RowsAttachView(View(), setup);
        // A move answers 1 when it lands on a record, and 0 when there is none left, as the test
        // sees after the third document.
        ASSERT_EQ(rows::RowMoveTableRecord(row_, 1, rows::kMoveFirst), 1);
    }

    static inline HostCallbackTable host_{};
    static inline std::string folder_;
    static inline int demoStatus_ = -1;
    static inline int startStatus_ = -1;
    static inline int unusedDbase_ = -1;
    static inline int type_ = -1;
    SlotWord connection_ = 0;
    std::string path_;
    DocumentRecord* doc_ = nullptr;
    app::RecPosBuffer* row_ = nullptr;
    HWND owner_ = nullptr;
    HWND pane_ = nullptr;
    HGLOBAL instance_ = nullptr;
};

}  // namespace

// One field object per field of the form, side by side within the form's
// content, each bound to the table's field of that name; the view shows the
// new form, and the demo documents' values come through the objects as the
// record moves.
TEST_F(GroupwareFormTest, TheDemoContactFormIsBuiltShownAndReadsTheDocumentsValues) {
    HGLOBAL form = FormFromFormInfo(doc_, "Contact");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(View()->layout, form) << "the current view shows the new form";
    EXPECT_EQ(FormFromFormInfo(doc_, "Contact"), form) << "built once";

    const std::vector<ObjSlot*> objects = Objects(form);
    const char* const fields[] = {"Name", "City", "Visits", "Tags"};
    ASSERT_EQ(objects.size(), std::size(fields));
    auto* l = static_cast<LayoutRecord*>(GlobalLock(form));
    const LRect content = l->content;
    GlobalUnlock(form);
    // Holds the right edge of the box before. Starting at the content's left edge and ending at
    // its right one, the equal edges show that the boxes fill the width without gap or overlap.
    int32_t left = content.left;
    for (size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(fields[i]);
        ASSERT_EQ(ObjSend(objects[i], OM_GETTYPE), kObjField);
        const FieldRecord* f = FldObjField(objects[i]);
        ASSERT_NE(f, nullptr);
        EXPECT_STRCASEEQ(f->name, fields[i]);
        const LRect r = objects[i]->rect;
        EXPECT_EQ(r.left, left) << "each starts where the one before ends";
        EXPECT_GT(r.right, r.left);
        EXPECT_LE(r.right, content.right);
        left = r.right;
    }
    EXPECT_EQ(objects.back()->rect.right, content.right) << "the last runs to the content's edge";

    Browse(form);
    if (HasFatalFailure()) return;
    const struct {
        const char* name;
        const char* city;
        const char* visits;
    } documents[] = {{"Ada Brandt", "Lyon", "3"}, {"Bruno Ceres", "Porto", "0"}, {"Chiara Duval", "Gent", "12"}};
    for (size_t k = 0; k < std::size(documents); ++k) {
        SCOPED_TRACE(documents[k].name);
        // Browse has already moved to the first record, so only the later documents need a move.
        if (k) {
            ASSERT_EQ(rows::RowMoveTableRecord(row_, 1, rows::kMoveNext), 1);
        }
        EXPECT_EQ(Drawn(objects[0]), documents[k].name);
        EXPECT_EQ(Drawn(objects[1]), documents[k].city);
        // Compared as numbers, so that a drawn 3.00 would match the 3 expected here.
        EXPECT_EQ(std::strtod(Drawn(objects[2]).c_str(), nullptr), std::strtod(documents[k].visits, nullptr));
    }
    EXPECT_EQ(rows::RowMoveTableRecord(row_, 1, rows::kMoveNext), 0) << "three documents";

    // The pane paints the first document's name in its box.
    ASSERT_EQ(rows::RowMoveTableRecord(row_, 1, rows::kMoveFirst), 1);
    // UpdateWindow paints at once instead of waiting for the message loop, so the capture sees the
    // record just moved to.
    InvalidateRect(pane_, nullptr, TRUE);
    UpdateWindow(pane_);
    const pane_test::PaneImage image = pane_test::CapturePane(owner_, pane_);
    ASSERT_TRUE(image.ok);
    LRect box{};
    ObjSend(objects[0], OM_GETRECT, 2, reinterpret_cast<LPARAM>(&box));
    // One pixel is 240 layout units. A left edge at 960 gives 960 / 240 + 2 = 6: the two pixels
    // taken off each side keep the box's border out of the count.
    constexpr int32_t kPixel = 15 * 16;
    const int x0 = box.left / kPixel + 2, y0 = box.top / kPixel + 2, x1 = box.right / kPixel - 2,
              y1 = box.bottom / kPixel - 2;
    ASSERT_TRUE(image.Inside(x0, y0) && image.Inside(x1 - 1, y1 - 1));
    // The corner pixel stands for the background, and more than 20 pixels of another colour count
    // as drawn text.
    EXPECT_GT(image.CountNot(x0, y0, x1, y1, image.At(x0, y0)), 20) << "the name is drawn";
}

// Saved, the form's page holds one field object per form field, in the form's
// order, each bound to its field, as a checker written from the file format
// reads the VIEW section.
TEST_F(GroupwareFormTest, TheSavedContactFormReadsOneBoundFieldObjectPerFormField) {
    if (!debian_python::PythonModuleAvailable("olefile")) GTEST_SKIP() << "python3-olefile missing";
    HGLOBAL form = FormFromFormInfo(doc_, "Contact");
    ASSERT_NE(form, nullptr);
    // Built in the checker's own notation: the field id in decimal, an equals sign and the name,
    // with semicolons between the fields.
    std::string expected;
    for (ObjSlot* s : Objects(form)) {
        const FieldRecord* f = FldObjField(s);
        ASSERT_NE(f, nullptr);
        expected += (expected.empty() ? "" : ";") +
                    std::to_string(static_cast<uint32_t>(ObjSend(s, OM_GETFIELD, kOmQuery, 0))) + "=" + f->name;
    }
    // Only the save writes the VIEW section; the fixture frees the layouts.
    InstallViewSectionOwners();
    const int saved = docio::SaveDocument(doc_, nullptr, nullptr);
    // Uninstalled before the result is asserted, so that a failed save does not leave the owners
    // in place for the teardown.
    UninstallViewSectionOwners();
    ASSERT_EQ(saved, 0);
    debian_python::PythonSession python;
    // Starts at -1, so that a checker that never ran does not pass for a success.
    int status = -1;
    const std::vector<std::string> lines =
        debian_python::CheckerLines(python, {test_paths::Path("VIEW_CHECKER"), "read", path_}, &status);
    ASSERT_EQ(status, 0) << ::testing::PrintToString(lines);
    std::vector<std::string> views;
    // Searching backwards from position 0 matches only at the start of the line, and the blank
    // after Contact keeps out views whose names merely begin with it.
    for (const std::string& line : lines)
        if (line.rfind("view Contact ", 0) == 0) views.push_back(line);
    ASSERT_EQ(views.size(), 1u) << ::testing::PrintToString(lines);
    // The blanks around the number keep 4 from matching 14 or 40.
    EXPECT_NE(views[0].find(" objects 4 "), std::string::npos) << views[0];
    const std::string fields = " fields ";
    const size_t at = views[0].find(fields);
    ASSERT_NE(at, std::string::npos) << views[0];
    // The field list runs to the end of the line, so comparing the whole rest checks ids, names,
    // order and count together.
    EXPECT_EQ(views[0].substr(at + fields.size()), expected);
}
