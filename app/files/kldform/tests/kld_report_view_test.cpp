// The report layout of an imported form on the headless display: the
// detail line's field objects, column headings, heading and footing lines,
// the date and page-number texts, and design mode.
#include "fields_fixture.h"

#include <map>
#include <sstream>

#include "fake_services.h"
#include "form_conversion.h"
#include "form_samples.h"
#include "kld_merge_text.h"
#include "kld_part_tables.h"
#include "kld_report_view.h"
#include "kld_crosstab_view.h"
#include "kld_import.h"
#include "platform/win_dialogs.h"
#include "VLMRES_ids.h"
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include "document_fields.h"
#include "table_object.h"
#include "design/parts.h"
#include "fields/field_object_data.h"
#include "shapes/install.h"
#include "shapes/text_operations.h"
#include "app_state.h"
#include "locale_settings.h"
#include "platform/win_profile.h"
#include "vlmrexpr.h"
#include "kld_edit_formats.h"
#include "kld_merge_formats.h"
#include "text_object_ops.h"
#include "text_tokens.h"

namespace fieldtest {
namespace {

using kldform::AKcfForm;
using kldform::FormConversion;
using kldform::FormString;
using namespace kldform_samples;
using namespace kldimport;

// Joins the lines with a newline after each, so the form reader sees them as it would a file on
// disk. A table line has to come before the rows it announces.
void Load(AKcfForm& form, const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    std::istringstream in(text);
    form.Load(in);
}

// An empty usage makes a plain detail column. The tests pass BREAK1, SUM, GROUP or ACROSS where a
// column is to become a break, a total or a crosstab axis.
ColumnSample Column(const char* type, const char* heading, int sequence, int width, const char* usage = "",
                    const char* editCode = "") {
    ColumnSample c;
    c.editCode = editCode;
    c.usage = usage;
    c.type = type;
    c.heading = heading;
    c.sequence = sequence;
    c.width = width;
    return c;
}

// Shared ground of the report tests: Build takes form lines through conversion and planning to a
// layout in built_, and Contents then sorts that layout's objects for the checks. The stages in
// between stay in members, so a test can also look at the conversion or the planned bands.
class KldReportView : public FieldsTest {
protected:
    void SetUp() override {
        FieldsTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before anything builds on the base fixture.
        if (HasFatalFailure()) return;
        InstallShapeObjects();
        // The merge keywords of the program's language, as the texts name them.
        keywords_ = app::App().textKeywords;
        // Fixed English keywords make the shown texts comparable with literals such as "<<Date>>".
        // TearDown puts the saved set back, because the keywords belong to the whole program and
        // not to one test.
        std::snprintf(app::App().textKeywords.date, sizeof app::App().textKeywords.date, "Date");
        std::snprintf(app::App().textKeywords.time, sizeof app::App().textKeywords.time, "Time");
        std::snprintf(app::App().textKeywords.page, sizeof app::App().textKeywords.page, "Page");
    }
    void TearDown() override {
        // The built layout is freed here, ahead of the base TearDown. A test that let the view
        // show it must therefore have given the view its own layout_ back by now.
        if (built_) LayoutFree(built_);
        InstallTextObjectOps(nullptr);
        app::App().textKeywords = keywords_;
        FieldsTest::TearDown();
    }

    // A text object's text through its own call (message 87), in the
    // stored form of its merge fields.
    static std::string StoredText(ObjSlot* s) { return views::TextObjText(s); }
    // The same text as the editor shows it: names and keywords.
    std::string ShownText(ObjSlot* s) {
        objects::DocumentTextFields fields(doc_, nullptr, 1);
        std::string shown;
        objects::TextRewriteTokens(StoredText(s), objects::kRewriteStoredToDisplay, &fields, nullptr, 0, &shown);
        return shown;
    }

