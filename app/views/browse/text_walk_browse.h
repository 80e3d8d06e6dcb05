// The texts of a view in browse mode for the spelling check and find and
// replace: the field being edited, or the text and memo fields of the
// current record, read and changed through the field objects.
#pragma once

namespace browse {

// Installs the browse walker as the files subsystem's text walker.
void InstallBrowseTextWalk();

}  // namespace browse
