// Named menus, the view's menu bar, context menus and the MENU section.
#include "menu_maps.h"

#include <algorithm>
#include <mutex>

#include "app_state.h"
#include "command_enabling.h"
#include "command_state.h"
#include "doc_file.h"
#include "doc_layout.h"
#include "schema.h"
#include "document_io.h"
#include "document_records.h"
#include "menu_services.h"
#include "message_box.h"
#include "neighbours.h"
#include "platform/win_mdi.h"
#include "platform/win_menus.h"
#include "platform/win_resources.h"
#include "view_context.h"

namespace app {
namespace {

// Guards the standardMap pointer while the map is built, fetched or freed. Callers go on using the
// returned map after the lock is released.
std::mutex standardMapLock;
MenuMap* standardMap = nullptr;
std::map<uint16_t, AMenuList*>* contextCache = nullptr;
HMENU frameMenu = nullptr;
HMENU windowMenu = nullptr;
// Belongs to currentBarList: the handle is just cleared here, and the menu goes with the list.
HMENU currentBar = nullptr;
AMenuList* currentBarList = nullptr;  // a copy of the list the bar was built from

LayoutMenuReference defaultReference;
LayoutMenuReference* installedReference = nullptr;
LayoutMenuReference& Reference() { return installedReference ? *installedReference : defaultReference; }

// Gives null alike for a null map, an unknown name and a name stored without a list.
AMenuList* Lookup(MenuMap* map, const std::string& name) {
    if (!map) return nullptr;
    auto found = map->find(name);
    return found == map->end() ? nullptr : found->second;
}

// The custom-menu filter of command enabling, answered by the menu maps.
class MapMenuFilter : public MenuFilterServices {
public:
    // The returned pointer is into name_, so it holds only until the next call on this filter.
    const char* LayoutMenuName(const void* layout) override {
        name_.clear();
        return Reference().Get(layout, &name_) ? name_.c_str() : nullptr;
    }
    bool DesignAccess(const void* layout) override { return ViewCheckDesignAccess(layout, 2) != 0; }
    int MenuListContains(const void* layout, uint32_t id) override {
        AMenuList* list = LayoutGetMenuList(layout);
        if (!list) return -1;
        return list->ContainsCommand(id) ? 1 : 0;
    }

private:
    std::string name_;
};
MapMenuFilter mapFilter;

// Title and properties label of a context menu by the selection.
struct SelectionTexts {
    int type;
    int title;
    int label;
};
// A type found neither here nor among the special cases of ContextTexts keeps title 207 and gets
// no label.
constexpr SelectionTexts kSelectionTexts[] = {
    {6, 9870, 9885},  {7, 9871, 9886},  {8, 9872, 9887},  {9, 9873, 9888},  {10, 9874, 9889},
    {12, 9875, 9890}, {13, 9876, 9891}, {15, 9878, 9893}, {18, 9880, 9895}, {19, 9879, 9894},
};
constexpr size_t kTitleLimit = 32;

// Leaves both strings empty, so that the menu keeps its resource's own texts, for two resources,
// outside design, in a grid and without a selection.
void ContextTexts(int resource, std::string* title, std::string* label) {
    title->clear();
    label->clear();
    if (resource == 26429 || resource == 26441) return;
    const CommandContext c = MakeCommandContext();
    if (!c.Design() || c.Grid()) return;
    unsigned flags = 0;
    const int type = Menus().SelectionType(&flags);
    if (type == 0) return;
    int titleId = 207, labelId = 0;
    if (type == -1) {
        titleId = 9882, labelId = 9897;
    } else if (type == 14) {
        titleId = (flags & 1) ? 9877 : 9879, labelId = 9892;
    } else if (type == 102) {
        // Flags 0x104 pass the test for 6 through bit 4 and then the one for 0x100: title 9881,
        // label 9884. Flags 2 give 9883 and 9896, flags 0 give 9837 and 9836.
        titleId = (flags & 6) ? ((flags & 0x100) ? 9881 : 9883) : 9837;
        labelId = (flags & 2) ? 9896 : (flags & 6) ? 9884 : 9836;
    } else if (type == 103) {
        labelId = 9896;
    } else {
        for (const SelectionTexts& t : kSelectionTexts)
            if (t.type == type) titleId = t.title, labelId = t.label;
    }
    *title = UtilLoadText(titleId).substr(0, kTitleLimit);
    if (labelId) *label = UtilLoadText(labelId);
}

// The cache owns the list, so callers must copy it before changing it. A resource that fails to
// load leaves a null entry, and the next call tries it again.
AMenuList* CachedContextList(uint16_t resource) {
    if (!contextCache) contextCache = new std::map<uint16_t, AMenuList*>;
    AMenuList*& cached = (*contextCache)[resource];
    if (!cached) {
        cached = new AMenuList(10);
        if (!cached->LoadFromResource(resource)) {
            delete cached;
            cached = nullptr;
        }
    }
    return cached;
}

int ReadOwner(DocumentRecord* doc, uint16_t type, uint32_t length, uint32_t, uint32_t, uint32_t) {
    return MenuReadRecord(doc, type, length);
}
int WriteOwner(DocumentRecord* doc, bool sectioned) { return MenuWriteSection(doc, sectioned); }
const docio::DocSectionOwner kMenuOwner{&WriteOwner, &ReadOwner};

}  // namespace

// ---- Maps ---------------------------------------------------------------------------

MenuMap* MenuGetStandardMap() {
    std::lock_guard<std::mutex> lock(standardMapLock);
    return standardMap;
}

// Holds the lock through the whole build, so two threads cannot both create the map. The pointer
// is set only once both lists are in. A list is stored even if its resource failed to load.
MenuMap* MenuEnsureStandardMap() {
    std::lock_guard<std::mutex> lock(standardMapLock);
    if (standardMap) return standardMap;
    auto* map = new MenuMap;
    auto* standard = new AMenuList(10);
    standard->LoadFromResource(kMenuResStandard);
    (*map)[UtilLoadText(kStringStandardMenuName)] = standard;
    auto* reduced = new AMenuList(10);
    reduced->LoadFromResource(kMenuResReduced);
    (*map)[UtilLoadText(kStringReducedMenuName)] = reduced;
    standardMap = map;
    return standardMap;
}

// Builds the standard map even when the document is null. A map the document already has is kept.
MenuMap* DocNewNameMap(DocumentRecord* document) {
    MenuEnsureStandardMap();
    if (!document) return nullptr;
    if (!document->nameMap) document->nameMap = new MenuMap;
    return static_cast<MenuMap*>(document->nameMap);
}

MenuMap* DocMenuMap(DocumentRecord* document) {
    return document ? static_cast<MenuMap*>(document->nameMap) : nullptr;
}

// Takes ownership of the list unless either argument is null. The key is the name at this moment:
// a later SetName does not move the entry.
void MenuMapStore(MenuMap* map, AMenuList* list) {
    if (!map || !list) return;
    AMenuList*& slot = (*map)[list->Name()];
    // Storing the same list again must not free it. For a new name the slot starts out null, and
    // deleting null does nothing.
    if (slot != list) delete slot;
    slot = list;
}

void MenuMapFree(MenuMap* map) {
    if (!map) return;
    for (auto& entry : *map) delete entry.second;
    map->clear();
    delete map;
}

// Clears the pointer as well, so that DocNewNameMap can later start a fresh map.
void DocMenuMapFree(DocumentRecord* document) {
    if (!document) return;
    MenuMapFree(static_cast<MenuMap*>(document->nameMap));
    document->nameMap = nullptr;
}

void InstallLayoutMenuReference(LayoutMenuReference* reference) { installedReference = reference; }

// On false the name is left untouched; a caller that reuses a string must clear it first, as
// MapMenuFilter does.
bool LayoutMenuReference::Get(const void* layout, std::string* name) {
    const char* held = layout ? Neighbour().views->LayoutMenuName(layout) : nullptr;
    if (!held) return false;
    *name = held;
    return true;
}

void LayoutMenuReference::Set(void* layout, const std::string& name) {
    if (layout) Neighbour().views->LayoutSetMenuName(layout, name.c_str());
}

// Settles the list by rules in a fixed order: no document or reference, a name that no longer
// exists, design mode, restricted access, and last the reference itself. The result stays owned by
// its map.
AMenuList* LayoutGetMenuList(const void* layout) {
    MenuMap* standard = MenuEnsureStandardMap();
    const std::string standardName = UtilLoadText(kStringStandardMenuName);
    const std::string reducedName = UtilLoadText(kStringReducedMenuName);
    DocumentRecord* document = layout ? Neighbour().views->LayoutDocument(layout) : nullptr;
    std::string reference;
    if (!document || !layout || !Reference().Get(layout, &reference)) return Lookup(standard, standardName);
    MenuMap* own = DocMenuMap(document);
    // A reference to a vanished list is rewritten in the layout itself, so this lookup can change
    // the layout. It comes before the mode test, so the repair happens in design too.
    if (!Lookup(own, reference) && !Lookup(standard, reference)) {
        Reference().Set(const_cast<void*>(layout), standardName);
        reference = standardName;
    }
    const CommandContext c = MakeCommandContext();
    // The mode comes from the command context, not from the layout passed in.
    if (c.instance && (Neighbour().views->ViewModeWord(c.instance) & kModeDesign)) return Lookup(standard, standardName);
    // Only the standard menu is swapped for the reduced one; a view that names a custom menu keeps
    // it whatever the access.
    if ((document->flags & 0x4000) && !ViewCheckDesignAccess(layout, 2) && reference == standardName)
        return Lookup(standard, reducedName);
    // The two standard names are looked up in the standard map first, so a document list stored
    // under one of them is not shown.
    if (reference == standardName || reference == reducedName) return Lookup(standard, reference);
    return Lookup(own, reference);
}

// ---- Context menus ---------------------------------------------------------------

AMenuList* ContextMenuBuild(bool withTitle) {
    int resource = Menus().ContextMenuResourceId();
    // The cache key has 16 bits: without the upper bound, 65537 would be cut to 1 and load another
    // resource.
    if (resource <= 0 || resource > 0xFFFF) resource = kMenuResContextDefault;
    std::string title, label;
    ContextTexts(resource, &title, &label);
    AMenuList* cached = CachedContextList(static_cast<uint16_t>(resource));
    if (!cached) return nullptr;
    // The title and label below depend on the selection, so they go into a copy and the cached
    // list stays as loaded.
    auto* copy = new AMenuList(*cached);
    if (!title.empty() && title != copy->Name()) copy->SetName(title);
    // Without an item 1540 the index is -1, At gives null and the label is skipped.
    if (AMenuItem* properties = copy->At(copy->IndexOfCommand(1540)); properties && !label.empty()) {
        if (withTitle) {
            properties->SetName(label);
        } else {
            const std::string plain = UtilLoadText(9899);
            if (properties->Name() != plain) properties->SetName(plain);
        }
    }
    return copy;
}

HMENU ContextMenuPrepare(AMenuList* list) {
    HMENU popup = list->BuildMenu(false);
    // States are set by position, so this must run before the insertions below shift the pop-up's
    // items away from their places in the list.
    list->UpdateMenuStates(0);
    int position = list->PositionAfterWindowCommands();
    if (position < 0) position = 0;
    const UINT at = static_cast<UINT>(position);
    // Each insertion goes to the same position and pushes the earlier ones down, so the commands
    // are added in reverse. For the items 1540, separator, 4322 the position is 0 + 2, and the
    // pop-up reads 1540, separator, 4202, 4203, 4204, separator, 4322.
    InsertMenuA(popup, at, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    constexpr struct {
        UINT id;
        int text;
    } kClipboard[] = {{4204, 176}, {4203, 175}, {4202, 174}};
    for (const auto& command : kClipboard) {
        const std::string text = UtilLoadText(command.text).substr(0, 29);
        const UINT grey = IsCommandAvailable(command.id) ? MF_ENABLED : MF_GRAYED;
        InsertMenuA(popup, at, MF_BYPOSITION | MF_STRING | grey, command.id, text.c_str());
    }
    return popup;
}

void LayoutShowContextMenu(HWND owner, POINT screen) {
    if (!ViewCheckDesignAccess(CurrentView().layout, 0)) return;
    AMenuList* list = ContextMenuBuild(true);
    if (!list) return;
    HMENU popup = ContextMenuPrepare(list);
    TrackPopupMenu(popup, TPM_RIGHTBUTTON, screen.x, screen.y, 0, owner ? owner : App().mainWindow, nullptr);
    // The pop-up goes with its list, so the list must live until TrackPopupMenu has returned.
    delete list;
}

// ---- The frame's menu bar ----------------------------------------------------------

void MenuSystemInit() {
    if (frameMenu) DestroyMenu(frameMenu);
    HMODULE bundle = App().resources;
    HMENU frame = bundle ? LoadMenuA(bundle, MAKEINTRESOURCE(kMenuResFrame)) : nullptr;
    frameMenu = frame;
    // The last pop-up of the frame menu serves as the MDI window menu. It is part of frameMenu and
    // is destroyed with it.
    windowMenu = frame ? GetSubMenu(frame, GetMenuItemCount(frame) - 1) : nullptr;
    currentBar = nullptr;
    if (!contextCache) contextCache = new std::map<uint16_t, AMenuList*>;
    // Called for its side effect: it builds the standard map before the filter goes in.
    LayoutGetMenuList(nullptr);
    InstallMenuFilter(&mapFilter);
}

void MenuSystemShutdown() {
    // The filter goes first, since a query through it would reach the lists freed below or build
    // the standard map anew.
    InstallMenuFilter(nullptr);
    {
        std::lock_guard<std::mutex> lock(standardMapLock);
        MenuMapFree(standardMap);
        standardMap = nullptr;
    }
    if (contextCache) {
        for (auto& entry : *contextCache) delete entry.second;
        delete contextCache;
        contextCache = nullptr;
    }
    delete currentBarList;
    currentBarList = nullptr;
    currentBar = nullptr;
    if (frameMenu) DestroyMenu(frameMenu);
    frameMenu = windowMenu = nullptr;
}

HMENU MenuCurrentBar() { return currentBar; }

void FrameRestoreLayoutMenu(const void* layout) {
    HWND client = App().mdiClient;
    if (!client || !IsWindow(client)) return;
    const CommandContext c = MakeCommandContext();
    if (c.InPlace()) return;  // the in-place object owns the frame's menus
    if (!layout) layout = c.layout;
    // Puts the frame's own menu back before the change; if no list is found below, the frame stays
    // with it.
    if (currentBar && frameMenu)
        SendMessageA(client, WM_MDISETMENU, reinterpret_cast<WPARAM>(frameMenu), reinterpret_cast<LPARAM>(windowMenu));
    AMenuList* list = LayoutGetMenuList(layout);
    if (!list) return;
    // The bar is built from a copy the frame keeps, so that the document's
    // lists may change or go while it shows.
    auto* copy = new AMenuList(*list);
    HMENU bar = copy->BuildMenu(true);
    SendMessageA(client, WM_MDISETMENU, reinterpret_cast<WPARAM>(bar), 0);
    // The old list goes only after the new bar is installed, so the frame never shows a destroyed
    // menu.
    delete currentBarList;
    currentBarList = copy;
    currentBar = bar;
    BOOL maximized = FALSE;
    SendMessageA(client, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maximized));
    // A maximised child puts its system menu at position 0 of the bar, so the list's item 0 is
    // then at position 1.
    copy->UpdateMenuStates(maximized ? 1 : 0);
    if (App().mainWindow) DrawMenuBar(App().mainWindow);
}

// ---- The MENU section ------------------------------------------------------------

int MenuWriteSection(DocumentRecord* document, bool sectioned) {
    MenuMap* map = DocMenuMap(document);
    if (!map) return 0;
    const std::string standardName = UtilLoadText(kStringStandardMenuName);
    const std::string reducedName = UtilLoadText(kStringReducedMenuName);
    int status = 0;
    // Counts only the lists written, from 1 and in name order: "Archive" gets 1 and "Orders menu"
    // 2, while a skipped standard name uses no number.
    uint16_t number = 0;
    for (const auto& entry : *map) {
        if (entry.first == standardName || entry.first == reducedName || !entry.second) continue;
        uint32_t id = 0;
        int s = sectioned ? DocAddDirEntry(&id, ++number) : 0;
        AArchive archive(true);
        // The list is written to the archive first because the record's header needs its count;
        // Flush then follows the header. The first failure ends the section.
        if (s == 0) s = entry.second->Write(archive);
        if (s == 0) s = DocBeginRecord(archive.count, docfile::kRecMenu);
        if (s == 0) s = archive.Flush(true);
        status = s;
        if (s != 0) break;
    }
    return status;
}

// Returns 0 in every case, so an unreadable list does not stop the reading of the document.
int MenuReadRecord(DocumentRecord* document, uint16_t type, uint32_t /*payloadLength*/) {
    if (type != docfile::kRecMenu || !document) return 0;
    AArchive archive;
    auto* list = new AMenuList(10);
    if (list->Read(archive) == 0) {
        MenuMapStore(DocNewNameMap(document), list);
    } else {
        delete list;  // a record that cannot be read adds no list
    }
    // Whatever the list left unread of its record.
    uint8_t scratch[256];
    // Uses up the rest of the record in pieces: 600 bytes left are read as 256, 256 and 88. A
    // failed or empty read ends the loop, which could otherwise run forever.
    while (DocContext().remaining > 0) {
        uint32_t n = std::min<uint32_t>(sizeof scratch, static_cast<uint32_t>(DocContext().remaining));
        if (DocReadBytes(scratch, &n) != 0 || n == 0) break;
    }
    return 0;
}

void MenuInstallSectionOwner() {
    MenuRegisterArchiveClasses();
    docio::DocSetSectionOwner(docfile::kMenu, &kMenuOwner);
    schema::DocSetNameMapNew([](DocumentRecord* document) { return DocNewNameMap(document) ? 1 : 0; });
    schema::DocSetNameMapFree(&DocMenuMapFree);
}

// Deleting macro 3 turns command 5703 into 2008 and 5704 into 5703. The standard lists and the
// copy behind the frame's bar are not touched; FrameRestoreLayoutMenu makes a new copy.
void MenuRenumberMacros(DocumentRecord* document, int deleted) {
    if (MenuMap* map = DocMenuMap(document))
        for (auto& entry : *map)
            if (entry.second) entry.second->RenumberMacros(deleted);
}

}  // namespace app
