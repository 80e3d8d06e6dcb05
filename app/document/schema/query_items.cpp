/*
 * Stores, loads, measures, copies and updates the items a query is made of. An item is written as
 * a 16-bit kind word followed by its body; AsstQueryItemRead reads the kind, has AsstMakeItem
 * create the matching object and lets its Read take the body. Items inside other items carry their
 * own kind word, which ReadNested checks. WriteBody, BodySize and Read of a class describe one
 * layout and must change together. Status 0 means success, and the first other status ends the
 * work and is passed up. Notify serves the document's field changes: it remaps field ids or drops
 * those no longer usable.
 */
#include "query_items.h"

#include <new>

#include "doc_file.h"
#include "document_records.h"
#include "expr_types.h"
#include "neighbours.h"
#include "schema.h"

namespace {

// ---- Stored pieces ---------------------------------------------------------------------

uint32_t TextSize(const std::string& text) { return 2 + static_cast<uint32_t>(text.size()); }

// A counted text with every byte it holds (NULs included); longer than a
// u16 count can say is refused rather than cut.
int WriteText(const std::string& text) {
    if (text.size() > 0xFFFF) return kDocWriteError;
    int s = DocWriteU16(static_cast<uint16_t>(text.size()));
    // An empty text is stored as its count alone, 2 bytes; abc takes 5. TextSize counts the same
    // way.
    if (s == 0 && !text.empty()) s = DocWriteBytes(text.data(), static_cast<uint32_t>(text.size()));
    return s;
}

// The whole counted text; the record must hold it.
int ReadText(std::string* text) {
    uint16_t n = 0;
    if (int s = DocReadU16(&n)) return s;
    // The count is compared with what is left of the record before the string is sized. The
    // negative case is tested first, because the cast would turn it into a huge number.
    const int32_t left = DocContext().remaining;
    if (left < 0 || n > static_cast<uint32_t>(left)) return kDocReadError;
    text->assign(n, '\0');
    return n ? DocReadAll(text->data(), n) : kDocOk;
}

// Refuses a list of more than 65535 entries, whose count would wrap in 16 bits and no longer match
// the entries that follow.
int WriteCount(size_t n) { return n > 0xFFFF ? kDocWriteError : DocWriteU16(static_cast<uint16_t>(n)); }

// Leaves out the 2-byte count in front of the pairs, which the callers include in their fixed
// part. A pair of 10 and an empty text takes 4 + 2 = 6 bytes.
uint32_t PairsSize(const std::vector<AsstValuePair>& values) {
    uint32_t size = 0;
    for (const AsstValuePair& v : values) size += TextSize(v.first) + TextSize(v.second);
    return size;
}

// Both halves of a pair are written even when one is empty, as ReadPairs expects two texts per
// pair.
int WritePairs(const std::vector<AsstValuePair>& values) {
    int s = WriteCount(values.size());
    for (size_t i = 0; s == 0 && i < values.size(); ++i) {
        s = WriteText(values[i].first);
        if (s == 0) s = WriteText(values[i].second);
    }
    return s;
}

int ReadPairs(std::vector<AsstValuePair>* values) {
    uint16_t count = 0;
    if (int s = DocReadU16(&count)) return s;
    values->clear();
    // The list grows pair by pair, so a count larger than the record holds ends at the first read
    // that fails. The pairs read before that stay in the list.
    for (uint16_t i = 0; i < count; ++i) {
        AsstValuePair pair;
        int s = ReadText(&pair.first);
        if (s == 0) s = ReadText(&pair.second);
        if (s) return s;
        values->push_back(std::move(pair));
    }
    return kDocOk;
}

// A field id names a gone field, or one of the listed value types.
bool FieldGoneOrOfType(DocumentRecord* doc, uint32_t fieldId, bool memoToo) {
    // kNoFieldId counts as gone even without a document. For other ids a null document answers
    // false, so nothing is dropped when the field cannot be looked up.
    if (fieldId == kNoFieldId) return true;
    if (!doc) return false;
    const FieldRecord* field = schema::FldGetById(doc, fieldId);
    if (!field) return true;
    const uint32_t type = field->dataType & 0xFFFF;
    // Pictures match for each caller; memo fields match only where memoToo asks for it, which the
    // field set and the ranking do and the field condition does not.
    return type == kValuePicture || (memoToo && type == kValueMemo);
}

// Goes through the record functions of the neighbour table, which must be in place before an item
// is notified with kItemRemapFields.
uint32_t Remap(DocumentRecord* doc, uint32_t fieldId) { return app::Neighbour().records->FldRemapId(doc, fieldId); }

// A nested item of a known kind with its own kind word.
int ReadNested(AsstQueryItem* item) {
    // The owner knows which kind belongs at this place, so a different kind word is a read error
    // rather than a reason to create another type.
    uint16_t kind = 0;
    if (int s = DocReadU16(&kind)) return s;
    return kind == item->GetKind() ? item->Read() : kDocReadError;
}

template <class T>
std::unique_ptr<AsstQueryItem> CopyOf(const T& item) {
    // nothrow covers the item's own block and gives null. Copying the strings and vectors inside
    // can still throw bad_alloc, which AsstQueryItemClone catches.
    return std::unique_ptr<AsstQueryItem>(new (std::nothrow) T(item));
}

}  // namespace

