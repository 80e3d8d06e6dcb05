/*
 * Checks the assistant base and the scale and mode functions without a window or a real document.
 * The assistants are built on a null document; for the main-table choice a FakeQueries takes the
 * place of document and dialog, so a test sets its answers, runs ChooseMainTable and then reads
 * what was asked. The scale and mode rules take plain values and run from tables of cases, whose
 * `what` text names the failing row.
 */
#include "view_assistant.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using asst::AAssistant;
using asst::APartAssistant;

// A document and a user whose answers the test sets; records every table
// question.
struct FakeQueries : asst::MainTableQueries {
    uint16_t tableCount = 3;
    uint16_t layoutMain = 0;
    bool answerOk = true;
    uint16_t answer = 2;
    struct Question {
        uint16_t preselected;
        std::vector<WORD> offered;
    };
    std::vector<Question> asked;

    uint16_t TableCount(DocumentRecord*) override { return tableCount; }
    uint16_t CurrentLayoutMainTable() override { return layoutMain; }
    // Writes `answer` to `chosen` even when it returns false, so a test can show that the value of
    // a cancelled dialog is ignored. The offered ids are copied because the array may be a local
    // of the caller.
    bool AskTable(DocumentRecord*, uint16_t preselected, const CWordArray& offered, uint16_t* chosen) override {
        Question q{preselected, {}};
        for (int i = 0; i < offered.GetSize(); ++i) q.offered.push_back(offered.GetAt(i));
        asked.push_back(q);
        *chosen = answer;
        return answerOk;
    }
};

CDWordArray FieldIds(const std::vector<DWORD>& ids) {
    CDWordArray out;
    for (DWORD id : ids) out.Add(id);
    return out;
}

std::vector<WORD> TablesOf(const AAssistant& a) {
    std::vector<WORD> out;
    for (int i = 0; i < a.Tables().GetSize(); ++i) out.push_back(a.Tables().GetAt(i));
    return out;
}

TEST(ViewAssistant, AddTablesOfKeepsFirstMetOrderAndSkipsPseudoTables) {
    AAssistant a(nullptr);
    // The upper 16 bits give the tables 3, 1, 3, 0, 256, 65535 and 1. Ids outside 1 to 255 are
    // dropped and repeats ignored, which leaves 3 and 1 in the order met.
    a.AddTablesOf(FieldIds({0x00030001, 0x00010002, 0x00030004, 0x00000005, 0x01000001, 0xFFFF0001, 0x00010009}));
    EXPECT_EQ(TablesOf(a), (std::vector<WORD>{3, 1}));
    // A second call adds to the list instead of replacing it; 255 is the highest id accepted, and
    // 3 is already listed.
    a.AddTablesOf(FieldIds({0x00FF0001, 0x00030001}));
    EXPECT_EQ(TablesOf(a), (std::vector<WORD>{3, 1, 255}));
}

TEST(ViewAssistant, MainTableWithoutAsking) {
    struct Case {
        const char* what;
        uint16_t tableCount;
        std::vector<DWORD> fields;
        int16_t choice;
        uint16_t layoutMain;
        uint16_t expected;
    };
    // The rows follow the order of the steps in ChooseMainTable. A one-table document gives 1
    // although the choice is 7; two fields of table 2 also beat the choice; with tables 2 and 3
    // listed the choice 3 decides. Without a valid choice the layout's table 4 is taken, and a
    // layout answer of 0 becomes 1.
    const std::vector<Case> cases = {
        {"single-table document", 1, {0x00020001, 0x00030001}, 7, 4, 1},
        {"fields from one table", 3, {0x00020001, 0x00020005}, 7, 4, 2},
        {"several tables, a choice made", 3, {0x00020001, 0x00030001}, 3, 4, 3},
        {"no choice: the current layout's", 3, {}, -1, 4, 4},
        {"the run's no-choice marker", 3, {}, static_cast<int16_t>(asst::kNoTableChoice), 4, 4},
        {"no layout either", 3, {}, -1, 0, 1},
    };
    for (const Case& c : cases) {
        FakeQueries q;
        q.tableCount = c.tableCount;
        q.layoutMain = c.layoutMain;
        AAssistant a(nullptr);
        a.SetMainTableQueries(&q);
        a.SetTableChoice(static_cast<uint16_t>(c.choice));
        a.AddTablesOf(FieldIds(c.fields));
        EXPECT_EQ(a.ChooseMainTable(0), c.expected) << c.what;
        EXPECT_TRUE(q.asked.empty()) << c.what;
    }
}

