/*
 * Answers questions about one document for the conversion of macros into script text. Each answer
 * is looked up at the time of the call; the adapter keeps nothing but the document pointer. Finds
 * and sorts arrive as field numbers, which FieldName turns into names: flag 2 gives the name used
 * for the field itself, flag 1 the longer form from which SortKeys cuts the table. The page count
 * comes from the current view's layout rather than from the document pointer.
 */
#include "macro_script_source.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_state.h"
#include "view_context.h"
#include "calc_eval.h"
#include "find_script.h"
#include "layout/layouts.h"
#include "macro_model.h"
#include "names.h"
#include "revision.h"
#include "sort_list.h"
#include "table_helpers.h"

namespace macros {
namespace {

// Marks an unused field slot: FieldName gives an empty name for it, and the key lists skip it.
constexpr uint32_t kNoField = 0xAAAAAAAA;

class DocumentScriptSource : public ScriptTextSource {
public:
    explicit DocumentScriptSource(DocumentRecord* doc) : doc_(doc) {}

    std::string FieldName(uint32_t field, int flags) override {
        // The zeroed buffer makes the result an empty string when there is no document or no
        // field.
        char name[300] = {};
        if (doc_ && field != kNoField) schema::FldGetDisplayName(doc_, field, name, sizeof name, static_cast<uint32_t>(flags));
        return name;
    }
    int FieldType(uint32_t field) override { return doc_ ? static_cast<int>(schema::FldGetType(doc_, field)) : 0; }
    std::optional<std::string> FormulaText(const uint8_t* formula) override {
        const intptr_t text = records::ExprBlockText(formula, doc_, 0, 1);
        // Both -1 and 0 mean that there is no text. Any other value is the address of a text block
        // that has to be released with MemFree once it is copied.
        if (text == -1 || text == 0) return std::nullopt;
        auto* block = reinterpret_cast<char*>(text);
        std::string out = block;
        app::MemFree(block);
        return out;
    }
    std::optional<ScriptFindText> FindText(int find) override {
        sorts::ScriptFind object;
        if (!doc_ || sorts::FindToScriptObject(doc_, static_cast<uint16_t>(find), &object) != 1) return std::nullopt;
        ScriptFindText out;
        for (size_t i = 0; i < object.texts.size() && i < object.fieldIds.size(); ++i) {
            // A condition starts a new row when its row number differs from the one before: rows
            // 0, 0, 1 give false, false, true. The first condition is never marked.
            const bool newRow = i > 0 && i < object.rows.size() && object.rows[i] != object.rows[i - 1];
            out.conditions.push_back({FieldName(object.fieldIds[i], 2), object.texts[i], newRow});
        }
        // A find carries at most one extra into the result; the first one present wins, in the
        // order duplicate, distinct, top or lowest.
        if (object.duplicate) {
            out.extra = ScriptFindExtra::kDuplicates;
            out.duplicateMode = object.duplicate->mode;
            out.fields = KeyFields(object.duplicate->keys.list);
        } else if (object.distinct) {
            out.extra = ScriptFindExtra::kDistinct;
            out.fields = KeyFields(object.distinct->keys.list);
        } else if (object.topLowest) {
            out.extra = ScriptFindExtra::kTopLowest;
            out.fields = {FieldName(object.topLowest->keyField, 2)};
            out.count = object.topLowest->count;
            // The script's kinds count one higher than the stored type, so type 0 becomes 1.
            out.topKind = object.topLowest->type + 1;
        }
        return out;
    }
    std::vector<ScriptSortKey> SortKeys(const ExpressionList* sort) override {
        std::vector<ScriptSortKey> keys;
        // A null sort gives an empty list.
        for (uint32_t i = 0; sort && i < sorts::SortListKeyCount(sort); ++i) {
            const uint32_t field = sorts::SortListKeyField(sort, i);
            if (field == kNoField) continue;
            ScriptSortKey key;
            key.field = FieldName(field, 2);
            const std::string qualified = FieldName(field, 1);
            // The table is what precedes the field name and its one-character separator: for
            // Orders.Total and Total, 12 - 5 - 1 = 6 characters, Orders. If the longer form adds
            // nothing, the length is 0 and the table stays empty.
            const size_t dot = qualified.size() > key.field.size() ? qualified.size() - key.field.size() - 1 : 0;
            key.table = qualified.substr(0, dot);
            // The upper 16 bits of a field number hold the table, and 1 is the first.
            key.inFirstTable = (field >> 16) == 1;
            key.descending = sorts::SortListKeyDirection(sort, i) == sorts::kDescending;
            keys.push_back(key);
        }
        return keys;
    }
    int PageCount() override {
        const auto* layout = static_cast<const views::LayoutRecord*>(app::CurrentView().layout);
        // Without a layout, or with a count below 1, the answer is still 1.
        return layout && layout->pageCount > 1 ? layout->pageCount : 1;
    }
    std::string MacroName(int n) override {
        const AMacroArray* array = MacArray(doc_);
        const char* name = array ? array->GetName(n) : nullptr;
        return name ? name : std::string();
    }
    std::vector<std::string> FieldNames() override { return doc_ ? DocFieldNames(doc_) : std::vector<std::string>(); }

private:
    std::vector<std::string> KeyFields(const ExpressionList* keys) {
        std::vector<std::string> fields;
        for (uint32_t i = 0; keys && i < sorts::SortListKeyCount(keys); ++i) {
            const uint32_t field = sorts::SortListKeyField(keys, i);
            if (field != kNoField) fields.push_back(FieldName(field, 2));
        }
        return fields;
    }

    DocumentRecord* doc_;
};

}  // namespace

// The caller owns the adapter, but the adapter does not own the document, which has to outlive it.
std::unique_ptr<ScriptTextSource> MacDocumentScriptSource(DocumentRecord* doc) {
    return std::make_unique<DocumentScriptSource>(doc);
}

}  // namespace macros
