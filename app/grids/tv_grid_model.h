// The rows and columns of a grid control: per row one text and one value
// per column, per column its title, width, editor and protection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace tvgrid {

enum EditorKind : uint16_t { kNoEditor = 0, kComboEditor = 1, kMenuEditor = 3, kWindowEditor = 4 };

struct Column {
    std::string title;
    int widthTwips = 0;
    HWND editor = nullptr;
    HMENU menu = nullptr;  // the pop-up menu of a menu column (kind 3)
    uint16_t editorKind = kNoEditor;
    uint16_t textLimit = 0;
    bool readOnly = false;
    bool protectedFlag = false;
    std::string protectedText;
};

struct Row {
    uint16_t value = 0;
    bool readOnly = false;
    LPARAM data = 0;
    std::vector<std::optional<std::string>> texts;
    std::vector<LPARAM> values;
};

class Model {
public:
    int Columns() const { return static_cast<int>(columns_.size()); }
    int Rows() const { return static_cast<int>(rows_.size()); }
    bool HasColumn(int c) const { return c >= 0 && c < Columns(); }
    bool HasRow(int r) const { return r >= 0 && r < Rows(); }
    bool HasCell(int c, int r) const { return HasColumn(c) && HasRow(r); }
    bool HasCurrent() const { return HasCell(column, row); }

    Column& ColumnAt(int c) { return columns_[static_cast<size_t>(c)]; }
    const Column& ColumnAt(int c) const { return columns_[static_cast<size_t>(c)]; }
    Row& RowAt(int r) { return rows_[static_cast<size_t>(r)]; }

    void AddColumn(Column column);
    // A new empty row at `at` (clamped to the end); answers its index.
    int InsertRow(int at);
    bool DeleteRow(int r);
    // Moves rows first..last to stand before row `gap` (Rows(): at the
    // end); answers the new index of the first, -1 when nothing moves.
    int MoveRows(int first, int last, int gap);
    // The same for columns, each row's texts and values going with them.
    int MoveColumns(int first, int last, int gap);
    void ClearRows() { rows_.clear(); }
    void ClearColumns() { columns_.clear(); }

    // The cell's text, empty when it has none or the cell is missing.
    std::string Text(int c, int r) const;
    // A copy of the text (null clears it); false for a missing cell.
    bool SetText(int c, int r, const char* text);
    LPARAM Value(int c, int r) const;
    bool SetValue(int c, int r, LPARAM value);
    // Not for a read-only column or row, nor for a non-empty text that
    // begins the column's protected text.
    bool Editable(int c, int r) const;

    int column = 0, row = 0;  // the current cell

private:
    std::vector<Column> columns_;
    std::vector<Row> rows_;
};

}  // namespace tvgrid
