// A template's field lines become the fields of a new table: names repaired
// by the data source's rules, types it cannot create turned into text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "field_lines.h"
#include "measurements.h"
#include "neighbours.h"
#include "schema.h"
#include "template_catalog.h"

using namespace fields;

namespace {

// Feeds template text to the field-line reader and compares the fields it hands to the records
// service. Entry lays the text out as a catalogue entry, TblDefineFromFieldLines parses it under
// kRules, and FakeRecords notes each field instead of storing it. The fake must be installed
// before lines are read, and TearDown installs an empty set so that no pointer to it outlives the
// fixture.
uint32_t DefaultPreference(int, uint32_t value) { return value; }

struct Added {
    std::string name;
    uint32_t type, width;
    int32_t decimals;
    uint32_t flags;
    // Compares the members in order, which lets a whole list of added fields be checked at once.
    bool operator==(const Added&) const = default;
};

// The records subsystem as far as field definition reaches it.
class FakeRecords : public app::RecordsServices {
public:
    uint32_t FldAddToDoc(FieldRecord* field, DocumentRecord*, uint16_t tableId) override {
        added.push_back({field->name, field->dataType, field->width, field->decimals, field->flags});
        // Ids count from 1: the first field added to table 1 gets MakeFieldId(1, 1).
        return MakeFieldId(tableId, static_cast<uint16_t>(added.size()));
    }
    void FldDeleteFromDoc(DocumentRecord*, uint32_t fieldId) override { deleted.push_back(fieldId); }
    std::vector<Added> added;
    std::vector<uint32_t> deleted;
};

// A data source that refuses blanks and dashes in names and has no pictures.
int KeepName(int, char*) { return 0; }
// Any nonzero result means the name is refused; 0 lets it pass.
int NoBlanks(int, char* name, uint32_t) { return std::strpbrk(name, " -") ? -5544 : 0; }
bool NoPictures(int, uint32_t type) { return type != kTypePicture; }
const FieldNameRules kRules{&KeepName, &NoBlanks, &NoPictures};

class FieldLines : public ::testing::Test {
protected:
    void SetUp() override {
        schema::SetPreferenceReader(&DefaultPreference);
        app::Neighbours n{};
        n.records = &records_;
        app::InstallNeighbours(n);
        doc_ = schema::DocCreate("lines", 0);
        ASSERT_NE(doc_, nullptr);
    }
    void TearDown() override {
        schema::DocDestroy(doc_, 1);
        app::InstallNeighbours(app::Neighbours{});
        schema::SetPreferenceReader(nullptr);
    }
    // One catalogue entry over text (kept alive by the fixture).
    TemplateCatalogEntry* Entry(const std::string& lines) {
        // The entry only points into this buffer, so a later call makes earlier entries invalid.
        text_.assign(lines.begin(), lines.end());
        text_.push_back('\0');
        // Each line becomes a terminated string, and a blank line becomes an empty one.
        for (char& c : text_)
            if (c == '\n') c = '\0';
        entry_ = TemplateCatalogEntry{};
        entry_.fieldLines = text_.data();
        entry_.textEnd = text_.data() + lines.size();
        return &entry_;
    }
    FakeRecords records_;
    DocumentRecord* doc_ = nullptr;
    std::vector<char> text_;
    TemplateCatalogEntry entry_{};
};

// The empty line ends the list, so "After the end" is not added. Sizes left out give width 0 and
// decimals -1, as for Note. Photo asks for a picture, which the rules deny, and becomes text of
// width 10.
TEST_F(FieldLines, LinesBecomeFieldsWithRepairedNames) {
    ASSERT_EQ(TblDefineFromFieldLines(doc_, 1,
                                      Entry("FIELD \"First name\", s, 20, 0\nFIELD \"Amount\", n, 10, 2\n"
                                            "FIELD \"Note\", s\nFIELD \"Photo\", p\nFIELD \"e-mail 2\", s, 60, 0\n"
                                            "FIELD \"Last\", d\n\nFIELD \"After the end\", s, 5, 0\n"),
                                      kRules),
              1);
    const uint32_t mark = 0x04;  // the use mark
    EXPECT_EQ(records_.added, (std::vector<Added>{{"First_name", 1, 20, 0, mark},
                                                  {"Amount", 0, 10, 2, mark},
                                                  {"Note", 1, 0, -1, mark},
                                                  {"Photo", 1, 10, -1, mark},
                                                  {"e_mail_2", 1, 60, 0, mark},
                                                  {"Last", 2, 0, -1, mark}}));
}

// "a b-c" breaks the rule twice and both characters are replaced; "Plain" passes at once and is
// left untouched.
TEST_F(FieldLines, NameRepairStopsOnceTheNamePasses) {
    char name[kFieldLineNameSize] = "a b-c";
    FieldNameRepair(name, 1, 0, kRules);
    EXPECT_STREQ(name, "a_b_c");
    char fine[kFieldLineNameSize] = "Plain";
    FieldNameRepair(fine, 1, 0, kRules);
    EXPECT_STREQ(fine, "Plain");
}

}  // namespace
