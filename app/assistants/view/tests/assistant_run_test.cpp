/*
 * Runs AsstRunForViewKind against a host that writes down its calls and an assistant whose dialog
 * and view are stubs, then compares the call order, the mode word and the option bit. Before each
 * test the fixture registers the stubs for four view kinds, and afterwards it clears them.
 * File-level globals steer the stubs, and BuildView adds "build" to the log behind g_log, so its
 * place among the host's calls shows. A test that compares calls on a host of its own must first
 * point g_log at that host.
 */
#include "assistant_run.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/win_dialogs.h"

namespace {

using asst::AAssistant;

// Records what the run does to the program, in order.
struct RecordingHost : asst::AssistantRunHost {
    std::vector<std::string> calls;
    int mode = 2;
    bool option = false;
    bool pref587 = true;
    // Stays -1 until SwitchMode runs, so a missing switch can be told from a switch to mode 0.
    int switchedTo = -1;
    HGLOBAL activated = nullptr;

    HWND OwnerWindow() override { return nullptr; }
    void BeginWait() override { calls.push_back("wait"); }
    void EndWait() override { calls.push_back("end wait"); }
    int ModeWord() override { return mode; }
    // Not logged, and neither is SetOptionBit: a change made this way shows only in the final
    // values, not in the call order.
    void SetModeWord(int m) override { mode = m; }
    bool OptionBit() override { return option; }
    void SetOptionBit(bool on) override { option = on; }
    void LeaveFindMode() override {
        calls.push_back("escape");
        mode &= ~4;
    }
    void LeaveRecord() override { calls.push_back("leave record"); }
    void ZoomToActualSize() override { calls.push_back("zoom"); }
    void ActivateLayout(HGLOBAL layout) override {
        calls.push_back("activate");
        activated = layout;
    }
    void SwitchMode(int m) override {
        calls.push_back("switch");
        switchedTo = m;
        mode = m;
    }
    void RebuildPanes() override { calls.push_back("799"); }
    void MarkLayoutAndDocumentChanged() override { calls.push_back("changed"); }
    void MarkCancelled() override { calls.push_back("cancelled"); }
    bool DesignAfterReportFromData() override { return pref587; }
};

// A kind whose view is a marker handle and whose dialog answers as told.
std::vector<std::string>* g_log = nullptr;
int g_dialogAnswer = IDOK;
bool g_askTableInSteps = false;
bool g_askTableInBuild = false;
int g_built = 0;
HGLOBAL const kLayoutHandle = reinterpret_cast<HGLOBAL>(0x5150);

// AskTable answers false and leaves the output table unset, which stands for Cancel;
// ChooseMainTable is then expected to give 0.
struct CancelTableQuestion : asst::MainTableQueries {
    uint16_t TableCount(DocumentRecord*) override { return 3; }
    uint16_t CurrentLayoutMainTable() override { return 0; }
    bool AskTable(DocumentRecord*, uint16_t, const CWordArray&, uint16_t*) override { return false; }
};
CancelTableQuestion g_cancelQuestion;

struct TestAssistant : AAssistant {
    using AAssistant::AAssistant;
    // Null comes back only after a cancelled table question. Otherwise the marker handle is both
    // stored and returned, and the tests here only compare it.
    HGLOBAL BuildView() override {
        ++g_built;
        if (g_log) g_log->push_back("build");
        if (g_askTableInBuild) {
            // Has to precede ChooseMainTable, so that the question goes to the stub that cancels.
            SetMainTableQueries(&g_cancelQuestion);
            if (ChooseMainTable(1) == 0 && TableDialogCancelled()) return nullptr;
        }
        m_layoutHandle = kLayoutHandle;
        return m_layoutHandle;
    }
};

std::unique_ptr<AAssistant> MakeTestAssistant(DocumentRecord* doc) { return std::make_unique<TestAssistant>(doc); }

// Checks on entry that no table is chosen yet, so each run that reaches the dialog tests this too.
// The answer is g_dialogAnswer even when the table question was cancelled.
int RunTestDialog(AAssistant& assistant, DocumentRecord*, HWND) {
    EXPECT_EQ(assistant.TableChoice(), static_cast<int16_t>(asst::kNoTableChoice));
    if (g_askTableInSteps) {
        assistant.SetMainTableQueries(&g_cancelQuestion);
        EXPECT_EQ(assistant.ChooseMainTable(1), 0);
    }
    return g_dialogAnswer;
}

class AssistantRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The globals outlive the fixture object, so a value set by one test would otherwise carry
        // over into the next.
        g_dialogAnswer = IDOK;
        g_askTableInSteps = false;
        g_askTableInBuild = false;
        g_built = 0;
        g_log = &host.calls;
        // kKindEnvelope is not registered here; the first test depends on that.
        for (int kind : {asst::kKindForm, asst::kKindReport, asst::kKindWorksheet, asst::kKindFormLetter})
            asst::RegisterViewAssistant(kind, MakeTestAssistant, RunTestDialog);
    }
    void TearDown() override {
        for (int kind : {asst::kKindForm, asst::kKindReport, asst::kKindWorksheet, asst::kKindFormLetter})
            asst::RegisterViewAssistant(kind, nullptr, nullptr);
        // The pointer leads into host, which is destroyed with the fixture.
        g_log = nullptr;
    }
    RecordingHost host;
};

