// Switching a view window to another view of its document, and the Views
// menu's list of the document's views.
#pragma once

#include <string>
#include <vector>

#include "menu_services.h"

struct DocumentRecord;

namespace views {

// The document's views in view-list order as the Views menu lists them: a
// hidden view (kind bit 0x2000) or one the user may not see is marked
// hidden (the menu leaves it out; the others keep their numbers).
std::vector<app::MenuServices::ViewEntry> DocumentViewEntries(DocumentRecord* document);

// Installs the layout activation of the panes and the layout code (the
// current window switches through ViewActivate) and the menus' list of
// views.
void InstallViewSwitching();

}  // namespace views
