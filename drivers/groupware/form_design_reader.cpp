// GetFormInfo: a form's "$Body" items read record by record into the
// engine's layout records (a font table, paragraphs, text runs and the
// table's fields), over as many calls as the caller's buffer needs.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "byte_order.h"
#include "design_list.h"
#include "form_design.h"
#include "vorlo_driver.h"
#include "vorlo_slots.h"
#include "vorlo_utilities.h"

namespace lqvorlo {

namespace {

using namespace vorlo;

// Turns a form's stored body into a run of records, each led by its type and length, in the
// caller's buffer. GetFormInfo begins with StartRead, which opens the form and writes the fonts;
// Walk then frames each body record with RecordAt and passes it to TakeRecord, which writes
// through Output::Room. When the buffer fills, the FormReadState stays in info->state, and a call
// flagged kFormInfoMore resumes at the record that did not fit. A read that finishes or fails on
// the way frees the state, as does a call flagged kFormInfoClose.
constexpr uint16_t kOpenForRead = 8;
constexpr size_t kFontEntry = 34;
// FontIndex gives a font's place as one byte, so 256 entries, 0 to 255, are the most a text record
// can refer to.
constexpr size_t kMaxFonts = 256;
constexpr size_t kMaxTabs = 20;
// 18 bytes up to the tabs plus 20 tabs of 2 bytes make 58.
constexpr uint16_t kParagraphRecordLength = 58;
// The most text a text record (11 bytes besides its text) takes.
constexpr size_t kTextRecordRoom = 0xFFFF - 12;

// A paragraph's layout as the engine takes it.
struct ParagraphLayout {
    uint16_t alignment = 0;
    // These values stand for a paragraph whose definition is absent, unknown or too short.
    uint16_t values[5] = {0, 0, 1440, 0, 1440};
    uint16_t tabCount = 0;
    uint16_t tabs[kMaxTabs] = {};
};

// Family comes first here and in the output, while the stored "$Fonts" entries put the face first.
struct FontEntry {
    uint8_t family;
    uint8_t face;
    char name[32];
};

}  // namespace

// Lives across calls, with the current item still locked in between. `bytes` points into that
// locked value and is valid only until UnlockItem. `definitions` outlasts a single item because a
// paragraph may refer to a definition read in an earlier item or call.
struct FormReadState {
    Handle document = 0;
    uint32_t item = 0;
    Handle value = 0;
    const uint8_t* bytes = nullptr;  // the locked value after its type word
    uint32_t length = 0;
    // Counted from `bytes`; it stands at the start of the next record to take.
    uint32_t position = 0;
    uint32_t formId = 0;
    std::vector<FontEntry> fonts;
    std::vector<std::pair<uint16_t, ParagraphLayout>> definitions;
};

namespace {

// The definition's alignment code as the engine numbers it.
uint16_t EngineAlignment(uint16_t alignment) {
    switch (alignment) {
    case 1:
        return 2;
    case 3:
        return 1;
    case 4:
        return 3;
    default:
        return 0;
    }
}

// The output being filled by one call.
struct Output {
    FormInfoBlock& info;
    uint32_t used = 0;
    // -1 means none, because 0 is a real offset: on a continued call a paragraph can be the first
    // record in the buffer.
    int64_t openParagraph = -1;  // the offset of this call's open paragraph record