TEST_F(AssistantRun, KindWithoutAssistantAnswersZeroAndTouchesNothing) {
    EXPECT_FALSE(asst::ViewAssistantRegistered(asst::kKindEnvelope));
    EXPECT_EQ(asst::AsstRunForViewKind(nullptr, asst::kKindEnvelope, host), 0);
    EXPECT_EQ(asst::AsstRunForViewKind(nullptr, 12345, host), 0);
    EXPECT_TRUE(host.calls.empty());
    // Registering null functions removes a kind again, which is also what TearDown relies on.
    asst::RegisterViewAssistant(asst::kKindForm, nullptr, nullptr);
    EXPECT_FALSE(asst::ViewAssistantRegistered(asst::kKindForm));
}

TEST_F(AssistantRun, CancelMarksTheFrameAndKeepsTheMode) {
    g_dialogAnswer = IDCANCEL;
    // 6 is 2 | 4, so the view is in find mode. Neither "wait" nor "escape" may appear, because
    // nothing is to change before the dialog is accepted.
    host.mode = 6;
    EXPECT_EQ(asst::AsstRunForViewKind(nullptr, asst::kKindForm, host), 0);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"cancelled"}));
    EXPECT_EQ(host.mode, 6);
    EXPECT_EQ(g_built, 0);
}

TEST_F(AssistantRun, CancelledTableQuestionCancelsTheRun) {
    // The dialog still answers IDOK here, so the cancelled question alone has to stop the run.
    g_askTableInSteps = true;
    EXPECT_EQ(asst::AsstRunForViewKind(nullptr, asst::kKindForm, host), 0);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"cancelled"}));
    EXPECT_EQ(g_built, 0);
}

// Asked while the view is built, Cancel cancels the run as well, a form
// letter's too: nothing is activated and the view keeps its mode and option
// bit.
TEST_F(AssistantRun, TableQuestionCancelledWhileBuildingCancelsTheRun) {
    g_askTableInBuild = true;
    const struct {
        int kind;
        std::vector<std::string> calls;
    } cases[] = {
        {asst::kKindForm, {"wait", "leave record", "zoom", "build", "end wait", "cancelled"}},
        {asst::kKindFormLetter, {"wait", "leave record", "build", "end wait", "cancelled"}},
    };
    for (const auto& c : cases) {
        RecordingHost h;
        // Without this, "build" would land in the fixture's host and be absent from the list
        // compared below.
        g_log = &h.calls;
        h.mode = 2;
        h.option = false;
        EXPECT_EQ(asst::AsstRunForViewKind(nullptr, c.kind, h), 0) << c.kind;
        EXPECT_EQ(h.calls, c.calls) << c.kind;
        EXPECT_EQ(h.activated, nullptr);
        EXPECT_EQ(h.mode, 2);
        EXPECT_FALSE(h.option);
    }
}

TEST_F(AssistantRun, OkFromFindModeBuildsInDesignAndActivates) {
    host.mode = 2 | 4;
    EXPECT_EQ(asst::AsstRunForViewKind(nullptr, asst::kKindForm, host), 1);
    // Find mode is left before the record, and the new layout is activated before the mode switch.
    // The wait spans the whole build and ends last.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"wait", "escape", "leave record", "zoom", "build", "activate",
                                                    "switch", "799", "changed", "end wait"}));
    EXPECT_EQ(host.activated, kLayoutHandle);
    // The form comes back in the mode it was made from, find mode left.
    EXPECT_EQ(host.switchedTo, 2);
    EXPECT_FALSE(host.option);
}

TEST_F(AssistantRun, ModeAfterTheBuildByKind) {
    struct Case {
        const char* what;
        int kind;
        int mode;
        bool pref;
        int switchedTo;
    };
    // 0x42 is 0x40 | 2: a worksheet comes back in 2, with 0x40 dropped, while a form keeps 0x42. A
    // report started in mode 2 goes to 1 or stays at 2, depending on the preference.
    const std::vector<Case> cases = {
        {"report from data, preference on", asst::kKindReport, 2, true, 1},
        {"report from data, preference off", asst::kKindReport, 2, false, 2},
        {"worksheet from preview", asst::kKindWorksheet, 0x42, true, 2},
        {"form from preview", asst::kKindForm, 0x42, true, 0x42},
    };
    for (const Case& c : cases) {
        // g_log still points at the fixture's host, so h.calls gets no "build" entry; only the
        // answer and switchedTo are compared here.
        RecordingHost h;
        h.mode = c.mode;
        h.pref587 = c.pref;
        EXPECT_EQ(asst::AsstRunForViewKind(nullptr, c.kind, h), 1) << c.what;
        EXPECT_EQ(h.switchedTo, c.switchedTo) << c.what;
    }
}

TEST_F(AssistantRun, FormLetterBuildsWithoutModeSwitchActivationOrPaneRebuild) {
    host.mode = 2;
    host.option = false;
    EXPECT_EQ(asst::AsstRunForViewKind(nullptr, asst::kKindFormLetter, host), 1);
    // No "zoom", "activate", "switch" or "799", yet the document is still marked as changed.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"wait", "leave record", "build", "changed", "end wait"}));
    EXPECT_EQ(host.mode, 2);
    EXPECT_FALSE(host.option);
}

}  // namespace
