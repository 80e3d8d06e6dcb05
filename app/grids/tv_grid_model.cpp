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

int Model::MoveRows(int first, int last, int gap) {
    if (!HasRow(first) || !HasRow(last) || last < first || gap < 0 || gap > Rows()) return -1;
    if (gap >= first && gap <= last + 1) return -1;  // onto itself
    const auto begin = rows_.begin();
    if (gap < first) {
        std::rotate(begin + gap, begin + first, begin + last + 1);
        return gap;
    }
    std::rotate(begin + first, begin + last + 1, begin + gap);
    return gap - (last - first + 1);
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
    if (col.protectedFlag && !col.protectedText.empty()) {
        const std::string text = Text(c, r);
        if (!text.empty() && col.protectedText.compare(0, text.size(), text) == 0) return false;
    }
    return true;
}

}  // namespace tvgrid
