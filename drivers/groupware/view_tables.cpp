/*
 * Opens a view or a form as a table, builds record images for it and closes it again. OpenTable
 * opens the design document and collects PendingField entries from view columns or form
 * definitions. FinishFields then packs these into two arrays that share one index, the engine's
 * descriptors and the driver's infos. The record builders walk those arrays through BuildRecord
 * and differ only in the reader they hand it. A form also has its document set filled and checked
 * before the open succeeds. Handles and blocks belong to the table once stored in it, so FreeTable
 * serves both a failed open and the last close.
 */
#include "view_tables.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "LQVR_ids.h"
#include "byte_order.h"
#include "design_list.h"
#include "document_sets.h"
#include "index_views.h"
#include "response_checks.h"
#include "item_values.h"
#include "memo_values.h"
#include "select_state.h"
#include "vorlo_driver.h"
#include "vorlo_settings.h"
#include "vorlo_slots.h"
#include "vorlo_utilities.h"

namespace lqvorlo {
namespace {

using namespace vorlo;

// The $ViewFormat item is read as a 10-byte header, then one 32-byte record per column, then the
// texts of all columns back to back.
constexpr size_t kFormatHeader = 10;
constexpr size_t kColumnRecord = 32;
// Tested against the word at offset 2 of a column record; a single one of these bits is enough to
// leave the column out of the table.
constexpr uint16_t kColumnPassedOver = 0x08 | 0x10 | 0x40;
// The kFlag values go into the engine's descriptor flags, while the kFieldInfo values below go
// into the driver's own info flags; the two sets of bits must not be mixed.
constexpr uint32_t kFlagReadOnly = 0x01;
constexpr uint32_t kFlagViewColumn = 0x10000;
constexpr uint32_t kFlagComposite = 0x20000;
constexpr uint32_t kFlagList = 0x80000;
constexpr uint32_t kFieldInfoViewColumn = 0x20;
// Contains the 0x20 bit of kFieldInfoViewColumn, so a test for that bit also matches the key
// field.
constexpr uint32_t kFieldInfoKey = 0xA0;

// A field while the list is still being collected. Strings are owned here; FinishFields copies
// them into blocks that live as long as the table.
struct PendingField {
    FieldDescriptor descriptor{};
    uint16_t itemType = 0;
    uint32_t infoFlags = 0;
    std::string item;
    std::string formula;
    std::string translation;
    std::string validation;
    uint32_t formId = 0;  // the form whose documents carry the field; 0 any
};

// Text that does not convert becomes an empty string, so callers get no separate error. The
// converted text is limited by the 511 passed here.
std::string FromClient(const std::string& text) {
    std::string out;
    return FromClientText(text, out, 511) ? out : std::string();
}

// Takes the name by value because spaces are turned into underscores in place; at most 32
// characters are kept.
void SetName(FieldDescriptor& d, std::string name) {
    for (char& ch : name)
        if (ch == ' ') ch = '_';
    CopyWithEnd(d.name, name.data(), std::min<size_t>(name.size(), 32));
}

// Fills the descriptor's type, width and flags for an item type; false for
// an item type without a field. `timeNeeded` asks for a time half.
bool MapItemType(const VorloTable& t, FieldDescriptor& d, uint16_t itemType, uint8_t selector, bool& timeNeeded) {
    // The name must be set before this call, since the number case reads and may shorten it. Flags
    // are reset here, so callers add their own bits afterwards.
    timeNeeded = false;
    d.decimals = 0;
    d.flags = 0;
    switch (itemType) {
    case kTypeComposite:
        d.valueType = (t.flags & kTableCompositeAsPicture) ? kFieldPicture : kFieldMemo;
        d.declaredLength = 0;
        d.flags = kFlagComposite | ((t.flags & kTableCompositeAsPicture) ? 0x1B : 0x05);
        return true;
    case kTypeNumber:
    case kTypeNumberList: {
        const std::string suffix = OwnString(IDS_VR_YESNO_SUFFIX, 32);
        const std::string name = d.name;
        // A number field whose name ends in the language library's suffix becomes a boolean, and
        // the suffix is cut off: a 10-character name with a 4-character suffix ends at index 6.
        // The name must be longer than the suffix, so it can't become empty. The comparison is
        // case-sensitive.
        if (!suffix.empty() && name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            d.name[name.size() - suffix.size()] = 0;
            d.valueType = kFieldBoolean;
            d.declaredLength = 0;
        } else {
            d.valueType = kFieldNumber;
            d.declaredLength = 0;
            d.decimals = 0xFFFFFFFFu;
        }
        if (itemType == kTypeNumberList) d.flags |= kFlagList;
        return true;
    }
    case kTypeTime:
    case kTypeTimeList:
        d.declaredLength = 4;
        // Selector 1 gives a time field and 0 a date field. Other values give a date and set
        // timeNeeded, upon which the caller adds a second field for the time, because one field
        // holds only one half.
        d.valueType = selector == 1 ? kFieldTime : kFieldDate;
        timeNeeded = selector != 0 && selector != 1;
        if (itemType == kTypeTimeList) d.flags |= kFlagList;
        return true;
    case 0:
    case 256:
    case kTypeText:
    case kTypeTextList:
    case kTypeFormula:
    case kItemTextLike:
        // The memo setting applies to text and text lists only; the other types of this group stay
        // text fields.
        if ((t.flags & kTableTextAsMemo) && (itemType == kTypeText || itemType == kTypeTextList)) {
            d.valueType = kFieldMemo;
            d.declaredLength = 0;
            return true;
        }
        d.valueType = kFieldText;
        // A table width of 0 falls back to 254.
        d.declaredLength = t.textFieldWidth ? t.textFieldWidth : 254;
        if (itemType == kTypeTextList) d.flags |= kFlagList;
        return true;
    default:
        return false;
    }
}

// The key field comes first in the field lists of both views and forms. It is read-only in both,
// but only a view's carries the view column flag.
PendingField KeyField(bool view) {
    PendingField f;
    f.descriptor.valueType = kFieldText;
    f.descriptor.declaredLength = kKeyFieldWidth;
    SetName(f.descriptor, kKeyFieldName);
    f.descriptor.flags = view ? (kFlagReadOnly | kFlagViewColumn) : kFlagReadOnly;
    f.itemType = kTypeText;
    f.infoFlags = kFieldInfoKey;
    f.item = kKeyItemName;
    f.formula = kKeyFormula;
    return f;
}

// The summary of the view's first document entry (categories passed over);
// empty without one.
std::vector<uint8_t> SampleSummary(uint16_t collection) {
    // Starts at the first top-level entry. The first read skips 0 entries so that this entry
    // itself is looked at; later reads skip 1, or the same category would come back endlessly.
    CollectionPosition position{};
    position.numbers[0] = 1;
    bool first = true;
    for (;;) {
        Handle buffer = 0;
        uint32_t returned = 0;
        uint16_t signal = 0;
        if (ClientEntry<ReadEntriesFn>(kSlotReadEntries)(collection, &position, kNavNext, first ? 0 : 1, kNavNext, 1,
                                                         kReadId | kReadSummary, &buffer, nullptr, nullptr, &returned,
                                                         &signal) != 0)
            return {};
        first = false;
        std::vector<uint8_t> summary;
        bool done = returned == 0;
        if (returned) {
            const auto* p = static_cast<const uint8_t*>(ClientEntry<MemLockFn>(kSlotMemLock)(buffer));
            // With this read mask an entry is its 4-byte id followed by the summary. Ids from
            // 0x40000000 up are passed over and the loop goes on to the next entry.
            if (bytes::Get32(p) < 0x40000000u) {
                // The summary's first two bytes hold its whole length, which gives the end of the
                // copy. It has to be copied before the buffer is unlocked and freed.
                summary.assign(p + 4, p + 4 + bytes::Get16(p + 4));
                done = true;
            }
            ClientEntry<MemUnlockFn>(kSlotMemUnlock)(buffer);
        }
        ClientEntry<MemFreeFn>(kSlotMemFree)(buffer);
        if (done) return summary;
    }
}

// Reads an item of an open document into bytes (without the type word).
Status ItemBytes(uint32_t document, const char* name, uint16_t& type, std::vector<uint8_t>& value) {
    uint32_t item = 0, length = 0;
    Handle block = 0;
    const Status s = ClientEntry<ItemFindFn>(kSlotItemFind)(document, name, static_cast<uint16_t>(std::strlen(name)),
                                                            &item, &type, &block, &length);
    if (s) return s;
    const auto* p = static_cast<const uint8_t*>(ClientEntry<MemLockFn>(kSlotMemLock)(block));
    // The block begins with the two-byte type word, so a length of 12 yields 10 bytes of value;
    // the type itself is returned through `type`.
    value.assign(p + 2, p + length);
    ClientEntry<MemUnlockFn>(kSlotMemUnlock)(block);
    return 0;
}

// The fields of a view: the key field, then one per usable column.
int ViewFields(VorloTable& t, std::vector<PendingField>& fields) {
    uint16_t type = 0;
    std::vector<uint8_t> format;
    if (Status s = ItemBytes(t.designHandle, "$ViewFormat", type, format)) return MapClientStatus(s, 0);
    if (type != kTypeViewFormat) return MapClientStatus(0xFFFF, 0);
    if (format.size() < kFormatHeader || format[0] != 1) return kOk;  // a format the driver does not read: no fields
    if (format[1] & 0xF0) return MapClientStatus(0xFFFF, 0);
    if (bytes::Get16(format.data() + 6) & 0x2) t.flags |= kTableFromReader;
    Handle collection = 0;
    if (Status s = ClientEntry<CollectionOpenFn>(kSlotCollectionOpen)(t.connection->database, t.connection->database,
                                                                      t.designId, 0, 0, &collection, nullptr, nullptr,
                                                                      nullptr, nullptr))
        return MapClientStatus(s, 0);
    // Stored in the table at once, so that FreeTable closes the collection if a later step fails.
    t.collection = static_cast<uint16_t>(collection);
    t.countStale = 1;
    const std::vector<uint8_t> sample = SampleSummary(t.collection);
    fields.push_back(KeyField(true));
    const size_t count = bytes::Get16(format.data() + 2);
    // Proves that all column records lie inside the item before one is read: an item of 74 bytes
    // has room for (74 - 10) / 32 = 2 columns. It also keeps `strings` within the item, so the
    // subtraction in the loop can't wrap below zero.
    if (count > (format.size() - kFormatHeader) / kColumnRecord) return MapClientStatus(kStatusBadDesign, 0);
    size_t strings = kFormatHeader + count * kColumnRecord;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* record = format.data() + kFormatHeader + i * kColumnRecord;
        const size_t nameLength = bytes::Get16(record + 4), titleLength = bytes::Get16(record + 6),
                     formulaLength = bytes::Get16(record + 8), fourth = bytes::Get16(record + 10);
        if (nameLength + titleLength + formulaLength + fourth > format.size() - strings)
            return MapClientStatus(kStatusBadDesign, 0);
        const char* texts = reinterpret_cast<const char*>(format.data() + strings);
        const std::string item(texts, nameLength), title(texts + nameLength, titleLength),
            formula(texts + nameLength + titleLength, formulaLength);
        // Advanced before a column can be passed over, because the next column's texts start after
        // this one's whether it is used or not.
        strings += nameLength + titleLength + formulaLength + fourth;
        if ((bytes::Get16(record + 2) & kColumnPassedOver) || item.empty()) continue;
        PendingField f;
        SetName(f.descriptor, FromClient(title.empty() ? item : title).substr(0, 32));
        f.item = item;
        f.formula = formula;
        // Text is the type unless the sample summary says otherwise, so a view without a document
        // entry shows its columns as text.
        f.itemType = kTypeText;
        const uint8_t* value = nullptr;
        uint16_t length = 0;
        if (!sample.empty())
            ClientEntry<SummaryValueFn>(kSlotSummaryValue)(sample.data(), item.c_str(), &value, &f.itemType, &length);
        bool timeNeeded = false;
        // A column of an unmappable type is dropped and the rest of the view still opens;
        // AddFormFields fails in the same case.
        if (!MapItemType(t, f.descriptor, f.itemType, record[27], timeNeeded)) continue;
        f.descriptor.flags |= kFlagReadOnly | kFlagViewColumn;
        f.infoFlags = kFieldInfoViewColumn | (timeNeeded ? static_cast<uint32_t>(kFieldDateHalf) : 0u);
        fields.push_back(f);
        if (timeNeeded) {
            // The time half follows its date half directly and reads the same item; only the name,
            // value type and half flag tell them apart.
            PendingField half = f;
            SetName(half.descriptor, AppendTimeSuffix(f.descriptor.name, OwnString(IDS_VR_TIME_SUFFIX, 32)));
            half.descriptor.valueType = kFieldTime;
            half.descriptor.flags = kFlagReadOnly | kFlagViewColumn;
            half.infoFlags = kFieldInfoViewColumn | kFieldTimeHalf;
            fields.push_back(half);
        }
    }
    return kOk;
}

// Appends the fields of a form's definitions: under their own names, or
// (`suffixed`, for a view) each followed by "_" and the form's title.
int AddFormFields(const VorloTable& t, const VorloDesignEntry& form, bool suffixed, std::vector<PendingField>& fields) {
    // With this setting, fields that would be read-only are offered for writing. Their info flags
    // stay as they are, so the table still records that a field is computed or holds names.
    const bool writable = (t.flags & kTableComputedWritable) != 0;
    for (const VorloFieldDefinition& d : form.fields) {
        PendingField f;
        std::string name = FromClient(d.name);
        if (suffixed) name += "_" + form.name;  // titles are in the system's character set already
        SetName(f.descriptor, name.substr(0, 32));
        f.item = d.name;
        f.formula = d.defaultFormula;
        f.translation = d.translationFormula;
        f.validation = d.validationFormula;
        f.formId = form.id;
        f.itemType = d.itemType;
        bool timeNeeded = false;
        if (!MapItemType(t, f.descriptor, d.itemType, static_cast<uint8_t>(d.dateTimeSelector), timeNeeded))
            return MapClientStatus(0xFFFF, 0);
        bool readOnly = false;
        // Read-only is gathered from several definition flags: a definition that is editable but
        // also holds names still ends up read-only, as the later tests can only add the
        // restriction.
        if (d.flags & kDefinitionEditable)
            f.infoFlags |= kFieldHasFormulas;
        else
            readOnly = true;
        if (d.flags & kDefinitionFlag100) {
            readOnly = true;
            // Memo and picture fields count as computed only if they have a formula; for the other
            // types the flag alone decides.
            if ((f.descriptor.valueType != kFieldMemo && f.descriptor.valueType != kFieldPicture) ||
                !d.defaultFormula.empty())
                f.infoFlags |= kFieldComputed;
        }
        if (d.flags & kDefinitionNames) {
            readOnly = true;
            f.infoFlags |= kFieldNames;
        }
        if (d.flags & kDefinitionFlag8) f.infoFlags |= kFieldDefaultOnChange;
        if (readOnly && !writable) f.descriptor.flags |= kFlagReadOnly;
        if (timeNeeded) f.infoFlags |= kFieldDateHalf;
        fields.push_back(f);
        if (timeNeeded) {
            // Copied after the flags are settled, so both halves agree on read-only, formulas and
            // form; only the half flag is swapped.
            PendingField half = f;
            SetName(half.descriptor, AppendTimeSuffix(f.descriptor.name, OwnString(IDS_VR_TIME_SUFFIX, 32)));
            half.descriptor.valueType = kFieldTime;
            half.infoFlags = (f.infoFlags & ~static_cast<uint32_t>(kFieldDateHalf)) | kFieldTimeHalf;
            fields.push_back(half);
        }
    }
    return kOk;
}

// The fields of a form: the key field, then the form's field definitions.
int FormFields(VorloTable& t, std::vector<PendingField>& fields) {
    // This reads the definitions of the connection's forms, so its result is used only when the
    // wanted form turns out unread. If it reported success even then, the open fails with the
    // general error.
    const int read = ReadFormFields(*t.connection);
    const int number = DesignNumberByName(t.connection->designList, t.head.tableName);
    const VorloDesignEntry* entry =
        number < 0 ? nullptr : DesignEntryAt(t.connection->designList, static_cast<size_t>(number));
    if (!entry) return kErrNotFound;
    if (!entry->fieldsRead) return read != kOk ? read : kErrGeneral;  // another form's damage does not matter
    fields.push_back(KeyField(false));
    return AddFormFields(t, *entry, false, fields);
}

// True when the view's column shows an item as it is stored: a column of
// the item whose formula is the item's name.
bool ShowsItem(const PendingField& column, const std::string& item) {
    // Names compare without regard to case, and outer spaces of the formula are ignored. For an
    // item "Total", the formula " total " or an empty one counts as showing it, while "Total * 2"
    // does not.
    if (strcasecmp(column.item.c_str(), item.c_str()) != 0) return false;
    size_t first = 0, last = column.formula.size();
    while (first < last && column.formula[first] == ' ') ++first;
    while (last > first && column.formula[last - 1] == ' ') --last;
    return last == first || strcasecmp(column.formula.substr(first, last - first).c_str(), item.c_str()) == 0;
}

// After a view's columns: every form's fields, named with the form's title
// (writes through the view fill the named form's fields and run its
// formulas). A field whose item no column shows as stored reads blank, and
// an edit through the view leaves its item alone unless given a value. A
// form whose body cannot be read offers no fields.
int ViewFormFields(VorloTable& t, std::vector<PendingField>& fields) {
    ReadFormFields(*t.connection);
    // Fixed before form fields are appended, so they are compared with the view's own fields and
    // not with one another.
    const size_t columns = fields.size();
    for (size_t number = 0; number < DesignCount(t.connection->designList); ++number) {
        const VorloDesignEntry* form = DesignEntryAt(t.connection->designList, number);
        if (!form || form->noteClass != kClassForm || !form->fieldsRead) continue;
        const size_t first = fields.size();
        if (const int r = AddFormFields(t, *form, true, fields)) return r;
        for (size_t i = first; i < fields.size(); ++i) {
            bool shown = false;
            for (size_t c = 0; c < columns && !shown; ++c)
                shown = (fields[c].infoFlags & kFieldInfoViewColumn) && ShowsItem(fields[c], fields[i].item);
            // BuildRecordFromSummary gives such a field as blank without looking in the summary.
            if (!shown) fields[i].infoFlags |= kFieldNotShown;
        }
    }
    return kOk;
}

// Keeps the fields in the table: the engine's descriptors and the driver's infos.
int FinishFields(VorloTable& t, const std::vector<PendingField>& fields) {
    const size_t n = fields.size();
    // Room for at least one element is requested, since a view in an unread format arrives here
    // with no fields and must still open.
    auto* descriptors = static_cast<FieldDescriptor*>(AllocateBlock(sizeof(FieldDescriptor) * (n ? n : 1)));
    auto* infos = static_cast<VorloFieldInfo**>(AllocateBlock(sizeof(VorloFieldInfo*) * (n ? n : 1)));
    if (!descriptors || !infos) {
        FreeBlock(descriptors);
        FreeBlock(infos);
        return kErrNoMemory;
    }
    for (size_t i = 0; i < n; ++i) {
        const PendingField& f = fields[i];
        descriptors[i] = f.descriptor;
        descriptors[i].nativePosition = static_cast<uint32_t>(i);
        descriptors[i].valueSlot = static_cast<uint32_t>(i);
        const size_t size =
            sizeof(VorloFieldInfo) + f.item.size() + f.formula.size() + f.translation.size() + f.validation.size() + 8;
        auto* info = static_cast<uint8_t*>(AllocateBlock(size));
        if (!info) {
            // On failure, what was allocated so far is freed here and the table is left untouched,
            // so FreeTable won't free the same blocks again.
            for (size_t j = 0; j < i; ++j) FreeBlock(infos[j]);
            FreeBlock(descriptors);
            FreeBlock(infos);
            return kErrNoMemory;
        }
        PackFieldInfo(info, f.itemType, f.formId, f.infoFlags, f.item.c_str(), f.formula.data(),
                      static_cast<uint16_t>(f.formula.size()), f.translation.data(),
                      static_cast<uint16_t>(f.translation.size()), f.validation.data(),
                      static_cast<uint16_t>(f.validation.size()));
        infos[i] = reinterpret_cast<VorloFieldInfo*>(info);
    }
    // The table takes ownership only now that nothing can fail. The count must match both arrays,
    // because FreeTable uses it to free the infos.
    t.head.fieldCount = static_cast<uint32_t>(n);
    t.head.fields = descriptors;
    t.head.recordSize = RecordSizeOf(descriptors, static_cast<uint32_t>(n));
    t.head.recordIdSize = kRecordIdSize;
    t.fieldInfos = infos;
    t.flags |= kTableFieldListComplete;
    return kOk;
}

// Also accepts a table whose opening stopped halfway, hence the tests before each client handle is
// closed. The infos go before the table that holds their count.
void FreeTable(VorloTable* t) {
    if (!t) return;
    if (t->cachedDocumentHandle) ClientEntry<DocCloseFn>(kSlotDocClose)(t->cachedDocumentHandle);
    FreeDocumentSet(t->documentSet);
    FreeSelectState(*t);
    FreeExtraBlocks(*t);
    FreeIndexSlots(*t);
    if (t->collection) ClientEntry<CollectionCloseFn>(kSlotCollectionClose)(t->collection);
    if (t->designHandle) ClientEntry<DocCloseFn>(kSlotDocClose)(t->designHandle);
    EndFieldComputes(*t);
    for (uint32_t i = 0; t->fieldInfos && i < t->head.fieldCount; ++i) FreeBlock(t->fieldInfos[i]);
    FreeBlock(t->fieldInfos);
    FreeBlock(t->head.fields);
    FreeBlock(t);
}

// Copied bytewise because the targets may be unaligned: the record id sits at 8 + 4 * n + 1, an
// odd offset.
void PutU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void PutU16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

}  // namespace