    // Reads the form, converts and plans it with the bundle's tables, and
    // builds its layout.
    ReportViewResult Build(const std::vector<std::string>& lines) {
        Load(form_, lines);
        conversion_ = kldform::ConvertForm(form_, document_, nullptr);
        FormPartVariant variant;
        std::vector<int32_t> styles;
        // These checks are EXPECT and not ASSERT because googletest's fatal assertions return
        // without a value, which a function with a result does not allow.
        EXPECT_TRUE(ReadFormPartVariant(kReportPartTable, kReportPartType, conversion_.reportKind, variant));
        EXPECT_TRUE(ReadFormStyleVariant(kReportStyleTable, kStyleTableType, kReportStyleVariant, styles));
        PageTextMetrics m;
        m.workArea = {245760, 184320};
        m.assistantRect = variant.rect;
        // Text is measured by a plain rule instead of a real font: 10 units a character and 200
        // high, so "Name" is 40 by 200. The plan is then the same on every machine.
        m.measure = [](const std::string& text, int) { return SIZE{static_cast<LONG>(10 * text.size()), 200}; };
        const MergeKeywords keywords{"Date", "Time", "Page"};
        // Used twice, by the planner here and by the view builder through in.merge. It captures by
        // reference, so the keywords, form and document must outlive both calls, as they do within
        // Build.
        const auto merge = [&](FormString& t) { return FormTextToMergeText(t, keywords, form_, document_); };
        EXPECT_TRUE(PlanReport(form_, conversion_, variant, styles, m, merge, plan_));
        ReportViewInputs in;
        // The inputs point at plan_ and bands_ and do not copy them. Both are members, so tests
        // can compare the result with what was planned.
        in.plan = &plan_;
        in.fieldIds = conversion_.reportFieldIds;
        in.columns = form_.reportFields;
        in.lineSpacing = form_.option1501;
        in.dateText = "<<Date>>";
        in.pageText = "Page <<Page>>";
        // Detail and break summary go in as pointers, null when the plan has no such part, while a
        // group part that is absent becomes an empty rectangle. A form without breaks takes this
        // path too.
        bands_ = PlanBands(form_, conversion_, plan_.Find(kPartDetail) ? &plan_.Find(kPartDetail)->rect : nullptr,
                           plan_.Find(kPartGroup) ? plan_.Find(kPartGroup)->rect : RECT{},
                           plan_.Find(kPartBreakSummary) ? &plan_.Find(kPartBreakSummary)->rect : nullptr);
        in.bands = &bands_;
        in.merge = merge;
        // The fixture's document has no summary fields: each summary shows
        // its column's field.
        for (const auto& f : conversion_.summaries.fieldData) {
            // The same id goes into both lists at the same index: once as the field a summary
            // shows, once as the column it stands under. That is why the break test finds the Age
            // field twice, in the detail line and in the trailing band.
            in.summaryFieldIds.push_back(f.fieldId);
            in.summaryUnder.push_back(f.fieldId);
        }
        in.summaryColumns = conversion_.summaries.columns;
        const ReportViewResult r = KldBuildReportView(doc_, in);
        // Kept before the caller checks anything, so TearDown frees the layout even when the test
        // stops at a failed assertion.
        built_ = r.layout;
        return r;
    }

