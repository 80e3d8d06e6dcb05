// The recorder turning reports into steps (keystroke merging, the steps
// each kind makes, the reports it drops), stopping into the document or the
// script editor, and the send-keys references.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app_state.h"
#include "macro_model.h"
#include "macro_record_dialog.h"
#include "macro_recorder.h"
#include "macro_send_keys.h"
#include "macro_to_script_dialog.h"
#include "message_box.h"
#include "neighbours.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "transfer_params.h"
#include "VLMRES_ids.h"

namespace {

using namespace macros;

// Records what the recorder asks of the program.
struct FakeHost : RecorderHost {
    DocumentRecord* document = nullptr;
    // Answer to ViewHoldsRecording. While it is true the recorder reports that it is not
    // recording, though its target stays set.
    bool blocked = false;
    // Answer of the macro editor: the tests use 1 for accepted, which lets Stop replace the macro
    // and return 0, and -1 for cancelled, which Stop passes back.
    int editMacroAnswer = 0;
    // Keeps the notifications in order, so a test can check both their sequence and that nothing
    // else was reported. EditMacro and EditorTakeText leave their arguments in the fields below
    // instead.
    std::vector<std::string> calls;
    // Starts at a number no test expects, so a missing call to EditMacro cannot pass for the -1
    // that stands for a new macro.
    int editedNumber = -99;
    std::string editedName, takenName, takenText;

    DocumentRecord* CurrentDocument() override { return document; }
    bool ViewHoldsRecording() override { return blocked; }
    std::string CurrentLayoutName() override { return "Form 1"; }
    // The 7 is arbitrary; SetUp expects Start to hand it back, which shows that the host's answer
    // is passed through.
    int EditorRecording(DocumentRecord*, bool starts) override {
        calls.push_back(starts ? "starts" : "ends");
        return 7;
    }
    void FindAddRef(DocumentRecord*, int find) override { calls.push_back("find ref " + std::to_string(find)); }
    int EditMacro(DocumentRecord*, int n, const Macro30& recorded) override {
        editedNumber = n;
        editedName = recorded.name;
        return editMacroAnswer;
    }
    // Stands in for the conversion by giving the step count, enough to tell that the whole
    // recording arrived: two steps become "steps 2".
    std::string MacroToScript(DocumentRecord*, const Macro30& recorded) override {
        return "steps " + std::to_string(recorded.steps.size());
    }
    void EditorTakeText(DocumentRecord*, const std::string& name, const std::string& text) override {
        takenName = name;
        takenText = text;
    }
    void DocumentChanged(DocumentRecord*) override { calls.push_back("changed"); }
};

class Recorder : public ::testing::Test {
protected:
    // Start has already run when a test body begins, so the host's list of calls begins with
    // "starts".
    void SetUp() override {
        host.document = &doc;
        EXPECT_EQ(recorder.Start(), 7);
    }
    // The macro and send-keys lists hang from the document record and are not freed by its own
    // destruction.
    void TearDown() override { MacFreeDocumentLists(&doc); }
    // Sends one keystroke report: the first word is the character or virtual key code, the second
    // its repeat count.
    void Key(int code, int count = 1) {
        const int32_t words[2] = {code, count};
        recorder.AddStep(kRecKeystroke, words, nullptr);
    }
    // Sends a report of another kind with up to two words and a text. A kind that uses fewer gets
    // zeros or null for the rest.
    void Report(int kind, int32_t first = 0, int32_t second = 0, const char* text = nullptr) {
        const int32_t words[2] = {first, second};
        recorder.AddStep(kind, words, text);
    }
    // Needs a recording to exist: Recorded() is null after Cancel, so tests that cancel must not
    // call this afterwards.
    const std::vector<MacStep>& Steps() { return recorder.Recorded()->steps; }

