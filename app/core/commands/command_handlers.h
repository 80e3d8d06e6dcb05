// Commands that this program cannot run yet: their subsystem (the property
// panel, the bars' switches, the design command switch, the dialogs of the
// document, the chart engine, the script editor, …) is not part of it. The
// availability answer keeps their menu items and buttons greyed, so that no
// item is offered that would do nothing.
#pragma once

#include <cstdint>

namespace app {

// False for a command id whose handler does not exist in this program.
bool CommandHasHandler(uint32_t id);

// False for a command the design surface does not run yet while other
// modes do (a selection of design objects would offer it for nothing).
bool CommandHasDesignHandler(uint32_t id);

// Tests of a command's rows or path ahead of its subsystem install their own
// answer; null restores the program's table.
using CommandHandlerCheck = bool (*)(uint32_t id);
void InstallCommandHandlerCheck(CommandHandlerCheck check);

}  // namespace app
