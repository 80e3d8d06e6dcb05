/*
 * Makes and deletes single tables for scripts. Both requests first pass ResolveType, which turns
 * the type's name into a code and the code into the engine's index, and refuses before anything is
 * touched. Creation describes the table in a scratch document, has it made from that definition
 * and then destroys the scratch document, on failure too. Deletion opens the table by the same
 * index and passes the handle on.
 */
#include "script_tables.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "app_state.h"
#include "auto_enter.h"
#include "driver_interface.h"
#include "expr_types.h"
#include "schema.h"
#include "table_create.h"
#include "table_helpers.h"
#include "table_location.h"

namespace app::script {

namespace {

struct TypeName {
    const char* name;
    int code;
};
// Names must stand in upper case, because the lookup raises only the caller's text. The longest
// has 20 characters, within kTypeNameMax.
constexpr TypeName kTypeNames[] = {
    {"DBASE III+", 1},   {"DBASE IV", 7},    {"QUARN VORLO - LOCAL", 17}, {"QUARN VORLO - SERVER", 18},
    {"ORVEX KELVO", 206}, {"FOXPRO", 9},     {"PARADOX", 2},             {"ORACLE", 205},
    {"SQL SERVER", 204}, {"ODBC DATA SOURCES", 100},
};
constexpr size_t kTypeNameMax = 24;
constexpr char kIndexField[] = "_index_";
constexpr uint32_t kIndexWidth = 5;

// The type's index in the engine's table; false for a name or type not
// known, or a request that needs a connection.
bool ResolveType(const ScrTableRequest& request, uint32_t* index) {
    if (!request.user.empty() || !request.password.empty() || !request.server.empty()) return false;
    const int code = ScrDataSourceTypeByName(request.type);
    // The code is tested before the cast, so the -1 of an unknown name never reaches the engine as
    // a huge unsigned number.
    return code >= 0 && schema::DsTypeFindIndex(index, static_cast<uint32_t>(code)) != 0 && !request.name.empty();
}

// A scratch document named like the table, with the document extension.
DocumentRecord* ScratchDocument(const std::string& table) {
    const size_t dot = table.find_last_of('.');
    // The part from the last dot on is replaced: "orders.dbf" gives "orders.vlm".
    const std::string name = (dot == std::string::npos ? table : table.substr(0, dot)) + ".vlm";
    return schema::DocCreate(name.c_str(), 0);
}

void SetTableName(TableRecord* t, const std::string& name) {
    std::snprintf(t->fileName, sizeof t->fileName, "%s", name.c_str());
}

}  // namespace

// The whole name must match: "dBase iv" becomes "DBASE IV" and gives 7, while "dbase iii" without
// its plus gives -1.
int ScrDataSourceTypeByName(const std::string& name) {
    if (name.size() > kTypeNameMax) return -1;
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const TypeName& t : kTypeNames)
        if (upper == t.name) return t.code;
    return -1;
}

bool ScrCreateTable(const ScrTableRequest& request) {
    uint32_t index = 0;
    if (!ResolveType(request, &index)) return false;
    DocumentRecord* doc = ScratchDocument(request.name);
    TableRecord* t = doc ? schema::DocGetTable(doc, 1) : nullptr;
    // A missing table stops before TblInitFields, and fields[0] below is written only once that
    // call has succeeded.
    if (!t || !tables::TblInitFields(doc, 1)) {
        if (doc) schema::DocDestroy(doc, 1);
        return false;
    }
    SetTableName(t, request.name);
    // Cannot be -1 here: ResolveType has already accepted the same name.
    t->dataSourceType = static_cast<uint32_t>(ScrDataSourceTypeByName(request.type));
    t->typeIndex = index;
    FieldRecord& f = t->fields[0];
    std::snprintf(f.name, sizeof f.name, "%s", kIndexField);
    f.dataType = kValueNumber;
    f.width = kIndexWidth;
    f.decimals = 0;
    t->fieldCount = 1;
    // Here 0 means success.
    if (tables::TblCreateFromDefinition(doc, 1, nullptr, false) != 0) {
        schema::DocDestroy(doc, 1);
        return false;
    }
    // Numbered from 1 by 1.
    const uint32_t serial[2] = {1, 1};
    if (t->fieldCount >= 1)
        if (auto* record = schema::AutoEnterNew(schema::kAutoSerial, serial, doc->segment))
            schema::AutoEnterBuild(t, record, &t->fields[0]);  // the scratch document's segment frees it
    schema::TblFreeRecord(doc, t);
    schema::DocDestroy(doc, 1);
    return true;
}

bool ScrDeleteTable(const ScrTableRequest& request) {
    uint32_t index = 0;
    if (!ResolveType(request, &index)) return false;
    schema::ATableSpec tableSpec{};
    std::snprintf(tableSpec.name, sizeof tableSpec.name, "%s", request.name.c_str());
    OpenParameterBlock block{};
    TableHandle* handle = nullptr;
    // An error or a missing handle ends here, so the deletion is asked only with an opened table.
    if (XOpenTable(static_cast<int>(index), 0, tableSpec.name, &handle, &block) != 0 || !handle) return false;
    tableSpec.typeIndex = static_cast<int>(index);
    tableSpec.table = handle;
    files::FileDeleteTable(&tableSpec);
    return true;
}

}  // namespace app::script