    DocumentRecord doc{};
    // Declared before the recorder, which is built from it; members are destroyed in reverse
    // order, so the host also outlives the recorder.
    FakeHost host;
    MacRecorder recorder{host};
};

// Each row starts a fresh recording and must end as one step. A plain '+' with count 1 is escaped
// to {+}, while the same character with kRepeatPlain stays bare, so that it acts as the Shift
// prefix in +{TAB}.
TEST_F(Recorder, KeystrokesMergeIntoOneSendKeysStep) {
    const struct Case {
        const char* name;
        std::vector<std::pair<int, int>> keys;  // code, count; a negative code is a virtual key
        const char* text;
    } cases[] = {
        {"characters and a syntax character", {{'a', 1}, {'b', 1}, {'(', 1}}, "ab{(}"},
        {"Tab", {{-9, 1}}, "{TAB}"},
        {"Shift+Tab", {{'+', kRepeatPlain}, {-9, 1}}, "+{TAB}"},
        {"a repeat count", {{'x', 1}, {'y', 3}}, "xyyy"},
        {"every syntax character", {{'%', 1}, {')', 1}, {'+', 1}, {'-', 1}, {'[', 1}, {']', 1}, {'^', 1},
                                    {'{', 1}, {'}', 1}}, "{%}{)}{+}{-}{[}{]}{^}{{}{}}"},
        {"control characters dropped", {{'a', 1}, {8, 1}, {9, 1}, {13, 1}, {27, 1}, {'b', 1}}, "ab"},
        {"named virtual keys", {{-112, 1}, {-46, 1}, {-40, 1}, {-3, 1}, {-145, 1}}, "{F1}{DEL}{DOWN}{BREAK}{SCROLLLOCK}"},
        {"an unnamed virtual key", {{'a', 1}, {-65, 1}, {'b', 1}}, "ab"},
    };
    for (const Case& c : cases) {
        recorder.Start();
        for (auto [code, count] : c.keys) {
            // Marks the next key as a virtual key, and for that key alone. Code 9 is thus {TAB}
            // after this call but a dropped control character without it. The mark is used up even
            // by a key with no name: after virtual key 65 the plain 'b' is still recorded as a
            // character.
            if (code < 0) recorder.SetVirtualKey();
            Key(code < 0 ? -code : code, count);
        }
        ASSERT_EQ(Steps().size(), 1u) << c.name;
        EXPECT_EQ(Steps()[0].type, kStepSendKeys) << c.name;
        EXPECT_EQ(Steps()[0].valueText.value_or(""), c.text) << c.name;
    }
}

// Keys join the Send keys step only while it is the last step. The Save in between ends the
// merging, so three steps result.
TEST_F(Recorder, AnotherStepBetweenKeystrokesStartsANewSendKeysStep) {
    Key('a');
    Report(kRecSave);
    Key('b', 2);  // a new step holds one copy
    ASSERT_EQ(Steps().size(), 3u);
    EXPECT_EQ(Steps()[0].valueText.value_or(""), "a");
    EXPECT_EQ(Steps()[1].type, kStepSave);
    EXPECT_EQ(Steps()[2].valueText.value_or(""), "b");
}

// Sends one report of each listed kind into a fresh recording and compares the fields of the
// single step it makes. Several kinds appear twice to show that the first word decides whether the
// second word or the text is kept.
TEST_F(Recorder, EachKindMakesItsStep) {
    // Find 500 with 6 packs both into the option, 500 + 6 * 65536 = 393716, while Find 530 drops
    // the 6. Page and Records with 540 keep the second word as the value, and 520 and 580 leave it
    // 0. Run 3 gives 0xFFFF0003: macro 3 in the low half and 0xFFFF in the high half. Zoom turns a
    // command number into a list position, such as 4355 into 7, and the unlisted 4999 falls back
    // to 0.
    const struct Case {
        int kind;
        int32_t first, second;
        const char* text;
        int16_t type;
        uint32_t value, option;
        const char* valueText;
    } cases[] = {
        {kRecView, 0, 0, nullptr, kStepView, 0, kViewSwitch, "Form 1"},
        {kRecBrowse, 0, 0, nullptr, kStepBrowse, 0, 0, nullptr},
        {kRecDelete, 2, 0, "/tmp/a.dbf", kStepDelete, 0, 2, "/tmp/a.dbf"},
        {kRecDelete, 1, 0, "/tmp/a.dbf", kStepDelete, 0, 1, nullptr},
        {kRecDial, 0x10003, 0, nullptr, kStepDial, 0x10003, 0, nullptr},
        {kRecEnter, 4, 0, nullptr, kStepEnter, 0, 4, nullptr},
        {kRecFind, 500, 6, nullptr, kStepFind, 0, 500 | (6u << 16), nullptr},
        {kRecFind, 530, 6, nullptr, kStepFind, 0, 530, nullptr},
        {kRecOpen, 2, 0, "/tmp/d.vlm", kStepOpen, 0, 1, "/tmp/d.vlm"},
        {kRecPage, 540, 4, nullptr, kStepPage, 4, 540, nullptr},
        {kRecPage, 520, 4, nullptr, kStepPage, 0, 520, nullptr},
        {kRecRecords, 540, 12, nullptr, kStepRecords, 12, 540, nullptr},
        {kRecRecords, 580, 12, nullptr, kStepRecords, 0, 580, nullptr},
        {kRecRun, 3, 0, nullptr, kStepRun, 0xFFFF0003u, kRecordsNext, nullptr},
        {kRecSave, 0, 0, nullptr, kStepSave, 0, 0, nullptr},
        {kRecZoom, 4326, 0, nullptr, kStepZoom, 0, 0, nullptr},
        {kRecZoom, 4351, 0, nullptr, kStepZoom, 0, 1, nullptr},
        {kRecZoom, 4355, 0, nullptr, kStepZoom, 0, 7, nullptr},
        {kRecZoom, 4999, 0, nullptr, kStepZoom, 0, 0, nullptr},
        {kRecTab, 3, 0, nullptr, kStepTab, 3, 0, nullptr},
        {kRecSendKeys, 0, 0, "hi{ENTER}", kStepSendKeys, 0, 0, "hi{ENTER}"},
        {kRecNew, 5, 0, nullptr, kStepNew, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        recorder.Start();
        Report(c.kind, c.first, c.second, c.text);
        ASSERT_EQ(Steps().size(), 1u) << c.kind;
        const MacStep& s = Steps()[0];
        EXPECT_EQ(s.type, c.type) << c.kind << " " << c.first;
        EXPECT_EQ(s.value, c.value) << c.kind << " " << c.first;
        EXPECT_EQ(s.option, c.option) << c.kind << " " << c.first;
        // Tells a missing text from an empty one. Delete with first word 1 must have no text at
        // all, although the report supplied a path.
        EXPECT_EQ(s.valueText.has_value(), c.valueText != nullptr) << c.kind << " " << c.first;
        if (c.valueText) { EXPECT_EQ(*s.valueText, c.valueText) << c.kind; }
    }
    // New keeps its word in extra, which the table has no column for, so it is recorded again and
    // checked here.
    recorder.Start();
    Report(kRecNew, 5);
    EXPECT_EQ(Steps()[0].extra, 5u);
}

// Whether a report is dropped can depend on the step before it, so each row sends a sequence and
// compares the resulting step types. The paired rows differ in their first report: 530 after 570
// is dropped, but 530 after 510 is kept.
TEST_F(Recorder, SomeReportsAddNoStep) {
    const struct Case {
        const char* name;
        std::vector<std::pair<int, int32_t>> reports;  // kind, first word
        std::vector<int16_t> types;
    } cases[] = {
        {"Close after Exit", {{kRecExit, 0}, {kRecClose, 0}}, {kStepExit}},
        {"Close after something else", {{kRecSave, 0}, {kRecClose, 0}}, {kStepSave, kStepClose}},
        {"first record after last record", {{kRecRecords, 570}, {kRecRecords, 530}}, {kStepRecords}},
        {"first record after next record", {{kRecRecords, 510}, {kRecRecords, 530}}, {kStepRecords, kStepRecords}},
        {"an unknown kind", {{kRecSave, 0}, {99, 0}}, {kStepSave}},
    };
    for (const Case& c : cases) {
        recorder.Start();
        for (auto [kind, first] : c.reports) Report(kind, first);
        std::vector<int16_t> types;
        for (const MacStep& s : Steps()) types.push_back(s.type);
        EXPECT_EQ(types, c.types) << c.name;
    }
}

// Two different states are told apart here. A hold by the view is temporary: the target remains
// and recording resumes when the hold ends. Cancel discards the recording, and a later report must
// not create a new one.
TEST_F(Recorder, NothingIsRecordedWhileTheViewHoldsItOrAfterStop) {
    host.blocked = true;
    EXPECT_TRUE(recorder.GetTarget());
    EXPECT_FALSE(recorder.IsRecording());
    host.blocked = false;
    EXPECT_TRUE(recorder.IsRecording());
    recorder.Cancel();
    EXPECT_FALSE(recorder.IsRecording());
    Report(kRecSave);
    EXPECT_EQ(recorder.Recorded(), nullptr);
    // The hold and its release notify nobody, and cancelling does not mark the document as
    // changed.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"starts", "ends"}));
}

// For these two kinds the pointer given to AddStep is a whole settings object, not an array of
// words. The release() calls pass ownership to the recorder.
TEST_F(Recorder, ImportAndExportRecordsAreTakenOver) {
    // The sanitizer run finds a leak when the recorder does not free them.
    recorder.AddStep(kRecImport, transfer::ImportParamsCreate(0).release(), nullptr);
    recorder.AddStep(kRecExport, transfer::ExportParamsCreate().release(), nullptr);
    ASSERT_EQ(Steps().size(), 2u);
    EXPECT_EQ(Steps()[0].type, kStepImport);
    EXPECT_EQ(Steps()[1].type, kStepExport);
    EXPECT_EQ(Steps()[1].option, 1u);
    // Each step keeps the settings it was recorded with.
    EXPECT_NE(Steps()[0].imported, nullptr);
    EXPECT_NE(Steps()[1].exported, nullptr);
    recorder.Cancel();
    // No recording is running now, so no step can hold these settings. Ownership has passed all
    // the same, and the recorder has to free them.
    recorder.AddStep(kRecExport, transfer::ExportParamsCreate().release(), nullptr);
}

// The three finds differ in target, first word or second word, so the one expected entry shows
// which report caused it: the find numbered 6 with first word 500, made while recording a
// procedure.
TEST_F(Recorder, ANamedFindGetsAReferenceOnlyForAProcedure) {
    recorder.SetTarget(kRecordMacro, "M");
    Report(kRecFind, 500, 4);
    // Changes the target in the middle of a recording. No second "starts" appears in the calls, so
    // this does not restart it.
    recorder.SetTarget(kRecordProcedure, "P");
    Report(kRecFind, 500, 6);
    Report(kRecFind, 540, 6);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"starts", "find ref 6"}));
}

