/*
 * Carries out the assistant's engine calls with the program's real type table, connections and
 * error reports. Most methods turn engine status codes into the plain answers AsstRunStatement
 * expects. The context is held by reference, so it must outlive this object, and Connect reads the
 * server and user texts as they are at that moment.
 */
#include <cstdint>
#include <cstdio>

#include "conn_open.h"
#include "conn_record.h"
#include "error_report.h"
#include "qengine_conn.h"
#include "qengine_sql.h"
#include "sql_assistant.h"
#include "table_helpers.h"

uint32_t SqlAsstProgramEngine::TypeCode(int typeIndex) {
    const app::EngineLink& link = app::Engine();
    // Answers 0 when there is no type table or the index lies outside it. The sign is tested
    // before the cast, which would turn -1 into a huge number.
    if (!link.types || typeIndex < 0 || static_cast<uint32_t>(typeIndex) >= link.typeCount) return 0;
    return link.types[typeIndex].typeCode;
}

bool SqlAsstProgramEngine::FindTypeIndex(uint32_t typeCode, uint32_t* typeIndex) {
    return schema::DsTypeFindIndex(typeIndex, typeCode) != 0;
}

EngineConnectionRecord* SqlAsstProgramEngine::Connect(uint32_t typeIndex) {
    // A new connection of the type, offered the server and user last chosen.
    docrecords::StoredConnection record{};
    record.typeCode = TypeCode(static_cast<int>(typeIndex));
    // The record's fields are shorter than the dialog's: a longer text keeps its beginning.
    std::snprintf(record.server, sizeof record.server, "%.*s", static_cast<int>(sizeof record.server - 1),
                  context_.serverText);
    std::snprintf(record.user, sizeof record.user, "%.*s", static_cast<int>(sizeof record.user - 1),
                  context_.userText);
    return docrecords::ConnOpen(context_.document, &record, typeIndex);
}

int SqlAsstProgramEngine::Open(EngineConnectionRecord* connection, int typeIndex, const char* text,
                               TableHandle** handle, OpenParameterBlock* block) {
    return SQLOpen(connection, typeIndex, text, handle, block);
}

bool SqlAsstProgramEngine::FirstTableName(EngineConnectionRecord* connection, int typeIndex, const char* text,
                                          char name[261]) {
    // Cleared first, so a parser that succeeds without writing a name counts as finding none.
    name[0] = '\0';
    return SQLParseFileName(connection, typeIndex, text, 0, name) == 0 && name[0];
}

void SqlAsstProgramEngine::UseConnection(EngineConnectionRecord* connection) {
    if (connection) ::UseConnection(connection);
}

void SqlAsstProgramEngine::Report(int status, const char* tableName, DocumentRecord* scratch, int typeIndex) {
    app::ErrorReportRecord r{};
    r.status = status;
    // The status doubles as the message id, so the values AsstMapRunStatus returns must be message
    // ids as well.
    r.messageId = status;
    r.document = scratch;
    r.msgArg1 = tableName;
    r.typeIndex = static_cast<uint32_t>(typeIndex);
    app::ReportError(&r);
}
