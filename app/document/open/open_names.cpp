// Path pieces, wildcards, same-file tests and the names of tables and of
// documents made over data files.
#include "open_names.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "error_report.h"
#include "platform/file_identity.h"
#include "platform/paths.h"
#include "qengine.h"
#include "schema.h"
#include "schema_fields.h"

namespace docopen {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

// Null both when the engine has no type table and when the index lies past its end, so callers
// must test the result before reading it.
const DataSourceTypeRecord* TypeRecord(uint32_t typeIndex) {
    const app::EngineLink& link = app::Engine();
    return link.types && typeIndex < link.typeCount ? &link.types[typeIndex] : nullptr;
}

bool TypeHasFileExtensions(uint32_t typeIndex) {
    const DataSourceTypeRecord* type = TypeRecord(typeIndex);
    if (!type) return false;
    // A type without an extension list of its own falls back to its inline one; an empty text
    // there means that names of this type are not cut like file names.
    const char* list = type->extensions ? type->extensions : type->inlineExtension;
    return list[0] != '\0';
}

// The name a table is known by before it is made unique.
std::string BaseName(const TableRecord* t) {
    std::string name;
    if (t->connection) {
        // A server table: the table part of its qualified name.
        const char* dot = std::strrchr(t->fileName, '.');
        // Only the part after the last dot counts here: "OWNER.ORDERS" becomes "ORDERS", and a
        // name without a dot is used whole.
        name = dot ? dot + 1 : t->fileName;
    } else {
        name = PathFileNamePart(t->fileName);
        if (TypeHasFileExtensions(t->typeIndex)) {
            // The cut is at the first dot, as in UtilFileTitleNoExt, so "sales.2.dbf" gives
            // "sales".
            const size_t dot = name.find('.');
            if (dot != std::string::npos) name.erase(dot);
        }
    }
    // Leaves room for the terminator, so the name compared for clashes is the one that fits in the
    // record.
    if (name.size() >= sizeof t->displayName) name.resize(sizeof t->displayName - 1);
    return name;
}

using schemaops::GroupOf;
// The group number lives in the high byte of tableFlags and the low byte must survive: flags
// 0x0012 with group 3 become 0x0312. Group 0 stands for no group.
void SetAliasGroup(TableRecord* t, uint8_t group) {
    t->tableFlags = static_cast<uint16_t>((t->tableFlags & 0x00FF) | (group << 8));
}

void SetDisplayName(TableRecord* t, const std::string& name) {
    std::snprintf(t->displayName, sizeof t->displayName, "%s", name.c_str());
}

// Position (from 1) of table n among the tables of its alias group.
int AliasNumber(DocumentRecord* doc, uint16_t n) {
    // Table n itself is counted, so the first table of a group gets 1 and the next one 2.
    const uint8_t group = GroupOf(doc->tables[n - 1]);
    int number = 0;
    for (uint16_t i = 1; i <= n; ++i)
        if (GroupOf(doc->tables[i - 1]) == group) ++number;
    return number;
}

TableRecord* GroupHead(DocumentRecord* doc, uint8_t group) {
    for (uint16_t i = 0; i < doc->tableCount; ++i)
        if (GroupOf(doc->tables[i]) == group) return doc->tables[i];
    return nullptr;
}

// Takes one above the highest group in use and does not refill gaps. Once 255 is in use it answers
// 0, which TblMakeUniqueName treats as having no group.
uint8_t NewAliasGroup(DocumentRecord* doc) {
    uint8_t highest = 0;
    for (uint16_t i = 0; i < doc->tableCount; ++i) highest = std::max(highest, GroupOf(doc->tables[i]));
    return highest < 0xFF ? static_cast<uint8_t>(highest + 1) : 0;
}

// Whether name clashes with an earlier table outside `group` (0: none).
bool Clashes(DocumentRecord* doc, uint16_t n, const std::string& name, uint8_t group) {
    // Both sides are compared without their alias suffix, so "Orders" clashes with "Orders:2".
    // Only tables before n are looked at, which means names have to be settled in table order.
    const std::string bare = NameWithoutAliasSuffix(name.c_str());
    for (uint16_t i = 1; i < n; ++i) {
        const TableRecord* other = doc->tables[i - 1];
        if (group && GroupOf(other) == group) continue;
        if (platform::NamesEqualNoCase(NameWithoutAliasSuffix(other->displayName), bare)) return true;
    }
    return false;
}

// Walks text and pattern together and calls itself only after a '*'. The pattern must cover the
// text to its end; a match of just the beginning is not enough.
bool MatchHere(const char* text, const char* pattern) {
    while (*pattern) {
        if (*pattern == '"') {
            // A quoted part is compared with case, unlike the rest of the pattern. Without a
            // closing quote it runs to the pattern's end. A text that ends too early fails the
            // comparison, so text is not moved past its terminator.
            const char* close = std::strchr(pattern + 1, '"');
            const size_t length = close ? static_cast<size_t>(close - pattern - 1) : std::strlen(pattern + 1);
            if (std::strncmp(text, pattern + 1, length) != 0) return false;
            text += length;
            // Steps over the opening quote, the quoted characters and, when there is one, the
            // closing quote.
            pattern += length + (close ? 2 : 1);
            continue;
        }
        if (*pattern == '*') {
            while (*pattern == '*') ++pattern;
            if (!*pattern) return true;
            // Tries the rest of the pattern at each tail of the text, the empty tail included:
            // "a*c" on "abcc" fails at the first 'c', then succeeds at the second.
            for (const char* from = text;; ++from) {
                if (MatchHere(from, pattern)) return true;
                if (!*from) return false;
            }
        }
        if (!*text) return false;
        if (*pattern != '?' && std::toupper(static_cast<unsigned char>(*pattern)) !=
                                   std::toupper(static_cast<unsigned char>(*text)))
            return false;
        ++pattern;
        ++text;
    }
    return *text == '\0';
}

}  // namespace

