/*
 * Implements what the view assistants share, from gathering choices to filling the new layout.
 * AddTablesOf collects the tables of the chosen fields, ChooseMainTable settles on one of them or
 * asks through the queries object, and PlacePartsOnNewLayout uses that table and the computed
 * scale to let the parts place their objects. A cancelled question leaves a flag behind and yields
 * table 0. The mode rule is a separate function of plain values and touches no assistant.
 */
#include "view_assistant.h"

#include <algorithm>
#include <cstddef>

#include "app_services.h"
#include "design/parts.h"
#include "layout/current_layout.h"
#include "layout/layouts.h"
#include "model/view_records.h"
#include "platform/win_memory.h"
#include "view_context.h"

namespace asst {

namespace {

// Shuts out both 0 and the marker 0xFFFF, so an unset choice fails this test without a check of
// its own.
bool IsTableId(uint32_t table) { return table >= 1 && table <= 255; }

int32_t NonZero(int32_t scale) { return scale == 0 ? 1 : scale; }

}  // namespace

// The clones are complete before the old parts are released, so an exception while cloning leaves
// the list as it was.
void APartAssistantList::CloneFrom(const APartAssistantList& other) {
    std::vector<std::unique_ptr<APartAssistant>> copies;
    copies.reserve(other.m_parts.size());
    for (const auto& part : other.m_parts) copies.push_back(part->Clone());
    m_parts = std::move(copies);
}

void APartAssistantList::Insert(int index, std::unique_ptr<APartAssistant> part) {
    if (!part) return;
    size_t at = static_cast<size_t>(std::clamp(index, 0, GetCount()));
    m_parts.insert(m_parts.begin() + static_cast<std::ptrdiff_t>(at), std::move(part));
}

// With four parts and start 2 the order is 2, 3, 0, 1. A start outside the list counts as 0.
int AsstPartIndexById(const APartAssistantList& parts, int partType, int start) {
    int count = parts.GetCount();
    if (count == 0) return -1;
    if (start < 0 || start >= count) start = 0;
    for (int n = 0; n < count; ++n) {
        int i = (start + n) % count;
        if (parts.GetAt(i)->PartType() == partType) return i;
    }
    return -1;
}

IMPLEMENT_DYNAMIC(AAssistant, CObject)

AAssistant::AAssistant(DocumentRecord* doc) : m_document(doc) {}

// Inside a constructor the virtual call runs this class's Assign, so a derived class must copy its
// own fields itself. The copy starts without a queries object and with the cancelled flag clear.
AAssistant::AAssistant(const AAssistant& other) : CObject(), m_document(other.m_document) {
    Assign(other);
}

AAssistant::~AAssistant() = default;

void AAssistant::Assign(const AAssistant& other) {
    if (&other == this) return;
    // The letter index, style index and screen-fit flag belong to one run's
    // steps and are not carried over.
    m_name = other.m_name;
    m_menuName = other.m_menuName;
    m_rect = other.m_rect;
    m_parts.CloneFrom(other.m_parts);
    m_layout = other.m_layout;
    // Only the handle and pointer are copied: both assistants then refer to the same layout
    // memory.
    m_layoutHandle = other.m_layoutHandle;
    m_document = other.m_document;
    m_tableChoice = other.m_tableChoice;
    m_tables.Copy(other.m_tables);
}

void AAssistant::AddTablesOf(const CDWordArray& fieldIds) {
    for (int i = 0; i < fieldIds.GetSize(); ++i) {
        uint32_t table = static_cast<uint32_t>(fieldIds.GetAt(i)) >> 16;
        if (!IsTableId(table)) continue;
        bool listed = false;
        for (int t = 0; t < m_tables.GetSize() && !listed; ++t) listed = m_tables.GetAt(t) == table;
        if (!listed) m_tables.Add(static_cast<WORD>(table));
    }
}

// Uses m_queries unchecked; ChooseMainTable calls it only when that is set.
uint16_t AAssistant::AskTable(uint16_t preselected, const CWordArray& offered) {
    uint16_t chosen = 0;
    if (!m_queries->AskTable(m_document, preselected, offered, &chosen)) {
        // Cancelling the table question cancels the whole run; its result is
        // no table id.
        m_tableDialogCancelled = true;
        return 0;
    }
    SetTableChoice(chosen);
    return chosen;
}

// The first rule that fits wins: a one-table document, a single listed table, a question among the
// listed tables, the stored choice, then the current layout's table. With ask set, listed tables
// lead to the question even if a choice is stored; without them a valid stored choice prevents it.
uint16_t AAssistant::ChooseMainTable(int ask) {
    if (m_queries && m_queries->TableCount(m_document) == 1) return 1;
    if (m_tables.GetSize() == 1 && IsTableId(m_tables.GetAt(0))) return m_tables.GetAt(0);
    if (ask && m_tables.GetSize() > 0 && m_queries) return AskTable(m_tables.GetAt(0), m_tables);
    uint16_t choice = static_cast<uint16_t>(m_tableChoice);
    if (IsTableId(choice)) return choice;
    uint16_t layoutMain = m_queries ? m_queries->CurrentLayoutMainTable() : 0;
    if (layoutMain == 0) layoutMain = 1;
    if (ask && m_queries) {
        CWordArray all;
        uint16_t count = m_queries->TableCount(m_document);
        for (uint16_t t = 1; t <= count && t <= 255; ++t) all.Add(t);
        return AskTable(layoutMain, all);
    }
    return layoutMain;
}

// Integer division rounds the factors down: a page 1300 wide and a template 600 wide give 2, not
// 2.17.
ScaleFactors AsstComputeScale(const RECT& page, const RECT& assistantRect, bool screenFit, const RECT& workArea) {
    int32_t pageWidth = page.right - page.left;
    int32_t pageHeight = page.bottom - page.top;
    if (screenFit) {
        pageWidth = std::min<int32_t>(pageWidth, workArea.right - workArea.left);
        pageHeight = std::min<int32_t>(pageHeight, workArea.bottom - workArea.top);
    }
    int32_t width = assistantRect.right - assistantRect.left;
    int32_t height = assistantRect.bottom - assistantRect.top;
    // A template without width or height is never offered; should one get
    // here it is placed unscaled rather than dividing by zero.
    ScaleFactors scale{1, 1};
    if (width != 0) scale.x = NonZero(pageWidth / width);
    if (height != 0) scale.y = NonZero(pageHeight / height);
    return scale;
}

ModeAfterBuild AsstModeAfterBuild(int kind, int rememberedMode, bool optionBitBefore, bool designAfterDataPref) {
    // Kinds are compared whole because their bits overlap: 272 contains the form's 16, and the
    // chart's 16416 contains the report's 32.
    if (kind == kKindFormLetter) return {false, optionBitBefore, rememberedMode};
    bool reportFromData = kind == kKindReport && rememberedMode == 2 && designAfterDataPref;
    if (reportFromData || kind == kKindChart) return {true, false, 1};
    int mode = rememberedMode;
    if ((kind & kKindGridBit) && (mode & 0x40)) mode &= ~0x40;
    return {true, optionBitBefore, mode};
}

HGLOBAL AAssistant::PlacePartsOnNewLayout(HGLOBAL handle, uint16_t mainTable, uint32_t kindBits, bool screenFit,
                                          const RECT& workArea, int nameCounter) {
    views::LayoutSetName(handle, m_name.c_str());
    auto* layout = static_cast<views::LayoutRecord*>(::GlobalLock(handle));
    // A failed lock returns before the assistant's layout members or the name counter change.
    if (!layout) return nullptr;
    m_layout = layout;
    m_layoutHandle = handle;
    if (layout->root) layout->root->code = mainTable;
    layout->pageCount = 1;
    layout->kind |= kindBits;
    const RECT page{layout->page.left, layout->page.top, layout->page.right, layout->page.bottom};
    const ScaleFactors scale = AsstComputeScale(page, m_rect, screenFit, workArea);
    {
        // The inner block ends the current-layout object before the memory is unlocked. Parts run
        // in list order, since an earlier part may move a later one, and the recalculation follows
        // once all have placed their objects.
        views::CurrentLayout current(handle, layout);
        for (int i = 0; i < Parts().GetCount(); ++i) Parts().GetAt(i)->PlaceObjects(scale.x, scale.y);
        views::LayoutRecalcParts(layout, views::kViewModeDesign);
    }
    ::GlobalUnlock(handle);
    DocumentRecord* doc = Document() ? Document() : app::CurrentView().document;
    // The next view of the kind's default name counts on from this one.
    if (doc) ++doc->viewKindCounters[nameCounter];
    app::PropboxSyncSelection(1);
    return handle;
}

}  // namespace asst
