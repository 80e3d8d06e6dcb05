// Writing and comparing the byte layouts of view design items.
#include "view_design_bytes.h"

#include <cstring>

#include "byte_order.h"
#include "vorlo_utilities.h"

namespace lqvorlo {
namespace {

void AppendText(std::vector<uint8_t>& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// The types are tested in pairs: 768 and 769 give 0, 1024 and 1025 give 1, and the rest, including
// the spec's default of 1280, give 2.
uint16_t ColumnDataType(uint16_t itemType) {
    if (itemType == 768 || itemType == 769) return 0;
    if (itemType == 1024 || itemType == 1025) return 1;
    return 2;
}

// The grouping value 3 contains the sorted bit 1, so a grouping column counts as sorted too. A
// descending grouping column gets 3 | 4 = 7, a plain ascending one 1, and a summary column 0
// whatever its other members say.
uint16_t ColumnFlags(const ViewColumnSpec& c) {
    if (c.IsSummary()) return 0;
    return static_cast<uint16_t>((c.grouping ? kColumnGrouping : kColumnSorted) | (c.descending ? kColumnDescending : 0));
}

// Only sums and own values are marked here; counts, minimums and maximums get 0 just like columns
// that are no summary.
uint16_t TotalFlags(const ViewColumnSpec& c) {
    if (c.summary == SummaryKind::kSum) return 4;
    if (c.summary == SummaryKind::kOwnValue) return 8;
    return 0;
}

// An added column still gets a column record with sort flags in the view format, but no entry in
// the collation.
bool CollationEntryFor(const ViewColumnSpec& c) { return !c.IsSummary() && !c.added; }

}  // namespace

// Two columns whose names, titles and formulas take 32 bytes together give 10 + 2 * 32 + 32 + 38 =
// 144 bytes. The records hold lengths but no offsets, so a reader finds a string only by adding up
// the lengths before it; the order name, title, formula must stay the same here and in
// ParseViewFormat.
std::vector<uint8_t> ViewFormatBytes(const std::vector<ViewColumnSpec>& columns, bool grouped) {
    std::vector<uint8_t> out;
    out.push_back(1);
    out.push_back(0);
    Append16(out, static_cast<uint32_t>(columns.size()));
    Append16(out, 0);
    // The two values differ only in bit 2, the one both view comparisons require to be equal.
    Append16(out, grouped ? 10 : 8);
    Append16(out, 0);
    // Strings are collected apart because all column records must come before the first string.
    std::vector<uint8_t> strings;
    for (const ViewColumnSpec& c : columns) {
        uint8_t record[kViewColumnRecordSize] = {};
        bytes::Put16(record, kViewColumnSignature);
        bytes::Put16(record + 2, ColumnFlags(c));
        bytes::Put16(record + 4, static_cast<uint32_t>(c.itemName.size()));
        bytes::Put16(record + 6, static_cast<uint32_t>(c.title.size()));
        bytes::Put16(record + 8, static_cast<uint32_t>(c.formula.size()));
        // Derived from the title's length in bytes: 5 bytes give 48, and an empty title still
        // gives 8.
        bytes::Put16(record + 12, static_cast<uint32_t>(c.title.size() * 8 + 8));
        const uint8_t fixed[4] = {1, 0, 0, 0x0A};
        std::memcpy(record + 14, fixed, 4);
        bytes::Put16(record + 18, TotalFlags(c));
        bytes::Put16(record + 28, ColumnDataType(c.itemType));
        bytes::Put16(record + 30, 0x2000);
        out.insert(out.end(), record, record + sizeof record);
        AppendText(strings, c.itemName);
        AppendText(strings, c.title);
        AppendText(strings, c.formula);
    }
    out.insert(out.end(), strings.begin(), strings.end());
    const uint8_t trailer[18] = {38, 0, 1, 0, 0, 0, 1, 1, 0, 0x0A, 1, 0, 0, 0x0A, 1, 0, 0, 0x0A};
    out.insert(out.end(), trailer, trailer + sizeof trailer);
    // Fills the 18 bytes above with 20 zeros up to the full trailer size of 38.
    out.insert(out.end(), kViewFormatTrailerSize - sizeof trailer, 0);
    return out;
}

bool NeedsCollation(const std::vector<ViewColumnSpec>& columns) {
    for (const ViewColumnSpec& c : columns)
        if (!c.IsSummary()) return true;
    return false;
}

// Name offsets count from the start of the name area, not of the item. Columns "Name" and "City"
// get offsets 0 and 4, and the item is 6 + 2 * 7 + 8 = 28 bytes long.
std::vector<uint8_t> CollationBytes(const std::vector<ViewColumnSpec>& columns) {
    std::vector<uint8_t> entries, names;
    uint32_t count = 0;
    for (const ViewColumnSpec& c : columns) {
        if (!CollationEntryFor(c)) continue;
        entries.push_back(c.descending ? 1 : 0);
        entries.push_back(kCollationEntrySignature);
        entries.push_back(c.grouping ? 7 : 0);
        Append16(entries, static_cast<uint32_t>(names.size()));
        Append16(entries, static_cast<uint32_t>(c.itemName.size()));
        AppendText(names, c.itemName);
        ++count;
    }
    // The header carries the total length and the entry count, so it can only be written once both
    // parts are complete.
    std::vector<uint8_t> out;
    Append16(out, static_cast<uint32_t>(kCollationHeaderSize + entries.size() + names.size()));
    Append16(out, count);
    out.push_back(0);
    out.push_back(kCollationSignature);
    out.insert(out.end(), entries.begin(), entries.end());
    out.insert(out.end(), names.begin(), names.end());
    return out;
}

// Keeps one element per column so that an index means the same column here and in the view format,
// which GroupedViewFits relies on. A plain column and a sum give "0", "1"; a plain column and a
// count give an empty list.
std::vector<std::string> TotalsEntries(const std::vector<ViewColumnSpec>& columns) {
    std::vector<std::string> out;
    bool any = false;
    for (const ViewColumnSpec& c : columns) {
        const bool sum = c.summary == SummaryKind::kSum, own = c.summary == SummaryKind::kOwnValue;
        any |= sum || own;
        out.push_back(sum ? "1" : own ? "2" : "0");
    }
    if (!any) out.clear();
    return out;
}

// The helper takes a single length for both texts, hence the size test first, and it reports
// equality as 0. Two empty texts are equal without calling it, since their data pointers may be
// null.
bool SameFormulaText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && (a.empty() || FormulaTextsEqual(a.data(), b.data(), a.size()) == 0);
}

// The names, titles and formulas in the result are views into `value`, so the item's bytes must
// outlive it. On false the result may be partly filled and must not be used. The trailer is not
// looked at.
bool ParseViewFormat(const uint8_t* value, size_t length, ViewFormatImage& out) {
    out = {};
    if (!value || length < kViewFormatHeaderSize) return false;
    out.version = value[0];
    out.minor = value[1];
    out.headerFlags = bytes::Get16(value + 6);
    const uint32_t count = bytes::Get16(value + 2);
    size_t at = kViewFormatHeaderSize;
    // Dividing the room left avoids a multiplication by an unchecked count: 74 bytes leave 64,
    // enough for 2 records. It also guarantees that the string area starts within the item.
    if (count > (length - at) / kViewColumnRecordSize) return false;
    size_t strings = at + count * size_t{kViewColumnRecordSize};
    for (uint32_t i = 0; i < count; ++i, at += kViewColumnRecordSize) {
        const uint8_t* r = value + at;
        if (bytes::Get16(r) != kViewColumnSignature) return false;
        const size_t n = bytes::Get16(r + 4), t = bytes::Get16(r + 6), f = bytes::Get16(r + 8);
        // `strings` never passes `length`, because it advances only by sums checked here; the
        // unsigned subtraction therefore cannot wrap.
        if (n + t + f > length - strings) return false;
        const char* s = reinterpret_cast<const char*>(value + strings);
        out.columns.push_back({bytes::Get16(r + 2), {s, n}, {s + n, t}, {s + n + t, f}});
        strings += n + t + f;
    }
    return true;
}

// The bounds come from the length stored in the item, which may be smaller than `length`; bytes
// after it are ignored. The entry names are views into `value`, as in ParseViewFormat.
bool ParseCollation(const uint8_t* value, size_t length, CollationImage& out) {
    out = {};
    if (!value || length < kCollationHeaderSize) return false;
    const size_t total = bytes::Get16(value);
    const uint32_t count = bytes::Get16(value + 2);
    out.signature = value[5];
    if (total > length || total < kCollationHeaderSize) return false;
    if (count > (total - kCollationHeaderSize) / kCollationEntrySize) return false;
    const size_t namesAt = kCollationHeaderSize + count * size_t{kCollationEntrySize};
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = value + kCollationHeaderSize + i * kCollationEntrySize;
        const size_t offset = bytes::Get16(e + 3), n = bytes::Get16(e + 5);
        // In a 28-byte item with two entries the names start at 20, so offset 4 with length 4 just
        // fits and offset 5 does not.
        if (namesAt + offset + n > total) return false;
        out.entries.push_back({e[0], e[1], e[2], {reinterpret_cast<const char*>(value + namesAt + offset), n}});
    }
    return true;
}