TEST_F(Recorder, StoppingOnAnExistingNameKeepsItsNumber) {
    AMacroArray* array = MacArrayEnsure(&doc);
    for (const char* name : {"First", "Report", "Last"}) {
        auto m = std::make_unique<Macro30>();
        m->name = name;
        // Gives key 4 to Report alone, so the check after Stop shows that the key came from the
        // macro being replaced.
        m->functionKey = name[0] == 'R' ? 4 : 0;
        m->steps.emplace_back(kStepBrowse);
        array->Append(std::move(m));
    }
    recorder.SetTarget(kRecordMacro, "Report");
    Report(kRecSave);
    // The recording has no number while it runs, so a run of itself is reported with the
    // placeholder. Stop resolves it to 1, the index of the existing Report.
    Report(kRecRun, kMacroBeingDefined);
    host.editMacroAnswer = 1;
    EXPECT_EQ(recorder.Stop(), 0);
    EXPECT_EQ(host.editedNumber, 1);
    // A count of 3 shows that the macro was replaced in its place and not appended. Other macros
    // refer to it by number, so its index has to stay the same.
    ASSERT_EQ(array->Count(), 3);
    const Macro30* replaced = array->At(1);
    EXPECT_EQ(replaced->name, "Report");
    EXPECT_EQ(replaced->functionKey, 4);
    ASSERT_EQ(replaced->steps.size(), 2u);
    EXPECT_EQ(replaced->steps[0].type, kStepSave);
    EXPECT_EQ(replaced->steps[1].Value1(), 1);  // the run of itself now names its number
    EXPECT_FALSE(recorder.GetTarget());
    // The editor hears of the end of recording before the document is reported as changed.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"starts", "ends", "changed"}));
}

