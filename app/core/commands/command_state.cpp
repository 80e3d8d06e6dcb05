// The current state of the command tables: the active child's view made
// current and the values its tests read.
#include "command_state.h"

#include "command_enabling.h"
#include "command_queries.h"
#include "document_records.h"
#include "neighbours.h"
#include "view_context.h"

namespace app {

// Builds a by-value snapshot of the active child's view state for the command tests.
// MakeCommandContext fills it stage by stage and returns early with defaults, so each test here
// checks its pointer before the flags. InPlace also asks the live query services.
bool CommandContext::DocFlag(uint32_t bits) const { return document && (document->flags & bits); }
bool CommandContext::InPlace() const { return Embedded() && CmdQueries().OleIsInPlace(document); }
bool CommandContext::DesignWritable() const { return document && (!(document->flags & 0x0200) || Embedded()); }

CommandContext MakeCommandContext() {
    CommandContext c;
    HWND child = ActiveDocumentChild();
    ViewsServices* views = Neighbour().views;
    if (!child) return c;
    HWND pane = WndFindViewPane(child);
    // The pane is asked before the child; without window state, the current view is left as it
    // was.
    if (!views->ViewGetWindowState(pane ? pane : child)) return c;
    ViewMakeCurrent(child);
    const CurrentViewContext& current = CurrentView();
    c.view = true;
    c.instance = current.view;
    c.layout = current.layout;
    c.document = current.document;
    if (c.instance) c.options = views->ViewOptionWord(c.instance);
    // Mode and kind stay 0 unless both records exist.
    if (c.Records()) {
        c.mode = views->ViewModeWord(c.instance);
        c.kind = views->LayoutKindWord(c.layout);
    }
    return c;
}

}  // namespace app