TEST(ViewAssistant, MainTableAsksAmongChosenTablesThenAllTables) {
    FakeQueries q;
    q.tableCount = 4;
    q.answer = 3;
    AAssistant a(nullptr);
    a.SetMainTableQueries(&q);
    a.SetTableChoice(asst::kNoTableChoice);
    a.AddTablesOf(FieldIds({0x00020001, 0x00030001}));
    EXPECT_EQ(a.ChooseMainTable(1), 3);
    ASSERT_EQ(q.asked.size(), 1u);
    EXPECT_EQ(q.asked[0].preselected, 2);
    EXPECT_EQ(q.asked[0].offered, (std::vector<WORD>{2, 3}));
    // The answer is stored as the table choice too, so a later call with ask 0 would also return
    // 3.
    EXPECT_EQ(a.TableChoice(), 3);

    // Without chosen fields every table is offered, the layout's preselected.
    FakeQueries all;
    all.tableCount = 4;
    all.layoutMain = 2;
    all.answer = 4;
    AAssistant b(nullptr);
    b.SetMainTableQueries(&all);
    b.SetTableChoice(asst::kNoTableChoice);
    // With no listed tables and a choice outside 1 to 255, the call reaches its last step and
    // offers 1 up to the table count.
    EXPECT_EQ(b.ChooseMainTable(1), 4);
    ASSERT_EQ(all.asked.size(), 1u);
    EXPECT_EQ(all.asked[0].preselected, 2);
    EXPECT_EQ(all.asked[0].offered, (std::vector<WORD>{1, 2, 3, 4}));
    EXPECT_FALSE(b.TableDialogCancelled());
}

TEST(ViewAssistant, CancelInTableDialogCancelsInsteadOfGivingATable) {
    FakeQueries q;
    q.answerOk = false;
    q.answer = 2;  // what a cancelled dialog still holds
    AAssistant a(nullptr);
    a.SetMainTableQueries(&q);
    a.SetTableChoice(asst::kNoTableChoice);
    a.AddTablesOf(FieldIds({0x00020001, 0x00030001}));
    // 0 is no valid table id, so a caller can tell a cancel from an answer; the 2 left in the
    // output is dropped and the earlier choice stays.
    EXPECT_EQ(a.ChooseMainTable(1), 0);
    EXPECT_TRUE(a.TableDialogCancelled());
    EXPECT_EQ(a.TableChoice(), static_cast<int16_t>(asst::kNoTableChoice));
}

// A part that remembers the scales it was placed at.
struct RecordingPart : APartAssistant {
    RecordingPart(int type, const RECT& r, int tag) : APartAssistant(type, r), tag(tag) {}
    // Without this override the base Clone would copy only the APartAssistant portion: the tag
    // would be lost and the dynamic_cast in the clone test would give null.
    std::unique_ptr<APartAssistant> Clone() const override { return std::make_unique<RecordingPart>(*this); }
    int tag;
};

TEST(ViewAssistant, CloneCopiesChoicesAndClonesPartsButNotStepState) {
    AAssistant a(nullptr);
    a.m_name = "Form 3";
    a.m_menuName = "Standard";
    a.SetRect(RECT{0, 0, 640, 480});
    a.SetTableChoice(5);
    a.AddTablesOf(FieldIds({0x00050001, 0x00020001}));
    a.Parts().Add(std::make_unique<RecordingPart>(7, RECT{1, 2, 3, 4}, 42));
    a.SetScreenFit(1);
    a.SetStyleIndex(3);
    a.SetLetterIndex(9);

    std::unique_ptr<AAssistant> copy(a.Clone());
    EXPECT_TRUE(copy->IsKindOf(RUNTIME_CLASS(AAssistant)));
    EXPECT_EQ(copy->m_name, "Form 3");
    EXPECT_EQ(copy->m_menuName, "Standard");
    RECT r{};
    copy->GetRect(&r);
    EXPECT_EQ(r.right, 640);
    EXPECT_EQ(r.bottom, 480);
    EXPECT_EQ(copy->TableChoice(), 5);
    EXPECT_EQ(TablesOf(*copy), (std::vector<WORD>{5, 2}));
    ASSERT_EQ(copy->Parts().GetCount(), 1);
    auto* part = dynamic_cast<RecordingPart*>(copy->Parts().GetAt(0));
    ASSERT_NE(part, nullptr);
    // A different address shows that the part itself was cloned, so each list deletes its own
    // object.
    EXPECT_NE(part, a.Parts().GetAt(0));
    EXPECT_EQ(part->tag, 42);
    EXPECT_EQ(part->PartType(), 7);
    EXPECT_EQ(part->Rect().bottom, 4);
    EXPECT_EQ(copy->GetScreenFit(), 0);
    EXPECT_EQ(copy->StyleIndex(), 0);
    EXPECT_EQ(copy->LetterIndex(), -1);

    // Assigning to itself keeps the parts.
    a.Assign(a);
    EXPECT_EQ(a.Parts().GetCount(), 1);
}

