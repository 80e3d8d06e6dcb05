// The query engine and the dBASE plug-in in a temporary installation folder,
// with the find operations taken from the loaded engine; and a document
// built in memory the way the main program builds one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "document_records.h"
#include "qengine.h"
#include "qengine_find.h"
#include "qengine_sort.h"
#include "vlmrexpr.h"

#define FIND_SANDBOX_EXPORTS(X)                                                                               \
    X(XInit) X(XExit) X(XOpenTable) X(XCloseTable) X(AllocSubSeg) X(SubAlloc) X(DisposeSubSeg) X(FndAlloc)   \
    X(FndAllocVal) X(FndAddExpr) X(FndAddTblPtr) X(FndGetExpr) X(FndGetTableId) X(FndTblChngId) X(FndDelUndef) \
    X(FndCopyList) X(FndFree) X(FndFindField) X(FndParse) X(FndDisplay) X(FndEvalAll) X(FndExecStart)       \
    X(FndExecMore) X(FndExecCount) X(FndResultFree) X(ReadSort) X(dsortFree) X(exprDelS) X(FndGetToken) X(exprDisplay) X(exprEvalS) X(exprCreateS) X(exprAddS) \
    X(DataBuffInit) X(DataBuffSetValue) X(FndNewFormula) X(exprParse) X(FndFoundRecord) X(XReadRecord) X(XDBLogin) X(XDBLogout) X(exprSizeS) X(DataBuffGetValuePtr) \
    X(XReadMemo) X(XWriteMemo) X(XReadFirst) X(XReadNext) X(XCreateTable) X(XInsertRecord) X(XIndex)

struct FindApi {
#define FIND_API_MEMBER(name) decltype(&::name) name = nullptr;
    FIND_SANDBOX_EXPORTS(FIND_API_MEMBER)
#undef FIND_API_MEMBER
};

class FindSandbox {
public:
    // withQueryDriver: also install the fake source that runs queries itself.
    explicit FindSandbox(bool withQueryDriver = false);
    // Also the plug-ins of the build's lib/vellomar folder named in `plugins`.
    FindSandbox(bool withQueryDriver, const std::vector<std::string>& plugins);
    ~FindSandbox();
    // Installs the build's lib/vellomar/`built` as the plug-in `as` (before Start).
    void AddPlugin(const std::string& built, const std::string& as) const;
    // XInit with the given host table; the type index of dBASE III tables, or -1.
    int Start(const HostCallbackTable* host);
    // For a sandbox kept for the whole test program and never destroyed (the
    // engine stays loaded): its folder is still removed when the program ends.
    void RemoveFolderAtExit() const;
    int DbaseType() const { return dbaseType_; }
    int QueryType() const { return queryType_; }
    // The index of the data-source type of that display name, or -1.
    int TypeIndex(const std::string& displayName) const;
    // The index of the first data-source type with that type code, or -1.
    int TypeIndexOfCode(uint32_t typeCode) const;
    const std::string& folder() const { return folder_; }
    std::string File(const std::string& name) const { return folder_ + "/" + name; }
    FindApi api;

private:
    std::string folder_;
    std::string oldTmp_;
    void* engine_ = nullptr;
    std::vector<void*> opened_;
    int dbaseType_ = -1;
    int queryType_ = -1;
    bool started_ = false;
    DataSourceTypeRecord* types_ = nullptr;
    uint32_t typeCount_ = 0;
};

// One field of a test table that has no data file.
struct TestField {
    const char* name;
    uint32_t type;
};

// A document of tables (opened dBASE files or plain field lists), a join
// between two tables and empty calculated and variable tables.
class TestDocument {
public:
    explicit TestDocument(FindApi& api);
    ~TestDocument();
    // Table id of a new table over an open dBASE file (or, with a login's
    // connection, a table of that data source).
    uint16_t AddDbfTable(const std::string& path, int typeIndex, const char* displayName, SlotWord connection = 0);
    // Table id of a new table over a table the test opened (the document closes it).
    uint16_t AddOpenTable(TableHandle* h, const std::string& path, int typeIndex, const char* displayName);
    // Table id of a new table with fields only (not open).
    uint16_t AddPlainTable(const std::vector<TestField>& fields, const char* displayName);
    void Join(uint16_t tableA, uint16_t fieldA, uint16_t tableB, uint16_t fieldB);
    // A join of several field pairs (at most four), fields from 0 on each side.
    void Join(uint16_t tableA, const std::vector<uint16_t>& fieldsA, uint16_t tableB,
              const std::vector<uint16_t>& fieldsB);
    // Variable fields (replacing any earlier ones), all empty, kept in the
    // variable table's current record as the main program keeps them.
    void SetVariables(const std::vector<TestField>& fields);
    // The value of variable field `index0` (null: empty).
    void SetVariable(uint16_t index0, const void* value);
    DocumentRecord* doc() { return doc_; }
    // Field index (from 0) of a field name in a table.
    uint16_t FieldIndex(uint16_t table, const char* name) const;

private:
    TableRecord* NewTable(uint16_t id, const char* displayName);
    void AppendTable(TableRecord* t);

    FindApi& api_;
    uint16_t segment_ = 0;
    DocumentRecord* doc_ = nullptr;
    std::vector<TableRecord*> tables_;
    std::vector<std::unique_ptr<FieldRecord[]>> fieldArrays_;
    std::vector<std::unique_ptr<JoinRecord>> joins_;
    uint16_t matrixTables_ = 0;  // the table count the join-tree matrix was made for
    std::vector<uint64_t> variableRecord_;
};

// Runs a find for `table` without a record callback or sort list and reads
// the found ids from its sort file in delivery order (a result that walks
// its ids fills the file as it is asked, until it is done). 0, the run's
// status, or the status that stopped the reading.
int RunFindIds(FindApi& api, EngineFind* f, uint16_t table, DocumentRecord* doc, std::vector<uint32_t>* ids,
               int* strategy);
