/*
 * Maps between panel numbers, part records and tables. Both directions rest on
 * LayoutRepeatingPanel, which counts the root's repeating children afresh on each call, so numbers
 * shift when a repeating child is added or removed before them.
 */
#include "layout/layout_panels.h"

namespace views {

PartRecord* LayoutRepeatingPanel(const LayoutRecord* layout, int index) {
    if (!layout || !layout->root || index < 0) return nullptr;
    int n = 0;
    for (uint16_t i = 0; i < layout->root->childCount && i < kMaxChildPanels; ++i) {
        PartRecord* p = layout->root->children[i];
        // n rises on repeating children alone: with children plain, repeating, repeating, index 1
        // gives the third child, which is panel number 3.
        if (p && (p->kind & kPartKindRepeated) && n++ == index) return p;
    }
    return nullptr;
}

PartRecord* LayoutPanelByNumber(const LayoutRecord* layout, int number) {
    if (!layout) return nullptr;
    if (number == kBodyPanelNumber) return layout->root;
    return LayoutRepeatingPanel(layout, RepeatingPanelIndex(number));
}

int LayoutPanelNumber(const LayoutRecord* layout, const PartRecord* panel) {
    if (!layout || !panel) return 0;
    if (panel == layout->root) return kBodyPanelNumber;
    for (int i = 0; i < kMaxChildPanels; ++i) {
        const PartRecord* p = LayoutRepeatingPanel(layout, i);
        // Repeating panels are counted without gaps, so the first null means there are no more.
        if (!p) break;
        if (p == panel) return RepeatingPanelNumber(i);
    }
    return 0;
}

uint16_t LayoutPanelTable(const LayoutRecord* layout, int number, uint16_t mainTable) {
    const PartRecord* p = LayoutPanelByNumber(layout, number);
    if (!p) return 0;
    if (p == layout->root && mainTable) return mainTable;
    return p->code;
}

int LayoutPanelOfTable(const LayoutRecord* layout, uint16_t table) {
    if (!table) return 0;
    for (int i = 0; i < kMaxChildPanels; ++i) {
        const PartRecord* p = LayoutRepeatingPanel(layout, i);
        if (!p) break;
        if (p->code == table) return RepeatingPanelNumber(i);
    }
    return 0;
}

}  // namespace views