TEST_F(Recorder, ANewNameOrACancelledDialog) {
    recorder.SetTarget(kRecordMacro, "Fresh");
    Report(kRecSave);
    host.editMacroAnswer = -1;
    EXPECT_EQ(recorder.Stop(), -1);
    // This -1 says that no macro named Fresh exists. It is independent of the -1 above, which is
    // the cancelled dialog's answer.
    EXPECT_EQ(host.editedNumber, -1);
    EXPECT_EQ(host.editedName, "Fresh");
    EXPECT_EQ(host.calls, (std::vector<std::string>{"starts", "ends"}));  // not changed
    ASSERT_NE(recorder.Recorded(), nullptr);  // kept until the next start
    EXPECT_EQ(recorder.Recorded()->steps.size(), 1u);
}

// Both modes convert the recorded steps to script text and give it to the editor. A procedure
// passes its name along; recording into the editor passes an empty one, whatever name was set.
TEST_F(Recorder, ScriptModesHandTheTextToTheEditor) {
    const struct Case {
        int mode;
        const char* name;
        const char* taken;
    } cases[] = {{kRecordProcedure, "Greet", "Greet"}, {kRecordIntoEditor, "ignored", ""}};
    for (const Case& c : cases) {
        recorder.Start();
        recorder.SetTarget(c.mode, c.name);
        Report(kRecSave);
        Report(kRecBrowse);
        EXPECT_EQ(recorder.Stop(), 0);
        EXPECT_EQ(host.takenName, c.taken);
        EXPECT_EQ(host.takenText, "steps 2");
        EXPECT_EQ(recorder.ScriptText(), "steps 2");
        // Looks at the last entry because the calls pile up over both rows.
        EXPECT_EQ(host.calls.back(), "changed");
    }
}

