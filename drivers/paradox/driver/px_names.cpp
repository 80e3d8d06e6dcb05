// Field and table name rules, and the file-name routines of table families.
#include "px_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <unistd.h>

#include <strings.h>

#include <cctype>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "engine_errors.h"
#include "expr_types.h"
#include "platform/win_text.h"
#include "px_slots.h"
#include "px_table.h"

namespace lqpdx {
namespace {

// Passed as the value type, this sends ChkFldName to the table-name rules.
constexpr SlotWord kTableNameCheck = 65535;

// A string made up only of the given characters comes back empty; past that test the last search
// must find something.
std::string Trim(const std::string& s, const char* characters) {
    const size_t first = s.find_first_not_of(characters);
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(characters) - first + 1);
}

// A bare name yields ".", so that opendir searches the current directory.
std::string Directory(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

// The names of the wildcard's directory that match its file name part.
std::vector<std::string> Matching(const std::string& wildcard) {
    // The names are gathered before the caller deletes or renames any of them, so the directory
    // does not change under readdir. A directory that cannot be opened gives an empty list.
    std::vector<std::string> found;
    const std::string pattern = PxFileNamePart(wildcard);
    DIR* dir = opendir(Directory(wildcard).c_str());
    if (!dir) return found;
    while (const dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        // Case is folded because a family's files may differ in case: "ORDERS.*" also finds
        // "orders.px".
        if (fnmatch(pattern.c_str(), e->d_name, FNM_CASEFOLD) == 0) found.emplace_back(e->d_name);
    }
    closedir(dir);
    return found;
}

}  // namespace

std::string PxFileNamePart(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Cuts at the first dot of the file name, so "dir/A.B.C" gives "A".
std::string PxBaseName(const std::string& path) {
    const std::string name = PxFileNamePart(path);
    return name.substr(0, name.find('.'));
}

// The search for a dot starts at the file name, which keeps dots in directory names out of it. The
// extension brings its own dot: "/d.x/ORDERS.DB" with ".PX" becomes "/d.x/ORDERS.PX".
std::string PxSetExtension(const std::string& path, const std::string& extension) {
    const size_t start = path.size() - PxFileNamePart(path).size();
    const size_t point = path.find('.', start);
    return (point == std::string::npos ? path : path.substr(0, point)) + extension;
}

void PxDeleteMatching(const std::string& wildcard) {
    const std::string dir = Directory(wildcard);
    for (const std::string& name : Matching(wildcard)) unlink((dir + "/" + name).c_str());
}

void PxRenameMatching(const std::string& wildcard, const std::string& newName) {
    const std::string dir = Directory(wildcard);
    const bool hasDirectory = newName.find_first_of("/\\") != std::string::npos;
    // A new name without a directory stays in the directory of the wildcard.
    const std::string target = hasDirectory ? newName : dir + "/" + newName;
    for (const std::string& name : Matching(wildcard)) {
        const size_t point = name.find('.');
        // Each file keeps its own extension, in its own case, and an extension in newName is
        // dropped: with "NEW.DB" as the new name, "old.px" becomes "NEW.px".
        const std::string extension = point == std::string::npos ? std::string() : name.substr(point);
        std::rename((dir + "/" + name).c_str(), PxSetExtension(target, extension).c_str());
    }
}

// Only the directory part of the incoming path is used, and the path is replaced only on success.
// The file is left behind empty and closed, which keeps its name reserved for the caller.
int PxCreateTempFile(std::string* path, const std::string& prefix, const std::string& extension) {
    const std::string dir = path->substr(0, path->size() - PxFileNamePart(*path).size());
    uint16_t counter = static_cast<uint16_t>(std::time(nullptr) & 0xFFFF);
    // The 16-bit counter wraps, so 65536 tries starting from any clock value visit each number
    // once.
    for (int tries = 0; tries < 0x10000; ++tries, ++counter) {
        char name[64];
        std::snprintf(name, sizeof name, "%.40s%X.%.16s", prefix.c_str(), counter, extension.c_str());
        const std::string candidate = dir + name;
        // O_EXCL tests for the name and creates the file in one step, so two programs cannot both
        // get the same one.
        const int fd = open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            close(fd);
            *path = candidate;
            return 0;
        }
        // Only a taken name is worth another try; other errors end the search.
        if (errno != EEXIST) break;
    }
    return kErrCannotCreate;
}

// Upper-cases and trims the name in the caller's buffer, which stays changed even when a check
// then fails. "orders.db" is left as "ORDERS.DB" and gives 0; "orders" passes the same checks but
// gives kErrNoTableExtension.
int PxCheckTableName(char* buffer) {
    for (char* p = buffer; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    std::string name = Trim(buffer, " \t\"");
    std::strcpy(buffer, name.c_str());  // never longer than before
    if (name.empty()) return kEngineEmptyTableName;
    std::string extension;
    const size_t start = name.size() - PxFileNamePart(name).size();
    if (const size_t point = name.find('.', start); point != std::string::npos) {
        extension = name.substr(point + 1);
        // The length test comes first: "A.B.CD" is too long with "B.CD", while "A.B.C" reaches the
        // period test.
        if (extension.size() > 3) return kEngineExtensionTooLong;
        if (extension.find('.') != std::string::npos) return kEngineExtensionHasPeriod;
        if (extension != "DB") return kEngineExtensionNotOfType;
        name.resize(point);
    }
    if (name.size() > 8) return kEngineTableNameTooLong;
    static const char* const kDevices[] = {"CON", "AUX", "PRN", "NUL", "COM1", "COM2",
                                           "COM3", "COM4", "LPT1", "LPT2", "LPT3"};
    // The extension is already off and the name upper-cased, so "con.db" is refused as well.
    for (const char* device : kDevices)
        if (name == device) return kEngineReservedDeviceName;
    if (name.find_first_of("*+=[]:;?|/<> \"\t\\") != std::string::npos) return kEngineTableNameForbiddenChar;
    return extension.empty() ? kErrNoTableExtension : 0;
}

// Strips outer spaces or quotes, then checks the length of what is left. Unlike the table-name
// check, it leaves the buffer alone unless the name passes.
int PxCheckFieldName(char* buffer, unsigned valueType, bool normalize) {
    std::string name = buffer;
    if (name.empty()) return kEngineEmptyName;
    if (name.find("->") != std::string::npos) return kEngineForbiddenCharacter;
    if (const size_t open = name.find('"'); open != std::string::npos) {
        // Only spaces may stand before the opening quote, so a name such as A"B is refused.
        if (name.find_first_not_of(' ') != open) return kEngineUnbalancedQuote;
        const size_t close = name.find('"', open + 1);
        if (close != std::string::npos) {
            if (name.find_first_not_of(' ', close + 1) != std::string::npos) return kEngineUnbalancedQuote;
            if (close == open + 1) return kEngineEmptyName;
            // Spaces inside the quotes are kept as part of the name.
            name = name.substr(open + 1, close - open - 1);
        } else {
            // A missing closing quote is accepted, and the name then runs to the end of the
            // string.
            if (open + 1 == name.size()) return kEngineEmptyName;
            name = name.substr(open + 1);
        }
    } else {
        name = Trim(name, " ");
        if (name.empty()) return kEngineEmptyName;
    }
    // Time, boolean and old-format memo columns carry a suffix in the file.
    const size_t limit = valueType == kValueTime || valueType == kValueMemo || valueType == kValuePicture ? 19
                         : valueType == kValueBoolean                                            ? 18
                                                                                            : 25;
    if (name.size() > limit) return kEngineNameTooLong;
    std::strcpy(buffer, name.c_str());  // never longer than before
    if (normalize) {
        // Characters the OEM set cannot hold come back replaced.
        CharToOemA(buffer, buffer);
        OemToCharA(buffer, buffer);
    }
    return 0;
}

}  // namespace lqpdx

using namespace lqpdx;

VLMR_EXPORT int ChkFldName(SlotWord, SlotWord, SlotWord normalize, char* name, SlotWord valueType, SlotWord) {
    if (!name) return kEngineEmptyName;
    if (valueType == kTableNameCheck) return PxCheckTableName(name);
    return PxCheckFieldName(name, static_cast<unsigned>(valueType), normalize != 0);
}

VLMR_EXPORT int CmpFldNm(SlotWord, SlotWord, const char* a, const char* b) {
    // strcasecmp gives 0 for equal names, so the sense is turned round here: 1 means equal, and a
    // null on either side gives 0.
    return a && b && strcasecmp(a, b) == 0 ? 1 : 0;
}

// Key columns are those with a native position below keyFieldCount: with two of them, positions 0
// and 1 answer 1.
VLMR_EXPORT int IsKeyField(TableHandle* h, const FieldDescriptor* field) {
    PxTableHandle* t = AsPx(h);
    if (!t) return 0;
    // The program names a field by its index in the handle's field list, as
    // with the other drivers; a descriptor of the list is taken as well.
    const auto word = reinterpret_cast<uintptr_t>(field);
    // Index 0 arrives as a null pointer, so this step must come before the null test below.
    if (word < h->fieldCount) field = &h->fields[word];
    return field && field->nativePosition < t->keyFieldCount ? 1 : 0;
}