TEST(ViewAssistant, BaseAnswersOfGetsAndSets) {
    AAssistant a(nullptr);
    EXPECT_EQ(a.GetCrosstab(), nullptr);
    EXPECT_EQ(a.GetFieldArrangement(), -1);
    // A base setter returns 0 and stores nothing, so the getter must still give its fixed value
    // afterwards.
    EXPECT_EQ(a.SetFieldArrangement(2), 0);
    EXPECT_EQ(a.GetFieldArrangement(), -1);
    EXPECT_EQ(a.SetColumnar(1), 0);
    EXPECT_EQ(a.GetColumnar(), 0);
    EXPECT_EQ(a.SetColumnCount(3), 0);
    EXPECT_EQ(a.GetColumnCount(), 1);
    EXPECT_EQ(a.SetDetailTable(2), 0);
    EXPECT_EQ(a.GetDetailTable(), -1);
    EXPECT_EQ(a.SetKindOption(1), 0);
    EXPECT_EQ(a.SetEnvelopeSize(10), 0);
    EXPECT_EQ(a.BuildView(), nullptr);
    EXPECT_EQ(a.StyleIndex(), 0);
    EXPECT_EQ(a.GetScreenFit(), 0);
    EXPECT_EQ(a.TableChoice(), -1);
}

TEST(ViewAssistant, ScaleFrame) {
    struct Case {
        const char* what;
        RECT page;
        RECT asst;
        bool screenFit;
        RECT work;
        int32_t x, y;
    };
    // The first row gives 12240 / 612 = 20 and 15840 / 792 = 20; its work area is ignored because
    // screenFit is false. In the third the page is cut to 6120 by 3960, giving 10 and 5. 500 / 612
    // truncates to 0 and is raised to 1; a template width of 0 skips the division, so x stays 1
    // while y is 500 / 50 = 10.
    const std::vector<Case> cases = {
        {"page over template", {0, 0, 12240, 15840}, {0, 0, 612, 792}, false, {0, 0, 100, 100}, 20, 20},
        {"offset page and template", {100, 200, 1300, 2600}, {10, 20, 130, 140}, false, {}, 10, 20},
        {"screen fit cuts the page", {0, 0, 12240, 15840}, {0, 0, 612, 792}, true, {0, 0, 6120, 3960}, 10, 5},
        {"screen fit, smaller page", {0, 0, 1224, 1584}, {0, 0, 612, 792}, true, {0, 0, 6120, 7920}, 2, 2},
        {"template larger than page", {0, 0, 500, 500}, {0, 0, 612, 792}, false, {}, 1, 1},
        {"zero-width template", {0, 0, 500, 500}, {0, 0, 0, 50}, false, {}, 1, 10},
    };
    for (const Case& c : cases) {
        asst::ScaleFactors s = asst::AsstComputeScale(c.page, c.asst, c.screenFit, c.work);
        EXPECT_EQ(s.x, c.x) << c.what;
        EXPECT_EQ(s.y, c.y) << c.what;
    }
}

TEST(ViewAssistant, ModeAfterBuild) {
    struct Case {
        const char* what;
        int kind;
        int mode;
        bool optionBefore;
        bool pref;
        asst::ModeAfterBuild expected;
    };
    // The preference changes a report's mode only from 2, so 6 stays 6. Worksheet and crosstab
    // lose 0x40, turning 0x42 into 2 and 0x41 into 1, while a form keeps 0x42.
    const std::vector<Case> cases = {
        {"report from data, preference on", asst::kKindReport, 2, true, true, {true, false, 1}},
        {"report from data, preference off", asst::kKindReport, 2, false, false, {true, false, 2}},
        {"report from find", asst::kKindReport, 6, false, true, {true, false, 6}},
        {"chart always design", asst::kKindChart, 0x42, true, false, {true, false, 1}},
        {"worksheet from preview", asst::kKindWorksheet, 0x42, false, true, {true, false, 2}},
        {"crosstab from preview", asst::kKindCrosstab, 0x41, true, true, {true, true, 1}},
        {"form from preview keeps it", asst::kKindForm, 0x42, true, true, {true, true, 0x42}},
        {"form letter untouched", asst::kKindFormLetter, 2, true, true, {false, true, 2}},
    };
    for (const Case& c : cases) {
        asst::ModeAfterBuild m = asst::AsstModeAfterBuild(c.kind, c.mode, c.optionBefore, c.pref);
        EXPECT_EQ(m.switchMode, c.expected.switchMode) << c.what;
        EXPECT_EQ(m.keepOptionBit, c.expected.keepOptionBit) << c.what;
        EXPECT_EQ(m.mode, c.expected.mode) << c.what;
    }
}

}  // namespace
