#include "document_name.h"

#include <cstring>
#include <string>

#include "app_state.h"
#include "error_report.h"
#include "name_rules.h"
#include "path_text.h"
#include "platform/win_files.h"
#include "str_helpers.h"

namespace files {
namespace {

constexpr size_t kCandidateMax = 259;
constexpr uint32_t kNamingWholeNames = 0x2;
constexpr const char* kDocumentExtension = "VLM";

KnownFolderLookup knownFolder = nullptr;


// Connection-based types that browse their names keep a table name as
// shown; other names are file names, whatever folder they name.
bool KeepsShownName(int typeIndex) {
    const app::EngineLink& link = app::Engine();
    if (!link.types || typeIndex < 0 || static_cast<uint32_t>(typeIndex) >= link.typeCount) return false;
    const DataSourceTypeRecord& type = link.types[typeIndex];
    return type.kindFlags != 0 && !(type.kindFlags & kNamingWholeNames) && type.flags252 != 0;
}

std::string DisplayPart(const char* tableName, int typeIndex) {
    if (KeepsShownName(typeIndex)) return tableName;
    char full[kDocumentNameSize] = {};
    std::strncpy(full, tableName, sizeof full - 1);
    return app::UtilFullPathName(full);
}

// The table part of a name: ".." made "_", then what follows the last
// separator and the last period (an owner-qualified name gives its table).
std::string TablePart(std::string name) {
    if (const size_t dots = name.find(".."); dots != std::string::npos) name.replace(dots, 2, "_");
    for (size_t i = name.size(); i-- > 0;)
        if (IsSeparator(name[i])) {
            name.erase(0, i + 1);
            break;
        }
    if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(0, dot + 1);
    if (name.size() > kCandidateMax) name.resize(kCandidateMax);
    return name;
}

bool Passes(const std::string& text) {
    char probe[kDocumentNameSize + 1] = {};
    std::strncpy(probe, text.c_str(), kDocumentNameSize);
    return FileCheckTableName(probe, 0, 0) == 0 && text == probe;
}

// A name the check refuses is mended from the left: each character whose
// prefix fails (or is tidied by the check) becomes "_".
void Repair(std::string* name) {
    for (size_t i = 1; i <= name->size() && !Passes(*name); ++i)
        if (!Passes(name->substr(0, i))) (*name)[i - 1] = '_';
}

// The current folder, or the program folder when the current one is a
// mirror folder.
std::string WorkingFolder() {
    char current[kDocumentNameSize] = {};
    GetCurrentDirectoryA(sizeof current, current);
    char program[kDocumentNameSize] = {};
    if (knownFolder && knownFolder(current) && app::AppGetProgramFolder(program)) return program;
    return current;
}

}  // namespace

void FileSetKnownFolderLookup(KnownFolderLookup lookup) { knownFolder = lookup; }

void FileMakeDocumentName(char* out, const char* tableName, bool derive, int typeIndex) {
    if (!out) return;
    out[0] = '\0';
    if (!tableName) return;
    if (!derive) {
        std::strncpy(out, tableName, kDocumentNameSize - 1);
        out[kDocumentNameSize - 1] = '\0';
        return;
    }
    std::string name = TablePart(DisplayPart(tableName, typeIndex));
    Repair(&name);
    std::string folder = WorkingFolder();
    if (!folder.empty() && !IsSeparator(folder.back())) folder += '/';
    // The table part names no folder and holds no period: the document
    // extension follows it. A name too long for the folder is shortened so
    // that the extension is kept.
    const size_t room = kDocumentNameSize - 1;
    const size_t fixed = folder.size() + 1 + std::strlen(kDocumentExtension);
    if (fixed >= room) return;
    if (name.size() > room - fixed) name.resize(room - fixed);
    const std::string path = folder + name + "." + kDocumentExtension;
    std::memcpy(out, path.c_str(), path.size() + 1);
}

}  // namespace files
