// The Propbox panel library's entry: clients, colours, the panel window and
// embedded controls by command code; the requests its controls send.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/win_module.h"
#include "propbox_internal.h"

namespace qrui {

namespace {

// The library's own colour table (palette indices, -2 no colour).
constexpr int32_t kOwnTable[16] = {-2, 0, 7, 15, 23, 31, 39, 47, 55, 63, 79, 95, 111, 127, 175, 239};
constexpr size_t kMaxText = 65536;

// The request object the program's own client receives: a record and the
// reply it reports.
class RecordRequest final : public QruiRequestObject {
public:
    // Holds a reference, not a copy: what the client sets through the object lands in the caller's
    // record. The object lives on the stack of AskRecord, so it must not be used after the
    // callback returns.
    explicit RecordRequest(QruiValueRecord& record) : record_(record) {}
    uint16_t PropertyId() override { return record_.id; }
    bool ChoicesWanted() override { return record_.state == kQruiWantChoices; }
    // The second word is the record's size field. A client that sets it together with
    // kQruiNeedBuffer or kQruiBufferSmall makes GetText or GetChoices ask again with that many
    // bytes.
    void SetSecondWord(uint16_t word) override { record_.size = word; }
    uint16_t SecondWord() override { return record_.size; }
    intptr_t Value() override { return record_.value; }
    void SetValue(intptr_t value) override { record_.value = value; }
    uint16_t State() override { return record_.state; }
    void SetState(uint16_t state) override { record_.state = state; }
    void ReportMixed() override { reply_ = kQruiMixed; }
    void ReportNoValue() override { reply_ = kQruiNoValue; }
    void ReportValue() override { reply_ = kQruiValue; }
    void SetPropertyId(uint16_t id) override { record_.id = id; }

private:
    QruiValueRecord& record_;
    uint16_t reply_ = 0;
};

HINSTANCE& Instance() {
    static HINSTANCE instance = nullptr;
    return instance;
}

// Before a window is made: a class already registered stays as it is.
void Register(HINSTANCE instance) {
    // CreateEmbedded passes this instance to CreateWindowExA, so it has to be set before the first
    // control is made.
    Instance() = instance;
    RegisterPanelClass(instance);
    RegisterColourControls(instance);
}

// Embedded controls by handle (index + 1); a released slot is null.
std::vector<HWND>& Embedded() {
    // Slots are emptied but not erased; erasing one would shift the windows behind it and change
    // their handles.
    static std::vector<HWND> controls;
    return controls;
}

// The handle arrives as a number in a pointer: 3 reads slot 2, while 0 and numbers past the end
// give null. IsWindow also rules out a control that was destroyed along with its owner.
HWND EmbeddedWindow(void* handle) {
    const auto index = reinterpret_cast<uintptr_t>(handle);
    if (index == 0 || index > Embedded().size()) return nullptr;
    HWND window = Embedded()[index - 1];
    return window && IsWindow(window) ? window : nullptr;
}

// The control id picks both the window class and the property: the fourth picker id,
// kQruiPickerFirstId + 3, shows property kQruiPickerValueId + 3. Ids outside both ranges give 0,
// which is no valid handle.
intptr_t CreateEmbedded(const QruiControlCreateRecord* record) {
    if (!record || !record->owner || !IsWindow(record->owner)) return 0;
    int property = 0;
    const char* cls = nullptr;
    if (record->controlId >= kQruiPickerFirstId && record->controlId < kQruiPickerFirstId + kQruiPickerIds) {
        property = kQruiPickerValueId + record->controlId - kQruiPickerFirstId;
        cls = kQruiPickerClass;
    } else if (record->controlId >= kQruiSelectorFirstId &&
               record->controlId < kQruiSelectorFirstId + kQruiSelectorIds) {
        property = kQruiSelectorValueId + record->controlId - kQruiSelectorFirstId;
        cls = kQruiSelectorClass;
    } else {
        return 0;
    }
    HWND window = CreateWindowExA(0, cls, "", record->style | WS_CHILD, record->x, record->y, record->width,
                                  record->height, record->owner,
                                  reinterpret_cast<HMENU>(static_cast<intptr_t>(record->controlId)), Instance(),
                                  nullptr);
    if (!window) return 0;
    // Set after creation, so the control does not know its property yet while it handles its
    // creation messages.
    SetWindowLongPtrA(window, kCtlProperty * sizeof(LONG_PTR), property);
    Embedded().push_back(window);
    // The size after the push is the new index + 1, the form EmbeddedWindow expects.
    return static_cast<intptr_t>(Embedded().size());
}

// The caller gets two numbers: the result is the client's position in the list (-1 on refusal),
// which can shift when another client detaches; the handle written to the record stays the same
// and is what the active client is chosen by.
intptr_t RegisterClient(QruiClientRecord* record) {
    if (!record || !record->callback) return -1;
    Library& lib = Lib();
    Client client;
    client.owner = record->owner;
    client.callback = record->callback;
    client.id = record->clientId;
    client.handle = lib.nextHandle++;
    // Takes at most 8 bytes, so a language field without a terminator is not read past that.
    client.language = record->language ? std::string(record->language, strnlen(record->language, 8)) : "";
    client.flags = record->flags;
    lib.clients.push_back(client);
    record->handle = client.handle;
    lib.activeHandle = client.handle;
    return static_cast<intptr_t>(lib.clients.size() - 1);
}

void ClientState(const QruiClientStateRecord* record) {
    if (!record || record->selector != 2) return;
    Library& lib = Lib();
    if (lib.activeHandle == record->value) return;
    // Switched before the callbacks run, so a request made from within one already goes to the new
    // active client.
    lib.activeHandle = record->value;
    for (const Client& c : lib.clients)
        c.callback(c.id, kQruiReqActiveClient, reinterpret_cast<void*>(static_cast<intptr_t>(record->value)));
}

// The active client leaves: its panel closes and the newest other client
// (if any) becomes active.
void Detach() {
    Library& lib = Lib();
    // Closed while the leaving client is still active: destroying the window can send requests,
    // such as the one on deactivation, and these belong to the client that owned the panel.
    ClosePanel();
    lib.clients.erase(std::remove_if(lib.clients.begin(), lib.clients.end(),
                                     [&](const Client& c) { return c.handle == lib.activeHandle; }),
                      lib.clients.end());
    // New clients are appended, so the last one left is the newest. -1 matches no client, as
    // handles count up from 1.
    lib.activeHandle = lib.clients.empty() ? -1 : lib.clients.back().handle;
}

}  // namespace

Library& Lib() {
    static Library lib;
    return lib;
}

// The pointer leads into the clients vector and holds until a client is added or removed.
const Client* ActiveClient() {
    for (const Client& c : Lib().clients)
        if (c.handle == Lib().activeHandle) return &c;
    return nullptr;
}

int AskPlain(int request, void* buffer) {
    const Client* c = ActiveClient();
    return c ? c->callback(c->id, request, buffer) : 0;
}

int AskRecord(int request, QruiValueRecord& record) {
    const Client* c = ActiveClient();
    if (!c) {
        // The callers preset the state to kQruiValue; without this reset, a question nobody
        // answered would look like a value.
        record.state = 0;
        return 0;
    }
    if (c->id == kQruiProgramClient) {
        RecordRequest object(record);
        // Converted to the base class before it becomes a void pointer, because the receiver can
        // only cast it back to the type it was made from.
        return c->callback(c->id, request, static_cast<QruiRequestObject*>(&object));
    }
    return c->callback(c->id, request, &record);
}

// Asks with 256 bytes first. If the client answers kQruiNeedBuffer with size 1000, the buffer
// becomes 1000 bytes and the second round asks again. A request for 200 is no growth, so it ends
// the loop with empty text and the client's state, as does a second refusal.
uint16_t GetText(uint16_t id, std::string& text) {
    std::vector<char> buffer(256);
    for (int round = 0; round < 2; ++round) {
        QruiValueRecord r;
        r.id = id;
        r.size = static_cast<uint16_t>(std::min(buffer.size(), size_t{0xFFFF}));
        r.state = kQruiValue;
        r.value = reinterpret_cast<intptr_t>(buffer.data());
        AskRecord(kQruiReqGet, r);
        if ((r.state == kQruiNeedBuffer || r.state == kQruiBufferSmall) && round == 0 && r.size > buffer.size() &&
            size_t{r.size} <= kMaxText) {
            buffer.assign(r.size, 0);
            continue;
        }
        // A pointer the client swapped in is not ours to read.
        if (r.state == kQruiValue && r.value == reinterpret_cast<intptr_t>(buffer.data()))
            text.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
        else
            text.clear();
        return r.state;
    }
    text.clear();
    return kQruiNoValue;
}

// The value is copied whatever the state, so callers must check for kQruiValue before they use it.
uint16_t GetNumber(uint16_t id, intptr_t& value) {
    QruiValueRecord r;
    r.id = id;
    r.state = kQruiValue;
    AskRecord(kQruiReqGet, r);
    value = r.value;
    return r.state;
}

// Each item is a text, its terminator and kQruiItemTail bytes that begin with the value. For "Red"
// at offset `at`, the value is read at `at` + 4 and the next item starts at `at` + 4 +
// kQruiItemTail.
std::vector<Choice> ParseChoices(const uint8_t* block, size_t size) {
    std::vector<Choice> items;
    if (!block || size < sizeof(QruiChoiceHeader)) return items;
    QruiChoiceHeader head;
    std::memcpy(&head, block, sizeof head);
    size_t at = sizeof head;
    for (uint32_t i = 0; i < head.count && at < size; ++i) {
        const char* text = reinterpret_cast<const char*>(block + at);
        const size_t length = strnlen(text, size - at);
        // Without a terminator, length is all that remains of the block, so this test fails too
        // and the partial item is dropped. The items before it are kept.
        if (at + length + 1 + kQruiItemTail > size) break;
        Choice c;
        c.text.assign(text, length);
        // Copied bytewise because text lengths vary and the value may be unaligned.
        std::memcpy(&c.value, block + at + length + 1, sizeof c.value);
        items.push_back(std::move(c));
        at += length + 1 + kQruiItemTail;
    }
    return items;
}

uint16_t GetChoices(uint16_t id, std::vector<Choice>& items) {
    std::vector<uint8_t> buffer(4096);
    items.clear();
    for (int round = 0; round < 2; ++round) {
        QruiValueRecord r;
        r.id = id;
        r.size = static_cast<uint16_t>(buffer.size());
        r.state = kQruiWantChoices;
        r.value = reinterpret_cast<intptr_t>(buffer.data());
        AskRecord(kQruiReqGet, r);
        if ((r.state == kQruiNeedBuffer || r.state == kQruiBufferSmall) && round == 0 && r.size > buffer.size()) {
            buffer.assign(r.size, 0);
            continue;
        }
        // The size the client leaves in the record limits the parse: 300 means the first 300
        // bytes, 0 the whole buffer, and more than the buffer holds is cut to its length.
        if (r.state == kQruiValue && r.value == reinterpret_cast<intptr_t>(buffer.data()))
            items = ParseChoices(buffer.data(), std::min<size_t>(r.size ? r.size : buffer.size(), buffer.size()));
        return r.state;
    }
    return kQruiNoValue;
}

// The client's answer is not passed on; the panel's controls fetch the property again afterwards
// to show what the client made of it.
void SetNumber(uint16_t id, intptr_t value) {
    QruiValueRecord r;
    r.id = id;
    r.state = kQruiValue;
    r.value = value;
    AskRecord(kQruiReqSet, r);
}

void SetText(uint16_t id, const std::string& text) {
    std::string copy = text;
    QruiValueRecord r;
    r.id = id;
    // Counts the terminator, so "abc" goes out as 4. The pointer is good until this function
    // returns; a client that keeps the text must copy it.
    r.size = static_cast<uint16_t>(std::min(copy.size() + 1, size_t{0xFFFF}));
    r.state = kQruiValue;
    r.value = reinterpret_cast<intptr_t>(copy.c_str());
    AskRecord(kQruiReqSet, r);
}

bool IndexColour(int index, COLORREF& colour) {
    // Tested before the cast, which would turn -2 into a huge unsigned index. An index past the
    // palette's end yields no entry below, and colour is left as it was.
    if (index < 0 || !Lib().palette) return false;
    PALETTEENTRY e{};
    if (GetPaletteEntries(Lib().palette, static_cast<UINT>(index), 1, &e) != 1) return false;
    colour = RGB(e.peRed, e.peGreen, e.peBlue);
    return true;
}

}  // namespace qrui

