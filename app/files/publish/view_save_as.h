// The view's Save As command: the current view written as linked HTML
// pages, a rich-text document or plain text under a name the user gives.
#pragma once

#include <string>

#include "html_publish.h"
#include "platform/win_types.h"

namespace publish {

// What a view is saved as.
enum class ViewOutput { kHtml, kRichText, kText };

// The output a typed name asks for by its extension (".htm", ".html",
// ".rtf", ".txt", any case); `chosen` (the dialog's type) for any other,
// whose name then gets that type's extension when it has none.
ViewOutput ViewOutputFor(std::string* name, ViewOutput chosen);

// What the entry at `index` (from 0) of the Save As dialog's type list
// writes and whether the HTML options are offered with it; an index outside
// the list stands for the first entry.
struct ViewSaveType {
    ViewOutput output;
    bool options;
};
ViewSaveType ViewSaveTypeAt(int index);

// The dialog's type list: display text and pattern of each entry, each
// ended by a NUL, the whole ended by an empty string.
std::string ViewSaveTypeFilter();

// Writes the current view to `path` as `output`: HTML through the view's
// publishing with the HTML options of the preferences, rich text and text
// through the rendering of every page. False when nothing was written (the
// reason was shown).
bool ViewSaveAsTo(const std::string& path, ViewOutput output);
// The same with the HTML options given.
bool ViewSaveAsTo(const std::string& path, ViewOutput output, const HtmlOptions& options);

// Asks for the name, the type and the HTML options (ViewSaveAsDialog),
// then writes the view; false when cancelled or failed.
bool ViewSaveAsCommand(HWND frame);

// Makes the frame's command 1037 run ViewSaveAsCommand.
void InstallViewSaveAsCommand();

}  // namespace publish