int AsstQueryItem::Write() const {
    // The kind goes first because a reader has to know it before it can create the object that
    // reads the body.
    const int s = DocWriteU16(kind_);
    return s ? s : WriteBody();
}

// ---- Kind 14 ---------------------------------------------------------------------------

std::unique_ptr<AsstQueryItem> AsstFieldConditionItem::Clone() const { return CopyOf(*this); }

// In the validity check 0 tells the owner to drop this condition, which AsstConditionListItem
// does. A condition on a memo field stays, one on a picture or a gone field goes. Other modes
// answer 1.
int AsstFieldConditionItem::Notify(DocumentRecord* doc, int mode) {
    if (mode == kItemRemapFields) fieldId = Remap(doc, fieldId);
    if (mode == kItemCheckValid) return FieldGoneOrOfType(doc, fieldId, false) ? 0 : 1;
    return 1;
}

int AsstFieldConditionItem::WriteBody() const {
    int s = DocWriteU16(connective);
    if (s == 0) s = DocWriteU32(fieldId);
    if (s == 0) s = DocWriteU16(op);
    return s ? s : WritePairs(values);
}

// 10 is connective 2, field id 4, op 2 and the pair count 2.
uint32_t AsstFieldConditionItem::BodySize() const { return 10 + PairsSize(values); }

int AsstFieldConditionItem::Read() {
    int s = DocReadU16(&connective);
    if (s == 0) s = DocReadU32(&fieldId);
    if (s == 0) s = DocReadU16(&op);
    return s ? s : ReadPairs(&values);
}

// ---- Kind 15 ---------------------------------------------------------------------------

std::unique_ptr<AsstQueryItem> AsstNamedConditionItem::Clone() const { return CopyOf(*this); }

// Like the field condition, but table and field are stored as texts instead of an id.
int AsstNamedConditionItem::WriteBody() const {
    int s = DocWriteU16(connective);
    if (s == 0) s = WriteText(table);
    if (s == 0) s = WriteText(field);
    if (s == 0) s = DocWriteU16(op);
    return s ? s : WritePairs(values);
}

// 6 is connective, op and pair count, 2 bytes each; the two texts bring their own counts.
uint32_t AsstNamedConditionItem::BodySize() const { return 6 + TextSize(table) + TextSize(field) + PairsSize(values); }

int AsstNamedConditionItem::Read() {
    int s = DocReadU16(&connective);
    if (s == 0) s = ReadText(&table);
    if (s == 0) s = ReadText(&field);
    if (s == 0) s = DocReadU16(&op);
    return s ? s : ReadPairs(&values);
}

// ---- Kind 0 ----------------------------------------------------------------------------

AsstConditionListItem::AsstConditionListItem(const AsstConditionListItem& other) : AsstQueryItem(other) {
    // The list owns its conditions through unique_ptr, so a copy needs a new object for each. The
    // pointers are dereferenced unchecked: this list must not hold a null entry.
    for (const auto& c : other.conditions) conditions.push_back(std::make_unique<AsstFieldConditionItem>(*c));
}

