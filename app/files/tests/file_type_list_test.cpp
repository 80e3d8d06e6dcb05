// The file dialogs' type list: filter text with NUL separators, the type
// list beside it, the preselected filter and which types a dialog admits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver_interface.h"
#include "file_type_list.h"

namespace {

using namespace files;

// The usage bit that the types and most dialog flags here share. A type is offered only if its
// usage and the flags have a bit in common, so flags of 0x40 alone give an empty list.
constexpr uint32_t kUsage = 0x1;

// Builds a type that passes the usual checks, so that a test need change only the fact it is
// about. The filter uses '|' as separator, the form that the list builder turns into NULs. Picture
// fields are left unset, which is why a picture export refuses the type.
FileDlgTypeFacts Type(uint32_t code, const std::string& label, uint32_t usage = kUsage) {
    FileDlgTypeFacts t;
    t.code = code;
    t.usage = usage;
    t.filter = label + " (*.x)|*.x|";
    t.memoFields = true;
    return t;
}

// dBASE IV (7), delimited text (4), a scratch type (16), a saved query (10),
// a memo-less type, an export-excluded type, one with a broken filter.
FileDlgListContext Context() {
    FileDlgListContext c;
    // The position in this vector matters as much as the code: entry values, preselectType and the
    // user's order refer to types by index, while preferredCode holds a code.
    c.types = {Type(7, "dBASE IV"), Type(kTypeCodeDelimitedText, "Text"), Type(kTypeCodeScratch, "Scratch"),
               Type(kTypeCodeSavedQuery, "Query"), Type(30, "Plain"), Type(31, "Excluded"), Type(32, "Broken")};
    c.types[4].memoFields = false;
    c.types[5].exportExcluded = 1;
    // Without the closing '|' and a pattern this filter is not a pair of label and pattern, and
    // the type is missing from the lists expected below.
    c.types[6].filter = "Broken (*.b)";
    c.allTypesFilter = "All files (*.*)|*.*|";
    c.documentText = "Vellomar Documents";
    c.companionText = "Companion";
    return c;
}

// The filter's labels in order (every second NUL-separated text).
std::vector<std::string> Labels(const FileDlgTypeList& list) {
    std::vector<std::string> labels;
    size_t at = 0;
    // Label and pattern alternate, so the flag flips at each step. Each text has to end with its
    // own NUL, which carries `at` to the end and stops the loop: "Text (*.x)" ends at 10, "*.x" at
    // 14, and `at` becomes 15, the size.
    for (bool label = true; at < list.filter.size(); label = !label) {
        const size_t end = list.filter.find('\0', at);
        if (label) labels.push_back(list.filter.substr(at, end - at));
        at = end + 1;
    }
    return labels;
}

TEST(FileTypeList, FiltersTypesAndPreselectionAcrossFlags) {
    // The last field is 0 in both items, so neither is marked as the default file type and the
    // preselection falls to the first one.
    const std::vector<FileTypeItem> document = {{"VLM;VMT;VEW", "Vellomar Documents", 1, "Documents (*.vlm)|*.vlm|", 0},
                                                {"MLM", "Companion", 1, "Companion (*.mlm)|*.mlm|", 0}};
    // `preselect` is a position counted from 1. With "All files" in front and no preferred type it
    // is 2, the dBASE type; with two file types in front and kDlgPreferredTypeFirst it is 4, the
    // text type. An empty list still reports 1.
    struct Case {
        const char* what;
        uint32_t flags;
        bool withItems;
        uint32_t preferred;
        std::vector<std::string> labels;
        int preselect;
    };
    const Case cases[] = {
        {"all types first, no file types, no preferred type offered", kDlgAllTypesFirst | kUsage, false, 99,
         {"All files (*.*)", "dBASE IV (*.x)", "Text (*.x)", "Query (*.x)", "Plain (*.x)", "Excluded (*.x)"}, 2},
        {"the preferred dBASE type", kUsage, false, 7,
         {"dBASE IV (*.x)", "Text (*.x)", "Query (*.x)", "Plain (*.x)", "Excluded (*.x)"}, 1},
        {"file types first; the preferred type only with 0x4000", kUsage, true, 4,
         {"Documents (*.vlm)", "Companion (*.mlm)", "dBASE IV (*.x)", "Text (*.x)", "Query (*.x)", "Plain (*.x)",
          "Excluded (*.x)"}, 1},
        {"0x4000 prefers the data-source type", kUsage | kDlgPreferredTypeFirst, true, 4,
         {"Documents (*.vlm)", "Companion (*.mlm)", "dBASE IV (*.x)", "Text (*.x)", "Query (*.x)", "Plain (*.x)",
          "Excluded (*.x)"}, 4},
        {"memo export: no memo-less, excluded or query types", kUsage | kDlgMemoExport, false, 99,
         {"dBASE IV (*.x)", "Text (*.x)"}, 1},
        {"restricted list keeps out saved queries", kUsage | kDlgRestrictedTypes, false, 99,
         {"dBASE IV (*.x)", "Text (*.x)", "Plain (*.x)", "Excluded (*.x)"}, 1},
        {"usage bits that no type shares", 0x40, false, 7, {}, 1},
    };
    for (const Case& c : cases) {
        FileDlgListContext context = Context();
        context.preferredCode = c.preferred;
        const FileDlgTypeList list = FileDlgBuildFilterList(c.flags, c.withItems ? document : std::vector<FileTypeItem>{}, context);
        EXPECT_EQ(Labels(list), c.labels) << c.what;
        EXPECT_EQ(list.entries.size(), c.labels.size()) << c.what;
        // typeCount counts the label and the pattern separately, so seven filters make 14.
        EXPECT_EQ(list.typeCount, 2 * c.labels.size()) << c.what;
        EXPECT_EQ(list.filter.find('|'), std::string::npos) << c.what;
        EXPECT_EQ(list.preselect, c.preselect) << c.what;
        for (const FileDlgTypeEntry& e : list.entries) {
            // Only for these two kinds is `value` an index into context.types. For a file entry it
            // is the position in the item list, so looking it up here would check the wrong type.
            if (e.kind == kTypeDataSource || e.kind == kTypeQueryFile) {
                EXPECT_NE(context.types[e.value].code, kTypeCodeScratch) << c.what;
            }
        }
    }
}

TEST(FileTypeList, EntriesSayWhatEachFilterStandsFor) {
    FileDlgListContext context = Context();
    const std::vector<FileTypeItem> items = {{"VLM", "Vellomar Documents", 1, "Documents (*.vlm)|*.vlm|", 1},
                                             {"MLM", "Companion", 1, "Companion (*.mlm)|*.mlm|", 0},
                                             {"TXT", "Other", 1, "Text out (*.txt)|*.txt|", 0}};
    // The entries follow the order of the filter text: all types, then the file items, then the
    // data-source types. A file entry carries its item's index and its family.
    const FileDlgTypeList list = FileDlgBuildFilterList(kDlgAllTypesFirst | kUsage, items, context);
    const std::vector<FileDlgTypeEntry> head(list.entries.begin(), list.entries.begin() + 4);
    EXPECT_EQ(head, (std::vector<FileDlgTypeEntry>{{kTypeByExtension, 0, 0},
                                                    {kTypeFileEntry, 0, kFamilyDocument},
                                                    {kTypeFileEntry, 1, kFamilyCompanion},
                                                    {kTypeFileEntry, 2, kFamilyOther}}));
    EXPECT_EQ(list.preselect, 2) << "the default file type";
    // This index counts from 0, unlike `preselect`. Four entries stand before the types, then come
    // dBASE at 4, Text at 5 and the query at 6, because the scratch type between them is left out.
    EXPECT_EQ(FileDlgFindTypeEntry(list.entries, kTypeQueryFile, 3), 6);
    EXPECT_EQ(FileDlgFindTypeEntry(list.entries, kTypeDataSource, 2), -1) << "the scratch type";

    // The location's own type is preselected, and a saved query that is
    // the location's type is not offered.
    context.preselectType = 1;
    // preselectType 1 is the index of the text type, which is second in the list once nothing
    // stands before dBASE.
    EXPECT_EQ(FileDlgBuildFilterList(kUsage, {}, context).preselect, 2);
    context.preselectType = 3;
    const FileDlgTypeList own = FileDlgBuildFilterList(kUsage, {}, context);
    EXPECT_EQ(FileDlgFindTypeEntry(own.entries, kTypeQueryFile, 3), -1);
}

TEST(FileTypeList, UserOrderPlacesAndHidesTypes) {
    FileDlgListContext context = Context();
    // The number at index i is the place of type i, and -1 hides it. Text has place 0, Plain 1,
    // Query 2 and dBASE 3. Scratch and Broken also have places but stay out, so the order does not
    // override the other rules.
    context.order = {3, 0, 6, 2, 1, -1, 4};  // Excluded hidden, Text first
    const FileDlgTypeList list = FileDlgBuildFilterList(kUsage, {}, context);
    EXPECT_EQ(Labels(list), (std::vector<std::string>{"Text (*.x)", "Plain (*.x)", "Query (*.x)", "dBASE IV (*.x)"}));
}

TEST(FileTypeList, AdmissionRule) {
    const FileDlgListContext context = Context();
    // `location` is the index of the type the dialog's location belongs to, with -1 for none. It
    // turns down the saved query only when it equals `index`, as the pair with index 3 shows.
    struct Case {
        uint32_t flags;
        int index;
        int location;
        bool allowed;
    };
    // Type 5 appears with and without the memo export flag because its exclusion counts only in an
    // export. Index 7 is one past the last of the seven types and is refused rather than read.
    const Case cases[] = {
        {kUsage, 0, -1, true},
        {0x2, 0, -1, false},                                       // no usage bit shared
        {kUsage, 3, -1, true},                                     // a saved query to open
        {kUsage, 3, 3, false},                                     // the location's own type
        {kUsage | kDlgMemoExport, 3, -1, false},                   // no saved query in an export
        {kUsage | kDlgMemoExport | 0x100000, 3, -1, true},         // unless asked for
        {kUsage | kDlgPictureExport, 0, -1, false},                // no picture fields
        {kUsage | kDlgMemoExport, 4, -1, false},                   // no memo fields
        {kUsage | kDlgMemoExport, 5, -1, false},                   // excluded from exports
        {kUsage, 5, -1, true},
        {kUsage, 7, -1, false},                                    // no such type
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileDlgTypeAllowed(c.flags, context, c.index, c.location), c.allowed)
            << std::hex << c.flags << " type " << c.index;
}

}  // namespace
