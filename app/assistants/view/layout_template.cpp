#include "layout_template.h"

#include "resource_tables.h"

namespace asst {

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
        for (int i = 0; table.GetEntry(i, entry); ++i) {
            if (entry.partCode == 0) break;
            t.entries.push_back(TemplateEntry{entry.partCode, entry.rect, entry.parameter});
        }
        out.push_back(std::move(t));
    }
    return out;
}

}  // namespace asst