    // Reserves a zeroed record and fills in its type and length, so the record's own data starts
    // at byte 4. A null result changes nothing, which lets the same body record be tried again
    // with a fresh buffer: with 40 bytes left, a 58-byte paragraph is refused whole.
    uint8_t* Room(uint16_t type, uint32_t length) {
        if (length > info.size - used) return nullptr;
        uint8_t* at = info.buffer + used;
        std::memset(at, 0, length);
        bytes::Put16(at, type);
        bytes::Put16(at + 2, length);
        used += length;
        ++info.records;
        return at;
    }
};

// Covers everything after the 4-byte head, so a second call on the same record fully replaces the
// first layout.
void PutLayout(uint8_t* record, const ParagraphLayout& p) {
    bytes::Put16(record + 4, p.alignment);
    for (int i = 0; i < 5; ++i) bytes::Put16(record + 6 + 2 * i, p.values[i]);
    bytes::Put16(record + 16, p.tabCount);
    for (size_t i = 0; i < kMaxTabs; ++i) bytes::Put16(record + 18 + 2 * i, p.tabs[i]);
}

void AddFontsOfItems(FormReadState& state) {
    uint32_t item = 0, length = 0;
    uint16_t type = 0;
    Handle value = 0;
    Status s = ClientEntry<ItemFindFn>(kSlotItemFind)(state.document, "$Fonts", 6, &item, &type, &value, &length);
    while (!s) {
        const auto* p = static_cast<const uint8_t*>(ClientEntry<MemLockFn>(kSlotMemLock)(value));
        // Entries start after the 2-byte type word; an incomplete entry at the end is left out.
        for (uint32_t at = 2; p && at + kFontEntry <= length && state.fonts.size() < kMaxFonts; at += kFontEntry) {
            FontEntry f{};
            f.face = p[at];
            f.family = p[at + 1];
            std::memcpy(f.name, p + at + 2, sizeof f.name);
            state.fonts.push_back(f);
        }
        ClientEntry<MemUnlockFn>(kSlotMemUnlock)(value);
        s = ClientEntry<ItemNextFn>(kSlotItemNext)(state.document, item, "$Fonts", 6, &item, &type, &value, &length);
    }
}

bool WriteFontTable(const FormReadState& state, Output& out) {
    // The three starting fonts alone need 6 + 3 * 34 = 108 bytes, so a first call with a smaller
    // buffer fails.
    const auto length = static_cast<uint32_t>(6 + kFontEntry * state.fonts.size());
    uint8_t* r = out.Room(kFormInfoFonts, length);
    if (!r) return false;
    bytes::Put16(r + 4, static_cast<uint32_t>(state.fonts.size()));
    for (size_t i = 0; i < state.fonts.size(); ++i) {
        uint8_t* f = r + 6 + kFontEntry * i;
        f[0] = state.fonts[i].family;
        f[1] = state.fonts[i].face;
        std::memcpy(f + 2, state.fonts[i].name, sizeof state.fonts[i].name);
    }
    return true;
}

// An item that is not composite gets null `bytes` and length 0, so Walk passes over it. Its value
// handle is kept, since it still has to be unlocked.
void LockItem(FormReadState& state, uint16_t type) {
    const auto* p = static_cast<const uint8_t*>(ClientEntry<MemLockFn>(kSlotMemLock)(state.value));
    const bool usable = p && type == kTypeComposite && state.length >= 2;
    state.bytes = usable ? p + 2 : nullptr;
    state.length = usable ? state.length - 2 : 0;
    state.position = 0;
}

// Clearing the handle makes a second call do nothing, so FreeState can run whether or not Walk has
// already unlocked the item.
void UnlockItem(FormReadState& state) {
    if (state.value) ClientEntry<MemUnlockFn>(kSlotMemUnlock)(state.value);
    state.value = 0;
    state.bytes = nullptr;
}

// Copes with a state that StartRead left half built: only a handle that was set is unlocked or
// closed, and the value goes before the document it came from.
void FreeState(FormInfoBlock& info) {
    if (auto* state = static_cast<FormReadState*>(info.state)) {
        UnlockItem(*state);
        if (state->document) ClientEntry<DocCloseFn>(kSlotDocClose)(state->document);
        delete state;
    }
    info.state = nullptr;
}

// The first call: the form opened, the font table written, the first body item locked.
Status StartRead(VorloTable& t, const char* formName, FormInfoBlock& info, Output& out, int& failure) {
    auto* state = new (std::nothrow) FormReadState();
    if (!state) {
        failure = kErrNoMemory;
        return 0;
    }
    // Stored before anything is opened, so that FreeState in GetFormInfo releases whatever the
    // later steps reached. Driver errors go out through `failure` with a return of 0, client
    // errors through the returned status.
    info.state = state;
    VorloConnection& c = *t.connection;
    const int number = DesignNumberByName(c.designList, formName);
    const VorloDesignEntry* entry = number < 0 ? nullptr : DesignEntryAt(c.designList, static_cast<size_t>(number));
    // A design element of another class under the same name does not count as the form.
    if (!entry || entry->noteClass != kClassForm) {
        failure = kErrNotFound;
        return 0;
    }
    state->formId = entry->id;
    if (Status s = ClientEntry<DocOpenFn>(kSlotDocOpen)(c.database, entry->id, kOpenForRead, &state->document))
        return s;
    // FontIndex takes the first match, so for faces 0, 1 and 4 these entries win over any from
    // "$Fonts".
    state->fonts = {{0x10, 0, {}}, {0x20, 1, {}}, {0x30, 4, {}}};
    AddFontsOfItems(*state);
    if (!WriteFontTable(*state, out)) {
        failure = kErrNotSupported;
        return 0;
    }
    uint16_t type = 0;
    if (Status s = ClientEntry<ItemFindFn>(kSlotItemFind)(state->document, "$Body", 5, &state->item, &type,
                                                          &state->value, &state->length))
        return s;
    LockItem(*state, type);
    return 0;
}

// The frame of the record at the position: its signature and its bytes.
bool RecordAt(const FormReadState& state, uint16_t& signature, uint32_t& length) {
    const uint8_t* p = state.bytes + state.position;
    const uint32_t left = state.length - state.position;
    if (left < 2) return false;
    uint32_t head = 2;
    // The second byte selects the frame: 0 means a 6-byte head with a 32-bit length, 0xFF a 4-byte
    // head with a 16-bit length, and any other value is itself the length. Bytes 0x21 0x04 thus
    // give signature 0x21 and a record of 4 bytes, 2 of them the head.
    if (p[1] == 0 || p[1] == 0xFF) {
        head = p[1] == 0 ? 6 : 4;
        if (left < head) return false;
        signature = static_cast<uint16_t>(bytes::Get16(p));
        length = p[1] == 0 ? bytes::Get32(p + 2) : bytes::Get16(p + 2);
    } else {
        signature = p[0];
        length = p[1];
    }
    // The length includes the head, so this lower bound makes Walk move forward each time, and the
    // upper bound keeps the record inside the item.
    return length >= head && length <= left;
}

ParagraphLayout DefinitionLayout(const uint8_t* r, uint32_t length) {
    ParagraphLayout p;
    if (length < 22) return p;
    p.alignment = EngineAlignment(static_cast<uint16_t>(bytes::Get16(r + 6)));
    for (int i = 0; i < 5; ++i) p.values[i] = static_cast<uint16_t>(bytes::Get16(r + 10 + 2 * i));
    p.tabCount = static_cast<uint16_t>(bytes::Get16(r + 20));
    // A tab is read only if both its bytes lie within the record: a length of 30 gives four tabs,
    // at offsets 22 to 28.
    for (size_t i = 0; i < kMaxTabs && 24 + 2 * i <= length; ++i)
        p.tabs[i] = static_cast<uint16_t>(bytes::Get16(r + 22 + 2 * i));
    return p;
}

// The driver's number of the stored table field the record names; -1 for none.
int64_t FieldNumber(const VorloTable& t, const FormReadState& state, const uint8_t* r, uint16_t signature,
                    uint32_t length) {
    uint16_t flags = 0;
    VorloFieldDefinition field;
    if (!ReadFieldRecord(r, signature, length, flags, field)) return -1;
    for (uint32_t i = 0; i < t.head.fieldCount; ++i) {
        const VorloFieldInfo* info = t.fieldInfos ? t.fieldInfos[i] : nullptr;
        if (!info || (info->flags & kFieldNeverWritten)) continue;
        // A field info with form id 0 matches on any form; otherwise it must belong to the form
        // being read.
        if (info->formId && info->formId != state.formId) continue;
        // The lengths are compared first because strncasecmp alone would let "Total" match the
        // start of "TotalTax".
        if (info->nameLength == field.name.size() &&
            strncasecmp(info->Name(), field.name.data(), field.name.size()) == 0)
            return i;
    }
    return -1;
}

// A face that is not in the table falls back to entry 0.
uint8_t FontIndex(const FormReadState& state, uint8_t face) {
    for (size_t i = 0; i < state.fonts.size(); ++i)
        if (state.fonts[i].face == face) return static_cast<uint8_t>(i);
    return 0;
}

// Writes the output of one body record; false when it does not fit.
bool TakeRecord(const VorloTable& t, FormReadState& state, Output& out, const uint8_t* r, uint16_t signature,
                uint32_t length) {
    switch (signature) {
    case kParagraphDefinition:
        if (length >= 6)
            state.definitions.emplace_back(static_cast<uint16_t>(bytes::Get16(r + 4)), DefinitionLayout(r, length));
        return true;
    case kParagraph: {
        // The offset is noted before Room moves `used` past the record.
        const uint32_t at = out.used;
        uint8_t* p = out.Room(kFormInfoParagraph, kParagraphRecordLength);
        if (!p) return false;
        // The paragraph gets the default layout at once, so it is complete even if no reference
        // follows.
        PutLayout(p, ParagraphLayout{});
        out.openParagraph = at;
        return true;
    }
    case kParagraphReference:
        if (out.openParagraph >= 0 && length >= 4) {
            const uint16_t id = static_cast<uint16_t>(bytes::Get16(r + 2));
            ParagraphLayout layout;
            // The loop runs to the end on purpose of the rule that the latest definition with this
            // id wins; an unknown id leaves the defaults.
            for (const auto& [definition, value] : state.definitions)
                if (definition == id) layout = value;
            PutLayout(out.info.buffer + out.openParagraph, layout);
        }
        // Closes the paragraph, so a second reference cannot change its layout.
        out.openParagraph = -1;
        return true;
    case kTextRun: {
        if (length < 8) return true;
        std::string text;
        const std::string_view raw(reinterpret_cast<const char*>(r + 8), length - 8);
        if (!FromClientText(raw, text, kTextRecordRoom)) text.assign(raw);
        // A text the conversion could not take is kept as it stands, cut so
        // that the record's length word still counts it.
        if (text.size() > kTextRecordRoom) text.resize(kTextRecordRoom);
        // Ten bytes precede the text and one zero byte, left by Room, follows it: "Name" makes a
        // 15-byte record whose count at byte 8 is 4.
        uint8_t* p = out.Room(kFormInfoText, static_cast<uint32_t>(11 + text.size()));
        if (!p) return false;
        p[4] = FontIndex(state, r[4]);
        p[5] = r[5];
        p[6] = r[7];
        bytes::Put16(p + 8, static_cast<uint32_t>(text.size()));
        std::memcpy(p + 10, text.data(), text.size());
        return true;
    }
    case kFieldRecordOld:
    case kFieldRecordNew: {
        const int64_t number = FieldNumber(t, state, r, signature, length);
        // A field that the table does not hold is skipped; true here means the body record is
        // dealt with, not that something was written.
        if (number < 0) return true;
        uint8_t* p = out.Room(kFormInfoField, 8);
        if (!p) return false;
        bytes::Put32(p + 4, static_cast<uint32_t>(number));
        return true;
    }
    default:
        return true;
    }
}

// Walks the body from the kept position. 0 with `full` when the buffer is
// full, 0 at the end of the last item, else a client status.
Status Walk(const VorloTable& t, FormReadState& state, Output& out, bool& full, bool& damaged) {
    full = damaged = false;
    for (;;) {
        while (state.bytes && state.position < state.length) {
            uint16_t signature = 0;
            uint32_t length = 0;
            if (!RecordAt(state, signature, length)) {
                damaged = true;
                return 0;
            }
            if (!TakeRecord(t, state, out, state.bytes + state.position, signature, length)) {
                // The position has not moved, so the next call takes this same record again.
                full = true;
                return 0;
            }
            // Records start at even offsets: one of 7 bytes moves the position by 8.
            state.position += length + (length & 1);
        }
        // Must come before the search below, which overwrites `state.value` with the next item's
        // handle.
        UnlockItem(state);
        uint16_t type = 0;
        const Status s = ClientEntry<ItemNextFn>(kSlotItemNext)(state.document, state.item, "$Body", 5, &state.item,
                                                                &type, &state.value, &state.length);
        // Only the low 14 bits are compared. Running out of "$Body" items is the normal end,
        // whereas StartRead treats a missing first one as an error.
        if ((s & 0x3FFF) == kStatusItemNotFound) return 0;
        if (s) return s;
        LockItem(state, type);
    }
}

}  // namespace

}  // namespace lqvorlo

