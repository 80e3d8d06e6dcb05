// A report form saved in kldhost's catalogue, fetched through lqkld in the
// query engine, read whole, its variables answered in lqkld's own dialog
// (through the dialog answer hook) and converted into report field lists.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "fake_services.h"
#include "form_conversion.h"
#include "form_samples.h"
#include "form_variables.h"
#include "lbox.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "variable_pool.h"
#include "variables_dialog.h"

namespace {

using namespace kldform_samples;
using platform::DialogStep;

// The form as the host keeps it.
std::string SampleForm() {
    // Each column serves a later check: DEPT carries the break, SALARY the total, and CHANGED is
    // the time stamp that becomes two fields.
    ColumnSample dept{"CHAR", "DEPT", "BREAK1", 0, 4, "", 1};
    ColumnSample name{"CHAR", "NAME", "", 0, 20, "", 2};
    ColumnSample salary{"NUMERIC", "SALARY", "SUM", 0, 12, "D2", 3};
    ColumnSample changed{"TIMEST", "CHANGED", "", 0, 26, "", 4};
    // The second argument is the number of rows that follow, so it must match them: four columns
    // here, one text row in each table below.
    std::string text = "H KLD FORM STAFF_REPORT\n" + TableLine(1110, 4, 11) + "\n";
    for (const auto& c : {dept, name, salary, changed}) text += ColumnRow(c) + "\n";
    // REGION stands here and in the break footing below, to show that one answer fills both
    // places.
    text += TableLine(1310, 1) + "\n" + TextRow(1, "LEFT", "Staff of &REGION, &DATE") + "\n";
    text += ValueLine(3080, "1") + "\n" + TableLine(3210, 1) + "\n" + TextRow(1, "RIGHT", "&REGION total") + "\n";
    text += ValueLine(1402, "1") + "\n";
    return text;
}

// The fake document with the driver's own time-column text.
class DriverTextDocument : public FakeDocument {
public:
    // Reads the text from the driver's own resources, so the split column gets the name the driver
    // gives its field. The buffer takes up to 20 characters; without the bundle the text stays
    // empty.
    std::string TimeColumnSuffix() override {
        HMODULE bundle = LoadLibraryA("LQKLDEN.DLL");
        char text[21] = {};
        if (bundle) {
            LoadStringA(bundle, 7, text, sizeof text);
            FreeLibrary(bundle);
        }
        return text;
    }
};

class FormImportTest : public lqkldtest::EngineHostTest {
protected:
    void SetUp() override {
        EngineHostTest::SetUp();
        if (HasFatalFailure()) return;
        std::string body = SampleForm();
        std::string quoted;
        // The form goes into an SQL literal, where a single quote has to be doubled.
        for (char c : body) quoted += c == '\'' ? std::string("''") : std::string(1, c);
        // The host needs the form in its catalogue when it starts, so the row is added while the
        // catalogue is made.
        StartHost("--catalogue",
                  MakeCatalogue({"INSERT INTO kld_objects VALUES('SALES','STAFF_REPORT','FORM','FORM','N',NULL,NULL,"
                                 "NULL,'Staff by department','" + quoted + "');"}));
        if (HasFatalFailure()) return;
        StartEngine();
    }
};

TEST_F(FormImportTest, AFetchedFormIsReadAskedAndConverted) {
    const int forms = TypeIndex(352);
    ASSERT_GE(forms, 0);
    SlotWord c = 0;
    ASSERT_EQ(Login(forms, "SRVR=DEMO;DB=SALES", c), 0);
    ASSERT_EQ(Get<decltype(&XOpenCategory)>("XOpenCategory")(forms, c, 0, reinterpret_cast<SlotWord>("SALES")), 0);
    OpenParameterBlock block{};
    TableHandle* h = nullptr;
    // The block is all zero, so no fetch flag is set; a form is fetched all the same.
    ASSERT_EQ(Get<decltype(&XOpenTable)>("XOpenTable")(forms, c, "STAFF_REPORT", &h, &block), 0);
    ASSERT_NE(h, nullptr);
    char path[512] = {};
    // Property 17 gives the path and leaves the file in place, whereas property 20 would delete
    // it.
    ASSERT_EQ(Get<decltype(&XGetTableProperty)>("XGetTableProperty")(h, 17, reinterpret_cast<SlotWord>(path)), 0);

    kldform::AKcfForm form;
    form.Load(std::string(path));
    EXPECT_EQ(form.headerText.Text(), "H KLD FORM STAFF_REPORT");
    ASSERT_EQ(form.columns.size(), 4u);
    // The driver has already split the time stamp, while the form read here still has four columns
    // until it is converted.
    EXPECT_EQ(h->fieldCount, 5u) << "the driver's reader: the time stamp as a date and a time field";
    ASSERT_NE(form.BreakAt(1), nullptr);

    // The variables go to lqkld's dialog in the driver's pool; the user
    // types a value into the grid and confirms.
    void* driver = dlopen(Path("engine/vellomar/lqkld.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(driver, nullptr) << "the engine loaded the driver";
    auto dialog = reinterpret_cast<decltype(&DoKldVarResDlg)>(dlsym(driver, "DoKldVarResDlg"));
    ASSERT_NE(dialog, nullptr);
    std::vector<std::string> offered;
    // Queued now because the dialog opens later, inside ConvertForm, and blocks until it is
    // answered.
    platform::AnswerDialog(
        IDD_KLD_VARIABLES,
        {DialogStep::Run([](HWND d) {
             HWND grid = GetDlgItem(d, IDC_KLD_VARIABLES_GRID);
             lbox::LboxPos p{lbox::kCell, 0, 0};
             // With the cursor on the first cell, the grid has a child window to type into. The
             // text is only in that window when OK is pressed, so the dialog must take it over
             // from there.
             ASSERT_EQ(SendMessageA(grid, lbox::LBM_SETCURSOR, 0, reinterpret_cast<LPARAM>(&p)), 1);
             HWND children[3] = {};
             SendMessageA(grid, lbox::LBM_GETCHILDWINDOWS, 0, reinterpret_cast<LPARAM>(children));
             ASSERT_NE(children[0], nullptr);
             SetWindowTextA(children[0], "North");
         }),
         DialogStep::Press(IDOK)});
    DriverTextDocument document;
    kldform::FormConversion converted = kldform::ConvertForm(form, document, [&](kldform::AKcfForm& f) {
        kldform::ResolveFormVariables(f, document, [&](const auto& names, auto& values) {
            offered = names;
            lqkld::AKccVariablePool pool;
            // Every variable starts empty, so a value found afterwards can only come from the
            // dialog.
            for (const auto& n : names) pool.Set(n, "", "");
            lqkld_driver::KLDVariableDialogBlock b{nullptr, nullptr, pool.Count(), &pool};
            // A result of 0 means the dialog was not confirmed; false passes that on and no values
            // are copied.
            if (dialog(&b) == 0) return false;
            // The pool numbers its variables from 1, so the loop includes Count().
            for (size_t i = 1; i <= pool.Count(); ++i) values[pool.Variable(i).name] = pool.Variable(i).value;
            return true;
        });
    });
    // Gives back the reference from dlopen, after the last use of the dialog function.
    dlclose(driver);
    // REGION is offered once although the form uses it twice, and DATE is not offered at all.
    EXPECT_EQ(offered, std::vector<std::string>{"REGION"});
    // DATE keeps its marker, as only the answered variable is replaced.
    EXPECT_EQ(form.pageFooting.lines[0]->text.Text(), "Staff of North, &DATE");
    EXPECT_EQ(form.BreakAt(1)->footing.lines[0]->text.Text(), "North total");

    // The conversion: the time stamp split with the driver's text, as the
    // driver names its fields; the break and the total.
    ASSERT_EQ(form.columns.size(), 5u);
    // The names must agree for the converted form to match the driver's records; this needs the
    // table still open.
    EXPECT_EQ(form.columns[4]->heading.Text(), h->fields[4].name);
    // The ids follow the column order from 0x10001, so SALARY is 0x10003 in the total and DEPT is
    // 0x10001 in the group below.
    EXPECT_EQ(converted.reportFieldIds,
              (std::vector<uint32_t>{0x10001, 0x10002, 0x10003, 0x10004, 0x10005}));
    ASSERT_EQ(converted.summaries.fieldData.size(), 1u);
    EXPECT_EQ(converted.summaries.fieldData[0], (kldform::FormFieldData{0x10003, 2}));
    EXPECT_EQ(converted.groupFieldData, (std::vector<kldform::FormFieldData>{{0x10001, 0}}));
    EXPECT_EQ(converted.reportKind, 3);
    // The table goes before the logout because its record points to the connection.
    Get<decltype(&XCloseTable)>("XCloseTable")(h);
    Get<decltype(&XDBLogout)>("XDBLogout")(forms, c);
}

}  // namespace