// Must stay in step with BuildRecord: 9 plus the id size plus 4 per field is its header, and each
// value gets its full width and one byte more.
uint32_t RecordSizeOf(const FieldDescriptor* fields, uint32_t count) {
    uint32_t size = kRecordIdSize + 9;
    for (uint32_t i = 0; i < count; ++i) size += 4 + FieldWidth(fields[i]) + 1;
    return size;
}

const char* FieldItemName(const VorloTable& table, uint32_t field) { return table.fieldInfos[field]->Name(); }

bool IsKeyField(const VorloTable& table, uint32_t field) {
    return (table.fieldInfos[field]->flags & kFieldDocumentKey) != 0;
}

namespace {

// A record image of the table's fields, each value read by `read` (flag byte
// first); -2000 when it does not fit, else the reader's first failure.
template <typename Reader>
int BuildRecord(const VorloTable& t, uint32_t id, uint8_t* out, uint32_t room, Reader read) {
    const uint32_t n = t.head.fieldCount;
    // The header holds the used size at 0, the field count at 6, a 4-byte offset per field from 8,
    // one zero byte, and the id. With two fields the offsets take bytes 8 to 15 and the id starts
    // at 17.
    const uint32_t header = 8 + 4 * n + 1 + kRecordIdSize;
    if (room < header) return kErrBufferSmall;
    // Zeroed offsets matter: a field without a value in the image keeps offset 0, which no stored
    // value can have because values start after the header.
    std::memset(out, 0, header);
    PutU16(out + 6, static_cast<uint16_t>(n));
    PutU32(out + 8 + 4 * n + 1, id);
    uint32_t used = header;
    std::vector<uint8_t> value;
    for (uint32_t i = 0; i < n; ++i) {
        const FieldDescriptor& f = t.head.fields[i];
        // Byte 0 is the reader's flag byte and the value starts at byte 1. Clearing it for each
        // field keeps one field's bytes out of the next.
        value.assign(FieldWidth(f) + 1, 0);
        if (const int r = read(i, value.data())) return r;
        // Blank values, memos and pictures take no room in the image.
        if (value[0] & kBlankValue || f.valueType == kFieldMemo || f.valueType == kFieldPicture) continue;
        // Text is stored only up to its terminator, so "abc" takes 4 bytes whatever the field's
        // width, and the next stored value follows directly.
        const uint32_t size = f.valueType == kFieldText
                                  ? static_cast<uint32_t>(std::strlen(reinterpret_cast<const char*>(&value[1]))) + 1
                                  : FieldWidth(f);
        if (used + size > room) return kErrBufferSmall;
        std::memcpy(out + used, &value[1], size);
        PutU32(out + 8 + 4 * i, used);
        used += size;
    }
    // The total is written last, so it stays 0 in an image that was given up for lack of room or a
    // failed read.
    PutU32(out, used);
    return kOk;
}

}  // namespace

