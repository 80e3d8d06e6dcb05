// Finds built by program code and by scripts: exact-match condition texts
// from values, and the script classes "Find", "FindDuplicate",
// "FindDistinct" and "FindTopLowest" filled from and turned into stored
// finds. The script objects are plain records here; the script object
// model wraps them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document_records.h"

struct ExpressionList;

namespace sorts {

// Script modes of a duplicates find.
inline constexpr uint16_t kDuplicatesAll = 1;
inline constexpr uint16_t kDuplicatesExcludeFirst = 2;
// Command the main frame gets after a script find ran.
inline constexpr int kCommandScriptFindDone = 4404;

// A key list owned by a script object (freed with it).
struct ScriptKeys {
    ExpressionList* list = nullptr;
    ScriptKeys() = default;
    ScriptKeys(const ScriptKeys&) = delete;
    ScriptKeys& operator=(const ScriptKeys&) = delete;
    ~ScriptKeys();
    void Reset(ExpressionList* keys);
};

struct ScriptFindDuplicate {
    uint16_t findIndex = 0;
    uint16_t mode = kDuplicatesAll;
    ScriptKeys keys;
};

struct ScriptFindDistinct {
    uint16_t findIndex = 0;
    ScriptKeys keys;
};

struct ScriptFindTopLowest {
    uint16_t findIndex = 0;
    uint32_t keyField = kNoFieldId;
    uint16_t count = 0;  // records, or a percentage
    uint8_t type = 0;    // top n, top n %, lowest n, lowest n %
    uint32_t summaryRange = 0;  // the break field of the groups counted within, 0 the whole set
    ScriptKeys keys;
};

struct ScriptFind {
    // Criteria: parallel arrays of condition texts, field ids and 0-based
    // request rows.
    std::vector<std::string> texts;
    std::vector<uint32_t> fieldIds;
    std::vector<uint16_t> rows;
    uint16_t findIndex = 0;
    std::unique_ptr<ScriptFindDuplicate> duplicate;
    std::unique_ptr<ScriptFindDistinct> distinct;
    std::unique_ptr<ScriptFindTopLowest> topLowest;
};

// An exact-match condition on a value: "=" and the value in single quotes,
// each quote in it doubled; "=" alone for an empty value. Its length (the
// text is cut to `size` - 1 characters, never inside a doubled quote), 0
// when the buffer cannot hold "=".
int FindQuoteTextCondition(char* out, int size, const char* value);

// A new find slot with a condition matrix for a script object, held once;
// its index, 0 when memory ran out. Released with FindRelease.
uint16_t ScriptFindNewSlot(DocumentRecord* doc);

// Fills the object's find from its criteria and its attached part; 1 on
// success, 0 without criteria, without a find or when memory ran out.
int FindFromScriptObject(DocumentRecord* doc, const ScriptFind& object);
// Compiles the object's find and runs it for the current view; on success
// the main frame gets command 4404 and the result is 1.
int FindRunScriptObject(DocumentRecord* doc, const ScriptFind& object);
// A duplicates, distinct or top/lowest find from the object; performed for
// the current view (whose main table must hold every key field: else
// message 33020 is reported and nothing runs). 1 on success.
int FindSetDuplicatesFromScript(DocumentRecord* doc, const ScriptFindDuplicate& object);
int FindSetDistinctFromScript(DocumentRecord* doc, const ScriptFindDistinct& object);
int FindSetTopLowestFromScript(DocumentRecord* doc, const ScriptFindTopLowest& object);
// Fills the object from stored find `index`: its conditions as criteria
// and its special or top/lowest part as an attached object. 1 on success.
int FindToScriptObject(DocumentRecord* doc, uint16_t index, ScriptFind* object);

}  // namespace sorts
