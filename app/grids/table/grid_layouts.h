// Worksheet and crosstab layouts: a stored table object over the page
// showing a worksheet of the fields or the crosstab's grid.
#pragma once

namespace gridtable {

// Puts the builder in front of the installed design-object services.
void InstallGridLayoutBuilder();

}  // namespace gridtable
