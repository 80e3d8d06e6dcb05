// Worksheet layouts built from fields: a stored table object over the page
// showing a worksheet of the fields.
#pragma once

namespace gridtable {

// Puts the builder in front of the installed design-object services.
void InstallGridLayoutBuilder();

}  // namespace gridtable