int BuildRecordFromSummary(const VorloTable& t, uint32_t id, const uint8_t* unid, const uint8_t* summary, uint8_t* out,
                           uint32_t room) {
    return BuildRecord(t, id, out, room, [&](uint32_t i, uint8_t* value) {
        if (t.fieldInfos[i]->flags & kFieldNotShown) {
            value[0] = kBlankValue;
            return kOk;
        }
        ReadFieldFromSummary(t.head.fields[i], FieldItemName(t, i), IsKeyField(t, i), summary, unid, value);
        return kOk;
    });
}

int BuildRecordFromDocument(const VorloTable& t, uint32_t id, uint32_t document, bool truncationCheck,
                            int32_t unchecked, uint8_t* out, uint32_t room, int32_t& truncated) {
    return BuildRecord(t, id, out, room, [&](uint32_t i, uint8_t* value) {
        // Fields up to the last one the user let through were checked before.
        const bool check = truncationCheck && static_cast<int32_t>(i) > unchecked;
        const int r =
            ReadFieldFromDocument(t.head.fields[i], FieldItemName(t, i), IsKeyField(t, i), document, check, value);
        // Passed on as it is, with the field's number, so the caller can tell a truncated text
        // from a client error; other results go through MapClientStatus. `truncated` is left
        // unchanged in those cases.
        if (r == -4) {
            truncated = static_cast<int32_t>(i);
            return r;
        }
        return r ? MapClientStatus(static_cast<uint16_t>(r), 0) : kOk;
    });
}

}  // namespace lqvorlo

