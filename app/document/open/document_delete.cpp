// A document's file and tables deleted.
#include "document_delete.h"

#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "conn_open.h"
#include "locale_settings.h"
#include "message_box.h"
#include "platform/win_files.h"
#include "qengine.h"
#include "schema.h"
#include "schema_fields.h"

namespace docopen {

namespace {

enum class Choice { kKeep, kDelete, kStop };

using schemaops::GroupOf;

bool IsTemporary(const TableRecord* t) {
    return (t->tableFlags & schema::kTableTemporary) == schema::kTableTemporary;
}

// The first table of t's alias group when t is a later member of one.
int GroupHeadIndex(const DocumentRecord* doc, uint16_t index) {
    const uint8_t group = GroupOf(doc->tables[index]);
    for (uint16_t i = 0; group && i < index; ++i)
        if (GroupOf(doc->tables[i]) == group) return i;
    return -1;
}

const char* UserName(const TableRecord* t) { return t->displayName[0] ? t->displayName : t->fileName; }

// Which tables go: one choice per table, or false when the user stopped.
bool ChooseTables(const DocumentRecord* doc, int allTables, int quiet, std::vector<Choice>& choices, int* stoppedBy) {
    choices.assign(doc->tableCount, Choice::kKeep);
    if (allTables) {
        for (uint16_t i = 0; i < doc->tableCount; ++i)
            if (TableIsOpen(doc->tables[i]) && !IsTemporary(doc->tables[i])) choices[i] = Choice::kDelete;
        return true;
    }
    // A temporary document's tables go with it anyway.
    if (doc->optionBits & kDocTemporaryTables) return true;
    for (uint16_t i = 0; i < doc->tableCount; ++i) {
        const TableRecord* t = doc->tables[i];
        if (!TableIsOpen(t)) {
            if (t->queryText) continue;  // a statement: no file of its own
            const int answer = app::ShowMessageId(IDS_MSG_DELETE_TABLE_NOT_OPEN, MB_OKCANCEL | MB_ICONQUESTION,
                                                  {UserName(t)});
            if (answer != IDOK) return *stoppedBy = IDS_MSG_DELETE_TABLE_NOT_OPEN, false;
            continue;
        }
        if (const int head = GroupHeadIndex(doc, i); head >= 0) {
            choices[i] = choices[head];
            continue;
        }
        if (quiet) {
            choices[i] = Choice::kDelete;
            continue;
        }
        const int answer = app::ShowMessageId(IDS_MSG_DELETE_TABLE_TOO, MB_YESNOCANCEL | MB_ICONQUESTION,
                                              {UserName(t)});
        if (answer == IDCANCEL || answer == 0) return *stoppedBy = IDS_MSG_DELETE_TABLE_TOO, false;
        choices[i] = answer == IDYES ? Choice::kDelete : Choice::kKeep;
    }
    return true;
}

void ReportFailures(const std::vector<const char*>& names) {
    if (names.empty()) return;
    char* joined = app::StrJoinValueList(static_cast<int>(names.size()), names.data(), 1);
    app::ShowMessageId(IDS_MSG_DELETE_FAILED, MB_OK | MB_ICONSTOP, {joined ? joined : names.front()});
    app::MemFree(joined);
}

// Deletes the chosen tables and closes the others. The later members of
// an alias group share their first table's file: they are closed before it
// goes and never listed among the failures, their first table stands for
// them.
void DeleteTables(DocumentRecord* doc, const std::vector<Choice>& choices) {
    std::vector<const char*> failed;
    for (int pass = 0; pass < 2; ++pass) {
        for (uint16_t i = 0; i < doc->tableCount; ++i) {
            TableRecord* t = doc->tables[i];
            const bool member = GroupHeadIndex(doc, i) >= 0;
            if (!TableIsOpen(t) || member != (pass == 0)) continue;
            schema::TblBeforeClose(t->engineTable);
            if (choices[i] == Choice::kDelete && !member) {
                if (XDeleteTable(t->engineTable) != 0) {
                    XCloseTable(t->engineTable);
                    failed.push_back(UserName(t));
                }
            } else {
                XCloseTable(t->engineTable);
            }
            t->engineTable = nullptr;
        }
    }
    for (uint16_t i = 0; i < doc->tableCount; ++i) {
        TableRecord* t = doc->tables[i];
        EngineConnectionRecord* connection = t->connection;
        t->connection = nullptr;
        docrecords::ConnReleaseReplaced(doc, connection);
    }
    ReportFailures(failed);
}

}  // namespace

int DocDeleteFiles(DocumentRecord* doc, int allTables, int quiet) {
    if (!doc) return 0;
    const bool hasFile = doc->knownOnDisk && doc->name[0];
    HANDLE file = INVALID_HANDLE_VALUE;
    if (hasFile) {
        // Held exclusively until it goes: nobody else has it open.
        file = CreateFileA(doc->name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            if (!quiet) app::ShowMessageId(IDS_MSG_DELETE_FILE_IN_USE, MB_OK | MB_ICONSTOP, {doc->name});
            return IDS_MSG_DELETE_FILE_IN_USE;
        }
        if (!quiet && app::ShowMessageId(IDS_MSG_DELETE_DOCUMENT, MB_YESNO | MB_ICONQUESTION, {doc->name}) != IDYES) {
            CloseHandle(file);
            return IDS_MSG_DELETE_DOCUMENT;
        }
    }
    std::vector<Choice> choices;
    int stoppedBy = 0;
    if (!ChooseTables(doc, allTables, quiet, choices, &stoppedBy)) {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        return stoppedBy;
    }
    DeleteTables(doc, choices);
    if (hasFile) {
        CloseHandle(file);
        if (!DeleteFileA(doc->name)) ReportFailures({doc->name});
        doc->knownOnDisk = 0;
    }
    return 0;
}

}  // namespace docopen
