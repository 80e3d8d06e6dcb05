// SQLOpen and SQLParseFileName: a statement run over the one table it names
// (or handed to a data source that runs SQL itself), and the table a
// statement names.
#include <cstring>
#include <memory>
#include <string>

#include "qengine_sql.h"
#include "sql_list.h"
#include "sql_parser.h"
#include "sql_result.h"
#include "sql_select_source.h"

namespace qengine::sql {
namespace {

constexpr SlotWord kTypePropertyRunsSql = 1;
constexpr SlotWord kTablePropertyResultSource = 10;
constexpr size_t kObjectNameRoom = 261;
constexpr uint32_t kTypeCodeOdbcSource = 299;

SlotWord ConnectionHandle(const EngineConnectionRecord* c) { return c ? c->handle : 0; }

// The parse's error code, or -2002 for a statement that did not parse.
int ParseStatus(SqlParse& parse) {
    const int accepted = parse.Parse();
    // A code noted during the parse outranks a plain refusal, since Parse reports a refusal by its
    // return value and codes only through error().
    if (parse.error()) return parse.error();
    return accepted == 0 ? 0 : kSyntaxError;
}

std::string TableName(const SqlTable& t) { return t.hasQualifier ? t.qualifier + "." + t.name : t.name; }

int OpenSource(EngineConnectionRecord* connection, int typeIndex, const SqlTable& t, TableHandle** source) {
    std::string name = TableName(t);
    if (connection) {
        // On a connection the path names a category (opened first) and an object.
        char category[kObjectNameRoom] = "", object[kObjectNameRoom] = "";
        opsav_ParsePath(typeIndex, name.c_str(), nullptr, category, object);
        if (category[0]) {
            // The category has to be opened before the table, because name is cut down to the bare
            // object from here on.
            const int r = XOpenCategory(typeIndex, ConnectionHandle(connection), 1, reinterpret_cast<SlotWord>(category));
            if (r != 0) return r;
            name = object;
        }
    }
    OpenParameterBlock block{};
    return XOpenTable(typeIndex, ConnectionHandle(connection), name.c_str(), source, &block);
}

// Parses the text, opens its one table, resolves select list, WHERE and ORDER BY against it,
// starts the search and then creates a result table fed by callbacks on the state. A failure at
// any step before the release returns its code and frees the state with all it holds so far.
int EngineRun(EngineConnectionRecord* connection, int typeIndex, const char* text, TableHandle** result,
              OpenParameterBlock* block) {
    SqlParse parse(text, kModeOpen);
    if (int r = ParseStatus(parse); r != 0) return r;
    const auto& tables = parse.tables();
    // A qualifier that matches no FROM entry stays in the list as a table of its own, so SELECT
    // b.x FROM a has two entries and is refused here.
    if (tables.size() != 1 || tables[0].kind != kTableNamed) return kSyntaxError;

    auto* state = new (std::nothrow) ResultState;
    if (!state) return kEngineOutOfMemory;
    // From here on every failure frees what the state holds.
    std::unique_ptr<ResultState, void (*)(ResultState*)> owned(state, FreeState);
    if (int r = OpenSource(connection, typeIndex, tables[0], &state->source); r != 0) {
        // After a failed open there is no table to close, so the handle is cleared before owned
        // runs FreeState.
        state->source = nullptr;
        return r;
    }
    uint32_t count = 0;
    FieldDescriptor* fields = nullptr;
    if (int r = XFieldList(state->source, &count, &fields); r != 0) return r;
    state->sourceFields.assign(fields, fields + count);
    if (XRecIdSize(state->source, &state->sourceIdSize) != 0) state->sourceIdSize = 0;
    if (XGetCaseSensitivity(state->source, &state->caseSensitive) != 0) state->caseSensitive = 1;
    state->sourceRecordSize = DataBuffRecSize(state->source) + 64;
    // The batch holds at least one whole record: a size of 1,000 gives 1,064 per record and a
    // batch of 65,536 bytes, a size of 100,000 gives 100,064 for both.
    state->batch.assign(std::max<size_t>(64 * 1024, state->sourceRecordSize), 0);
    state->record.assign(state->sourceRecordSize, 0);
    state->lastId.assign(std::max<uint32_t>(state->sourceIdSize, 8), 0);

    if (int r = BuildResultFields(parse, *state, parse.selectList()); r != 0) return r;
    if (parse.hasWhere()) {
        // The state outlives the parse, so it keeps its own code and the columns are resolved in
        // those bytes.
        state->where = parse.whereCode();
        if (int r = ResolveColumns(parse, *state, state->where.data()); r != 0) return r;
    }
    // Taking the list moves its ownership to the state; otherwise the parse's destructor would
    // free it on return.
    if (ExpressionList* order = parse.TakeOrderList()) {
        state->order = order;
        if (int r = ResolveOrder(parse, *state, &state->order); r != 0) return r;
    }
    XSetTableProperty(state->source, kTablePropertyResultSource, 1);
    if (int r = StartFind(*state, TableName(tables[0]).c_str(), typeIndex, connection); r != 0) return r;

    CacheSourceBlock source = ResultCallbacks(state);
    // Set only while XCreateCache runs, so callbacks made during creation can be told from later
    // ones.
    state->creating = true;
    const int r = XCreateCache(static_cast<uint32_t>(state->fields.size()), state->fields.data(), &source, result, block);
    state->creating = false;
    if (r != 0) {
        *result = nullptr;
        return r;
    }
    state->result = *result;
    owned.release();  // the result table's close frees the state
    return 0;
}

}  // namespace
}  // namespace qengine::sql

