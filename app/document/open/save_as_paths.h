// Small helpers of Save As over paths and table names.
#pragma once

#include <strings.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "document_records.h"
#include "message_box.h"
#include "msg_args.h"
#include "platform/win_user.h"

namespace docopen::saveas {

// The folder part of a path ("." without one).
inline std::string FolderOf(const std::string& path) {
    const size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? std::string(".") : path.substr(0, at);
}

// Whether two paths name one file: the same file when both exist, else the
// same spelling but for case.
inline bool SameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    if (std::filesystem::exists(a, error) && std::filesystem::exists(b, error))
        return std::filesystem::equivalent(a, b, error);
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// The name the user knows a table by.
inline const char* TableName(const DocumentRecord* doc, uint16_t tableId) {
    const TableRecord* t = doc->tables[tableId - 1];
    return t->displayName[0] ? t->displayName : t->fileName;
}

inline void ShowStop(int id, const app::MsgArgs& args) { app::ShowMessageId(id, MB_OK | MB_ICONSTOP, args); }

}  // namespace docopen::saveas