// Entries are compared position by position, since the leading keys determine the order of a view.
// An existing collation on A, B, C serves a wanted A, B but not a wanted B, C.
bool CollationFits(const uint8_t* wanted, size_t wantedLength, const uint8_t* existing, size_t existingLength) {
    CollationImage w, e;
    if (!ParseCollation(wanted, wantedLength, w) || !ParseCollation(existing, existingLength, e)) return false;
    if (w.signature != kCollationSignature || e.signature != kCollationSignature) return false;
    if (e.entries.size() < w.entries.size()) return false;
    for (size_t i = 0; i < w.entries.size(); ++i) {
        const CollationEntry &a = w.entries[i], &b = e.entries[i];
        if (a.signature != kCollationEntrySignature || b.signature != kCollationEntrySignature) return false;
        if (a.descending != b.descending || a.keyType != b.keyType || a.name != b.name) return false;
    }
    return true;
}

bool ViewFormatFits(const uint8_t* wanted, size_t wantedLength, const uint8_t* existing, size_t existingLength,
                    const FormulaCompare& equal) {
    ViewFormatImage w, e;
    if (!ParseViewFormat(wanted, wantedLength, w) || !ParseViewFormat(existing, existingLength, e)) return false;
    for (const ViewFormatImage* f : {&w, &e})
        if (f->version != 1 || f->minor >= 16) return false;
    if ((w.headerFlags & 0x2) != (e.headerFlags & 0x2)) return false;
    if (e.columns.size() < w.columns.size()) return false;
    // The mask is 7 and includes the sorted bit, so an unsorted column does not match a sorted
    // one.
    constexpr uint16_t kOrderBits = kColumnGrouping | kColumnDescending;
    // The cursor marks the next wanted column still to be found. Wanted A, C against existing A,
    // B, C moves it to 1, leaves it there at B and ends at 2, a fit; wanted C, A ends at 1 and
    // fails.
    size_t cursor = 0;
    for (const ViewFormatColumn& c : e.columns) {
        if (cursor == w.columns.size()) break;
        const ViewFormatColumn& n = w.columns[cursor];
        if ((c.flags & kOrderBits) != (n.flags & kOrderBits) || c.itemName != n.itemName) continue;
        // A column without a formula stands for its item, so the item name takes the formula's
        // place on both sides.
        const std::string_view formula = c.formula.empty() ? c.itemName : c.formula;
        if (equal(formula, n.formula.empty() ? n.itemName : n.formula)) ++cursor;
    }
    return cursor == w.columns.size();
}

