// ResultSet: opens what its Query names (a table or the result of SQL text),
// walks its rows, reads and edits their values, and fills in named
// parameters of SQL text. Every live result set is in one module-wide list.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "qengine.h"
#include "script_object.h"
#include "vlmr_export.h"

namespace qsxdata {

class Query;

inline constexpr size_t kParameterLimit = 24;       // parameters and segments
inline constexpr size_t kParameterTextLimit = 511;  // names and values

// Flags of a result set.
inline constexpr uint32_t kFlagReadOnly = 1;
inline constexpr uint32_t kFlagAvailable = 2;
inline constexpr uint32_t kFlagBegin = 4;
inline constexpr uint32_t kFlagEnd = 8;
inline constexpr uint32_t kFlagEditing = 32;
inline constexpr uint32_t kFlagOverride = 64;
inline constexpr uint32_t kFlagOptimistic = 128;

// Row states in the byte after a buffer's value offsets.
inline constexpr uint8_t kRowRead = 1;
inline constexpr uint8_t kRowEmpty = 2;
inline constexpr uint8_t kRowNew = 3;

struct Column {
    uint16_t expectedType = 0;  // a script value type
    FieldDescriptor target{};   // what values are converted into when read
};

struct MemoEntry {
    bool loaded = false;
    bool changed = false;
    bool hasText = false;
    std::string text;
    uint8_t stamp[16] = {};
};

struct Parameter {
    std::string name;
    std::string value;
    bool fromString = false;  // the value came from a String: written as a quoted literal
};

struct Segment {
    uint16_t literalStart = 0;
    uint16_t markAt = 0;
    uint16_t parameter = 0;  // 0 for the trailing literal
};

class ResultSet : public ScriptObject {
public:
    ResultSet();
    ~ResultSet() override;

    void GetProperty(uint32_t id, ScrValue* value) override;
    void SetProperty(uint32_t id, ScrValue* value) override;
    void CallMethod(uint32_t id, uint16_t count, ScrValue* arguments) override;

    void ClearParameters();
    // Adds the parameters of the text; false (the text's parameters dropped)
    // when it holds more than the table takes.
    bool ParseParameters(const std::string& text);
    // The text to run: table names as they are; SQL text with each
    // parameter replaced by its value.
    std::string BuildText() const;
    // Runs the table bridge; the answer is its status.
    int32_t Bridge(qsx::QsxTableBridge* record);

    ResultSet* next = nullptr;
    Query* query = nullptr;
    TableHandle* table = nullptr;
    OpenParameterBlock block{};
    int typeIndex = 0;
    EngineConnectionRecord* engineConnection = nullptr;
    std::string text;
    bool hasText = false;
    uint32_t mode = 1;
    uint32_t columnCount = 0;
    FieldDescriptor* fields = nullptr;
    std::vector<Column> columns;
    int32_t rowCount = 0;
    int32_t currentRow = 0;
    uint32_t recordIdSize = 0, recordSize = 0;
    std::vector<uint8_t> current, saved, read;
    std::vector<uint8_t> idCopy;
    std::vector<MemoEntry> memos;
    std::vector<Parameter> parameters;
    std::vector<Segment> segments;
    bool parametersRefused = false;  // the text held more parameters than the table takes
    uint32_t flags = 0;

private:
    // opening and navigation (result_set.cpp)
    bool Execute();
    int Open(int type, EngineConnectionRecord* connection, const std::string& name);
    void SetUp();
    void Close();
    bool FirstRow();
    bool LastRow();
    bool NextRow();
    bool PrevRow();
    void WriteCurrentRow(int32_t n);
    int CountRowsExactly();
    void TakeRow();
    bool Available() const { return (flags & kFlagAvailable) != 0; }

    // values and editing (row_values.cpp)
    int ColumnOf(const ScrValue* reference) const;
    void GetValue(ScrValue* result, const ScrValue* column);
    bool SetValue(const ScrValue* column, const ScrValue* value);
    bool AddRow();
    bool DeleteRow();
    bool UpdateRow();
    int FinishWithCommit();
    int FinishWithoutCommit();
    int BeginEditing();
    int LoadMemo(uint32_t n);
    bool MemoStamps(bool check);
    int WriteChangedMemos();
    void FreeMemoTexts();
    void ColumnInfo(uint32_t id, ScrValue* result, uint16_t count, ScrValue* arguments);
    void SetDefaultTarget(uint32_t n);

    // parameters (parameters.cpp)
    int ParameterOf(const ScrValue* reference) const;
    void ParameterMethod(uint32_t id, ScrValue* result, uint16_t count, ScrValue* arguments);

    RecordBuffer* Buffer(std::vector<uint8_t>& b) { return reinterpret_cast<RecordBuffer*>(b.data()); }
    uint8_t& RowState(std::vector<uint8_t>& b) { return b[8 + 4 * columnCount]; }
    uint8_t* RecordId(std::vector<uint8_t>& b) { return b.data() + 8 + 4 * columnCount + 1; }
    // The current row's record id where a driver may read it as whole words:
    // in the row buffer it sits at an odd offset.
    uint8_t* AlignedRecordId(std::vector<uint8_t>& b) {
        idCopy.assign(RecordId(b), RecordId(b) + recordIdSize);
        if (idCopy.size() < sizeof(uint64_t)) idCopy.resize(sizeof(uint64_t), 0);
        return idCopy.data();
    }
    uint8_t* CurrentRecordId() { return AlignedRecordId(current); }
    void CopyBuffer(std::vector<uint8_t>& to, const std::vector<uint8_t>& from);
    bool IsMemoColumn(uint32_t n) const { return fields[n].valueType == 4 || fields[n].valueType == 6; }
};

// Every live result set whose Query is `query`.
void ForEachResultSetOf(const Query* query, const std::function<void(ResultSet&)>& visit);
bool IsLiveResultSet(const ResultSet* resultSet);

VLMR_EXPORT uint16_t SAVellomarDataControlProc(void*, uint32_t message, void** object, void* call);

}  // namespace qsxdata
