// Inserting a file into the field in edit (command 4207): the field object
// is offered the file first (a picture field reads it itself); a field
// edited as text takes the file's text in place of its selection, whole or
// not at all.
#pragma once

#include <cstdint>
#include <string>

#include "VLMRES_ids.h"
#include "platform/win_types.h"

namespace browse {

inline constexpr UINT kCmdInsertFile = 4207;
inline constexpr int kMsgInsertFileUnreadable = IDS_MSG_INSERT_FILE_UNREADABLE;
inline constexpr int kMsgInsertFileNotText = IDS_MSG_INSERT_FILE_NOT_TEXT;
inline constexpr int kMsgInsertFileTooLong = IDS_MSG_INSERT_FILE_TOO_LONG;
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
// 1 when the field took it, 0 when there is no field in edit, the dialog
// was cancelled or the file was refused (the message says why).
int FldInsertFromFile(const char* path);

// The text a field edit window takes from a file's bytes: a file in UTF-8
// becomes code page 1252 text, line ends become CR LF (only the first line
// for a one-line window). False for a file that is no text: a NUL or other
// control byte, or a byte code page 1252 does not assign.
bool FileTextForField(const std::string& bytes, bool oneLine, std::string* text);

}  // namespace browse
