/*
 * Moves a document's properties, variable fields and routing between the document and groupware
 * notes, and hands out the flow entry chosen in the current view. An import copies the head of the
 * pushed block into the document's info record, reads the items of the source note it names, then
 * queues the update macro. An export depends on that stored head: it finds there the note to write
 * into, or the source to duplicate. Both bind the client first, because the version in the shared
 * binding decides the head's size and where its handles lie.
 */
#include "groupware_exchange.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "byte_order.h"
#include "doc_info.h"
#include "doc_minutes.h"
#include "document_records.h"
#include "field_info.h"
#include "formulas.h"
#include "groupware_files.h"
#include "groupware_items.h"
#include "mail_message.h"
#include "message_box.h"
#include "neighbour_objects.h"
#include "neighbours.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "schema.h"
#include "view_context.h"
#include "view_list.h"
#include "vlmrexpr.h"

namespace files {
namespace {

// Resource ids of item names. Where import and export use the same item they load its name by the
// same id, so the two sides agree on it.
constexpr int kItemRecipientCount = 8450, kItemRecipientStem = 8451, kItemTables = 8452, kItemViews = 8453,
              kItemMacros = 8454, kItemRoutePosition = 8455, kItemReturnFlag = 8456, kItemRouteText = 8457,
              kItemValuePresent = 8458;
constexpr size_t kTextCut = 300, kVariableTextCut = 343;
constexpr size_t kNoteBlockSize = 16, kFlowBlockSize = 20;
constexpr size_t kValueRoom = 4096;
// Set in byte 0 of a variable field's value when the field has none. The value starts at byte 1:
// an 8-byte double, a text ended by a null, a 4-byte date or time serial, or a 2-byte truth value.
constexpr uint8_t kValueAbsent = 0x80;
enum VariableType : uint16_t { kNumber = 0, kText = 1, kDate = 2, kTime = 3, kTruth = 5 };

// The version counts only while bound is true, since a failed start leaves behind the number read
// just before it.
struct Binding {
    bool bound = false;
    int version = 0;
};

Binding& Bound() {
    static Binding binding;
    return binding;
}

std::string ItemName(int id) { return app::UtilLoadText(id); }

// Needs a bound client: before the first bind the version is 0, which would pick 324 bytes even
// for a client of version 2.
size_t CopySize() { return Bound().version == 2 ? kExchangeCopyV2 : kExchangeCopyOther; }

// Handles are 32 bits wide in the version 2 head and 16 bits in the other, so width and offset
// have to change together.
vorlo::Handle SourceHandle(const uint8_t* area) {
    return Bound().version == 2 ? bytes::Get32(area + kSourceHandleV2) : bytes::Get16(area + kSourceHandleOther);
}

vorlo::Handle NoteHandle(const uint8_t* area) {
    return Bound().version == 2 ? bytes::Get32(area + kNoteHandleV2) : bytes::Get16(area + kNoteHandleOther);
}

// TimeValues runs second, minute, hour, day, month, years since 1900, weekday: a 96 at index 5 is
// the year 1996.
uint32_t DaySerial(const TimeValues v) { return toDate(v[5] + 1900, v[4], v[3]); }
uint32_t TimeOfDay(const TimeValues v) { return toTime(v[2], v[1], v[0], 0); }

// The routing's recipients become `count` entries: the ones held stay,
// missing ones are empty, ones past the count are freed, so that the count
// never names more entries than the list holds.
void SetRecipientCount(MailAddressList& list, uint16_t count) {
    if (count == list.count) return;
    auto* entries = count ? static_cast<MailAddress*>(app::MemAllocZeroed(sizeof(MailAddress) * count)) : nullptr;
    // Nothing has been changed yet, so a failed allocation leaves the old list with its old count.
    if (count && !entries) return;
    const uint16_t kept = std::min(count, list.count);
    // The entry is copied with its text pointers, so its texts now belong to the new array and
    // must not be freed with the old one. Going from 3 entries to 1, entry 0 moves over and the
    // texts of entries 1 and 2 are freed.
    for (uint16_t i = 0; i < kept; ++i) entries[i] = list.entries[i];
    for (uint16_t i = kept; i < list.count; ++i) {
        MailAddress& a = list.entries[i];
        for (char* text : {a.displayName, a.address, a.thirdText, a.dateText}) app::MemFree(text);
    }
    app::MemFree(list.entries);
    list.entries = entries;
    list.count = count;
    list.present = count ? 1 : 0;
}

// The revision date acts as the gate: when it cannot be read, the other properties and the
// recipient count stay as they were. Of the recipients only their number is taken from the note,
// no address.
void ImportProperties(DocInfoRecord& info, vorlo::Handle note) {
    TimeValues revised{};
    if (VorloGetItemTime(note, "LastRevisionDate", revised) & 0xFFFF) return;
    info.modified = DateTimeToMinutes(static_cast<int32_t>(DaySerial(revised)), static_cast<int32_t>(TimeOfDay(revised)));
    info.saves = static_cast<uint32_t>(VorloGetItemInt(note, "NumberOfEdits"));
    char text[kTextCut + 1] = {};
    const int subject = VorloGetItemText(note, "Subject", text, sizeof text);
    info.subject.Assign(text, static_cast<size_t>(subject));
    const int categories = VorloGetItemTextList(note, "Categories", text, sizeof text);
    info.categories.Assign(text, static_cast<size_t>(categories));
    const int32_t recipients = VorloGetItemInt(note, ItemName(kItemRecipientCount).c_str());
    // Clamping comes before the narrowing cast, which alone would turn 65537 into 1 and -1 into
    // 65535; clamped, they become 65535 and 0.
    SetRecipientCount(info.routing.recipients, static_cast<uint16_t>(std::clamp<int32_t>(recipients, 0, 0xFFFF)));
}

// One variable field's value from the note: the mark byte and the value.
std::vector<uint8_t> ImportedValue(vorlo::Handle note, const schema::VariableFieldEntry& field, bool listSaysPresent,
                                   bool haveList, size_t textRoom) {
    std::vector<uint8_t> value(kValueRoom, 0);
    bool present = listSaysPresent;
    switch (field.type) {
    case kNumber: {
        double number = 0;
        present = VorloGetItemNumber(note, field.name, &number) == 0;
        if (present) std::memcpy(value.data() + 1, &number, 8);
        break;
    }
    case kText: {
        char text[kVariableTextCut + 1] = {};
        // A missing item and an empty text both read as length 0, so an empty text comes in as
        // absent.
        present = VorloGetItemText(note, field.name, text, sizeof text) > 0;
        // A text longer than the field holds is cut to it.
        const size_t length = std::min(std::strlen(text), textRoom);
        std::memcpy(value.data() + 1, text, length);
        value[1 + length] = 0;
        break;
    }
    case kDate:
    case kTime: {
        TimeValues v{};
        present = (VorloGetItemTime(note, field.name, v) & 0xFFFF) == 0;
        const uint32_t serial = present ? (field.type == kDate ? DaySerial(v) : TimeOfDay(v)) : 0;
        std::memcpy(value.data() + 1, &serial, 4);
        break;
    }
    case kTruth: {
        const auto truth = static_cast<uint16_t>(VorloGetItemInt(note, field.name));
        std::memcpy(value.data() + 1, &truth, 2);
        // The integer read returns no status, so it cannot tell a missing item from a false one.
        // The presence list decides instead, and a note without that list counts its truth fields
        // as present.
        if (!haveList) present = true;
        break;
    }
    default: break;  // no item is read; the list's mark stands
    }
    value[0] = present ? 0 : kValueAbsent;
    return value;
}

// Walks the fields in the same listing order as the export, which lets position i of the presence
// list stand for field i.
void ImportVariables(DocumentRecord* document, vorlo::Handle note) {
    uint16_t count = 0;
    schema::VariableFieldEntry* fields = schema::DocListVariableFields(document, &count);
    if (!fields) return;
    std::vector<double> presence;
    const bool haveList = VorloGetItemNumberList(note, ItemName(kItemValuePresent).c_str(), presence) == 0;
    for (uint16_t i = 0; i < count; ++i) {
        const schema::VariableFieldEntry field = fields[i];
        // A field that is not stored is passed over but still uses up its position, because the
        // export writes an entry for it too.
        if (!field.stored) continue;
        // In the list 0 means the field has a value and 1 that it has none. For numbers, texts,
        // dates and times the result of reading the item replaces this mark.
        const bool listSaysPresent = haveList && i < presence.size() && presence[i] == 0;
        const FieldRecord* record = schema::FldGetById(document, field.id);
        // Without a storage size the limit is 343 characters, the longest text ImportedValue has a
        // buffer for.
        const size_t textRoom = record && record->storageSize ? record->storageSize : kVariableTextCut;
        const std::vector<uint8_t> value = ImportedValue(note, field, listSaysPresent, haveList, textRoom);
        schema::VarFieldSetValue(document, field.id, value.data());
    }
    dfreeGFixed(fields);
}

// A macro of the document named `name`, or -1.
int FindMacro(DocumentRecord* document, const char* name) {
    // When several macros share the name, the lowest index wins. Without macro services the loop
    // does not run and the result is -1.
    app::MacroServices* macros = app::Neighbour().macros;
    std::string each;
    int key = 0;
    uint16_t flags = 0;
    for (int i = 0; macros && macros->MacListEntry(document, i, &each, &key, &flags); ++i)
        if (each == name) return i;
    return -1;
}

// The document's "VXUpdate" runs after an import as code the document
// brings along, unless a modifier is held by someone granted design access.
void QueueUpdateMacro(DocumentRecord* document) {
    const int update = FindMacro(document, "VXUpdate");
    app::MacroServices* macros = app::Neighbour().macros;
    if (update < 0 || !macros) return;
    // GetKeyState is negative while a key is held down. The access check is made only in that
    // case.
    const bool modifier = GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0;
    if (modifier && app::ViewCheckDesignAccess(app::CurrentView().layout, 3)) return;
    macros->MacQueueDocumentCode(document, update);
}

// An id without a table adds neither a name nor a comma, so tables 1 and 3 alone give "A,C".
std::string JoinedTableNames(DocumentRecord* document) {
    std::string names;
    for (uint16_t id = 1; id <= document->tableCount; ++id) {
        const TableRecord* table = schema::DocGetTable(document, id);
        if (!table) continue;
        if (!names.empty()) names += ',';
        names += table->displayName;
    }
    return names;
}

// Views are counted from 1 up to the first null. One whose layout cannot be locked still gets its
// comma, so later names keep their place, as in "A,,C".
std::string JoinedViewNames(DocumentRecord* document) {
    std::string names;
    for (uint32_t n = 1;; ++n) {
        HGLOBAL layout = docsupport::DocGetNthView(document, n);
        if (!layout) break;
        const void* record = GlobalLock(layout);
        if (n > 1) names += ',';
        if (record) names += app::Neighbour().views->LayoutName(record);
        GlobalUnlock(layout);
    }
    return names;
}

std::string JoinedMacroNames(DocumentRecord* document) {
    std::string names, each;
    int key = 0;
    uint16_t flags = 0;
    app::MacroServices* macros = app::Neighbour().macros;
    for (int i = 0; macros && macros->MacListEntry(document, i, &each, &key, &flags); ++i) names += each + ",";
    return names;
}

// Writes one variable field's value as its own type; whether it had one.
bool ExportVariable(DocumentRecord* document, vorlo::Handle note, const schema::VariableFieldEntry& field) {
    std::vector<uint8_t> value(kValueRoom, 0);
    // A value counts as present when the read returns 0 and the mark byte lacks the absent bit.
    // The caller puts this result in the presence list, which is how a truth value written as 0
    // for want of a value differs from a real false.
    const bool present = schema::DocGetVariableValue(document, field.id, value.data(), field.type) == 0 &&
                         !(value[0] & kValueAbsent);
    switch (field.type) {
    case kNumber: {
        double number = 0;
        if (present) std::memcpy(&number, value.data() + 1, 8);
        VorloSetItemNumber(note, field.name, number);
        break;
    }
    case kText: {
        // Ends the text even when the value fills the room, since it is passed on as a
        // null-terminated string.
        value.back() = 0;
        VorloSetItemText(note, field.name, present ? reinterpret_cast<const char*>(value.data() + 1) : "");
        break;
    }
    case kDate: {
        // A missing date or time writes no item, unlike a missing number, which is written as 0.
        if (!present) break;
        uint32_t serial = 0;
        std::memcpy(&serial, value.data() + 1, 4);
        int y = 0, m = 0, d = 0;
        convDate(serial, &y, &m, &d);
        // The clock part is midnight; the import does not look at it, as DaySerial uses only day,
        // month and year.
        const TimeValues v{0, 0, 0, d, m, y - 1900, DayOfWeekFromSerial(static_cast<int32_t>(serial))};
        VorloSetItemTime(note, field.name, v);
        break;
    }
    case kTime: {
        if (!present) break;
        uint32_t time = 0;
        std::memcpy(&time, value.data() + 1, 4);
        int h = 0, mi = 0, s = 0, hu = 0;
        convTime(time, &h, &mi, &s, &hu);
        // A bare time has no day, so today's is filled in; the import takes back only the clock
        // through TimeOfDay. 14:30:05.50 goes out as 5, 30, 14 and today's date, without its
        // hundredths.
        const TimeParts today = MinutesToTimeParts(DocNowMinutes());
        const TimeValues v{s, mi, h, today.day, today.month, today.yearSince1900, today.weekday};
        VorloSetItemTime(note, field.name, v);
        break;
    }
    case kTruth: {
        uint16_t truth = 0;
        if (present) std::memcpy(&truth, value.data() + 1, 2);
        VorloSetItemUInt(note, field.name, truth ? 1 : 0);
        break;
    }
    default: break;
    }
    return present;
}

// The count is written first and decides whether the rest follows: with no recipients, or with
// 500, no other routing item is written.
void ExportRouting(const DocInfoRecord& info, vorlo::Handle note) {
    const MailAddressList& recipients = info.routing.recipients;
    const int n = recipients.count;
    const std::string countName = ItemName(kItemRecipientCount);
    if (n < 1 || n > kExchangeRecipientLimit) {
        VorloSetItemUInt(note, countName.c_str(), 0);
        return;
    }
    VorloSetItemUInt(note, countName.c_str(), static_cast<uint32_t>(n));
    VorloSetItemUInt(note, ItemName(kItemRoutePosition).c_str(), static_cast<uint32_t>(info.routingPosition));
    const std::string stem = ItemName(kItemRecipientStem);
    // Item numbers start at 1, so entries[0] goes under the stem plus "1". An entry without an
    // address leaves a gap in the numbers, while the count still includes it.
    for (int m = n; m >= 1; --m) {
        const MailAddress* entry = recipients.entries ? &recipients.entries[m - 1] : nullptr;
        if (entry && entry->address) VorloSetItemText(note, (stem + std::to_string(m)).c_str(), entry->address);
    }
    VorloSetItemText(note, ItemName(kItemRouteText).c_str(), info.routingText.Text());
    VorloSetItemUInt(note, ItemName(kItemReturnFlag).c_str(), info.routing.returnFlag);
}

}  // namespace

int DocInfoGroupwareBind() {
    Binding& b = Bound();
    // The database commands unload the client they share with the exchange
    // when they end: a binding without the table is made again.
    if (b.bound && docfile::VorloTable()) return 1;
    // Cleared first, so that a load or start failing below leaves the binding unbound and the next
    // call tries again.
    b.bound = false;
    if (!docfile::VorloLoadClient()) return 0;
    auto start = docfile::VorloSlot<vorlo::StartFn>(vorlo::kSlotStart);
    b.version = docfile::VorloClientVersion();
    if (!start || start()) return 0;
    b.bound = true;
    return 1;
}

// The end function is looked up in the client's table, so it has to be called before the unload.
// The reset binding makes the next import or export load and start the client anew.
void DocInfoGroupwareUnbind() {
    Binding& b = Bound();
    if (b.bound) {
        if (auto end = docfile::VorloSlot<vorlo::EndFn>(vorlo::kSlotEnd)) end();
    }
    docfile::VorloUnloadClient();
    b = Binding{};
}

int DocInfoGroupwareVersion() { return Bound().bound ? Bound().version : 0; }

void DocInfoImportGroupware(DocumentRecord* document, HGLOBAL block) {
    if (!document || !DocInfoGroupwareBind()) return;
    DocInfoRecord* info = DocInfoEnsure(document);
    if (!info) return;
    document->changedFlags |= 2;
    // A pushed block shorter than the head copied is refused whole.
    if (!block || GlobalSize(block) < CopySize()) return;
    const auto* head = static_cast<const uint8_t*>(GlobalLock(block));
    if (!head) return;
    // The copy outlives the pushed block: the source handle is read from it next, and a later
    // export finds both its handles there.
    std::memcpy(info->exchange, head, CopySize());
    const vorlo::Handle source = SourceHandle(info->exchange);
    ImportProperties(*info, source);
    ImportVariables(document, source);
    GlobalUnlock(block);
    // Queued last, when the variable fields already hold their imported values.
    QueueUpdateMacro(document);
}

// A stored note handle of 0 ends either request, even request 1, which writes into a duplicate of
// the source.
HGLOBAL DocInfoExportGroupware(DocumentRecord* document, int request) {
    if (!document || !DocInfoGroupwareBind()) return nullptr;
    DocInfoRecord* info = DocInfoOf(document);
    if (!info || NoteHandle(info->exchange) == 0) return nullptr;
    HGLOBAL result = nullptr;
    vorlo::Handle note = NoteHandle(info->exchange);
    if (request == 1) {
        result = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, kNoteBlockSize);
        if (!result) return nullptr;
        auto duplicate = docfile::VorloSlot<vorlo::DocDuplicateFn>(vorlo::kSlotDocDuplicate);
        vorlo::Handle made = 0;
        // If the source cannot be duplicated the block goes back still zeroed, with a handle of 0,
        // and no items are written.
        if (!duplicate || duplicate(SourceHandle(info->exchange), &made)) return result;
        if (auto* out = static_cast<uint8_t*>(GlobalLock(result))) {
            bytes::Put32(out, made);
            GlobalUnlock(result);
        }
        // From here one course of writing serves both requests: into the fresh duplicate for
        // request 1, otherwise into the exchange's own note.
        note = made;
    }
    VorloSetItemText(note, "Subject", info->subject.Text());
    VorloSetItemTextList(note, "Categories", info->categories.Text(), 0);
    const TimeParts revised = MinutesToTimeParts(info->modified);
    const TimeValues revisedValues{revised.second, revised.minute,        revised.hour,   revised.day,
                                   revised.month,  revised.yearSince1900, revised.weekday};
    VorloSetItemTime(note, "LastRevisionDate", revisedValues);
    VorloSetItemUInt(note, "NumberOfEdits", info->saves);
    VorloSetItemUInt(note, "SizeInPages", document->viewCount);

