// Writing records: new documents of a form, changed fields of a document and
// deleted documents, with the form's default, translation and validation
// formulas run as the client's computes; and the record counts.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "LQVR_ids.h"
#include "byte_order.h"
#include "design_list.h"
#include "document_cache.h"
#include "document_sets.h"
#include "index_views.h"
#include "item_values.h"
#include "mail_sending.h"
#include "memo_values.h"
#include "platform/win_dialogs.h"
#include "view_tables.h"
#include "vorlo_driver.h"
#include "vorlo_slots.h"
#include "vorlo_utilities.h"

namespace lqvorlo {
namespace {

using namespace vorlo;

// The write ends with this status when a validation formula refuses the record.
constexpr Status kValidationRefused = 0xFFFE;
// ... and this one when a formula's mail request cannot be read.
constexpr Status kMailRefused = 0xFFFD;
constexpr Status kNotStarted = 0xFFFF;
constexpr uint32_t kComputeFailed = 0xFFFFFFFFu;
constexpr uint16_t kTypeNoResult = 256;
constexpr size_t kNamesRoom = 254;
constexpr size_t kValidationTextRoom = 255;
constexpr uint16_t kNamesItemFlags = 100;
constexpr uint16_t kTypeNames = 1280;

enum FormulaKind { kDefault = 1, kTranslation = 2, kValidation = 3 };

uint16_t NameLength(const char* name) { return static_cast<uint16_t>(std::strlen(name)); }

// The value image of field i in an engine record (null when the field has no
// value), and the bytes it may take.
const uint8_t* FieldValue(const VorloTable& t, const uint8_t* record, uint32_t i, uint32_t& room) {
    const uint32_t size = bytes::Get32(record);
    const uint32_t slot = t.head.fields[i].valueSlot;
    if (8 + 4 * (slot + 1) > size) return nullptr;
    const uint32_t offset = bytes::Get32(record + 8 + 4 * slot);
    if (offset == 0 || offset >= size) return nullptr;
    room = size - offset;
    return record + offset;
}

// A text value of the record (up to its NUL, within the record).
std::string TextOf(const uint8_t* value, uint32_t room) {
    const auto* p = reinterpret_cast<const char*>(value);
    return std::string(p, strnlen(p, room));
}

// Pieces of a value being written: the engine's image or a formula's result.
struct Value {
    bool present = false;
    std::vector<uint8_t> image;  // the value bytes (a text with its NUL)
};

Value ValueFromRecord(const VorloTable& t, const uint8_t* record, uint32_t i) {
    Value v;
    uint32_t room = 0;
    const uint8_t* p = FieldValue(t, record, i, room);
    if (!p) return v;
    const FieldDescriptor& f = t.head.fields[i];
    if (f.valueType == kFieldText) {
        const std::string text = TextOf(p, room);
        v.image.assign(text.begin(), text.end());
        v.image.push_back(0);
    } else {
        const uint32_t width = FieldWidth(f);
        if (width > room) return v;
        v.image.assign(p, p + width);
    }
    v.present = true;
    return v;
}

// Turns a formula's result (type word first) into the field's value.
Value ValueFromResult(const FieldDescriptor& f, const uint8_t* result, uint32_t length) {
    Value v;
    if (length < 2) return v;
    std::vector<uint8_t> image(FieldWidth(f) + 1, 0);
    ConvertItemValue(f, result + 2, bytes::Get16(result), length - 2, image.data());
    if (image[0] & kBlankValue) return v;
    if (f.valueType == kFieldText) {
        const auto* text = reinterpret_cast<const char*>(&image[1]);
        if (!*text) return v;
        v.image.assign(text, text + std::strlen(text) + 1);
    } else {
        v.image.assign(image.begin() + 1, image.end());
    }
    v.present = true;
    return v;
}

Status DeleteItem(Handle document, const char* name) {
    const Status s = ClientEntry<ItemDeleteFn>(kSlotItemDelete)(document, name, NameLength(name));
    return (s & 0x3FFF) == kStatusItemNotFound ? kStatusOk : s;
}

// A date (day number) and a time (hundredths, or kNoPart) as a client stamp.
Status StampOf(const VorloConnection& c, uint32_t day, uint32_t time, uint8_t stamp[8]) {
    int32_t y = 0, m = 0, d = 0;
    if (!DateOfDayNumber(static_cast<int32_t>(day), y, m, d)) return 1;
    uint8_t record[48] = {};
    bytes::Put32(record, static_cast<uint32_t>(y));
    bytes::Put32(record + 4, static_cast<uint32_t>(m));
    bytes::Put32(record + 8, static_cast<uint32_t>(d));
    if (time != kNoPart) {
        int32_t h = 0, mi = 0, s = 0, hu = 0;
        TimeOfValue(time, h, mi, s, hu);
        bytes::Put32(record + 16, static_cast<uint32_t>(h));
        bytes::Put32(record + 20, static_cast<uint32_t>(mi));
        bytes::Put32(record + 24, static_cast<uint32_t>(s));
        bytes::Put32(record + 28, static_cast<uint32_t>(hu));
    }
    // The daylight flag and the zone of the connection's sign-in.
    std::memcpy(record + 32, c.timeZone + 32, 8);
    if (ClientEntry<TimeFromRecordFn>(kSlotTimeFromRecord)(record)) return 1;
    std::memcpy(stamp, record + 40, 8);
    const uint32_t datePart = ClientEntry<TimePartFn>(kSlotTimeDate)(stamp);
    const uint32_t timePart = time == kNoPart ? kNoPart : ClientEntry<TimePartFn>(kSlotTimeOfDay)(stamp);
    ClientEntry<TimeBuildFn>(kSlotTimeBuild)(datePart, timePart, stamp);
    return 0;
}

Status WriteStamp(Handle document, const char* name, const uint8_t stamp[8]) {
    return ClientEntry<ItemSetTimeFn>(kSlotItemSetTime)(document, name, NameLength(name), stamp);
}

// The day number of the connection's sign-in (a time written alone needs a date to be built).
uint32_t LoginDay(const VorloConnection& c) {
    uint32_t day = ClientEntry<TimePartFn>(kSlotTimeDate)(c.loginTime);
    if (day == kNoPart) {
        uint8_t now[8];
        ClientEntry<CurrentTimeFn>(kSlotCurrentTime)(now);
        day = ClientEntry<TimePartFn>(kSlotTimeDate)(now);
    }
    return day;
}

struct Writer {
    VorloTable& t;
    Handle document;
    bool insert;
    // Mail the formulas asked for, composed as they ran and sent only once
    // the record is saved.
    std::vector<PreparedMail> mails{};
    // The date half of a date-and-time field waits for its time half.
    bool dateHalfPresent = false;
    uint32_t dateHalfDay = 0;

