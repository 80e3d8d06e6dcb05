// The chart type the user prefers and where the chart dialogs start: the
// chart engine's "Default Type" setting looked up in the language bundle's
// tables of type names, first layouts and first styles.
#pragma once

#include <string>

namespace asst {

inline constexpr const char* kChartRegKey = "Software\\Quarn\\Components\\Chart\\2.1";
inline constexpr const char* kChartRegDefaultType = "Default Type";
// RCDATA tables: the type names (a zero-ended name, then the type index
// and a spare byte), the first layout and the first style of each type
// index (16-bit words, 255 for none).
inline constexpr int kChartTypeNamesId = 27003, kChartTypeLayoutsId = 27002, kChartTypeStylesId = 27001;
// Preferences that remember the chart dialog's last layout and style.
inline constexpr int kPrefChartLayout = 10207, kPrefChartStyle = 10206;

// The type index of the name `setting` in the type-name table; -1 when no
// name matches exactly or the table is missing.
int AsstChartTypeIndexOf(const std::string& setting);
// The type index of the chart engine's "Default Type" setting; -1 without
// one.
int AsstDefaultChartType();

// Where the chart assistant starts.
struct ChartDialogStart {
    int layout;
    int style;
};
ChartDialogStart AsstChartDialogStart();

// The chart-data dialog's layout for a chart of `chartType`: 1 for bars, 2
// for lines, 3 for pies and areas, 0 for the rest.
int AsstChartDataLayoutOf(int chartType);

}  // namespace asst
