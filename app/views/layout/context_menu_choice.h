// Which context menu fits the current view and selection: the facts the
// choice reads, the choice itself over them, and the facts of the live view.
#pragma once

#include <cstdint>

namespace views {

struct ContextMenuFacts {
    bool view = false;            // a current view with a layout
    uint16_t kind = 0;            // the layout's kind word
    bool design = false;
    int selected = 0;             // selected objects of the current page
    bool singleChart = false;     // exactly one selected object and it is a chart
    int chartType = 0;            // the chart engine's type of that chart (0: no engine chart)
    bool selectionInBody = false; // some selected object lies in the body
    bool currentAnswers5538 = false;
    bool activePart = false;      // the layout has parts and an active one
    bool activePartFlag10 = false;
    uint32_t activePartValue = 0; // the part's word after its line width
    bool dataPictPlus = false;    // data mode, the current object is a picture-plus object
};

// The menu resource id of the context menu for these facts (26418-26448).
uint16_t MenuIdForContext(const ContextMenuFacts& facts);

// The facts of the current view (CurrentView) as they stand.
ContextMenuFacts ContextFactsOfCurrentView();

}  // namespace views