TEST_F(Recorder, DroppingTheLastStepAndCounters) {
    Key('a');
    Report(kRecSave);
    // With Save removed, the Send keys step is last again and open for merging.
    recorder.DropLastStep();
    Key('b');  // joins the Send keys step now last again
    ASSERT_EQ(Steps().size(), 1u);
    EXPECT_EQ(*Steps()[0].valueText, "ab");
    // Kind 2 is numbered from 1 and goes up with each call, while kind 5 gives 0. The call after
    // Start shows that the numbering begins again with a new recording.
    EXPECT_EQ(recorder.CountKind(2), 1);
    EXPECT_EQ(recorder.CountKind(2), 2);
    EXPECT_EQ(recorder.CountKind(5), 0);
    recorder.Start();
    EXPECT_EQ(recorder.CountKind(2), 1);
}

// The record-macro dialog through its controls: the target it sets and
// when OK may be pressed.
TEST_F(Recorder, TheRecordDialogChoosesTheTarget) {
    // The dialogs are built from the resource bundle, so it has to be loaded before one is run.
    // The application state is reset at the end of the test.
    app::App().resources = platform::testing::LoadBuildTreeBundle();
    ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
    AMacroArray* array = MacArrayEnsure(&doc);
    auto existing = std::make_unique<Macro30>();
    existing->name = "Report";
    array->Append(std::move(existing));
    array->procedures = {"Greet", "Tidy"};
    using platform::DialogStep;
    // Reads the state of the OK button from inside the running dialog, at the point where this
    // step stands in the list. After the dialog has closed there would be no control left to ask.
    const auto okEnabled = [](bool* out) {
        return DialogStep::Run([out](HWND dialog) { *out = IsWindowEnabled(GetDlgItem(dialog, 500)); });
    };
    bool ok = false;
    const struct Case {
        const char* name;
        std::vector<DialogStep> steps;
        // The rows that expect -1 are those where OK stays disabled, so pressing it does not
        // complete the dialog.
        INT_PTR result;
        int mode;
        const char* target;
        bool okAtEnd;
    } cases[] = {
        {"OK at once", {okEnabled(&ok), DialogStep::Press(500)}, IDOK, kRecordMacro, "New Macro", true},
        {"a typed name is trimmed", {DialogStep::SetText(550, "  Mine "), okEnabled(&ok), DialogStep::Press(500)},
         IDOK, kRecordMacro, "Mine", true},
        {"an existing macro chosen", {DialogStep::Select(550, 0), okEnabled(&ok), DialogStep::Press(500)}, IDOK,
         kRecordMacro, "Report", true},
        {"a blank name keeps OK off", {DialogStep::SetText(550, "   "), okEnabled(&ok), DialogStep::Press(500)}, -1,
         kRecordMacro, "", false},
        {"procedure radio without a name", {DialogStep::Check(530, BST_CHECKED), okEnabled(&ok),
         DialogStep::Press(500)}, -1, kRecordMacro, "", false},
        {"choosing a procedure sets its radio", {DialogStep::Select(560, 1), okEnabled(&ok), DialogStep::Press(500)},
         IDOK, kRecordProcedure, "Tidy", true},
        {"typing a procedure name", {DialogStep::SetText(560, " Sum "), okEnabled(&ok), DialogStep::Press(500)}, IDOK,
         kRecordProcedure, "Sum", true},
        {"into the editor", {DialogStep::Check(540, BST_CHECKED), okEnabled(&ok), DialogStep::Press(500)}, IDOK,
         kRecordIntoEditor, "", true},
    };
    for (const Case& c : cases) {
        recorder.Start();
        // Preset to the opposite of the expected state, so the row fails if the step that reads
        // the button never runs.
        ok = !c.okAtEnd;
        // The answers must be registered before the dialog opens, because MacRecordDlgRun returns
        // only when the dialog is over.
        platform::AnswerDialog(kRecordMacroDialog, c.steps);
        EXPECT_EQ(MacRecordDlgRun(recorder, &doc, nullptr), c.result) << c.name;
        EXPECT_EQ(ok, c.okAtEnd) << c.name;
        EXPECT_TRUE(recorder.GetTarget()) << c.name;
        // Mode and name are compared only for rows accepted with OK; the others have no chosen
        // target to compare.
        if (c.result != IDOK) continue;
        EXPECT_EQ(recorder.Mode(), c.mode) << c.name;
        EXPECT_EQ(recorder.Recorded()->name, c.target) << c.name;
    }
    recorder.Start();
    platform::AnswerDialog(kRecordMacroDialog, {DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(MacRecordDlgRun(recorder, &doc, nullptr), IDCANCEL);
    // Cancelling the dialog drops the target, unlike the rows above, where it is still set
    // afterwards.
    EXPECT_FALSE(recorder.GetTarget());
    platform::ClearDialogAnswers();
    app::App() = app::AppState{};
}

// Expands references in a text against a small set of definitions. [[A]] becomes x[[B]]y and then
// xzy, so references inside a definition are followed too. Incomplete brackets are ordinary text,
// while an empty name is an unknown one.
TEST(SendKeys, ReferencesExpand) {
    // The middle member is the name and the last the keys. Self refers to itself and P and Q to
    // each other, which gives a direct and an indirect loop. B and b are separate names.
    const MacSendKeysArray definitions = {
        {"", "A", "x[[B]]y"}, {"", "B", "z"}, {"", "Self", "a[[Self]]"}, {"", "P", "[[Q]]"},
        {"", "Q", "[[P]]"}, {"", "Lost", "[[nowhere]]"}, {"", "b", "lower"},
    };
    const struct Case {
        const char* text;
        const char* expanded;  // null: fails
        int status;
    } cases[] = {
        {"[[A]]", "xzy", 0},
        {"1[[A]]2[[B]]3", "1xzy2z3", 0},
        {"[[B]][[B]]", "zz", 0},  // the same name twice in a row is no loop
        {"no refs", "no refs", 0},
        {"[[A", "[[A", 0},
        {"A]]", "A]]", 0},
        {"]][[B]]", "]]z", 0},
        {"[[Self]]", nullptr, kSendKeysLoop},
        {"[[P]]", nullptr, kSendKeysLoop},
        {"[[Lost]]", nullptr, kSendKeysUnknownName},
        {"[[a]]", nullptr, kSendKeysUnknownName},  // names compare exactly
        {"[[]]", nullptr, kSendKeysUnknownName},
    };
    for (const Case& c : cases) {
        // Holds the names met on the current chain of references, which is how a loop is noticed.
        // It must be empty again after a success; otherwise the second [[B]] in a row would look
        // like a loop.
        std::set<std::string> visited;
        int status = 0;
        const auto result = MacExpandSendKeys(c.text, definitions, &visited, &status);
        EXPECT_EQ(result.has_value(), c.expanded != nullptr) << c.text;
        if (c.expanded && result) { EXPECT_EQ(*result, c.expanded) << c.text; }
        EXPECT_EQ(status, c.status) << c.text;
        if (c.expanded) { EXPECT_TRUE(visited.empty()) << c.text; }
    }
    // The table checks the set only for successful rows, so the loop case is run once more for it.
    std::set<std::string> visited;
    int status = 0;
    EXPECT_FALSE(MacExpandSendKeys("[[Self]]", definitions, &visited, &status));
    EXPECT_TRUE(visited.empty());  // emptied on a loop
}

// Playing hands the expanded keys to the key player; an expansion that
// fails plays nothing and says why.
TEST(SendKeys, PlayingExpandsFirst) {
    // Takes the place of the script services and keeps the text that would be played, so that no
    // real keys are sent.
    struct Player : app::ScriptHostServices {
        std::vector<std::string> played;
        int ScrPlaySendKeys(const char* text) override {
            played.push_back(text);
            return 0;
        }
    } player;
    app::App().resources = platform::testing::LoadBuildTreeBundle();
    ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
    // Answers both forms of the message box in advance, so that an error message does not wait for
    // a user.
    for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP})
        platform::AnswerDialog(box, {platform::DialogStep::Press(IDOK)});
    std::vector<int> messages;
    app::SetMessageObserver([&](int id, UINT, const app::MsgArgs&) { messages.push_back(id); });
    // Changes only the script entry of a copy, leaving the other services as they were. The saved
    // set has to be put back before the local player goes away.
    app::Neighbours saved = app::Neighbour();
    app::Neighbours n = saved;
    n.script = &player;
    app::InstallNeighbours(n);
    DocumentRecord doc{};
    *MacSendKeysEnsure(&doc) = {{"", "Sig", "Regards{ENTER}"}, {"", "Loop", "[[Loop]]"}};
    EXPECT_EQ(MacPlaySendKeys(&doc, "Hi [[Sig]]"), 0);
    // Empty text fails without a message: the list checked below holds just the unknown name and
    // the loop.
    EXPECT_EQ(MacPlaySendKeys(&doc, ""), -1);
    EXPECT_EQ(MacPlaySendKeys(&doc, "[[Gone]]"), -1);
    EXPECT_EQ(MacPlaySendKeys(&doc, "[[Loop]]"), -1);
    // A document is needed only for its definitions, so text without references plays even when
    // there is none.
    EXPECT_EQ(MacPlaySendKeys(nullptr, "plain"), 0);
    EXPECT_EQ(player.played, (std::vector<std::string>{"Hi Regards{ENTER}", "plain"}));
    EXPECT_EQ(messages, (std::vector<int>{kMsgSendKeysUnknownName, kMsgSendKeysLoop}));
    app::InstallNeighbours(saved);
    // The observer refers to the local messages list and must not remain installed after the test.
    app::SetMessageObserver(nullptr);
    platform::ClearDialogAnswers();
    app::App() = app::AppState{};
    MacFreeDocumentLists(&doc);
}

