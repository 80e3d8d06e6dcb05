/*
 * Reads a result file as a heading followed by rows: element 1 is the header, element 2 the table
 * record, then one element per column, then the data. ReadHeading must succeed before rows can be
 * read, because Valid() needs columns. Refresh updates the row count while the file is incomplete,
 * and currentRow_ holds how many rows have been passed.
 */
#include "ixf_result_reader.h"

#include "kcc_errors.h"

namespace lqkld {

void AKccIxfResultReader::ReadHeading() {
    header_ = file_.ReadElement(1);
    if (!IsIxfHeader(header_)) throw AKccException("Missing or invalid IXF header record.");
    if (file_.Count() < 2) throw AKccException("Missing or invalid IXF table record.");
    table_ = file_.ReadElement(2);
    if (!IsIxfTable(table_)) throw AKccException("Missing or invalid IXF table record.");
    const int count = IxfColumnCount(table_);
    if (count <= 0) throw AKccException("IXF result does not contain any column records.");
    // The heading names every column record and nothing else; a count that
    // disagrees would read rows as columns or columns as rows.
    if (IxfHeadingCount(header_) != count + 2)
        throw AKccException("The IXF heading count does not match the column records.");
    if (file_.Count() < static_cast<size_t>(count) + 2) throw AKccException("Invalid IXF column record.");
    for (int i = 0; i < count; ++i) {
        AKccIxfColumn column(file_.ReadElement(static_cast<size_t>(i) + 3));
        if (!column.valid) {
            // Drops the columns parsed so far, so that Valid() stays false after the failure.
            columns_.clear();
            throw AKccException("Invalid IXF column record.");
        }
        columns_.push_back(std::move(column));
    }
    Refresh();
}

void AKccIxfResultReader::Refresh() {
    // Completion is asked before the count, so a file that finishes between the two calls is not
    // marked complete with an old count.
    if (file_.Complete()) complete_ = true;
    const size_t heading = static_cast<size_t>(IxfHeadingCount(header_));
    rowCount_ = file_.Count() > heading ? file_.Count() - heading : 0;
}

// Row n is delivered by the following NextRow. The limit is the count from the last Refresh.
bool AKccIxfResultReader::Position(size_t n) {
    if (n == 0 || n > rowCount_ || !Valid()) return false;
    currentRow_ = n - 1;
    return true;
}

bool AKccIxfResultReader::FirstRow(LqkldRow& row) { return Position(1) && NextRow(row); }

bool AKccIxfResultReader::NextRow(LqkldRow& row) {
    if (!Valid()) throw AKccException("Reading from invalid result table");
    if (!complete_ || currentRow_ >= rowCount_) {
        Refresh();
        if (currentRow_ >= rowCount_) return false;
    }
    const size_t r = currentRow_ + 1;
    // Moves on before decoding, so a row that fails is skipped by the next call.
    currentRow_ = r;
    row.clear();
    // With three columns the heading takes five elements, so row 1 is element 6.
    const std::string& record = file_.ReadElement(r + columns_.size() + 2);
    try {
        return DecodeIxfRow(columns_, record, row);
    } catch (const AKccException& e) {
        // A cell that is no value of its column: the row cannot be decoded.
        Trace(e.Message());
        return false;
    }
}

}  // namespace lqkld