    const VorloConnection& connection() const { return *t.connection; }

    Status WriteFieldValue(uint32_t i, const Value& v) {
        const FieldDescriptor& f = t.head.fields[i];
        const VorloFieldInfo& info = *t.fieldInfos[i];
        const char* name = info.Name();
        const uint16_t nameLength = NameLength(name);
        switch (f.valueType) {
        case kFieldNumber:
        case kFieldBoolean: {
            if (!v.present) return DeleteItem(document, name);
            double d = 0;
            if (f.valueType == kFieldNumber) {
                const uint64_t bits = bytes::Get64(v.image.data());
                std::memcpy(&d, &bits, 8);
            } else {
                d = bytes::Get16(v.image.data()) ? 1 : 0;
            }
            return ClientEntry<ItemSetNumberFn>(kSlotItemSetNumber)(document, name, nameLength, &d);
        }
        case kFieldText:
            return WriteText(i, v);
        case kFieldDate: {
            if (!v.present) return DeleteItem(document, name);
            uint8_t stamp[8];
            if (Status s = StampOf(connection(), bytes::Get32(v.image.data()), kNoPart, stamp)) return s;
            return WriteStamp(document, name, stamp);
        }
        case kFieldTime: {
            uint8_t stamp[8];
            if (info.flags & kFieldTimeHalf && dateHalfPresent) {
                const uint32_t time = v.present ? bytes::Get32(v.image.data()) : kNoPart;
                if (Status s = StampOf(connection(), dateHalfDay, time, stamp)) return s;
                return WriteStamp(document, name, stamp);
            }
            if (!v.present) return DeleteItem(document, name);
            if (Status s = StampOf(connection(), LoginDay(connection()), bytes::Get32(v.image.data()), stamp))
                return s;
            ClientEntry<TimeBuildFn>(kSlotTimeBuild)(kNoPart, ClientEntry<TimePartFn>(kSlotTimeOfDay)(stamp), stamp);
            return WriteStamp(document, name, stamp);
        }
        default:
            return kStatusOk;  // memo values are written through WriteMemo
        }
    }

