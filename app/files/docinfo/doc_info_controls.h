// Controls of the document properties dialog (template 32401), shared by
// the dialog and its print.
#pragma once

namespace files::docinfo_controls {

inline constexpr int kName = 10;
// The ids must match the controls of the dialog template.
inline constexpr int kAuthor = 23, kSecondText = 20, kSubject = 4, kCategories = 5;
inline constexpr int kCreatedDate = 15, kCreatedTime = 16, kModifiedDate = 17, kModifiedTime = 18, kSaves = 19;
inline constexpr int kTables = 29, kViews = 30, kMacros = 31;
// Each count belongs to the list three ids below it: tables 29 and 32, views 30 and 33, macros 31
// and 34.
inline constexpr int kTableCount = 32, kViewCount = 33, kMacroCount = 34;
// The field list has no count control, so the print passes 0 for it.
inline constexpr int kFields = 35, kRecipients = 36, kRoutingLabel = 38;
inline constexpr int kPrintButton = 40;
// Labels.
inline constexpr int kNameLabel = 21, kAuthorLabel = 12, kSecondLabel = 45, kSubjectLabel = 13, kCategoriesLabel = 14;
inline constexpr int kCreatedLabel = 24, kModifiedLabel = 26, kSavesLabel = 28;
inline constexpr int kTablesLabel = 6, kViewsLabel = 7, kMacrosLabel = 8, kFieldsLabel = 9;

}  // namespace files::docinfo_controls
