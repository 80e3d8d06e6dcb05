#include "design/design_undo.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "design/selection.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "view_context.h"

namespace views {
namespace {

// One recorded object: where it stood, then its own script.
struct EntryHeader {
    uint16_t slot;
    uint16_t depth;        // objects below it in the drawing order
    uint16_t partCode;
    uint16_t partOrdinal;  // 0 none, 1-4 the areas, then the panel tree in order
    uint16_t partFlags;
    uint16_t procId;
    uint32_t length;
};
constexpr uint32_t kScriptMagic = 0x444E5544;  // "DUND"
constexpr size_t kHeaderBytes = 8;             // magic, count

// The script names procedures by their index here, never by address.
std::vector<ObjProc>& KnownProcs() {
    static std::vector<ObjProc> procs;
    return procs;
}
uint16_t ProcId(ObjProc proc) {
    auto& procs = KnownProcs();
    const auto it = std::find(procs.begin(), procs.end(), proc);
    if (it != procs.end()) return static_cast<uint16_t>(it - procs.begin());
    procs.push_back(proc);
    return static_cast<uint16_t>(procs.size() - 1);
}

void PanelOrdinals(PartRecord* p, std::vector<PartRecord*>* out) {
    if (!p) return;
    out->push_back(p);
    for (uint16_t i = 0; i < p->childCount && i < kMaxChildPanels; ++i) PanelOrdinals(p->children[i], out);
}
std::vector<PartRecord*> PartsInOrder(LayoutRecord* l) {
    std::vector<PartRecord*> parts;
    for (PartRecord& a : l->areaParts) parts.push_back(&a);
    PanelOrdinals(l->root, &parts);
    return parts;
}

uint16_t DepthOf(const LayoutPageEntry& page, uint16_t index) {
    uint16_t depth = 0;
    for (uint16_t i = page.firstObject; i && i < page.capacity && i != index; i = page.objects[i].next) ++depth;
    return depth;
}

template <typename T>
void Append(std::vector<uint8_t>* out, const T& value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    out->insert(out->end(), p, p + sizeof(T));
}

HGLOBAL ToBlock(const std::vector<uint8_t>& bytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!block) return nullptr;
    if (void* p = GlobalLock(block)) {
        std::memcpy(p, bytes.data(), bytes.size());
        GlobalUnlock(block);
        return block;
    }
    GlobalFree(block);
    return nullptr;
}

struct Entry {
    EntryHeader header;
    std::vector<uint8_t> script;
};

// The entries of a script, read within the block; reading stops at the
// first entry that does not fit.
std::vector<Entry> ReadEntries(HGLOBAL script) {
    std::vector<Entry> entries;
    const SIZE_T size = script ? GlobalSize(script) : 0;
    const auto* base = static_cast<const uint8_t*>(script ? GlobalLock(script) : nullptr);
    if (!base) return entries;
    uint32_t magic = 0, count = 0;
    if (size >= kHeaderBytes) {
        std::memcpy(&magic, base, 4);
        std::memcpy(&count, base + 4, 4);
    }
    size_t at = kHeaderBytes;
    for (uint32_t n = 0; magic == kScriptMagic && n < count; ++n) {
        Entry e{};
        if (size - at < sizeof(EntryHeader)) break;
        std::memcpy(&e.header, base + at, sizeof(EntryHeader));
        at += sizeof(EntryHeader);
        if (e.header.length > size - at || e.header.procId >= KnownProcs().size()) break;
        e.script.assign(base + at, base + at + e.header.length);
        at += e.header.length;
        entries.push_back(std::move(e));
    }
    GlobalUnlock(script);
    return entries;
}

// A recorded object whose slot now holds an object that Undo would not
// remove (one not selected) was changed since without a record: putting
// the old copy back beside it would double it.
bool RecordStillApplies(const LayoutRecord* l, HGLOBAL script) {
    for (const Entry& e : ReadEntries(script)) {
        const uint16_t slot = e.header.slot;
        if (slot && slot < l->current.capacity && l->current.objects[slot].proc && !l->current.objects[slot].selected)
            return false;
    }
    return true;
}

ViewInstance* MutableCurrentView() { return static_cast<ViewInstance*>(app::CurrentView().view); }

}  // namespace

