/*
 * Holds the table behind the grid: a list of columns and a list of rows, each row with one text
 * and one value per column. Adding or moving a column therefore changes every row as well, so that
 * a column index means the same everywhere. Missing cells are answered with empty results or
 * false. The current cell is never adjusted here, so a caller that moves or deletes rows must do
 * it.
 */
#include "tv_grid_model.h"

#include <algorithm>

namespace tvgrid {

void Model::AddColumn(Column c) {
    columns_.push_back(std::move(c));
    for (Row& r : rows_) {
        r.texts.resize(columns_.size());
        r.values.resize(columns_.size());
    }
}

int Model::InsertRow(int at) {
    // A negative index also means the end: -1 in a table of 5 rows inserts at 5.
    if (at < 0 || at > Rows()) at = Rows();
    Row r;
    r.texts.resize(columns_.size());
    r.values.resize(columns_.size());
    rows_.insert(rows_.begin() + at, std::move(r));
    return at;
}

bool Model::DeleteRow(int r) {
    if (!HasRow(r)) return false;
    rows_.erase(rows_.begin() + r);
    return true;
}

namespace {

// Moves items first..last of `items` to stand before item `gap`.
template <typename T>
void MoveRun(std::vector<T>& items, int first, int last, int gap) {
    const auto begin = items.begin();
    // Of A B C D E, moving 1..2 to gap 4 gives A D B C E, and to gap 0 gives B C A D E.
    if (gap < first) std::rotate(begin + gap, begin + first, begin + last + 1);
    else std::rotate(begin + first, begin + last + 1, begin + gap);
}

// The new index of the run's first item; -1 for a run that is not there
// or a gap inside it or next to it (nothing would move).
int MovedFirst(int count, int first, int last, int gap) {
    if (first < 0 || last >= count || last < first || gap < 0 || gap > count) return -1;
    if (gap >= first && gap <= last + 1) return -1;
    // Moving down, the run's own items no longer lie before the gap: 1..2 to gap 4 lands at 4 - 2
    // = 2.
    return gap < first ? gap : gap - (last - first + 1);
}

}  // namespace

int Model::MoveRows(int first, int last, int gap) {
    const int moved = MovedFirst(Rows(), first, last, gap);
    if (moved >= 0) MoveRun(rows_, first, last, gap);
    return moved;
}

int Model::MoveColumns(int first, int last, int gap) {
    const int moved = MovedFirst(Columns(), first, last, gap);
    if (moved < 0) return -1;
    MoveRun(columns_, first, last, gap);
    for (Row& r : rows_) {
        MoveRun(r.texts, first, last, gap);
        MoveRun(r.values, first, last, gap);
    }
    return moved;
}

std::string Model::Text(int c, int r) const {
    if (!HasCell(c, r)) return {};
    const auto& text = rows_[static_cast<size_t>(r)].texts[static_cast<size_t>(c)];
    return text ? *text : std::string();
}

bool Model::SetText(int c, int r, const char* text) {
    if (!HasCell(c, r)) return false;
    auto& slot = rows_[static_cast<size_t>(r)].texts[static_cast<size_t>(c)];
    if (text) slot = std::string(text);
    else slot.reset();
    return true;
}

LPARAM Model::Value(int c, int r) const {
    return HasCell(c, r) ? rows_[static_cast<size_t>(r)].values[static_cast<size_t>(c)] : 0;
}

bool Model::SetValue(int c, int r, LPARAM value) {
    if (!HasCell(c, r)) return false;
    rows_[static_cast<size_t>(r)].values[static_cast<size_t>(c)] = value;
    return true;
}

bool Model::Editable(int c, int r) const {
    if (!HasCell(c, r)) return false;
    const Column& col = ColumnAt(c);
    if (col.readOnly || rows_[static_cast<size_t>(r)].readOnly) return false;
    // The text is locked when it is a beginning of the protected text: with Total protected, Tot
    // and Total are locked, while Totals and an empty cell stay editable.
    if (col.protectedFlag && !col.protectedText.empty()) {
        const std::string text = Text(c, r);
        if (!text.empty() && col.protectedText.compare(0, text.size(), text) == 0) return false;
    }
    return true;
}

}  // namespace tvgrid
