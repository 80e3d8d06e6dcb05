/*
 * Holds the report's settings and turns them, with the list of parts, into a new report layout.
 * BuildView asks for the main table, creates the layout, sets its second table, body flags and
 * columns, and then hands it over for the parts to be placed. The detail table comes from the
 * document, the detail list or the hint. Fields that the grouping places are taken off the body
 * beforehand.
 */
#include "report_assistant.h"

#include <vector>

#include "app_services.h"
#include "design/parts.h"
#include "form_assistant.h"
#include "layout/layouts.h"
#include "model/view_records.h"
#include "part_placement.h"
#include "platform/win_memory.h"
#include "view_context.h"

namespace asst {

namespace {

// The document's counter that numbers new reports' default names.
constexpr int kReportNameCounter = 1;
// Kind bit of a report layout.
constexpr uint32_t kReportKindBit = 0x20;
// Body flags: the body flag switch off, and the fields placed as columns.
constexpr uint32_t kBodySwitchOff = 0x400;
constexpr uint32_t kBodyColumnar = 0x4000;
constexpr int kGroupPart = 9;

bool ValidTable(int table) { return table >= 1 && table <= 255; }

}  // namespace

AReportAssistant::AReportAssistant(DocumentRecord* doc) : AAssistant(doc) {
    char name[views::kLayoutNameSize] = {};
    DocumentRecord* target = doc ? doc : app::CurrentView().document;
    // Without a default name m_name stays as the base class left it.
    if (views::LayoutMakeDefaultName(target, views::kKindReport, name, nullptr)) m_name = name;
}

// Inside a constructor the virtual call reaches this class's Assign, so the report's own settings
// are copied as well.
AReportAssistant::AReportAssistant(const AReportAssistant& other) : AAssistant(other) { Assign(other); }

void AReportAssistant::Assign(const AAssistant& other) {
    AAssistant::Assign(other);
    const auto* report = dynamic_cast<const AReportAssistant*>(&other);
    // Another kind of assistant passes on only the base settings. A self-assignment stops here,
    // before the list would be copied onto itself.
    if (!report || report == this) return;
    m_vertical = report->m_vertical;
    m_bodySwitch = report->m_bodySwitch;
    m_placementOption = report->m_placementOption;
    m_fallbackDetail = report->m_fallbackDetail;
    m_detailHint = report->m_detailHint;
    m_detailTables.Copy(report->m_detailTables);
    m_columns = report->m_columns;
}

int AReportAssistant::GetDetailTable() const {
    DocumentRecord* doc = Document() ? Document() : app::CurrentView().document;
    if (doc && doc->tableCount == 1) return 1;
    if (m_detailTables.GetSize() > 0) {
        // The last valid entry wins: {3, 2} gives 2 and {3, 0} gives 3. Once the list has entries
        // the hint is no longer looked at.
        for (int i = m_detailTables.GetSize() - 1; i >= 0; --i)
            if (ValidTable(m_detailTables.GetAt(i))) return m_detailTables.GetAt(i);
        return m_fallbackDetail;
    }
    return ValidTable(m_detailHint) ? m_detailHint : m_fallbackDetail;
}

int AReportAssistant::AddAlternateTablesOf(const CDWordArray& fieldIds) {
    for (int i = 0; i < fieldIds.GetSize(); ++i) {
        const auto field = static_cast<uint32_t>(fieldIds.GetAt(i));
        // The table number sits above the low 16 bits, so the range admits tables 1 to 255:
        // 0x00030001 is table 3, while 0x0000FFFF (table 0) and 0x01000001 (table 256) are
        // skipped.
        if (field < 0x10000 || field > 0xFFFFFF) continue;
        const auto table = static_cast<WORD>(field >> 16);
        bool listed = false;
        for (int t = 0; t < m_detailTables.GetSize() && !listed; ++t) listed = m_detailTables.GetAt(t) == table;
        if (!listed) m_detailTables.Add(table);
    }
    return 1;
}

void AsstLeaveGroupFieldsToGrouping(APartAssistantList& parts) {
    APartAssistant* grouping = AsstFindPartById(parts, kGroupPart, 0);
    ABodyPartAssistant* body = nullptr;
    for (int type : {1, 28, 30})
        if (!body) body = dynamic_cast<ABodyPartAssistant*>(AsstFindPartById(parts, type, 0));
    if (!grouping || !body) return;
    std::vector<uint32_t> fields(64);
    const int count = grouping->GetFieldIds(fields.data(), static_cast<int>(fields.size()));
    for (int i = 0; i < count; ++i) body->RemoveField(fields[static_cast<size_t>(i)]);
}

HGLOBAL AReportAssistant::BuildView() {
    DocumentRecord* doc = Document() ? Document() : app::CurrentView().document;
    // Asked before the layout is made: a cancelled question builds nothing.
    const uint16_t mainTable = ChooseMainTable(1);
    if (TableDialogCancelled()) return nullptr;
    HGLOBAL handle = views::LayoutCreate(doc, views::kKindReport, nullptr);
    if (!handle) return nullptr;
    auto* layout = static_cast<views::LayoutRecord*>(::GlobalLock(handle));
    if (!layout) return nullptr;
    const int detail = GetDetailTable();
    // A second table is another table than the main one, or the only one.
    const bool oneTable = doc && doc->tableCount == 1;
    // In a document of several tables, main table 1 with detail 2 stores 2, and detail 1 stores 0.
    layout->secondTable = ValidTable(detail) && (oneTable || detail != mainTable) ? static_cast<uint16_t>(detail) : 0;
    if (views::PartRecord* body = layout->root) {
        body->kind = 0;
        if (m_bodySwitch == 0) body->kind |= kBodySwitchOff;
        if (m_placementOption) body->kind |= kBodyColumnar;
        body->rect.bottom = body->rect.top;
    }
    // The layout counts the columns beyond the first: 3 stores 2, and 1 or less stores 0.
    views::LayoutSetColumns(layout, static_cast<uint16_t>(m_columns > 1 ? m_columns - 1 : 0));
    ::GlobalUnlock(handle);
    // Must come before the placing, or a break field also listed in the body would appear twice.
    // It changes this assistant's own parts, so the fields stay removed after the build.
    AsstLeaveGroupFieldsToGrouping(Parts());
    return PlacePartsOnNewLayout(handle, mainTable, kReportKindBit, GetScreenFit() != 0, AsstWorkingAreaInLayoutUnits(),
                                 kReportNameCounter);
}

}  // namespace asst
