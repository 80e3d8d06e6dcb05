#include "table_names.h"

#include "platform/win_files.h"
#include "platform/win_text.h"

namespace lqdbf {
namespace {

size_t FilePartStart(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

std::string WithExtension(const std::string& name, const char* extension) {
    const size_t start = FilePartStart(name);
    const size_t dot = name.find_last_of('.');
    const std::string stem = dot != std::string::npos && dot >= start ? name.substr(0, dot) : name;
    return stem + extension;
}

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

bool FileExists(const std::string& name) { return GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace lqdbf
