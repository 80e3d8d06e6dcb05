// The two small dialogs of the layout canvas: the band dialog, which says
// when a band of a report-like layout breaks, where it stands and which
// heading it is, and the panel dialog, which defines a new panel of records
// (its table, fields, rows, sort order, fill colour) before the canvas
// makes it.
#pragma once

#include <cstdint>

#include "model/view_records.h"
#include "platform/win_types.h"

struct ExpressionList;

namespace pbx {

// The break value of a band that breaks on no field yet.
inline constexpr uint32_t kBandNoBreakField = 0xAAAAAAAA;

// The band dialog (template 32732) on `band`: the table first shown is the
// table of its break field when it breaks on a field of a table 1 to 255,
// else `mainTable`. 1 after OK (a table break's value then names
// `mainTable`), 0 after Cancel or when the dialog cannot be shown.
int BandDlgRun(views::BandEntry* band, uint16_t mainTable);
// The design surface's band dialog (views::InstallBandDialog): the band
// dialog over the current view's main table.
bool BandDlgRunForCurrentView(views::BandEntry* band);

// The definition of a new panel the panel dialog hands back, followed in
// its block by `fieldCount` 32-bit field ids. Fields past these belong to
// the canvas and stay zero.
struct PanelRecord {
    uint32_t colour = 0;          // Propbox colour, kPanelNoFill for none
    uint16_t mainTable = 0;       // the layout's main table, 0 none
    uint16_t flags = 0;           // kPanelOf*; kPanelNoPictures read only
    uint16_t options = 0;         // kPanelOpt*
    uint16_t table = 0;
    uint16_t rows = 0;
    uint16_t fieldCount = 0;
    ExpressionList* sortList = nullptr;  // owned while the dialog runs
};
inline constexpr uint32_t kPanelNoFill = 0xFFFFFF;
inline constexpr uint16_t kPanelOfForm = 0x10;
inline constexpr uint16_t kPanelOfReport = 0x20;
inline constexpr uint16_t kPanelNoPictures = 0x100;
inline constexpr uint16_t kPanelOptNoOption = 0x400;  // check box 315 off
inline constexpr uint16_t kPanelOptFilled = 0x1000;
inline constexpr int kPanelMaxFields = 512;
inline constexpr uint16_t kPanelFormRows = 5;

// The panel dialog for a layout of kind bits `layoutKind` (0x10 form, 0x20
// report) over `table`: the handle of a moveable block holding the
// PanelRecord and its field ids after OK (the caller frees it and the
// record's sort list), 0 after Cancel or when memory runs out, -3 for
// another kind (after message 33258).
INT_PTR PanelDlgRun(uint16_t layoutKind, uint16_t table);
// The record the panel dialog running now edits, else null.
PanelRecord* PanelDlgCurrentRecord();

}  // namespace pbx