using namespace lqvorlo;

VLMR_EXPORT int OpenTable(VorloConnection* c, const char* name, VorloTable** out, SlotWord* block, SlotWord) {
    if (!c || !name || !out) return kErrBadArgument;
    // The options' second word tells the engine whether the database is local.
    if (block) block[1] = strcasecmp(c->serverName, OwnString(IDS_VR_LOCAL_SERVER, 9).c_str()) == 0 ? 17 : 18;
    const int number = DesignNumberByName(c->designList, name);
    if (number < 0) return kErrNotFound;
    const VorloDesignEntry* entry = DesignEntryAt(c->designList, static_cast<size_t>(number));
    auto* t = static_cast<VorloTable*>(AllocateBlock(sizeof(VorloTable)));
    if (!t) return kErrNoMemory;
    t->connection = c;
    t->designId = entry->id;
    t->designClass = entry->noteClass;
    t->flags = TableFlagsFromSettings();
    t->textFieldWidth = TextFieldWidth();
    t->cachedCount = 0xFFFFFFFFu;
    t->countedChanges = c->documentChanges;
    CopyWithEnd(t->head.tableName, name, std::min<size_t>(std::strlen(name), sizeof t->head.tableName - 1));
    Handle design = 0;
    int r = kOk;
    // From here on a failure is kept in `r` and the later steps are skipped, so that everything is
    // released in one place. The design must be open first, as ViewFields reads its format from
    // it.
    if (Status s = ClientEntry<DocOpenFn>(kSlotDocOpen)(c->database, entry->id, 0, &design)) r = MapClientStatus(s, 0);
    t->designHandle = design;
    std::vector<PendingField> fields;
    if (r == kOk && entry->noteClass == kClassView) r = ViewFields(*t, fields);
    // An empty list means the view's format was not read, and then form fields are not added
    // either.
    if (r == kOk && entry->noteClass == kClassView && !fields.empty()) r = ViewFormFields(*t, fields);
    if (r == kOk && entry->noteClass == kClassForm) r = FormFields(*t, fields);
    if (r == kOk) r = FinishFields(*t, fields);
    if (r == kOk && entry->noteClass == kClassForm) {
        r = CreateDocumentSet(*t);
        if (r == kOk) r = FillDocumentSet(*t);
        // Before the table counts as opened: responses of parents the form
        // does not select leave the set, and later searches test parents.
        if (r == kOk) r = CheckResponses(*t, *t->documentSet);
        t->flags |= kTableFromReader;
    }
    // The connection's count of open tables has not been raised yet, so a failed open must not
    // lower it; FreeTable leaves it alone.
    if (r != kOk) {
        FreeTable(t);
        return r;
    }
    if (block && (block[0] & 1)) t->flags |= kTableOpenOption0;
    t->openCount = 1;
    ++c->openTableCount;
    *out = t;
    return kOk;
}

VLMR_EXPORT int CloseTable(VorloTable* t) {
    if (!t) return kErrGeneral;
    // Only the last close frees the table: with an open count of 2, the first call lowers it to 1
    // and the second releases everything and lowers the connection's count.
    if (t->openCount > 1) {
        --t->openCount;
        return kOk;
    }
    if (t->connection && t->connection->openTableCount) --t->connection->openTableCount;
    FreeTable(t);
    return kOk;
}