    Status WriteText(uint32_t i, const Value& v) {
        const VorloFieldInfo& info = *t.fieldInfos[i];
        const char* name = info.Name();
        std::string text;
        if (v.present && !ToClientText(reinterpret_cast<const char*>(v.image.data()), text, 4096)) return kNotStarted;
        if (info.flags & kFieldNames) {
            if (v.present) {
                if (text.size() > kNamesRoom) text.resize(kNamesRoom);
            } else {
                char user[256] = {};
                const uint16_t n = ClientEntry<UserNameFn>(kSlotUserName)(user, sizeof user);
                text.assign(user, std::min<size_t>(n, kNamesRoom));
            }
            if (Status s = DeleteItem(document, name)) return s;
            return ClientEntry<ItemAppendFn>(kSlotItemAppend)(document, kNamesItemFlags, name, NameLength(name),
                                                              kTypeNames, text.data(),
                                                              static_cast<uint32_t>(text.size()));
        }
        if (!v.present) return DeleteItem(document, name);
        if (info.itemType == kTypeTextList) {
            if (Status s = DeleteItem(document, name)) return s;
            return AppendTextList(document, name, text);
        }
        std::string stored;
        stored.reserve(text.size());
        for (size_t k = 0; k < text.size(); ++k) {
            if (text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n') {
                stored.push_back('\0');
                ++k;
            } else {
                stored.push_back(text[k]);
            }
        }
        if (stored.size() > 0xFFFF) stored.resize(0xFFFF);
        return ClientEntry<ItemSetTextFn>(kSlotItemSetText)(document, name, NameLength(name), stored.data(),
                                                            static_cast<uint16_t>(stored.size()));
    }

    // Starts the field's compute of that kind once; false when it has none
    // or it could not be started (then it is never tried again).
    bool StartFieldFormula(VorloFieldInfo& info, int kind) {
        uint32_t* compute = nullptr;
        uint16_t offset = 0, length = 0;
        switch (kind) {
        case kDefault:
            compute = &info.defaultCompute, offset = info.defaultOffset, length = info.defaultLength;
            break;
        case kTranslation:
            compute = &info.translationCompute, offset = info.translationOffset, length = info.translationLength;
            break;
        case kValidation:
            compute = &info.validationCompute, offset = info.validationOffset, length = info.validationLength;
            break;
        default:
            return false;
        }
        if (*compute == kComputeFailed || length == 0) return false;
        if (*compute) return true;
        const char* formula = reinterpret_cast<const char*>(&info) + offset;
        Handle h = 0;
        if (ClientEntry<ComputeStartFn>(kSlotComputeStart)(0, formula, length, &h) || !h) {
            *compute = kComputeFailed;
            return false;
        }
        *compute = h;
        return true;
    }

    // Evaluates a started compute on the document; the result bytes, type word first.
    Status Evaluate(uint32_t compute, std::vector<uint8_t>& result) {
        Handle block = 0;
        uint32_t length = 0;
        uint16_t selected = 0;
        if (Status s = ClientEntry<ComputeEvaluateFn>(kSlotComputeEvaluate)(compute, document, nullptr, nullptr,
                                                                             &selected, nullptr, &block, &length))
            return s;
        const auto* p = static_cast<const uint8_t*>(ClientEntry<MemLockFn>(kSlotMemLock)(block));
        result.assign(p, p + length);
        ClientEntry<MemUnlockFn>(kSlotMemUnlock)(block);
        ClientEntry<MemFreeFn>(kSlotMemFree)(block);
        return kStatusOk;
    }

