// The tool bar's find combo answered by the current view's document: its
// named finds, the view's current find, and a typed name stored on that
// find. Installed with the find records at start-up.
#pragma once

#include "find_combo.h"

namespace finds {

class FindComboFinds : public app::FindComboSource {
public:
    app::FindComboFill Gather() override;
    int StoreCurrentFind(const char* name) override;
};

// Installs the finds as the combo's source (once per program).
void InstallFindComboSource();

}  // namespace finds
