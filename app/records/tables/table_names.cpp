/*
 * Turns table names into file names and claims paths for new dBASE files, and lists display names
 * in a combo box. A path search tries a readable name cut from the base name first, then unique
 * names from the engine, and reserves its choice by creating an empty file. The caller's buffer is
 * written only once a name has been won, so a failed search leaves it as it was.
 */
#include "table_names.h"

#include <cstring>
#include <string>

#include "document_records.h"
#include "platform/win_controls.h"
#include "platform/win_files.h"
#include "platform/win_openfile.h"
#include "platform/win_user.h"
#include "qengine_sort.h"
#include "schema.h"

namespace tables {

namespace {

// The first `length` characters of a base name, safe as a file name.
std::string NamePart(const char* baseName, size_t length) {
    // The loop ends before the terminating zero, so strchr never matches its own terminator. With
    // length 8, "My Orders.2024" gives "My_Order"; a null or empty name gives "TBL".
    std::string part;
    for (const char* p = baseName ? baseName : ""; *p && part.size() < length; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        part += (c < 0x20 || std::strchr(" ./\\:|?*\"<>", c)) ? '_' : static_cast<char>(c);
    }
    return part.empty() ? std::string("TBL") : part;
}

// 1 claimed, 0 taken by another file, -1 cannot be made there.
int Claim(const std::string& path, bool private_) {
    const DWORD attributes = private_ ? FILE_ATTRIBUTE_TEMPORARY : FILE_ATTRIBUTE_NORMAL;
    // CREATE_NEW tests and creates in one step, so two programs cannot both win the same name.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return 1;
    }
    const DWORD error = GetLastError();
    // 0 lets the caller try another name; -1 ends its search, since another name in that folder
    // would hardly fare better.
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS || error == ERROR_SHARING_VIOLATION ? 0 : -1;
}

std::string TempFolder() {
    char folder[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathA(sizeof folder, folder);
    // When the buffer is too small GetTempPathA returns the size it needs, so a large result also
    // means no usable text.
    if (n == 0 || n >= sizeof folder) return {};
    std::string text = folder;
    while (text.size() > 1 && (text.back() == '/' || text.back() == '\\')) text.pop_back();
    return text;
}

constexpr int kClaimTries = 20;

}  // namespace

const char* TblGetName(DocumentRecord* doc, uint16_t tableId) {
    const TableRecord* t = doc ? schema::DocGetTable(doc, tableId) : nullptr;
    return t ? t->displayName : nullptr;
}

// The length stays the same: "Order No. (A)" becomes "Order_No___A_".
void TblSanitizeName(char* name) {
    if (!name) return;
    for (char* p = name; *p; ++p)
        if (std::strchr(" '<>=+-/*(),.\t\"", *p)) *p = '_';
}

int TblTempPath(char* buffer, size_t size, const char* baseName, bool inTemp) {
    if (!buffer || size == 0) return -1;
    // Without inTemp the buffer is input as well as output, so its folder text is copied before
    // anything is written.
    const std::string folder = inTemp ? TempFolder() : std::string(buffer);
    if (inTemp && folder.empty()) return -1;
    const std::string candidate =
        (folder.empty() && !inTemp ? std::string() : folder + "/") + NamePart(baseName, 8) + ".DBF";
    if (candidate.size() >= size) return -1;
    OFSTRUCT of{};
    if (OpenFile(candidate.c_str(), &of, OF_EXIST) == HFILE_ERROR && of.nErrCode == ERROR_FILE_NOT_FOUND) {
        const int claimed = Claim(candidate, inTemp);
        if (claimed < 0) return -1;
        if (claimed > 0) {
            std::memcpy(buffer, candidate.c_str(), candidate.size() + 1);
            return 0;
        }
    }
    // The engine's unique name, claimed again as the user's own file: it
    // made the file readable by others, and a name it hands out is taken
    // again only through creating a new file.
    const std::string prefix = NamePart(baseName, 4);
    for (int i = 0; i < kClaimTries; ++i) {
        char path[MAX_PATH + 1] = {};
        const std::string model = (folder.empty() ? std::string(".") : folder) + "/" + prefix + ".DBF";
        if (model.size() >= sizeof path) return -1;
        std::memcpy(path, model.c_str(), model.size() + 1);
        if (dtempName(path, prefix.c_str(), "DBF") != 0) return -1;
        if (std::strlen(path) >= size) {
            DeleteFileA(path);
            return -1;
        }
        if (inTemp) {
            // The engine's file has to go first, or CREATE_NEW would find the name taken. If
            // another file takes it in between, the next round asks for a new name.
            if (!DeleteFileA(path)) return -1;
            const int claimed = Claim(path, true);
            if (claimed < 0) return -1;
            if (claimed == 0) continue;
        }
        std::memcpy(buffer, path, std::strlen(path) + 1);
        return 0;
    }
    return -1;
}

void TblFillNameCombo(const uint16_t* ids, int count, HWND combo, DocumentRecord* doc) {
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < count; ++i) {
        const char* name = TblGetName(doc, ids[i]);
        const LRESULT item = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name ? name : ""));
        if (item < 0) continue;
        // The data goes to the index CB_ADDSTRING returned, not to i, because a sorting combo may
        // place the item elsewhere. Table 3 is stored as 0x30000.
        SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(item), static_cast<LPARAM>(uint32_t{ids[i]} << 16));
    }
}

}  // namespace tables
