#include "layout_template.h"

#include "resource_tables.h"

namespace asst {

namespace {

// Part types a template may name.
constexpr int kFirstPartType = 1, kLastPartType = 38;

}  // namespace

LayoutTemplateList AsstReadLayoutTemplates(int id, int type) {
    LayoutTemplateList out;
    app::AAssistantRes table(id, type);
    for (table.Rewind(); !table.IsEnd(); table.SeekRecord(1)) {
        LayoutTemplate t;
        t.name = table.GetName();
        t.rect = table.GetRect();
        t.flags = table.GetArrangementCode() | table.GetScreenFitFlag();
        if (t.rect.right == t.rect.left || t.rect.bottom == t.rect.top) continue;
        app::TemplateEntry entry{};
        bool known = true;
        for (int i = 0; known && table.GetEntry(i, entry); ++i) {
            if (entry.partCode == 0) break;
            known = entry.partCode >= kFirstPartType && entry.partCode <= kLastPartType;
            t.entries.push_back(TemplateEntry{entry.partCode, entry.rect, entry.parameter});
        }
        // A template naming an element this program does not know is not offered.
        if (known) out.push_back(std::move(t));
    }
    return out;
}

}  // namespace asst
