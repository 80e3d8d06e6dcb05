// The template catalogue: entries, field lines, malformed and cut-off
// catalogues, and the catalogue that ships with the program.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "names.h"
#include "platform/testing/test_paths.h"
#include "template_catalog.h"
#include "test_documents.h"

using namespace fields;

namespace {

// Has to be in place before a Catalog is built, because the parser asks the installed reader for
// the DESCRIPTION keyword.
class KeywordEnvironment : public ::testing::Environment {
    void SetUp() override { schema::SetStringReader(&fieldtest::CatalogTexts); }
};
const auto* const keywordEnvironment = ::testing::AddGlobalTestEnvironment(new KeywordEnvironment);

// Parses a text and keeps the list together with the bytes it came from. The entries' fieldLines
// point into block, so block must neither be resized nor destroyed while the list is in use; the
// destructor body frees the list before the members go.
struct Catalog {
    explicit Catalog(const std::string& text) : block(text.begin(), text.end()) {
        block.push_back('\0');
        list = TemplateCatalogParse(block.data(), text.size(), &malformed);
    }
    ~Catalog() {
        // The text belongs to the vector, so a null block is passed and only the list is freed.
        char* none = nullptr;
        AppFreeTemplateCatalog(&none, &list);
    }
    // The pointers are borrowed from the list and end with the Catalog.
    std::vector<const TemplateCatalogEntry*> Entries() const {
        std::vector<const TemplateCatalogEntry*> out;
        for (const TemplateCatalogEntry* e = list; e; e = e->next) out.push_back(e);
        return out;
    }
    std::vector<char> block;
    TemplateCatalogEntry* list = nullptr;
    bool malformed = false;
};

// One parsed field line in comparable form; the defaulted operator lets a whole vector be checked
// with a single EXPECT_EQ.
struct Line {
    std::string name;
    int kind, size, decimals;
    bool operator==(const Line&) const = default;
};

// Collects an entry's lines by feeding each returned position back into FieldLineParse until end
// or the empty line.
std::vector<Line> FieldLines(const TemplateCatalogEntry* entry, const char* end) {
    std::vector<Line> lines;
    const char* at = entry->fieldLines;
    while (at < end) {
        char name[kFieldLineNameSize];
        int kind, size, decimals;
        const char* next = FieldLineParse(at, end, name, &kind, &size, &decimals);
        // The name must be tested too: a line such as FIELD "Odd" also gives -1 for kind and size,
        // but it is a real line and is kept.
        if (kind == -1 && size == -1 && !*name) break;  // the empty line that ends the entry
        lines.push_back({name, kind, size, decimals});
        at = next;
    }
    return lines;
}

TEST(TemplateCatalog, ReadsEntriesWithAndWithoutDescriptions) {
    // Mixes indentation, both line endings, a line of blanks and repeated empty lines between
    // entries, and stops the last entry in the middle of a field line.
    Catalog c("  TEMPLATE \"Blank\"\r\nFILENAME \"*\"\r\nDESCRIPTION \"Nothing yet\"\r\n\r\n"
              "TEMPLATE \"Stock\"\nFILENAME \"STOCK.VLM\"\n  FIELD \"Amount\", n, 10, 2\nFIELD \"Note\", s\n"
              "FIELD \"Odd\"\nFIELD \"Big\", m, 99999999999, 1\n   \n\n\n"
              "TEMPLATE \"Last\"\nFILENAME \"LAST.VLM\"\nFIELD \"Cut off\", D, 4,");
    ASSERT_FALSE(c.malformed);
    auto entries = c.Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_STREQ(entries[0]->name, "Blank");
    EXPECT_STREQ(entries[0]->fileName, "*");
    EXPECT_STREQ(entries[0]->description, "Nothing yet");
    EXPECT_EQ(entries[0]->marker, kTemplateEntryMarker);
    EXPECT_STREQ(entries[1]->description, "");
    // Leaves out the terminator that the constructor added, so end is the end of the text itself.
    const char* end = c.block.data() + c.block.size() - 1;
    EXPECT_TRUE(FieldLines(entries[0], end).empty());
    // The letters n, s and m give 144, 145 and 149. A missing number reads as -1, and the
    // oversized 99999999999 gives -1 for the size and also for the decimals, although a 1 follows
    // it.
    EXPECT_EQ(FieldLines(entries[1], end), (std::vector<Line>{{"Amount", 144, 10, 2},
                                                              {"Note", 145, -1, -1},
                                                              {"Odd", -1, -1, -1},
                                                              {"Big", 149, -1, -1}}));
    // The capital D is accepted as 146. The text ends after "4,", so the size is kept and the
    // decimals stay -1.
    EXPECT_EQ(FieldLines(entries[2], end), (std::vector<Line>{{"Cut off", 146, 4, -1}}));
}

TEST(TemplateCatalog, OverlongTextsAreCutToTheirFields) {
    // Each text is longer than its field: 80 characters against 30, 400 against 259, 300 against
    // 255 and 150 against 99.
    const std::string longName(80, 'n'), longFile(400, 'f'), longField(150, 'x');
    Catalog c("TEMPLATE \"" + longName + "\"\nFILENAME \"" + longFile + "\"\nDESCRIPTION \"" + std::string(300, 'd') +
              "\"\nFIELD \"" + longField + "\", s, 5, 0\n");
    ASSERT_FALSE(c.malformed);
    auto entries = c.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(std::string(entries[0]->name), longName.substr(0, 30));
    EXPECT_EQ(std::string(entries[0]->fileName), longFile.substr(0, 259));
    EXPECT_EQ(std::string(entries[0]->description).size(), 255u);
    const char* end = c.block.data() + c.block.size() - 1;
    auto lines = FieldLines(entries[0], end);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].name, longField.substr(0, 99));
    // The kind stands after the closing quote, so finding it shows that the parser skipped the
    // rest of the long name instead of stopping at the cut.
    EXPECT_EQ(lines[0].kind, 145);
}

