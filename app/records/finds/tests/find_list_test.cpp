// The find list of a document with a fake view: slots and references,
// named finds and their refusals, unique names, copies within and between
// documents, compaction before a save with the holders it renumbers, the
// use of a field by the current find, and the find combo's names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app_state.h"
#include "find_bind_services.h"
#include "find_compact.h"
#include "find_compile.h"
#include "find_names.h"
#include "find_record.h"
#include "find_services.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "qengine.h"
#include "qengine_find.h"
#include "records_finds.h"
#include "neighbours.h"
#include "schema.h"
#include "vlmrexpr.h"

namespace {

using namespace finds;

// Checks the bookkeeping of a document's find list with a view that is plain data, so no table is
// opened and no find is really run. Tests make finds with WithConditions, set the view's indexes
// and macro references by hand to say who uses them, call the list functions and then look at
// slots, reference counts and the view's counters. A name counts as one reference, and a found set
// or macro as another. Since the view lends out pointers to its indexes, storing and compacting
// can renumber them in place. Preferences answer with their defaults throughout.
uint32_t NoPreference(int, uint32_t defaultValue) { return defaultValue; }

class FakeView : public FindServices {
public:
    DocumentRecord* doc = nullptr;
    // These switches decide what CurrentView offers: no view at all, or a view whose found set or
    // previous layout find is absent.
    bool haveView = true, hasFoundSet = false, hasPrevious = false, findMode = false;
    uint16_t findModeFind = 0, appliedFind = 0, foundSetFind = 0, previousFind = 0, mainTable = 1;
    // Owned by the fixture, which deletes it at the end; a test that deletes it earlier must set
    // it to null.
    ExpressionList* foundSetSort = nullptr;
    // Stands for the find numbers held in macro steps. Which document they belong to is up to the
    // test.
    std::vector<uint16_t> macroRefs;
    std::vector<std::pair<int, std::string>> messages;
    std::vector<int> runs;
    // commit and runResult are answers the view gives, the others count calls. A commit of 1 lets
    // a run go on and 0 stops it; a runResult of 0 means the find succeeded.
    int beeps = 0, combos = 0, internalErrors = 0, changes = 0, prepared = 0, commit = 1, runResult = 0;

    // Absent parts are reported as null pointers rather than as zero indexes, so the find code can
    // tell a view without a found set from one whose found set has no stored find.
    bool CurrentView(FindView* out) override {
        if (!haveView) return false;
        *out = FindView{};
        out->doc = doc;
        out->findModeFind = &findModeFind;
        out->appliedFind = &appliedFind;
        out->foundSetFind = hasFoundSet ? &foundSetFind : nullptr;
        out->foundSetSort = hasFoundSet ? &foundSetSort : nullptr;
        out->previousLayoutFind = hasPrevious ? &previousFind : nullptr;
        out->mainTable = mainTable;
        out->findMode = findMode;
        out->layoutName = "Orders form";
        return true;
    }
    void SetFindMode(bool on) override { findMode = on; }
    void RefillFindCombo() override { ++combos; }
    int RecCommitCurrent(int, int) override { return commit; }
    // Notes the find before answering, so an unsuccessful run is still counted in runs.
    int FindRunForView(int find, int, int) override {
        runs.push_back(find);
        return runResult;
    }
    void ViewPrepareBrowse() override { ++prepared; }
    // The visitor returns the number to keep, and the loop by reference writes it back. That is
    // how copying and compacting renumber macros.
    void ForEachMacroFindRef(DocumentRecord*, FindRefVisitor visit, void* context) override {
        for (uint16_t& ref : macroRefs) ref = visit(ref, context);
    }
    bool MayChangeDesign() override { return true; }
    void InternalError() override { ++internalErrors; }
    int ShowMessage(int id, UINT, const char* text) override {
        messages.emplace_back(id, text ? text : "");
        return 1;
    }
    void Beep() override { ++beeps; }
    void QueueMenuRefresh() override {}
    void DocSetChanged(DocumentRecord*) override { ++changes; }
};

// The document stays without attached tables; an allocated engine find is enough for a find to
// count as having content.
class FindList : public ::testing::Test {
protected:
    void SetUp() override {
        // The reserved names come from string resources, so they must be loaded before names are
        // stored or looked up.
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        schema::SetPreferenceReader(&NoPreference);
        doc_ = schema::DocCreate("finds", 0);
        ASSERT_NE(doc_, nullptr);
        view_.doc = doc_;
        InstallServices(&view_);
    }
    // The find list goes before its document, because parts such as field lists are allocated in
    // the document's segment. The second document exists in one test only, hence the null check.
    void TearDown() override {
        InstallServices(nullptr);
        for (DocumentRecord* d : {doc_, other_}) {
            if (!d) continue;
            FindListDestroy(d);
            schema::DocDestroy(d, 1);
        }
        if (view_.foundSetSort) exprDelS(view_.foundSetSort);
        schema::SetPreferenceReader(nullptr);
        FreeLibrary(app::App().resources);
        app::App().resources = nullptr;
    }

