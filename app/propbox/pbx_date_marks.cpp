/*
 * Finds the entries in a property request's choice list that match how the default short and long
 * date formats render a sample date, and marks them in place. Each format is first rendered to
 * text, then the packed list is walked from its header for an entry with that text.
 */
#include "pbx_date_marks.h"

#include <cstring>
#include <string>
#include <strings.h>

#include "app_state.h"
#include "display_format.h"
#include "expr_types.h"
#include "platform/qruin22.h"

namespace pbx {
namespace {

std::string DefaultShown(uint16_t kind, uint32_t sampleDate) {
    const uint8_t* format = records::FmtDefaultFormat(kind);
    if (!format) return {};
    char text[256] = {};
    int length = 0;
    // The zeroed buffer leaves an empty string if evaluation writes nothing, and the caller skips
    // that format.
    records::FmtEvalFormulaText(kValueDate, format, &sampleDate, &length, text, sizeof text);
    return text;
}

}  // namespace

int PbxMarkDefaultDateFormats(Request& r, uint32_t sampleDate) {
    if (!r.record || r.record->state != kQruiValue || !r.record->value) return 0;
    const size_t size = r.record->size;
    if (size < sizeof(QruiChoiceHeader)) return 0;
    auto* block = reinterpret_cast<uint8_t*>(r.record->value);
    QruiChoiceHeader head;
    // Copied out so that reading the header doesn't depend on the block's alignment.
    std::memcpy(&head, block, sizeof head);
    int marked = 0;
    for (uint16_t kind : {records::kFormatShortDate, records::kFormatLongDate}) {
        const std::string shown = DefaultShown(kind, sampleDate);
        if (shown.empty()) continue;
        size_t at = sizeof head;
        for (uint32_t i = 0; i < head.count && at < size; ++i) {
            const auto* text = reinterpret_cast<const char*>(block + at);
            const size_t n = strnlen(text, size - at);
            // Text with no terminator gives n = size - at, so this test stops it too.
            if (at + n + 1 + kQruiItemTail > size) break;  // a block cut short
            uint8_t* tail = block + at + n + 1;
            if (strcasecmp(text, shown.c_str()) == 0) {
                QruiItemMark mark;
                mark.id = kDefaultDateMark;
                mark.module = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(app::App().resources));
                mark.kind = kDefaultDateMarkKind;
                std::memcpy(tail + 4, &mark, sizeof mark);
                ++marked;
                break;
            }
            // Items are text, NUL, then a fixed tail: "1/2/24" has n = 6, so the next starts 7 +
            // kQruiItemTail bytes on.
            at += n + 1 + kQruiItemTail;
        }
    }
    return marked;
}

}  // namespace pbx
