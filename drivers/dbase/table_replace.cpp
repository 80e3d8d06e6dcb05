// Finished files put in place of a table's as one step that either happens
// whole or not at all, and the temporary names the new files are made under.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/win_files.h"
#include "table_manage.h"
#include "table_names.h"

namespace lqdbf {
namespace {

// What has been moved so far, undone in reverse order on a failure.
struct FileMove {
    std::string from;
    std::string to;
};

void Undo(const std::vector<FileMove>& done) {
    for (auto it = done.rbegin(); it != done.rend(); ++it) MoveFileA(it->to.c_str(), it->from.c_str());
}

}  // namespace

int SwapInFiles(const std::vector<FileSwap>& swaps, const std::string& spareStem) {
    std::vector<FileMove> done;
    std::vector<std::string> spares;
    for (size_t i = 0; i < swaps.size(); ++i) {
        if (swaps[i].inOneStep || !FileExists(swaps[i].target)) continue;
        const std::string spare = WithExtension(spareStem, (".o" + std::to_string(i)).c_str());
        if (!MoveFileA(swaps[i].target.c_str(), spare.c_str())) {
            Undo(done);
            return kStatusMoveFailed;
        }
        done.push_back({swaps[i].target, spare});
        spares.push_back(spare);
    }
    for (const FileSwap& s : swaps) {
        if (s.fresh.empty()) continue;
        const DWORD flags = MOVEFILE_COPY_ALLOWED | (s.inOneStep ? MOVEFILE_REPLACE_EXISTING : 0);
        if (!MoveFileExA(s.fresh.c_str(), s.target.c_str(), flags)) {
            Undo(done);
            return kStatusMoveFailed;
        }
        done.push_back({s.fresh, s.target});
    }
    for (const std::string& spare : spares) DeleteQuietly(spare);
    return 0;
}

std::string NewTemporaryDbf(const std::string& tableName, HANDLE* file) {
    const size_t slash = tableName.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string() : tableName.substr(0, slash + 1);
    for (unsigned n = 1; n < 0x10000; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "dbf%04X.dbf", n);
        const std::string path = folder + name;
        // The companions' names must be free too, so that making them cannot meet another table's
        // file, and so must the spare names of a replace (one left by an interrupted replace may
        // hold the only copy of a table's file).
        bool taken = false;
        for (const char* extension : {".dbt", ".fpt", ".VDX", ".OYZ", ".o0", ".o1", ".o2"})
            taken = taken || FileExists(WithExtension(path, extension));
        if (taken) continue;
        *file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
        if (*file != INVALID_HANDLE_VALUE) return path;
        // A name taken meanwhile is passed over; any other failure ends the search.
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return "";
    }
    return "";
}

}  // namespace lqdbf
