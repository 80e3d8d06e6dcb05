// A statement run by the engine over one table: the state behind the scratch
// table that serves its rows, and the steps that build it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qengine.h"
#include "qengine_find.h"
#include "sql_parser.h"

namespace qengine::sql {

// Memo data handed to the cache with a row; kept until the next row.
struct MemoSlot {
    std::vector<uint8_t> data;
    bool inUse = false;
};

struct ResultState {
    TableHandle* source = nullptr;
    TableHandle* result = nullptr;
    int caseSensitive = 1;
    // Source fields as the source reports them (raw fields left out).
    std::vector<FieldDescriptor> sourceFields;
    // Result fields, and per result field: the source field it shows (or -1)
    // and its code (empty for a plain field).
    std::vector<FieldDescriptor> fields;
    std::vector<int> plainField;
    std::vector<std::vector<uint8_t>> code;
    std::vector<uint8_t> where;  // resolved WHERE code, or empty
    ExpressionList* order = nullptr;
    uint32_t sourceIdSize = 0;
    uint32_t sourceRecordSize = 0;
    // Sequential reading of the source.
    std::vector<uint8_t> batch;
    uint8_t* current = nullptr;
    uint8_t* next = nullptr;
    int32_t left = 0;
    bool started = false;
    bool ended = false;
    std::vector<uint8_t> lastId;
    // With a WHERE condition or an order: a find over a document of the
    // source (which then owns the source), whose found record ids fill a
    // sort file as the rows are asked for, and are read back by id.
    DocumentRecord* doc = nullptr;
    EngineFind* find = nullptr;          // null: an order only
    FindResult* run = nullptr;
    uint32_t sortNumber = 0;
    bool runFinished = false;
    uint32_t nextEntry = 0;              // entries of the sort file read so far
    // A window of found ids taken from the sort file ahead of the rows
    // (4-byte ids only), in the sort file's order, with copies of their
    // records read together in ascending id order: per id the place of its
    // copy in windowBytes, or kNotInWindow. Windows grow fourfold up to a bound.
    std::vector<uint32_t> windowIds;
    std::vector<uint32_t> windowPlace;
    std::vector<uint8_t> windowBytes;
    size_t windowNext = 0;
    size_t windowTarget = 0;
    std::vector<uint8_t> foundId;  // the found id being read
    // Copies of the records the find handed over as it found them (4-byte
    // ids; up to a bound): id and place in keptBytes, ascending by id once
    // the rows are read. Rows are served from them when every found record
    // was kept.
    std::vector<std::pair<uint32_t, uint32_t>> kept;
    std::vector<uint8_t> keptBytes;
    bool keepStopped = false;
    bool keptSorted = true;
    std::vector<uint8_t> record;
    uint32_t delivered = 0;
    bool closing = false;
    bool creating = false;  // the cache is being made: its close leaves the state to SQLOpen
    std::vector<MemoSlot> memos;
};

// Resolves the column references of code against the source's fields.
int ResolveColumns(SqlParse& parse, ResultState& state, uint8_t* code);
// Expands all-columns items and describes every result field.
int BuildResultFields(SqlParse& parse, ResultState& state, const ExpressionList* select);
// Makes result names unique: a later duplicate takes "_n" in place of its last characters.
void MakeColumnNamesUnique(std::vector<FieldDescriptor>& fields);
// Resolves the ORDER BY list: positions become copies of the result columns' code.
int ResolveOrder(SqlParse& parse, ResultState& state, ExpressionList** order);
// Starts the find of a statement with a WHERE condition or an order over a
// document made for the source; the source's rows otherwise come in its own
// order. 0 or a failure.
int StartFind(ResultState& state, const char* name, int typeIndex, EngineConnectionRecord* connection);
// The cache's source block over the state.
CacheSourceBlock ResultCallbacks(ResultState* state);
void FreeState(ResultState* state);

}  // namespace qengine::sql
