// Table operations beside open and close: comparing, deleting, properties,
// the field list, the form of a view's row and the field-name rules.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "design_list.h"
#include "view_tables.h"
#include "vorlo_driver.h"
#include "vorlo_records.h"
#include "vorlo_slots.h"
#include "vorlo_utilities.h"

using namespace lqvorlo;

namespace {

// Numbers that GetTableProperty answers. Of these, just property 10 is stored as a bit in the
// table's flags and can be set; 4 follows from the design's class, while 12 and 13 give a constant
// 1.
constexpr SlotWord kPropertyIsView = 4;
constexpr SlotWord kPropertyFlag10 = 10;
constexpr SlotWord kPropertyYes12 = 12;
constexpr SlotWord kPropertyYes13 = 13;
// DeleteTable's result when other opens of the table remain: one open is given back and the design
// stays in the database.
constexpr int kStillOpen = -5000;
// Bounds the form name twice in GetRowForm, as the client's raw bytes and again as converted text.
constexpr size_t kRowFormRoom = 260;
constexpr size_t kRenameRoom = 520;

}  // namespace

// Either match is enough: connection and name, or design id and handle. Names compare by exact
// case, so "Contact" and "contact" count as different tables unless the design matches. A null
// argument gives 0, even when both are null.
VLMR_EXPORT int IsSameTable(const VorloTable* a, const VorloTable* b) {
    if (!a || !b) return 0;
    const bool sameName = a->connection == b->connection && std::strcmp(a->head.tableName, b->head.tableName) == 0;
    const bool sameDesign = a->designId == b->designId && a->designHandle == b->designHandle;
    return sameName || sameDesign ? 1 : 0;
}

VLMR_EXPORT int GetTableProperty(const VorloTable* t, SlotWord property, SlotWord* value) {
    if (!t || !value) return kErrBadArgument;
    switch (property) {
    case kPropertyIsView:
        *value = t->designClass == vorlo::kClassView ? 1 : 0;
        return kOk;
    case kPropertyFlag10:
        *value = (t->flags & kTableProperty10) ? 1 : 0;
        return kOk;
    case kPropertyYes12:
    case kPropertyYes13:
        *value = 1;
        return kOk;
    default:
        return kErrNotSupported;
    }
}

// Any nonzero value sets the bit, and GetTableProperty then reports it as 1. A null table or any
// other property number gives 1 and changes nothing.
VLMR_EXPORT int SetTableProperty(VorloTable* t, SlotWord property, SlotWord value) {
    if (!t || property != kPropertyFlag10) return 1;
    if (value)
        t->flags |= kTableProperty10;
    else
        t->flags &= static_cast<uint16_t>(~kTableProperty10);
    return kOk;
}

// The caller receives the table's own array, not a copy, and must not free it. AlterTable frees
// and replaces that array, so a pointer taken earlier is stale afterwards.
VLMR_EXPORT int FieldList(const VorloTable* t, uint32_t* count, FieldDescriptor** fields) {
    if (!t) return kErrBadArgument;
    if (count) *count = t->head.fieldCount;
    if (fields) *fields = t->head.fields;
    return kOk;
}

// Each call gives back one open; the design document is deleted on the last one. With openCount 3,
// two calls return kStillOpen and the third closes the table, deletes the design and rebuilds the
// connection's design list.
VLMR_EXPORT int DeleteTable(VorloTable* t) {
    if (!t) return kErrBadArgument;
    VorloConnection* c = t->connection;
    // Connection and design id are copied out first because the table must not be read after
    // CloseTable.
    const uint32_t design = t->designId;
    if (t->openCount > 1) {
        --t->openCount;
        return kStillOpen;
    }
    CloseTable(t);
    if (const vorlo::Status s = ClientEntry<vorlo::DocDeleteFn>(vorlo::kSlotDocDelete)(c->database, design, 0))
        return MapClientStatus(s, 0);
    return RebuildDesignList(*c, 0);
}