    // Composes the mail a formula result asks for; `sent` when it was a
    // request (the result is then no value of the field).
    Status MailOfResult(const std::vector<uint8_t>& result, bool& sent) {
        std::string arguments;
        sent = MailRequestText(result.data(), static_cast<uint32_t>(result.size()), arguments);
        if (!sent) return kStatusOk;
        PreparedMail mail;
        if (const int r = PrepareMail(t, document, arguments, mail)) return r < 0 ? kMailRefused : static_cast<Status>(r);
        mails.push_back(std::move(mail));
        return kStatusOk;
    }

    // Sends the composed mail, in the order the formulas asked for it.
    Status SendMails() {
        for (PreparedMail& mail : mails)
            if (const int r = DeliverMail(mail)) return r < 0 ? kMailRefused : static_cast<Status>(r);
        mails.clear();
        return kStatusOk;
    }

    Status WriteField(uint32_t i, const uint8_t* record) {
        const FieldDescriptor& f = t.head.fields[i];
        VorloFieldInfo& info = *t.fieldInfos[i];
        Value v;
        const bool computedWritable = insert && (t.flags & kTableComputedWritable);
        if (!(info.flags & kFieldComputed) || computedWritable) v = ValueFromRecord(t, record, i);
        if (info.flags & kFieldDateHalf) {
            dateHalfPresent = v.present;
            if (v.present) dateHalfDay = bytes::Get32(v.image.data());
            return kStatusOk;
        }
        const bool timeHalf = (info.flags & kFieldTimeHalf) != 0;
        std::vector<uint8_t> result;
        if (!v.present && !(timeHalf && dateHalfPresent) && KeptAsStored(info)) return Validate(info, result);
        if (v.present && CutTextUnchanged(i, v)) return Validate(info, result);
        if (!v.present && !(timeHalf && dateHalfPresent)) {
            if (info.defaultLength && (insert || (info.flags & kFieldDefaultOnChange)) &&
                StartFieldFormula(info, kDefault)) {
                if (Status s = Evaluate(info.defaultCompute, result)) return s;
                bool sent = false;
                if (insert)
                    if (Status s = MailOfResult(result, sent)) return s;
                if (sent) result.clear();
                if (timeHalf && f.valueType == kFieldTime) {
                    // The default gives the whole stamp: both halves come from it.
                    FieldDescriptor date = f;
                    date.valueType = kFieldDate;
                    const Value day = ValueFromResult(date, result.data(), static_cast<uint32_t>(result.size()));
                    dateHalfPresent = day.present;
                    if (day.present) dateHalfDay = bytes::Get32(day.image.data());
                }
                v = ValueFromResult(f, result.data(), static_cast<uint32_t>(result.size()));
            }
            if (Status s = DeleteItem(document, info.Name())) return s;
        }
        if (v.present || (timeHalf && dateHalfPresent)) {
            if (Status s = WriteFieldValue(i, v)) return s;
            if ((info.flags & kFieldHasFormulas) && info.translationLength && StartFieldFormula(info, kTranslation)) {
                if (Status s = Evaluate(info.translationCompute, result)) return s;
                bool sent = false;
                if (Status s = MailOfResult(result, sent)) return s;
                if (!sent && result.size() >= 2 && bytes::Get16(result.data()) != kTypeNoResult) {
                    const Value translated =
                        ValueFromResult(f, result.data(), static_cast<uint32_t>(result.size()));
                    if (Status s = WriteFieldValue(i, translated)) return s;
                }
            }
        }
        if (timeHalf) dateHalfPresent = false;
        return Validate(info, result);
    }

    // An edit through a view that gives no value to a form field the view
    // does not show leaves its item as stored (the field read blank), unless
    // the field is computed anew on every change.
    bool KeptAsStored(const VorloFieldInfo& info) const {
        if (insert || !(info.flags & kFieldNotShown)) return false;
        return !((info.flags & kFieldComputed) && (info.flags & kFieldDefaultOnChange));
    }

