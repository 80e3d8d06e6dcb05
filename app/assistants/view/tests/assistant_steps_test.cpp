/*
 * Feeds lists of template entries to AssistantSteps and checks the pages, tabs, buttons and parts
 * that come out. Rebuild turns the entries into step pages, reusing pages it already has, and
 * Next, Back and ChooseTab move between them. Exchange then runs the pages and, when saving, fills
 * the assistant's part list from the pages and from an element callback. Rebuild has to come
 * first, and Exchange is given the same entries again. The remaining tests cover the lookups by
 * type and the choice of tables.
 */
#include "assistant_steps.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using asst::AssistantSteps;
using asst::AStepPage;
using asst::TemplateEntry;

// A page that holds what the user typed, says whether it is complete and
// makes a part of its own type.
struct NotePage : AStepPage {
    using AStepPage::AStepPage;
    bool IsComplete() const override { return complete; }
    // Counts saving passes only, while refuse fails the exchange in both directions.
    bool Exchange(bool save, asst::AAssistant&) override {
        exchanges += save ? 1 : 0;
        return !refuse;
    }
    // Reads the type when the part is made, since Rebuild can give a kept page another type, such
    // as 1 becoming 28.
    std::unique_ptr<asst::APartAssistant> BuildPart(asst::AAssistant&, const RECT& r) override {
        return std::make_unique<asst::APartAssistant>(PartType(), r);
    }
    // 0 means that the user has chosen no table.
    uint16_t ChosenTable() const override { return chosen; }
    bool complete = true;
    bool refuse = false;
    uint16_t chosen = 0;
    int exchanges = 0;
    // Stands for user input; no code in the page changes it, so it shows whether a page survived a
    // rebuild.
    int typed = 0;
};

// Null tells the steps that a type has no page. Type 2, for example, has template 0 and so gets no
// tab.
std::unique_ptr<AStepPage> MakePage(int type) {
    if (asst::StepPageTemplate(type) == 0) return nullptr;
    return std::make_unique<NotePage>(type);
}

// The left edge serves as a tag: E(1, 5) gives the rectangle 5, 0, 15, 10, so a test can see which
// entry a page or part was placed from.
TemplateEntry E(int type, int left = 0) { return TemplateEntry{type, RECT{left, 0, left + 10, 10}}; }

std::vector<int> TabTypes(const AssistantSteps& s) {
    std::vector<int> out;
    for (const auto& tab : s.Tabs()) out.push_back(tab.partType);
    return out;
}

std::vector<int> TabNumbers(const AssistantSteps& s) {
    std::vector<int> out;
    for (const auto& tab : s.Tabs()) out.push_back(tab.number);
    return out;
}

// Layout, title, body, date, summary; then the end entry and one past it.
const std::vector<TemplateEntry> kReportSteps = {E(36), E(2), E(1, 5), E(5), E(29), E(0), E(9)};

TEST(AssistantSteps, ElementsWithoutStepGetNoTabAndNumbersCountSteps) {
    AssistantSteps steps(MakePage, false);
    steps.Rebuild(kReportSteps);
    // Types 2 and 5 have no page, and the 0 entry ends the list before 9, which leaves 36, 1 and
    // 29.
    EXPECT_EQ(steps.UsedCount(), 3);
    EXPECT_EQ(TabTypes(steps), (std::vector<int>{36, 1, 29}));
    EXPECT_EQ(TabNumbers(steps), (std::vector<int>{1, 2, 3}));
    // Pages are indexed by step, not by entry: the body is entry 2 but page 1.
    EXPECT_EQ(steps.Pages()[1]->rect.left, 5);
    EXPECT_EQ(steps.SelectedTab(), 0);
    EXPECT_TRUE(steps.CurrentPage()->shown);
}

TEST(AssistantSteps, TabsOneByOneThenAllAfterAnotherLayout) {
    // With true as the second argument, a tab appears only once its step has been reached.
    AssistantSteps steps(MakePage, true);
    steps.Rebuild(kReportSteps);
    EXPECT_EQ(TabTypes(steps), (std::vector<int>{36}));
    steps.Next();
    EXPECT_EQ(TabTypes(steps), (std::vector<int>{36, 1}));
    EXPECT_EQ(steps.SelectedTab(), 1);
    // Going back and forward again neither drops the second tab nor adds it twice.
    steps.Back();
    steps.Next();
    EXPECT_EQ(TabTypes(steps), (std::vector<int>{36, 1}));
    // Another layout after going on: every step listed at once.
    steps.Rebuild({E(36), E(3), E(1), E(9)});
    EXPECT_EQ(TabTypes(steps), (std::vector<int>{36, 3, 1, 9}));

    // Another layout while still on the first tab keeps them one by one.
    AssistantSteps fresh(MakePage, true);
    fresh.Rebuild(kReportSteps);
    fresh.Rebuild({E(36), E(3), E(1)});
    EXPECT_EQ(TabTypes(fresh), (std::vector<int>{36}));
}

