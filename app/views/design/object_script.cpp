/*
 * Writes design objects of the current page into one run of bytes and builds new objects from such
 * bytes. Saving walks the page's object list twice with the same test, first to count, then to
 * write a head and let the object's own procedure append its data. Loading creates the objects
 * from one buffer whose read position they advance, then moves them as a group, then settles the
 * part of each by where it lies, and selects it last. The process id and document number in the
 * header decide whether links into the document survive.
 */
#include "design/object_script.h"

#include <algorithm>
#include <map>

#include "design/parts.h"
#include "design/selection.h"
#include "global_bytes.h"
#include "model/byte_io.h"
#include "message_box.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "platform/win_system.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"

namespace views {
namespace {

constexpr uint32_t kNoBinding = 0xAAAAAAAAu;
constexpr UINT kOmFormatWord = 46;
// Tested before the registry is asked, since a type read from a script can be any 16-bit value.
constexpr uint16_t kTypeCodes = 128;

void PokeU16(std::vector<uint8_t>* out, size_t at, uint16_t v) {
    (*out)[at] = static_cast<uint8_t>(v);
    (*out)[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Skips n bytes within the reader's span.
bool Skip(SpanReader* r, size_t n) {
    // Compares with what is left instead of adding to pos, so a huge n cannot wrap around; this
    // relies on pos never passing size.
    if (n > r->size - r->pos) return false;
    r->pos += n;
    return true;
}

bool InTitleAreas(const ObjSlot& s) { return s.part.code == kPartAreaHeader2 || s.part.code == kPartAreaFooter2; }

// Selected objects count in every mode, so a selected one inside a title area is written even with
// kScriptOutsideTitleAreas. Both passes of ScriptSaveObjectBytes use this test and must agree.
bool Qualifies(const ObjSlot& s, int mode) {
    if (!s.proc) return false;
    if (s.selected) return true;
    if (mode == kScriptOutsideTitleAreas) return !InTitleAreas(s);
    if (mode == kScriptTitleAreas) return InTitleAreas(s);
    return false;
}

// Counts panels parent first, then each child with its whole subtree. With children A and B under
// the root and C under A, the root is 1, A 2, C 3, B 4. When the panel is not found the counter
// holds the number of panels visited, so the result must be tested first.
bool NumberPanel(const PartRecord* node, const PartRecord* wanted, uint32_t* counter) {
    if (!node) return false;
    ++*counter;
    if (node == wanted) return true;
    for (uint16_t i = 0; i < node->childCount && i < kMaxChildPanels; ++i)
        if (NumberPanel(node->children[i], wanted, counter)) return true;
    return false;
}

// The inverse of NumberPanel: counts the shared index down in the same order, so 3 gives C in the
// tree above, and a number past the last panel gives null. The index must not be 0, which would
// wrap on the first decrement.
PartRecord* PanelByIndex(PartRecord* node, uint32_t* index) {
    if (!node) return nullptr;
    if (--*index == 0) return node;
    for (uint16_t i = 0; i < node->childCount && i < kMaxChildPanels; ++i)
        if (PartRecord* p = PanelByIndex(node->children[i], index)) return p;
    return nullptr;
}

bool PartUsesPanel(uint16_t code) { return code == kPartPanel || code == kPartRepeatBlock || PartCodeIsBand(code); }

// The recorded part in this layout: a panel or band by its number in the
// tree (it must still be there, and a band must still be one of its
// panel's), an area or the page by code; else none.
bool ResolvePart(LayoutRecord* l, uint16_t code, uint32_t index, PartRef* out) {
    if (code >= kPartAreaHeader && code <= kPartAreaFooter2) {
        *out = PartRef{code, nullptr};
        return true;
    }
    // Index 0 is what saving writes for a part without a panel or with one outside the tree; it
    // has to be turned away before PanelByIndex counts down from it.
    if (!PartUsesPanel(code) || !index) return false;
    PartRecord* panel = PanelByIndex(l->root, &index);
    if (!panel) return false;
    if (PartCodeIsBand(code)) {
        const bool present = std::any_of(panel->bands, panel->bands + std::min<int>(panel->bandCount, kMaxBands),
                                         [code](const BandEntry& b) { return b.code == code; });
        if (!present) return false;
    }
    *out = PartRef{code, panel};
    return true;
}

// The root panel's part an object that fits nowhere is put into: its
// first band when the body has no room, else the panel.
PartRef RootPart(LayoutRecord* l, uint16_t type) {
    const PartRef body{kPartPanel, l->root};
    const LRect r = LayoutGetPartRefRect(l, body);
    const bool empty = r.right <= r.left || r.bottom <= r.top;
    // Charts go to the first band even when the body has room. Without bands the body is used,
    // empty or not.
    if ((empty || type == kObjChart) && l->root && l->root->bandCount) return PartRef{l->root->bands[0].code, l->root};
    return body;
}

void MoveBy(ObjSlot* s, int32_t dx, int32_t dy) {
    if (!dx && !dy) return;
    const int32_t d[2] = {dx, dy};
    // The message takes a pointer to two 32-bit offsets, dx then dy.
    ObjSend(s, OM_MOVEBY, 0, reinterpret_cast<LPARAM>(d));
}

// Gives a pasted object its part by where it now lies; one that lies in
// none goes to the root panel's origin and is tried again. False when it
// fits no part at all.
bool HomeObject(LayoutRecord* l, ObjSlot* s, uint16_t type) {
    PartRef found;
    if (ObjSend(s, OM_REHOME, 0, reinterpret_cast<LPARAM>(&found))) return true;
    if (!l->root) return false;
    const PartRef root = RootPart(l, type);
    const LRect target = LayoutGetPartRefRect(l, root);
    // Moves by the difference of the corners: an object at 5000,100 and a part at 320,640 give
    // -4680 and +540. The part is set only after the move, and the second OM_REHOME decides
    // whether the object stays.
    MoveBy(s, target.left - s->rect.left, target.top - s->rect.top);
    s->part = root;
    return ObjSend(s, OM_REHOME, 0, reinterpret_cast<LPARAM>(&found)) != 0;
}

// An object from another document or process keeps nothing that names
// that document's fields, macros or formats.
void DropForeignLinks(ObjSlot* t) {
    ObjSend(t, OM_GETFIELD, kOmSet, static_cast<LPARAM>(kNoBinding));
    // The event number travels in the high word and the low word stays 0, so the three calls send
    // 0, 0x10000 and 0x20000.
    for (uint32_t event = 0; event <= 2; ++event) ObjSend(t, OM_MACRO, kOmSet, static_cast<LPARAM>(event << 16));
    ObjSend(t, kOmFormatWord, kOmSet, 0);
}

// A type the reader can read back whole: one with its own procedure, or
// the plain objects of the default one.
bool ReadableType(uint16_t type) { return type == 0 || (type < kTypeCodes && ObjTypeRegistered(type)); }

// Pasting uses the type, part and part flags; the old slot and links are read just to get past
// them, as new slots get their own.
struct RecordHead {
    uint16_t type = 0, slot = 0, next = 0, previous = 0, tabNext = 0, tabPrevious = 0, partCode = 0, partFlags = 0;
    uint32_t partIndex = 0;
};

// Follows the byte order of the script, where the part index stands between part code and part
// flags, not the order of the struct. Any change here must also be made in ScriptSaveObjectBytes
// and kScriptRecordHeadBytes.
bool ReadHead(SpanReader* r, RecordHead* h) {
    return U16(*r, &h->type) && U16(*r, &h->slot) && U16(*r, &h->next) && U16(*r, &h->previous) &&
           U16(*r, &h->tabNext) && U16(*r, &h->tabPrevious) && U16(*r, &h->partCode) && U32(*r, &h->partIndex) &&
           U16(*r, &h->partFlags);
}

}  // namespace

uint32_t DocumentScriptNumber(const DocumentRecord* document) {
    static std::map<const DocumentRecord*, uint32_t> numbers;
    static uint32_t last = 0;
    if (!document) return 0;
    auto [it, added] = numbers.emplace(document, 0);
    // emplace leaves an existing entry alone, so just a newly met document takes the next number,
    // the first one 1. Null gets 0, which stands for no document.
    if (added) it->second = ++last;
    return it->second;
}

uint32_t PartIndexInTree(const LayoutRecord* l, const PartRecord* part) {
    uint32_t counter = 0;
    return l && part && NumberPanel(l->root, part, &counter) ? counter : 0;
}

std::vector<uint8_t> ScriptSaveObjectBytes(LayoutRecord* l, int mode) {
    std::vector<uint8_t> out;
    if (!l || !l->current.objects) return out;
    LayoutPageEntry& page = l->current;
    uint32_t dataSize = 0;
    uint16_t count = 0;
    // Slot 0 ends the list, and the capacity test stops the walk at a link that points outside the
    // table.
    for (uint16_t i = page.firstObject; i && i < page.capacity; i = page.objects[i].next) {
        ObjSlot* s = &page.objects[i];
        if (!Qualifies(*s, mode)) continue;
        dataSize += static_cast<uint32_t>(ObjSend(s, OM_WRITESIZE)) + 2;
        ++count;
    }
    if (!count) return out;
    PutU16(&out, 0);  // no title
    PutU32(&out, GetCurrentProcessId());
    PutU32(&out, dataSize);
    // The count is written before it is certain, because an object may fail to save; its place is
    // kept for PokeU16.
    const size_t countAt = out.size();
    PutU16(&out, count);
    PutU32(&out, DocumentScriptNumber(l->document));
    PutU32(&out, 0xFFFFFFFF);  // no placement list state
    uint16_t written = 0;
    for (uint16_t i = page.firstObject; i && i < page.capacity; i = page.objects[i].next) {
        ObjSlot* s = &page.objects[i];
        if (!Qualifies(*s, mode)) continue;
        const size_t start = out.size();
        PutU16(&out, static_cast<uint16_t>(ObjSend(s, OM_GETTYPE)));
        PutU16(&out, i);
        PutU16(&out, s->next);
        PutU16(&out, s->previous);
        PutU16(&out, s->tabNext);
        PutU16(&out, s->tabPrevious);
        PutU16(&out, s->part.code);
        PutU32(&out, PartUsesPanel(s->part.code) ? PartIndexInTree(l, s->part.part) : 0);
        PutU16(&out, s->partFlags);
        MemBuf buf;
        // The bytes so far are swapped into the buffer and back, so the object appends right
        // behind its head without a copy being made.
        buf.bytes.swap(out);
        const bool saved = ObjSend(s, OM_SAVE, 0, reinterpret_cast<LPARAM>(&buf)) != 0;
        out.swap(buf.bytes);
        if (!saved) {
            // start lies before the head, so this removes the head together with whatever the
            // object wrote before failing.
            out.resize(start);  // an object that cannot write itself is left out
            continue;
        }
        ++written;
    }
    if (!written) return {};
    // If three objects qualified and one failed, the 3 becomes 2, which is the number of records
    // the loader will look for.
    PokeU16(&out, countAt, written);
    return out;
}

HGLOBAL ScriptSaveObjects(LayoutRecord* l, int mode) {
    return app::GlobalBlockOf(ScriptSaveObjectBytes(l, mode));
}

bool ScriptReadHeader(const uint8_t* bytes, size_t size, ObjectScriptHeader* out) {
    if (!bytes) return false;
    SpanReader r{bytes, size, 0};
    uint16_t title = 0;
    ObjectScriptHeader h;
    if (!U16(r, &title) || !Skip(&r, title) || !U32(r, &h.process) || !U32(r, &h.dataSize) || !U16(r, &h.count) ||
        !U32(r, &h.document) || !U32(r, &h.placement))
        return false;
    // Dividing avoids an overflow: 50 bytes left hold at most two heads of 20, so a count of 3 is
    // refused. The objects' own data is not covered, so a record can still turn out too short when
    // it is loaded.
    if (h.count > (size - r.pos) / kScriptRecordHeadBytes) return false;
    if (out) *out = h;
    return true;
}

ScriptPasteResult ScriptLoadObjectBytes(LayoutRecord* l, const uint8_t* bytes, size_t size, uint8_t selectValue,
                                        const POINT* pastePoint, const PartRef* part, bool reportDropped) {
    ScriptPasteResult result;
    ObjectScriptHeader h;
    if (!l || !LayoutPageEnsureTable(&l->current) || !ScriptReadHeader(bytes, size, &h)) return result;
    // Document numbers start at 1 in every process, so equal numbers mean the same document only
    // when the process matches too.
    const bool foreign = h.process != GetCurrentProcessId() || h.document != DocumentScriptNumber(l->document);
    // The objects read their own data from the same buffer, after each head.
    MemBuf buf;
    buf.bytes.assign(bytes, bytes + size);
    buf.readPos = 0;
    {
        SpanReader r{buf.bytes.data(), buf.bytes.size(), 0};
        uint16_t title = 0;
        U16(r, &title);
        // The header size includes the two title length bytes just read, so they are taken off: an
        // empty title leaves the position at 20, one of 5 bytes at 25. ScriptReadHeader has
        // already proved that these bytes exist.
        Skip(&r, title + kScriptHeaderBytes - 2);
        buf.readPos = r.pos;
    }
    // Holds the slot number, not a pointer, so the later steps do not depend on the object table
    // staying at one address.
    struct Made {
        uint16_t index;
        uint16_t type;
    };
    std::vector<Made> made;
    for (uint16_t n = 0; n < h.count; ++n) {
        SpanReader r{buf.bytes.data(), buf.bytes.size(), buf.readPos};
        RecordHead head;
        // A bad record ends the paste instead of being passed over, since its length is not stored
        // and the start of the next one is unknown.
        if (!ReadHead(&r, &head) || !ReadableType(head.type)) break;
        buf.readPos = r.pos;
        ObjSlot t;
        ObjInitSlot(&t);
        ObjGetProc(head.type, &t);
        if (!ObjSend(&t, OM_LOAD, 1, reinterpret_cast<LPARAM>(&buf)) ||
            static_cast<uint16_t>(ObjSend(&t, OM_GETTYPE)) != head.type) {
            ObjSend(&t, OM_DESTROY, 0, 0);
            break;
        }
        // Done on the template, before the page gets the object, so no foreign link ever reaches a
        // slot.
        if (foreign) DropForeignLinks(&t);
        // The caller's part comes first, then the recorded part if this layout still has it, then
        // the root panel.
        PartRef home{kPartPanel, l->root};
        if (part) home = *part;
        else if (PartRef recorded; ResolvePart(l, head.partCode, head.partIndex, &recorded)) home = recorded;
        const uint16_t index = ObjCreateFromTemplate(l, &t, kCreateCopy, home);
        if (!index) {
            ObjSend(&t, OM_DESTROY, 0, 0);
            break;
        }
        ObjSlot* s = &l->current.objects[index];
        s->partFlags = head.partFlags;
        made.push_back(Made{index, head.type});
    }
    if (made.empty()) return result;
    if (pastePoint) {
        int32_t left = l->page.right, top = l->page.bottom;
        for (const Made& m : made) {
            left = std::min(left, l->current.objects[m.index].rect.left);
            top = std::min(top, l->current.objects[m.index].rect.top);
        }
        // The offset has to be known before the first move. Lefts of 1000 and 1500 with a point at
        // 200 both move by -800 and keep their distance of 500.
        for (const Made& m : made) MoveBy(&l->current.objects[m.index], pastePoint->x - left, pastePoint->y - top);
    }
    for (const Made& m : made) {
        ObjSlot* s = &l->current.objects[m.index];
        if (part) s->part = *part;
        if (!HomeObject(l, s, m.type)) {
            ObjRemoveFromLayout(l, m.index, false, true);
            ++result.dropped;
            continue;
        }
        ObjSend(s, OM_STYLEREF, 0x8000, foreign ? 1 : 0);
        s->selected = selectValue;
        // selectedCount has to stay in step with the selected marks, so dropped objects, which
        // leave the loop earlier, are not counted.
        if (selectValue) ++l->selectedCount;
        if (!result.first) result.first = m.index;
        ++result.pasted;
        ObjInvalidateWithHandles(s);
    }
    if (result.dropped && reportDropped) app::ShowMessageId(kMsgPastedObjectsDropped, MB_ICONEXCLAMATION | 0x2000, {});
    LayoutMarkChanged(l);
    return result;
}

ScriptPasteResult ScriptLoadObjects(LayoutRecord* l, HGLOBAL script, uint8_t selectValue, const POINT* pastePoint,
                                    const PartRef* part) {
    const auto* p = static_cast<const uint8_t*>(script ? GlobalLock(script) : nullptr);
    if (!p) return {};
    // GlobalSize may exceed the bytes written; the surplus does no harm because reading goes by
    // the record count. The block is unlocked but not freed, so it stays the caller's.
    const ScriptPasteResult result = ScriptLoadObjectBytes(l, p, GlobalSize(script), selectValue, pastePoint, part);
    GlobalUnlock(script);
    return result;
}

}  // namespace views
