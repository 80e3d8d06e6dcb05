// The stored find and start-up macro of a document that was just opened.
#include "document_startup.h"

#include "neighbours.h"
#include "platform/win_user.h"
#include "table_open.h"

namespace docopen {
namespace {

bool ModifierHeld() {
    for (int key : {VK_SHIFT, VK_CONTROL, VK_MENU})
        if (GetKeyState(key) < 0) return true;
    return false;
}

}  // namespace

void DocRunStartupSteps(DocumentRecord* doc) {
    if (!doc) return;
    if (ModifierHeld() && DocUserHasDesignRight(doc)) return;
    app::Neighbour().records->FindRunForView(doc->currentFindNumber, 0, 1, 0);
    const int macro = app::Neighbour().macros->MacStartupIndex(doc);
    if (macro >= 0) app::Neighbour().macros->MacQueueRun(doc, macro, nullptr);
}

}  // namespace docopen
