/*
 * Decides from plain facts whether a field may change its type, whether its type cell is locked,
 * and what deleting it meets. The verdicts run as chains of early returns, so the order of the
 * checks decides which message wins when several apply. A default verdict means no objection.
 * Nothing is stored between calls; the data source is consulted only through the accepts callback,
 * and a null callback counts as acceptance.
 */
#include "type_change_rules.h"

namespace fields {

namespace {

bool PlainKind(int kind) {
    return kind == kStringTypeNumber || kind == kStringTypeText || kind == kStringTypeDate || kind == kStringTypeTime;
}

bool ComputedKind(int kind) { return kind == kStringKindCalculated || kind == kStringKindVariable; }

// The storage flags' limits on a new type; 0 when it may be taken.
int StorageRefusal(uint8_t flags, int newKind) {
    // With both bits set, text passes this test but fails the next, and picture fails here, so
    // only memo remains.
    if ((flags & kStorageMemoOrText) && newKind != kStringTypeMemo && newKind != kStringTypeText)
        return kMsgOnlyMemoOrText;
    if ((flags & kStorageMemoOrPicture) && newKind != kStringTypeMemo && newKind != kStringTypePicture)
        return kMsgOnlyMemoOrPicture;
    return 0;
}

ChangeVerdict Stop(int message) { return {message, true}; }

}  // namespace

ChangeVerdict FieldTypeChangeVerdict(const FieldChangeFacts& f, int newKind, TypeAcceptance accepts, void* context) {
    if (newKind == f.kind) return {};
    if (f.locked && f.kind == kStringKindCalculated) return Stop(kMsgCalculatedLocked);
    if (f.locked && PlainKind(f.kind) && !PlainKind(newKind)) return Stop(kMsgLockedKindChange);
    // A computed target returns from this block, so protection, restructuring and the data
    // source's acceptance are not asked about.
    if (ComputedKind(newKind)) {
        // Bit 2 is asked first: a field with both bits can only become a memo.
        if (f.liveDocument && f.existingField && (f.storageFlags & kStorageMemoOrText)) return Stop(kMsgOnlyMemoOrText);
        if (f.liveDocument && f.existingField && (f.storageFlags & kStorageMemoOrPicture))
            return Stop(kMsgOnlyMemoOrPicture);
        return {};
    }
    if (!f.liveDocument && accepts && !accepts(1, newKind, context)) return Stop(kMsgTypeNotAccepted);
    if (f.protectedTable) return Stop(kMsgProtectedTable);
    // The table's own answer counts only while it is open; a closed one depends on the source
    // alone.
    if (f.liveDocument && (!f.sourceRestructures || (f.tableOpen && !f.tableRestructures)))
        return Stop(kMsgNoRestructure);
    if (const int refusal = StorageRefusal(f.storageFlags, newKind)) return Stop(refusal);
    if (f.liveDocument && accepts && !accepts(2, newKind, context)) return Stop(kMsgTypeNotAccepted);
    return {};
}

bool FieldTypeCellReadOnly(const FieldChangeFacts& f, TypeAcceptance accepts, void* context) {
    if (ComputedKind(f.kind)) return false;
    if (f.protectedTable) return true;
    if (!f.liveDocument) return accepts && !accepts(1, f.kind, context);
    if (!f.sourceRestructures || (f.tableOpen && !f.tableRestructures)) return true;
    return accepts && !accepts(2, f.kind, context);
}

ChangeVerdict FieldDeleteVerdict(const FieldChangeFacts& f, bool calculatedOrVariable) {
    if (!f.liveDocument) return {};
    if (f.locked) return Stop(kMsgDeleteLocked);
    if (!calculatedOrVariable && !f.sourceRestructures) return Stop(kMsgNoRestructure);
    if (!calculatedOrVariable && f.protectedTable) return Stop(kMsgProtectedTable);
    // From here on the checks concern a field that the open table really holds.
    if (!f.tableOpen || !f.existingField) return {};
    // Applies to calculated and variable fields too, unlike the source check above.
    if (!f.tableRestructures) return Stop(kMsgNoRestructure);
    if (f.indexKey) return Stop(kMsgDeleteIndexKey);
    return {kMsgDeleteStoredField, false};
}

}  // namespace fields