HGLOBAL ScriptSaveSelection(LayoutRecord* l) {
    if (!l || !l->current.objects || !SelCount(l)) return nullptr;
    const LayoutPageEntry& page = l->current;
    const std::vector<PartRecord*> parts = PartsInOrder(l);
    std::vector<uint8_t> bytes;
    Append(&bytes, kScriptMagic);
    Append(&bytes, uint32_t{0});
    uint32_t count = 0;
    for (uint16_t i = page.firstObject; i && i < page.capacity; i = page.objects[i].next) {
        ObjSlot* s = &page.objects[i];
        if (!s->selected) continue;
        MemBuf script;
        if (!ObjSend(s, OM_SAVE, 0, reinterpret_cast<LPARAM>(&script))) continue;
        const auto part = std::find(parts.begin(), parts.end(), s->part.part);
        const EntryHeader h{i,
                            DepthOf(page, i),
                            s->part.code,
                            static_cast<uint16_t>(part == parts.end() ? 0 : part - parts.begin() + 1),
                            s->partFlags,
                            ProcId(s->proc),
                            static_cast<uint32_t>(script.bytes.size())};
        Append(&bytes, h);
        bytes.insert(bytes.end(), script.bytes.begin(), script.bytes.end());
        ++count;
    }
    if (!count) return nullptr;
    std::memcpy(bytes.data() + 4, &count, 4);
    return ToBlock(bytes);
}

HGLOBAL SelDeleteAllKeepScript(LayoutRecord* l) {
    if (!l || !SelCount(l)) return nullptr;
    HGLOBAL script = ScriptSaveSelection(l);
    SelDeleteAll(l, false);
    return script;
}

namespace {

// Makes the object of an entry, in its recorded slot when that is free; 0
// when it cannot be made.
uint16_t RestoreEntry(LayoutRecord* l, Entry& e, const std::vector<PartRecord*>& parts) {
    ObjSlot t;
    ObjInitSlot(&t);
    t.proc = KnownProcs()[e.header.procId];
    MemBuf buf;
    buf.bytes = std::move(e.script);
    if (!ObjSend(&t, OM_LOAD, 0, reinterpret_cast<LPARAM>(&buf))) {
        ObjSend(&t, OM_DESTROY, 0, 0);
        return 0;
    }
    const uint16_t ordinal = e.header.partOrdinal;
    const PartRef part{e.header.partCode, ordinal && ordinal <= parts.size() ? parts[ordinal - 1] : nullptr};
    // The recorded slot, when it is free, is the one the search finds first.
    LayoutPageEntry* page = &l->current;
    const uint16_t hint = page->freeHint;
    if (e.header.slot && e.header.slot < page->capacity && !page->objects[e.header.slot].proc)
        page->freeHint = e.header.slot;
    const uint16_t index = ObjCreateFromTemplate(l, &t, kCreateCopy, part);
    if (!index) {
        ObjSend(&t, OM_DESTROY, 0, 0);
        return 0;
    }
    if (hint && hint < index) l->current.freeHint = hint;
    l->current.objects[index].partFlags = e.header.partFlags;
    return index;
}

bool SlotFree(const LayoutRecord* l, uint16_t slot) {
    return slot && slot < l->current.capacity && !l->current.objects[slot].proc;
}

}  // namespace