namespace {

// The view's form formula as a started compute, looked up once: 0 with
// `compute` 0xFFFFFFFF when the view has none.
int FormFormulaCompute(VorloTable& t, uint32_t& compute) {
    // The field has three states: 0 is not looked up yet, 0xFFFFFFFF is known to have no formula,
    // and anything else is the started compute. Errors leave it at 0, so the next call tries
    // again.
    if (!t.formFormulaCompute) {
        uint32_t item = 0, length = 0;
        uint16_t type = 0;
        vorlo::Handle value = 0;
        const vorlo::Status s = ClientEntry<vorlo::ItemFindFn>(vorlo::kSlotItemFind)(t.designHandle, "$FormFormula", 12,
                                                                                     &item, &type, &value, &length);
        // The status is compared without its top two bits. An absent item, an item of another type
        // and one too short for its type word all count as having no formula, and that answer is
        // remembered too.
        if ((s & 0x3FFF) == vorlo::kStatusItemNotFound || (!s && (type != vorlo::kTypeFormula || length < 2))) {
            t.formFormulaCompute = 0xFFFFFFFFu;
        } else if (s) {
            return MapClientStatus(s, 0);
        } else {
            const auto* bytes = static_cast<const char*>(ClientEntry<vorlo::MemLockFn>(vorlo::kSlotMemLock)(value));
            vorlo::Handle started = 0;
            // The item's value begins with a two-byte type word, so the formula starts at offset
            // 2: a 50-byte value passes 48 bytes. The length argument has 16 bits, hence the cap.
            const vorlo::Status startStatus = ClientEntry<vorlo::ComputeStartFn>(vorlo::kSlotComputeStart)(
                0, bytes + 2, static_cast<uint16_t>(std::min<uint32_t>(length - 2, 0xFFFF)), &started);
            // Unlocked before the start status is looked at, so that success and failure both
            // release the lock.
            ClientEntry<vorlo::MemUnlockFn>(vorlo::kSlotMemUnlock)(value);
            if (startStatus) return MapClientStatus(startStatus, 0);
            t.formFormulaCompute = started;
        }
    }
    compute = t.formFormulaCompute;
    return kOk;
}

// The form name a form formula gives for the document (empty when it gives no text).
int FormFromFormula(uint32_t compute, vorlo::Handle document, std::string& name) {
    vorlo::Handle result = 0;
    uint32_t length = 0;
    uint16_t selected = 0;
    if (const vorlo::Status s = ClientEntry<vorlo::ComputeEvaluateFn>(vorlo::kSlotComputeEvaluate)(
            compute, document, nullptr, nullptr, &selected, nullptr, &result, &length))
        return MapClientStatus(s, 0);
    const auto* p = static_cast<const uint8_t*>(ClientEntry<vorlo::MemLockFn>(vorlo::kSlotMemLock)(result));
    std::string raw;
    // A result shorter than its type word gets type 0, which matches neither branch below and
    // leaves the name empty.
    const uint16_t type = length >= 2 ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : 0;
    if (type == vorlo::kTypeText) {
        raw.assign(reinterpret_cast<const char*>(p + 2), length - 2);
    } else if (type == vorlo::kTypeTextList && length >= 6) {
        // The first entry: u16 count, the lengths, then the texts.
        const uint32_t count = p[2] | (p[3] << 8), first = p[4] | (p[5] << 8);
        // Type word, count word and one length word per entry come before the texts. With two
        // entries the first text starts at 2 + 2 + 4 = 8.
        const uint32_t at = 2 + 2 + 2 * count;
        // The start is checked against the length before the subtraction, which is unsigned and
        // would otherwise wrap to a huge remainder.
        if (count > 0 && at <= length && first <= length - at) raw.assign(reinterpret_cast<const char*>(p + at), first);
    }
    ClientEntry<vorlo::MemUnlockFn>(vorlo::kSlotMemUnlock)(result);
    ClientEntry<vorlo::MemFreeFn>(vorlo::kSlotMemFree)(result);
    if (raw.size() > kRowFormRoom) raw.resize(kRowFormRoom);
    if (!raw.empty() && !FromClientText(raw, name, kRowFormRoom)) name.clear();
    return kOk;
}

}  // namespace

