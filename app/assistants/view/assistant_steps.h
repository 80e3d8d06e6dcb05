// The steps of an assistant dialog: one page per element of the chosen
// layout template that has a step, the tabs that name them, and moving
// between them. The dialog window shows what this model holds.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/win_types.h"
#include "view_assistant.h"

namespace asst {

// Part type of the layout step, always the first page.
inline constexpr int kLayoutStepType = 36;

// The dialog template of the step page for a part type; 0 when elements of
// that type have no step of their own.
unsigned StepPageTemplate(int partType);

// One step page. Concrete pages add their controls and choices.
class AStepPage {
public:
    explicit AStepPage(int partType) : m_partType(partType) {}
    virtual ~AStepPage() = default;
    // Whether the step has what OK needs.
    virtual bool IsComplete() const { return true; }
    // Loads the page from the assistant or saves its choices into it; false
    // refuses OK.
    virtual bool Exchange(bool save, AAssistant& assistant) {
        (void)save;
        (void)assistant;
        return true;
    }
    // The table the step's lists have chosen (its chosen fields, else its
    // field list, else its table list); 0 for none.
    virtual uint16_t ChosenTable() const { return 0; }
    // The part assistant of this step's element; null for none.
    virtual std::unique_ptr<APartAssistant> BuildPart(AAssistant& assistant, const RECT& rect) {
        (void)assistant;
        (void)rect;
        return nullptr;
    }
    // The page's window in the dialog; null for a page without one.
    virtual HWND PageWindow() const { return nullptr; }
    int PartType() const { return m_partType; }
    void SetPartType(int type) { m_partType = type; }
    RECT rect{};
    bool inUse = false;
    bool shown = false;

private:
    int m_partType;
};

using StepPageList = std::vector<std::unique_ptr<AStepPage>>;

// Index of the page of `partType`, searching cyclically from `start`; the
// body types 1 and 28 match each other. -1 when none matches.
int AsstPageIndexByType(const StepPageList& pages, int partType, int start);

// One element of a layout template; a type of 0 ends the list.
struct TemplateEntry {
    int type;
    RECT rect;
    // Target area of a title, date, time or page number; proportion flag of
    // a rectangle.
    int parameter = 0;
};

struct StepTab {
    int partType;  // the step name is string 35999 + this
    int number;    // shown step number, from 1
};

struct StepButtons {
    bool back;
    bool next;
    bool ok;
};

// Makes the part assistant of an element without a step (titles, dates,
// shapes…); null to use a plain part.
using ElementPartMaker = std::function<std::unique_ptr<APartAssistant>(const TemplateEntry& entry, AAssistant&)>;

class AssistantSteps {
public:
    // Makes the page of a part type; null for types without a step.
    using PageMaker = std::function<std::unique_ptr<AStepPage>(int partType)>;
    // `tabsOneByOne`: only reached steps get a tab.
    AssistantSteps(PageMaker maker, bool tabsOneByOne);

    // Puts the pages of `entries` in use, in order, at the front of the
    // list; pages of steps the new template shares with the old are kept,
    // others stay in the list unused and hidden.
    void Rebuild(const std::vector<TemplateEntry>& entries);
    void Next();
    void Back();
    void ChooseTab(int index);
    StepButtons Buttons() const;
    // Runs every step's exchange for `entries`; when saving, the
    // assistant's part list is made anew from the elements. False when a
    // step refused.
    // The table the step of `partType` has chosen; a repeating panel never
    // takes the body's table.
    uint16_t StepTable(int partType, uint16_t tableCount) const;
    bool Exchange(bool save, AAssistant& assistant, const std::vector<TemplateEntry>& entries,
                  const ElementPartMaker& elementPart) const;

    int CurrentStep() const { return m_current; }
    AStepPage* CurrentPage() const;
    const StepPageList& Pages() const { return m_pages; }
    const std::vector<StepTab>& Tabs() const { return m_tabs; }
    int SelectedTab() const { return m_selectedTab; }
    int UsedCount() const;

private:
    void MoveTo(int step);
    void UpdateTabs();

    PageMaker m_maker;
    StepPageList m_pages;
    std::vector<StepTab> m_tabs;
    int m_current = 0;
    int m_lastListed;
    int m_selectedTab = -1;
};

}  // namespace asst
