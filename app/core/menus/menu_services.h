// What the menus ask of the views, the macros and the OLE code: the
// document's views and macros by name, the container of an embedded
// document, the object-verb menu and the recent files. The defaults answer
// as a program without those parts (no views, no macros, no container).
#pragma once

#include <string>
#include <vector>

#include "platform/win_types.h"

struct DocumentRecord;

namespace app {

class MenuServices {
public:
    virtual ~MenuServices() = default;
    struct ViewEntry {
        std::string name;
        bool hidden = false;  // layout kind bit 0x2000
    };
    struct MacroEntry {
        std::string name;
        int functionKey = 0;  // 1-12, 0 none
        bool hidden = false;  // macro flag 4
    };
    // The document's views in view-list order and its macro array.
    virtual std::vector<ViewEntry> DocumentViews(DocumentRecord*) { return {}; }
    // By default the macros subsystem's list.
    virtual std::vector<MacroEntry> DocumentMacros(DocumentRecord*);
    // Whether the view of that name is the current layout.
    virtual bool IsCurrentView(const std::string& /*name*/) { return false; }
    virtual std::string ContainerName(DocumentRecord*) { return {}; }
    virtual int ContainerKind(DocumentRecord*) { return 0; }
    virtual bool RecorderRecording();
    // Inserts the verb menu of the current object at a position; false when
    // there is none.
    virtual bool InsertVerbMenu(HMENU /*menu*/, int /*position*/) { return false; }
    // Rebuilds the recent-file entries at the end of a file menu.
    virtual void MruFillMenu(HMENU /*menu*/) {}
    // The document's exchange-flow pop-up (null: none).
    virtual HMENU DocFlowBuildMenu(DocumentRecord*);
    // The context menu resource of the current view and selection.
    virtual int ContextMenuResourceId();
    // OM_GETTYPE of the single selected object (0 none, -1 more than one)
    // and its flags, for the context menu's title.
    virtual int SelectionType(unsigned* /*flags*/) { return 0; }
};

MenuServices& Menus();
// Installs the services (not owned; null restores the defaults).
void InstallMenuServices(MenuServices* services);

// The document the menus build for: the current view's.
DocumentRecord* MenuDocument();

// The index of the first named macro bound to a function key (1-12); -2
// when there is none.
int MacFindByFunctionKey(DocumentRecord* document, int key);

}  // namespace app
