// The value conversions the dialog kit's interface offers under its own
// names: the expression library's functions themselves, so that dialogs
// and formulas convert dates, times and numbers in one way.
#pragma once

#include "vlmrexpr.h"

inline constexpr auto* FmtDateSerial = &toDate;
inline constexpr auto* FmtTimeValue = &toTime;
inline constexpr auto* FmtSerialToDate = &convDate;
inline constexpr auto* FmtSplitTime = &convTime;
inline constexpr auto* FmtIsFalseText = &atobool;
inline constexpr auto* FmtNumberToText = &doubletoa;
inline constexpr auto* FmtParseDate = &atodate;
inline constexpr auto* FmtDateToText = &datetoa;
inline constexpr auto* FmtParseTime = &atotime;
inline constexpr auto* FmtTimeToText = &timetoa;
inline constexpr auto* FmtConvertValue = &ConvertVal;
