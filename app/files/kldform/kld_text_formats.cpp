/*
 * Rewrites a text's display tokens as stored references in one pass from left to right. Plain text
 * is copied through, and each token that can be resolved is replaced by its id, instance and
 * format.
 */
#include "kld_text_formats.h"

namespace kldimport {
namespace {

// The placeholder that begins at `offset` (0-based) of the text; -1 when
// none does.
int PlaceholderAt(const MergeTextResult& merge, size_t offset) {
    // Placeholder positions count from 1 and offsets from 0, so position 5 matches offset 4.
    for (size_t i = 0; i < merge.placeholders.size(); ++i)
        if (merge.placeholders[i].position == offset + 1) return static_cast<int>(i);
    return -1;
}

}  // namespace

std::string KldStoredMergeText(const std::string& display, const MergeTextResult& merge,
                               const ImportTextFormats& formats, objects::TextFieldSource* fields) {
    std::string out;
    // Lives for one text, so instances are numbered within that text.
    objects::FieldRefTable table;
    const char* text = display.c_str();
    const char* p = text;
    const char *start, *end;
    for (int kind; (kind = objects::TextScanToken(p, &start, &end, objects::TokenForm::Display)) != objects::kTokenNone;
         p = end) {
        out.append(p, start);
        const std::string token(start, end);
        objects::StoredRef ref;
        if (kind == objects::kTokenPage) {
            ref.page = true;
        } else if (kind == objects::kTokenDate) {
            ref.id = objects::kDateFieldId;
            ref.format = formats.date;
        } else if (kind == objects::kTokenTime) {
            ref.id = objects::kTimeFieldId;
            ref.format = formats.time;
        } else if (kind == objects::kTokenField) {
            const int at = PlaceholderAt(merge, static_cast<size_t>(start - text));
            const MergePlaceholder* placeholder = at >= 0 ? &merge.placeholders[at] : nullptr;
            // The id known from the merge wins over a lookup by name. For the lookup, the two
            // characters at each end of the token are cut off.
            if (placeholder && placeholder->fieldId)
                ref.id = placeholder->fieldId;
            else if (fields)
                ref.id = fields->IdOfName(token.substr(2, token.size() - 4));
            // The format list may be shorter than the placeholder list; a missing entry leaves the
            // default format.
            if (at >= 0 && static_cast<size_t>(at) < formats.placeholders.size()) ref.format = formats.placeholders[at];
        }
        if (!ref.page && !ref.id) {
            out += token;  // names nothing: the host's text stays readable
            continue;
        }
        if (!ref.page) ref.instance = objects::FieldRefAdd(&table, ref.id, ref.format);
        out += objects::FormatStoredRef(ref);
    }
    // The rest after the last token, or the whole text when it has none.
    out += p;
    return out;
}

}  // namespace kldimport