// Convert to Script on a one-step macro: the name it hands to the editor,
// the question before an existing procedure (in any letter case) is
// replaced, and a blank name that cannot convert.
TEST(ConvertToScript, NamesTheProcedureAndAsksBeforeReplacing) {
    struct Editor : app::ScriptHostServices {
        std::vector<std::string> taken;
        // Joins name and text into one string, so a single comparison covers both.
        int ScrEditorTakeText(DocumentRecord*, const char* name, const char* text) override {
            taken.push_back(std::string(name) + ": " + text);
            return 0;
        }
    } editor;
    app::App().resources = platform::testing::LoadBuildTreeBundle();
    ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
    app::Neighbours saved = app::Neighbour();
    app::Neighbours n = saved;
    n.script = &editor;
    app::InstallNeighbours(n);
    std::vector<int> messages;
    app::SetMessageObserver([&](int id, UINT, const app::MsgArgs&) { messages.push_back(id); });
    DocumentRecord doc{};
    AMacroArray* array = MacArrayEnsure(&doc);
    // Becomes macro 0, the index passed to the dialog below. Its one Browse step is the source of
    // the line CurrentWindow.Browse in the expected texts.
    auto macro = std::make_unique<Macro30>();
    macro->name = "Show";
    macro->steps.emplace_back(kStepBrowse);
    array->Append(std::move(macro));
    array->procedures = {"Hello", "Tidy"};

    using platform::DialogStep;
    bool enabled = false;
    // Records whether the Convert button, control 500, is enabled at this point of the dialog.
    const auto convertEnabled = [&enabled] {
        return DialogStep::Run([&enabled](HWND dialog) { enabled = IsWindowEnabled(GetDlgItem(dialog, 500)); });
    };
    const struct Case {
        const char* what;
        std::vector<DialogStep> steps;
        int answer;  // to question 32848; 0: not asked
        // IDOK stands for a finished conversion; closing with control 510 or Esc gives 0. When the
        // replacement is refused, the dialog stays open with Convert still enabled, so that row
        // needs a further press to close it.
        INT_PTR result;
        bool enabledAtEnd;
        const char* taken;
    } cases[] = {
        {"a new name, trimmed", {DialogStep::SetText(530, "  Fresh "), convertEnabled(), DialogStep::Press(500)}, 0,
         IDOK, true, "Fresh: CurrentWindow.Browse\n"},
        {"an existing name in other letters, replaced",
         {DialogStep::SetText(530, "hELLO"), convertEnabled(), DialogStep::Press(500)}, IDOK, IDOK, true,
         "hELLO: CurrentWindow.Browse\n"},
        {"an existing name, not replaced",
         {DialogStep::SetText(530, "tidy"), DialogStep::Press(500), convertEnabled(), DialogStep::Press(510)}, IDCANCEL,
         0, true, nullptr},
        {"a chosen procedure", {DialogStep::Select(530, 1), convertEnabled(), DialogStep::Press(500)}, IDOK, IDOK, true,
         "Tidy: CurrentWindow.Browse\n"},
        {"blanks only", {DialogStep::SetText(530, "   "), convertEnabled(), DialogStep::Press(500), DialogStep::Press(510)},
         0, 0, false, nullptr},
        {"nothing typed, Esc", {convertEnabled(), DialogStep::Key(VK_ESCAPE)}, 0, 0, false, nullptr},
    };
    for (const Case& c : cases) {
        editor.taken.clear();
        messages.clear();
        // Starts from the opposite of the expected state, so a read that never happens shows up as
        // a failure.
        enabled = !c.enabledAtEnd;
        // Registered only for rows that expect the question. The exact comparison of messages
        // below also catches a question asked when none was due.
        if (c.answer) platform::AnswerDialog(IDD_MSGBOX_OKCANCEL, {DialogStep::Press(c.answer)});
        platform::AnswerDialog(kConvertToScriptDialog, c.steps);
        EXPECT_EQ(MacToScriptDlgRun(&doc, 0, nullptr), c.result) << c.what;
        EXPECT_EQ(enabled, c.enabledAtEnd) << c.what;
        EXPECT_EQ(messages, c.answer ? std::vector<int>{kMsgReplaceProcedure} : std::vector<int>{}) << c.what;
        EXPECT_EQ(editor.taken, c.taken ? std::vector<std::string>{c.taken} : std::vector<std::string>{}) << c.what;
        // Removes unused answers, so that they cannot be taken by a dialog of the next row.
        platform::ClearDialogAnswers();
    }
    MacFreeDocumentLists(&doc);
    app::InstallNeighbours(saved);
    app::SetMessageObserver(nullptr);
    app::App() = app::AppState{};
}

}  // namespace
