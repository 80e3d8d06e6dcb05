#include "insert_file.h"

#include <cstring>

#include "current_record.h"
#include "dialog_runners.h"
#include "field_edit_window.h"
#include "layout/view_instance.h"
#include "message_box.h"
#include "objects/obj_slots.h"
#include "platform/text_edge.h"
#include "platform/win_files.h"
#include "platform/win_user.h"
#include "str_helpers.h"
#include "view_context.h"

namespace browse {

namespace {

constexpr UINT kMsgStyle = MB_OK | MB_ICONEXCLAMATION;

// Bytes a text file may hold besides printable ones: tab, line ends, form
// feed and the end-of-file mark some editors still write.
bool AllowedControl(unsigned char c) { return c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == 0x1A; }

bool HoldsOnlyText(const std::string& text) {
    for (const unsigned char c : text) {
        if ((c < 0x20 && !AllowedControl(c)) || c == 0x7F) return false;
        if (platform::AnsiToCodePoint(c) == 0xFFFD) return false;
    }
    return true;
}

// Whether the bytes are well-formed UTF-8 with at least one character
// beyond ASCII (plain ASCII reads the same either way).
bool IsUtf8Beyond7Bit(const std::string& bytes) {
    bool beyond = false;
    for (size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > bytes.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
        beyond |= length > 1;
        i += length;
    }
    return beyond;
}

// CR LF, lone CR and lone LF all become CR LF; the end-of-file mark goes.
std::string WithWindowLineEnds(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == 0x1A) continue;
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            continue;
        }
        out += c;
    }
    return out;
}

// The whole file, or false when it cannot be read; at most `limit` bytes
// are read (more tells the caller that the file is too long).
bool ReadWhole(HANDLE file, size_t limit, std::string* bytes) {
    bytes->clear();
    char block[8192];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, block, sizeof block, &got, nullptr)) return false;
        if (got == 0) return true;
        bytes->append(block, got);
        if (bytes->size() > limit) return true;
    }
}

// The file the user picks; false when cancelled.
bool PickFile(char* path) {
    char filter[256] = {}, title[128] = {};
    app::UtilLoadString(kStrInsertFileFilter, filter, sizeof filter - 1);
    app::UtilLoadString(kStrInsertFileTitle, title, sizeof title);
    for (char* c = filter; *c; ++c)
        if (*c == '|') *c = '\0';
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = app::AppGetOwnerWindow();
    ofn.lpstrFilter = filter[0] ? filter : nullptr;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = path;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrTitle = title[0] ? title : nullptr;
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    return DlgGetOpenFileName(&ofn) != FALSE;
}

// The file's text into the edit window in place of its selection.
int InsertText(HWND edit, const FieldFileRequest& request) {
    const char* field = views::FldEditFieldName(edit);
    const size_t room = views::FldEditRoomLeft(edit);
    std::string bytes, text;
    // A file read whole up to twice the longest paste; the room is checked
    // on the text, whose line ends may grow. A longer file is too long
    // whatever it holds, and the message gives its whole size.
    const size_t readLimit = views::kPasteLimit * 2;
    if (!ReadWhole(request.file, readLimit, &bytes)) {
        app::ShowMessageId(kMsgInsertFileUnreadable, kMsgStyle, {request.path});
        return 0;
    }
    if (!FileTextForField(bytes, views::FldEditTakesOneLine(edit), &text)) {
        app::ShowMessageId(kMsgInsertFileNotText, kMsgStyle, {request.path, field});
        return 0;
    }
    if (text.size() > room || bytes.size() > readLimit) {
        const unsigned long size = bytes.size() > readLimit ? GetFileSize(request.file, nullptr) : text.size();
        app::ShowMessageId(kMsgInsertFileTooLong, kMsgStyle,
                           {request.path, size, field, static_cast<unsigned long>(room)});
        return 0;
    }
    SendMessageA(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
    return 1;
}

}  // namespace

bool FileTextForField(const std::string& bytes, bool oneLine, std::string* text) {
    // UTF-8 files (the desktop's own) become code page 1252, and one with
    // characters 1252 lacks is refused; other bytes are 1252 already.
    std::string ansi = bytes;
    if (IsUtf8Beyond7Bit(bytes) && !platform::Utf8ToAnsi(bytes, ansi)) return false;
    if (!HoldsOnlyText(ansi)) return false;
    if (oneLine) ansi = ansi.substr(0, ansi.find_first_of("\r\n"));
    *text = WithWindowLineEnds(ansi);
    return true;
}

int FldInsertFromFile(const char* path) {
    views::ObjSlot* field = FieldInEditSlot();
    views::ViewInstance* v = CurrentInstance();
    if (!field || !v) return 0;
    FieldFileRequest request;
    request.editState = v->recordState;
    if (path) {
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
        request.file = nullptr;
        app::ShowMessageId(kMsgInsertFileUnreadable, kMsgStyle, {request.path});
    } else if (views::ObjSend(field, kObjMsgPutFile, path ? kPutFileGiven : kPutFilePicked,
                              reinterpret_cast<LPARAM>(&request))) {
        result = 1;
    } else if (v->editWindow && IsWindow(v->editWindow)) {
        result = InsertText(v->editWindow, request);
    }
    if (request.file) CloseHandle(request.file);
    app::EndWaitCursor();
    return result;
}

}  // namespace browse
