// View design items written byte for byte, and the comparisons that decide
// whether an existing view serves an index, over sound and damaged items.
#include "view_design_bytes.h"

#include <gtest/gtest.h>

#include <cstring>

#include "byte_order.h"

namespace lqvorlo {
namespace {

// Takes plain ints so that the expected items can be listed without a cast on each value; just the
// low byte of each is kept.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}
// Appends the characters alone, with no NUL and no length, which is how names and texts lie in
// these items.
void Add(std::vector<uint8_t>& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }
void Add(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) { out.insert(out.end(), more.begin(), more.end()); }

// Item name, title and formula all start out the same, so a test that needs them to differ changes
// them afterwards.
ViewColumnSpec Column(std::string name, uint16_t itemType, bool descending = false, bool grouping = false,
                      SummaryKind summary = SummaryKind::kNone) {
    ViewColumnSpec c;
    c.itemName = c.title = c.formula = std::move(name);
    c.itemType = itemType;
    c.descending = descending;
    c.grouping = grouping;
    c.summary = summary;
    return c;
}

// The fixed end of a view format. Its first word, 38, is also its length in bytes.
const std::vector<uint8_t> kTrailer = Bytes({38, 0, 1, 0, 0, 0, 1, 1, 0, 0x0A, 1, 0, 0, 0x0A, 1, 0, 0, 0x0A, 0, 0,
                                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});

// A date column sorting the documents and a number column summed: worked out by hand.
TEST(ViewDesignBytes, DateSortAndSumColumnsByteForByte) {
    const std::vector<ViewColumnSpec> columns = {Column("When", 1024),
                                                 Column("Amount", 768, false, false, SummaryKind::kSum)};
    // Five words: the version, the number of columns, a zero, then 8 for a view that is not
    // grouped (10 when it is), and another zero.
    std::vector<uint8_t> expected = Bytes({1, 0, 2, 0, 0, 0, 8, 0, 0, 0});
    // After the two signature bytes come the sort flags, then the lengths of item name, title and
    // formula, 4 each. The width is 4 * 8 + 8 = 40. The word at offset 28 is 1 for a date.
    Add(expected, Bytes({0x56, 0x43, 1, 0, 4, 0, 4, 0, 4, 0, 0, 0, 40, 0, 1, 0, 0, 0x0A, 0, 0,
                         0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0x20}));
    // The summed column has no sort flag and carries 4 in its totals word at offset 18. Its width
    // is 6 * 8 + 8 = 56, and the type word is 0 for a number.
    Add(expected, Bytes({0x56, 0x43, 0, 0, 6, 0, 6, 0, 6, 0, 0, 0, 56, 0, 1, 0, 0, 0x0A, 4, 0,
                         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20}));
    // The texts follow after all the records, column by column, as item name, title and formula.
    Add(expected, "WhenWhenWhenAmountAmountAmount");
    Add(expected, kTrailer);
    const std::vector<uint8_t> format = ViewFormatBytes(columns, false);
    // Header, two records of 32, texts of 3 * 4 + 3 * 6 = 30 bytes and the trailer: 142 bytes.
    EXPECT_EQ(format.size(), 10u + 2 * 32 + 30 + 38);
    EXPECT_EQ(format, expected);

    // A header of 6 bytes, one entry of 7 and the name of 4 make the total of 17 in the first
    // word. The summed column gets no entry, since it does not sort the documents.
    std::vector<uint8_t> collation = Bytes({17, 0, 1, 0, 0, 0x44, 0, 0x66, 0, 0, 0, 4, 0});
    Add(collation, "When");
    EXPECT_TRUE(NeedsCollation(columns));
    EXPECT_EQ(CollationBytes(columns), collation);
    // There is one totals entry for each column, and a column that sums nothing still takes its
    // place with "0".
    EXPECT_EQ(TotalsEntries(columns), (std::vector<std::string>{"0", "1"}));
}

TEST(ViewDesignBytes, GroupingDescendingAndOwnValueColumns) {
    // A column whose name, title and formula all differ, so that a mix-up of their lengths or
    // order would show.
    ViewColumnSpec added = Column("Extra", 1280);
    added.added = true;
    added.title = "Extra col";
    added.formula = "@Left(Extra;2)";
    const std::vector<ViewColumnSpec> columns = {Column("City", 1280, false, true),
                                                 Column("Name", 1280, true),
                                                 added,
                                                 Column("Qty", 769, false, false, SummaryKind::kOwnValue),
                                                 Column("Qty", 769, false, false, SummaryKind::kCount)};
    const std::vector<uint8_t> format = ViewFormatBytes(columns, true);
    ASSERT_GE(format.size(), 10u + 5 * 32);
    // The grouped form of the header word that is 8 in a plain view.
    EXPECT_EQ(bytes::Get16(format.data() + 6), 10);
    // Sorting gives 1, grouping adds 2 and descending adds 4. The two summary columns are not
    // sorted and stay 0.
    const uint16_t expectedFlags[] = {3, 5, 1, 0, 0};
    // An own value is marked 8, while a count leaves the word at 0.
    const uint16_t expectedTotals[] = {0, 0, 0, 8, 0};
    const uint16_t expectedTypes[] = {2, 2, 2, 0, 0};
    for (int i = 0; i < 5; ++i) {
        const uint8_t* r = format.data() + 10 + 32 * i;
        SCOPED_TRACE(i);
        EXPECT_EQ(bytes::Get16(r + 2), expectedFlags[i]);
        EXPECT_EQ(bytes::Get16(r + 18), expectedTotals[i]);
        EXPECT_EQ(bytes::Get16(r + 28), expectedTypes[i]);
    }
    // The added column: its title and formula lengths and its width from the title.
    const uint8_t* r = format.data() + 10 + 64;
    EXPECT_EQ(bytes::Get16(r + 6), 9);
    EXPECT_EQ(bytes::Get16(r + 8), 14);
    // The width is 80, from the 9 characters of the title; the item name "Extra" would give 48.
    EXPECT_EQ(bytes::Get16(r + 12), 9 * 8 + 8);

    // Collation: the grouping and the descending field columns only.
    std::vector<uint8_t> collation = Bytes({28, 0, 2, 0, 0, 0x44, 0, 0x66, 7, 0, 0, 4, 0, 1, 0x66, 0, 4, 0, 4, 0});
    // 6 + 2 * 7 + 8 = 28 bytes. The grouping entry has 7 in its third byte, the descending one has
    // 1 in its first. Offsets count from the start of the joined names, so "Name" is at 4. The
    // added column is sorted in the format but has no entry here.
    Add(collation, "CityName");
    EXPECT_EQ(CollationBytes(columns), collation);
    EXPECT_EQ(TotalsEntries(columns), (std::vector<std::string>{"0", "0", "0", "2", "0"}));

    ViewFormatImage image;
    // Reading the bytes back checks that the parser finds the texts from the lengths alone, even
    // behind columns of other sizes.
    ASSERT_TRUE(ParseViewFormat(format.data(), format.size(), image));
    ASSERT_EQ(image.columns.size(), 5u);
    EXPECT_EQ(image.columns[2].title, "Extra col");
    EXPECT_EQ(image.columns[2].formula, "@Left(Extra;2)");
}

TEST(ViewDesignBytes, SummariesOnlyHaveNoCollationAndPlainColumnsNoTotals) {
    const std::vector<ViewColumnSpec> sums = {Column("Qty", 768, false, false, SummaryKind::kSum)};
    EXPECT_FALSE(NeedsCollation(sums));
    // A count asks for no totals of its own, so together with a plain column the list stays empty
    // and is not filled with "0" entries.
    const std::vector<ViewColumnSpec> plain = {Column("Qty", 768), Column("N", 1280, false, false, SummaryKind::kCount)};
    EXPECT_TRUE(TotalsEntries(plain).empty());
}

TEST(ViewDesignBytes, FormulaEqualityByCase) {
    // Case is ignored outside quotes and counts inside them, and an escaped quote does not end the
    // quoted text. Spaces are not trimmed, so one trailing space makes two texts different.
    struct Case {
        const char *a, *b;
        bool equal;
    } cases[] = {
        {"SELECT Form = \"Order\"", "select form = \"Order\"", true},
        {"SELECT @IsAvailable(City)", "SELECT @isavailable(city)", true},
        {"SELECT Form = \"Order\"", "SELECT Form = \"order\"", false},
        {"SELECT Form = \"A\\\"b\" & X", "SELECT Form = \"A\\\"B\" & x", false},
        {"SELECT Form = \"A\\\"b\" & X", "select FORM = \"A\\\"b\" & x", true},
        {"SELECT @All", "SELECT @All ", false},
        {"", "", true},
    };
    for (const Case& c : cases) EXPECT_EQ(SameFormulaText(c.a, c.b), c.equal) << c.a << " | " << c.b;
}

// The comparison handed to the fitting functions below, which leave it to the caller how formula
// texts are matched.
bool TextEqual(std::string_view a, std::string_view b) { return SameFormulaText(a, b); }

TEST(ViewDesignBytes, ExistingViewWithMoreColumnsFitsAnIndex) {
    const std::vector<ViewColumnSpec> wanted = {Column("City", 1280), Column("Name", 1280, true)};
    // An own-value column stands between the two wanted ones and another sort column follows them.
    // The first has no collation entry, so the existing collation still begins with City and then
    // descending Name.
    const std::vector<ViewColumnSpec> existing = {Column("City", 1280), Column("Note", 1280, false, false,
                                                                             SummaryKind::kOwnValue),
                                                  Column("Name", 1280, true), Column("Zip", 1280)};
    const auto wf = ViewFormatBytes(wanted, false), ef = ViewFormatBytes(existing, false);
    const auto wc = CollationBytes(wanted), ec = CollationBytes(existing);
    // The wanted item goes first and the existing one second; the order matters, as the reversed
    // call below shows.
    EXPECT_TRUE(CollationFits(wc.data(), wc.size(), ec.data(), ec.size()));
    EXPECT_TRUE(ViewFormatFits(wf.data(), wf.size(), ef.data(), ef.size(), TextEqual));
    // Not the other way round, nor with another direction or order.
    EXPECT_FALSE(ViewFormatFits(ef.data(), ef.size(), wf.data(), wf.size(), TextEqual));
    // Name ascending, where the existing view sorts it descending; the columns are otherwise the
    // same.
    const std::vector<ViewColumnSpec> ascending = {Column("City", 1280), Column("Name", 1280)};
    const auto af = ViewFormatBytes(ascending, false), ac = CollationBytes(ascending);
    EXPECT_FALSE(CollationFits(ac.data(), ac.size(), ec.data(), ec.size()));
    EXPECT_FALSE(ViewFormatFits(af.data(), af.size(), ef.data(), ef.size(), TextEqual));
    // The same two columns with the same directions, but in the other order, which sorts the
    // documents differently.
    const std::vector<ViewColumnSpec> swapped = {Column("Name", 1280, true), Column("City", 1280)};
    const auto sf = ViewFormatBytes(swapped, false), sc = CollationBytes(swapped);
    EXPECT_FALSE(CollationFits(sc.data(), sc.size(), ec.data(), ec.size()));
    EXPECT_FALSE(ViewFormatFits(sf.data(), sf.size(), ef.data(), ef.size(), TextEqual));
    // A grouped view never serves a plain index.
    const auto gf = ViewFormatBytes(existing, true);
    EXPECT_FALSE(ViewFormatFits(wf.data(), wf.size(), gf.data(), gf.size(), TextEqual));
}

TEST(ViewDesignBytes, ExistingColumnWithoutFormulaComparesItsItemName) {
    ViewColumnSpec bare = Column("City", 1280);
    bare.formula.clear();
    const auto wf = ViewFormatBytes({Column("city", 1280)}, false);
    const auto ef = ViewFormatBytes({bare}, false);
    // Item names are compared byte for byte; the formula by its text.
    EXPECT_FALSE(ViewFormatFits(wf.data(), wf.size(), ef.data(), ef.size(), TextEqual));
    ViewColumnSpec sameName = Column("City", 1280);
    sameName.formula = "CITY";
    const auto sf = ViewFormatBytes({sameName}, false);
    // The item names are equal here, so the formulas decide. With none stored, the existing
    // column's item name "City" stands in for it and matches "CITY" because case is ignored.
    EXPECT_TRUE(ViewFormatFits(sf.data(), sf.size(), ef.data(), ef.size(), TextEqual));
}

// Damaged items found for reuse never fit and are never read past their end.
TEST(ViewDesignBytes, DamagedItemsNeverFit) {
    const std::vector<ViewColumnSpec> columns = {Column("City", 1280), Column("Name", 1280)};
    const auto format = ViewFormatBytes(columns, false), collation = CollationBytes(columns);
    // Offsets are built from the layout: column records start at 10 and are 32 bytes long,
    // collation entries start at 6. So 10 + 32 + 8 is the formula length of the second column, and
    // a cut at 30 falls inside the first record. The sound collation is 28 bytes long, while 9
    // entries alone would need 6 + 9 * 7 = 69.
    struct Damage {
        const char* what;
        bool isFormat;
        size_t at;
        uint16_t value;  // 0xFFFF: cut the item to `at` bytes
    } damages[] = {
        {"column count past the item", true, 2, 40},
        {"item name length past the item", true, 10 + 4, 500},
        {"formula length past the item", true, 10 + 32 + 8, 60000},
        {"column signature", true, 10, 0x1234},
        {"version 2", true, 0, 2},
        {"cut inside a column record", true, 30, 0xFFFF},
        {"cut inside the header", true, 5, 0xFFFF},
        {"collation total past the item", false, 0, 200},
        {"collation total below its header", false, 0, 3},
        {"entry count past the total", false, 2, 9},
        {"name offset past the total", false, 6 + 3, 300},
        {"header signature", false, 4, 0x4300},
        {"entry signature", false, 6, 0x6500},
        {"short collation", false, 4, 0xFFFF},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        // Each case starts from a sound copy, so just one thing is wrong at a time.
        std::vector<uint8_t> broken = d.isFormat ? format : collation;
        if (d.value == 0xFFFF)
            broken.resize(d.at);
        else
            bytes::Put16(broken.data() + d.at, d.value);
        // Keep the damaged bytes in a block of their own size so that ASan sees any over-read.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[broken.size() + 1]);
        std::memcpy(exact.get(), broken.data(), broken.size());
        if (d.isFormat) {
            // The damaged format is tried in both places, as the existing view and as the wanted
            // one.
            EXPECT_FALSE(ViewFormatFits(format.data(), format.size(), exact.get(), broken.size(), TextEqual));
            EXPECT_FALSE(ViewFormatFits(exact.get(), broken.size(), format.data(), format.size(), TextEqual));
        } else {
            EXPECT_FALSE(CollationFits(collation.data(), collation.size(), exact.get(), broken.size()));
        }
    }
    // The sound items do fit themselves, so the refusals above come from the damage and not from
    // the items used.
    EXPECT_TRUE(ViewFormatFits(format.data(), format.size(), format.data(), format.size(), TextEqual));
    EXPECT_TRUE(CollationFits(collation.data(), collation.size(), collation.data(), collation.size()));
}

// A view with the same first sort columns and more after them serves an
// index, but a grouped select needs as many collation entries; a summed
// column matches only a column summed the same way.
TEST(ViewDesignBytes, GroupedViewsNeedTheSameCollationAndTotals) {
    // Only City sorts here, so the wanted collation has one entry; in the longer view Name adds a
    // second.
    const std::vector<ViewColumnSpec> wanted = {Column("City", 1280, false, true),
                                                Column("Qty", 768, false, false, SummaryKind::kSum)};
    const std::vector<ViewColumnSpec> longer = {Column("City", 1280, false, true), Column("Name", 1280),
                                                Column("Qty", 768, false, false, SummaryKind::kSum)};
    const auto wf = ViewFormatBytes(wanted, true), wc = CollationBytes(wanted);
    const auto lf = ViewFormatBytes(longer, true), lc = CollationBytes(longer);
    const auto wt = TotalsEntries(wanted), lt = TotalsEntries(longer);
    EXPECT_TRUE(CollationFits(wc.data(), wc.size(), lc.data(), lc.size()));  // fine for an index view
    // These structures hold bare pointers into the vectors, which must therefore outlive them and
    // stay unchanged until the comparison is done.
    GroupedViewItems w{wc.data(), wc.size(), wf.data(), wf.size(), &wt};
    GroupedViewItems l{lc.data(), lc.size(), lf.data(), lf.size(), &lt};
    EXPECT_FALSE(GroupedViewFits(w, l, TextEqual));  // 1 collation entry against 2
    // The extra column comes last and is an own value, so it adds no collation entry. The totals
    // are "0", "1", "2" and begin with the wanted "0", "1".
    const std::vector<ViewColumnSpec> reordered = {Column("City", 1280, false, true),
                                                   Column("Qty", 768, false, false, SummaryKind::kSum),
                                                   Column("Other", 768, false, false, SummaryKind::kOwnValue)};
    const auto rf = ViewFormatBytes(reordered, true), rc = CollationBytes(reordered);
    const auto rt = TotalsEntries(reordered);
    GroupedViewItems r{rc.data(), rc.size(), rf.data(), rf.size(), &rt};
    EXPECT_TRUE(GroupedViewFits(w, r, TextEqual));
    // The same column as an own value is not a sum.
    const std::vector<ViewColumnSpec> own = {Column("City", 1280, false, true),
                                             Column("Qty", 768, false, false, SummaryKind::kOwnValue)};
    const auto of = ViewFormatBytes(own, true), oc = CollationBytes(own);
    const auto ot = TotalsEntries(own);
    GroupedViewItems o{oc.data(), oc.size(), of.data(), of.size(), &ot};
    // The collations are the same; the totals differ, "1" for the sum against "2" for the own
    // value.
    EXPECT_FALSE(GroupedViewFits(w, o, TextEqual));
    // Totals in one view only, and a damaged format.
    GroupedViewItems noTotals = r;
    noTotals.totals = nullptr;
    EXPECT_FALSE(GroupedViewFits(w, noTotals, TextEqual));
    std::vector<uint8_t> broken = rf;
    // Offset 2 holds the number of columns. 99 records would take 3168 bytes, far more than the
    // item has, so the view must be refused although its collation and totals are sound.
    bytes::Put16(broken.data() + 2, 99);
    GroupedViewItems damaged{rc.data(), rc.size(), broken.data(), broken.size(), &rt};
    EXPECT_FALSE(GroupedViewFits(w, damaged, TextEqual));
}

}  // namespace
}  // namespace lqvorlo
