// A table read as a select: the select is the table itself, read one record
// at a time in the table's own order. Memo texts of a table whose text items
// are memo fields are read along with each record and kept in the table's
// extra blocks; the engine asks for them through ReadSelectMemo.
#include <cstring>
#include <new>

#include "byte_order.h"
#include "item_values.h"
#include "memo_values.h"
#include "select_state.h"
#include "vorlo_driver.h"
#include "vorlo_records.h"
#include "vorlo_slots.h"
#include "vorlo_utilities.h"

namespace lqvorlo {

void FreeSelectState(VorloTable& t) {
    delete t.selectState;
    t.selectState = nullptr;
}

namespace {

constexpr uint32_t kMemoLengthSize = 4;

VorloSelectState* SelectStateOf(VorloTable& t) {
    if (!t.selectState) t.selectState = new (std::nothrow) VorloSelectState();
    return t.selectState;
}

// Reads each memo field's text of record `id` into an extra block of its
// own (the first block stays ReadMemo's) and writes its length as the
// field's value in the record image. A failing read leaves length 0.
int ReadMemoTexts(VorloTable& t, VorloSelectState& state, uint32_t id, uint8_t* image, uint32_t room) {
    state.memos.clear();
    uint32_t used = bytes::Get32(image);
    size_t block = 0;
    for (uint32_t i = 0; i < t.head.fieldCount; ++i) {
        const FieldDescriptor& f = t.head.fields[i];
        if (f.valueType != kFieldMemo) continue;
        char* text = ExtraTextBlock(t, ++block);
        if (!text) return kErrNoMemory;
        uint8_t blank = 0;
        uint32_t size = kMemoTextLimit + 1, length = 0;
        if (ReadMemo(&t, &id, i, &blank, &size, reinterpret_cast<uint8_t*>(text), &length, nullptr) != kOk ||
            (blank & kBlankValue) || length == 0) {
            text[0] = 0;
            length = 0;
        } else {
            text[std::min(length, kMemoTextLimit)] = 0;
            length = static_cast<uint32_t>(std::strlen(text));
        }
        state.memos.push_back({i, text, length});
        if (used + kMemoLengthSize > room) return kErrBufferSmall;
        bytes::Put32(image + used, length);
        bytes::Put32(image + 8 + 4 * f.valueSlot, used);
        used += kMemoLengthSize;
    }
    bytes::Put32(image, used);
    return kOk;
}

const SelectMemo* KeptMemo(const VorloTable& t, uint32_t id, uint32_t field) {
    const VorloSelectState* state = t.selectState;
    if (!state || !state->started || state->lastId != id) return nullptr;
    for (const SelectMemo& m : state->memos)
        if (m.field == field) return &m;
    return nullptr;
}

}  // namespace
}  // namespace lqvorlo

using namespace lqvorlo;

// Counts the table's records; the select it prepares is the table itself,
// so both values stay 0 and the select text is empty.
VLMR_EXPORT int MakeSelect(SlotWord, SlotWord, SlotWord* first, SlotWord* second, char* text, VorloTable* t,
                           int32_t* count) {
    if (!t) return kErrBadArgument;
    if (first) *first = 0;
    if (second) *second = 0;
    if (text) text[0] = 0;
    int32_t n = -1;
    const int r = RecordCount(t, &n, 1);
    if (count) *count = n;
    return r;
}

// Only the empty select text of MakeSelect is served: the handle is the
// table, the information tells the open option and whether the database is
// local (17) or on a server (18).
VLMR_EXPORT int OpenSelect(SlotWord, const char* text, VorloTable** handle, SlotWord* information, VorloTable* t,
                           SlotWord) {
    if (!handle || !t) return kErrBadArgument;
    *handle = nullptr;
    if (text && text[0]) return kErrNotSupported;
    if (information) {
        if (t->flags & kTableOpenOption0) information[0] |= 1;
        information[1] = IsLocal(t) ? 17 : 18;
    }
    if (VorloSelectState* state = SelectStateOf(*t)) {
        state->started = false;
        state->lastId = 0;
        state->memos.clear();
    } else {
        return kErrNoMemory;
    }
    *handle = t;
    return kOk;
}

VLMR_EXPORT int CloseSelect(VorloTable*) { return kOk; }

// One record per call: the first record, then the one after the record
// read last; `end` is set when there is none.
VLMR_EXPORT int ReadSelect(VorloTable* t, SlotWord size, uint8_t* image, SlotWord* end) {
    if (!t || !image || !end) return kErrBadArgument;
    *end = 0;
    VorloSelectState* state = SelectStateOf(*t);
    if (!state) return kErrNoMemory;
    int32_t count = 1;
    auto* buffer = reinterpret_cast<RecordBuffer*>(image);
    const int r = state->started ? ReadNext(&t->head, 0, nullptr, &state->lastId, &count, size, buffer)
                                 : ReadFirst(&t->head, 0, &count, size, buffer);
    if (r != kOk) return r;
    if (count == 0) {
        *end = 1;
        state->memos.clear();
        return kOk;
    }
    const uint32_t id = bytes::Get32(image + 8 + 4 * t->head.fieldCount + 1);
    if (t->flags & kTableTextAsMemoField) {
        if (const int m = ReadMemoTexts(*t, *state, id, image, static_cast<uint32_t>(size))) {
            // The record is not taken: the next call reads it again. The
            // memo blocks no longer hold the texts of the record read last.
            state->memos.clear();
            return m;
        }
    } else {
        state->memos.clear();
    }
    state->started = true;
    state->lastId = id;
    return kOk;
}

// A memo value of the select's records: the text kept by ReadSelect for the
// record read last, else read from the document as ReadMemo does.
VLMR_EXPORT int ReadSelectMemo(VorloTable* t, const uint32_t* id, SlotWord field, uint8_t* nullFlag,
                               uint32_t* bufferSize, uint8_t* buffer, uint32_t* needed, uint8_t* locator) {
    if (!t || !id || !nullFlag || !bufferSize || !needed) return kErrBadArgument;
    if (field < 0 || static_cast<uint32_t>(field) >= t->head.fieldCount) return kErrBadArgument;
    if (const SelectMemo* m = KeptMemo(*t, *id, static_cast<uint32_t>(field))) {
        *nullFlag = m->length ? 0 : kBlankValue;
        *needed = m->length ? m->length + 1 : 0;
        const uint32_t n = std::min(*bufferSize, *needed);
        if (buffer && n) {
            std::memcpy(buffer, m->text, n - 1);
            buffer[n - 1] = 0;
        }
        *bufferSize = n;
        return kOk;
    }
    *nullFlag = 0;
    *needed = 0;
    return ReadMemo(t, id, field, nullFlag, bufferSize, buffer, needed, locator);
}
