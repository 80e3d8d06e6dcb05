/*
 * Finds the document's display format for each merge field of a text, going through the compiled
 * form of its edit code. A column is used as it is, and a calculation is dressed up as a column so
 * that both take the same path.
 */
#include "kld_merge_formats.h"

#include "format_list.h"
#include "display_format.h"
#include "kld_edit_formats.h"

namespace kldimport {

uint16_t FmtIdFromEditCode(DocumentRecord* doc, const kldform::FormColumn& column) {
    std::vector<uint8_t> blob(records::kFormatBlobMax, 0);
    FmtFromEditCode(column, blob.data());
    // A zero first word means that nothing was compiled, so no empty entry reaches the format
    // list.
    if (!doc || (blob[0] == 0 && blob[1] == 0)) return 0;
    return records::FmtFindOrAdd(doc, blob.data());
}

std::vector<uint16_t> MergeFieldFormats(DocumentRecord* doc, const std::vector<MergePlaceholder>& placeholders) {
    std::vector<uint16_t> formats;
    for (const MergePlaceholder& p : placeholders) {
        if (p.column) {
            formats.push_back(FmtIdFromEditCode(doc, *p.column));
        } else if (p.calc) {
            // A calculation formats as a column of its kind would.
            kldform::FormColumn column;
            column.dataType = p.calc->kind == 1 ? kldform::kFormNumeric : kldform::kFormChar;
            column.editCode = p.calc->editCode;
            column.width = p.calc->width;
            formats.push_back(FmtIdFromEditCode(doc, column));
        } else {
            // The 0 keeps the result index for index with the placeholders.
            formats.push_back(0);
        }
    }
    return formats;
}

}  // namespace kldimport
