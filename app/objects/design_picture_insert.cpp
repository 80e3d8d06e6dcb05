/*
 * Turns a file picked in the system's open dialog into a picture object in the caller's slot. The
 * dialog's filter comes from the application's picture types, and the chosen path reaches the
 * object's procedure as a message. A cancelled dialog leaves the slot untouched; a failed load
 * leaves it freshly initialised.
 */
#include "design_picture_insert.h"

#include <string>
#include <vector>

#include "app_state.h"
#include "design/mouse/design_insert.h"
#include "objects/obj_slots.h"
#include "picture_object.h"
#include "picture_types.h"
#include "platform/win_commdlg.h"

namespace objects {
namespace {

// "description\0pattern\0" for each importable type, then a final "\0".
std::string PictureFilter() {
    std::string filter;
    for (const PictType& t : PictBuildTypeList(app::App().resources)) {
        filter += t.description;
        filter += '\0';
        filter += t.pattern;
        filter += '\0';
    }
    filter += '\0';
    return filter;
}

bool PickPictureFile(char* path, DWORD size) {
    // Kept in a local because the dialog structure holds only a pointer into it until the call
    // returns.
    const std::string filter = PictureFilter();
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = app::App().mainWindow;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = path;
    ofn.nMaxFile = size;
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    return GetOpenFileNameA(&ofn) != FALSE;
}

}  // namespace

bool MakeDesignInsert(int kind, void*, views::ObjSlot* templ) {
    if (kind != views::kInsertPictureFile || !templ) return false;
    char path[MAX_PATH] = {};
    if (!PickPictureFile(path, sizeof path)) return false;
    views::ObjInitSlot(templ);
    views::ObjGetProc(views::kObjPicture, templ);
    PictureFileRequest request{path};
    if (views::ObjSend(templ, kObjMsgFromFile, 0, reinterpret_cast<LPARAM>(&request)) == 1) return true;
    // Clears whatever the failed load left in the slot.
    views::ObjInitSlot(templ);
    return false;
}

}  // namespace objects