    // A view reads a form field's text from its entries without the question
    // a form table asks about a text longer than its field: such a text came
    // cut, and an edit that leaves it as read keeps the item whole.
    bool CutTextUnchanged(uint32_t i, const Value& v) const {
        const FieldDescriptor& f = t.head.fields[i];
        if (insert || t.designClass != kClassView || f.valueType != kFieldText) return false;
        const char* name = t.fieldInfos[i]->Name();
        std::vector<uint8_t> stored(FieldWidth(f) + 1, 0);
        if (ReadFieldFromDocument(f, name, false, document, true, stored.data()) != -4) return false;
        if (ReadFieldFromDocument(f, name, false, document, false, stored.data()) != 0 || (stored[0] & kBlankValue))
            return false;
        return std::strcmp(reinterpret_cast<const char*>(&stored[1]), reinterpret_cast<const char*>(v.image.data())) == 0;
    }

    Status Validate(VorloFieldInfo& info, std::vector<uint8_t>& result) {
        if ((info.flags & kFieldHasFormulas) && info.validationLength && StartFieldFormula(info, kValidation)) {
            if (Status s = Evaluate(info.validationCompute, result)) return s;
            bool sent = false;
            if (Status s = MailOfResult(result, sent)) return s;
            if (!sent && !CheckValidationResult(info.Name(), result)) return kValidationRefused;
        }
        return kStatusOk;
    }

    Status WriteDocumentFields(const uint8_t* record, uint32_t formId) {
        for (uint32_t i = 0; i < t.head.fieldCount; ++i) {
            const VorloFieldInfo& info = *t.fieldInfos[i];
            const uint32_t type = t.head.fields[i].valueType;
            if (info.flags & kFieldNeverWritten) continue;
            if (type == kFieldMemo || type == kFieldPicture) continue;
            if ((info.flags & kFieldNames) && !insert) continue;
            if (info.formId && info.formId != formId) continue;
            if (Status s = WriteField(i, record)) return s;
        }
        return kStatusOk;
    }

    // 1 when the validation result lets the record through; a text result is
    // shown as "label: text" and refuses it.
    static bool CheckValidationResult(const char* label, const std::vector<uint8_t>& result) {
        if (result.size() < 2) return false;
        const uint16_t type = bytes::Get16(result.data());
        const uint8_t* value = result.data() + 2;
        const size_t length = result.size() - 2;
        double d = 0;
        if (type == kTypeNoResult) return true;
        if ((type == kTypeNumber && length >= 8) || (type == kTypeNumberList && length >= 12)) {
            const uint64_t bits = bytes::Get64(value + (type == kTypeNumberList ? 4 : 0));
            std::memcpy(&d, &bits, 8);
            return d != 0;
        }
        std::string text;
        if (type == kTypeText) {
            text.assign(reinterpret_cast<const char*>(value), std::min(length, kValidationTextRoom));
        } else if (type == kTypeTextList && length >= 4 && bytes::Get16(value) > 0) {
            const size_t n = bytes::Get16(value + 2), at = 2 + 2 * static_cast<size_t>(bytes::Get16(value));
            if (at <= length && n <= length - at)
                text.assign(reinterpret_cast<const char*>(value + at), std::min(n, kValidationTextRoom));
        } else {
            return false;
        }
        std::string shown = std::string(label) + ": ";
        std::string converted;
        if (!FromClientText(text, converted, kValidationTextRoom)) converted = text;
        shown += converted;
        if (shown.size() > kValidationTextRoom) shown.resize(kValidationTextRoom);
        MessageBoxA(nullptr, shown.c_str(), OwnString(IDS_VR_CAPTION).c_str(), MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL);
        return false;
    }
};

// Ends the computes the field infos and the view's form formula started.
void EndComputes(VorloTable& t) {
    if (t.formFormulaCompute && t.formFormulaCompute != kComputeFailed)
        ClientEntry<ComputeEndFn>(kSlotComputeEnd)(t.formFormulaCompute);
    t.formFormulaCompute = 0;
    for (uint32_t i = 0; t.fieldInfos && i < t.head.fieldCount; ++i) {
        VorloFieldInfo& info = *t.fieldInfos[i];
        for (uint32_t* c : {&info.defaultCompute, &info.translationCompute, &info.validationCompute}) {
            if (*c && *c != kComputeFailed) ClientEntry<ComputeEndFn>(kSlotComputeEnd)(*c);
            *c = 0;
        }
    }
}

// The result of a write's status: a refused validation was shown already.
int WriteResult(Status s) {
    return s == kValidationRefused || s == kMailRefused ? kErrGeneral : MapClientStatus(s, 0);
}

// The form a view table writes into, by its name: -1001 when the database
// has no design of that name, -1 when it is not a form.
int FormByName(VorloConnection& c, const std::string& name, uint32_t& formId) {
    const int number = DesignNumberByName(c.designList, name);
    if (number < 0) return kErrNotFound;
    const VorloDesignEntry* entry = DesignEntryAt(c.designList, static_cast<size_t>(number));
    if (!entry) return kErrNotFound;
    if (entry->noteClass != kClassForm) return kErrGeneral;
    formId = entry->id;
    return kOk;
}

uint32_t RecordIdAt(const VorloTable& t, const uint8_t* record) { return bytes::Get32(record + 9 + 4 * t.head.fieldCount); }

}  // namespace

void EndFieldComputes(VorloTable& t) { EndComputes(t); }

}  // namespace lqvorlo