const char* PathFileNamePart(const char* path) {
    const char* part = path;
    // The result points into the caller's path and lives no longer than it does. A path that ends
    // in a separator gives an empty name.
    for (const char* p = path; *p; ++p)
        if (IsSeparator(*p)) part = p + 1;
    return part;
}

int PathReplaceFolder(std::string& out, const char* folderPath, const char* filePath) {
    // The folder part keeps its trailing separator, so the two pieces join without adding one:
    // "C:\A\x.vlm" and "C:\B\t.dbf" make "C:\A\t.dbf".
    out.assign(folderPath, static_cast<size_t>(PathFileNamePart(folderPath) - folderPath));
    out += PathFileNamePart(filePath);
    return std::strcmp(out.c_str(), filePath);
}

std::string UtilFileTitleNoExt(const char* path) {
    std::string title = PathFileNamePart(path);
    const size_t dot = title.find('.');
    if (dot != std::string::npos) title.erase(dot);
    return title;
}

bool StrMatchWildcard(const char* text, const char* pattern) {
    return text && pattern && MatchHere(text, pattern);
}

bool UtilSameFilePath(const char* a, const char* b) {
    if (!a || !b) return false;
    if (platform::NamesEqualNoCase(a, b)) return true;
    // Different file names end the test here, so one file reached under two different names does
    // not count as the same; only the folders may differ.
    if (!platform::NamesEqualNoCase(PathFileNamePart(a), PathFileNamePart(b))) return false;
    return platform::SameFileIdentity(a, b);
}

std::string DsDisplayTableName(const char* name, int typeIndex) {
    // A negative type index means the type is not known, and the name is then treated as a file's.
    if (typeIndex < 0 || TypeHasFileExtensions(static_cast<uint32_t>(typeIndex))) return PathFileNamePart(name);
    return name;
}

