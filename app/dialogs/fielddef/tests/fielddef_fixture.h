// A headless window manager with the program's language bundle, the kit's
// window classes and the grid stand-in; a document of one table whose
// fields are given by shape; message boxes answered and noted.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app_state.h"
#include "calc_order.h"
#include "define_fields.h"
#include "dialog_kit.h"
#include "engine_start.h"
#include "field_def_dialog.h"
#include "grid_fake.h"
#include "message_box.h"
#include "neighbour_records.h"
#include "neighbours.h"
#include "platform/afx/afxwin.h"
#include "platform/display.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_dialogs.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "schema.h"
#include "test_documents.h"
#include "auto_enter.h"
#include "validation.h"
#include "table_helpers.h"
#include "vlmrexpr.h"
#include "records_schema.h"
#include "working_copy.h"
#include "VLMRES_ids.h"

namespace fdtest {

// A field id from its table and 1-based field number.
constexpr uint32_t F(uint16_t table, uint16_t index) { return MakeFieldId(table, index); }

// Tables get their fields by shape, as in the field rules' tests.
using fieldtest::SetFields;

// One field of a schema as the tests compare it.
struct FieldSeen {
    uint32_t id;
    std::string name;
    uint32_t type, width;
    int32_t decimals;
    // Just the presence of a formula or a typed text is kept, so two snapshots compare equal even
    // when the formulas differ.
    bool formula, variable;
    uint32_t standsFor;
    bool operator==(const FieldSeen&) const = default;
};
// Walks the ordinary tables in id order, then the calculated and the variable one, so a calculated
// field comes after the fields of the ordinary tables. Names are copied into strings, which lets
// the result outlive the document it was taken from.
inline std::vector<FieldSeen> Snapshot(DocumentRecord* doc) {
    std::vector<FieldSeen> seen;
    auto table = [&](uint16_t id) {
        TableRecord* t = schema::DocGetTable(doc, id);
        // A missing table or one without a field array adds nothing. The index is 0-based and
        // field ids are 1-based, hence i + 1 below.
        for (uint16_t i = 0; t && t->fields && i < t->fieldCount; ++i) {
            const FieldRecord& f = t->fields[i];
            seen.push_back({MakeFieldId(id, static_cast<uint16_t>(i + 1)), f.name, f.dataType, f.width, f.decimals,
                            f.formula != nullptr, f.typedText != nullptr, f.copyMark});
        }
    };
    for (uint16_t t = 1; t <= doc->tableCount; ++t) table(t);
    table(kTableCalculated);
    table(kTableVariable);
    return seen;
}

// The records subsystem as field definition reaches it: OK's working copy
// is noted and destroyed.
class RecordingRecords : public schemaops::SchemaRecordsServices<app::RecordsServices> {
public:
    void FindRestoreSavedState() override { events.push_back("restore"); }
    uint16_t DataStateMainTable(const void*) override { return viewMainTable; }
    // Stands in for the apply: what the tests compare is read out of the copy before the copy is
    // destroyed at the end. The document is handed back untouched, so a test sees the edits in the
    // applied... members and not in doc.
    DocumentRecord* DocApplyFieldDefinitions(DocumentRecord* document, DocumentRecord* copy) override {
        ++applied;
        events.push_back("apply");
        appliedCopy = Snapshot(copy);
        appliedMarked.clear();
        // The cast gives the list one element type. Unlike Snapshot, this reads table 1 and the
        // two special tables and skips further ordinary ones.
        for (uint16_t t : {uint16_t(1), kTableCalculated, kTableVariable}) {
            TableRecord* table = schema::DocGetTable(copy, t);
            for (uint16_t i = 0; table && table->fields && i < table->fieldCount; ++i)
                if (table->fields[i].flags & 0x04) appliedMarked.push_back(MakeFieldId(t, static_cast<uint16_t>(i + 1)));
        }
        // Keeps bits 0x04 and 0x08 of the copy's flags and drops the others, so flags of 0x15
        // would be noted as 0x04.
        appliedOrderBits = copy->flags & 0x0C;
        appliedOptions.clear();
        for (uint16_t t : {uint16_t(1), kTableCalculated, kTableVariable}) {
            TableRecord* table = schema::DocGetTable(copy, t);
            for (uint16_t i = 0; table && table->fields && i < table->fieldCount; ++i) {
                const FieldRecord& f = table->fields[i];
                // Starts from the defaults, so a field without auto-enter, validation or typed
                // text still gets an entry, with kind 0, no validation and variable type -1.
                Options o;
                if (f.autoEnter) {
                    const auto* a = static_cast<const schema::AutoEnterRecord*>(f.autoEnter);
                    o.autoEnterKind = a->kind;
                    o.serialNext = static_cast<int32_t>(a->nextValue);
                    o.serialIncrement = static_cast<int32_t>(a->increment);
                }
                if (f.validation) {
                    const auto* v = static_cast<const schema::ValidationRecord*>(f.validation);
                    o.validation = true;
                    o.members = v->members ? v->members->count : 0;
                    o.validationFormula = v->formula != nullptr;
                }
                if (f.typedText) {
                    const auto* typed = static_cast<const uint8_t*>(f.typedText);
                    // The typed text starts with a 16-bit number, low byte first, and its
                    // characters follow from the third byte: bytes 01 02 give 0x0201, which is
                    // 513.
                    o.variableType = typed[0] | (typed[1] << 8);
                    o.variableText = reinterpret_cast<const char*>(typed + 2);
                }
                if (f.text) o.picture = f.text;
                // The null test comes first, so the dependency flags are read from an existing
                // formula alone.
                o.cycleMark = f.formula && (fields::FormulaDependencyFlags(f.formula) & fields::kDependsVisiting);
                o.optionFlags = f.optionFlags;
                appliedOptions[MakeFieldId(t, static_cast<uint16_t>(i + 1))] = o;
            }
        }
        appliedOrder.clear();
        // The order is taken from the first id array of table 1; without that array the list stays
        // empty, as it was cleared above.
        if (TableRecord* t = schema::DocGetTable(copy, 1); t && t->idArrays[0])
            for (uint16_t i = 0; i < t->fieldCount; ++i) appliedOrder.push_back(t->idArrays[0][i]);
        // This class owns the copy once it is handed over. Pointers into it are dead from here on,
        // which is why the notes above hold values and strings.
        schema::DocDestroy(copy, 0);
        return document;
    }
    struct Options {
        int autoEnterKind = 0;
        int32_t serialNext = 0, serialIncrement = 0;
        bool validation = false, validationFormula = false;
        int members = 0;
        // Stays -1 for a field without typed text, which keeps that case apart from a stored type
        // of 0.
        int variableType = -1;
        std::string variableText, picture;
        uint16_t optionFlags = 0;
        bool cycleMark = false;  // the formula carries the mark of a cycle
    };
    // Counts up over the life of the fixture and is not reset between dialogs, so a test that runs
    // several must expect the running total.
    int applied = 0;
    uint16_t viewMainTable = 0;  // the main table of the current view's data
    std::vector<std::string> events;  // saved find states ended, copies applied, in order
    // Entries are overwritten by id and not cleared for a new apply. Reading with [] an id that
    // was not applied creates an entry of defaults.
    std::map<uint32_t, Options> appliedOptions;
    std::vector<FieldSeen> appliedCopy;
    std::vector<uint32_t> appliedMarked;  // the copy's fields with the use mark (created now)
    uint32_t appliedOrderBits = 0;
    std::vector<uint32_t> appliedOrder;
};

inline uint32_t KeepPreference(int, uint32_t value) { return value; }
inline int KeepName(int, char*) { return 0; }
// Refuses a name holding an exclamation mark with -5544 and accepts others with 0, giving tests a
// simple way to trigger a bad name.
inline int AnyName(int, char* name, uint32_t) { return std::strchr(name, '!') ? -5544 : 0; }
// Case does not count: "Age" and "AGE" are the same name.
inline int SameName(int, const char* a, const char* b) { return strcasecmp(a, b) == 0; }

class FieldDefTest : public ::testing::Test {
protected:
    // The expression engine starts once for the suite. SetUp replaces the application state for
    // each test but leaves EngineStarted alone, so the settings stay reachable.
    static void SetUpTestSuite() {
        ExpressionSettingsRecord* settings = nullptr;
        ExpressionCallbackTable* callbacks = nullptr;
        ASSERT_EQ(ExprInit(LoadLibraryA("QENGRSEN.DLL"), &settings, &callbacks, 1, "EN"), 0);
        app::EngineStarted().exprSettings = settings;
    }
    static void TearDownTestSuite() {
        // The pointer is cleared before the engine exits, so it is not left pointing at settings
        // of a stopped engine.
        app::EngineStarted().exprSettings = nullptr;
        ExprExit();
    }
    void SetUp() override {
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(1024, 768));
        // The reset has to come before the bundle is loaded, or it would wipe the resource handle
        // that the dialogs and TearDown use.
        app::App() = app::AppState{};
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        AfxSetResourceHandle(app::App().resources);
        ASSERT_TRUE(DlgRegisterClasses(nullptr));
        RegisterFakeGrid();
        schema::SetPreferenceReader(&KeepPreference);
        // Starts from the neighbours already installed and replaces the records service; a derived
        // fixture can add its own the same way without losing this one.
        app::Neighbours n = app::Neighbour();
        n.records = &records;
        app::InstallNeighbours(n);
        // Answers left over from another test go first; then both kinds of OK box get a standing
        // press of OK. A yes/no box has no answer here, so a test that meets one supplies it.
        platform::ClearDialogAnswers();
        for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP})
            platform::AnswerDialog(box, {platform::DialogStep::Press(IDOK)});
        // The observer captures this fixture, so TearDown must remove it. Both lists grow by one
        // per message, which keeps shownArgs[k] the texts of shown[k].
        app::SetMessageObserver([this](int id, UINT, const app::MsgArgs& args) {
            shown.push_back(id);
            std::string text;
            // Text arguments are joined with a bar: "Net" and "Age" become "Net|Age", and a
            // message without texts adds an empty string.
            for (const app::MsgArg& a : args)
                if (a.kind == app::MsgArg::kText && a.text) text += std::string(text.empty() ? "" : "|") + a.text;
            shownArgs.push_back(text);
        });
        FieldDefSource() = FieldDefDataSource{};
        FieldDefSource().names = {&KeepName, &AnyName, nullptr};
        FieldDefSource().sameName = &SameName;
        doc = schema::DocCreate("people", 0);
        ASSERT_NE(doc, nullptr);
        std::strcpy(schema::DocGetTable(doc, 1)->displayName, "People");
        // The order fixes the ids the tests use: F(1, 1) is Name, F(1, 2) is Age and F(1, 3) is
        // Town.
        SetFields(schema::DocGetTable(doc, 1), {{"Name", 1, 30}, {"Age", 0, 3, 0}, {"Town", 1, 20}});
    }
    // Undoes SetUp: the observer goes because it points at this object, the windows go before the
    // library with their resources is freed, and the state is reset last because it holds that
    // library's handle.
    void TearDown() override {
        schema::DocDestroy(doc, 1);
        app::SetMessageObserver(nullptr);
        platform::ClearDialogAnswers();
        app::InstallNeighbours({});
        schema::SetPreferenceReader(nullptr);
        CWnd::DeleteTempMap();
        platform::ResetWindowManager();
        AfxSetResourceHandle(nullptr);
        FreeLibrary(app::App().resources);
        app::App() = app::AppState{};
    }
    static HWND GridOf(HWND dialog) { return GetDlgItem(dialog, 104); }
    // Runs the define-fields command on the document with the steps.
    uint32_t Define(std::vector<platform::DialogStep> steps, uint32_t fieldId = 0, uint16_t table = 1, uint16_t mode = 0) {
        // The steps must be queued before the command runs, since the dialog opens and closes
        // inside the call below.
        platform::AnswerDialog(32691, std::move(steps));
        return DefineFieldsFor(doc, fieldId, table, mode);
    }
    static platform::DialogStep Do(std::function<void(HWND)> action) { return platform::DialogStep::Run(std::move(action)); }
    bool Shown(int id) const { return std::find(shown.begin(), shown.end(), id) != shown.end(); }

    DocumentRecord* doc = nullptr;
    RecordingRecords records;
    std::vector<int> shown;
    std::vector<std::string> shownArgs;
};

}  // namespace fdtest
