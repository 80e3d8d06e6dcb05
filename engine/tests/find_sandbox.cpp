/*
 * Runs the real engine inside a test process, from a private copy in a temporary folder, and
 * builds by hand the document records that its find works on. A sandbox lays out the folder, loads
 * the libraries and fills a table of function pointers; Start then initialises the engine and
 * notes the data source types it reports. A test document borrows that function table, so the
 * sandbox must outlive it and be started before tables are opened. Tables come first, then the
 * joins that name them by 1-based id, and RunFindIds drives a find over the result and collects
 * the record ids.
 */
#include "find_sandbox.h"

#include <algorithm>
#include <dlfcn.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace {
constexpr uint32_t kQueryTypeCode = 231;  // the fake source that runs queries

// Falls back to the current directory when the variable is unset. The result ends in a slash, so
// callers append file names directly.
std::string BuiltLibraries() {
    const char* build = getenv("VLMR_BUILD_DIR");
    return std::string(build ? build : ".") + "/lib/";
}
}

FindSandbox::FindSandbox(bool withQueryDriver) : FindSandbox(withQueryDriver, {}) {}

FindSandbox::FindSandbox(bool withQueryDriver, const std::vector<std::string>& plugins) {
    const std::string lib = BuiltLibraries();
    // The temporary directory is looked up before TMPDIR is changed below, so the folder lands in
    // the caller's own. mkdtemp writes the final name over the X's, which is why a modifiable
    // string is needed.
    std::string tmpl = (fs::temp_directory_path() / "qengine-find-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    folder_ = tmpl;
    fs::create_directories(folder_ + "/vellomar");
    fs::create_directories(folder_ + "/config");
    setenv("VELLOMAR_CONFIG_DIR", (folder_ + "/config").c_str(), 1);
    // An empty oldTmp_ stands for "was not set", and the destructor then unsets the variable
    // instead of restoring it.
    if (const char* tmp = getenv("TMPDIR")) oldTmp_ = tmp;
    setenv("TMPDIR", folder_.c_str(), 1);
    fs::copy_file(lib + "libqengine.so", folder_ + "/libqengine.so");
    fs::copy_file(lib + "vellomar/lqdbf.so", folder_ + "/vellomar/lqdbf.so");
    if (withQueryDriver) fs::copy_file(lib + "vellomar/enginefake_query.so", folder_ + "/vellomar/lqfakeq.so");
    for (const std::string& plugin : plugins) fs::copy_file(lib + "vellomar/" + plugin, folder_ + "/vellomar/" + plugin);
    // RTLD_GLOBAL offers each library's symbols to those opened after it, and RTLD_NOW makes an
    // unresolved function fail here rather than at its first call. The engine therefore comes
    // last. The handles are kept because some exports are looked up in these libraries.
    for (const char* dependency : {"libplatform_kernel.so", "libplatform_settings.so", "libvlmrexpr.so", "libplatform_user.so", "libvlmrans1.so"}) {
        void* h = dlopen((lib + dependency).c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (!h) throw std::runtime_error(dlerror());
        opened_.push_back(h);
    }
    engine_ = dlopen((folder_ + "/libqengine.so").c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!engine_) throw std::runtime_error(dlerror());
    // The engine is asked first, then the dependencies in the order they were opened, and the
    // first hit wins. A name found nowhere throws, so no pointer in the table is left null.
    const auto resolve = [this](const char* name) {
        void* s = dlsym(engine_, name);
        if (!s) {
            for (void* h : opened_)
                if ((s = dlsym(h, name)) != nullptr) break;
        }
        if (!s) throw std::runtime_error(std::string("missing export ") + name);
        return s;
    };
// The member name doubles as the export name, and the cast takes its type from the member, so the
// export list is the single place to add a function.
#define FIND_API_RESOLVE(name) api.name = reinterpret_cast<decltype(api.name)>(resolve(#name));
    FIND_SANDBOX_EXPORTS(FIND_API_RESOLVE)
#undef FIND_API_RESOLVE
}

// The engine is shut down only if XInit succeeded, and before its folder is deleted. Removal takes
// an error code because a destructor must not throw.
FindSandbox::~FindSandbox() {
    if (started_) api.XExit();
    if (oldTmp_.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", oldTmp_.c_str(), 1);
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

// The plugin may get another file name than it was built with. copy_file throws if that name is
// already taken in the folder.
void FindSandbox::AddPlugin(const std::string& built, const std::string& as) const {
    fs::copy_file(BuiltLibraries() + "vellomar/" + built, folder_ + "/vellomar/" + as);
}

// Covers a sandbox whose destructor does not run. The handler is registered once, on the first
// call, and later calls only add a folder. The static list is constructed before the registration,
// so at exit the handler runs before the list is destroyed.
void FindSandbox::RemoveFolderAtExit() const {
    static std::vector<std::string> folders;
    if (folders.empty())
        std::atexit([] {
            for (const std::string& folder : folders) {
                std::error_code ec;
                fs::remove_all(folder, ec);
            }
        });
    folders.push_back(folder_);
}

// On failure typeCount_ becomes 0, so the type lookups return -1. types_ keeps the engine's
// pointer, not a copy of the records.
int FindSandbox::Start(const HostCallbackTable* host) {
    DataSourceTypeRecord* types = nullptr;
    uint32_t count = 0;
    const int r = api.XInit(&types, &count, nullptr, nullptr, host, nullptr, nullptr, "EN", 0, 0);
    started_ = r == 0;
    types_ = types;
    typeCount_ = started_ ? count : 0;
    for (uint32_t i = 0; started_ && i < count; ++i) {
        // The type code alone does not decide: the extension must be "dbf" too, and the first such
        // type is kept. For the query type below, the last match wins.
        if (dbaseType_ < 0 && types[i].typeCode == kTypeCodeDbase3 && std::string(types[i].inlineExtension) == "dbf")
            dbaseType_ = static_cast<int>(i);
        if (types[i].typeCode == kQueryTypeCode) queryType_ = static_cast<int>(i);
    }
    return r;
}

int FindSandbox::TypeIndex(const std::string& displayName) const {
    for (uint32_t i = 0; i < typeCount_; ++i)
        if (displayName == types_[i].displayName) return static_cast<int>(i);
    return -1;
}

int FindSandbox::TypeIndexOfCode(uint32_t typeCode) const {
    for (uint32_t i = 0; i < typeCount_; ++i)
        if (types_[i].typeCode == typeCode) return static_cast<int>(i);
    return -1;
}

// The document, its table records and the join matrix all come from one segment, so disposing of
// it releases them together. The calculated and variable tables hang off the document directly and
// are not in tables_, so they take no table number.
TestDocument::TestDocument(FindApi& api) : api_(api) {
    segment_ = api_.AllocSubSeg(0, 10240);
    doc_ = static_cast<DocumentRecord*>(api_.SubAlloc(0x40, sizeof(DocumentRecord), segment_));
    if (!doc_) throw std::runtime_error("no document memory");
    std::strcpy(doc_->name, "test document");
    doc_->segment = segment_;
    doc_->totalRecordSize = 1;
    doc_->calcTable = NewTable(kTableCalculated, "");
    doc_->variableTable = NewTable(kTableVariable, "");
}

// Key lists and open tables are reached through records in the segment, so they must be released
// before it is disposed of.
TestDocument::~TestDocument() {
    for (TableRecord* t : tables_) {
        // Key lists the engine compiled for its index searches.
        for (uint16_t i = 0; i < t->fieldCount; ++i)
            if (t->fields[i].keyList) api_.exprDelS(t->fields[i].keyList);
        if (TableIsOpen(t)) api_.XCloseTable(t->engineTable);
    }
    api_.DisposeSubSeg(segment_);
}

TableRecord* TestDocument::NewTable(uint16_t id, const char* displayName) {
    auto* t = static_cast<TableRecord*>(api_.SubAlloc(0x40, sizeof(TableRecord), segment_));
    if (!t) throw std::runtime_error("no table memory");
    t->tableId = id;
    std::strncpy(t->displayName, displayName, sizeof t->displayName - 1);
    t->dataSourceType = t->thirdEngineWord = kNoDataSource;
    t->engineTable = kNoEngineTable;
    t->recordCount = -1;
    // One placeholder field keeps the pointer non-null for a table without fields. Callers that
    // have fields put a larger array in its place; fieldArrays_ owns both.
    fieldArrays_.push_back(std::make_unique<FieldRecord[]>(1));
    t->fields = fieldArrays_.back().get();
    return t;
}

void TestDocument::AppendTable(TableRecord* t) {
    tables_.push_back(t);
    // Adding to the vector may move its storage, so the document's pointer is set again each time.
    doc_->tables = tables_.data();
    doc_->tableCount = static_cast<uint16_t>(tables_.size());
}

uint16_t TestDocument::AddDbfTable(const std::string& path, int typeIndex, const char* displayName,
                                   SlotWord connection) {
    OpenParameterBlock block{};
    TableHandle* h = nullptr;
    if (api_.XOpenTable(typeIndex, connection, path.c_str(), &h, &block) != 0 || !h)
        throw std::runtime_error("cannot open " + path);
    // From here the document owns the handle and closes it in its destructor.
    return AddOpenTable(h, path, typeIndex, displayName);
}

uint16_t TestDocument::AddOpenTable(TableHandle* h, const std::string& path, int typeIndex, const char* displayName) {
    // Ids are 1-based positions: the first table gets 1 and sits at tables_[0].
    const uint16_t id = static_cast<uint16_t>(tables_.size() + 1);
    TableRecord* t = NewTable(id, displayName);
    std::strncpy(t->fileName, path.c_str(), sizeof t->fileName - 1);
    t->typeIndex = static_cast<uint32_t>(typeIndex);
    t->dataSourceType = kTypeCodeDbase3;
    t->engineTable = h;
    t->recordSize = h->recordSize;
    t->recordIdSizePlusOne = h->recordIdSize + 1;
    fieldArrays_.push_back(std::make_unique<FieldRecord[]>(h->fieldCount));
    t->fields = fieldArrays_.back().get();
    t->fieldCount = static_cast<uint16_t>(h->fieldCount);
    for (uint32_t i = 0; i < h->fieldCount; ++i) {
        FieldRecord& f = t->fields[i];
        f.dataType = h->fields[i].valueType;
        f.width = h->fields[i].declaredLength;
        f.decimals = static_cast<int32_t>(h->fields[i].decimals);
        std::memcpy(f.name, h->fields[i].name, sizeof f.name);
        f.engineFieldNumber = i;
        f.storageSize = static_cast<uint16_t>(f.dataType == kValueText ? f.width : 8);
        // Field ids count from 1 while the loop counts from 0, so the first field of table 2 is
        // made from (2, 1).
        f.remapId = MakeFieldId(id, static_cast<uint16_t>(i + 1));
    }
    AppendTable(t);
    return id;
}

// The table has field descriptions only: its engine table and data source keep the "none" values
// from NewTable.
uint16_t TestDocument::AddPlainTable(const std::vector<TestField>& fields, const char* displayName) {
    const uint16_t id = static_cast<uint16_t>(tables_.size() + 1);
    TableRecord* t = NewTable(id, displayName);
    fieldArrays_.push_back(std::make_unique<FieldRecord[]>(fields.size()));
    t->fields = fieldArrays_.back().get();
    t->fieldCount = static_cast<uint16_t>(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        FieldRecord& f = t->fields[i];
        f.dataType = fields[i].type;
        std::strncpy(f.name, fields[i].name, 32);
        f.engineFieldNumber = static_cast<uint32_t>(i);
        f.storageSize = static_cast<uint16_t>(f.dataType == kValueText ? 254 : 8);
        f.remapId = MakeFieldId(id, static_cast<uint16_t>(i + 1));
    }
    AppendTable(t);
    return id;
}

// Calling this again replaces the variables and clears their values.
void TestDocument::SetVariables(const std::vector<TestField>& fields) {
    TableRecord* t = doc_->variableTable;
    fieldArrays_.push_back(std::make_unique<FieldRecord[]>(fields.size()));
    t->fields = fieldArrays_.back().get();
    t->fieldCount = static_cast<uint16_t>(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        FieldRecord& f = t->fields[i];
        f.dataType = fields[i].type;
        std::strncpy(f.name, fields[i].name, 32);
        f.storageSize = static_cast<uint16_t>(f.dataType == kValueText ? 254 : 8);
    }
    variableRecord_.assign(1024, 0);
    t->currentRecord = reinterpret_cast<RecordBuffer*>(variableRecord_.data());
    // The size is in bytes: 1024 words of 8 bytes make 8192.
    t->recordBufferSize = static_cast<uint32_t>(variableRecord_.size() * sizeof(uint64_t));
    api_.DataBuffInit(t->fieldCount, 1, t->currentRecord);
}

// Needs SetVariables first, and a 0-based index below the number of variables. A returned size
// above the buffer's means the value did not fit.
void TestDocument::SetVariable(uint16_t index0, const void* value) {
    const TableRecord* t = doc_->variableTable;
    FieldDescriptor d{};
    d.valueType = t->fields[index0].dataType;
    d.valueSlot = index0;
    if (api_.DataBuffSetValue(&d, t->currentRecord, t->recordBufferSize, value) > t->recordBufferSize)
        throw std::runtime_error("variable value does not fit");
}

void TestDocument::Join(uint16_t tableA, uint16_t fieldA, uint16_t tableB, uint16_t fieldB) {
    Join(tableA, std::vector<uint16_t>{fieldA}, tableB, std::vector<uint16_t>{fieldB});
}

// Field numbers are 0-based here, and both tables must already be added, since their ids index the
// matrix rows.
void TestDocument::Join(uint16_t tableA, const std::vector<uint16_t>& fieldsA, uint16_t tableB,
                        const std::vector<uint16_t>& fieldsB) {
    if (fieldsA.empty() || fieldsA.size() != fieldsB.size() || fieldsA.size() > 4)
        throw std::invalid_argument("a join takes one to four field pairs");
    auto join = std::make_unique<JoinRecord>();
    *join = JoinRecord{};
    join->pairCount = static_cast<uint16_t>(fieldsA.size());
    join->option2 = 1;
    join->sideA.tableId = tableA;
    join->sideB.tableId = tableB;
    // Side A uses the first four inline ids and side B the last four, hence the limit of four
    // pairs. These pointers lead into the record itself, so it lives on the heap and must not be
    // copied or moved.
    join->sideA.fieldIds = &join->inlineIds[0];
    join->sideB.fieldIds = &join->inlineIds[4];
    for (size_t k = 0; k < fieldsA.size(); ++k) {
        join->inlineIds[k] = MakeFieldId(tableA, static_cast<uint16_t>(fieldsA[k] + 1));
        join->inlineIds[4 + k] = MakeFieldId(tableB, static_cast<uint16_t>(fieldsB[k] + 1));
    }
    join->next = doc_->joins;
    doc_->joins = join.get();
    doc_->joinCount = static_cast<uint16_t>(doc_->joinCount + 1);
    joins_.push_back(std::move(join));
    // The join-tree matrix: entry [m][i] is the parent of table i in the tree
    // seen from table m (0 when i is not below m).
    const uint16_t n = doc_->tableCount;
    // Tables added after an earlier join need a larger matrix.
    if (!doc_->joinMatrix || matrixTables_ != n) {
        doc_->joinMatrix = static_cast<uint16_t*>(api_.SubAlloc(0x40, 2u * n * n, segment_));
        matrixTables_ = n;
    }
    // Every row is rebuilt by a breadth-first walk from m; 0 also marks a table not yet reached.
    // With joins 1-2 and 2-3 the rows are {0,1,2}, {2,0,2} and {2,3,0}.
    for (uint16_t m = 1; m <= n; ++m) {
        uint16_t* row = doc_->joinMatrix + (m - 1) * n;
        std::fill(row, row + n, uint16_t{0});
        std::vector<uint16_t> queue{m};
        for (size_t q = 0; q < queue.size(); ++q)
            for (const JoinRecord* j = doc_->joins; j; j = j->next)
                for (const auto& [from, to] : {std::pair{j->sideA.tableId, j->sideB.tableId},
                                               std::pair{j->sideB.tableId, j->sideA.tableId}})
                    if (from == queue[q] && to != m && row[to - 1] == 0) {
                        row[to - 1] = from;
                        queue.push_back(to);
                    }
    }
}

// The table number is 1-based, the result 0-based as Join expects. Case is ignored.
uint16_t TestDocument::FieldIndex(uint16_t table, const char* name) const {
    const TableRecord* t = tables_.at(table - 1);
    for (uint16_t i = 0; i < t->fieldCount; ++i)
        if (strcasecmp(t->fields[i].name, name) == 0) return i;
    throw std::runtime_error(std::string("no field ") + name);
}

// Steps the find until it returns something other than 0; kFindMoreDone is the normal end,
// anything else is passed back as the error. Ids are then read from sort positions 1 to count and
// appended to whatever the list holds. Once the start has succeeded, later errors still reach the
// two release calls.
int RunFindIds(FindApi& api, EngineFind* f, uint16_t table, DocumentRecord* doc, std::vector<uint32_t>* ids,
               int* strategy) {
    FindResult* result = nullptr;
    uint32_t sortNumber = 0;
    int r = api.FndExecStart(&f, &result, nullptr, nullptr, 4, &sortNumber, nullptr, nullptr, nullptr, strategy, table,
                             doc);
    if (r != 0) return r;
    int32_t count = -1;
    r = api.FndExecCount(nullptr, result, &count);
    int more = 0;
    while (r == 0 && (more = api.FndExecMore(result, nullptr, nullptr, nullptr, 0, nullptr, doc)) == 0) {
    }
    if (r == 0 && more != kFindMoreDone) r = more;
    for (int32_t n = 1; r == 0 && n <= count; ++n) {
        uint32_t id = 0;
        r = api.ReadSort(sortNumber, static_cast<uint32_t>(n), &id);
        ids->push_back(id);
    }
    api.dsortFree(sortNumber);
    api.FndResultFree(result);
    return r;
}
