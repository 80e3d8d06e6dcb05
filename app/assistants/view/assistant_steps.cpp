/*
 * Keeps the ordered list of step pages and answers which one is current, which tabs exist and
 * which buttons apply. Rebuild has to run first: it moves the pages the chosen template needs to
 * the front of the list, so a page's index is also its step number less one. Next, Back and
 * ChooseTab then only move that index, and UpdateTabs follows it. Exchange walks the same template
 * entries again, finds each page by part type and, when saving, fills the assistant's part list.
 */
#include "assistant_steps.h"

#include <utility>

namespace asst {

namespace {

struct PageTemplate {
    int type;
    unsigned templateId;
};

// Several types share one dialog template. Apart from 36 and 38, the types here are exactly those
// StepBuildsPart accepts, so a new step that builds a part belongs in both.
constexpr PageTemplate kPageTemplates[] = {
    {1, 32663},  {28, 32663}, {3, 32652},  {7, 32660},  {8, 32660},  {9, 32660},  {10, 32659},
    {11, 32659}, {31, 32659}, {12, 32597}, {13, 32654}, {14, 32655}, {15, 32656}, {16, 32589},
    {17, 32595}, {18, 32594}, {19, 32593}, {20, 32659}, {22, 32663}, {29, 32587}, {30, 32585},
    {33, 32584}, {35, 32583}, {36, 32653}, {38, 32582},
};

// Lets a page made for type 1 serve type 28 and the reverse, so a change between such layouts
// keeps the page and its choices.
int BodyAlias(int type) { return type == 28 ? 1 : type; }

}  // namespace

unsigned StepPageTemplate(int partType) {
    for (const PageTemplate& t : kPageTemplates)
        if (t.type == partType) return t.templateId;
    return 0;
}

// With three pages and start 2 the order is 2, 0, 1. A start outside the list counts as 0, and
// empty slots are passed over.
int AsstPageIndexByType(const StepPageList& pages, int partType, int start) {
    int count = static_cast<int>(pages.size());
    if (count == 0) return -1;
    if (start < 0 || start >= count) start = 0;
    for (int n = 0; n < count; ++n) {
        int i = (start + n) % count;
        if (pages[i] && BodyAlias(pages[i]->PartType()) == BodyAlias(partType)) return i;
    }
    return -1;
}

// m_lastListed is the highest step index that has a tab, or -1 when every step is listed at once.
// One by one starts at 0, so only the first step has a tab.
AssistantSteps::AssistantSteps(PageMaker maker, bool tabsOneByOne)
    : m_maker(std::move(maker)), m_lastListed(tabsOneByOne ? 0 : -1) {}

AStepPage* AssistantSteps::CurrentPage() const {
    return m_current >= 0 && m_current < static_cast<int>(m_pages.size()) ? m_pages[m_current].get() : nullptr;
}

int AssistantSteps::UsedCount() const {
    int used = 0;
    for (const auto& page : m_pages) used += page->inUse ? 1 : 0;
    return used;
}

void AssistantSteps::Rebuild(const std::vector<TemplateEntry>& entries) {
    for (auto& page : m_pages) page->inUse = false;
    m_tabs.clear();
    m_selectedTab = -1;
    // Once the user has gone on, another layout lists every step at once.
    if (m_lastListed > 0) m_lastListed = -1;
    int placed = 0;
    for (const TemplateEntry& entry : entries) {
        if (entry.type == 0) break;
        // Aliased types match too, which is why a page that is found gets its part type set again
        // below.
        int found = AsstPageIndexByType(m_pages, entry.type, 0);
        // A page already placed for an earlier entry of this template is
        // not taken again.
        if (found >= 0 && found < placed) found = -1;
        if (found < 0) {
            std::unique_ptr<AStepPage> page = m_maker ? m_maker(entry.type) : nullptr;
            // An element without a page doesn't advance `placed`, so step numbers run on without
            // gaps.
            if (!page) continue;
            m_pages.insert(m_pages.begin() + placed, std::move(page));
        } else {
            m_pages[found]->SetPartType(entry.type);
            // With pages A, B, C, `placed` 1 and C found at 2, the list becomes A, C, B. The page
            // is moved out before the erase, which would otherwise destroy it.
            if (found != placed) {
                std::unique_ptr<AStepPage> page = std::move(m_pages[found]);
                m_pages.erase(m_pages.begin() + found);
                m_pages.insert(m_pages.begin() + placed, std::move(page));
            }
        }
        AStepPage& page = *m_pages[placed];
        page.rect = entry.rect;
        page.inUse = true;
        if (m_lastListed < 0 || m_lastListed >= placed) {
            m_tabs.push_back(StepTab{entry.type, placed + 1});
            if (placed == m_current) m_selectedTab = placed;
        }
        ++placed;
    }
    // Unused pages keep their choices for a later template; clearing `shown` lets them be shown
    // afresh when they return.
    for (auto& page : m_pages)
        if (!page->inUse) page->shown = false;
    // A shorter template leaves the user on its first step.
    if (m_current >= placed) m_current = 0;
    if (AStepPage* current = CurrentPage(); current && current->inUse && !current->shown) {
        current->shown = true;
        UpdateTabs();
    }
}

void AssistantSteps::MoveTo(int step) {
    // The old page must be hidden before m_current changes, because CurrentPage reads it.
    if (AStepPage* current = CurrentPage()) current->shown = false;
    m_current = step;
    if (AStepPage* current = CurrentPage()) current->shown = true;
    UpdateTabs();
}

void AssistantSteps::Next() {
    int next = m_current + 1;
    // Pages in use fill the front of the list, so an unused neighbour means the last step is
    // reached.
    if (next < static_cast<int>(m_pages.size()) && m_pages[next]->inUse) MoveTo(next);
}

void AssistantSteps::Back() {
    int back = m_current - 1;
    if (back >= 0 && m_pages[back]->inUse) MoveTo(back);
}

void AssistantSteps::ChooseTab(int index) {
    // Tabs are added in step order from step 0, so a tab's index is its step's index.
    if (index >= 0 && index < static_cast<int>(m_tabs.size())) MoveTo(index);
}

void AssistantSteps::UpdateTabs() {
    // Going from step 0 to step 1 with m_lastListed 0 adds one tab, numbered 2. Going back removes
    // none, and -1 skips this block.
    if (m_lastListed >= 0 && m_lastListed < m_current) {
        for (int step = m_lastListed + 1; step <= m_current; ++step)
            m_tabs.push_back(StepTab{m_pages[step]->PartType(), step + 1});
        m_lastListed = m_current;
    }
    m_selectedTab = m_current;
}

StepButtons AssistantSteps::Buttons() const {
    int first = -1;
    int last = -1;
    bool complete = true;
    for (int i = 0; i < static_cast<int>(m_pages.size()); ++i) {
        if (!m_pages[i]->inUse) continue;
        if (first < 0) first = i;
        last = i;
        // One incomplete step is enough to disable OK, whichever step is current; later pages are
        // then not asked.
        if (complete) complete = m_pages[i]->IsComplete();
    }
    return StepButtons{m_current != first, m_current != last, complete};
}

}  // namespace asst

