// Default menu services and the function-key lookup of macros.
#include "menu_services.h"

#include "flow_menu.h"
#include "neighbours.h"
#include "view_context.h"

namespace app {
namespace {
MenuServices* installed = nullptr;
}

bool MenuServices::RecorderRecording() { return Neighbour().macros->MacRecorderIsRecording(); }
int MenuServices::ContextMenuResourceId() { return Neighbour().objects->ContextMenuResourceId(); }
// Asks for entries 0, 1, 2 and so on until the macros subsystem has no more. Hidden macros are
// kept and only marked, so a position in the result is also the macro's index in the document. A
// null document gives an empty list.
std::vector<MenuServices::MacroEntry> MenuServices::DocumentMacros(DocumentRecord* document) {
    constexpr uint16_t kNotInMenu = 0x400;
    std::vector<MacroEntry> entries;
    MacroEntry entry;
    int functionKey = 0;
    uint16_t flags = 0;
    while (document && Neighbour().macros->MacListEntry(document, static_cast<int>(entries.size()), &entry.name,
                                                        &functionKey, &flags)) {
        entry.functionKey = functionKey;
        entry.hidden = (flags & kNotInMenu) != 0;
        entries.push_back(entry);
    }
    return entries;
}
HMENU MenuServices::DocFlowBuildMenu(DocumentRecord* document) { return DocInfoBuildFlowMenu(document); }

// Falls back to the default services, so callers need no null check.
MenuServices& Menus() {
    static MenuServices fallback;
    return installed ? *installed : fallback;
}
void InstallMenuServices(MenuServices* services) { installed = services; }

DocumentRecord* MenuDocument() { return CurrentView().document; }

// Unnamed entries are passed over but still counted: with an unnamed macro at 0 and a named one at
// 1, both on key 5, the result is 1.
int MacFindByFunctionKey(DocumentRecord* document, int key) {
    const std::vector<MenuServices::MacroEntry> macros = Menus().DocumentMacros(document);
    for (size_t i = 0; i < macros.size(); ++i)
        if (!macros[i].name.empty() && macros[i].functionKey == key) return static_cast<int>(i);
    return -2;
}

}  // namespace app