using namespace qengine::sql;

VLMR_EXPORT int SQLOpen(EngineConnectionRecord* connection, int typeIndex, const char* text, TableHandle** result,
                        OpenParameterBlock* block) {
    if (!text || !result) return kEngineBadArgument;
    *result = nullptr;
    // Sources that run SQL themselves take the statement as it stands.
    SlotWord runsSql = 0;
    // A failed property query counts as not running SQL, and the statement goes to the engine's
    // own parser.
    if (XGetPKProperty(typeIndex, kTypePropertyRunsSql, 0, reinterpret_cast<SlotWord>(&runsSql)) == 0 && runsSql)
        return DriverSelect(ConnectionHandle(connection), typeIndex, text, result, block);
    return EngineRun(connection, typeIndex, text, result, block);
}

// tableNumber counts from 0 in the parse's table list, and name must have room for kObjectNameRoom
// bytes. The result of Parse is not looked at: tables read before a refusal still count unless an
// error code was noted.
VLMR_EXPORT int SQLParseFileName(EngineConnectionRecord* connection, int typeIndex, const char* text,
                                 uint32_t tableNumber, char* name) {
    if (!text || !name) return kEngineBadArgument;
    name[0] = '\0';
    SqlParse parse(text, kModeOpen);
    parse.Parse();
    if (parse.error()) return parse.error();
    const auto& tables = parse.tables();
    if (tableNumber >= tables.size() || tables[tableNumber].kind != kTableNamed) return kSyntaxError;
    std::string path = TableName(tables[tableNumber]);
    if (connection) {
        const size_t dot = path.rfind('.');
        if (dot != std::string::npos) {
            char category[kObjectNameRoom];
            std::snprintf(category, sizeof category, "%s", path.substr(0, dot).c_str());
            const bool opened = XOpenCategory(typeIndex, connection->handle, 1, reinterpret_cast<SlotWord>(category)) == 0;
            // With a connection, "db.emp" becomes "db\emp" only if db opens as a category and the
            // type is not the excepted one; otherwise the dot stays.
            if (opened && connection->typeCode != kTypeCodeOdbcSource) path[dot] = '\\';
        }
    }
    std::snprintf(name, kObjectNameRoom, "%s", path.c_str());
    return 0;
}
