// The views follow renumbered fields: a default form with a check box, one
// field deleted in the middle of the table and the rest moved up.
#include "fields_fixture.h"

#include <map>
#include <string>

#include "fields/layout_from_fields.h"
#include "fields/views_remap.h"
#include "shapes/check_box.h"
#include "shapes/check_box_data.h"
#include "shapes/object_common.h"
#include "remap_ids.h"

namespace fieldtest {
namespace {

constexpr uint32_t kNone = 0xAAAAAAAA;

uint32_t MapByTable(uint32_t id, void* context) {
    const auto& table = *static_cast<const std::map<uint32_t, uint32_t>*>(context);
    const auto it = table.find(id);
    return it == table.end() ? kNone : it->second;
}

class ViewsRemapTest : public FieldsTest {
protected:
    void SetUp() override {
        FieldsTest::SetUp();
        if (HasFatalFailure()) return;
        ObjRegisterProc(kObjCheckBox, CheckBoxObjProc);
        form_ = ViewCreateLayoutFromFields(doc_, kKindForm, nullptr, "people");
        ASSERT_NE(form_, nullptr);
        ASSERT_EQ(DocLayoutCount(doc_), 1u) << "the form is one of the document's layouts";
        LayoutRecord* l = Form();
        CheckBoxCreateParams p;
        p.base.rect = LRect{0, 0, 2000, 300};
        p.fieldId = kActive;
        p.label = "active";
        ObjSlot t;
        ObjInitSlot(&t);
        ObjGetProc(kObjCheckBox, &t);
        ASSERT_TRUE(ObjSend(&t, OM_CREATE, 0, reinterpret_cast<LPARAM>(&p)));
        checkBox_ = ObjCreateFromTemplate(l, &t, kCreateUnregistered, PartRef{kPartPanel, l->root});
        ASSERT_NE(checkBox_, 0);
    }
    void TearDown() override {
        if (form_) {
            GlobalUnlock(form_);
            LayoutFree(form_);
        }
        FieldsTest::TearDown();
    }
    LayoutRecord* Form() { return static_cast<LayoutRecord*>(GlobalLock(form_)); }
    // The field ids the form's field objects show, in drawing order.
    std::vector<uint32_t> FieldObjectIds() {
        std::vector<uint32_t> out;
        LayoutRecord* l = Form();
        for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next)
            if (ObjSend(&l->current.objects[i], OM_GETTYPE) == kObjField) out.push_back(FldData(&l->current.objects[i])->field);
        return out;
    }
    uint32_t CheckBoxField() {
        ObjSlot* s = &Form()->current.objects[checkBox_];
        return CheckBoxDataRead(s->typeData, TypeDataSize(s->typeData)).fieldId;
    }
    // How many field objects carry the memo mark.
    int MemoMarks() {
        int marks = 0;
        LayoutRecord* l = Form();
        for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next) {
            ObjSlot* s = &l->current.objects[i];
            if (ObjSend(s, OM_GETTYPE) == kObjField && (s->flags & kFldMemo)) ++marks;
        }
        return marks;
    }
    std::string NameOf(uint32_t id) {
        const FieldRecord* f = schema::FldGetById(doc_, id);
        return f ? f->name : "";
    }

    // What applying field definitions does: each old field links to its new
    // id (0: deleted), the stored ids are remapped through the installed
    // views pass, and then the document takes its new field list.
    void ApplyLinks(const std::vector<uint32_t>& links, const std::vector<FieldShape>& fields) {
        TableRecord* t = schema::DocGetTable(doc_, 1);
        ASSERT_EQ(t->fieldCount, links.size());
        for (size_t i = 0; i < links.size(); ++i) t->fields[i].remapId = links[i];
        const schemaops::ViewsRemapPass old = schemaops::SetViewsRemapPass(&ViewsRemapFieldIds);
        schemaops::DocRemapWithLinks(doc_, doc_, schemaops::kPassViews);
        schemaops::SetViewsRemapPass(old);
        SetFields(t, fields);
    }

    HGLOBAL form_ = nullptr;
    uint16_t checkBox_ = 0;
};

TEST_F(ViewsRemapTest, DeletingAFieldInTheMiddleKeepsEveryObjectOnItsOwnField) {
    ASSERT_EQ(FieldObjectIds(), (std::vector<uint32_t>{kName, kAge, kBorn, kActive, kNotes}));
    std::vector<std::string> before;
    for (uint32_t id : FieldObjectIds()) before.push_back(NameOf(id));
    // AGE goes; BORN, ACTIVE and NOTES move up one place.
    ApplyLinks({kName, 0, kAge, kBorn, kActive},
               {{"NAME", schema::kTypeText, 20}, {"BORN", schema::kTypeDate, 8}, {"ACTIVE", schema::kTypeBoolean, 1},
                {"NOTES", schema::kTypeMemo, 10}});
    const std::vector<uint32_t> after = FieldObjectIds();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after, (std::vector<uint32_t>{kName, kNone, kAge, kBorn, kActive}));
    for (size_t i = 0; i < after.size(); ++i) {
        if (after[i] == kNone) {
            EXPECT_EQ(before[i], "AGE") << "only the deleted field's object is left without a field";
            continue;
        }
        EXPECT_EQ(NameOf(after[i]), before[i]) << i;
    }
    EXPECT_EQ(NameOf(CheckBoxField()), "ACTIVE");
    // The memo object still knows it shows a memo: nothing was looked up in
    // the old field list under a new id.
    LayoutRecord* l = Form();
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next) {
        ObjSlot* s = &l->current.objects[i];
        if (ObjSend(s, OM_GETTYPE) != kObjField) continue;
        EXPECT_EQ((s->flags & kFldMemo) != 0, FldData(s)->field == kActive) << NameOf(FldData(s)->field);
    }
}

