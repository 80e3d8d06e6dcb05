// Rows of an IXF result file: the heading is read once, then the rows one
// after another (reading on reads one more line; going back rewinds).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ixf.h"
#include "result_file.h"

namespace lqkld {

class AKccIxfResultReader {
public:
    explicit AKccIxfResultReader(AKccResultFile& file) : file_(file) {}

    // Reads header, table and column records; raises AKccException.
    void ReadHeading();
    void Clear() { columns_.clear(); }

    bool Valid() const { return file_.Valid() && !columns_.empty(); }
    bool MoreRows() const { return currentRow_ < rowCount_; }
    size_t RowCount() const { return rowCount_; }
    size_t ColumnCount() const { return columns_.size(); }
    size_t CurrentRow() const { return currentRow_; }
    const AKccIxfColumn& Column(size_t n) const { return columns_.at(n - 1); }
    LqkldCellDefinition CellDefinition(size_t n) const { return Column(n).CellDefinition(static_cast<uint32_t>(n)); }
    bool Position(size_t n);
    bool FirstRow(LqkldRow& row);
    // False at the end or for a row that cannot be decoded.
    bool NextRow(LqkldRow& row);

private:
    void Refresh();

    AKccResultFile& file_;
    std::string header_ = " ", table_ = " ";
    std::vector<AKccIxfColumn> columns_;
    size_t rowCount_ = 0, currentRow_ = 0;
    bool complete_ = false;
};

}  // namespace lqkld
