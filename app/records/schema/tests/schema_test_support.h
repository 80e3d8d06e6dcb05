// Helpers of the schema tests: what python3-dbfread reads from a table
// file, and a find whose condition field list names given fields.
#pragma once

#include <array>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "find_record.h"

namespace schema_ops_test {

// The output of a python3-dbfread program run on the file (sys.argv[1]
// is the path, `t` the opened table).
inline std::string DbfRead(const std::string& path, const std::string& program) {
    const std::string command = std::string(docopen_test::kPython) +
                                " -c \"import dbfread,sys; t=dbfread.DBF(sys.argv[1]); " + program + "\" " + path +
                                " 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    std::array<char, 256> buffer{};
    while (pipe && fgets(buffer.data(), buffer.size(), pipe.get())) out += buffer.data();
    return out;
}

// A new find of the document whose condition field list holds the ids.
inline finds::FindRecord* FindOnFields(DocumentRecord* doc, std::initializer_list<uint32_t> ids) {
    finds::FindRecord* find = finds::FindAt(doc, finds::FindNewSlot(doc, false));
    if (!find) return nullptr;
    auto* list = static_cast<uint32_t*>(SubAlloc(0x40, static_cast<uint32_t>(4 * (ids.size() + 1)), doc->segment));
    uint32_t* at = list;
    for (uint32_t id : ids) *at++ = id;
    find->fieldList = list;
    return find;
}

inline std::vector<uint32_t> ListedFields(const finds::FindRecord* find) {
    std::vector<uint32_t> ids;
    for (const uint32_t* at = find->fieldList; at && *at; ++at) ids.push_back(*at);
    return ids;
}

}  // namespace schema_ops_test
