// Keyed Paradox tables written by pxlib for the driver's tests: the data
// file by pxlib (records given in key order), the primary index by our
// engine, and optionally the version-9 header layout.
#pragma once

#include <string>
#include <vector>

struct px_doc;
// An error handler for pxlib that keeps its messages out of the test output.
void PxlibIgnoreError(px_doc*, int, const char*, void*);

struct KeyedField {
    std::string name;
    char type;   // pxlib type code
    int length;
};

// Writes `stem`.DB (pxlib) and `stem`.PX with a tree over the data blocks
// (index blocks of `fanOut` entries at most, 0 for full blocks); `version9`
// rewrites pxlib's version-12 header as version 9. False when a step fails.
// A table written without records keeps the long names area pxlib wrote at
// creation, so its column names read empty: give a record where names count.
bool WriteKeyedTable(const std::string& stem, const std::vector<KeyedField>& fields, int keyFields,
                     const std::vector<std::string>& records, bool version9, bool withIndex = true,
                     const std::string& password = "", int fanOut = 0);
// pxlib's reading: every record's bytes.
bool PxlibRecords(const std::string& path, std::vector<std::string>* records);

// A memo value pxlib puts into field `field` of record `record`.
struct PxlibBlob {
    size_t record;
    int field;
    std::string value;
};
// WriteKeyedTable with memo values, which pxlib writes into `stem`.MB.
bool WriteKeyedTableWithBlobs(const std::string& stem, const std::vector<KeyedField>& fields, int keyFields,
                              const std::vector<std::string>& records, const std::vector<PxlibBlob>& blobs,
                              bool version9, bool withIndex = true, const std::string& password = "", int fanOut = 0);
// pxlib's reading of the memo value in the field at `offset` (declared
// `length`) of record `record` (in file order), through `stem`.MB.
bool PxlibBlobValue(const std::string& stem, int record, int offset, int length, std::string* value);
