/*
 * Hands a file to the field in edit as an open read handle plus its full path, and tells whether a
 * dropped file may go into a field. The path comes from the caller or from the picker, and both
 * ways meet in one FieldFileRequest sent to the field object. The object's answer decides the
 * result.
 */
#include "insert_file.h"

#include <cstring>

#include "browse_state.h"
#include "current_record.h"
#include "document_records.h"
#include "editability.h"
#include "schema.h"
#include "dialog_runners.h"
#include "file_dialog_record.h"
#include "file_pickers.h"
#include "layout/view_instance.h"
#include "message_box.h"
#include "objects/obj_slots.h"
#include "platform/win_files.h"
#include "platform/win_user.h"
#include "str_helpers.h"
#include "view_context.h"

namespace browse {

namespace {

constexpr UINT kMsgStyle = MB_OK | MB_ICONEXCLAMATION;

// The file the user picks; false when cancelled.
bool PickFile(char* path) {
    char filter[256] = {}, title[128] = {};
    app::UtilLoadString(kStrInsertFileFilter, filter, sizeof filter - 1);
    app::UtilLoadString(kStrInsertFileTitle, title, sizeof title);
    // The dialog wants zero-separated strings closed by an extra zero: "A|*.a" becomes "A", "*.a",
    // then an empty string. The zeroed buffer, loaded one byte short, supplies that last zero.
    for (char* c = filter; *c; ++c)
        if (*c == '|') *c = '\0';
    OPENFILENAMEA ofn = DlgFileRequest(app::AppGetOwnerWindow(), filter, path, MAX_PATH, title,
                                       OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY);
    return docopen::RunFilePicker(ofn, files::kTemplateGeneralPicker, 0, false) != FALSE;
}

}  // namespace

int FldInsertFromFile(const char* path) {
    views::ObjSlot* field = FieldInEditSlot();
    views::ViewInstance* v = CurrentInstance();
    if (!field || !v) return 0;
    FieldFileRequest request;
    request.editState = v->recordState;
    if (path) {
        // The request's path starts zeroed, so copying at most MAX_PATH - 1 characters leaves it
        // terminated; a longer path is cut.
        std::strncpy(request.path, path, MAX_PATH - 1);
        app::UtilFullPathName(request.path);
    } else if (!PickFile(request.path)) {
        return 0;
    }
    app::BeginWaitCursor();
    request.file = CreateFileA(request.path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    int result = 0;
    if (request.file == INVALID_HANDLE_VALUE) {
        // Null instead of the invalid value keeps the shared cleanup below from closing a handle
        // that was never opened.
        request.file = nullptr;
        app::ShowMessageId(kMsgInsertFileUnreadable, kMsgStyle, {request.path});
    } else if (views::ObjSend(field, kObjMsgPutFile, path ? kPutFileGiven : kPutFilePicked,
                              reinterpret_cast<LPARAM>(&request))) {
        result = 1;
    }
    // The handle is closed as soon as the message returns, so the field object must finish with it
    // while handling the message.
    if (request.file) CloseHandle(request.file);
    app::EndWaitCursor();
    return result;
}

// The field's own flag is tested before the editability check, which goes by the current row;
// without a document or a known field the answer is false.
bool FldTakesDroppedFile(uint32_t fieldId) {
    constexpr uint32_t kFieldClosedToFiles = 0x4;
    DocumentRecord* doc = app::CurrentView().document;
    const FieldRecord* field = doc ? schema::FldGetById(doc, fieldId) : nullptr;
    return field && !(field->flags & kFieldClosedToFiles) && fields::FldCheckEditable(fieldId, CurrentRow(), false, false);
}

}  // namespace browse