    uint16_t count = 0;
    schema::VariableFieldEntry* fields = schema::DocListVariableFields(document, &count);
    if (fields) {
        std::vector<double> presence;
        // Reserving up front means the push_back calls below need no memory of their own. On
        // failure the field list is freed, the properties already written stay, and request 1
        // still gets its block.
        try {
            presence.reserve(count);
        } catch (const std::bad_alloc&) {
            dfreeGFixed(fields);
            app::ShowMessageId(IDS_MSG_LOW_MEMORY_1, MB_OK, {});
            return result;
        }
        // One entry for each field, stored or not, because the import looks entries up by
        // position. Three fields of which the second is empty give 0, 1, 0.
        for (uint16_t i = 0; i < count; ++i) presence.push_back(ExportVariable(document, note, fields[i]) ? 0 : 1);
        dfreeGFixed(fields);
        VorloSetItemNumberList(note, ItemName(kItemValuePresent).c_str(), presence);
    }
    ExportRouting(*info, note);
    VorloSetItemTextList(note, ItemName(kItemTables).c_str(), JoinedTableNames(document).c_str(), 1);
    VorloSetItemTextList(note, ItemName(kItemViews).c_str(), JoinedViewNames(document).c_str(), 1);
    VorloSetItemTextList(note, ItemName(kItemMacros).c_str(), JoinedMacroNames(document).c_str(), 1);
    for (const char* size : {"SizeInWords", "SizeInCharacters", "SizeInK"}) VorloSetItemUInt(note, size, 0);
    return result;
}

HGLOBAL DocInfoFlowData(DocumentRecord* document) {
    HWND view = app::CurrentView().window;
    HWND flowWindow = view ? static_cast<HWND>(GetPropA(view, kFlowWindowProperty)) : nullptr;
    // GetPropA gives null for a property that is not set, so 0 means no choice and a stored index
    // has to start at 1.
    const auto index = flowWindow ? reinterpret_cast<uintptr_t>(GetPropA(flowWindow, kFlowProperty)) : 0;
    if (index == 0) return nullptr;
    uint32_t value = 0;
    if (!docfile::DocInfoGetFlowEntry(document, static_cast<int>(index), &value)) return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, kFlowBlockSize);
    auto* out = block ? static_cast<uint8_t*>(GlobalLock(block)) : nullptr;
    if (!out) {
        if (block) GlobalFree(block);
        return nullptr;
    }
    bytes::Put32(out, value);
    GlobalUnlock(block);
    // Removed only once the block is filled: a missing entry or a failed allocation leaves the
    // choice in place for another request.
    RemovePropA(flowWindow, kFlowProperty);
    return block;
}

}  // namespace files