TEST(AssistantSteps, NextBackTabAndButtonStates) {
    AssistantSteps steps(MakePage, false);
    steps.Rebuild(kReportSteps);
    auto b = steps.Buttons();
    EXPECT_FALSE(b.back);
    EXPECT_TRUE(b.next);
    EXPECT_TRUE(b.ok);
    // Back on the first step does nothing, and neither does Next on the last one below.
    steps.Back();
    EXPECT_EQ(steps.CurrentStep(), 0);
    steps.ChooseTab(2);
    EXPECT_EQ(steps.CurrentStep(), 2);
    EXPECT_FALSE(steps.Pages()[0]->shown);
    EXPECT_TRUE(steps.Pages()[2]->shown);
    b = steps.Buttons();
    EXPECT_TRUE(b.back);
    EXPECT_FALSE(b.next);
    steps.Next();
    EXPECT_EQ(steps.CurrentStep(), 2);
    steps.Back();
    EXPECT_EQ(steps.CurrentStep(), 1);
    // The incomplete page is not the current one, so OK depends on more than the page in view.
    static_cast<NotePage*>(steps.Pages()[2].get())->complete = false;
    EXPECT_FALSE(steps.Buttons().ok);
}

TEST(AssistantSteps, SharedPagesAreKeptAcrossLayouts) {
    AssistantSteps steps(MakePage, false);
    steps.Rebuild(kReportSteps);
    // The steps own the pages; these plain pointers serve to show that the same objects are still
    // there after the rebuild.
    auto* body = static_cast<NotePage*>(steps.Pages()[1].get());
    auto* summary = steps.Pages()[2].get();
    body->typed = 7;
    steps.Next();
    // Panel before the body; the summary step goes out of use but stays.
    steps.Rebuild({E(36), E(3), E(28, 40)});
    ASSERT_EQ(steps.UsedCount(), 3);
    // Type 3 needs a new page at index 1, so the body page moves to 2 and the unused summary page
    // to 3. Types 1 and 28 share a page, which takes over the new type and rectangle but keeps
    // what was typed.
    EXPECT_EQ(steps.Pages()[2].get(), body);
    EXPECT_EQ(body->typed, 7);
    EXPECT_EQ(body->PartType(), 28);
    EXPECT_EQ(body->rect.left, 40);
    ASSERT_EQ(steps.Pages().size(), 4u);
    EXPECT_EQ(steps.Pages()[3].get(), summary);
    EXPECT_FALSE(summary->inUse);
    EXPECT_FALSE(summary->shown);
    // A shorter template: the user goes back to its first step.
    steps.ChooseTab(2);
    // Step 2 no longer exists in a template of two steps, so the selection falls back to 0.
    steps.Rebuild({E(36), E(1)});
    EXPECT_EQ(steps.CurrentStep(), 0);
    EXPECT_TRUE(steps.CurrentPage()->shown);
}

TEST(AssistantSteps, PageIndexByType) {
    asst::StepPageList pages;
    EXPECT_EQ(asst::AsstPageIndexByType(pages, 1, 0), -1);
    for (int type : {36, 28, 9, 1}) pages.push_back(std::make_unique<AStepPage>(type));
    // Type 1 is found at index 1, where the page has type 28, because the two count as the same
    // page.
    EXPECT_EQ(asst::AsstPageIndexByType(pages, 1, 0), 1);
    EXPECT_EQ(asst::AsstPageIndexByType(pages, 28, 2), 3);
    // The search starts at the given index and wraps round: from 3 it goes on to 0 and finds 36
    // there.
    EXPECT_EQ(asst::AsstPageIndexByType(pages, 36, 3), 0);
    EXPECT_EQ(asst::AsstPageIndexByType(pages, 29, 1), -1);
    EXPECT_EQ(asst::StepPageTemplate(30), 32585u);
    EXPECT_EQ(asst::StepPageTemplate(2), 0u);
}

std::vector<int> PartTypes(const asst::AAssistant& a) {
    std::vector<int> out;
    for (int i = 0; i < a.Parts().GetCount(); ++i) out.push_back(a.Parts().GetAt(i)->PartType());
    return out;
}