using namespace lqvorlo;

VLMR_EXPORT int GetFormInfo(VorloTable* t, const char* formName, FormInfoBlock* info) {
    if (!info) return kErrBadArgument;
    // Handled before the other checks, so closing needs neither a table nor a buffer and does no
    // harm when no read is pending.
    if (info->flags & kFormInfoClose) {
        FreeState(*info);
        info->flags = 0;
        return kOk;
    }
    const bool more = (info->flags & kFormInfoMore) != 0;
    // A first call on a pending read, or a continuation without one.
    if (more != (info->state != nullptr)) return kErrNotSupported;
    if (!t || !t->connection || !info->buffer || (!more && !formName)) return kErrBadArgument;
    // The count and the output offset start over on each call, so the caller must use up the
    // buffer before asking for more.
    info->records = 0;
    info->flags &= static_cast<uint16_t>(~kFormInfoMore);
    Output out{*info};
    int failure = kOk;
    Status s = more ? 0 : StartRead(*t, formName, *info, out, failure);
    bool full = false, damaged = false;
    if (!s && failure == kOk) s = Walk(*t, *static_cast<FormReadState*>(info->state), out, full, damaged);
    // On a first call the font table already counts as a record, so a body record too large for
    // the buffer is reported only by the call after it.
    if (!s && failure == kOk && full) {
        // A record larger than the whole buffer would never come.
        if (info->records == 0) failure = kErrBufferSmall;
        else {
            info->flags |= kFormInfoMore;
            return kOk;
        }
    }
    if (damaged) failure = kErrGeneral;
    // Reached on success and failure alike; only the return above, with more to come, keeps the
    // state.
    FreeState(*info);
    if (failure != kOk) return failure;
    return MapClientStatus(s, 0);
}
