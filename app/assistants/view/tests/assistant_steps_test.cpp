#include "assistant_steps.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using asst::AssistantSteps;
using asst::AStepPage;
using asst::TemplateEntry;

// A page that holds what the user typed and says whether it is complete.
struct NotePage : AStepPage {
    using AStepPage::AStepPage;
    bool IsComplete() const override { return complete; }
    bool complete = true;
    int typed = 0;
};

std::unique_ptr<AStepPage> MakePage(int type) {
    if (asst::StepPageTemplate(type) == 0) return nullptr;
    return std::make_unique<NotePage>(type);
}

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
    EXPECT_EQ(steps.UsedCount(), 3);
    EXPECT_EQ(TabTypes(steps), (std::vector<int>{36, 1, 29}));
    EXPECT_EQ(TabNumbers(steps), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(steps.Pages()[1]->rect.left, 5);
    EXPECT_EQ(steps.SelectedTab(), 0);
    EXPECT_TRUE(steps.CurrentPage()->shown);
}

TEST(AssistantSteps, TabsOneByOneThenAllAfterAnotherLayout) {
    AssistantSteps steps(MakePage, true);
    steps.Rebuild(kReportSteps);
    EXPECT_EQ(TabTypes(steps), (std::vector<int>{36}));
    steps.Next();
    EXPECT_EQ(TabTypes(steps), (std::vector<int>{36, 1}));
    EXPECT_EQ(steps.SelectedTab(), 1);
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
    static_cast<NotePage*>(steps.Pages()[2].get())->complete = false;
    EXPECT_FALSE(steps.Buttons().ok);
}

TEST(AssistantSteps, SharedPagesAreKeptAcrossLayouts) {
    AssistantSteps steps(MakePage, false);
    steps.Rebuild(kReportSteps);
    auto* body = static_cast<NotePage*>(steps.Pages()[1].get());
    auto* summary = steps.Pages()[2].get();
    body->typed = 7;
    steps.Next();
    // Panel before the body; the summary step goes out of use but stays.
    steps.Rebuild({E(36), E(3), E(28, 40)});
    ASSERT_EQ(steps.UsedCount(), 3);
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
    steps.Rebuild({E(36), E(1)});
    EXPECT_EQ(steps.CurrentStep(), 0);
    EXPECT_TRUE(steps.CurrentPage()->shown);
}

TEST(AssistantSteps, PageIndexByType) {
    asst::StepPageList pages;
    EXPECT_EQ(asst::AsstPageIndexByType(pages, 1, 0), -1);
    for (int type : {36, 28, 9, 1}) pages.push_back(std::make_unique<AStepPage>(type));
    EXPECT_EQ(asst::AsstPageIndexByType(pages, 1, 0), 1);
    EXPECT_EQ(asst::AsstPageIndexByType(pages, 28, 2), 3);
    EXPECT_EQ(asst::AsstPageIndexByType(pages, 36, 3), 0);
    EXPECT_EQ(asst::AsstPageIndexByType(pages, 29, 1), -1);
    EXPECT_EQ(asst::StepPageTemplate(30), 32585u);
    EXPECT_EQ(asst::StepPageTemplate(2), 0u);
}

}  // namespace