// A lookup whose first field is deleted is no lookup: its other words are
// cleared and the field, having no list of its own, presents none; a
// lookup over kept fields follows their new ids and keeps its list.
TEST_F(ViewsRemapTest, ALookupOfADeletedFieldGoesWithItsList) {
    std::vector<ObjSlot*> fields;
    LayoutRecord* l = Form();
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next)
        if (ObjSend(&l->current.objects[i], OM_GETTYPE) == kObjField) fields.push_back(&l->current.objects[i]);
    ASSERT_EQ(fields.size(), 5u);
    ObjSlot* name = fields[0];
    ObjSlot* born = fields[2];
    uint32_t overAge[4] = {kAge, kBorn, kActive, kNone};
    uint32_t overBorn[4] = {kBorn, kActive, kNone, kNone};
    ObjSend(name, kFldMsgLookup, kOmSet | 0x40, reinterpret_cast<LPARAM>(overAge));
    ObjSend(born, kFldMsgLookup, kOmSet | 0x40, reinterpret_cast<LPARAM>(overBorn));
    ASSERT_EQ(name->flags & kFldListMask, kFldListCombo);
    ASSERT_EQ(born->flags & kFldListMask, kFldListCombo);
    // AGE goes; BORN, ACTIVE and NOTES move up one place.
    ApplyLinks({kName, 0, kAge, kBorn, kActive},
               {{"NAME", schema::kTypeText, 20}, {"BORN", schema::kTypeDate, 8}, {"ACTIVE", schema::kTypeBoolean, 1},
                {"NOTES", schema::kTypeMemo, 10}});
    for (uint32_t id : FldData(name)->lookup) EXPECT_EQ(id, kNone);
    EXPECT_EQ(name->flags & kFldListMask, 0) << "no lookup and no list of its own: no list";
    uint32_t words[4] = {};
    ObjSend(name, kFldMsgLookup, kOmQuery | 0x40, reinterpret_cast<LPARAM>(words));
    EXPECT_EQ(words[0], kNone);
    const uint32_t* kept = FldData(born)->lookup;
    EXPECT_EQ(std::vector<uint32_t>(kept, kept + 4), (std::vector<uint32_t>{kAge, kBorn, kNone, kNone}));
    EXPECT_EQ(born->flags & kFldListMask, kFldListCombo);
}

TEST_F(ViewsRemapTest, RenamingAFieldKeepsItsObjects) {
    ApplyLinks({kName, kAge, kBorn, kActive, kNotes},
               {{"NAME", schema::kTypeText, 20}, {"YEARS", schema::kTypeNumber, 3}, {"BORN", schema::kTypeDate, 8},
                {"ACTIVE", schema::kTypeBoolean, 1}, {"NOTES", schema::kTypeMemo, 10}});
    EXPECT_EQ(FieldObjectIds(), (std::vector<uint32_t>{kName, kAge, kBorn, kActive, kNotes}));
    EXPECT_EQ(NameOf(FieldObjectIds()[1]), "YEARS");
    EXPECT_EQ(CheckBoxField(), kActive);
}

TEST_F(ViewsRemapTest, ObjectsWhoseFieldHasNoNewIdShowNoFieldAndBandsFollowTheirBreakField) {
    LayoutRecord* l = Form();
    BandEntry& band = l->root->bands[0];
    l->root->bandCount = 1;
    band.code = 257;
    band.flags = kBandBreakField;
    band.breakValue = kBorn;
    const std::map<uint32_t, uint32_t> links{{kBorn, kName}, {kNotes, kNotes}};
    ViewsRemapFieldIds(doc_, &MapByTable, const_cast<std::map<uint32_t, uint32_t>*>(&links));
    EXPECT_EQ(FieldObjectIds(), (std::vector<uint32_t>{kNone, kNone, kName, kNone, kNotes}));
    EXPECT_EQ(CheckBoxField(), kNone);
    EXPECT_EQ(Form()->root->bands[0].breakValue, kName);
    // No field stays no field, whatever the mapping says of it.
    const std::map<uint32_t, uint32_t> again{{kNone, kAge}, {kNotes, kNotes}};
    ViewsRemapFieldIds(doc_, &MapByTable, const_cast<std::map<uint32_t, uint32_t>*>(&again));
    EXPECT_EQ(CheckBoxField(), kNone);
    EXPECT_EQ(FieldObjectIds(), (std::vector<uint32_t>{kNone, kNone, kNone, kNone, kNotes}));
}