using namespace lqvorlo;
using namespace vorlo;

VLMR_EXPORT int InsertRecord(VorloTable* t, RecordBuffer* buffer, const char* formName) {
    if (!t || !buffer || !t->connection) return kErrBadArgument;
    VorloConnection& c = *t->connection;
    if (!c.database) return kErrGeneral;
    auto* record = reinterpret_cast<uint8_t*>(buffer);
    std::string form;
    uint32_t formId = 0;
    if (t->designClass == kClassForm) {
        form = t->head.tableName;
        formId = t->designId;
    } else {
        if (!formName) return kErrNotFound;
        form = formName;
        if (const int r = FormByName(c, form, formId)) return r;
    }
    std::string clientForm;
    if (!ToClientText(form, clientForm, 256)) return kErrGeneral;
    Handle document = 0;
    if (Status s = ClientEntry<DocCreateFn>(kSlotDocCreate)(c.database, &document)) return MapClientStatus(s, 0);
    uint8_t unid[16] = {};
    Status s = ClientEntry<DbNewUnidFn>(kSlotDbNewUnid)(c.database, unid);
    if (!s) s = ClientEntry<DocSetHeaderFn>(kSlotDocSetHeader)(document, kHeaderUnid, unid);
    if (!s)
        s = ClientEntry<ItemSetTextFn>(kSlotItemSetText)(document, "Form", 4, clientForm.data(),
                                                         static_cast<uint16_t>(clientForm.size()));
    Writer w{*t, document, true};
    if (!s) s = w.WriteDocumentFields(record, formId);
    uint32_t id = 0;
    if (!s) s = ClientEntry<DocSaveFn>(kSlotDocSave)(document, 0);
    if (!s) s = ClientEntry<DocGetHeaderFn>(kSlotDocGetHeader)(document, kHeaderId, &id);
    // The mail goes once the record is written; mail that cannot be sent
    // takes the new document back out, so that neither is left.
    if (!s && (s = w.SendMails()) && ClientEntry<DocDeleteFn>(kSlotDocDelete)(c.database, id, 0))
        ++c.documentChanges;
    if (!s) {
        bytes::Put32(record + 9 + 4 * t->head.fieldCount, id);
        bool added = false;
        if (t->designClass == kClassForm && t->documentSet) AddId(*t->documentSet, id, added);
        // A view shows its new document at once (its reads and count come from the collection).
        if (t->designClass == kClassView && t->collection)
            s = ClientEntry<CollectionRefreshFn>(kSlotCollectionRefresh)(t->collection);
        t->countStale = 1;
        ++c.documentChanges;
    }
    ClientEntry<DocCloseFn>(kSlotDocClose)(document);
    return WriteResult(s);
}

