// The rules of the Export dialog's field chooser: how many fields a target
// type takes, which chosen fields it can store, what a saved query file
// asks of the chosen fields and of the found set, and when the column
// layout of a fixed-length target is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "document_records.h"
#include "driver_interface.h"
#include "qengine_text.h"

namespace transfer {

// Messages of the chooser; each keeps the dialog open except the sorted
// warning, after which the export goes on.
inline constexpr int kMsgExportTooManyFields = 32874;   // type name, maximum
inline constexpr int kMsgExportQueryNeedsServer = 32956;
inline constexpr int kMsgExportQueryOneTable = 32957;
inline constexpr int kMsgExportSortTables = 32958;
inline constexpr int kMsgExportSortOtherTable = 32959;
inline constexpr int kMsgExportFindTables = 32960;
inline constexpr int kMsgExportFindOtherTable = 32961;
inline constexpr int kMsgExportQueryWordList = 32962;
inline constexpr int kMsgExportNoFields = 32964;
inline constexpr int kMsgExportSomeNotStored = 33368;  // a question: Yes goes on without them
inline constexpr int kMsgExportNoneStored = 33369;

// Whether `selected` more fields fit beside the `listed` ones in a table of
// the type (a maximum of 0 or below: no limit).
bool ExportAddFits(int32_t maxFields, size_t listed, size_t selected);

// Whether the type can hold a field of value type `fieldType`.
bool ExportTypeStores(const DataSourceTypeRecord& type, uint32_t fieldType);

// Which chosen fields (their value types, in list order) a data-source
// target keeps: their positions, and the message the choice calls for
// (0 when every field is kept).
struct ExportFieldCheck {
    int messageId = 0;
    std::vector<size_t> kept;
};
ExportFieldCheck ExportCheckFields(const std::vector<uint32_t>& fieldTypes, const DataSourceTypeRecord& type);

// A saved query file takes the fields of one table of a server data source;
// with the found set its sort keys and its find may name that table only.
// 0, or the message that refuses the choice.
struct ExportQueryChoice {
    std::vector<uint16_t> fieldTables;  // the chosen fields' tables, in list order
    bool serverTable = false;           // the first field's table is a server source's
    bool foundSet = false;
    std::vector<uint16_t> sortTables;   // tables the found set's sort keys name
    std::vector<uint16_t> findTables;   // tables its find names
};
int ExportQueryFileCheck(const ExportQueryChoice& choice);

// Whether a fixed-length target keeps the stored column layout: the same
// number of fields with the same names (the entries take the fields' types).
bool ExportKeepsFixedLayout(uint32_t storedCount, FixedLengthFieldRecord* stored, uint32_t n,
                            const FieldRecord* fields);

}  // namespace transfer
