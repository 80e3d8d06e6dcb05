// Bands and summary fields of a report in design: a new band through the
// band dialog, a leading or trailing band that breaks on the selected field
// (or summarises the whole found set), and summary fields placed under the
// selected columns in the bands of the body.
#pragma once

#include <cstdint>

#include "model/view_records.h"
#include "platform/win_types.h"

struct DocumentRecord;

namespace views {

// Average, count, total, minimum, maximum, standard deviation and the two
// further functions of the formula language's summary row.
inline constexpr UINT kCmdSummaryFirst = 4425, kCmdSummaryLast = 4432;
inline constexpr UINT kCmdLeadingSummaryBand = 4433, kCmdTrailingSummaryBand = 4434;
// Band flags of the bands the commands add.
inline constexpr uint16_t kBandFlagsLeadingSummary = kBandTop;
inline constexpr uint16_t kBandFlagsTrailingSummary = kBandBottom | kBandMadeTrailing;
inline constexpr uint16_t kBandFlagsNewBand = kBandBottom | kBandMadeTrailing | kBandGrandSummary;
// A band's height beyond its line of text, twips.
inline constexpr int32_t kBandTextPadding = 160;

// Finds or makes the calculated field that summarises `field` with the
// summary function of `command`; 0 when none can be made. The program
// installs the document's calculated-field maker; without one no summary
// field is placed.
using SummaryFieldMaker = uint32_t (*)(DocumentRecord* doc, int command, uint32_t field);
void InstallSummaryFieldMaker(SummaryFieldMaker maker);
// The installed maker's field for `command` over `field`; 0 without one.
uint32_t MakeSummaryField(DocumentRecord* doc, int command, uint32_t field);

// The field a summary placed in a band of the layout shows: the placed
// instance of the calculated field for that layout and band, which the
// summaries of the band's group are counted for. Other fields stay.
uint32_t SummaryFieldInBand(DocumentRecord* doc, HGLOBAL layout, uint32_t field, uint16_t band);

// Leading (4433) or trailing (4434) summary band added to the body panel,
// one line of text high, styled like the body: it breaks on the field of
// the one selected object bound to a field, else summarises the whole set.
// The new band's code, 0 when none was added (another command, the panel
// full).
uint16_t LayoutAddSummaryBand(LayoutRecord* layout, UINT command);
// A new band of the body panel (Layout > Add Band, 4506): a trailing
// grand-summary band at the bottom, no lines or fill, first edited in the
// band dialog unless `noDialog`. A horizontal band is one line high; a
// vertical one takes the panel's width when the panel has no height, else
// eight average characters, but no more than the width the other vertical
// bands leave (when that is 3200 units or less, the first vertical band
// gives up half the difference first). Through the dialog the band becomes
// the active part. Its code; 0 when the dialog was refused, none is
// installed, or the panel is full.
inline constexpr UINT kCmdAddBand = 4506;
uint16_t LayoutAddBandWithDialog(LayoutRecord* layout, bool noDialog);
// The band dialog: edits the new band's kind and options; false when the
// user cancels.
using BandDialogRunner = bool (*)(BandEntry* band);
void InstallBandDialog(BandDialogRunner runner);

// Summary fields (4425-4432) of the selected columns of a report: for each
// selected body object bound to a field, the summary field of the command
// over it is placed under the column in every horizontal band of the body
// (a trailing grand-summary band is added first when the body has none),
// as wide as the column, below the band's lowest object under it, the band
// grown to hold it. The new objects are selected, column members, and Undo
// removes them. The number of objects placed.
int DesignAddSummaryFields(LayoutRecord* layout, UINT command);

// What the availability of the commands asks: every selected body object
// is bound to a field that can be summarised (not a picture, not itself a
// summary of summaries), at least one; exactly one selected body object is
// bound to a sortable field that is no summary.
bool SelectionSummarisable(LayoutRecord* layout);
bool SelectionBreakable(LayoutRecord* layout);

}  // namespace views
