// Inserting a file into the field in edit (command 4207): the field object
// gets the file (a picture or container field reads it itself).
#pragma once

#include <cstdint>

#include "VLMRES_ids.h"
#include "platform/win_types.h"

namespace browse {

inline constexpr UINT kCmdInsertFile = 4207;
inline constexpr int kMsgInsertFileUnreadable = IDS_MSG_INSERT_FILE_UNREADABLE;
inline constexpr int kStrInsertFileFilter = IDS_INSERT_FILE_FILTER;
inline constexpr int kStrInsertFileTitle = IDS_INSERT_FILE_TITLE;

// The object message that hands a file to a field object, with its wparam:
// a path given by the caller, or a file the user picked.
inline constexpr UINT kObjMsgPutFile = 45;
inline constexpr WPARAM kPutFileGiven = 18, kPutFilePicked = 16;

// The file as the field object gets it: its full path and the open handle.
struct FieldFileRequest {
    char path[MAX_PATH] = {};
    HANDLE file = nullptr;
    void* editState = nullptr;   // the view's record state
};

// With a path that file, else one the user picks in the open-file dialog;
// 1 when the field object took it, 0 when there is no field in edit, the
// dialog was cancelled, the file cannot be opened (the message says so) or
// the object does not take files.
int FldInsertFromFile(const char* path);
// Whether a file dropped on the field may go into it: the field exists, is
// not closed to files (flag 4) and may be edited in the current record.
bool FldTakesDroppedFile(uint32_t fieldId);

}  // namespace browse