using namespace qrui;

// The code decides what the argument is: a record to read or fill, an embedded control's handle
// carried as a pointer, or nothing. Unknown codes return 0.
extern "C" PLATFORM_API intptr_t QruiCommand(int code, void* argument) {
    Library& lib = Lib();
    // Both commands create windows, so the classes must be registered first.
    if (code == kQruiOpen || code == kQruiCreateControl) Register(GetModuleHandleA("qruin22.dll"));
    switch (code) {
    case kQruiOpen:
        return reinterpret_cast<intptr_t>(OpenPanel());
    case kQruiRefresh:
        RefreshPanel();
        return 1;
    case kQruiClose:
        ClosePanel();
        return 1;
    case kQruiDetach:
        Detach();
        return 1;
    case kQruiGetColours:
        if (auto* q = static_cast<QruiColourTableQuery*>(argument)) q->table = kOwnTable;
        return 1;
    case kQruiSetColours:
        if (auto* s = static_cast<QruiColourSetRecord*>(argument)) {
            // The palette is kept as a handle and must stay alive while IndexColour uses it; the
            // table's 16 entries are copied. A null field keeps the earlier setting.
            if (s->palette) lib.palette = s->palette;
            if (s->table) std::copy_n(s->table, 16, lib.table);
            if (lib.panel) InvalidateRect(lib.panel, nullptr, TRUE);
        }
        return 1;
    case kQruiCreateControl:
        return CreateEmbedded(static_cast<const QruiControlCreateRecord*>(argument));
    case kQruiControlWindow:
        return reinterpret_cast<intptr_t>(EmbeddedWindow(argument));
    case kQruiControlRefresh:
        if (HWND w = EmbeddedWindow(argument)) RefreshColourControl(w);
        return 1;
    case kQruiControlDestroy:
        // The slot keeps the dead window's handle, which EmbeddedWindow then turns down; releasing
        // is what empties the slot, and it destroys no window.
        if (HWND w = EmbeddedWindow(argument)) DestroyWindow(w);
        return 1;
    case kQruiControlRelease: {
        const auto index = reinterpret_cast<uintptr_t>(argument);
        if (index > 0 && index <= Embedded().size()) Embedded()[index - 1] = nullptr;
        return 1;
    }
    case kQruiRegister:
        return RegisterClient(static_cast<QruiClientRecord*>(argument));
    case kQruiGeometry: {
        auto* g = static_cast<QruiGeometryRecord*>(argument);
        // Answers for the open panel alone; for another window the result is 0 and the rectangle
        // stays untouched.
        if (!g || !g->window || g->window != lib.panel || !IsWindow(g->window)) return 0;
        GetWindowRect(g->window, &g->rect);
        return 1;
    }
    case kQruiClientState:
        ClientState(static_cast<const QruiClientStateRecord*>(argument));
        return 1;
    default:
        return 0;
    }
}
