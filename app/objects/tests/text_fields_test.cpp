// Field references over a real document: names, ids and formatted values of
// its fields, in a text object drawn for a record and in design mode.
#include "fields_fixture.h"

#include <cstdio>
#include <string>

#include "app_state.h"
#include "display_format.h"
#include "objects_install.h"
#include "pane/view_paint.h"
#include "shapes/install.h"
#include "text_object_ops.h"
#include "text_tokens.h"

namespace {

using namespace fieldtest;

// Checks field references at three levels over one document: DocumentTextFields looks up names,
// ids and values, TextRewriteTokens uses it to turn whole texts from one form into another, and
// ShownText picks the form a text object displays. SetUp names table 1 PEOPLE, which gives names
// such as PEOPLE.NAME, and leaves AGE empty so that a reference without a value can be tested.
class TextFields : public FieldsTest {
protected:
    void SetUp() override {
        FieldsTest::SetUp();
        InstallShapeObjects();
        objects::InstallObjects();
        records_.values[kName] = "Ada";
        records_.values[kAge] = "";
        TableRecord* table = schema::DocGetTable(doc_, 1);
        std::snprintf(table->displayName, sizeof table->displayName, "PEOPLE");
    }
    void TearDown() override {
        InstallTextObjectOps(nullptr);
        FieldsTest::TearDown();
    }
};

TEST_F(TextFields, ReferencesNameTheDocumentsFieldsAndShowTheRecordsValues) {
    objects::DocumentTextFields fields(doc_, &row_, 2);
    EXPECT_TRUE(fields.FieldExists(kName));
    EXPECT_FALSE(fields.FieldExists(0x00010009));
    EXPECT_EQ(fields.DisplayName(kName), "PEOPLE.NAME");
    EXPECT_EQ(fields.IdOfName("PEOPLE.NAME"), kName);
    EXPECT_EQ(fields.IdOfName("NAME"), kName) << "in the first table";
    // An unknown name gives 0, so 0 cannot serve as a field id. The whole string has to match: a
    // known name with text after it fails as well.
    EXPECT_EQ(fields.IdOfName("OTHER.NAME"), 0u);
    EXPECT_EQ(fields.IdOfName("PEOPLE.NAME extra"), 0u);
    EXPECT_EQ(fields.IdOfName("NOSUCH"), 0u);
    EXPECT_EQ(fields.Value(kName, 0), "Ada");
    // The fixture's records add a non-zero format in brackets, which shows that the format number
    // got through to them.
    EXPECT_EQ(fields.Value(kName, 3), "Ada[3]");

    // NAME is referenced twice, as number 1 with format 0 and number 2 with format 3. The display
    // form omits number 1, writes number 2 after a tab and drops the formats.
    const std::string stored = "Dear <<10001\t1\t0>>,\n\t<<10002\t1\t0>>\nyours <<10001\t2\t3>>";
    std::string display, back, values;
    // Built from the stored text to remember the formats. The way back needs it, as
    // "<<PEOPLE.NAME\t2>>" alone does not tell that its format was 3.
    objects::FieldRefTable table = objects::FieldRefTableBuild(stored.c_str());
    objects::TextRewriteTokens(stored, objects::kRewriteStoredToDisplay, &fields, nullptr, 0, &display);
    EXPECT_EQ(display, "Dear <<PEOPLE.NAME>>,\n\t<<PEOPLE.AGE>>\nyours <<PEOPLE.NAME\t2>>");
    objects::TextRewriteTokens(display, objects::kRewriteDisplayToStored, &fields, &table, 0, &back);
    EXPECT_EQ(back, stored) << "both formats of NAME kept";
    // The middle line holds just a tab and the AGE reference; with AGE empty, the tab and the line
    // break go too.
    objects::TextRewriteTokens(stored, objects::kRewriteStoredToValues, &fields, nullptr, 0, &values);
    EXPECT_EQ(values, "Dear Ada,\nyours Ada[3]") << "the empty AGE takes its line along";
}

// The selection's references give the value types of the document's
// fields to the format dialog: a text and a number field, then a date.
TEST_F(TextFields, SelectedReferencesGiveTheirFieldsValueTypes) {
    objects::DocumentTextFields fields(doc_, nullptr, 1);
    const std::string display = "<<PEOPLE.NAME>> is <<PEOPLE.AGE>> born <<PEOPLE.BORN>>";
    const objects::FieldRefTable table = objects::FieldRefTableBuild("<<10001\t1\t4>> <<10002\t1\t4>> <<10003\t1\t4>>");
    uint16_t format = 0;
    // Splits the text behind the AGE reference: 0 to 33 covers NAME and AGE, 33 to the end covers
    // BORN.
    const size_t born = display.find(" born");
    // The result is a set with one bit for each value type found, so text and number together give
    // two bits. Both references carry format 4, which comes back through `format`.
    EXPECT_EQ(objects::TextSelectionFieldInfo(display, 0, born, &fields, table, &format),
              (1u << schema::kTypeText) | (1u << schema::kTypeNumber));
    EXPECT_EQ(format, 4);
    EXPECT_EQ(objects::TextSelectionFieldInfo(display, born, display.size(), &fields, table, &format),
              1u << schema::kTypeDate);
}

TEST_F(TextFields, ATextObjectShowsValuesForARecordAndNamesInDesign) {
    ObjCreateParams p;
    p.rect = LRect{320, 320, 6400, 1600};
    p.text = "To <<10001\t1\t0>>";
    ObjSlot s;
    ObjInitSlot(&s);
    ObjGetProc(kObjText, &s);
    ASSERT_EQ(ObjSend(&s, OM_CREATE, 0, reinterpret_cast<LPARAM>(&p)), 1);
    PaintFrame frame;
    frame.record = &row_;
    EXPECT_EQ(objects::RichTextOps::ShownText(&s, "To <<10001\t1\t0>>", 0x10, reinterpret_cast<LPARAM>(&frame)),
              "To Ada");
    // The frame still has its record, so this shows that design mode decides before the record
    // does.
    View()->mode = kViewModeDesign;
    EXPECT_EQ(objects::RichTextOps::ShownText(&s, "To <<10001\t1\t0>>", 0x10, reinterpret_cast<LPARAM>(&frame)),
              "To <<PEOPLE.NAME>>");
    ObjSend(&s, OM_DESTROY);
}

// A header or footer is drawn without a record: outside design its page
// number, date and time still show their values, field values stay blank.
TEST_F(TextFields, AHeaderDrawnWithoutARecordShowsPageDateAndTime) {
    ObjCreateParams p;
    p.rect = LRect{320, 320, 6400, 1600};
    p.text = "Page";
    ObjSlot s;
    ObjInitSlot(&s);
    ObjGetProc(kObjText, &s);
    ASSERT_EQ(ObjSend(&s, OM_CREATE, 0, reinterpret_cast<LPARAM>(&p)), 1);
    View()->currentPage = 3;
    PaintFrame frame;
    // Holds the page number, today's date and a field. The brackets make the field's blank value
    // visible as "[]".
    const std::string stored = "Page <<#>> on <<7eee0000\t1\t0>> [<<10001\t1\t0>>]";
    char today[64] = {};
    // Uses format 0, the one in the date reference, so that both strings are written alike.
    ASSERT_GT(records::FmtFormatToday(today, sizeof today, 0), 0);
    EXPECT_EQ(objects::RichTextOps::ShownText(&s, stored, 0x10, reinterpret_cast<LPARAM>(&frame)),
              std::string("Page 3 on ") + today + " []");
    const std::string time = objects::RichTextOps::ShownText(&s, "at <<7eef0000\t1\t0>>", 0x10,
                                                             reinterpret_cast<LPARAM>(&frame));
    // The time of day cannot be known beforehand, so the test asks only that the reference is gone
    // and that something follows the three characters of "at ".
    EXPECT_EQ(time.find("<<"), std::string::npos) << time;
    EXPECT_GT(time.size(), 3u) << time;
    View()->mode = kViewModeDesign;
    // Position 0 means the text still begins with "Page <<", so the page number was not filled in.
    EXPECT_EQ(objects::RichTextOps::ShownText(&s, stored, 0x10, reinterpret_cast<LPARAM>(&frame)).find("Page <<"), 0u)
        << "design shows the references";
    ObjSend(&s, OM_DESTROY);
}

}  // namespace
