// The operations on steps, step lists and macro lists: defaults, deep
// copies, moves and compaction, renumbering after a deletion, names.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "macro_model.h"
#include "find_section.h"
#include "macro_references.h"
#include "vlmrexpr.h"
#include "schema.h"

namespace {

using namespace macros;

// Makes a macro with nothing but a name, in the owning pointer that AMacroArray::Append takes
// over.
std::unique_ptr<Macro30> Named(const std::string& name) {
    auto m = std::make_unique<Macro30>();
    m->name = name;
    return m;
}

TEST(MacroModel, NewStepsTakeTheDefaultsOfTheirType) {
    struct Case {
        int16_t type;
        // The expected numbers after SetType. Where two 16-bit halves share a field both are
        // checked at once: the Mail option has 32 in the low half and 1 in the high half.
        uint32_t value, option, extra;
    } cases[] = {
        {kStepReplicate, 0, 0, 1027},      {kStepFind, 0, 590, 0xFFFFFFFFu}, {kStepRecords, 0, 510, 0},
        {kStepRun, 0, 510, 0},             {kStepView, 0, 650, 0},           {kStepMail, 0, 32 | (1u << 16), 0},
        {kStepTab, 1, 0, 0},               {kStepBrowse, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        MacStep s;
        // Each field starts with a value that no row expects, so a default of 0 passes only if
        // SetType really wrote it.
        s.value = s.option = s.extra = 77;
        s.valueText = "old";
        s.SetType(c.type);
        EXPECT_EQ(s.value, c.value);
        EXPECT_EQ(s.option, c.option);
        EXPECT_EQ(s.extra, c.extra);
        EXPECT_FALSE(s.valueText.has_value());
    }
    // Changing to the type a step already has keeps what it holds.
    MacStep v(kStepView);
    v.valueText = "Orders";
    v.ChangeType(kStepView);
    EXPECT_EQ(v.valueText, "Orders");
}

// Covers the two kinds of data a step owns through a pointer, the message record and the
// expression list. A shared pointer in the copy would let an edit of one macro change the other.
TEST(MacroModel, CopiesOwnTheirDataAndMacrosCopyDeeply) {
    Macro30 m;
    MacStep msg(kStepMessage);
    msg.message = std::make_unique<MacMessageData>();
    msg.message->button1 = "Go";
    m.steps.push_back(msg);
    MacStep sort(kStepSort);
    uint8_t code[16];
    uint32_t length = sizeof code, errorAt = 0;
    // length goes in as the size of the buffer and is then handed to exprAddS as the length of the
    // parsed code.
    ASSERT_EQ(exprParse("7", &length, code, nullptr, nullptr, &errorAt, nullptr), 0);
    ExpressionList* keys = nullptr;
    ASSERT_EQ(exprCreateS(&keys), 0);
    ASSERT_EQ(exprAddS(code, length, kValueNumber, 8, 1, &keys), 0);
    // The step takes ownership of the list here, so the test must not free keys itself.
    sort.list.reset(keys);
    m.steps.push_back(sort);
    Macro30 copy = m;
    copy.steps[0].message->button1 = "Changed";
    ASSERT_NE(copy.steps[1].list, nullptr);
    // A different address with the same bytes shows that the list was duplicated, neither shared
    // nor lost.
    EXPECT_NE(copy.steps[1].list.get(), m.steps[1].list.get());
    EXPECT_EQ(finds::ListBytes(copy.steps[1].list.get()), finds::ListBytes(m.steps[1].list.get()));
    EXPECT_EQ(exprCountS(copy.steps[1].list.get()), 1u);
    EXPECT_EQ(m.steps[0].message->button1, "Go");
    EXPECT_NE(copy.steps[0].message.get(), m.steps[0].message.get());
}

// MoveSteps returns 0 after a move and 1 when it refuses, and a refusal must leave the order
// untouched. The target is counted in the numbering before the move.
TEST(MacroModel, MovingBlocksAndCompacting) {
    auto numbered = [] {
        Macro30 m;
        for (uint32_t i = 0; i < 6; ++i) {
            // The value serves as the step's identity, so the order can be read back after a move.
            MacStep s(kStepTab);
            s.value = i;
            m.steps.push_back(s);
        }
        return m;
    };
    auto order = [](const Macro30& m) {
        std::vector<uint32_t> out;
        for (const MacStep& s : m.steps) out.push_back(s.value);
        return out;
    };
    // In the first row steps 1 and 2 are taken out, which leaves 0, 3, 4, 5, and go back in before
    // the old step 4. In the fifth row the block would need steps 5 and 6, but the last one is 5.
    struct Case {
        size_t from, to, n;
        int result;
        std::vector<uint32_t> after;
    } cases[] = {
        {1, 4, 2, 0, {0, 3, 1, 2, 4, 5}},  // down: the block ends before the old element 4
        {4, 1, 2, 0, {0, 4, 5, 1, 2, 3}},  // up: the block lands at the target
        {1, 2, 2, 1, {0, 1, 2, 3, 4, 5}},  // onto itself
        {1, 3, 2, 1, {0, 1, 2, 3, 4, 5}},  // right after itself
        {5, 0, 2, 1, {0, 1, 2, 3, 4, 5}},  // past the end
        {0, 6, 1, 1, {0, 1, 2, 3, 4, 5}},  // target outside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + "->" + std::to_string(c.to));
        Macro30 m = numbered();
        EXPECT_EQ(m.MoveSteps(c.from, c.to, c.n), c.result);
        EXPECT_EQ(order(m), c.after);
    }
    Macro30 empties;
    empties.SetStepAt(2, nullptr);
    for (MacStep& s : empties.steps) s.type = kStepEmpty;
    empties.CompactSteps();
    // A list of nothing but empty steps shrinks to one empty step, not to zero steps.
    ASSERT_EQ(empties.steps.size(), 1u);
    EXPECT_EQ(empties.steps[0].type, kStepEmpty);
}

// Taking out macro 3 must clear references to 3, lower those above 3 by one, and leave alone
// procedure numbers and numbers whose action runs no macro.
TEST(MacroModel, RemovingMacroThreeOfFiveRenumbersEveryReference) {
    AMacroArray list;
    for (int i = 0; i < 5; ++i) list.Append(Named("M" + std::to_string(i)));
    Macro30& first = *list.At(0);
    MacStep run(kStepRun);  // unconditional run of macro 3
    run.SetValueHalves(3, 0);
    run.SetOptionHalves(0, 0);
    MacStep cond(kStepRun);  // then 4 (and return), else 8001 (no return)
    cond.SetValueHalves(4, 8001);
    // The option halves stand the other way round from the value halves: the first option half
    // belongs to the else macro, the second to the then macro.
    cond.SetOptionHalves(kRunNoReturn, kRunAndReturn);
    MacStep cont(kStepRun);  // then-action continue: its macro is no reference
    cont.SetValueHalves(3, 3);
    // Else stops and then continues, so neither 3 in this step names a macro to run, and both must
    // survive the removal.
    cont.SetOptionHalves(kRunStop, kRunContinue);
    MacStep find(kStepFind);
    find.extra = 4;
    MacStep msg(kStepMessage);
    msg.message = std::make_unique<MacMessageData>();
    msg.message->macro1 = 3;
    msg.message->macro2 = kMessageStopMacro;
    // push_back copies the steps, so the checks below must read first.steps; the local steps are
    // not renumbered.
    for (const MacStep* s : {&run, &cond, &cont, &find, &msg}) first.steps.push_back(*s);

    std::unique_ptr<Macro30> removed = list.RemoveMacro(3);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->name, "M3");
    ASSERT_EQ(list.Count(), 4);
    // The macro that moves down gets its stored index updated as well, from 4 to 3.
    EXPECT_EQ(list.At(3)->index, 3);
    EXPECT_EQ(list.At(3)->name, "M4");
    EXPECT_EQ(static_cast<int16_t>(first.steps[0].Value1()), kNoMacro);
    // The then macro 4 became 3, while 8001 is a procedure number and lies outside the
    // renumbering.
    EXPECT_EQ(first.steps[1].Value1(), 3);
    EXPECT_EQ(first.steps[1].Value2(), 8001);
    EXPECT_EQ(first.steps[2].Value1(), 3);
    EXPECT_EQ(first.steps[2].Value2(), 3);
    // Only the low half of extra is compared, as it holds the macro number of a find step.
    EXPECT_EQ(first.steps[3].extra & 0xFFFF, 3u);
    EXPECT_EQ(first.steps[4].message->macro1, kNoMacro);
    EXPECT_EQ(first.steps[4].message->macro2, kMessageStopMacro);
}

// Covers looking up by name and by number, and making a free name. A failed lookup by name gives a
// negative code, -2 for an unknown name and -6 for a blank one.
TEST(MacroModel, NamesLookupsAndNewNames) {
    AMacroArray list;
    list.Append(Named("Open"));
    list.Append(Named("Main"));
    list.Append(Named("Macro1"));
    list.Append(Named("Macro2"));
    list.procedures = {"ProcA"};
    struct Case {
        const char* name;
        // "open" matches Open in spite of its case, and blanks around a name are ignored, but
        // "main" does not match Main.
        int found;
    } lookups[] = {{"open", 0}, {"  Open ", 0}, {"main", -2}, {"Main", 1}, {"   ", -6}, {"Macro3", -2}};
    for (const Case& c : lookups) EXPECT_EQ(list.FindByName(c.name), c.found) << c.name;
    EXPECT_EQ(list.FindByNameExact("open"), -2);
    EXPECT_STREQ(list.GetName(8001), "ProcA");
    // One procedure ends the valid numbers at 8001, and four macros end them at 3, so 8002 and 4
    // both give null.
    EXPECT_EQ(list.GetName(8002), nullptr);
    EXPECT_EQ(list.GetName(4), nullptr);
    // The number at the end is counted up rather than extended: Macro1 and Macro2 are taken, so
    // the result is Macro3 and not Macro11. A name without a number, such as Main, gets a 1.
    EXPECT_EQ(list.MakeUniqueName("Macro1"), "Macro3");
    EXPECT_EQ(list.MakeUniqueName("Report"), "Report");
    EXPECT_EQ(list.MakeUniqueName("Main"), "Main1");
    // An overlong name is cut to 23 characters even though it is not taken.
    EXPECT_EQ(list.MakeUniqueName(std::string(40, 'x')), std::string(23, 'x'));
    EXPECT_EQ(MacCompareName("CLOSE", "close"), 0);
    EXPECT_NE(MacCompareName("Main", "main"), 0);
}

// One function both searches and changes: the kRef modes return 1 or 0 for found or not, while the
// rename and renumber modes return 0 and edit the steps in place.
TEST(MacroReferences, SearchesAndRenames) {
    AMacroArray list;
    list.Append(Named("A"));
    Macro30& a = *list.At(0);
    MacStep view(kStepView);
    view.valueText = "Main";
    MacStep menu(kStepMenuSwitch);
    menu.valueText = "Main";
    MacStep cond(kStepRun);  // then continue (its macro 2 is no reference), else run 5 and return
    cond.SetValueHalves(2, 5);
    cond.SetOptionHalves(kRunAndReturn, kRunContinue);
    MacStep find(kStepFind);
    find.SetOptionHalves(kFindRunNamed, 3);
    // The low half is 7, the number that the search for macro 7 must find; the high half is filled
    // with ones to show that it is masked off.
    find.extra = 0xFFFF0007u;  // no-records macro 7
    for (const MacStep* s : {&view, &menu, &cond, &find}) a.steps.push_back(*s);
    struct Case {
        int mode;
        MacReferenceArgument argument;
        int found;
    } searches[] = {
        {kRefView, {"Main", "", 0, 0}, 1},   {kRefView, {"main", "", 0, 0}, 0},  {kRefMenu, {"Main", "", 0, 0}, 1},
        {kRefMacro, {"", "", 5, 0}, 1},      {kRefMacro, {"", "", 2, 0}, 0},     {kRefMacro, {"", "", 7, 0}, 1},
        {kRefNamedFind, {"", "", 3, 0}, 1},  {kRefNamedFind, {"", "", 4, 0}, 0}, {kRefNothing, {"Main", "", 5, 0}, 0},
    };
    // Name searches heed case, so "main" finds nothing. Macro 2 is in the run step but belongs to
    // a continue action and does not count. kRefNothing gives 0 although both Main and 5 occur.
    for (const Case& c : searches) EXPECT_EQ(MacFindReferences(&list, c.mode, c.argument), c.found) << c.mode;
    // Renaming the view Main leaves the menu Main alone.
    EXPECT_EQ(MacFindReferences(&list, kRenameView, {"Main", "Start", 0, 0}), 0);
    EXPECT_EQ(a.steps[0].valueText, "Start");
    EXPECT_EQ(a.steps[1].valueText, "Main");
    EXPECT_EQ(MacFindReferences(&list, kRenameMenu, {"Main", "Top", 0, 0}), 0);
    EXPECT_EQ(a.steps[1].valueText, "Top");
    // Find 3 becomes 9 in the second option half, and the first half, which holds the action, must
    // stay as it was.
    EXPECT_EQ(MacFindReferences(&list, kRenumberFind, {"", "", 3, 9}), 0);
    EXPECT_EQ(a.steps[3].Option2(), 9);
    EXPECT_EQ(a.steps[3].Option1(), kFindRunNamed);
}

// The target has 5 macros, so macro n of the source arrives as n + 5, and references between the
// merged macros must shift by the same amount.
TEST(MacroReferences, MergingThreeMacrosIntoFive) {
    // Answers each preference with the value passed in, so the new document does not depend on
    // stored settings. It is set before DocCreate and cleared at the end, as it would outlast the
    // test.
    schema::SetPreferenceReader([](int, uint32_t value) { return value; });
    DocumentRecord* target = schema::DocCreate("target", 0);
    ASSERT_NE(target, nullptr);
    AMacroArray* mine = MacArrayEnsure(target);
    for (const char* n : {"Open", "B", "C", "D", "E"}) mine->Append(Named(n));
    AMacroArray source;
    source.Append(Named("Open"));
    source.Append(Named("Two"));
    source.Append(Named("Three"));
    MacStep run(kStepRun);  // unconditional run of the source's macro 1
    run.SetValueHalves(1, 0);
    run.SetOptionHalves(0, 0);
    MacStep view(kStepView);
    view.valueText = "Orders";
    MacStep msg(kStepMessage);
    msg.message = std::make_unique<MacMessageData>();
    msg.message->macro1 = kMessageDoNothing;
    for (const MacStep* s : {&run, &view, &msg}) source.At(0)->steps.push_back(*s);
    // Maps a view name in the source to its name in the target; the view step must come out with
    // the second one.
    const MacNameMap views{{"Orders", "Orders 2"}};
    ASSERT_EQ(MacMergeFrom(target, &source, &views), 0);
    ASSERT_EQ(mine->Count(), 8);
    const Macro30& merged = *mine->At(5);
    EXPECT_EQ(merged.index, 5);
    EXPECT_EQ(merged.name, "Open1") << "a taken name becomes unique";
    // The run step named macro 1, now at 1 + 5 = 6, which is Two.
    EXPECT_EQ(merged.steps[0].Value1(), 6);
    EXPECT_EQ(merged.steps[1].valueText, "Orders 2");
    // This value stands for an action and not for a macro, so it must not be shifted by 5.
    EXPECT_EQ(merged.steps[2].message->macro1, kMessageDoNothing);
    EXPECT_EQ(mine->At(6)->name, "Two");
    EXPECT_EQ(source.At(0)->steps[0].Value1(), 1) << "the source keeps its own macros";
    // A total above 7999 is refused and changes nothing.
    AMacroArray many;
    // kMaxMacros - 7 macros on top of the 8 already there make kMaxMacros + 1, just one too many.
    for (int i = 0; i < kMaxMacros - 7; ++i) many.Append(Named("M" + std::to_string(i)));
    EXPECT_EQ(MacMergeFrom(target, &many, nullptr), kMsgTooManyMacros);
    EXPECT_EQ(mine->Count(), 8);
    AMacroArray none;
    // An empty source has its own result, distinct from success and from the message number of a
    // refusal.
    EXPECT_EQ(MacMergeFrom(target, &none, nullptr), -1);
    // The lists hang on the document record, so they are freed while it still exists; mine must
    // not be used after this.
    MacFreeDocumentLists(target);
    schema::DocDestroy(target, 1);
    schema::SetPreferenceReader(nullptr);
}

}  // namespace
