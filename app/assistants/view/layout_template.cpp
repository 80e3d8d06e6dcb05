#include "layout_template.h"

#include "app_state.h"
#include "platform/win_resources.h"
#include "resource_tables.h"

namespace asst {

namespace {

// Part types a template may name.
constexpr int kFirstPartType = 1, kLastPartType = 38;

}  // namespace

namespace {

// The current record of `table` as a template; false when the record is
// not offered (no width or height, or an element this program does not
// know).
bool ReadTemplate(const app::AAssistantRes& table, LayoutTemplate& t) {
    t.name = table.GetName();
    t.rect = table.GetRect();
    t.flags = table.GetArrangementCode() | table.GetScreenFitFlag();
    if (t.rect.right == t.rect.left || t.rect.bottom == t.rect.top) return false;
    app::TemplateEntry entry{};
    for (int i = 0; table.GetEntry(i, entry); ++i) {
        if (entry.partCode == 0) break;
        if (entry.partCode < kFirstPartType || entry.partCode > kLastPartType) return false;
        t.entries.push_back(TemplateEntry{entry.partCode, entry.rect, entry.parameter});
    }
    return true;
}

}  // namespace

LayoutTemplateList AsstReadLayoutTemplates(int id, int type) {
    LayoutTemplateList out;
    app::AAssistantRes table(id, type);
    for (table.Rewind(); !table.IsEnd(); table.SeekRecord(1)) {
        LayoutTemplate t;
        if (ReadTemplate(table, t)) out.push_back(std::move(t));
    }
    return out;
}

LayoutTemplateList AsstReadReportTemplates(bool documentHasJoins) {
    LayoutTemplateList out;
    app::AReportAssistantRes table;
    for (table.Rewind(); !table.IsEnd(); table.SeekRecord(1)) {
        if (table.NeedsJoins() && !documentHasJoins) continue;
        LayoutTemplate t;
        t.columnar = table.GetPlacementOption();
        if (ReadTemplate(table, t)) out.push_back(std::move(t));
    }
    return out;
}

StyleTemplateList AsstReadStyleTemplates(int id) {
    StyleTemplateList out;
    // The table reader insists on its resource.
    if (!::FindResourceA(app::App().resources, MAKEINTRESOURCE(id), MAKEINTRESOURCE(app::kStyleTablesType))) return out;
    app::AStyleTableRes table(id);
    for (table.Rewind(); !table.IsEnd(); table.SeekRecord(1)) {
        StyleTemplate style;
        style.name = table.GetName();
        for (int k = 0; k < app::AStyleTableRes::kStyleWords; ++k)
            style.words.words[static_cast<size_t>(k)] = table.GetStyleWord(k);
        out.push_back(std::move(style));
    }
    return out;
}

LayoutTemplateList AsstReadChartTemplates(int id) {
    LayoutTemplateList out;
    app::AChartAssistantRes table(id);
    for (table.Rewind(); !table.IsEnd(); table.SeekRecord(1)) {
        LayoutTemplate t;
        if (!ReadTemplate(table, t)) continue;
        // The words that other tables hold flags in are chart types here.
        t.flags = kTemplateScreenFit;
        t.chartTypes[0] = table.FirstStyleChartType();
        t.chartTypes[1] = table.OtherStylesChartType();
        out.push_back(std::move(t));
    }
    return out;
}

LayoutTemplateList AsstReadLetterTemplates() {
    constexpr int kLetterLayoutType = 2;
    LayoutTemplateList out;
    app::ALetterAssistantRes table;
    for (table.Rewind(); !table.IsEnd(); table.SeekRecord(1)) {
        LayoutTemplate t;
        if (!ReadTemplate(table, t)) continue;
        // Letter records have no flags word to read them from.
        t.flags = kLetterLayoutType;
        out.push_back(std::move(t));
    }
    return out;
}

}  // namespace asst
