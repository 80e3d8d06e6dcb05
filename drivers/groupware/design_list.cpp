/*
 * Keeps a connection's forms, views and shared field definitions in sorted blocks, numbered across
 * the blocks from the front one on. RebuildDesignList reads the client's design collection in
 * chunks into a fresh list, carries over entries of the same name and id, and swaps the list in
 * only on success. ReadFormFields then walks the forms' bodies through FormFieldsData, which turns
 * to SharedFields for a field defined in a design document of its own, found through the
 * connection's list. An entry owns its open document handle, so entries are overwritten or freed
 * only after CloseDocument.
 */
#include "design_list.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "byte_order.h"
#include "vorlo_driver.h"

namespace lqvorlo {
namespace {

using namespace vorlo;

constexpr uint32_t kChunk = 1000;
// The mask decides what each returned record holds; ReadChunk's offsets for id, class and summary
// depend on it.
constexpr uint32_t kDesignReadMask = kReadId | kReadClass | kReadSummary;
constexpr uint16_t kFieldSkipped = 0x20;
constexpr uint16_t kFieldShared = 0x800;
constexpr uint16_t kTypeNames = 1792;
// The walk callbacks' own failure mark, not a status of the client; WalkBodies tells the two
// apart.
constexpr uint16_t kWalkFailed = 0xFFFF;
constexpr char kIndexViewBase[] = "(Vellomar Index";

bool Hidden(const std::string& name, uint16_t noteClass) {
    return noteClass == kClassDesign || (name.size() >= 2 && name.front() == '(' && name.back() == ')');
}

// Bisection in one block: the place where the name is or would go.
size_t PlaceInBlock(const VorloDesignBlock& block, const std::string& name, bool& found) {
    // The order is strcmp's, by bytes and with case; each block has to stay in it for the
    // bisection to work.
    found = false;
    const auto& e = block.entries;
    if (e.empty()) return 0;
    // Trying the last entry first makes an append in sorted order cost one comparison, and it
    // gives the loop below its upper bound.
    const int last = std::strcmp(name.c_str(), e.back().name.c_str());
    if (last > 0) return e.size();
    if (last == 0) {
        found = true;
        return e.size() - 1;
    }
    size_t lo = 0, hi = e.size() - 1;  // the name is before e[hi]
    // For "c" among "b", "d", "f": the middle "d" moves hi to 1, then "b" moves lo to 1, and 1 is
    // the place to insert before "d".
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const int c = std::strcmp(name.c_str(), e[mid].name.c_str());
        if (c == 0) {
            found = true;
            return mid;
        }
        if (c < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

void CloseDocument(VorloDesignEntry& entry) {
    if (entry.openDocument)
        if (auto close = ClientEntry<DocCloseFn>(kSlotDocClose)) close(entry.openDocument);
    // The handle is cleared even when no close function was at hand, so a second call does
    // nothing.
    entry.openDocument = 0;
}

// The title of a design entry from its summary: a text, or a text list's last
// entry (given its "(" back when the first entry opened a hidden name).
bool TitleOf(const uint8_t* summary, std::string& title) {
    auto value = ClientEntry<SummaryValueFn>(kSlotSummaryValue);
    const uint8_t* v = nullptr;
    uint16_t type = 0, length = 0;
    if (!value || value(summary, "$TITLE", &v, &type, &length) != 0) return false;
    std::string raw;
    if (type == kTypeText) {
        raw.assign(reinterpret_cast<const char*>(v), std::min<size_t>(length, 255));
    } else if (type == kTypeTextList && length >= 2) {
        const size_t count = bytes::Get16(v);
        // The length table itself must lie inside the item before any length is read from it.
        if (count == 0 || 2 + 2 * count > length) return false;
        size_t at = 2 + 2 * count;
        std::string first, last;
        for (size_t i = 0; i < count; ++i) {
            const size_t n = bytes::Get16(v + 2 + 2 * i);
            // `at` cannot pass `length`, because each text is checked before it is stepped over,
            // so the subtraction does not wrap.
            if (n > length - at) return false;
            (i == 0 ? first : last).assign(reinterpret_cast<const char*>(v + at), n);
            // `last` is overwritten on each round after the first, so it ends as the final text; a
            // list of one text needs this copy instead.
            if (i == 0 && count == 1) last = first;
            at += n;
        }
        raw = last.substr(0, 255);
        // A first text "(Old" and a last text "By name)" give "(By name)", which Hidden then
        // recognises by its two brackets.
        if (count > 1 && !first.empty() && first[0] == '(' && !raw.empty() && raw.back() == ')') raw.insert(0, "(");
    } else {
        return false;
    }
    if (raw.empty()) return false;
    char converted[512];
    auto convert = ClientEntry<ConvertTextFn>(kSlotConvertText);
    const uint16_t n = convert(1, raw.data(), static_cast<uint16_t>(raw.size()), converted, sizeof converted - 1);
    if (n == 0xFFFF || n == 0) return false;
    title.assign(converted, n);
    return true;
}

// Whether the entry's "$Flags" text keeps it out of the list.
bool Excluded(const uint8_t* summary, uint16_t noteClass) {
    const uint8_t* v = nullptr;
    uint16_t type = 0, length = 0;
    if (ClientEntry<SummaryValueFn>(kSlotSummaryValue)(summary, "$Flags", &v, &type, &length) != 0 || type != kTypeText)
        return false;
    const std::string_view flags(reinterpret_cast<const char*>(v), length);
    // 'U' keeps out an entry of any class, 'G' only a view.
    return flags.find('U') != std::string_view::npos ||
           (noteClass == kClassView && flags.find('G') != std::string_view::npos);
}

void ModifiedOf(const uint8_t* summary, uint8_t modified[8]) {
    const uint8_t* v = nullptr;
    uint16_t type = 0, length = 0;
    std::memset(modified, 0, 8);
    if (ClientEntry<SummaryValueFn>(kSlotSummaryValue)(summary, "$Modified", &v, &type, &length) == 0 &&
        type == kTypeTime && length == 8)
        std::memcpy(modified, v, 8);
}

// Moves the previous list's entry of that name and id into the new list.
bool Reuse(VorloDesignList* old, VorloDesignList& fresh, const std::string& name, uint32_t id) {
    if (!old) return false;
    const int number = DesignNumberByName(old, name);
    VorloDesignEntry* previous = number < 0 ? nullptr : DesignEntryAt(old, static_cast<size_t>(number));
    // The same name under another id is a different document, so the old handle and fields must
    // not be carried over.
    if (!previous || previous->id != id) return false;
    if (AddDesignEntry(fresh, name, id, previous->noteClass, previous->modified) != 0) return false;
    VorloDesignEntry* moved = DesignEntryAt(&fresh, static_cast<size_t>(DesignNumberByName(&fresh, name)));
    moved->openDocument = previous->openDocument;
    moved->fieldsRead = previous->fieldsRead;
    moved->fields = std::move(previous->fields);
    // The fresh list owns the document from here on. Clearing the old handle keeps FreeDesignList
    // from closing it when the old list goes. If the rebuild fails and the old list stays, the
    // entry is simply opened and read again on need.
    previous->openDocument = 0;
    previous->fieldsRead = false;
    return true;
}

// One chunk of the design collection into the new list; `more` when the client signals more.
int ReadChunk(VorloDesignList* old, VorloDesignList& fresh, uint16_t collection, CollectionPosition& position,
              bool first, bool& more) {
    Handle buffer = 0;
    uint32_t returned = 0;
    uint16_t signal = 0;
    // The first chunk reads from the position as the caller set it; later ones pass a step of one
    // kNavNext from where the position was left.
    const Status s = ClientEntry<ReadEntriesFn>(kSlotReadEntries)(collection, &position, first ? 0 : kNavNext,
                                                                  first ? 0 : 1, kNavNext, kChunk, kDesignReadMask,
                                                                  &buffer, nullptr, nullptr, &returned, &signal);
    if (s) return MapClientStatus(s, 0);
    more = (signal & kSignalMore) != 0;
    auto* p = static_cast<const uint8_t*>(ClientEntry<MemLockFn>(kSlotMemLock)(buffer));
    int result = kOk;
    for (uint32_t i = 0; i < returned && result == kOk; ++i) {
        // A record is a 4-byte id, a 2-byte class and a summary that begins with its own 16-bit
        // length: with a summary of 100 bytes the next record is 106 bytes on. The pointer moves
        // before the filters, so an entry passed over does not upset the next one.
        const uint32_t id = bytes::Get32(p);
        const uint16_t noteClass = bytes::Get16(p + 4);
        const uint8_t* summary = p + 6;
        p += 6 + bytes::Get16(summary);
        if (noteClass != kClassForm && noteClass != kClassView && noteClass != kClassDesign) continue;
        std::string title;
        if (!TitleOf(summary, title) || Excluded(summary, noteClass)) continue;
        if (Reuse(old, fresh, title, id)) continue;
        uint8_t modified[8];
        ModifiedOf(summary, modified);
        result = AddDesignEntry(fresh, title, id, noteClass, modified);
    }
    // A failed add ends the loop through its condition and not by a return, so the buffer is
    // unlocked and freed in that case as well.
    ClientEntry<MemUnlockFn>(kSlotMemUnlock)(buffer);
    ClientEntry<MemFreeFn>(kSlotMemFree)(buffer);
    return result;
}

// Travels through the client's walk as the untyped context. The wanted name is set only for
// SharedFields and points into a field record of the calling FormFieldsData, so it is good for
// that inner walk alone.
struct FieldsContext {
    std::vector<VorloFieldDefinition>* fields;
    VorloConnection* connection;
    const char* wanted;
    size_t wantedLength;
};

}  // namespace

bool ReadFieldRecord(const uint8_t* record, uint16_t type, uint32_t length, uint16_t& flags,
                     VorloFieldDefinition& field) {
    const size_t data = type == kFieldRecordNew ? 36 : 34;
    if (length < data) return false;
    flags = bytes::Get16(record + 4);
    field.itemType = bytes::Get16(record + 6);
    field.dateTimeSelector = record[17];
    const size_t d = bytes::Get16(record + 22), t = bytes::Get16(record + 24), v = bytes::Get16(record + 28),
                 n = bytes::Get16(record + 30);
    // Four texts follow the head in the order default formula, translation, validation, name, and
    // all must fit in what remains. With a 36-byte head and lengths 10, 0, 5 and 4, the name
    // starts at 51 and the record needs 55 bytes. The sum is made in size_t, where four 16-bit
    // lengths cannot overflow.
    if (d + t + v + n > length - data) return false;
    const char* at = reinterpret_cast<const char*>(record + data);
    field.defaultFormula.assign(at, d);
    field.translationFormula.assign(at + d, t);
    field.validationFormula.assign(at + d + t, v);
    field.name.assign(at + d + t + v, n);
    return true;
}

namespace {

uint16_t DefinitionFlags(uint16_t fieldFlags) {
    uint16_t flags = 0;
    if (fieldFlags & 0x2) flags |= kDefinitionEditable;
    if (fieldFlags & 0x100) flags |= kDefinitionFlag100;
    if (fieldFlags & 0x8) flags |= kDefinitionFlag8;
    return flags;
}

// Walks every "$Body" item of an open design document with the callback.
int WalkBodies(uint32_t document, vorlo::CompositeCallback callback, void* context) {
    uint32_t item = 0, length = 0;
    uint16_t type = 0;
    Handle value = 0;
    Status s = ClientEntry<ItemFindFn>(kSlotItemFind)(document, "$Body", 5, &item, &type, &value, &length);
    // A document without a "$Body" has no fields, which is no failure.
    if ((s & 0x3FFF) == kStatusItemNotFound) return kOk;
    while (s == 0) {
        const auto* bytesOf = static_cast<const uint8_t*>(ClientEntry<MemLockFn>(kSlotMemLock)(value));
        // The walk starts behind the value's first two bytes; the length test keeps `length - 2`
        // from wrapping. An item of another type is passed over as if walked.
        const Status walked = type == kTypeComposite && length >= 2 ? ClientEntry<CompositeWalkFn>(kSlotCompositeWalk)(
                                                                          bytesOf + 2, length - 2, callback, context)
                                                                    : kStatusOk;
        ClientEntry<MemUnlockFn>(kSlotMemUnlock)(value);
        // kWalkFailed must not reach MapClientStatus, which would take 0xFFFF for an unknown
        // client status and show a message box.
        if (walked) return walked == kWalkFailed ? kErrGeneral : MapClientStatus(walked, 0);
        s = ClientEntry<ItemNextFn>(kSlotItemNext)(document, item, "$Body", 5, &item, &type, &value, &length);
    }
    return (s & 0x3FFF) == kStatusItemNotFound ? kOk : MapClientStatus(s, 0);
}

// The handle stays with the entry until CloseDocument, so a repeated call costs nothing and
// callers must not close it themselves.
int EnsureOpen(uint32_t database, VorloDesignEntry& entry) {
    if (entry.openDocument) return kOk;
    Handle doc = 0;
    if (Status s = ClientEntry<DocOpenFn>(kSlotDocOpen)(database, entry.id, 0, &doc)) return MapClientStatus(s, 0);
    entry.openDocument = doc;
    return kOk;
}

}  // namespace

int AddDesignEntry(VorloDesignList& list, const std::string& name, uint32_t id, uint16_t noteClass,
                   const uint8_t modified[8]) {
    // All blocks are searched before anything is added, so a name stands in the list once. An
    // entry found is overwritten where it is and keeps its number.
    for (VorloDesignBlock& block : list.blocks) {
        bool found = false;
        const size_t at = PlaceInBlock(block, name, found);
        if (!found) continue;
        VorloDesignEntry& e = block.entries[at];
        // The open document and the fields belong to the old id and have to go before the new id
        // is set.
        CloseDocument(e);
        e.fields.clear();
        e.fieldsRead = false;
        e.id = id;
        e.noteClass = noteClass;
        e.hidden = Hidden(name, noteClass);
        std::memcpy(e.modified, modified, 8);
        return kOk;
    }
    const size_t need = kDesignEntrySize + name.size() + 1;
    if (need > kDesignBlockSize - 6) return kErrGeneral;
    // Only the front block takes new entries, and when it is full another is put before it. An
    // insertion can therefore shift entry numbers and move entries in memory: look up numbers and
    // pointers again after an add.
    if (list.blocks.empty() || kDesignBlockSize - list.blocks.front().used < need)
        list.blocks.insert(list.blocks.begin(), VorloDesignBlock{});
    VorloDesignBlock& newest = list.blocks.front();
    bool found = false;
    const size_t at = PlaceInBlock(newest, name, found);
    VorloDesignEntry e;
    e.id = id;
    e.noteClass = noteClass;
    e.hidden = Hidden(name, noteClass);
    std::memcpy(e.modified, modified, 8);
    e.name = name;
    newest.entries.insert(newest.entries.begin() + static_cast<ptrdiff_t>(at), std::move(e));
    newest.used += need;
    return kOk;
}

size_t DesignCount(const VorloDesignList* list) {
    size_t n = 0;
    if (list)
        for (const VorloDesignBlock& b : list->blocks) n += b.entries.size();
    return n;
}

VorloDesignEntry* DesignEntryAt(VorloDesignList* list, size_t number) {
    if (!list) return nullptr;
    for (VorloDesignBlock& b : list->blocks) {
        // With blocks of 3 and 5 entries, number 4 is past the first block and becomes entry 1 of
        // the second.
        if (number < b.entries.size()) return &b.entries[number];
        number -= b.entries.size();
    }
    return nullptr;
}

int DesignName(VorloDesignList* list, size_t number, char* buffer, size_t size, size_t& length) {
    length = 0;
    const VorloDesignEntry* e = DesignEntryAt(list, number);
    // The buffer needs room for the terminator, while `length` leaves it out and stays 0 on
    // failure.
    if (!e || !buffer || e->name.size() + 1 > size) return kErrGeneral;
    std::memcpy(buffer, e->name.c_str(), e->name.size() + 1);
    length = e->name.size();
    return kOk;
}

int DesignNumberByName(const VorloDesignList* list, const std::string& name) {
    if (!list) return -1;
    size_t before = 0;
    for (const VorloDesignBlock& b : list->blocks) {
        bool found = false;
        const size_t at = PlaceInBlock(b, name, found);
        // The blocks are counted in the same order as in DesignEntryAt, so the number found here
        // leads back to the same entry there.
        if (found) return static_cast<int>(before + at);
        before += b.entries.size();
    }
    return -1;
}

void FreeDesignList(VorloDesignList*& list) {
    if (!list) return;
    for (VorloDesignBlock& b : list->blocks)
        for (VorloDesignEntry& e : b.entries) CloseDocument(e);
    delete list;
    list = nullptr;
}

int RebuildDesignList(VorloConnection& c, int which) {
    const uint32_t database = which == 0 ? c.database : c.tempDatabase;
    // A connection without a temporary database is no error; its list is left as it is.
    if (which == 1 && !database) return kOk;
    uint16_t& collection = which == 0 ? c.designCollection : c.tempDesignCollection;
    VorloDesignList*& current = which == 0 ? c.designList : c.tempDesignList;
    // The collection stays open between rebuilds and is only refreshed, which is why its handle is
    // kept in the connection.
    if (collection) {
        if (Status s = ClientEntry<CollectionRefreshFn>(kSlotCollectionRefresh)(collection))
            return MapClientStatus(s, 0);
    } else {
        Handle opened = 0;
        if (Status s = ClientEntry<CollectionOpenFn>(kSlotCollectionOpen)(database, database, kDesignCollection, 0, 0,
                                                                          &opened, nullptr, nullptr, nullptr, nullptr))
            return MapClientStatus(s, 0);
        collection = static_cast<uint16_t>(opened);
    }
    auto* fresh = new (std::nothrow) VorloDesignList();
    if (!fresh) return kErrNoMemory;
    fresh->database = database;
    CollectionPosition position{};
    position.numbers[0] = 1;
    bool more = true, first = true;
    int result = kOk;
    while (more && result == kOk) {
        result = ReadChunk(current, *fresh, collection, position, first, more);
        first = false;
    }
    // The current list stays in use after a failure. Documents that Reuse had already moved are
    // closed with the fresh list.
    if (result != kOk) {
        FreeDesignList(fresh);
        return result;
    }
    // The old list can go only now, because ReadChunk takes entries from it until the last chunk.
    FreeDesignList(current);
    current = fresh;
    return kOk;
}

// The first failure ends the run; views opened before it stay open in their entries.
int OpenViewDocuments(VorloDesignList& list) {
    for (VorloDesignBlock& b : list.blocks)
        for (VorloDesignEntry& e : b.entries)
            if (e.noteClass == kClassView)
                if (int r = EnsureOpen(list.database, e)) return r;
    return kOk;
}

int ReadFormFields(VorloConnection& c) {
    if (!c.designList) return kErrGeneral;
    // A form whose body cannot be read stays without fields; the others are read all the same.
    int first = kOk;
    for (VorloDesignBlock& b : c.designList->blocks)
        for (VorloDesignEntry& e : b.entries) {
            // Forms already read are passed over, so a repeated call costs only the new forms and
            // those that failed before.
            if (e.noteClass != kClassForm || e.fieldsRead) continue;
            Handle doc = 0;
            if (Status s = ClientEntry<DocOpenFn>(kSlotDocOpen)(c.designList->database, e.id, 0, &doc)) {
                // Only the first failure is kept as the result. Testing before mapping also spares
                // the user a message box for each further form that cannot be opened.
                if (first == kOk) first = MapClientStatus(s, 0);
                continue;
            }
            std::vector<VorloFieldDefinition> fields;
            FieldsContext context{&fields, &c, nullptr, 0};
            const int r = WalkBodies(doc, &FormFieldsData, &context);
            ClientEntry<DocCloseFn>(kSlotDocClose)(doc);
            if (r) {
                if (first == kOk) first = r;
                continue;
            }
            // The fields are handed over only after a whole walk, so a form that failed halfway
            // does not hold part of its fields.
            e.fields = std::move(fields);
            e.fieldsRead = true;
        }
    return first;
}

int OpenDesignDocument(VorloConnection& c, size_t number, uint32_t& handle) {
    VorloDesignEntry* e = DesignEntryAt(c.designList, number);
    if (!e) return kErrGeneral;
    if (int r = EnsureOpen(c.designList->database, *e)) return r;
    // The entry still owns this handle; the caller borrows it.
    handle = e->openDocument;
    return kOk;
}

// Returns 1 with the name in the buffer, 0 when no number is free, and an error when the buffer is
// missing or too small.
int NewIndexViewName(const VorloDesignList& list, char* buffer, size_t size) {
    const size_t count = DesignCount(&list);
    // Only numbers below the count of entries are tracked, and higher ones are ignored. All can be
    // taken only if each entry in the list is an index view with a number of its own.
    std::vector<bool> taken(count, false);
    const size_t baseLength = sizeof kIndexViewBase - 1;
    for (const VorloDesignBlock& b : list.blocks)
        for (const VorloDesignEntry& e : b.entries) {
            if (e.name.compare(0, baseLength, kIndexViewBase) != 0) continue;
            std::string rest = e.name.substr(baseLength);
            // "(Vellomar Index)" leaves nothing here and counts as number 0; "(Vellomar Index12)"
            // leaves "12".
            if (!rest.empty() && rest.back() == ')') rest.pop_back();
            size_t n = 0;
            bool digits = true;
            for (char ch : rest) {
                // Stopping once n exceeds the count keeps a long row of digits from overflowing
                // it; such a number would not be tracked anyway.
                if (ch < '0' || ch > '9' || n > count) {
                    digits = false;
                    break;
                }
                n = n * 10 + static_cast<size_t>(ch - '0');
            }
            if (digits && n < count) taken[n] = true;
        }
    size_t free = 0;
    while (free < count && taken[free]) ++free;
    // With 0, 1 and 3 taken among ten entries the free number is 2. An empty list has count 0 and
    // goes on to the plain name.
    if (free == count && count > 0) return 0;
    const std::string name =
        free == 0 ? std::string(kIndexViewBase) + ")" : std::string(kIndexViewBase) + std::to_string(free) + ")";
    if (!buffer || name.size() + 1 > size) return kErrGeneral;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return 1;
}

}  // namespace lqvorlo

using namespace lqvorlo;

// A zero return lets the walk go on, also for records that are no field definitions; kWalkFailed
// stops it and fails the form.
uint16_t FormFieldsData(const uint8_t* record, uint16_t type, uint32_t length, void* context) {
    if (type != kFieldRecordOld && type != kFieldRecordNew) return 0;
    auto* ctx = static_cast<FieldsContext*>(context);
    VorloFieldDefinition field;
    uint16_t fieldFlags = 0;
    if (!ReadFieldRecord(record, type, length, fieldFlags, field)) return kWalkFailed;
    if (fieldFlags & kFieldSkipped) return 0;
    if (fieldFlags & kFieldShared) {
        char converted[64];
        const std::string raw = field.name.substr(0, 32);
        // The list holds titles in the system's character set, so the name is converted for the
        // lookup. The inner walk below compares with the raw name instead, because the records
        // hold it unconverted.
        const uint16_t n = ClientEntry<vorlo::ConvertTextFn>(vorlo::kSlotConvertText)(
            1, raw.data(), static_cast<uint16_t>(raw.size()), converted, sizeof converted - 1);
        if (n == 0xFFFF) return 0;
        VorloConnection& c = *ctx->connection;
        const int number = DesignNumberByName(c.designList, std::string(converted, n));
        VorloDesignEntry* shared = number < 0 ? nullptr : DesignEntryAt(c.designList, static_cast<size_t>(number));
        // A shared field whose definition is not in the list is left out, and the form's other
        // fields are still read.
        if (!shared || shared->noteClass != vorlo::kClassDesign) return 0;
        // The document stays open in its entry, so other forms using the same field do not open it
        // again. Nothing is inserted into the list here, which matters because ReadFormFields is
        // looping over it.
        if (EnsureOpen(c.designList->database, *shared)) return kWalkFailed;
        FieldsContext inner{ctx->fields, ctx->connection, field.name.data(), field.name.size()};
        return WalkBodies(shared->openDocument, &SharedFields, &inner) ? kWalkFailed : 0;
    }
    field.flags = DefinitionFlags(fieldFlags);
    // Both bits of 0x5 must be set; one alone does not make it a names field.
    if (field.itemType == kTypeNames || (fieldFlags & 0x5) == 0x5) field.flags |= kDefinitionNames;
    ctx->fields->push_back(std::move(field));
    return 0;
}

uint16_t SharedFields(const uint8_t* record, uint16_t type, uint32_t length, void* context) {
    if (type != kFieldRecordOld && type != kFieldRecordNew) return 0;
    auto* ctx = static_cast<FieldsContext*>(context);
    VorloFieldDefinition field;
    uint16_t fieldFlags = 0;
    if (!ReadFieldRecord(record, type, length, fieldFlags, field)) return kWalkFailed;
    // Only the definition with exactly the wanted name is taken. Comparing the sizes first keeps
    // memcmp within both names.
    if (field.name.size() != ctx->wantedLength || std::memcmp(field.name.data(), ctx->wanted, ctx->wantedLength) != 0)
        return 0;
    field.flags = DefinitionFlags(fieldFlags);
    // This is the same vector the outer walk fills, so the shared field takes its place in the
    // form's own order.
    ctx->fields->push_back(std::move(field));
    return 0;
}
