// The result of one run of a saved query or procedure: the host client runs
// the object into a local result file, the heading is read once, and the
// rows are then read one after another (going back rewinds the file).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host_client.h"
#include "ixf.h"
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

    bool Valid() const { return file_.Valid() && !columns_.empty(); }
    bool MoreRows() const { return currentRow_ < rowCount_; }
    size_t RowCount() const { return rowCount_; }
    size_t ColumnCount() const { return columns_.size(); }
    size_t CurrentRow() const { return currentRow_; }
    const AKccIxfColumn& Column(size_t n) const { return columns_.at(n - 1); }
    LqkldCellDefinition CellDefinition(size_t n) const {
        return Column(n).CellDefinition(static_cast<uint32_t>(n));
    }
    bool Position(size_t n);
    bool FirstRow(LqkldRow& row);
    bool NextRow(LqkldRow& row);

protected:
    // A result read from a file that is already there (filled by the caller
    // before ReadHeading).
    AKccIxfResultConstructor() : variables_(nullptr) {}
    void ReadHeading();
    AKccResultFile file_;

private:
    void Refresh();

    AKccObjectInfo object_;
    std::string header_ = " ", table_ = " ";
    std::vector<AKccIxfColumn> columns_;
    size_t rowCount_ = 0, currentRow_ = 0;
    bool complete_ = false;
    AKccVariablePool* variables_;
};

}  // namespace lqkld