TEST(AssistantSteps, SavingMakesThePartListAnewInPlacingOrder) {
    // Title, letter body, detail (30) before the summary, a date, the
    // layout step (no part) and a shape.
    const std::vector<TemplateEntry> entries = {E(36), E(2), E(29, 3), E(21), E(30, 7), E(5), E(23), E(0), E(1)};
    AssistantSteps steps(MakePage, false);
    steps.Rebuild(entries);
    asst::AAssistant a(nullptr);
    int made = 0;
    auto element = [&made](const TemplateEntry& e, asst::AAssistant&) -> std::unique_ptr<asst::APartAssistant> {
        ++made;
        if (e.type == 23) return nullptr;  // falls back to a plain part
        return std::make_unique<asst::APartAssistant>(e.type, e.rect);
    };
    ASSERT_TRUE(steps.Exchange(true, a, entries, element));
    // In template order the parts would be 2, 29, 21, 30, 5, 23. The 21 moves to the front and the
    // 30 directly before the 29; the others keep their order.
    EXPECT_EQ(PartTypes(a), (std::vector<int>{21, 2, 30, 29, 5, 23}));
    // The callback is asked for 2, 21, 5 and 23, which have no page; 29 and 30 are made by their
    // pages.
    EXPECT_EQ(made, 4);
    EXPECT_EQ(a.Parts().GetAt(2)->Rect().left, 7);

    // A refused step fails the exchange; repeating it places nothing twice.
    auto* summary = static_cast<NotePage*>(steps.Pages()[2].get());
    ASSERT_EQ(summary->PartType(), 30);
    summary->refuse = true;
    EXPECT_FALSE(steps.Exchange(true, a, entries, element));
    summary->refuse = false;
    ASSERT_TRUE(steps.Exchange(true, a, entries, element));
    EXPECT_EQ(PartTypes(a), (std::vector<int>{21, 2, 30, 29, 5, 23}));
    // Loading runs the pages but makes no parts.
    ASSERT_TRUE(steps.Exchange(false, a, entries, element));
    EXPECT_EQ(a.Parts().GetCount(), 6);

    // Without summaries the detail goes before the last part.
    asst::AAssistant b(nullptr);
    const std::vector<TemplateEntry> plain = {E(36), E(2), E(5), E(30)};
    AssistantSteps other(MakePage, false);
    other.Rebuild(plain);
    // Without a callback, the entries that have no page still get plain parts.
    ASSERT_TRUE(other.Exchange(true, b, plain, nullptr));
    EXPECT_EQ(PartTypes(b), (std::vector<int>{2, 30, 5}));
}

TEST(AssistantSteps, PartIndexById) {
    asst::APartAssistantList parts;
    EXPECT_EQ(asst::AsstPartIndexById(parts, 2, 0), -1);
    for (int type : {2, 29, 5, 29}) parts.Add(std::make_unique<asst::APartAssistant>(type, RECT{}));
    EXPECT_EQ(asst::AsstPartIndexById(parts, 29, 0), 1);
    // Starting at 2 passes over the first 29 at index 1 and finds the second at 3.
    EXPECT_EQ(asst::AsstPartIndexById(parts, 29, 2), 3);
    EXPECT_EQ(asst::AsstPartIndexById(parts, 2, 3), 0);
    EXPECT_EQ(asst::AsstPartIndexById(parts, 31, 1), -1);
    EXPECT_EQ(asst::AsstFindPartById(parts, 5, 3), parts.GetAt(2)) << "found past the end, from the start";
    EXPECT_EQ(asst::AsstFindPartById(parts, 31, 0), nullptr);
}

TEST(AssistantSteps, StepTableKeepsThePanelOffTheBodyTable) {
    struct Case {
        const char* what;
        uint16_t body;
        uint16_t panel;
        uint16_t tableCount;
        uint16_t bodyTable;
        uint16_t panelTable;
    };
    // Tables count from 1. The body defaults to 1 and the panel to 2; a panel that meets the body
    // table moves to the next one, wrapping at the end, so body 3 of 3 gives panel 1. A choice
    // above the table count, such as 300, is treated as no choice.
    const std::vector<Case> cases = {
        {"nothing chosen", 0, 0, 3, 1, 2},
        {"different tables", 2, 3, 3, 2, 3},
        {"panel on the body table", 2, 2, 3, 2, 3},
        {"body on the last table", 3, 3, 3, 3, 1},
        {"panel defaults onto the body table", 2, 0, 4, 2, 3},
        {"out of range choice", 300, 0, 3, 1, 2},
    };
    for (const Case& c : cases) {
        AssistantSteps steps(MakePage, false);
        steps.Rebuild({E(36), E(28), E(3)});
        static_cast<NotePage*>(steps.Pages()[1].get())->chosen = c.body;
        static_cast<NotePage*>(steps.Pages()[2].get())->chosen = c.panel;
        // Asks for type 1 although the layout holds 28; the shared page answers for both.
        EXPECT_EQ(steps.StepTable(1, c.tableCount), c.bodyTable) << c.what;
        EXPECT_EQ(steps.StepTable(3, c.tableCount), c.panelTable) << c.what;
        // Type 9 has no step in this layout, so the answer is table 1.
        EXPECT_EQ(steps.StepTable(9, c.tableCount), 1) << c.what;
    }
}

}  // namespace