    // A find holding conditions (an engine find of one request).
    uint16_t WithConditions(DocumentRecord* d, const char* name = nullptr) {
        // A slot without request rows; the engine find alone makes it a find with content. It
        // comes back with no reference unless a name is given.
        const uint16_t n = FindNewSlot(d, false);
        FindAt(d, n)->engineFind = FndAlloc(1, 3);
        if (name) {
            // FindStoreNamed takes no document and works on the view's one, so view_.doc must be d
            // when a name is given.
            EXPECT_EQ(StoreName(n, name), n);
        }
        return n;
    }
    // The caller owns the list, or hands it to a find record that does.
    static ExpressionList* EmptySort() {
        ExpressionList* list = nullptr;
        EXPECT_EQ(exprCreateS(&list), 0);
        return list;
    }
    // Passing false names the find itself and leaves the view's sort out of it.
    uint16_t StoreName(uint16_t n, const char* name) { return FindStoreNamed(n, name, false); }
    // Reads the reserved name from the resources, so the tests hold for whatever text the bundle
    // carries.
    static std::string Reserved(int id) {
        char text[64] = {};
        LoadStringA(app::App().resources, static_cast<UINT>(id), text, sizeof text);
        return text;
    }

    DocumentRecord* doc_ = nullptr;
    DocumentRecord* other_ = nullptr;
    FakeView view_;
};

// Follows one count through its life: the name makes it 1, FindAddRef 2, deleting the name takes
// it back to 1, and the last release brings it to 0 and clears the parts.
TEST_F(FindList, TheLastHolderClearsAFindAndItsSlotIsReused) {
    const uint16_t a = WithConditions(doc_, "Orders");
    const uint16_t b = WithConditions(doc_, "Late");
    EXPECT_EQ(FindAt(doc_, a)->refCount, 1);
    FindAddRef(doc_, a);  // a found set holds it too
    FindDeleteNamed(a);
    EXPECT_STREQ(FindAt(doc_, a)->name, "");
    EXPECT_NE(FindAt(doc_, a)->engineFind, nullptr) << "the found set still holds it";
    FindRelease(doc_, a);
    EXPECT_EQ(FindAt(doc_, a)->engineFind, nullptr);
    // The slot is emptied but stays in the list, so the indexes of the finds after it do not
    // shift.
    EXPECT_EQ(FindAt(doc_, a)->kind, 0);
    EXPECT_EQ(FindLookupByName(doc_, "Orders"), kNoFind);
    // The last named find nobody else holds goes at once; the next new find takes its slot.
    FindDeleteNamed(b);
    EXPECT_EQ(FindAt(doc_, b)->engineFind, nullptr);
    EXPECT_GE(view_.changes, 2);
    EXPECT_NE(doc_->flags & 0x02u, 0u);
    // Both slots are free now and the lowest one is handed out first. With true it starts with one
    // request row.
    EXPECT_EQ(FindNewSlot(doc_, true), a);
    EXPECT_EQ(FindAt(doc_, a)->requestRows, 1);
    EXPECT_EQ(FindNewSlot(doc_, false), b) << "a slot taken but not yet held is not handed out again";
    // Both new finds went into old slots, so the list did not grow.
    EXPECT_EQ(doc_->findCount, 2);
    // Indexes outside the list are ignored.
    for (uint16_t n : {uint16_t{0}, kCurrentFind, uint16_t{9}}) {
        // 0, the mark for the current find and 9, past the two slots, must all pass through
        // without touching a record.
        FindAddRef(doc_, n);
        FindRelease(doc_, n);
    }
}

// A refused name returns kNoFind and leaves the find as it was. Taken and reserved names are told
// by a message, an empty one by a beep.
TEST_F(FindList, NamesAreRefusedWhenReservedTakenOrEmpty) {
    const uint16_t a = WithConditions(doc_, "Orders");
    const uint16_t b = WithConditions(doc_);
    EXPECT_EQ(StoreName(b, "Orders"), kNoFind);
    ASSERT_EQ(view_.messages.size(), 1u);
    EXPECT_EQ(view_.messages[0], std::make_pair(kMsgNameTaken, std::string("Orders")));
    // The lookup meets the find itself here, which must neither count as taken nor add a second
    // reference.
    EXPECT_EQ(StoreName(a, "Orders"), a) << "storing it again for the same find";
    EXPECT_EQ(FindAt(doc_, a)->refCount, 1) << "the name holds the find once";
    const std::string all = Reserved(kStringAllRecords);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(StoreName(b, all.c_str()), kNoFind);
    EXPECT_EQ(view_.messages.back().first, kMsgNameTaken);
    EXPECT_EQ(StoreName(b, ""), kNoFind);
    // One beep in all, so the two refusals before it did not beep.
    EXPECT_EQ(view_.beeps, 1);
    // A long name keeps 63 characters.
    const std::string longName(80, 'n');
    // 80 characters are given and the first 63 stored.
    EXPECT_EQ(StoreName(b, longName.c_str()), b);
    EXPECT_EQ(std::string(FindAt(doc_, b)->name), longName.substr(0, 63));
    EXPECT_EQ(FindLookupByName(doc_, longName.substr(0, 63).c_str()), b);
    // The name has to be cut before it is compared: all 80 characters would differ from the stored
    // 63 and slip through as a new name.
    EXPECT_EQ(StoreName(a, longName.c_str()), kNoFind) << "the same 63 characters are taken";
}

// Two names are resolved through the view instead of the stored names: the reserved one for the
// current find, and the empty one, which needs a found set whose find is unnamed and held.
TEST_F(FindList, LookupByTheCurrentFindsNameAndByAnEmptyName) {
    const uint16_t named = WithConditions(doc_, "Orders");
    const uint16_t unnamed = WithConditions(doc_);
    const std::string current = Reserved(kStringCurrentFind);
    EXPECT_EQ(FindLookupByName(doc_, current.c_str()), kNoFind) << "no found set";
    view_.hasFoundSet = true;
    view_.foundSetFind = unnamed;
    EXPECT_EQ(FindLookupByName(doc_, current.c_str()), unnamed);
    EXPECT_EQ(FindLookupByName(doc_, ""), kNoFind) << "nobody holds it";
    // With a reference the same empty name now resolves, so being unnamed alone is not enough.
    FindAddRef(doc_, unnamed);
    EXPECT_EQ(FindLookupByName(doc_, ""), unnamed);
    view_.foundSetFind = named;
    EXPECT_EQ(FindLookupByName(doc_, ""), kNoFind) << "the found set's find has a name";
    EXPECT_EQ(FindLookupByName(doc_, "orders"), kNoFind) << "names compare exactly";
    EXPECT_EQ(FindCanReplace(named, true), 0) << "it is the view's find";
    EXPECT_EQ(FindCanReplace(unnamed, true), 0);
    // The two refusals above beep once between them.
    EXPECT_EQ(view_.beeps, 1);
    // Once the found set shows another find, the named one may be replaced.
    view_.foundSetFind = unnamed;
    EXPECT_EQ(FindCanReplace(named, false), 1);
}

// A number at the end is counted up until the name is free, and a name without one gets a blank
// and starts at 2. Orders 7 gives Orders 8, while Orders tries 2, finds it taken and settles on 3.
// Q3 becomes Q4 with no blank, since its digits follow the letter directly.
TEST_F(FindList, UniqueNamesCountOnFromTrailingDigits) {
    for (const char* name : {"Orders", "Orders 2", "Orders 7", "2024", "Q3"}) WithConditions(doc_, name);
    const struct {
        const char* name;
        const char* unique;
    } cases[] = {
        {"Orders", "Orders 3"},  // Orders 2 is taken
        {"Orders 7", "Orders 8"},
        {"2024", "2024 2"},      // digits only: a blank and 2
        {"Q3", "Q4"},
        {"Free", "Free"},
    };
    for (const auto& c : cases) {
        // The name is changed in place, so the buffer must have the full size of a find name
        // rather than just fit the text.
        char name[kFindNameSize] = {};
        FindCopyName(name, c.name);
        FindMakeUniqueName(doc_, name);
        EXPECT_STREQ(name, c.unique) << c.name;
    }
    // Without Orders 2 the first free number is 2.
    FindDeleteNamed(FindLookupByName(doc_, "Orders 2"));
    char name[kFindNameSize] = "Orders";
    FindMakeUniqueName(doc_, name);
    EXPECT_STREQ(name, "Orders 2");
    // A name of 63 characters makes room for its number.
    const std::string full(63, 'x');
    WithConditions(doc_, full.c_str());
    FindCopyName(name, full.c_str());
    FindMakeUniqueName(doc_, name);
    // 63 characters and " 2" would make 65, so the last two letters go: 61 + 2 = 63.
    EXPECT_EQ(std::string(name), full.substr(0, 61) + " 2");
}

// Gives a find one of each part, so that a part shared between copy and original, or forgotten in
// the copy, shows up.
TEST_F(FindList, ACopyIsUnnamedUnheldAndOwnsItsOwnParts) {
    const uint16_t a = WithConditions(doc_, "Orders");
    FindRecord* f = FindAt(doc_, a);
    f->sort = EmptySort();
    f->specialKind = kSpecialDistinct;
    f->specialKeys = EmptySort();
    f->topType = kTopPercent;
    f->topCount = 10;
    f->topKey = EmptySort();
    FindCopyName(f->layoutName, "Orders form");
    // 12 bytes hold three field ids; the zero fill leaves the third as the end mark.
    f->fieldList = static_cast<uint32_t*>(SubAlloc(schema::kZeroFill, 12, doc_->segment));
    f->fieldList[0] = MakeFieldId(1, 2);
    f->fieldList[1] = MakeFieldId(1, 1);
    const uint16_t c = FindCopy(doc_, doc_, a, false);
    ASSERT_NE(c, kNoFind);
    const FindRecord* copy = FindAt(doc_, c);
    // Nobody holds the copy yet; whoever keeps it has to take a reference.
    EXPECT_EQ(copy->refCount, 0);
    EXPECT_STREQ(copy->name, "");
    EXPECT_STREQ(copy->layoutName, "Orders form");
    EXPECT_EQ(copy->specialKind, kSpecialDistinct);
    EXPECT_EQ(copy->topType, kTopPercent);
    EXPECT_EQ(copy->topCount, 10);
    // A different address that is not null shows a part of its own. Were one shared, clearing
    // either find would free it under the other.
    for (auto [mine, theirs] : {std::pair<const void*, const void*>{copy->sort, f->sort},
                                {copy->specialKeys, f->specialKeys},
                                {copy->topKey, f->topKey},
                                {copy->engineFind, f->engineFind},
                                {copy->fieldList, f->fieldList}}) {
        EXPECT_NE(mine, nullptr);
        EXPECT_NE(mine, theirs);
    }
    // The list keeps its order, field 2 before field 1, and is not sorted on the way.
    EXPECT_EQ(copy->fieldList[0], MakeFieldId(1, 2));
    EXPECT_EQ(copy->fieldList[1], MakeFieldId(1, 1));
    // Equal content in separate lists: 0 means the two sorts compare the same.
    EXPECT_EQ(exprCmpS(copy->sort, f->sort), 0);
    // Copying it again does not take the first copy's slot: it is not free.
    EXPECT_NE(FindCopy(doc_, doc_, a, false), c);
}

// Copying walks the source's named finds and the macro references, which hold numbers of the
// source document until the copy rewrites them.
TEST_F(FindList, CopiesIntoAnotherDocumentGetUniqueNamesAndMacroRefsFollow) {
    other_ = schema::DocCreate("other", 0);
    ASSERT_NE(other_, nullptr);
    // Names are stored in the view's document, so the view shows the source while its finds are
    // named and then goes back to the target.
    view_.doc = other_;
    WithConditions(other_);  // an unnamed find stays behind
    const uint16_t kept = WithConditions(other_);
    FindAddRef(other_, kept);
    const uint16_t named = WithConditions(other_, "Orders");
    WithConditions(other_, "Spare");
    ASSERT_EQ(named, 3);
    view_.doc = doc_;
    WithConditions(doc_, "Orders");
    // The numbers are still the source's: kept is 2 and named is 3. The two marks in between are
    // not finds of a document.
    view_.macroRefs = {kept, named, kCurrentFind, kNoFind, kept};
    const uint16_t before = doc_->findCount;
    FindCopyAllToDoc(doc_, other_);
    // Orders, Spare and the find behind kept arrive. The first unnamed find has no name and no
    // macro, and kept is copied once although two references point to it.
    EXPECT_EQ(doc_->findCount, before + 3) << "two named finds and the macros' unnamed one";
    const uint16_t copiedNamed = FindLookupByName(doc_, "Orders 2");
    ASSERT_NE(copiedNamed, kNoFind);
    EXPECT_NE(FindLookupByName(doc_, "Spare"), kNoFind);
    EXPECT_EQ(view_.macroRefs[1], copiedNamed) << "copied once, referred to again";
    // One reference for the name and one for the macro.
    EXPECT_EQ(FindAt(doc_, copiedNamed)->refCount, 2);
    EXPECT_EQ(view_.macroRefs[0], view_.macroRefs[4]);
    // Two macro references and no name.
    EXPECT_EQ(FindAt(doc_, view_.macroRefs[0])->refCount, 2);
    // The marks for the current find and for no find come through unchanged, since neither is a
    // slot number.
    EXPECT_EQ(view_.macroRefs[2], kCurrentFind);
    EXPECT_EQ(view_.macroRefs[3], kNoFind);
}

// Seven slots shrink to five. The named finds By amount and Orders come first as 1 and 2, although
// Orders was 6; then the unnamed ones that something still uses: the macro's as 3, the view's as 4
// and the startup find as 5.
TEST_F(FindList, CompactionKeepsWhatIsNamedOrHeldAndRenumbersTheHolders) {
    const uint16_t dropped = WithConditions(doc_);          // 1: unnamed, unheld
    const uint16_t sortOnly = FindNewSlot(doc_, false);     // 2: a named stored sort
    FindAt(doc_, sortOnly)->kind = kKindSortOnly;
    FindAt(doc_, sortOnly)->sort = EmptySort();
    EXPECT_EQ(StoreName(sortOnly, "By amount"), sortOnly);
    const uint16_t macroFind = WithConditions(doc_);        // 3: a macro runs it
    const uint16_t emptyNamed = FindNewSlot(doc_, false);   // 4: a name without content
    EXPECT_EQ(StoreName(emptyNamed, "Nothing"), emptyNamed);
    const uint16_t viewFind = WithConditions(doc_);         // 5: the view's found set
    FindAddRef(doc_, viewFind);
    WithConditions(doc_, "Orders");                         // 6
    const uint16_t startup = WithConditions(doc_);          // 7: run when the document opens
    (void)dropped;
    // 40 lies past the end of the list and emptyNamed has nothing to run, so both references must
    // come back as 0.
    view_.macroRefs = {macroFind, kCurrentFind, 40, emptyNamed};
    view_.hasFoundSet = true;
    view_.foundSetFind = viewFind;
    view_.appliedFind = viewFind;
    // The startup find has neither name nor reference; the document's own number is what keeps it.
    doc_->currentFindNumber = startup;
    FindListCompact(doc_);
    ASSERT_EQ(doc_->findCount, 5);
    EXPECT_EQ(FindLookupByName(doc_, "By amount"), 1) << "a sort-only named find survives";
    EXPECT_EQ(FindLookupByName(doc_, "Orders"), 2);
    EXPECT_EQ(view_.macroRefs, (std::vector<uint16_t>{3, kCurrentFind, 0, 0}));
    EXPECT_EQ(view_.foundSetFind, 4);
    EXPECT_EQ(view_.appliedFind, 4);
    // The found set's reference is the one counted. Counting the applied find too would leave 2,
    // and the find would outlive its last real holder.
    EXPECT_EQ(FindAt(doc_, 4)->refCount, 1) << "the applied find holds no reference";
    EXPECT_EQ(doc_->currentFindNumber, 5);
    EXPECT_EQ(FindLookupByName(doc_, "Nothing"), kNoFind);
    // newIndex holds the new number only while references are renumbered; a value left behind
    // would mislead the next compaction.
    for (uint16_t n = 1; n <= 5; ++n) EXPECT_EQ(FindAt(doc_, n)->newIndex, 0);
    EXPECT_EQ(view_.combos, 1);
    EXPECT_EQ(view_.internalErrors, 0);
    // A find left in find mode at a save is an internal error, kept and mapped.
    view_.findModeFind = 3;
    FindListCompact(doc_);
    EXPECT_EQ(view_.internalErrors, 1);
    EXPECT_EQ(view_.findModeFind, 3);
}

// With no list there is nothing to renumber, but the combo is still filled again.
TEST_F(FindList, CompactingAListWithoutFindsOnlyRefillsTheCombo) {
    FindListCompact(doc_);
    EXPECT_EQ(doc_->findCount, 0);
    EXPECT_EQ(doc_->findArray, nullptr);
    EXPECT_EQ(view_.combos, 1);
    // Nothing named or held: the list goes.
    WithConditions(doc_);
    FindListCompact(doc_);
    EXPECT_EQ(doc_->findCount, 0);
    EXPECT_EQ(doc_->findArray, nullptr);
}

// Walks through what storing from the view can meet: a find with the same sort, a find with
// another sort, a sort alone, and nothing to store.
TEST_F(FindList, StoringFromTheViewNamesTheFoundSetsFindOrACopyWithItsSort) {
    const uint16_t g = WithConditions(doc_);
    // The reference the found set would hold; without it the counts below would not add up.
    FindAddRef(doc_, g);
    view_.hasFoundSet = true;
    view_.foundSetFind = view_.appliedFind = g;
    EXPECT_EQ(FindStoreNamed(g, "As run", true), g) << "the applied find with the same (no) sort";
    // Another sort on the found set: a copy carrying it takes the name and the found set.
    const uint16_t h = WithConditions(doc_);
    FindAddRef(doc_, h);
    view_.foundSetFind = view_.appliedFind = h;
    // The find has no sort while the found set now has one, so naming h itself would lose that
    // sort.
    view_.foundSetSort = EmptySort();
    const uint16_t named = FindStoreNamed(h, "Sorted", true);
    ASSERT_NE(named, kNoFind);
    EXPECT_NE(named, h);
    EXPECT_EQ(view_.foundSetFind, named);
    EXPECT_EQ(view_.appliedFind, named);
    EXPECT_EQ(FindAt(doc_, named)->refCount, 2) << "the found set and the name";
    // The copy has the found set's sort, compared by content, so the name brings back the order
    // seen in the view.
    EXPECT_EQ(exprCmpS(FindAt(doc_, named)->sort, view_.foundSetSort), 0);
    EXPECT_EQ(FindAt(doc_, h)->engineFind, nullptr) << "the found set let go of the old find";
    // Only a sort: a stored sort of the view's main table.
    view_.foundSetFind = kNoFind;
    view_.mainTable = 2;
    const uint16_t sortOnly = FindStoreNamed(kNoFind, "By date", true);
    ASSERT_NE(sortOnly, kNoFind);
    EXPECT_EQ(FindAt(doc_, sortOnly)->kind, kKindSortOnly);
    EXPECT_EQ(FindAt(doc_, sortOnly)->sortTable, 2);
    // Neither: an internal error, nothing named.
    exprDelS(view_.foundSetSort);
    // Set to null after the delete, so TearDown does not delete the list a second time.
    view_.foundSetSort = nullptr;
    view_.foundSetFind = kNoFind;
    EXPECT_EQ(FindStoreNamed(kNoFind, "Nothing", true), kNoFind);
    EXPECT_EQ(view_.internalErrors, 1);
}

// Each step can stop the ones after it: the record is committed, the find run, and the view
// prepared for browsing if the run returned 0.
TEST_F(FindList, RunningANamedFindCommitsFirstAndPreparesTheView) {
    const uint16_t a = WithConditions(doc_, "Orders");
    EXPECT_EQ(FindRunNamed("Orders"), 0);
    EXPECT_EQ(view_.runs, std::vector<int>{a});
    EXPECT_EQ(view_.prepared, 1);
    // An unknown name ends with -1 before the view is asked to run anything.
    EXPECT_EQ(FindRunNamed("Missing"), -1);
    view_.runResult = 33008;
    // The run's own code is passed on to the caller, unlike the -1 for a find that was not
    // started.
    EXPECT_EQ(FindRunNamed("Orders"), 33008);
    EXPECT_EQ(view_.prepared, 1) << "nothing found: the view is not prepared";
    view_.commit = 0;
    EXPECT_EQ(FindRunNamed("Orders"), -1);
    // The first run and the one that returned 33008. The missing name and the failed commit added
    // none.
    EXPECT_EQ(view_.runs.size(), 2u);
}

// The new layout name comes before the old one in the call, and the old one is matched without
// regard to case.
TEST_F(FindList, LayoutRenamesAndTheCombosNames) {
    const uint16_t a = WithConditions(doc_, "beta");
    WithConditions(doc_, "Alpha");
    WithConditions(doc_);
    FindCopyName(FindAt(doc_, a)->layoutName, "Orders Form");
    FindRenameLayoutRefs(doc_, "Invoices", "orders form");
    EXPECT_STREQ(FindAt(doc_, a)->layoutName, "Invoices");
    // Sorted by name, not by slot, as beta was stored first; the unnamed find is left out.
    EXPECT_EQ(FindComboNames(doc_), (std::vector<std::string>{"Alpha", "beta"}));
}

TEST_F(FindList, TheRecordsInterfaceAnswersThroughTheFindRecords) {
    FindRecordsServices<> records;
    app::Neighbours n{};
    n.records = &records;
    // Other modules reach the find list through this table, so the calls below go the same way as
    // theirs.
    app::InstallNeighbours(n);
    const uint16_t a = WithConditions(doc_, "Orders");
    WithConditions(doc_);
    EXPECT_EQ(app::Neighbour().records->FindLookupByName(doc_, "Orders"), a);
    app::Neighbour().records->FindRenumberForSave(doc_);
    // The unnamed find went. The named one was already number 1, so a is still good afterwards.
    EXPECT_EQ(doc_->findCount, 1);
    // The interface takes the find's number by address, so it needs a variable of its own.
    uint16_t reference = a;
    EXPECT_EQ(app::Neighbour().records->FindStoreNamed(&reference, "Renamed", 0), a);
    EXPECT_EQ(FindLookupByName(doc_, "Renamed"), a);
    // records is a local object, so the table that points to it must be emptied before the test
    // returns.
    app::InstallNeighbours({});
}

}  // namespace