std::unique_ptr<AsstQueryItem> AsstConditionListItem::Clone() const {
    // make_unique and the deep copy of the conditions can both throw; either way the caller gets
    // null.
    try {
        return std::make_unique<AsstConditionListItem>(*this);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int AsstConditionListItem::Notify(DocumentRecord* doc, int mode) {
    if (mode == kItemRemapFields) {
        // A condition that answers 0 does not stop the walk, since the remaining ones must have
        // their field ids remapped too.
        int all = 1;
        for (auto& c : conditions)
            if (!c->Notify(doc, mode)) all = 0;
        return all;
    }
    if (mode == kItemCheckValid) {
        // Drops the conditions that are no longer valid. A list left empty, or empty from the
        // start, answers 0 so that its owner can drop it in turn.
        std::erase_if(conditions, [&](auto& c) { return c->Notify(doc, mode) == 0; });
        return conditions.empty() ? 0 : 1;
    }
    return 1;
}

int AsstConditionListItem::WriteBody() const {
    int s = WriteCount(conditions.size());
    // Uses Write, not WriteBody, so each condition is preceded by the kind word that ReadNested
    // checks. BodySize adds StoredSize for the same reason.
    for (size_t i = 0; s == 0 && i < conditions.size(); ++i) s = conditions[i]->Write();
    return s;
}

uint32_t AsstConditionListItem::BodySize() const {
    uint32_t size = 2;
    for (const auto& c : conditions) size += c->StoredSize();
    return size;
}

int AsstConditionListItem::Read() {
    uint16_t count = 0;
    if (int s = DocReadU16(&count)) return s;
    conditions.clear();
    for (uint16_t i = 0; i < count; ++i) {
        // The condition joins the list before it is read. If the read fails, the list ends with a
        // half-filled one, and AsstQueryItemRead discards the whole item.
        conditions.push_back(std::make_unique<AsstFieldConditionItem>());
        if (int s = ReadNested(conditions.back().get())) return s;
    }
    return kDocOk;
}

// ---- Kinds 1 and 2 ---------------------------------------------------------------------

std::unique_ptr<AsstQueryItem> AsstFieldSetItem::Clone() const { return CopyOf(*this); }

// Drops gone, picture and memo fields in the validity check but answers 1 even when no id is left,
// unlike the condition list.
int AsstFieldSetItem::Notify(DocumentRecord* doc, int mode) {
    if (mode == kItemRemapFields)
        for (uint32_t& id : fieldIds) id = Remap(doc, id);
    if (mode == kItemCheckValid)
        std::erase_if(fieldIds, [&](uint32_t id) { return FieldGoneOrOfType(doc, id, true); });
    return 1;
}

int AsstFieldSetItem::WriteBody() const {
    int s = WriteCount(fieldIds.size());
    for (size_t i = 0; s == 0 && i < fieldIds.size(); ++i) s = DocWriteU32(fieldIds[i]);
    // Two kinds share this class, and only kItemFieldSetOption stores the option. BodySize and
    // Read make the same test; if one of them differed, what follows would be read from the wrong
    // place.
    if (s == 0 && GetKind() == kItemFieldSetOption) s = DocWriteU16(option);
    return s;
}

uint32_t AsstFieldSetItem::BodySize() const {
    // Three ids with an option take 2 + 12 + 2 = 16 bytes; without it, 14.
    return 2 + 4 * static_cast<uint32_t>(fieldIds.size()) + (GetKind() == kItemFieldSetOption ? 2 : 0);
}

int AsstFieldSetItem::Read() {
    uint16_t count = 0;
    if (int s = DocReadU16(&count)) return s;
    fieldIds.clear();
    for (uint16_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        if (int s = DocReadU32(&id)) return s;
        fieldIds.push_back(id);
    }
    return GetKind() == kItemFieldSetOption ? DocReadU16(&option) : kDocOk;
}

// ---- Kind 3 ----------------------------------------------------------------------------

std::unique_ptr<AsstQueryItem> AsstRankingItem::Clone() const { return CopyOf(*this); }

int AsstRankingItem::Notify(DocumentRecord* doc, int mode) {
    if (mode == kItemRemapFields) fieldId = Remap(doc, fieldId);
    // kNoFieldId is a valid state here, meaning no field is chosen, and must be tested apart
    // because FieldGoneOrOfType counts it as gone. A field that became unusable is cleared and
    // reported once with 0; a second check then answers 1.
    if (mode == kItemCheckValid && fieldId != kNoFieldId && FieldGoneOrOfType(doc, fieldId, true)) {
        fieldId = kNoFieldId;
        return 0;
    }
    return 1;
}

int AsstRankingItem::WriteBody() const {
    int s = DocWriteU16(choice);
    if (s == 0) s = DocWriteU32(amount);
    if (s == 0) s = DocWriteU32(fieldId);
    // Written back as it was read, so the value survives loading and saving.
    if (s == 0) s = DocWriteU16(reserved);
    return s;
}

// choice 2, amount 4, field id 4 and reserved 2.
uint32_t AsstRankingItem::BodySize() const { return 12; }

int AsstRankingItem::Read() {
    int s = DocReadU16(&choice);
    if (s == 0) s = DocReadU32(&amount);
    if (s == 0) s = DocReadU32(&fieldId);
    if (s == 0) s = DocReadU16(&reserved);
    return s;
}

// ---- Kinds 4 and 5 ---------------------------------------------------------------------

std::unique_ptr<AsstQueryItem> AsstFormulaItem::Clone() const { return CopyOf(*this); }

// The block is stored as it is in memory and already begins with its own code length, so no count
// is put before it. An empty block becomes a single zero length.
int AsstFormulaItem::WriteBody() const {
    if (block.empty()) return DocWriteU16(0);
    return DocWriteBytes(block.data(), static_cast<uint32_t>(block.size()));
}

uint32_t AsstFormulaItem::BodySize() const { return block.empty() ? 2 : static_cast<uint32_t>(block.size()); }

int AsstFormulaItem::Read() {
    uint16_t codeLength = 0;
    block.clear();
    if (int s = DocReadU16(&codeLength)) return s;
    // A zero length stands alone, without the four bytes that otherwise stand between length and
    // code.
    if (codeLength == 0) return kDocOk;
    const int32_t left = DocContext().remaining;
    // The sum is made in 32 bits, so a length of 65535 plus 4 does not wrap and slip past the
    // check.
    if (left < 0 || uint32_t{codeLength} + 4 > static_cast<uint32_t>(left)) return kDocReadError;
    // Rebuilds the block with its length in front, low byte first, since those two bytes were
    // already taken from the record. A code length of 10 gives 16 bytes: 2 for the length, then 14
    // read in one go.
    block.resize(2 + 4 + codeLength);
    block[0] = static_cast<uint8_t>(codeLength);
    block[1] = static_cast<uint8_t>(codeLength >> 8);
    return DocReadAll(block.data() + 2, 4u + codeLength);
}

// ---- Kind 6 ----------------------------------------------------------------------------

std::unique_ptr<AsstQueryItem> AsstSqlFindItem::Clone() const {
    try {
        return std::make_unique<AsstSqlFindItem>(*this);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The answer is that of the inner list: once its conditions are gone the whole item reports 0,
// whatever the text holds.
int AsstSqlFindItem::Notify(DocumentRecord* doc, int mode) { return conditions.Notify(doc, mode); }

int AsstSqlFindItem::WriteBody() const {
    const int s = conditions.Write();
    return s ? s : WriteText(text);
}

// StoredSize rather than BodySize, because the inner list is written with its kind word.
uint32_t AsstSqlFindItem::BodySize() const { return conditions.StoredSize() + TextSize(text); }

int AsstSqlFindItem::Read() {
    const int s = ReadNested(&conditions);
    return s ? s : ReadText(&text);
}

// ---- Kind 8 ----------------------------------------------------------------------------

AsstSqlConditionListItem::AsstSqlConditionListItem(const AsstSqlConditionListItem& other) : AsstQueryItem(other) {
    // A null entry is copied as null, so the conditions after it keep their positions.
    for (const auto& c : other.conditions)
        conditions.push_back(c ? std::make_unique<AsstNamedConditionItem>(*c) : nullptr);
}

std::unique_ptr<AsstQueryItem> AsstSqlConditionListItem::Clone() const {
    try {
        return std::make_unique<AsstSqlConditionListItem>(*this);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int AsstSqlConditionListItem::WriteBody() const {
    int s = WriteCount(conditions.size());
    for (size_t i = 0; s == 0 && i < conditions.size(); ++i) {
        // A presence byte comes before each place: 0 for an empty one with nothing after it, 1
        // before a stored condition. An empty place thus adds a single byte to BodySize.
        s = DocWriteU8(conditions[i] ? 1 : 0);
        if (s == 0 && conditions[i]) s = conditions[i]->Write();
    }
    return s;
}

uint32_t AsstSqlConditionListItem::BodySize() const {
    uint32_t size = 2;
    for (const auto& c : conditions) size += 1 + (c ? c->StoredSize() : 0);
    return size;
}

int AsstSqlConditionListItem::Read() {
    uint16_t count = 0;
    if (int s = DocReadU16(&count)) return s;
    conditions.clear();
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t present = 0;
        if (int s = DocReadU8(&present)) return s;
        // WriteBody stores 0 or 1 here, so another value means the record does not have this
        // layout.
        if (present > 1) return kDocReadError;
        if (!present) {
            conditions.push_back(nullptr);
            continue;
        }
        conditions.push_back(std::make_unique<AsstNamedConditionItem>());
        if (int s = ReadNested(conditions.back().get())) return s;
    }
    return kDocOk;
}

// ---- Kinds 9 to 12: lists of rows ------------------------------------------------------

std::unique_ptr<AsstQueryItem> AsstJoinListItem::Clone() const { return CopyOf(*this); }

// The texts go out in the order left table, left field, right table, right field, then the option;
// Read must take them in the same order, as nothing in the record labels them.
int AsstJoinListItem::WriteBody() const {
    int s = WriteCount(rows.size());
    for (size_t i = 0; s == 0 && i < rows.size(); ++i) {
        const AsstJoinRow& r = rows[i];
        s = WriteText(r.leftTable);
        if (s == 0) s = WriteText(r.leftField);
        if (s == 0) s = WriteText(r.rightTable);
        if (s == 0) s = WriteText(r.rightField);
        if (s == 0) s = DocWriteU16(r.option);
    }
    return s;
}

// A row of A, x, B and y takes four times 3 bytes plus 2 for the option, 14 in all; with the row
// count the body is 16.
uint32_t AsstJoinListItem::BodySize() const {
    uint32_t size = 2;
    for (const AsstJoinRow& r : rows)
        size += TextSize(r.leftTable) + TextSize(r.leftField) + TextSize(r.rightTable) + TextSize(r.rightField) + 2;
    return size;
}

int AsstJoinListItem::Read() {
    uint16_t count = 0;
    if (int s = DocReadU16(&count)) return s;
    rows.clear();
    for (uint16_t i = 0; i < count; ++i) {
        AsstJoinRow r;
        int s = ReadText(&r.leftTable);
        if (s == 0) s = ReadText(&r.leftField);
        if (s == 0) s = ReadText(&r.rightTable);
        if (s == 0) s = ReadText(&r.rightField);
        if (s == 0) s = DocReadU16(&r.option);
        // A row joins the list only when it was read whole, so a failure leaves complete rows.
        if (s) return s;
        rows.push_back(std::move(r));
    }
    return kDocOk;
}

std::unique_ptr<AsstQueryItem> AsstFieldListItem::Clone() const { return CopyOf(*this); }

int AsstFieldListItem::WriteBody() const {
    int s = WriteCount(rows.size());
    for (size_t i = 0; s == 0 && i < rows.size(); ++i) {
        s = WriteText(rows[i].table);
        if (s == 0) s = WriteText(rows[i].field);
    }
    return s;
}

uint32_t AsstFieldListItem::BodySize() const {
    uint32_t size = 2;
    for (const AsstFieldRow& r : rows) size += TextSize(r.table) + TextSize(r.field);
    return size;
}

int AsstFieldListItem::Read() {
    uint16_t count = 0;
    if (int s = DocReadU16(&count)) return s;
    rows.clear();
    for (uint16_t i = 0; i < count; ++i) {
        AsstFieldRow r;
        int s = ReadText(&r.table);
        if (s == 0) s = ReadText(&r.field);
        if (s) return s;
        rows.push_back(std::move(r));
    }
    return kDocOk;
}

std::unique_ptr<AsstQueryItem> AsstTableListItem::Clone() const { return CopyOf(*this); }

int AsstTableListItem::WriteBody() const {
    int s = WriteCount(rows.size());
    for (size_t i = 0; s == 0 && i < rows.size(); ++i) {
        const AsstTableRow& r = rows[i];
        s = WriteText(r.location);
        if (s == 0) s = WriteText(r.displayName);
        if (s == 0) s = DocWriteU16(r.alias);
        if (s == 0) s = DocWriteU32(r.engineWords[0]);
        if (s == 0) s = DocWriteU32(r.engineWords[1]);
    }
    return s;
}

uint32_t AsstTableListItem::BodySize() const {
    uint32_t size = 2;
    // 10 is the 2-byte alias and the two 4-byte engine words.
    for (const AsstTableRow& r : rows) size += TextSize(r.location) + TextSize(r.displayName) + 10;
    return size;
}

int AsstTableListItem::Read() {
    uint16_t count = 0;
    if (int s = DocReadU16(&count)) return s;
    rows.clear();
    for (uint16_t i = 0; i < count; ++i) {
        AsstTableRow r;
        int s = ReadText(&r.location);
        if (s == 0) s = ReadText(&r.displayName);
        if (s == 0) s = DocReadU16(&r.alias);
        if (s == 0) s = DocReadU32(&r.engineWords[0]);
        if (s == 0) s = DocReadU32(&r.engineWords[1]);
        if (s) return s;
        rows.push_back(std::move(r));
    }
    return kDocOk;
}

std::unique_ptr<AsstQueryItem> AsstSortListItem::Clone() const { return CopyOf(*this); }

int AsstSortListItem::WriteBody() const {
    int s = WriteCount(rows.size());
    for (size_t i = 0; s == 0 && i < rows.size(); ++i) {
        s = WriteText(rows[i].table);
        if (s == 0) s = WriteText(rows[i].field);
        // The direction takes 4 bytes, not 2 as the join option does; BodySize adds 4 for it.
        if (s == 0) s = DocWriteU32(rows[i].descending);
    }
    return s;
}

uint32_t AsstSortListItem::BodySize() const {
    uint32_t size = 2;
    for (const AsstSortRow& r : rows) size += TextSize(r.table) + TextSize(r.field) + 4;
    return size;
}

int AsstSortListItem::Read() {
    uint16_t count = 0;
    if (int s = DocReadU16(&count)) return s;
    rows.clear();
    for (uint16_t i = 0; i < count; ++i) {
        AsstSortRow r;
        int s = ReadText(&r.table);
        if (s == 0) s = ReadText(&r.field);
        if (s == 0) s = DocReadU32(&r.descending);
        if (s) return s;
        rows.push_back(std::move(r));
    }
    return kDocOk;
}

// ---- Kind 16 ---------------------------------------------------------------------------

std::unique_ptr<AsstQueryItem> AsstSqlTextItem::Clone() const { return CopyOf(*this); }

// The edited mark, 4 bytes, comes before the text.
int AsstSqlTextItem::WriteBody() const {
    const int s = DocWriteU32(edited);
    return s ? s : WriteText(text);
}

uint32_t AsstSqlTextItem::BodySize() const { return 4 + TextSize(text); }

int AsstSqlTextItem::Read() {
    const int s = DocReadU32(&edited);
    return s ? s : ReadText(&text);
}

// ---- Kind 13 ---------------------------------------------------------------------------

std::unique_ptr<AsstQueryItem> AsstSqlQueryItem::Clone() const {
    try {
        return std::make_unique<AsstSqlQueryItem>(*this);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The six parts are written in a fixed order, empty ones too, each with its kind word. Read
// expects the same order, and a part out of place fails at the kind check in ReadNested.
int AsstSqlQueryItem::WriteBody() const {
    int s = tables.Write();
    if (s == 0) s = joins.Write();
    if (s == 0) s = conditions.Write();
    if (s == 0) s = fields.Write();
    if (s == 0) s = sorts.Write();
    if (s == 0) s = text.Write();
    return s;
}

// Has no fixed part of its own: the sum of the parts with their kind words is the whole body.
uint32_t AsstSqlQueryItem::BodySize() const {
    return tables.StoredSize() + joins.StoredSize() + conditions.StoredSize() + fields.StoredSize() +
           sorts.StoredSize() + text.StoredSize();
}

int AsstSqlQueryItem::Read() {
    int s = ReadNested(&tables);
    if (s == 0) s = ReadNested(&joins);
    if (s == 0) s = ReadNested(&conditions);
    if (s == 0) s = ReadNested(&fields);
    if (s == 0) s = ReadNested(&sorts);
    if (s == 0) s = ReadNested(&text);
    return s;
}

// ---- The framework ---------------------------------------------------------------------

std::unique_ptr<AsstQueryItem> AsstMakeItem(uint16_t kind) {
    // Classes that serve two kinds are given the code, because it decides how they store
    // themselves. Kinds 14 and 15 are created by the lists that hold them and are not accepted on
    // their own. make_unique throws when memory runs out, which AsstQueryItemRead turns into a
    // status.
    switch (kind) {
        case kItemConditionList: return std::make_unique<AsstConditionListItem>();
        case kItemFieldSetOption:
        case kItemFieldSet: return std::make_unique<AsstFieldSetItem>(kind);
        case kItemRanking: return std::make_unique<AsstRankingItem>();
        case kItemFormula:
        case kItemTreeFormula: return std::make_unique<AsstFormulaItem>(kind);
        case kItemSqlFind: return std::make_unique<AsstSqlFindItem>();
        case kItemSqlConditionList: return std::make_unique<AsstSqlConditionListItem>();
        case kItemJoinList: return std::make_unique<AsstJoinListItem>();
        case kItemFieldList: return std::make_unique<AsstFieldListItem>();
        case kItemTableList: return std::make_unique<AsstTableListItem>();
        case kItemSortList: return std::make_unique<AsstSortListItem>();
        case kItemSqlQuery: return std::make_unique<AsstSqlQueryItem>();
        case kItemSqlText: return std::make_unique<AsstSqlTextItem>();
        default: return nullptr;  // 7, 14, 15 and unknown codes
    }
}

// On success the caller owns *out and frees it with AsstQueryItemFree. On a failure *out stays
// null and the half-read item is destroyed by its unique_ptr.
int AsstQueryItemRead(AsstQueryItem** out) {
    if (!out) return kDocReadError;
    *out = nullptr;
    uint16_t kind = 0;
    if (int s = DocReadU16(&kind)) return s;
    std::unique_ptr<AsstQueryItem> item;
    try {
        item = AsstMakeItem(kind);
        if (!item) return kDocReadError;
        if (int s = item->Read()) return s;
    } catch (const std::bad_alloc&) {
        return kDocNoMemory;
    }
    *out = item.release();
    return kDocOk;
}

// A null item writes nothing and counts as success, matching its size of 0. A caller that stores
// one must record its absence itself, since AsstQueryItemRead expects a kind word.
int AsstQueryItemWrite(const AsstQueryItem* item) { return item ? item->Write() : kDocOk; }

uint32_t AsstQueryItemGetSize(const AsstQueryItem* item) { return item ? item->StoredSize() : 0; }

AsstQueryItem* AsstQueryItemClone(const AsstQueryItem* item) {
    if (!item) return nullptr;
    try {
        // The copy belongs to the caller. Null means that there was no item or no memory, whether
        // Clone returned null or threw.
        return item->Clone().release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Frees an item from AsstQueryItemRead or AsstQueryItemClone; a null pointer does nothing.
void AsstQueryItemFree(AsstQueryItem* item) { delete item; }
