// Summary fields of a view over its found set: the calculated fields whose
// formulas summarise records (sum, count, average, minimum, maximum, the
// deviations, fraction of total) get items in the view's summary maps,
// are accumulated in one walk over the found set's main-table records, and
// are read back per record from the instance of its group. A new found set
// (a find or a sort), a committed edit, an insert or a delete leaves the
// values stale; the next read computes them again.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win_types.h"
#include "summary_map.h"
#include "view_data_state.h"

namespace foundsets {

// Progress phase of the computation.
inline constexpr int kPhaseSummaries = 12;

// The maps of a view's data state, made when it has none.
summaries::SummaryMaps* SumMapsOf(ViewDataState* state);

// The group of the whole found set: one run over every record of the main
// table (every-N kind without a count). Its number, 0 without a state.
uint16_t SumWholeSetGroup(ViewDataState* state);

// Builds the map of `group` with the summary fields shown for it (each a
// calculated field, or a placed instance of one, whose formula summarises
// records). Null for an unknown group, a field that is no summary, or when
// memory runs out.
summaries::SummaryMap* SumMapForFields(ViewDataState* state, uint16_t group, const std::vector<uint32_t>& fieldIds);

// The groups of a layout: each band with a summary kind of the panels that
// show the main table's records (the body and panels under it, not a
// repeating panel's subtree) gives a group, leading or trailing (band flag
// 0x40) by its position: a break on a field (the band's field), every N
// records, or the records of a table (the whole found set for the main
// table, which has no parent in the view's join tree). A leading and a
// trailing band on one break share a group. Each summary field placed in
// one of the bands is an item of its group; every group gets its map.
// The state's former groups and maps go. 0, or 32800 when memory runs out
// (the state is then left without groups).
int SumBuildLayoutGroups(ViewDataState* state, HGLOBAL layout);
// The groups follow the layout the state's view shows: built again when
// that layout is not the one they were taken from (nothing while figures
// are being computed, or for a view without a layout).
void SumFollowViewLayout(ViewDataState* state);

// The layout's bands or placed summaries changed: groups taken from it are
// built again at the next read (nothing for another layout's groups).
void SumForgetLayout(ViewDataState* state, HGLOBAL layout);

// Whether the maps hold a group of runs (any group but the whole set's).
bool SumHasRunGroups(const summaries::SummaryMaps* maps);

// Computes every summary of the state over its found set, unless they are
// current: 0, -999 when the user pressed Stop (no partial values are kept),
// or a status of the walk.
int SumComputeAll(ViewDataState* state);
// The summaries must be computed again before they are read.
void SumInvalidate(ViewDataState* state);
// Whether the summaries are current.
bool SumCurrent(const ViewDataState* state);

// The value of summary field `fieldId` for the record at found-set position
// `ordinal` (1-based) into `out` (`size` bytes): a null-flag byte (0x80 no
// value), then the value. `group` picks the map (0: the first map with the
// field). Computes the summaries first when they are stale. 1 with a value
// or a blank, 0 when the field has no item or the record no group.
int SumValueAt(ViewDataState* state, uint32_t fieldId, uint16_t group, uint32_t ordinal, void* out, int size);
// The same for the record a row of the current view shows.
int SumValueFromMap(uint32_t fieldId, uint16_t group, const Row* row, void* out, int size);
// The value of a summary field of the current view's main table for a
// row: from the map that holds it, else over the whole found set (the
// field joins the whole set's map, made when there is none). 1 with a
// value or a blank, 0 when the view has no found set or the field is no
// summary.
int SumValueForView(uint32_t fieldId, const Row* row, void* out, int size);

// The item of a summary field: its formula, running state and result
// room; false for a field that is no summary.
bool SumFormulaItem(DocumentRecord* doc, uint32_t fieldId, summaries::SummaryItem* item);
// A record's break value for a group as `row` shows it (its bytes kept in
// `room`).
summaries::BreakValue SumRowBreakValue(ViewDataState* state, Row* row, summaries::SummaryGroup* group,
                                       std::vector<uint8_t>* room);

// Gives the maps their formula items back after the data source's
// figures (nothing when they hold none); their values must be computed
// again.
void SumUseFormulaItems(ViewDataState* state);

// Whether a field is a summary field: a calculated field (or a placed
// instance of one) whose formula summarises records.
bool SumIsSummaryField(DocumentRecord* doc, uint32_t fieldId);
// Makes sure a map of the state holds a summary field: one that no map
// holds joins the whole set's map (made when there is none). 1 when a map
// holds it, 0 for a field that is no summary or when memory runs out.
int SumEnsureField(ViewDataState* state, uint32_t fieldId);

// The summary field and group a find condition on `fieldId` reads: a
// placed instance reads the item made for it, else its calculated field in
// the group of the summary band it is placed in, else in any map that holds
// that field (group 0); other fields read themselves in any map.
uint32_t SumConditionTarget(ViewDataState* state, uint32_t fieldId, uint16_t* group);

// Whether the record at `ordinal` starts (trailing false) or ends (trailing
// true) a run of the group; computes stale summaries first.
bool SumIsGroupBoundary(ViewDataState* state, uint16_t group, uint32_t ordinal, bool trailing);

// Browsing a summary part: moves a row of the main table to where the
// part shows next, over the groups of the part that count the main table's
// records: for a group with a trailing placement, the last record of the
// row's run (the first of the next run when the row ends its run and the
// group also leads); for a leading-only group, the first record of the next
// run; with several groups, the earliest of these. Computes stale
// summaries first. 1 moved, 0 when there is no such record (the row
// stays), -999 when the user pressed Stop, or a status of the computation.
int SumGotoGroupStart(ViewDataState* state, Row* row, const void* part);

}  // namespace foundsets