    // What Contents found, sorted by where it lies. The slots are pointers into the built layout
    // and not copies, so they are of use only until that layout is freed.
    struct Made {
        std::map<uint16_t, std::vector<ObjSlot*>> bandFields;  // field objects of the bands
        std::vector<ObjSlot*> fields;
        std::map<uint16_t, std::vector<std::string>> texts;  // by area, as shown in design
        std::vector<ObjSlot*> textObjects;
    };
    Made Contents() {
        Made m;
        auto* l = static_cast<LayoutRecord*>(GlobalLock(built_));
        // The objects form a list linked by index, in which 0 ends the chain. The test against
        // capacity keeps a bad index from reading past the slot array.
        for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next) {
            ObjSlot* s = &l->current.objects[i];
            // The order of the cases matters. An object on the detail part counts as a field
            // without being asked its type, then come field objects in bands, and last text
            // objects in whatever part is left, bands included.
            if (s->part.code == kPartPanel)
                m.fields.push_back(s);
            else if (PartCodeIsBand(s->part.code) && ObjSend(s, OM_GETTYPE) == kObjField)
                m.bandFields[s->part.code].push_back(s);
            else if (ObjSend(s, OM_GETTYPE) == kObjText) {
                m.texts[s->part.code].push_back(ShownText(s));
                m.textObjects.push_back(s);
            }
        }
        GlobalUnlock(built_);
        return m;
    }
    static bool Has(const std::vector<std::string>& texts, const std::string& text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    // The sample document that the form's columns are converted against. The layout itself is
    // built in the fixture's doc_, so the field ids of the two have to agree.
    kldform_samples::FakeDocument document_;
    AKcfForm form_;
    FormConversion conversion_;
    ReportPlan plan_;
    BandsPlan bands_;
    // Owned by the fixture and freed in TearDown. Tests that get a layout by another way than
    // Build store it here for the same reason, and so that Contents can walk it.
    HGLOBAL built_ = nullptr;
    app::TextKeywords keywords_;
};

// The table line states how many rows follow, so it is made from the vector's size: three columns
// give a count of 3 and then three rows.
std::vector<std::string> Columns(const std::vector<ColumnSample>& columns) {
    std::vector<std::string> lines{TableLine(1110, static_cast<int>(columns.size()), 11)};
    for (const auto& c : columns) lines.push_back(ColumnRow(c));
    return lines;
}

TEST_F(KldReportView, PlainColumnsWithHeadingsDateAndPageNumber) {
    std::vector<std::string> lines = Columns({Column("CHAR", "Name", 1, 20), Column("NUMERIC", "Age", 2, 3),
                                              Column("DATE", "Born", 3, 8)});
    for (const std::string& l : {TableLine(1210, 1), TextRow(1, "CENTER", "Staff list")}) lines.push_back(l);
    const ReportViewResult r = Build(lines);
    ASSERT_NE(r.layout, nullptr);
    EXPECT_EQ(r.placed, 3u);
    auto* l = static_cast<LayoutRecord*>(GlobalLock(r.layout));
    EXPECT_EQ(l->kind & 0xFF, kKindReport);
    GlobalUnlock(r.layout);
    const Made m = Contents();
    ASSERT_EQ(m.fields.size(), 3u);
    std::vector<uint32_t> bound;
    // The objects come in the layout's list order, which need not be that of the columns. Sorting
    // the ids lets them be compared with a list written in ascending order.
    for (ObjSlot* s : m.fields) bound.push_back(FldData(s)->field);
    std::sort(bound.begin(), bound.end());
    EXPECT_EQ(bound, (std::vector<uint32_t>{kName, kAge, kBorn}));
    for (ObjSlot* s : m.fields) EXPECT_EQ(s->rect.top, m.fields[0]->rect.top) << "one row across";
    // Headings aligned by their columns' heading alignment ("DEFAULT" the
    // host's right), values by their data alignment (a "DEFAULT" number left).
    auto* lk = static_cast<LayoutRecord*>(GlobalLock(r.layout));
    // Alignment is read from the bits under 0x70 of the font style, keyed by the heading's text. A
    // heading that was never made reads as 0 through operator[], so the two checks below fail for
    // it as well.
    std::map<std::string, uint16_t> headingAlign;
    for (uint16_t i = lk->current.firstObject; i && i < lk->current.capacity; i = lk->current.objects[i].next)
        if (lk->current.objects[i].part.code == kPartAreaHeader)
            headingAlign[TextBlockBody(lk->current.objects[i].typeData)] = lk->current.objects[i].font.style & 0x70;
    GlobalUnlock(r.layout);
    EXPECT_EQ(headingAlign["Name"], 0x40);
    EXPECT_EQ(headingAlign["Staff list"], 0x20) << "a centred heading line";
    for (ObjSlot* s : m.fields) {
        ObjFontPart font;
        // The value's font is asked of the object itself, which fills the structure passed by
        // address. The headings above were read straight from their slots.
        ASSERT_TRUE(ObjSend(s, OM_FONT, kOmQuery, reinterpret_cast<LPARAM>(&font)));
        EXPECT_EQ(font.style & 0x70, FldData(s)->field == kName ? 0x40 : 0) << FldData(s)->field;
    }
    const auto& header = m.texts.at(kPartAreaHeader);
    for (const char* text : {"Name", "Age", "Born", "Staff list"}) EXPECT_TRUE(Has(header, text)) << text;
    const auto& footer = m.texts.at(kPartAreaFooter);
    EXPECT_TRUE(Has(footer, "<<Date>>"));
    EXPECT_TRUE(Has(footer, "Page <<Page>>"));
    // The fixture collects the message boxes in this list, so an empty one means the build had
    // nothing to report.
    EXPECT_TRUE(shown.empty()) << "every field found room";

    KldShowInDesign(View(), r.layout);
    EXPECT_EQ(View()->mode, kViewModeDesign);
    // The view gets the fixture's own layout back, since TearDown frees the built one and the view
    // would be left holding a dead handle.
    View()->layout = layout_;
}

// A footing line that already carries date and page number takes the place of the two separate
// texts which the plain report above has in its footer.
TEST_F(KldReportView, FootingWithDateAndPageLeavesTheirPartsOut) {
    std::vector<std::string> lines = Columns({Column("CHAR", "Name", 1, 20)});
    for (const std::string& l : {ValueLine(1501, "2"), TableLine(1310, 1), TextRow(1, "LEFT", "&DATE - Page &PAGE")})
        lines.push_back(l);
    const ReportViewResult r = Build(lines);
    ASSERT_NE(r.layout, nullptr);
    const Made m = Contents();
    ASSERT_EQ(m.texts.count(kPartAreaFooter), 1u);
    // The whole list is compared and not just searched, so a date or page text added next to the
    // footing line would fail the test.
    EXPECT_EQ(m.texts.at(kPartAreaFooter), std::vector<std::string>{"<<Date>> - Page <<Page>>"});
    ASSERT_EQ(m.fields.size(), 1u);
    auto* l = static_cast<LayoutRecord*>(GlobalLock(r.layout));
    // The room between the bottom of the field and the bottom of the layout's root, which is where
    // the empty line must show.
    const int32_t depth = l->root->rect.bottom - m.fields[0]->rect.bottom;
    GlobalUnlock(r.layout);
    EXPECT_GT(depth, 0) << "option 1501 of 2 leaves an empty line under each record";
}

// Name is the break column and Age is summed, so one form yields both bands: the leading one with
// the break value and the trailing one with the total.
TEST_F(KldReportView, BreakValueMovesIntoItsBandAndTheTotalStandsUnderItsColumn) {
    std::vector<std::string> lines =
        Columns({Column("CHAR", "Name", 1, 20, "BREAK1"), Column("NUMERIC", "Age", 2, 3, "SUM")});
    lines.push_back(ValueLine(1502, "YES"));
    const ReportViewResult r = Build(lines);
    ASSERT_NE(r.layout, nullptr);
    ASSERT_EQ(conversion_.groupColumns.size(), 1u) << "BREAK1 read";
    ASSERT_GE(bands_.bands.size(), 2u);
    // One part code comes back for each planned band. The test reads index 0 as the leading band
    // and index 1 as the trailing one.
    ASSERT_EQ(r.bandCodes.size(), bands_.bands.size());
    for (uint16_t code : r.bandCodes) EXPECT_TRUE(PartCodeIsBand(code)) << code;
    const Made m = Contents();
    ObjSlot* age = nullptr;
    for (ObjSlot* s : m.fields) {
        EXPECT_NE(FldData(s)->field, kName) << "the break value left the detail line";
        if (FldData(s)->field == kAge) age = s;
    }
    ASSERT_NE(age, nullptr);
    const uint16_t leading = r.bandCodes[0], trailing = r.bandCodes[1];
    // The count is asserted first because at() throws for a band without fields, which would end
    // the test with less to go on.
    ASSERT_EQ(m.bandFields.count(leading), 1u);
    EXPECT_EQ(FldData(m.bandFields.at(leading)[0])->field, kName);
    ASSERT_EQ(m.bandFields.count(trailing), 1u);
    const ObjSlot* total = m.bandFields.at(trailing)[0];
    EXPECT_EQ(FldData(total)->field, kAge);
    EXPECT_EQ(total->rect.left, age->rect.left) << "under its column";
    auto* l = static_cast<LayoutRecord*>(GlobalLock(r.layout));
    const LRect band = LayoutGetPartRefRect(l, PartRef{trailing, l->root});
    GlobalUnlock(r.layout);
    EXPECT_GE(total->rect.top, band.top);
    EXPECT_LE(total->rect.bottom, band.bottom) << "the band holds its total";
    EXPECT_GT(band.top, age->rect.top) << "the trailing band follows the detail line";
    // The heading pushed the detail line down: each object lies in its own
    // part (printing and the screen place a part's objects with the part).
    l = static_cast<LayoutRecord*>(GlobalLock(r.layout));
    // Compares top and bottom only, and an object touching its part's edge still counts as inside.
    // It reads the layout through l, so it may be called only while the handle is locked.
    const auto inside = [&](const ObjSlot* s, uint16_t code) {
        const LRect part = LayoutGetPartRefRect(l, PartRef{code, l->root});
        return s->rect.top >= part.top && s->rect.bottom <= part.bottom;
    };
    for (ObjSlot* s : m.fields) EXPECT_TRUE(inside(s, kPartPanel)) << "detail field " << FldData(s)->field;
    EXPECT_TRUE(inside(m.bandFields.at(leading)[0], leading)) << "the break value in its heading";
    EXPECT_TRUE(inside(total, trailing));
    GlobalUnlock(r.layout);
}

// The stored merge fields of a text: (id, format), the page as id 0.
std::vector<std::pair<uint32_t, uint16_t>> StoredRefs(const std::string& text) {
    std::vector<std::pair<uint32_t, uint16_t>> refs;
    const char *start, *end;
    // Each scan starts where the last token ended, so the references come out in reading order.
    // The two characters at either end of a token are its marks and are cut off, and a token that
    // does not parse is passed over.
    for (const char* p = text.c_str();
         objects::TextScanToken(p, &start, &end, objects::TokenForm::Stored) != objects::kTokenNone; p = end) {
        objects::StoredRef ref;
        if (objects::ParseStoredRef(std::string(start + 2, end - 2), &ref)) refs.emplace_back(ref.id, ref.format);
    }
    return refs;
}

// The formula engine and the locale that display formats are compiled
// with, for one test.
struct FormatEngine {
    FormatEngine() {
        // Date and time style are written before the engine and the locale start, so the formats
        // do not depend on the machine's own settings. An iTime of 0 is the 12-hour clock.
        WriteProfileStringA("intl", "sShortDate", "M/d/yyyy");
        WriteProfileStringA("intl", "iTime", "0");
        started = ExprInit(LoadLibraryA("QENGRSEN.DLL"), &settings, &callbacks, 1, "EN") == 0;
        if (started) app::LocaleLoadSettings(settings);
    }
    ~FormatEngine() {
        // Undone in reverse order, the locale first while the engine still runs. ExprExit is
        // called only if ExprInit had returned 0.
        app::LocaleReset();
        if (started) ExprExit();
    }
    ExpressionSettingsRecord* settings = nullptr;
    ExpressionCallbackTable* callbacks = nullptr;
    bool started = false;
};

TEST_F(KldReportView, TextObjectsKeepTheirMergeFieldsFormatsThroughACopy) {
    // It needs a name: an unnamed temporary would end at this statement, and the engine has to run
    // until the last format below is checked.
    const FormatEngine engine;
    ASSERT_TRUE(engine.started);
    objects::InstallRichTextOps();
    TableRecord* table = schema::DocGetTable(doc_, 1);
    // The shown form of a merge field is table name and field name, so this name is where PEOPLE
    // in the expected texts comes from.
    std::snprintf(table->displayName, sizeof table->displayName, "PEOPLE");
    std::vector<std::string> lines = Columns({Column("CHAR", "Name", 1, 20), Column("NUMERIC", "Age", 2, 6, "SUM", "D2"),
                                              Column("DATE", "Born", 3, 8, "", "TDMA/")});
    // An ampersand with a number names a column by position: &3 becomes Born and &2 becomes Age.
    // There is no ninth column, so &9 stays in the text as typed.
    for (const std::string& l : {ValueLine(1502, "YES"), ValueLine(1402, "2"), TableLine(1210, 1),
                                 TextRow(1, "LEFT", "Born &3 at &TIME, &9"), TableLine(1310, 1),
                                 TextRow(1, "LEFT", "&DATE - Page &PAGE"), TableLine(1410, 1), TextRow(1, "LEFT", "Ages &2")})
        lines.push_back(l);
    ASSERT_NE(Build(lines).layout, nullptr);
    // The form's columns count from 0, so index 2 is column 3, Born. The ids must be nonzero and
    // differ from each other, or the comparison of references could not tell a lost or swapped
    // format.
    const uint16_t born = FmtIdFromEditCode(doc_, *form_.columns[2]), age = FmtIdFromEditCode(doc_, *form_.columns[1]);
    const uint16_t date = FmtLocaleShortDate(doc_), time = FmtLocaleTime(doc_);
    ASSERT_NE(born, 0);
    ASSERT_NE(age, 0);
    ASSERT_NE(born, age);

    const Made m = Contents();
    std::map<std::string, ObjSlot*> byText;
    for (ObjSlot* s : m.textObjects) byText[ShownText(s)] = s;
    struct Wanted {
        const char* shown;
        std::vector<std::pair<uint32_t, uint16_t>> refs;
        int fields;  // whether a field of the document is among them
    };
    const Wanted wanted[] = {
        {"Born <<PEOPLE.BORN>> at <<Time>>, &9", {{kBorn, born}, {objects::kTimeFieldId, time}}, 1},
        {"<<Date>> - Page <<Page>>", {{objects::kDateFieldId, date}, {0, 0}}, 0},
        {"Ages <<PEOPLE.AGE>>", {{kAge, age}}, 1},  // the grand summary band's text
    };
    for (const Wanted& w : wanted) {
        SCOPED_TRACE(w.shown);
        // A text that was not made gives a null slot here, and the assertion then lists the texts
        // that were.
        ObjSlot* s = byText[w.shown];
        ASSERT_NE(s, nullptr) << "texts made: " << ::testing::PrintToString(m.texts);
        EXPECT_EQ(StoredRefs(StoredText(s)), w.refs);
        EXPECT_EQ(ObjSend(s, OM_GETFIELD, 0x4040), w.fields) << "the text tells whether it holds fields";
        // Saved and loaded again, as a copy of the object is.
        MemBuf buffer;
        ASSERT_EQ(ObjSend(s, OM_SAVE, 0, reinterpret_cast<LPARAM>(&buffer)), 1);
        // A slot outside any layout: it has to be initialised and given the text type's procedure
        // before it can load, and destroyed by hand at the end because no layout owns it.
        ObjSlot copy;
        ObjInitSlot(&copy);
        ObjGetProc(kObjText, &copy);
        ASSERT_EQ(ObjSend(&copy, OM_LOAD, 0, reinterpret_cast<LPARAM>(&buffer)), 1);
        // Equal stored text shows that ids and formats survived. The shown text on the next line
        // shows that they still resolve to the same names.
        EXPECT_EQ(StoredText(&copy), StoredText(s));
        EXPECT_EQ(ShownText(&copy), w.shown);
        ObjSend(&copy, OM_DESTROY);
    }
    EXPECT_NE(date, 0);
    EXPECT_NE(time, 0);
    EXPECT_NE(date, time);
}

TEST_F(KldReportView, CrosstabFormBuildsACrosstabView) {
    gridtable::InstallTableObject();
    grid::InstallDocumentFieldServices(doc_, nullptr);
    // The ACROSS column beside a GROUP column makes this form a crosstab, with the SUM column as
    // its value. Build is not used, since it plans a report layout.
    Load(form_, Columns({Column("CHAR", "Name", 1, 20, "GROUP"), Column("NUMERIC", "Age", 2, 3, "SUM"),
                         Column("DATE", "Born", 3, 8, "ACROSS")}));
    conversion_ = kldform::ConvertForm(form_, document_, nullptr);
    ASSERT_TRUE(conversion_.crosstab);
    built_ = KldBuildCrosstabView(doc_, CrosstabAxesOf(form_, conversion_));
    // Taken away as soon as the view is built and before the result is checked, so a failed build
    // does not leave the services tied to this test's document.
    grid::InstallDocumentFieldServices(nullptr, nullptr);
    ASSERT_NE(built_, nullptr);
    auto* l = static_cast<LayoutRecord*>(GlobalLock(built_));
    EXPECT_EQ(l->kind, kKindCrosstab);
    std::vector<ObjSlot*> tables;
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next)
        if (ObjSend(&l->current.objects[i], OM_GETTYPE) == kObjTable) tables.push_back(&l->current.objects[i]);
    GlobalUnlock(built_);
    ASSERT_EQ(tables.size(), 1u);
    const grid::GridSpec* definition = gridtable::TableStoredSpec(tables[0]);
    ASSERT_NE(definition, nullptr);
    EXPECT_TRUE(definition->IsCrosstab());
    // The cast gives null for any other kind of axis. Only Name is a GROUP column, so this axis
    // must have a single level, and the ACROSS column must not turn up in it.
    const auto* rows = dynamic_cast<const grid::CrosstabAxis*>(definition->second);
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->LevelCount(), 1);
    EXPECT_EQ(rows->Level(0)->items.front()->GetFieldId(), kName) << "one row field, the grouping column's";
}

