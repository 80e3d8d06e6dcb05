/*
 * Turns the raw items of a view design into column, sort and selection lists. The two binary
 * readers share one plan: check the header, bound the count by the room for fixed-size records,
 * then take the texts stored after them. The formula reader instead moves a single position
 * through the text. Each reader clears its list first, but after a failure the list can still hold
 * what was read up to that point.
 */
#include "view_design.h"

#include <strings.h>

#include <cctype>

#include "byte_order.h"

namespace vorlo {
namespace {

constexpr size_t kFormatHeader = 10;
constexpr size_t kColumnRecord = 32;
constexpr uint16_t kColumnSignature = 0x4356;
constexpr size_t kCollationHeader = 6;
constexpr size_t kCollationEntry = 7;
constexpr uint8_t kCollationSignature = 0x44;
constexpr uint8_t kCollationEntrySignature = 0x66;
constexpr uint8_t kGroupingKey = 7;

}  // namespace

Status ReadViewFormat(const uint8_t* value, size_t length, std::vector<ViewColumn>& columns) {
    columns.clear();
    if (!value || length < kFormatHeader || value[0] != 1) return kStatusBadDesign;
    const size_t count = bytes::Get16(value + 2);
    // Dividing the room gives the limit: 74 bytes leave 64 after the header, so at most 2 columns.
    if (count > (length - kFormatHeader) / kColumnRecord) return kStatusBadDesign;
    size_t strings = kFormatHeader + count * kColumnRecord;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* record = value + kFormatHeader + i * kColumnRecord;
        if (bytes::Get16(record) != kColumnSignature) return kStatusBadDesign;
        const size_t name = bytes::Get16(record + 4), title = bytes::Get16(record + 6),
                     formula = bytes::Get16(record + 8);
        // strings never passes length, so the difference cannot wrap.
        if (name + title + formula > length - strings) return kStatusBadDesign;
        const char* texts = reinterpret_cast<const char*>(value + strings);
        // The title lies between name and formula; its length is needed only to step over it.
        columns.push_back({std::string(texts, name), bytes::Get16(record + 28), std::string(texts + name + title, formula)});
        strings += name + title + formula;
    }
    return kStatusOk;
}

Status ReadCollation(const uint8_t* value, size_t length, std::vector<SortColumn>& sorts) {
    sorts.clear();
    if (!value || length < kCollationHeader || value[5] != kCollationSignature) return kStatusBadDesign;
    const size_t total = bytes::Get16(value), count = bytes::Get16(value + 2);
    // The item's own total, not length, bounds the entries and names below; bytes past it are
    // ignored.
    if (total > length || total < kCollationHeader || count > (total - kCollationHeader) / kCollationEntry)
        return kStatusBadDesign;
    const size_t namesAt = kCollationHeader + count * kCollationEntry;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* entry = value + kCollationHeader + i * kCollationEntry;
        if (entry[1] != kCollationEntrySignature) return kStatusBadDesign;
        const size_t offset = bytes::Get16(entry + 3), n = bytes::Get16(entry + 5);
        // Offsets count from the start of the names: with 2 entries the names begin at 20, so
        // offset 3 means byte 23. Checking the offset first keeps the second subtraction from
        // wrapping.
        if (offset > total - namesAt || n > total - namesAt - offset) return kStatusBadDesign;
        sorts.push_back({std::string(reinterpret_cast<const char*>(value + namesAt + offset), n), entry[0] == 1,
                         entry[2] == kGroupingKey});
    }
    return kStatusOk;
}

Status ReadSelection(std::string_view formula, std::vector<SelectTerm>& terms) {
    terms.clear();
    size_t at = 0;
    auto skipSpace = [&] {
        while (at < formula.size() && (formula[at] == ' ' || formula[at] == '\t' || formula[at] == '\n')) ++at;
    };
    auto word = [&] {
        const size_t start = at;
        // The cast is needed because isalnum is undefined for negative char values.
        while (at < formula.size() && (isalnum(static_cast<unsigned char>(formula[at])) || formula[at] == '$' ||
                                       formula[at] == '_' || formula[at] == '@'))
            ++at;
        return formula.substr(start, at - start);
    };
    skipSpace();
    // The size is compared first, since a view need not end in a zero. A separator must follow the
    // keyword: "SELECT@All" is read as one word of 10 characters and refused.
    if (std::string_view w = word(); w.size() != 6 || strncasecmp(w.data(), "SELECT", 6) != 0) return kStatusBadFormula;
    for (;;) {
        skipSpace();
        const std::string_view name = word();
        if (name.empty()) return kStatusBadFormula;
        if (name.size() == 4 && strncasecmp(name.data(), "@All", 4) == 0) {
            terms.push_back({});
        } else {
            if (name[0] == '@') return kStatusBadFormula;
            skipSpace();
            if (at >= formula.size() || formula[at] != '=') return kStatusBadFormula;
            ++at;
            skipSpace();
            if (at >= formula.size() || formula[at] != '"') return kStatusBadFormula;
            std::string text;
            for (++at; at < formula.size() && formula[at] != '"'; ++at) {
                // The backslash is dropped and the next character taken as it is, so an escaped
                // quote does not end the text.
                if (formula[at] == '\\' && at + 1 < formula.size()) ++at;
                text += formula[at];
            }
            if (at >= formula.size()) return kStatusBadFormula;
            ++at;
            terms.push_back({std::string(name), std::move(text)});
        }
        skipSpace();
        if (at < formula.size() && formula[at] == ';') ++at, skipSpace();
        // Reading succeeds only here; after a trailing bar the next name is empty and the formula
        // is refused.
        if (at == formula.size()) return kStatusOk;
        if (formula[at] != '|') return kStatusBadFormula;
        ++at;
    }
}

}  // namespace vorlo