int ScriptRestoreObjects(LayoutRecord* l, HGLOBAL script) {
    if (!l || !LayoutPageEnsureTable(&l->current)) return 0;
    std::vector<Entry> entries = ReadEntries(script);
    const std::vector<PartRecord*> parts = PartsInOrder(l);
    // Objects whose slots are free take them first, so that another object
    // does not take a slot still to be given back.
    std::stable_partition(entries.begin(), entries.end(), [l](const Entry& e) { return SlotFree(l, e.header.slot); });
    struct Made {
        uint16_t index;
        uint16_t depth;
    };
    std::vector<Made> made;
    for (Entry& e : entries) {
        const uint16_t index = RestoreEntry(l, e, parts);
        if (!index) break;
        made.push_back(Made{index, e.header.depth});
    }
    // Every restored object goes on top, then, lowest first, down to its own
    // depth among the objects already in place.
    for (const Made& m : made) ObjMoveToTop(l, m.index);
    std::stable_sort(made.begin(), made.end(), [](const Made& a, const Made& b) { return a.depth < b.depth; });
    for (const Made& m : made) {
        ObjMoveToBottom(l, m.index);
        for (uint16_t d = 0; d < m.depth && ObjMoveUp(l, m.index); ++d) {}
        ObjSlot* s = &l->current.objects[m.index];
        s->selected = 1;
        ++l->selectedCount;
        ObjInvalidateWithHandles(s);
    }
    if (!made.empty()) LayoutMarkChanged(l);
    return static_cast<int>(made.size());
}

void ViewInstanceClearUndo(ViewInstance* v, HWND window) {
    if (v) {
        if (v->undo) GlobalFree(v->undo);
        v->undo = nullptr;
        v->undoKind = kUndoNone;
    }
    if (!window) return;
    if (HANDLE storage = RemovePropA(window, kUndoStorageProp)) GlobalFree(static_cast<HGLOBAL>(storage));
}

void ViewClearUndo() { ViewInstanceClearUndo(MutableCurrentView(), app::CurrentView().window); }

void ViewSetUndo(HGLOBAL data, uint16_t kind) {
    ViewInstance* v = MutableCurrentView();
    if (!v) {
        if (data) GlobalFree(data);
        return;
    }
    ViewClearUndo();
    v->undo = data;
    v->undoKind = kind ? kind : data ? kUndoScript : kUndoNoData;
}

void ViewRecordSelection(LayoutRecord* l) {
    if (!SelCount(l)) return;  // nothing changes: the record stays
    if (HGLOBAL script = ScriptSaveSelection(l)) ViewSetUndo(script, kUndoScript);
    else ViewClearUndo();
}

void ViewSetUndoStorage(HWND window, HGLOBAL storage) {
    if (!window) return;
    if (storage) SetPropA(window, kUndoStorageProp, storage);
    else RemovePropA(window, kUndoStorageProp);
}

int ViewUndo() {
    ViewInstance* v = MutableCurrentView();
    LayoutRecord* l = ObjCurrentLayout();
    if (!v || !l) return 0;
    // A field in edit takes the Undo: the typing goes, and with it the record.
    if (v->fieldInEdit) {
        if (ObjSlot* s = ObjCurrentSlot(v->fieldInEdit))
            ObjSend(s, OM_EDITCMD, 0x304, reinterpret_cast<LPARAM>(v->recordState));
        ViewClearUndo();
        return 1;
    }
    if (v->undoKind != kUndoScript && v->undoKind != kUndoNoData) return 0;
    if (v->undo && !RecordStillApplies(l, v->undo)) {
        ViewClearUndo();
        return 0;
    }
    // The record is taken over here: the objects removed now become the next one.
    HGLOBAL recorded = v->undo;
    v->undo = nullptr;
    HGLOBAL removed = SelDeleteAllKeepScript(l);
    if (recorded) {
        ScriptRestoreObjects(l, recorded);
        GlobalFree(recorded);
    }
    ViewSetUndo(removed, 0);
    LayoutMarkChanged(l);
    if (HWND window = app::CurrentView().window) InvalidateRect(window, nullptr, TRUE);
    return 1;
}

}  // namespace views
