// Copying and freeing table records and their fields.
#include <cstring>
#include <vector>

#include "auto_enter.h"
#include "qengine.h"
#include "query_items.h"
#include "schema.h"
#include "validation.h"
#include "vlmrexpr.h"

namespace schema {

// Copies and frees table records together with the blocks their fields own. A field is first
// copied as a plain struct, so its pointers still name the source's blocks; the block copy then
// replaces them with copies or, once one copy has failed, with null, so that a half-copied field
// shares none of these blocks with its source. A failed table copy returns 1 and leaves the target
// partly filled, for the caller to release by freeing the record. Freeing also closes or deletes
// the open engine table and leaves a blank record that keeps its id.
bool FldCopyBlocks(FieldRecord& f, uint16_t segment) {
    void** blocks[] = {reinterpret_cast<void**>(&f.formula), &f.summaryDefinition, &f.furtherDefinition,
                       reinterpret_cast<void**>(&f.text), &f.typedText, &f.optionRecordA, &f.optionRecordB,
                       &f.valueList};
    bool whole = true;
    for (void** slot : blocks) {
        // An empty slot is skipped and is no failure. A failed copy turns whole false, and the
        // filled slots after it are cleared instead of copied.
        if (!*slot) continue;
        *slot = whole ? DocHeapBlockCopy(*slot, segment) : nullptr;
        whole = whole && *slot;
    }
    // Auto-enter and validation records own further blocks (formulas, lists).
    if (f.autoEnter) {
        f.autoEnter = whole ? AutoEnterCopyTo(static_cast<AutoEnterRecord*>(f.autoEnter), segment) : nullptr;
        whole = whole && f.autoEnter;
    }
    if (f.validation) {
        f.validation = whole ? ValidationCopyTo(static_cast<ValidationRecord*>(f.validation), segment) : nullptr;
        whole = whole && f.validation;
    }
    return whole;
}

void FldFreeContents(FieldRecord* f) {
    if (!f) return;
    void* blocks[] = {f->formula, f->summaryDefinition, f->furtherDefinition, f->text, f->typedText,
                      f->optionRecordA, f->optionRecordB, f->valueList};
    for (void* block : blocks) DocHeapFree(block);
    AutoEnterFree(static_cast<AutoEnterRecord*>(f->autoEnter));
    ValidationFree(static_cast<ValidationRecord*>(f->validation));
    // With its pointers cleared the record can be filled anew or passed here again without a block
    // being freed twice.
    f->formula = nullptr;
    f->summaryDefinition = f->furtherDefinition = f->autoEnter = f->validation = nullptr;
    f->text = nullptr;
    f->typedText = f->optionRecordA = f->optionRecordB = f->valueList = nullptr;
    f->indexHandle = 0;
    // The engine's key cache, filled by finds that read the field's index.
    if (f->keyList) exprDelS(f->keyList);
    f->keyList = nullptr;
    f->keySize = 0;
    f->keyIndex = 0;
}

int TblCopyDefinition(const TableRecord* source, TableRecord* target, uint16_t segment, int remap) {
    if (!source || !target) return 1;
    std::memcpy(target->fileName, source->fileName, sizeof target->fileName);
    std::memcpy(target->displayName, source->displayName, sizeof target->displayName);
    target->tableFlags = source->tableFlags;
    target->storedEngineWords[0] = source->storedEngineWords[0];
    target->storedEngineWords[1] = source->storedEngineWords[1];
    target->fourthEngineWord = source->fourthEngineWord;
    target->connectionNumber = source->connectionNumber;
    if (source->queryText && !(target->queryText = DocHeapStrDup(source->queryText, segment))) return 1;
    if (source->storedText && !(target->storedText = DocHeapStrDup(source->storedText, segment))) return 1;
    if (source->queryItem && !(target->queryItem = AsstQueryItemClone(source->queryItem))) return 1;

    const uint16_t count = source->fields ? source->fieldCount : 0;
    // A table without fields still gets room for one record, so fields is not null after a
    // successful copy.
    auto* fields = static_cast<FieldRecord*>(dallocGFixed(static_cast<uint32_t>(sizeof(FieldRecord) * (count ? count : 1))));
    if (!fields) return 1;
    target->fields = fields;
    for (uint16_t i = 0; i < count; ++i) {
        FieldRecord& f = fields[i];
        f = source->fields[i];
        // The engine's key cache and index belong to the source's open table.
        f.keyList = nullptr;
        f.keySize = 0;
        f.keyIndex = 0;
        f.indexHandle = 0;
        f.useCount = 0;
        // Field numbers start at 1, so the field at index 0 gets number 1 under the target's table
        // id. copyMark takes this id in any case; remapId takes it only on request and otherwise
        // keeps the source's value.
        const uint32_t ownId = MakeFieldId(target->tableId, static_cast<uint16_t>(i + 1));
        f.copyMark = ownId;
        if (remap) f.remapId = ownId;
        if (!FldCopyBlocks(f, segment)) {
            // The failed field is counted too, since some of its blocks may already be copies that
            // have to be freed with the table.
            target->fieldCount = static_cast<uint16_t>(i + 1);
            return 1;
        }
        target->fieldCount = static_cast<uint16_t>(i + 1);
    }
    // The display order and the custom order go with the fields: a working
    // copy without them would show and store the creation order.
    for (int k = 0; k < 2; ++k) {
        if (!source->idArrays[k] || !count) continue;
        // A list made before fields were added is read as far as it goes.
        uint32_t* ids = RebuiltOrderList(source->idArrays[k], count, source->tableId, count);
        if (!ids) return 1;
        dfreeGFixed(target->idArrays[k]);
        target->idArrays[k] = ids;
    }
    return 0;
}

int TblTakeGroupOrder(const TableRecord* head, TableRecord* member) {
    if (!head || !member) return 0;
    // Both lists go first, so a member whose head has no custom order ends up with none, and the
    // call still returns 0.
    for (uint32_t*& ids : member->idArrays) {
        dfreeGFixed(ids);
        ids = nullptr;
    }
    const uint16_t count = member->fields ? member->fieldCount : 0;
    const uint32_t* custom = head->idArrays[1];
    if (!custom || !count || !head->fields) return 0;
    auto* ids = static_cast<uint32_t*>(dallocGFixed(static_cast<uint32_t>(sizeof(uint32_t) * count)));
    if (!ids) return 1;
    std::memset(ids, 0, sizeof(uint32_t) * count);
    // The head's ids in its order, each once and only those the member has;
    // the slots left are zero, the form a custom array takes.
    std::vector<bool> placed(count + 1u, false);
    uint16_t n = 0;
    const uint16_t listed = OrderListLength(custom, head->fieldCount);
    // A head order of 3, 1, 2 gives a member with two fields the order 1, 2, because field 3 is
    // out of its range. A head order of 2, 5 gives a member with three fields 2, 0, 0.
    for (uint16_t i = 0; i < listed && n < count; ++i) {
        const uint16_t index = FieldIdIndex(custom[i]);
        if (FieldIdTable(custom[i]) != head->tableId || index < 1 || index > count || placed[index]) continue;
        placed[index] = true;
        ids[n++] = MakeFieldId(member->tableId, index);
    }
    member->idArrays[1] = ids;
    return 0;
}

void TblFreeRecord(DocumentRecord*, TableRecord* table) {
    if (!table) return;
    const uint16_t tableId = table->tableId;
    // Every bit of the mask has to be set; a partial match takes the branch that closes the table
    // without deleting it.
    const bool temporary = (table->tableFlags & kTableTemporary) == kTableTemporary;
    if (table->fields) {
        for (uint16_t i = 0; i < table->fieldCount; ++i) FldFreeContents(&table->fields[i]);
        dfreeGFixed(table->fields);
    }
    if (TableIsOpen(table)) {
        // A temporary table the document owns goes with it.
        TblBeforeClose(table->engineTable);
        if (temporary) XDeleteTable(table->engineTable);
        else XCloseTable(table->engineTable);
    }
    dfreeGFixed(table->temporaryBlock);
    DocHeapFree(table->queryText);
    AsstQueryItemFree(table->queryItem);
    DocHeapFree(table->storedText);
    dfreeGFixed(table->currentRecord);
    dfreeGFixed(table->lastRecordImage);
    dfreeGFixed(table->defaultValues);
    dfreeGFixed(table->calculationOrder);
    dfreeGFixed(table->idArrays[0]);
    dfreeGFixed(table->idArrays[1]);
    if (table->tableExpression) exprDelS(table->tableExpression);
    if (table->defaultSort) exprDelS(table->defaultSort);
    if (table->sortKeys) exprDelS(table->sortKeys);
    if (table->expressionHolder) {
        // The holder is a heap block that contains the list pointer, so the list is read and
        // released before the block is.
        auto* list = *static_cast<ExpressionList**>(table->expressionHolder);
        if (list) exprDelS(list);
        DocHeapFree(table->expressionHolder);
    }
    // Only the contents are freed; the record stays allocated, with everything but its id set to
    // zero.
    std::memset(table, 0, sizeof *table);
    table->tableId = tableId;
}

}  // namespace schema
