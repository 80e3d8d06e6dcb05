// Pasting a table of values from the clipboard into a worksheet at its
// current cell: the text is read as tab-separated lines, refused whole when
// it does not fit the columns or meets a column that cannot take values,
// and otherwise stored row by row, each record written as it is left.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "grid_definition.h"
#include "grid_parts.h"
#include "grid_pos.h"
#include "grid_view.h"
#include "message_box.h"
#include "msg_args.h"
#include "platform/win_clipboard.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "trace.h"

namespace gridview {

TextTable ParseTextTable(std::string_view text) {
    TextTable table;
    // The text ends at its first NUL.
    if (const size_t nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        std::vector<std::string> row;
        std::string_view line = text.substr(at, end - at);
        for (size_t from = 0;;) {
            const size_t tab = line.find('\t', from);
            row.emplace_back(line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
            if (tab == std::string_view::npos) break;
            from = tab + 1;
        }
        table.push_back(std::move(row));
        // "\r\n" is one line break.
        at = end + ((end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ? 2 : 1);
    }
    return table;
}

TextTable ParsePrivateTextTable(std::string_view text) {
    TextTable table;
    if (const size_t nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
    const char rowEnds[] = {kPrivateRowEnd, kPrivateBlockEnd, 0};
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of(rowEnds, at);
        if (end == std::string_view::npos) end = text.size();
        std::vector<std::string> row;
        const std::string_view line = text.substr(at, end - at);
        for (size_t from = 0;;) {
            const size_t cut = line.find(kPrivateCellEnd, from);
            row.emplace_back(line.substr(from, cut == std::string_view::npos ? std::string_view::npos : cut - from));
            if (cut == std::string_view::npos) break;
            from = cut + 1;
        }
        table.push_back(std::move(row));
        at = end + 1;
    }
    return table;
}

namespace {

// The clipboard's text of `format` (opened for `owner`); empty without.
std::string ClipboardFormatText(HWND owner, UINT format) {
    std::string text;
    if (!OpenClipboard(owner)) return text;
    if (HANDLE data = GetClipboardData(format)) {
        auto* block = static_cast<HGLOBAL>(data);
        if (const auto* chars = static_cast<const char*>(GlobalLock(block))) {
            text.assign(chars, strnlen(chars, GlobalSize(block)));
            GlobalUnlock(block);
        }
    }
    CloseClipboard();
    return text;
}

size_t WidestRow(const TextTable& table) {
    size_t widest = 0;
    for (const auto& row : table) widest = std::max(widest, row.size());
    return widest;
}

// What the cells of `columns` hold in `rows` rows from `firstRow` (never
// past the last record). Kept as a table, not as text, so that values
// holding tabs or line breaks come back whole.
TextTable CellsUnder(GridView& view, const grid::VPos& firstRow, const std::vector<std::unique_ptr<grid::VPos>>& columns,
                     size_t rows) {
    TextTable table;
    std::unique_ptr<grid::VPos> row = firstRow.Clone();
    for (size_t r = 0; r < rows && !row->AtEnd(); ++r) {
        const grid::RecordPos* record = row->AsRecordPosition();
        if (!record || !record->row || view.IsNewRecordRow(*record->row)) break;
        std::vector<std::string>& cells = table.emplace_back();
        for (const auto& column : columns) {
            std::string cell;
            view.CellText(*column, *row, &cell);
            cells.push_back(std::move(cell));
        }
        if (row->IsLast()) break;
        row->Next();
    }
    return table;
}

void Refuse(int message, int argument = 0) {
    const std::string text = argument ? app::UtilLoadText(argument) : std::string();
    app::MsgArgs args;
    if (argument) args.push_back(app::MsgArg(text.c_str()));
    app::ShowMessageId(message, MB_OK | MB_ICONHAND, args);
}

}  // namespace

bool GridView::Paste(bool test) {
    grid::GridBody* body = GridBodyPart();
    grid::GridPart* columns = ColumnAxis();
    grid::GridPart* rows = RowAxis();
    if (!body || !columns || !rows || rows->TypeCode() != grid::kCodeRecordPart || columns->Count() == 0 ||
        !body->CurrentColumn() || !body->CurrentRow() || body->CurrentColumn()->AtEnd() || body->CurrentRow()->AtEnd())
        return false;
    // The program's own text keeps values with tabs and line breaks whole.
    const bool own = IsClipboardFormatAvailable(PrivateTextFormat());
    if (!own && !IsClipboardFormatAvailable(CF_TEXT)) return false;
    if (test) return true;
    const TextTable table = own ? ParsePrivateTextTable(ClipboardFormatText(HostWindow(), PrivateTextFormat()))
                                : ParseTextTable(platform::ClipboardText(HostWindow()));
    return table.empty() ? false : PasteTable(table);
}

bool GridView::PasteTable(const TextTable& table) {
    grid::GridBody* body = GridBodyPart();
    if (!body || !body->CurrentColumn() || !body->CurrentRow()) return false;
    // The current cell goes when the edit ends: paste from copies.
    const std::unique_ptr<grid::VPos> column = body->CurrentColumn()->Clone(), row = body->CurrentRow()->Clone();
    return PasteTableAt(*column, *row, table, true);
}

bool GridView::PasteTableAt(const grid::VPos& firstColumn, const grid::VPos& firstRow, const TextTable& table,
                            bool undoable) {
    grid::GridPart* columns = ColumnAxis();
    if (!GridBodyPart() || !columns || !cells_ || table.empty() || firstColumn.AtEnd() || firstRow.AtEnd()) return false;
    if (!EndCellEdit(false)) return false;

    // The columns the values go into, from the first one on.
    const size_t width = WidestRow(table);
    std::vector<std::unique_ptr<grid::VPos>> targets;
    for (std::unique_ptr<grid::VPos> at = firstColumn.Clone(); targets.size() < width && !at->AtEnd();
         at->Next())
        targets.push_back(at->Clone());
    if (targets.size() < width) {
        Refuse(kMessagePasteTooWide);
        return true;
    }
    std::vector<uint32_t> fields;
    for (auto& column : targets) {
        grid::GridItem* item = columns->ItemAt(*column);
        const uint32_t field = item ? item->GetFieldId() : 0;
        std::string formula;
        if (field && field != grid::kNoField && cells_->IsPictureField(field)) {
            Refuse(kMessagePasteFieldKind, kStringPictureFields);
            return true;
        }
        if (!field || field == grid::kNoField || cells_->FormulaText(field, &formula)) {
            Refuse(kMessagePasteFieldKind, kStringCalculatedFields);
            return true;
        }
        fields.push_back(field);
    }

    if (undoable) BeginChange(std::make_unique<GridPasteUndoRecord>(*this, firstColumn, firstRow,
                                                                    CellsUnder(*this, firstRow, targets, table.size())));

    // Row by row from the first one, never past the last record. Every
    // field of a record is readied before any value goes in, so a record is
    // written whole or not at all; a locked first record refuses the paste.
    std::unique_ptr<grid::VPos> row = firstRow.Clone();
    size_t stored = 0;
    for (size_t r = 0; r < table.size(); ++r) {
        if (r > 0) {
            if (row->IsLast()) break;
            row->Next();
            if (row->AtEnd()) break;
        }
        const std::vector<std::string>& values = table[r];
        bool ready = true;
        for (size_t c = 0; c < values.size() && ready; ++c) ready = PrepareCellChange(*targets[c], *row, 2);
        if (!ready) {
            if (r == 0) Refuse(kMessagePasteLocked);
            break;
        }
        for (size_t c = 0; c < values.size(); ++c) StoreCellText(*targets[c], *row, values[c]);
        grid::RecordPos* record = row->AsRecordPosition();
        if (record && record->row && !cells_->LeaveRecord(*record->row)) break;
        ++stored;
    }
    // Nothing stored: nothing to take back.
    if (undoable && stored == 0) DropUndo();
    if (app::TraceEnabled()) app::Trace("grid pasted %zu rows of %zu columns", stored, width);
    InvalidateRect(HostWindow(), nullptr, FALSE);
    return true;
}

}  // namespace gridview
