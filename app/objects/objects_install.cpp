/*
 * Connects the object types to their procedures in the views library, then hooks in the rich text
 * operations and services, the design insert maker and the view pane's control notifications.
 */
#include "objects_install.h"

#include "design/mouse/design_insert.h"
#include "design_picture_insert.h"
#include "drawing_pad.h"
#include "field_column.h"
#include "group_object.h"
#include "letter_body.h"
#include "objects/obj_slots.h"
#include "ole_object.h"
#include "pane/view_pane.h"
#include "picture_object.h"
#include "picture_plus_object.h"
#include "rich_text_binding.h"
#include "text_object_ops.h"

namespace objects {

void InstallObjects() {
    views::ObjRegisterProc(views::kObjPicture, PictureObjProc);
    views::ObjRegisterProc(views::kObjPictPlus, PictPlusObjProc);
    RegisterDrawingPadClass();
    views::ObjRegisterProc(views::kObjOle, OleObjProc);
    views::ObjRegisterProc(views::kObjOleControl, OleCtlObjProc);
    views::ObjRegisterProc(views::kObjGroup, GroupObjProc);
    views::ObjRegisterProc(views::kObjCheckGroup, GroupObjProc);
    views::ObjRegisterProc(views::kObjColumnField, FieldColumnObjProc);
    views::ObjRegisterProc(views::kObjRichText, RichTextObjProc);
    InstallRichTextOps();
    InstallRichTextServices();
    views::InstallDesignInsertMaker(&MakeDesignInsert);
    // The services are installed as a whole set, so the current set is copied and one member
    // changed; starting from an empty set would drop the hooks installed before.
    views::PaneServices pane = views::InstalledPaneServices();
    pane.controlNotify = &RichTextNotify;
    views::InstallPaneServices(pane);
}

}  // namespace objects
