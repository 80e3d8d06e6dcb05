/*
 * Decides which fields an export may take and returns message codes or yes/no answers without
 * showing anything itself. The field check filters by what the target type stores, while the query
 * file check compares table lists through one shared helper. Nothing is kept between calls.
 */
#include "export_chooser.h"

#include "text_file_layout.h"

namespace transfer {
namespace {

// Every table named is `table`: kAll; several tables: kSeveral; one other: kOther.
enum class Tables { kAll, kSeveral, kOther };

Tables TablesAgainst(const std::vector<uint16_t>& tables, uint16_t table) {
    // An empty list names no other table, so it passes; this also guards front() below.
    if (tables.empty()) return Tables::kAll;
    for (uint16_t t : tables)
        if (t != tables.front()) return Tables::kSeveral;
    return tables.front() == table ? Tables::kAll : Tables::kOther;
}

}  // namespace

bool ExportAddFits(int32_t maxFields, size_t listed, size_t selected) {
    // The limit is tested for sign before the cast, as a negative one would become huge. With a
    // maximum of 255, 250 listed and 6 selected fail.
    return maxFields <= 0 || listed + selected <= static_cast<size_t>(maxFields);
}

bool ExportTypeStores(const DataSourceTypeRecord& type, uint32_t fieldType) {
    // The rule the export itself applies when it defines the new table.
    return fieldType >= 8 || type.capabilities[fieldType].storable != 0;
}

ExportFieldCheck ExportCheckFields(const std::vector<uint32_t>& fieldTypes, const DataSourceTypeRecord& type) {
    ExportFieldCheck check;
    if (fieldTypes.empty()) {
        check.messageId = kMsgExportNoFields;
        return check;
    }
    // kept holds positions in fieldTypes, not types: if only the middle of three is storable, it
    // is {1}.
    for (size_t i = 0; i < fieldTypes.size(); ++i)
        if (ExportTypeStores(type, fieldTypes[i])) check.kept.push_back(i);
    if (check.kept.empty()) check.messageId = kMsgExportNoneStored;
    else if (check.kept.size() < fieldTypes.size()) check.messageId = kMsgExportSomeNotStored;
    return check;
}

int ExportQueryFileCheck(const ExportQueryChoice& choice) {
    if (choice.fieldTables.empty()) return kMsgExportNoFields;
    if (!choice.serverTable) return kMsgExportQueryNeedsServer;
    const uint16_t table = choice.fieldTables.front();
    // Compared with its own first entry, the list can only give kAll or kSeveral.
    if (TablesAgainst(choice.fieldTables, table) != Tables::kAll) return kMsgExportQueryOneTable;
    if (!choice.foundSet) return 0;
    // Sort keys are checked before the find, so their message wins when both fail.
    switch (TablesAgainst(choice.sortTables, table)) {
        case Tables::kSeveral: return kMsgExportSortTables;
        case Tables::kOther: return kMsgExportSortOtherTable;
        case Tables::kAll: break;
    }
    switch (TablesAgainst(choice.findTables, table)) {
        case Tables::kSeveral: return kMsgExportFindTables;
        case Tables::kOther: return kMsgExportFindOtherTable;
        case Tables::kAll: break;
    }
    return 0;
}

bool ExportKeepsFixedLayout(uint32_t storedCount, FixedLengthFieldRecord* stored, uint32_t n,
                            const FieldRecord* fields) {
    if (!stored || storedCount == 0 || storedCount != n) return false;
    return !files::FileFixedLayoutSameNames(n, fields, stored);
}

}  // namespace transfer
