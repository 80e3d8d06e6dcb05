/*
 * Works out file names from a table's name: another extension, a companion file in matching letter
 * case, the bare base name, and whether two names mean one table. The functions share no state and
 * build new strings, leaving their arguments alone. They split a path at its last slash first, so
 * that a dot in a folder name is not taken for an extension.
 */
#include "table_names.h"

#include <cctype>
#include <cstring>

#include "platform/win_files.h"
#include "platform/win_text.h"

namespace lqdbf {
namespace {

// In "C:\a.b\orders" the file part starts at 7 and the last dot is at 4, so the name has no
// extension.
size_t FilePartStart(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

std::string WithExtension(const std::string& name, const char* extension) {
    const size_t start = FilePartStart(name);
    const size_t dot = name.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && dot >= start;
    // A name typed with the extension asked for keeps its own spelling ("OUT.DBF" stays so).
    if (hasExtension && lstrcmpiA(name.c_str() + dot, extension) == 0) return name;
    return (hasExtension ? name.substr(0, dot) : name) + extension;
}

std::string CompanionName(const std::string& tableName, const char* extension) {
    std::string path = WithExtension(tableName, extension);
    const size_t start = FilePartStart(tableName);
    const size_t dot = tableName.find_last_of('.');
    if (dot == std::string::npos || dot < start) return path;
    const std::string own = tableName.substr(dot + 1);
    const size_t newDot = path.size() - std::strlen(extension);
    // Takes the case letter by letter from the table's extension: "Orders.Dbf" with ".dbt" gives
    // "Orders.Dbt". A digit, or a place past the end of the table's extension, leaves the letter
    // as given.
    for (size_t i = 1; newDot + i < path.size() && i - 1 < own.size(); ++i) {
        const unsigned char model = static_cast<unsigned char>(own[i - 1]);
        char& c = path[newDot + i];
        if (std::isupper(model)) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        else if (std::islower(model)) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return path;
}

// The full path without its extension, so "orders" and "orders.dbf" are one table. If the path
// cannot be resolved, the name is used as it came.
std::string TableIdentity(const char* name) {
    char full[261] = {};
    std::string path = GetFullPathNameA(name, sizeof full, full, nullptr) ? std::string(full) : std::string(name);
    const size_t start = FilePartStart(path);
    const size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && dot >= start) path.resize(dot);
    return path;
}

bool SameTableName(const char* a, const char* b) {
    return lstrcmpiA(TableIdentity(a).c_str(), TableIdentity(b).c_str()) == 0;
}

std::string BaseName(const char* name) {
    std::string s = name;
    s = s.substr(FilePartStart(s));
    const size_t dot = s.find_last_of('.');
    if (dot != std::string::npos) s.resize(dot);
    return s;
}

// A folder of that name counts as well, and attributes that cannot be read for whatever reason
// count as no file.
bool FileExists(const std::string& name) { return GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace lqdbf
