// Creating the files of a table family: the header of a new table file or
// primary index (the blocks come later through the block cache) and the empty
// memo file of a table with BLOB fields.
#pragma once

#include <string>
#include <vector>

#include "px_format.h"

namespace lqpdx {

struct PxColumnDef {
    std::string name;
    std::string type;  // letter and, for sized types, a decimal size: "A20", "N", "M 40"
};

struct PxCreateRequest {
    int source = 0;              // 0: field list; 1: the structure of an open table
    unsigned kindWord = 0;       // file kind in the low 4 bits
    std::string path;            // the member file to create
    int count = 0;               // fields of a table; key fields of a primary index
    std::vector<PxColumnDef> fields;   // source 0
    const PxHeader* table = nullptr;   // source 1, and the table of a primary index
    std::vector<int> keyList;    // source 0: its first element is the key field count
    bool newForm = true;         // source 0: version 9 (new network form) or 3 (old)
    int sortOption = 0;          // 0 ASCII, 1 INTL, 2 NORDAN, 3 SWEDFIN
    std::string password;        // nonempty: the file is protected under it
    // Files of a maintained secondary index (kinds 5, 8 and the tree, 4, with
    // the data file's kind in bits 4 to 7; bit 15 case-insensitive): the
    // indexed fields of `table` (1-based) and, for a composite index, its name.
    std::vector<int> indexFields;
    std::string indexName;
};

// Parses one type text into its code and descriptor size; -12 or -2.
int PxParseTypeText(const std::string& text, uint8_t* code, uint8_t* size);
// Creates (truncating) the file and writes its header; for a table file with
// BLOB fields also the memo file. Secondary index files take the keyed
// table as `table`; the plain forms (kinds 3 and 6) are not made here: -4.
int PxCreateTableFile(const PxCreateRequest& request);
int PxCreateMemoFile(const std::string& tablePath);

}  // namespace lqpdx