TEST(TemplateCatalog, MalformedEntriesInvalidateTheCatalogue) {
    // The last text begins with a valid entry "A"; the garbage after it must discard that entry as
    // well, leaving no partial list.
    const char* bad[] = {
        "TEMPLATE Contacts\nFILENAME \"C.VLM\"\n",      // no quotes
        "TEMPLATE \"Contacts\"\nFILE \"C.VLM\"\n",      // wrong keyword
        "TEMPLATE \"Contacts\"",                        // cut off before FILENAME
        "TEMPLATE \"\"\nFILENAME \"C.VLM\"\n",          // empty name
        "TEMPLATE \"A\"\nFILENAME \"A.VLM\"\n\n\x01\xff\x7f garbage\n",
    };
    for (const char* text : bad) {
        Catalog c(text);
        EXPECT_TRUE(c.malformed) << text;
        EXPECT_EQ(c.list, nullptr) << text;
    }
    // Blanks and line ends alone make an empty catalogue, not a malformed one, so a null list does
    // not by itself mean failure.
    Catalog empty("  \r\n\n");
    EXPECT_FALSE(empty.malformed);
    EXPECT_EQ(empty.list, nullptr);
}

TEST(TemplateCatalog, TheShippedCatalogueOffersTemplatesWithFieldLines) {
    char* block = nullptr;
    TemplateCatalogEntry* list = nullptr;
    // Here the loader supplies the text block as well, so both pointers have to go back to
    // AppFreeTemplateCatalog.
    ASSERT_EQ(AppLoadTemplateCatalogFrom(test_paths::Path("SHIPPED_CATALOG").c_str(), &block, &list), 1);
    std::vector<std::string> names;
    size_t fields = 0;
    for (const TemplateCatalogEntry* e = list; e; e = e->next) {
        names.push_back(e->name);
        const char* at = e->fieldLines;
        char name[kFieldLineNameSize];
        int kind, size, decimals;
        // Each entry is read up to its own textEnd, and the check on the character stops at a
        // terminator before that.
        while (at < e->textEnd && *at) {
            at = FieldLineParse(at, e->textEnd, name, &kind, &size, &decimals);
            EXPECT_NE(kind, -1) << e->name << " " << name;
            ++fields;
        }
    }
    // Compares the order as well as the names, so rearranging the shipped catalogue fails here
    // too.
    EXPECT_EQ(names, (std::vector<std::string>{"Blank document", "Contacts", "Inventory", "Invoices", "Time sheet"}));
    EXPECT_GT(fields, 30u);
    AppFreeTemplateCatalog(&block, &list);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(list, nullptr);
}

}  // namespace
