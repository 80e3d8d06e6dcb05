// The import of a host report form that the query-host driver fetched: the
// form file read and converted into the current document, its report or
// crosstab view built and shown in design mode, and the file deleted once
// the view stands.
#pragma once

#include <string>

#include "document_records.h"
#include "expr_types.h"
#include "view_objects.h"

namespace kldimport {

// Message shown when a form cannot be made into a view (the form's path).
inline constexpr int kMsgFormNotImported = 33623;

// 0 when the view was built (the file is then deleted), 1 when anything
// failed: the file is kept and the failure shown.
int ImportKldForm(const std::string& path, DocumentRecord* doc, const ExpressionSettingsRecord* settings,
                  views::ViewInstance* view);

// The import in the program: into the current view's document, the built
// view attached to the current view and switched to design mode; 0 when
// the view stands (the file is then deleted), 1 when anything failed (the
// file is kept and the failure shown).
int ImportKldFormIntoCurrentView(const char* path, const ExpressionSettingsRecord* settings);

}  // namespace kldimport