// No buffer size is passed, so the caller's buffer must hold the longest possible name and its end
// byte. A form table answers with its own name and needs no id; a view opens the row's document to
// find out. On an error the buffer is left as it was.
VLMR_EXPORT int GetRowForm(VorloTable* t, const uint32_t* id, char* form) {
    if (!t || !form) return kErrBadArgument;
    if (t->designClass == vorlo::kClassForm) {
        std::strcpy(form, t->head.tableName);
        return kOk;
    }
    if (t->designClass != vorlo::kClassView || !id) return kErrNotSupported;
    vorlo::Handle document = 0;
    if (const vorlo::Status s =
            ClientEntry<vorlo::DocOpenFn>(vorlo::kSlotDocOpen)(t->connection->database, *id, 0, &document))
        return MapClientStatus(s, 0);
    // The connection's default form stands unless a better name is found below.
    std::string answer = t->connection->defaultFormName;
    uint32_t compute = 0;
    int r = FormFormulaCompute(*t, compute);
    std::string name;
    if (r == kOk && compute != 0xFFFFFFFFu) {
        // The view's form formula names the form.
        r = FormFromFormula(compute, document, name);
        // A name from the formula is taken without looking it up in the design list, whereas the
        // document's own "Form" item counts only when a design of that name exists.
        if (r == kOk && !name.empty()) answer = name;
    } else if (r == kOk) {
        char raw[kRowFormRoom + 1] = {};
        const uint16_t n =
            ClientEntry<vorlo::ItemGetTextFn>(vorlo::kSlotItemGetText)(document, "Form", 4, raw, sizeof raw);
        if (n > 0 && FromClientText(std::string_view(raw, n), name, kRowFormRoom) &&
            DesignNumberByName(t->connection->designList, name) >= 0)
            answer = name;
    }
    // Closed before the result is examined, so a failed formula does not leave the document open.
    ClientEntry<vorlo::DocCloseFn>(vorlo::kSlotDocClose)(document);
    if (r != kOk) return r;
    std::strcpy(form, answer.c_str());
    return kOk;
}

VLMR_EXPORT int RenameTable(VorloTable* t, const char* name) {
    if (!t || !name || !*name || !t->connection || !t->designHandle) return kErrBadArgument;
    VorloConnection& c = *t->connection;
    // Two designs of one name could no longer be told apart.
    const int taken = DesignNumberByName(c.designList, name);
    // Finding the table's own design under that name is no conflict, so renaming a table to its
    // present name passes.
    if (taken >= 0 && DesignEntryAt(c.designList, static_cast<size_t>(taken))->id != t->designId)
        return kErrNameTaken;
    std::string converted;
    if (!ToClientText(name, converted, kRenameRoom) || converted.size() >= sizeof t->head.tableName)
        return kErrBadArgument;
    // The new title is written to a duplicate. If setting or saving it fails, the duplicate is
    // closed and the table keeps its old handle and name.
    vorlo::Handle copy = 0;
    if (const vorlo::Status s = ClientEntry<vorlo::DocDuplicateFn>(vorlo::kSlotDocDuplicate)(t->designHandle, &copy))
        return s;
    vorlo::Status s = ClientEntry<vorlo::ItemSetTextFn>(vorlo::kSlotItemSetText)(
        copy, "$TITLE", 6, converted.data(), static_cast<uint16_t>(converted.size()));
    if (!s) s = ClientEntry<vorlo::DocSaveFn>(vorlo::kSlotDocSave)(copy, 0);
    if (s) {
        ClientEntry<vorlo::DocCloseFn>(vorlo::kSlotDocClose)(copy);
        return MapClientStatus(s, 0);
    }
    // The old handle is given up only after the save has succeeded; from here on the table owns
    // the duplicate.
    ClientEntry<vorlo::DocCloseFn>(vorlo::kSlotDocClose)(t->designHandle);
    t->designHandle = copy;
    CopyWithEnd(t->head.tableName, name, std::strlen(name));
    return RebuildDesignList(c, 0);
}

