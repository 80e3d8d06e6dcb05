/*
 * Ties each drawn object's type code to its message procedure and registers the check box editor's
 * window class, which must exist before such a window can be created.
 */
#include "shapes/install.h"

#include "objects/obj_slots.h"
#include "shapes/button_object.h"
#include "shapes/check_box.h"
#include "shapes/drawing_objects.h"
#include "shapes/text_object.h"

namespace views {

void InstallShapeObjects() {
    ObjRegisterProc(kObjText, TextObjProc);
    ObjRegisterProc(kObjRect, RectObjProc);
    ObjRegisterProc(kObjEllipse, EllipseObjProc);
    ObjRegisterProc(kObjRoundRect, RoundRectObjProc);
    ObjRegisterProc(kObjLine, LineObjProc);
    ObjRegisterProc(kObjCheckBox, CheckBoxObjProc);
    ObjRegisterProc(kObjButton, ButtonObjProc);
    RegisterCheckBoxClass();
}

}  // namespace views