bool GroupedViewFits(const GroupedViewItems& wanted, const GroupedViewItems& existing, const FormulaCompare& equal) {
    if ((wanted.collation == nullptr) != (existing.collation == nullptr)) return false;
    if (wanted.collation) {
        CollationImage w, e;
        if (!ParseCollation(wanted.collation, wanted.collationLength, w) ||
            !ParseCollation(existing.collation, existing.collationLength, e))
            return false;
        // Equal counts turn the prefix test of CollationFits into a full match: the same entries
        // in the same order.
        if (w.entries.size() != e.entries.size()) return false;
        if (!CollationFits(wanted.collation, wanted.collationLength, existing.collation, existing.collationLength))
            return false;
    }
    if ((wanted.totals == nullptr) != (existing.totals == nullptr)) return false;
    ViewFormatImage w, e;
    if (!ParseViewFormat(wanted.format, wanted.formatLength, w) ||
        !ParseViewFormat(existing.format, existing.formatLength, e))
        return false;
    for (const ViewFormatImage* f : {&w, &e})
        if (f->version != 1 || f->minor >= 16) return false;
    if ((w.headerFlags & 0x2) != (e.headerFlags & 0x2)) return false;
    // A missing or short list yields an empty string, which can never equal a wanted "1" or "2".
    auto totalAt = [](const std::vector<std::string>* totals, size_t i) {
        return totals && i < totals->size() ? (*totals)[i] : std::string();
    };
    constexpr uint16_t kOrderBits = kColumnGrouping | kColumnDescending;
    // Unlike in ViewFormatFits, the search restarts at the first existing column for each wanted
    // one, so column order does not matter and two wanted columns may match the same existing one.
    for (size_t i = 0; i < w.columns.size(); ++i) {
        const ViewFormatColumn& n = w.columns[i];
        const std::string total = totalAt(wanted.totals, i);
        const bool summed = total == "1" || total == "2";
        bool found = false;
        for (size_t j = 0; j < e.columns.size() && !found; ++j) {
            const ViewFormatColumn& c = e.columns[j];
            if ((c.flags & kOrderBits) != (n.flags & kOrderBits) || c.itemName != n.itemName) continue;
            // A wanted entry of "0" does not restrict the existing column's entry; only sums and
            // own values must agree.
            if (summed && totalAt(existing.totals, j) != total) continue;
            found = equal(c.formula.empty() ? c.itemName : c.formula, n.formula.empty() ? n.itemName : n.formula);
        }
        if (!found) return false;
    }
    return true;
}

}  // namespace lqvorlo
