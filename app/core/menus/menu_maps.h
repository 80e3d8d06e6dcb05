// Named menus: the standard menu map built from the language bundle, the
// document's custom menus (its MENU section), the list a view shows, the
// view's menu bar in the frame, and the context menus cached per resource.
#pragma once

#include <map>
#include <string>

#include "menu_list.h"
#include "standard_menu_names.h"

struct DocumentRecord;

namespace app {

// Menu resources of the language bundle.
inline constexpr int kMenuResStandard = 26450;
inline constexpr int kMenuResReduced = 26449;
inline constexpr int kMenuResContextDefault = 26433;
inline constexpr int kMenuResFrame = 28992;

// Lists by name (owned by the map).
using MenuMap = std::map<std::string, AMenuList*>;

// The standard menu map, created on first need (under its lock).
MenuMap* MenuGetStandardMap();
MenuMap* MenuEnsureStandardMap();
// The document's map (doc->nameMap), created with the standard map first.
MenuMap* DocNewNameMap(DocumentRecord* document);
MenuMap* DocMenuMap(DocumentRecord* document);
// Stores a list under its name (an existing entry is replaced and freed).
void MenuMapStore(MenuMap* map, AMenuList* list);
void MenuMapFree(MenuMap* map);
void DocMenuMapFree(DocumentRecord* document);

// The view's menu reference lives in its layout (the views own it).
class LayoutMenuReference {
public:
    virtual ~LayoutMenuReference() = default;
    // The name the layout refers to; false when it has none. By default the
    // views' layout record keeps it.
    virtual bool Get(const void* layout, std::string* name);
    virtual void Set(void* layout, const std::string& name);
};
void InstallLayoutMenuReference(LayoutMenuReference* reference);

// The list a layout's view shows (the standard list without a layout).
AMenuList* LayoutGetMenuList(const void* layout);

// A copy of the context menu for the current view and selection; the
// caller deletes it. Null when the resource could not be read.
AMenuList* ContextMenuBuild(bool withTitle);
// The view's context menu with the clipboard commands, tracked from
// `screen` (the pointer for the right button, the field or the pane for
// Shift+F10 and the menu key).
void LayoutShowContextMenu(HWND owner, POINT screen);
// The context menu, built into a pop-up with its items' states and the
// clipboard commands on top when it has no window commands (the caller
// destroys the pop-up with the list).
HMENU ContextMenuPrepare(AMenuList* list);

// Menu start-up and shutdown around the main frame's life.
void MenuSystemInit();
void MenuSystemShutdown();
// Rebuilds the view's menu bar and installs it in the MDI frame.
void FrameRestoreLayoutMenu(const void* layout);
HMENU MenuCurrentBar();

// The MENU section: the document's lists (never the two standard ones) as
// records of type 17; one record read into the document's map.
int MenuWriteSection(DocumentRecord* document, bool sectioned);
int MenuReadRecord(DocumentRecord* document, uint16_t type, uint32_t payloadLength);
// Registers the archive classes and the MENU section's owner.
void MenuInstallSectionOwner();

// Renumbers the macro commands of every list of the document.
void MenuRenumberMacros(DocumentRecord* document, int deleted);

}  // namespace app