VLMR_EXPORT int ModifyRecord(VorloTable* t, RecordBuffer* buffer, SlotWord) {
    if (!t || !buffer || !t->connection) return kErrBadArgument;
    VorloConnection& c = *t->connection;
    if (!c.database) return kErrGeneral;
    const auto* record = reinterpret_cast<const uint8_t*>(buffer);
    Handle document = 0;
    if (const int r = CachedDocument(*t, RecordIdAt(*t, record), document)) return r;
    uint32_t formId = t->designId;
    int result = kOk;
    if (t->designClass != kClassForm) {
        char text[261] = {};
        const uint16_t n = ClientEntry<ItemGetTextFn>(kSlotItemGetText)(document, "Form", 4, text, sizeof text);
        std::string form;
        if (n == 0 || !FromClientText(std::string_view(text, n), form, 260)) {
            // No form to write into: told with the driver's general text.
            result = MapClientStatus(0xFFFF, 0);
        } else {
            result = FormByName(c, form, formId);
        }
    }
    if (result == kOk) {
        Writer w{*t, document, false};
        Status s = w.WriteDocumentFields(record, formId);
        // With mail to send, the document as stored is kept to be put back
        // when the mail cannot go.
        Handle stored = 0;
        if (!s && !w.mails.empty())
            s = ClientEntry<DocOpenFn>(kSlotDocOpen)(c.database, RecordIdAt(*t, record), 0, &stored);
        if (!s) s = ClientEntry<DocSaveFn>(kSlotDocSave)(document, 0);
        // A changed document may enter or leave views.
        if (!s) ++c.documentChanges;
        if (!s && (s = w.SendMails())) ClientEntry<DocSaveFn>(kSlotDocSave)(stored, 0);
        if (stored) ClientEntry<DocCloseFn>(kSlotDocClose)(stored);
        result = WriteResult(s);
    }
    // A refused write leaves the stored document as it was.
    DropCachedDocument(*t);
    return result;
}

VLMR_EXPORT int DeleteRecord(VorloTable* t, SlotWord count, const uint32_t* ids) {
    if (!t || !t->connection || (count && !ids)) return kErrBadArgument;
    DropCachedDocument(*t);
    Status s = 0;
    for (SlotWord k = 0; k < count && !s; ++k) {
        s = ClientEntry<DocDeleteFn>(kSlotDocDelete)(t->connection->database, ids[k], 0);
        if (!s) ++t->connection->documentChanges;
        if (!s && t->designClass == kClassForm && t->documentSet) {
            bool removed = false;
            RemoveId(*t->documentSet, ids[k], removed);
        }
    }
    if (!s && t->designClass == kClassView) {
        if (t->collection) s = ClientEntry<CollectionRefreshFn>(kSlotCollectionRefresh)(t->collection);
        t->countStale = 1;
    }
    return MapClientStatus(s, 0);
}

VLMR_EXPORT int RecordCount(VorloTable* t, int32_t* count, SlotWord countNow) {
    if (!t || !count) return kErrBadArgument;
    *count = -1;
    if (t->designClass == kClassForm) {
        if (!t->documentSet) return kErrGeneral;
        // Documents written through another table (a view inserting into
        // the form) are searched for since the last search.
        const uint32_t changes = t->connection ? t->connection->documentChanges : 0;
        if (DocumentSetUnread(*t->documentSet) || t->countedChanges != changes)
            if (const int r = FillDocumentSet(*t)) return r;
        t->countedChanges = changes;
        *count = static_cast<int32_t>(CountIds(*t->documentSet));
        return kOk;
    }
    if (t->designClass != kClassView) return kOk;
    // Documents written through another table (the view's form, another
    // view) since the count was taken make it stale as well.
    const uint32_t changes = t->connection ? t->connection->documentChanges : 0;
    if (!t->countStale && t->cachedCount != 0xFFFFFFFFu && t->countedChanges == changes) {
        *count = static_cast<int32_t>(t->cachedCount);
        return kOk;
    }
    if (!countNow) return kOk;
    if (!t->collection) return kErrGeneral;
    if (t->countedChanges != changes)
        if (Status s = ClientEntry<CollectionRefreshFn>(kSlotCollectionRefresh)(t->collection))
            return MapClientStatus(s, 0);
    const int n = CountMatches(*t, 0);
    if (n < 0) return kErrGeneral;
    t->cachedCount = static_cast<uint32_t>(n);
    t->countStale = 0;
    t->countedChanges = changes;
    *count = n;
    return kOk;
}

VLMR_EXPORT int RecordSize(const VorloTable* t, uint32_t* size) {
    if (!t || !size) return kErrBadArgument;
    *size = t->head.recordSize;
    return kOk;
}
