// The result of one run of a saved query or procedure: the host client runs
// the object into a local result file, the heading is read once, and the
// rows are then read one after another (going back rewinds the file).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host_client.h"
#include "ixf.h"
#include "ixf_result_reader.h"
#include "result_file.h"

namespace lqkld {

class AKccIxfResultConstructor {
public:
    // Runs the object (type 1 or 2) and reads the heading; raises
    // AKccException, leaving no result file behind.
    AKccIxfResultConstructor(const std::string& server, const std::string& database, const AKccObjectInfo& object,
                             AKccVariablePool* variables, const std::string& user, const std::string& password);
    ~AKccIxfResultConstructor();
    AKccIxfResultConstructor(const AKccIxfResultConstructor&) = delete;
    AKccIxfResultConstructor& operator=(const AKccIxfResultConstructor&) = delete;

    bool Valid() const { return reader_.Valid(); }
    bool MoreRows() const { return reader_.MoreRows(); }
    size_t RowCount() const { return reader_.RowCount(); }
    size_t ColumnCount() const { return reader_.ColumnCount(); }
    size_t CurrentRow() const { return reader_.CurrentRow(); }
    const AKccIxfColumn& Column(size_t n) const { return reader_.Column(n); }
    LqkldCellDefinition CellDefinition(size_t n) const { return reader_.CellDefinition(n); }
    bool Position(size_t n) { return reader_.Position(n); }
    bool FirstRow(LqkldRow& row) { return reader_.FirstRow(row); }
    bool NextRow(LqkldRow& row) { return reader_.NextRow(row); }

protected:
    // A result read from a file that is already there (filled by the caller
    // before ReadHeading).
    AKccIxfResultConstructor() : variables_(nullptr) {}
    void ReadHeading() { reader_.ReadHeading(); }
    AKccResultFile file_;

private:
    AKccIxfResultReader reader_{file_};
    AKccObjectInfo object_;
    AKccVariablePool* variables_;
};

}  // namespace lqkld