TEST_F(KldReportView, ImportDeletesTheFormOnlyWhenTheViewStands) {
    // The process id in the name keeps test runs that go on at the same time out of each other's
    // folder.
    const std::string folder = std::filesystem::temp_directory_path().string() + "/kldimport-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    // The stream closes when the lambda returns, so the file is complete on disk before an import
    // opens it.
    const auto write = [&](const std::string& name, const std::vector<std::string>& lines) {
        const std::string path = folder + "/" + name;
        std::ofstream out(path);
        for (const std::string& l : lines) out << l << "\n";
        return path;
    };
    const std::string good = write("good.kld", Columns({Column("CHAR", "Name", 1, 20), Column("NUMERIC", "Age", 2, 3)}));
    // This form can be read but has a heading line and no columns, so it fails at a later point
    // than the file that does not exist.
    const std::string empty = write("empty.kld", {TableLine(1210, 1), TextRow(1, "LEFT", "No columns")});
    const std::string missing = folder + "/missing.kld";
    // The two failures' message boxes, with or without a help button.
    for (int i = 0; i < 2; ++i) {
        // The answers are queued before the imports run, because a message box would otherwise
        // wait for a user. Two rounds cover both failures, whichever of the two boxes each one
        // uses.
        platform::AnswerDialog(IDD_MSGBOX_OK, {platform::DialogStep::Press(IDOK)});
        platform::AnswerDialog(IDD_MSGBOX_OK_HELP, {platform::DialogStep::Press(IDOK)});
    }

    // ImportKldForm returns 1 for a failure and 0 for success.
    EXPECT_EQ(ImportKldForm(empty, doc_, nullptr, View()), 1);
    EXPECT_TRUE(std::filesystem::exists(empty)) << "a failed import keeps the file";
    EXPECT_EQ(ImportKldForm(missing, doc_, nullptr, View()), 1);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].id, kMsgFormNotImported);
    EXPECT_EQ(View()->layout, layout_) << "the view is left as it was";

    ASSERT_EQ(ImportKldForm(good, doc_, nullptr, View()), 0);
    EXPECT_FALSE(std::filesystem::exists(good)) << "the form file goes once its view stands";
    // The view now shows the imported layout. Taking it as built_ lets Contents walk it and
    // TearDown free it, once the view has its old layout back.
    built_ = View()->layout;
    ASSERT_NE(built_, layout_);
    EXPECT_EQ(View()->mode, kViewModeDesign) << "shown in design mode";
    const Made m = Contents();
    EXPECT_EQ(m.fields.size(), 2u);
    View()->layout = layout_;
    std::filesystem::remove_all(folder);
}