// After the document took its new fields the objects are bound again: a
// field that turned from memo to text loses the object's memo mark, and an
// object whose field went shows none.
TEST_F(ViewsRemapTest, FixingTheViewsRebindsObjects) {
    TableRecord* t = schema::DocGetTable(doc_, 1);
    ASSERT_EQ(MemoMarks(), 1) << "the NOTES object shows a memo";
    t->fields[4].dataType = schema::kTypeText;  // NOTES
    t->fields[1].name[0] = '\0';                // AGE went
    const app::CurrentViewContext before = app::CurrentView();
    ViewsFixAfterRemap(doc_);
    EXPECT_EQ(app::CurrentView().layout, before.layout) << "the current view is restored";
    EXPECT_EQ(app::CurrentView().document, before.document);
    EXPECT_EQ(FieldObjectIds(), (std::vector<uint32_t>{kName, kNone, kBorn, kActive, kNotes}));
    EXPECT_EQ(MemoMarks(), 0);
}

// A layout shows a table joined through a repeating panel of its records
// or an object bound to one of its fields; never the table of its body.
TEST_F(ViewsRemapTest, ALayoutShowsATableJoinedThroughAPanelOrAField) {
    app::ViewsServices* views = app::Neighbour().views;
    EXPECT_EQ(views->LayoutMainTable(form_), 1);
    EXPECT_FALSE(views->LayoutShowsJoinedTable(form_, 1)) << "the body's own table";
    EXPECT_FALSE(views->LayoutShowsJoinedTable(form_, 2));
    LayoutRecord* l = Form();
    PartRecord lists;
    lists.code = 2;
    lists.kind = kPartKindRepeated | 3;
    lists.parent = l->root;
    const uint16_t children = l->root->childCount;
    ASSERT_LT(children, kMaxChildPanels);
    l->root->children[l->root->childCount++] = &lists;
    EXPECT_TRUE(views->LayoutShowsJoinedTable(form_, 2));
    EXPECT_FALSE(views->LayoutShowsJoinedTable(form_, 3));
    l->root->childCount = children;
    // The check box shows a field of table 3 once it is bound to one.
    CheckBoxDataSetField(Form()->current.objects[checkBox_].typeData, MakeFieldId(3, 1));
    ASSERT_EQ(CheckBoxField(), MakeFieldId(3, 1));
    EXPECT_TRUE(views->LayoutShowsJoinedTable(form_, 3));
    EXPECT_FALSE(views->LayoutShowsJoinedTable(form_, 2));
}

uint16_t MapTables(uint16_t id, void* context) {
    const auto& table = *static_cast<const std::map<uint16_t, uint16_t>*>(context);
    const auto it = table.find(id);
    return it == table.end() ? 0xAAAA : it->second;
}

// Tables moving (table 3 becomes 2, table 2 goes): the body's table and the
// repeating panels' tables follow through the installed table pass, a
// plain panel's code is no table and stays, and the layout's list of
// fields kept out of data entry loses the field of the table that went.
TEST_F(ViewsRemapTest, PanelsListTheirTablesNewIds) {
    LayoutRecord* l = Form();
    PartRecord listsOne, listsTwo, plain;
    listsOne.code = 1;
    listsOne.kind = kPartKindRepeated | 3;
    listsTwo.code = 2;
    listsTwo.kind = kPartKindRepeated | 3;
    plain.code = kPartPanel;
    const uint16_t children = l->root->childCount;
    ASSERT_LE(children + 3, kMaxChildPanels);
    for (PartRecord* p : {&listsOne, &listsTwo, &plain}) {
        p->parent = l->root;
        l->root->children[l->root->childCount++] = p;
    }
    l->root->code = 3;
    LayoutFieldList* kept = l->fieldList;
    LayoutFieldList list{MakeFieldId(2, 1), MakeFieldId(3, 2)};
    l->fieldList = &list;

    std::map<uint16_t, uint16_t> tables{{1, 1}, {3, 2}};
    std::map<uint32_t, uint32_t> fields{{MakeFieldId(3, 2), MakeFieldId(2, 2)}};
    ViewsRemapTableIds(doc_, &MapTables, &tables);
    ViewsRemapFieldIds(doc_, &MapByTable, &fields);

    EXPECT_EQ(l->root->code, 2);
    EXPECT_EQ(listsOne.code, 1);
    EXPECT_EQ(listsTwo.code, 0xAAAA);
    EXPECT_EQ(plain.code, kPartPanel);
    EXPECT_EQ(list, (LayoutFieldList{MakeFieldId(2, 2)}));
    // The body's table goes too: the clean-up gives the body the first table.
    std::map<uint16_t, uint16_t> none;
    ViewsRemapTableIds(doc_, &MapTables, &none);
    EXPECT_EQ(l->root->code, 0xAAAA);
    ViewsFixAfterRemap(doc_);
    EXPECT_EQ(l->root->code, 1);
    l->root->childCount = children;
    l->fieldList = kept;
}

}  // namespace
}  // namespace fieldtest