namespace {

TEST_F(FindList, TheConditionFieldListKeepsThePreviousOrder) {
    const uint32_t a = MakeFieldId(1, 1), b = MakeFieldId(1, 2), c = MakeFieldId(2, 1);
    // The previous list ends with 0, as do the lists built here.
    uint32_t previous[] = {b, a, 0};
    // Starts as null; the first insert allocates the list and later ones may replace the pointer,
    // which is why its address is passed.
    uint32_t* list = nullptr;
    // Compiled column by column: a, then b, then c; b and a keep their old order.
    for (uint32_t f : {a, b, c, a}) ASSERT_EQ(FindFieldListInsert(doc_, f, previous, &list), 0);
    ASSERT_NE(list, nullptr);
    // a comes first, b moves ahead of it because the old list had b before a, c was not in it and
    // goes last, and the second a adds nothing.
    EXPECT_EQ(std::vector<uint32_t>(list, list + 4), (std::vector<uint32_t>{b, a, c, 0}));
    schema::DocHeapFree(list);
    list = nullptr;
    // Without a previous list, in the order met.
    for (uint32_t f : {c, a}) ASSERT_EQ(FindFieldListInsert(doc_, f, nullptr, &list), 0);
    EXPECT_EQ(std::vector<uint32_t>(list, list + 3), (std::vector<uint32_t>{c, a, 0}));
    schema::DocHeapFree(list);
    // A null expression list has no fields, so asking for the first gives kNoFieldId.
    EXPECT_EQ(FindExprFieldAt(nullptr, 0), kNoFieldId);
}

}  // namespace