TEST_F(KldReportView, ImportIntoTheCurrentViewAttachesTheReportInDesignMode) {
    const std::string folder = std::filesystem::temp_directory_path().string() + "/kldcurrent-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/form.kld";
    {
        std::ofstream out(path);
        for (const std::string& l : Columns({Column("CHAR", "Name", 1, 20), Column("NUMERIC", "Age", 2, 3)}))
            out << l << "\n";
    }
    // The function under test gets no view and finds it through the program's current view, so
    // that must be the fixture's instance from the start.
    ASSERT_EQ(app::CurrentView().viewHandle, instance_);
    for (int i = 0; i < 2; ++i) {
        platform::AnswerDialog(IDD_MSGBOX_OK, {platform::DialogStep::Press(IDOK)});
        platform::AnswerDialog(IDD_MSGBOX_OK_HELP, {platform::DialogStep::Press(IDOK)});
    }
    EXPECT_EQ(ImportKldFormIntoCurrentView((folder + "/missing.kld").c_str(), nullptr), 1);
    EXPECT_EQ(View()->layout, layout_) << "a failed import leaves the view as it was";
    // An empty context stands for having no current view. The real one is put back right after the
    // call, as the successful import below depends on it.
    const app::CurrentViewContext current = app::CurrentView();
    app::CurrentView() = app::CurrentViewContext{};
    EXPECT_EQ(ImportKldFormIntoCurrentView(path.c_str(), nullptr), 1);
    app::CurrentView() = current;
    EXPECT_TRUE(std::filesystem::exists(path)) << "no view to show the form: the file stays";
    EXPECT_EQ(shown.size(), 2u) << "each failure said so";

    ASSERT_EQ(ImportKldFormIntoCurrentView(path.c_str(), nullptr), 0);
    built_ = View()->layout;
    ASSERT_NE(built_, layout_);
    EXPECT_FALSE(std::filesystem::exists(path));
    auto* l = static_cast<LayoutRecord*>(GlobalLock(built_));
    EXPECT_EQ(l->kind & 0xFF, kKindReport);
    GlobalUnlock(built_);
    // The current view's record keeps a layout handle of its own besides the view's, and the
    // import has to move both to the new report.
    EXPECT_EQ(app::CurrentView().layoutHandle, built_) << "the current view shows the report";
    EXPECT_TRUE(View()->mode & kViewModeDesign) << "in design mode";
    EXPECT_EQ(Contents().fields.size(), 2u);
    View()->layout = layout_;
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace fieldtest