// Gives 1 for equal and 0 for different, the reverse of strcasecmp's zero for equal. Null names
// equal nothing.
VLMR_EXPORT int CmpFldNm(SlotWord, SlotWord, const char* a, const char* b) {
    return a && b && strcasecmp(a, b) == 0 ? 1 : 0;
}

VLMR_EXPORT int FldNmConvert(SlotWord, SlotWord, char* name) {
    if (!name) return kErrBadArgument;
    // The name becomes a formula text, so a quote in it cannot end it early.
    // The caller's buffer is known to hold the name and three bytes more: a
    // name whose escapes need more is left as it is.
    const size_t room = std::strlen(name) + 3;
    // Quoting goes through a scratch buffer because source and target are the same memory. For
    // "Name" the room is 7: four letters, two quotes and the end byte.
    std::string quoted(room, '\0');
    if (!QuoteForFormula(quoted.data(), name, room)) return kErrNotSupported;
    std::memcpy(name, quoted.c_str(), std::strlen(quoted.c_str()) + 1);
    return kOk;
}

namespace {

// Kind 9: the type's own code for the main program (3006 local, 3000 server and desktop).
bool KindNine(SlotWord type, int32_t& answer) {
    if (type == 17)
        answer = 3006;
    else if (type == 18 || type == 19)
        answer = 3000;
    else
        return false;
    return true;
}

// Kind 10 from the record's kind word and text.
int KindTen(SlotWord type, const SlotWord* record, int32_t* value) {
    if (!record) return kErrNotSupported;
    const SlotWord kind = record[0];
    // The second word carries the address of a text. It is read before the kind is known, so the
    // record must have two words even for kinds that use no text.
    const auto* text = reinterpret_cast<const char*>(record[1]);
    if (type == 18) {
        if (kind == 1)
            *value = 3004;
        else if (kind == 2)
            *value = 3003;
        else if (!text)
            return kErrNotSupported;
        else {
            // The length test keeps a lone "[" or "]" from serving as both brackets. "[Sales]"
            // gives 3002 and "Sales" gives 3000.
            const size_t n = std::strlen(text);
            *value = n >= 2 && text[0] == '[' && text[n - 1] == ']' ? 3002 : 3000;
        }
    } else if (type == 19) {
        // For type 19 with another kind, and for types other than 18 and 19, the result is kOk and
        // the caller's value stays as it was.
        if (kind == 1)
            *value = 3004;
        else if (kind == 2)
            *value = 3000;
        else if (kind == 3)
            return kErrNotSupported;
    }
    return kOk;
}

}  // namespace

// Answers depend on the type and, for kinds 10 and 13, on the record; no table or connection is
// involved.
VLMR_EXPORT int GetPKProperty(SlotWord type, SlotWord kind, const SlotWord* record, int32_t* value) {
    if (!value) return kErrBadArgument;
    int32_t nine = 0;
    switch (kind) {
    case 3:
        *value = 8;
        return kOk;
    case 5:
    case 11:
    case 12:
    case 17:
    case 20:
    case 22:
    case 24:
        *value = 1;
        return kOk;
    case 9:
        if (!KindNine(type, nine)) return kErrNotSupported;
        *value = nine;
        return kOk;
    case 10:
        return KindTen(type, record, value);
    // Asks whether the record's first word is the code kind 9 gives for the type: type 17 with
    // 3006 answers 1. A null record or a type without a code answers 0 rather than an error.
    case 13:
        *value = record && KindNine(type, nine) && static_cast<int32_t>(record[0]) == nine ? 1 : 0;
        return kOk;
    case 18:
        if (type != 18 && type != 19) return kErrNotSupported;
        *value = type == 18 ? 1 : 2;
        return kOk;
    case 19:
        *value = type == 17 ? 1 : 0;
        return kOk;
    case 21:
        *value = 0;
        return kOk;
    case 28:
        *value = type == 19 ? 1 : 0;
        return kOk;
    default:
        return kErrNotSupported;
    }
}
