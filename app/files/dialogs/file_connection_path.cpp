// Taking connection paths apart for the classic dialog's server lists.
#include "file_connection_path.h"

#include <cctype>
#include <cstring>

namespace files {
namespace {

// Cuts a connection path into database, owner and object text. FileSplitConnectionPath copies a
// record's name into a string and passes it to FileSplitPath, which cuts at the separators and,
// for most type rules, lets FileFileNamePartIn find the object inside the owner text. Lower and
// ExtensionOf then serve the test that drops an object of another extension. Nothing is kept
// between calls, and a part that is not found stays empty.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The extension of a file name without its dot, or empty.
std::string ExtensionOf(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

}  // namespace

const char* FileFileNamePartIn(const char* path) {
    if (!path) return nullptr;
    const char* part = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') part = p + 1;
    return part;
}

ConnectionPathParts FileSplitPath(const std::string& path, const ConnectionPathRules& rules) {
    ConnectionPathParts parts;
    const std::string& separator = rules.separator.empty() ? std::string(kServerPathSeparator) : rules.separator;
    const size_t first = path.find(separator);
    parts.database = path.substr(0, first);
    if (first == std::string::npos) return parts;
    const std::string rest = path.substr(first + separator.size());
    const size_t second = rest.find(separator);
    const std::string ownerText = rest.substr(0, second);
    const bool byFileName = !rules.specialCategories || rules.typeCode == 18 || rules.typeCode == 19;
    if (byFileName) {
        // The offset splits the owner text in place: "dir\sub\orders.db" gives 8, so the owner is
        // "dir\sub\" with its last backslash and the object is "orders.db".
        const size_t objectAt = static_cast<size_t>(FileFileNamePartIn(ownerText.c_str()) - ownerText.c_str());
        parts.owner = ownerText.substr(0, objectAt);
        parts.object = ownerText.substr(objectAt);
    } else {
        parts.owner = ownerText;
        if (second != std::string::npos) parts.object = rest.substr(second + separator.size());
    }
    if (!rules.specialCategories && !parts.object.empty()) {
        const std::string extension = ExtensionOf(parts.object);
        // The table extension is compared without a dot and without regard to case. An object with
        // no extension is kept.
        if (!extension.empty() && Lower(extension) != Lower(rules.tableExtension)) parts.object.clear();
    }
    return parts;
}

void FileSplitConnectionPath(const EngineConnectionRecord* connection, const ConnectionPathRules& rules,
                             std::string* database, std::string* owner, std::string* object) {
    ConnectionPathParts parts;
    // strnlen stops at the end of the name array, so a name that fills it without a terminator is
    // not read past. A null connection yields three empty parts.
    if (connection) parts = FileSplitPath(std::string(connection->name, strnlen(connection->name, sizeof connection->name)), rules);
    if (database) *database = parts.database;
    if (owner) *owner = parts.owner;
    if (object) *object = parts.object;
}

}  // namespace files
