// The macros as the rest of the program reaches them: the macro services
// of the neighbour interfaces (queue, runs, start-up macro, the list for
// the menus, references) and the message filter that drains the queue.
#pragma once

namespace macros {

// Installs the section owners, the services and the loop layer; once, at
// start-up.
void InstallMacros();

}  // namespace macros
