// The refusals and questions a type change or a delete in the field
// definition grid meets, over plain facts.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "type_change_rules.h"

namespace {

using namespace fields;

// A data source that refuses the (mode, kind) pairs it is given.
bool Accepts(int mode, int kind, void* context) {
    // TypeAcceptance is a plain function pointer and cannot capture, so each case passes its set
    // of refused pairs through the context pointer.
    const auto* refused = static_cast<std::set<std::pair<int, int>>*>(context);
    return !refused->count({mode, kind});
}

// A stored field in an open table of a live document. The remaining facts keep their defaults,
// under which both the source and the table can restructure and no lock, protection or storage
// flag is set, so a case needs to alter only the facts it is about.
FieldChangeFacts Live(int kind) {
    FieldChangeFacts f;
    f.kind = kind;
    f.liveDocument = f.existingField = f.tableOpen = true;
    return f;
}

TEST(TypeChanges, EachRefusalInItsOrder) {
    // With liveDocument false the rules ask the data source in mode 1, for creation, where a live
    // field is asked about in mode 2.
    FieldChangeFacts newTable;  // a table being made: nothing live yet
    newTable.kind = kStringTypeText;
    // A message of 0 means that the change is allowed; refused lists the (mode, kind) pairs for
    // which Accepts answers false.
    struct Case {
        const char* name;
        FieldChangeFacts facts;
        int newKind;
        std::set<std::pair<int, int>> refused;
        int message;
    };
    // Takes the facts by value and returns the altered copy, so a case can be written as one
    // expression.
    const auto with = [](FieldChangeFacts f, auto change) {
        change(f);
        return f;
    };
    // Several cases fix the order of the checks. Keeping the same kind passes although mode 2
    // refuses it, because nothing is asked. Storage flags 6 hold both bits, and a change to
    // calculated reports the memo-or-text message, whose bit is tested first; the same flags on a
    // new row are ignored for that target. A pair refused in one mode must not matter in the
    // other: creating a date field passes with only mode 2 refused.
    const Case cases[] = {
        {"same kind", Live(kStringTypeText), kStringTypeText, {{2, kStringTypeText}}, 0},
        {"locked calculated", with(Live(kStringKindCalculated), [](auto& f) { f.locked = true; }), kStringTypeNumber,
         {}, kMsgCalculatedLocked},
        {"locked number to memo", with(Live(kStringTypeNumber), [](auto& f) { f.locked = true; }), kStringTypeMemo,
         {}, kMsgLockedKindChange},
        {"locked number to text", with(Live(kStringTypeNumber), [](auto& f) { f.locked = true; }), kStringTypeText,
         {}, 0},
        {"memo-or-text storage to calculated", with(Live(kStringTypeText), [](auto& f) { f.storageFlags = 6; }),
         kStringKindCalculated, {}, kMsgOnlyMemoOrText},
        {"memo-or-picture storage to variable", with(Live(kStringTypeMemo), [](auto& f) { f.storageFlags = 2; }),
         kStringKindVariable, {}, kMsgOnlyMemoOrPicture},
        {"a new row to calculated", with(Live(kStringTypeText), [](auto& f) { f.existingField = false; f.storageFlags = 6; }),
         kStringKindCalculated, {}, 0},
        {"creation refused", newTable, kStringTypePicture, {{1, kStringTypePicture}}, kMsgTypeNotAccepted},
        {"creation accepted", newTable, kStringTypeDate, {{2, kStringTypeDate}}, 0},
        {"protected table", with(Live(kStringTypeText), [](auto& f) { f.protectedTable = true; }), kStringTypeDate,
         {}, kMsgProtectedTable},
        {"no restructuring", with(Live(kStringTypeText), [](auto& f) { f.sourceRestructures = false; }),
         kStringTypeDate, {}, kMsgNoRestructure},
        {"open table refuses", with(Live(kStringTypeText), [](auto& f) { f.tableRestructures = false; }),
         kStringTypeDate, {}, kMsgNoRestructure},
        {"closed table", with(Live(kStringTypeText), [](auto& f) { f.tableRestructures = false; f.tableOpen = false; }),
         kStringTypeDate, {}, 0},
        {"memo-or-text storage to date", with(Live(kStringTypeText), [](auto& f) { f.storageFlags = 4; }),
         kStringTypeDate, {}, kMsgOnlyMemoOrText},
        {"memo-or-text storage to memo", with(Live(kStringTypeText), [](auto& f) { f.storageFlags = 4; }),
         kStringTypeMemo, {}, 0},
        {"memo-or-picture storage to text", with(Live(kStringTypeMemo), [](auto& f) { f.storageFlags = 2; }),
         kStringTypeText, {}, kMsgOnlyMemoOrPicture},
        {"memo-or-picture storage to picture", with(Live(kStringTypeMemo), [](auto& f) { f.storageFlags = 2; }),
         kStringTypePicture, {}, 0},
        {"change refused", Live(kStringTypeText), kStringTypeBoolean, {{2, kStringTypeBoolean}}, kMsgTypeNotAccepted},
        {"change refused only for creation", Live(kStringTypeText), kStringTypeBoolean, {{1, kStringTypeBoolean}}, 0},
    };
    for (const Case& c : cases) {
        // The context is a pointer to non-const and the case is const, so a copy of the set is
        // passed.
        auto refused = c.refused;
        const ChangeVerdict v = FieldTypeChangeVerdict(c.facts, c.newKind, &Accepts, &refused);
        EXPECT_EQ(v.message, c.message) << c.name;
        // A type change has no question to ask: whatever carries a message also stops.
        EXPECT_EQ(v.stop, c.message != 0) << c.name;
    }
}

// Covers the facts that close the type cell before a new kind has been chosen, which is why the
// data source is asked about the field's present kind.
TEST(TypeCells, ReadOnlyWhereTheTypeCannotChange) {
    const auto with = [](FieldChangeFacts f, auto change) {
        change(f);
        return f;
    };
    FieldChangeFacts newTable;
    newTable.kind = kStringTypeDate;
    struct Case {
        const char* name;
        FieldChangeFacts facts;
        std::set<std::pair<int, int>> refused;
        bool readOnly;
    };
    // The first case refuses its type only for creation, which a live field is never asked about,
    // so the cell stays editable. The calculated field stays editable although the source cannot
    // restructure, because computed kinds are let through before that check.
    const Case cases[] = {
        {"a plain stored field", Live(kStringTypeText), {{1, kStringTypeText}}, false},
        {"protected table", with(Live(kStringTypeText), [](auto& f) { f.protectedTable = true; }), {}, true},
        {"no restructuring", with(Live(kStringTypeText), [](auto& f) { f.sourceRestructures = false; }), {}, true},
        {"open table refuses", with(Live(kStringTypeText), [](auto& f) { f.tableRestructures = false; }), {}, true},
        {"its type cannot be changed", Live(kStringTypeText), {{2, kStringTypeText}}, true},
        {"a table being made takes the type", newTable, {{2, kStringTypeDate}}, false},
        {"a table being made refuses the type", newTable, {{1, kStringTypeDate}}, true},
        {"a calculated field", with(Live(kStringKindCalculated), [](auto& f) { f.sourceRestructures = false; }), {},
         false},
    };
    for (const Case& c : cases) {
        auto refused = c.refused;
        EXPECT_EQ(FieldTypeCellReadOnly(c.facts, &Accepts, &refused), c.readOnly) << c.name;
    }
}

// Unlike a type change, a delete can end in a question, so message and stop are checked
// separately.
TEST(FieldDeletes, RefusedAskedOrFree) {
    const auto with = [](FieldChangeFacts f, auto change) {
        change(f);
        return f;
    };
    struct Case {
        const char* name;
        FieldChangeFacts facts;
        // Handed to the verdict as an argument of its own, since FieldDeleteVerdict does not look
        // at the kind in the facts.
        bool calculatedOrVariable;
        int message;
        bool stop;
    };
    // Some cases set a second fact that must lose. A table being made is free to drop even a
    // locked field, and a closed table lets an index key go, because the open-table checks are not
    // reached. The calculated field passes protection and missing restructuring by its argument,
    // then ends without a message because its table is closed.
    const Case cases[] = {
        {"a table being made", with(Live(kStringTypeText), [](auto& f) { f.liveDocument = false; f.locked = true; }),
         false, 0, false},
        {"locked", with(Live(kStringTypeText), [](auto& f) { f.locked = true; }), false, kMsgDeleteLocked, true},
        {"locked calculated", with(Live(kStringKindCalculated), [](auto& f) { f.locked = true; }), true,
         kMsgDeleteLocked, true},
        {"no restructuring", with(Live(kStringTypeText), [](auto& f) { f.sourceRestructures = false; }), false,
         kMsgNoRestructure, true},
        {"calculated beside a protected table",
         with(Live(kStringKindCalculated), [](auto& f) { f.protectedTable = true; f.sourceRestructures = false; f.tableOpen = false; }),
         true, 0, false},
        {"protected table", with(Live(kStringTypeText), [](auto& f) { f.protectedTable = true; }), false,
         kMsgProtectedTable, true},
        {"closed table", with(Live(kStringTypeText), [](auto& f) { f.tableOpen = false; f.indexKey = true; }), false,
         0, false},
        {"a field only the copy has", with(Live(kStringTypeText), [](auto& f) { f.existingField = false; }), false,
         0, false},
        {"open table refuses", with(Live(kStringTypeText), [](auto& f) { f.tableRestructures = false; }), false,
         kMsgNoRestructure, true},
        {"index key", with(Live(kStringTypeText), [](auto& f) { f.indexKey = true; }), false, kMsgDeleteIndexKey, true},
        {"a stored field", Live(kStringTypeText), false, kMsgDeleteStoredField, false},
    };
    for (const Case& c : cases) {
        const ChangeVerdict v = FieldDeleteVerdict(c.facts, c.calculatedOrVariable);
        EXPECT_EQ(v.message, c.message) << c.name;
        // The stored field is the case that tells the two apart: it has a message, yet stop is
        // false because the user may still confirm.
        EXPECT_EQ(v.stop, c.stop) << c.name;
    }
}

}  // namespace