namespace asst {

namespace {

bool StepBuildsPart(int type) {
    return type == 1 || type == 3 || (type >= 7 && type <= 20) || type == 22 || type == 28 || type == 29 ||
           type == 30 || type == 31 || type == 33 || type == 35;
}

// The detail step's part goes before the summaries, or before the last
// part when there are none.
int DetailInsertIndex(const APartAssistantList& parts) {
    // For parts of types 1, 29 and 31 the result is 1, the place of 29. An empty list gives 0.
    int at = AsstPartIndexById(parts, 29, 0);
    if (at < 0) at = AsstPartIndexById(parts, 31, 0);
    if (at < 0) at = parts.GetCount() - 1;
    return at < 0 ? 0 : at;
}

}  // namespace

bool AssistantSteps::Exchange(bool save, AAssistant& assistant, const std::vector<TemplateEntry>& entries,
                              const ElementPartMaker& elementPart) const {
    // A refused OK is repeated from scratch, so no part is placed twice.
    if (save) assistant.Parts().RemoveAll();
    for (const TemplateEntry& entry : entries) {
        if (entry.type == 0) break;
        int index = AsstPageIndexByType(m_pages, entry.type, 0);
        AStepPage* page = index >= 0 && m_pages[index]->inUse ? m_pages[index].get() : nullptr;
        // A refusal while saving leaves the parts made so far in the list; the next save clears
        // them.
        if (page && !page->Exchange(save, assistant)) return false;
        if (!save) continue;
        APartAssistantList& parts = assistant.Parts();
        if (StepBuildsPart(entry.type)) {
            if (!page) continue;
            std::unique_ptr<APartAssistant> part = page->BuildPart(assistant, entry.rect);
            if (entry.type == 30)
                parts.Insert(DetailInsertIndex(parts), std::move(part));
            else
                parts.Add(std::move(part));
            continue;
        }
        // These steps have exchanged their choices above but add no part to the list.
        if (entry.type == kLayoutStepType || entry.type == 38) continue;
        std::unique_ptr<APartAssistant> part = elementPart ? elementPart(entry, assistant) : nullptr;
        if (!part) part = std::make_unique<APartAssistant>(entry.type, entry.rect);
        // The letter body comes first: the other letter parts read its slot.
        if (entry.type == 21)
            parts.Insert(0, std::move(part));
        else
            parts.Add(std::move(part));
    }
    return true;
}

uint16_t AssistantSteps::StepTable(int partType, uint16_t tableCount) const {
    int index = AsstPageIndexByType(m_pages, partType, 0);
    if (index < 0) return 1;
    uint16_t table = m_pages[index]->ChosenTable();
    // A table outside 1 to 255, such as 0 for no choice, becomes 2 for type 3 and 1 for the
    // others.
    if (table < 1 || table > 255) table = partType == 3 ? 2 : 1;
    if (partType == 3) {
        // The recursion ends after one level, since type 1 doesn't enter this branch. With three
        // tables, a body on 2 moves an equal choice to 3, and a body on 3 wraps it to 1.
        uint16_t body = StepTable(1, tableCount);
        if (table == body) table = body >= tableCount ? 1 : static_cast<uint16_t>(body + 1);
    }
    return table;
}

}  // namespace asst
