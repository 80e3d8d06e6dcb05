// What the command availability asks about browse mode: the field in edit
// (which commands it takes, whether its field sorts) and the current
// record.
#pragma once

namespace browse {

// Installs the answers behind the commands' query interface.
void InstallBrowseCommandQueries();

}  // namespace browse