namespace {

// The found set's side sees stored finds through this binding, which must count references in the
// same records as the find list.
TEST_F(FindList, TheFoundSetBindingReadsAndHoldsStoredFinds) {
    FindBindServices bind;
    const uint16_t a = WithConditions(doc_, "Orders");
    // 8 bytes are one field id and the zero that ends the list.
    uint32_t* list = static_cast<uint32_t*>(SubAlloc(schema::kZeroFill, 8, doc_->segment));
    list[0] = MakeFieldId(1, 1);
    FindAt(doc_, a)->fieldList = list;
    viewbind::StoredFind stored;
    ASSERT_TRUE(bind.StoredFindAt(doc_, a, &stored));
    EXPECT_EQ(stored.engineFind, FindAt(doc_, a)->engineFind);
    // The binding lends the find's own list, not a copy, so the pointer is good only as long as
    // the find is held.
    EXPECT_EQ(stored.fieldList, list);
    // 0, 0xFFFF and 7, past the single slot, name no stored find and are refused.
    EXPECT_FALSE(bind.StoredFindAt(doc_, 0, &stored));
    EXPECT_FALSE(bind.StoredFindAt(doc_, 0xFFFF, &stored));
    EXPECT_FALSE(bind.StoredFindAt(doc_, 7, &stored));
    bind.DocFindAddRef(doc_, a);
    // The name and the found set. Deleting the name leaves 1, and the release below brings 0 and
    // clears the find.
    EXPECT_EQ(FindAt(doc_, a)->refCount, 2);
    FindDeleteNamed(a);
    bind.DocFindRelease(doc_, a);
    EXPECT_EQ(FindAt(doc_, a)->engineFind, nullptr) << "the last holder let go";
}

}  // namespace