std::string NameWithoutAliasSuffix(const char* name) {
    std::string bare = name;
    const size_t colon = bare.rfind(':');
    // Only digits up to the end make a suffix: "Orders:12" becomes "Orders", while "Orders:" and
    // "Orders:a" stay as they are.
    if (colon != std::string::npos && colon + 1 < bare.size() &&
        bare.find_first_not_of("0123456789", colon + 1) == std::string::npos)
        bare.erase(colon);
    return bare;
}

void TblMakeUniqueName(DocumentRecord* doc, uint16_t n) {
    if (!doc || n == 0 || n > doc->tableCount) return;
    TableRecord* t = doc->tables[n - 1];
    if (t->dataSourceType == kNoDataSource) return;
    std::string base = BaseName(t);
    uint8_t group = GroupOf(t);
    // A table that already has a group keeps it. Otherwise the earlier open tables are searched
    // for one on the same engine table; closed ones have no handle to compare.
    if (!group && TableIsOpen(t)) {
        for (uint16_t i = 1; i < n && !group; ++i) {
            TableRecord* other = doc->tables[i - 1];
            if (!TableIsOpen(other) || XIsSameTable(t->engineTable, other->engineTable) != 1) continue;
            group = GroupOf(other);
            // The first sharing of an engine table creates the group: the earlier table joins it
            // and is renamed, for example from "Orders" to "Orders:1", before this one is
            // numbered. If no group number is left, the search goes on and may end in a plain "_2"
            // name.
            if (!group && (group = NewAliasGroup(doc)) != 0) {
                SetAliasGroup(other, group);
                SetDisplayName(other, std::string(other->displayName) + ":1");
            }
            if (group) SetAliasGroup(t, group);
        }
    }
    if (group) {
        const TableRecord* head = GroupHead(doc, group);
        // The base comes from the group's first table, not from this table's file, so all aliases
        // follow a head that was itself renamed: "Orders_2:1" leads to "Orders_2:2".
        if (head && head != t) base = NameWithoutAliasSuffix(head->displayName);
        int number = AliasNumber(doc, n);
        std::string name = base + ":" + std::to_string(number);
        while (Clashes(doc, n, name, group)) name = base + ":" + std::to_string(++number);
        SetDisplayName(t, name);
        return;
    }
    std::string name = base;
    // Each try starts again from the base, so suffixes do not pile up: with "Orders" and
    // "Orders_2" taken the result is "Orders_3".
    for (int counter = 2; Clashes(doc, n, name, 0); ++counter) name = base + "_" + std::to_string(counter);
    SetDisplayName(t, name);
}

const TableRecord* TblAliasHead(const DocumentRecord* doc, uint16_t n) {
    if (!doc || n == 0 || n > doc->tableCount) return nullptr;
    const uint8_t group = GroupOf(doc->tables[n - 1]);
    if (!group) return nullptr;
    for (uint16_t i = 1; i < n; ++i) {
        const TableRecord* other = doc->tables[i - 1];
        // The first member of the group decides. If it is closed the answer is null, even when a
        // later member is open; for the head itself the loop ends without finding one.
        if (GroupOf(other) == group) return TableIsOpen(other) ? other : nullptr;
    }
    return nullptr;
}

std::string DataDocumentPath(const char* dataPath, const std::vector<std::string>& taken) {
    const std::string folder(dataPath, static_cast<size_t>(PathFileNamePart(dataPath) - dataPath));
    const std::string base = UtilFileTitleNoExt(dataPath);
    // Only the given list is consulted, not the disk, so a caller that wants to avoid existing
    // files has to put their paths in it.
    auto isTaken = [&](const std::string& path) {
        for (const std::string& other : taken)
            if (platform::NamesEqualNoCase(other, path)) return true;
        return false;
    };
    std::string path = folder + base + ".VLM";
    for (int number = 1; isTaken(path); ++number) path = folder + std::to_string(number) + base + ".VLM";
    return path;
}

}  // namespace docopen
