#include "pane/view_section.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "design/part_records.h"
#include "design/parts.h"
#include "doc_file.h"
#include "doc_internal.h"
#include "document_io.h"
#include "document_records.h"
#include "layout/current_layout.h"
#include "layout/layouts.h"
#include "layout/page_metrics.h"
#include "layout/units.h"
#include "message_box.h"
#include "neighbours.h"
#include "model/byte_io.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "pane/fonts.h"
#include "pane/layout_services.h"
#include "platform/win_gdi.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "schema.h"
#include "view_context.h"
#include "view_list.h"

namespace views {

namespace {

// File formats where the layout record changed.
constexpr uint32_t kFmtRevisionAndName = 0x8000001B;   // above: revision and name; else two words skipped
constexpr uint32_t kFmtNoScreenDpi = 0x8000001C;       // below: the screen resolution follows the view bytes
constexpr uint32_t kFmtLabelGaps = 0x80000023;         // above: label gaps stored
constexpr uint32_t kFmtOptions = 0x80000027;           // above: options stored
constexpr uint32_t kFmtProperties = 0x80000028;        // above: properties 111 and 112
constexpr uint32_t kFmtAreaParts = 0x80000030;         // above: area parts stored
constexpr uint32_t kFmtMenuName = 0x80000033;          // above: menu name
constexpr uint32_t kFmtStyleSheets = 0x8000004A;       // from: only the unit code of the default style
constexpr uint32_t kFmtPartTreeU16 = 0x8000004C;       // above: part tree record as u16
constexpr uint32_t kFmtPartTreeU32 = 0x800000FF;       // above: as u32
constexpr uint32_t kFmtWorksheetName = 0x80000104;
constexpr uint32_t kFmtPageName = 0x80000117;           // above: pages have names
constexpr uint32_t kFmtShortObjectHeads = 0x80000006;   // up to: object heads of type and tab only
constexpr uint32_t kFmtPaperCode = 0x80000107;
constexpr uint32_t kFmtFormName = 0x80000124;
constexpr uint32_t kFmtPreferenceStyle = 0x80000009;   // below: default style from preferences
constexpr uint32_t kFmtInchesDefault = 0x80000012;     // below: unit code 4108
constexpr uint32_t kFmtOldTailSmall = 0x80000010;
constexpr uint32_t kFmtOldTailMiddle = 0x80000011;
constexpr uint32_t kOldRevision = 768;
constexpr uint16_t kDefaultPaperCode = 256;
constexpr uint32_t kDocOptionNoCompact = 0x8;   // document flag: option bit 0x10 is not kept
constexpr uint32_t kLayoutOptionCompact = 0x10;
constexpr uint32_t kFixedLength = 336;   // the payload without strings and printer settings

const char* kViewSection = "VIEW";
const char* kFontSection = "FONT";

struct Locked {
    explicit Locked(HGLOBAL h) : handle(h), layout(h ? static_cast<LayoutRecord*>(GlobalLock(h)) : nullptr) {}
    ~Locked() {
        if (layout) GlobalUnlock(handle);
    }
    HGLOBAL handle;
    LayoutRecord* layout;
};

uint32_t TextLength(const char* text) { return text ? static_cast<uint32_t>(std::strlen(text)) : 0; }

uint32_t SettingsLength(HGLOBAL settings) { return settings ? static_cast<uint32_t>(GlobalSize(settings)) : 0; }

// The tab-order position of an object (1-based), 0 outside the chain.
uint16_t TabPosition(const LayoutPageEntry& page, uint16_t index) {
    uint16_t n = 0;
    for (int16_t i = page.tabFirst; i > 0 && i < page.capacity && n < kMaxPageObjects; i = static_cast<int16_t>(page.objects[i].tabNext)) {
        ++n;
        if (i == index) return n;
    }
    return 0;
}

uint16_t PartNumber(const LayoutRecord* layout, const ObjSlot& s) {
    if (s.part.code != kPartPanel && !PartCodeIsBand(s.part.code)) return 0;
    int ordinal = 0;
    return s.part.part && PartIsDescendant(layout, s.part.part, &ordinal) ? static_cast<uint16_t>(ordinal) : 0;
}

int WriteU32s(const int32_t* v, int n) {
    for (int i = 0; i < n; ++i)
        if (int s = DocWriteU32(static_cast<uint32_t>(v[i]))) return s;
    return 0;
}

int WriteRect(const LRect& r) {
    const int32_t v[4] = {r.left, r.top, r.right, r.bottom};
    return WriteU32s(v, 4);
}

int WriteStyle(const ObjStyleBlock& st) {
    std::vector<uint8_t> b;
    PutU32(&b, st.lineColour);
    PutU32(&b, st.fillColour);
    PutU32(&b, st.textColour);
    PutU32(&b, st.shadowColour);
    PutU16(&b, st.lineWidth);
    PutU32(&b, st.lineKind);
    return DocWriteBytes(b.data(), static_cast<uint32_t>(b.size()));
}

// The second table and the description follow the form name only when a
// view has either, so that every other record keeps its length and older
// records, which end at the form name, read as having neither.
bool HasTail(const LayoutRecord* l) { return l->secondTable != 0 || TextLength(l->description) != 0; }
uint32_t TailLength(const LayoutRecord* l) { return HasTail(l) ? 4 + TextLength(l->description) : 0; }

int WriteLayoutFields(const LayoutRecord* l) {
    const DocumentRecord* doc = l->document;
    uint32_t options = l->options;
    if (doc && (doc->flags & kDocOptionNoCompact)) options &= ~kLayoutOptionCompact;
    int s = DocWriteU32(l->revision);
    if (s == 0) s = DocWriteString(l->name);
    if (s == 0) s = DocWriteBytes(l->viewBytes, sizeof l->viewBytes);
    if (s == 0) s = WriteU32s(l->printerDpi, 2);
    if (s == 0) s = WriteRect(l->page);
    if (s == 0) s = WriteRect(l->content);
    if (s == 0) s = WriteRect(l->printable);
    if (s == 0) s = WriteU32s(l->surfaceExtent, 2);
    if (s == 0) s = WriteU32s(l->labelSize, 2);
    for (const LRect& r : l->areas)
        if (s == 0) s = WriteRect(r);
    if (s == 0) s = DocWriteU16(l->repeatColumns);
    if (s == 0) s = WriteU32s(l->labelGaps, 2);
    if (s == 0) s = WriteU32s(l->columnStarts, 10);
    if (s == 0) s = DocWriteU16(l->kind);
    if (s == 0) s = DocWriteU32(options);
    if (s == 0) s = DocWriteU16(l->pageCount);
    if (s == 0) s = DocWriteU32(l->partTreeRecord);
    if (s == 0) s = DocWriteU16(l->properties[0]);
    if (s == 0) s = DocWriteU16(l->properties[1]);
    if (s == 0) s = DocWriteU16(l->unitCode);
    for (const PartRecord& a : l->areaParts) {
        if (s == 0) s = WriteStyle(a.style);
        if (s == 0) s = DocWriteU16(a.frameFlags);
        if (s == 0) s = DocWriteU32(StyleRefWord(a.styleRef));
        if (s == 0) s = DocWriteString(a.text);
    }
    if (s == 0) s = DocWriteBlock(l->printerSettings, SettingsLength(l->printerSettings));
    if (s == 0) s = DocWriteString(l->menuName);
    if (s == 0) s = DocWriteU16(l->paperCode);
    if (s == 0) s = DocWriteString(l->worksheetName);
    if (s == 0) s = DocWriteString(l->formName);
    if (s == 0 && HasTail(l)) {
        s = DocWriteU16(l->secondTable);
        if (s == 0) s = DocWriteString(l->description);
    }
    return s;
}

// ---- Reading ----------------------------------------------------------------------------

struct Reader {
    DocReader r;
    bool ok = true;
    uint32_t U32() {
        uint32_t v = 0;
        ok = ok && views::U32(r, &v);
        return v;
    }
    uint16_t U16() {
        uint16_t v = 0;
        ok = ok && views::U16(r, &v);
        return v;
    }
    void Ints(int32_t* out, int n) {
        for (int i = 0; i < n; ++i) out[i] = static_cast<int32_t>(U32());
    }
    void Rect(LRect* out) { ok = ok && views::Rect(r, out); }
    void Bytes(void* out, size_t n) { ok = ok && r.Bytes(out, n); }
    void Skip(size_t n) {
        uint8_t scratch[64];
        while (ok && n) {
            const size_t k = std::min(n, sizeof scratch);
            ok = r.Bytes(scratch, k);
            n -= k;
        }
    }
    // A counted string into a buffer of `size` bytes (the rest skipped).
    void String(char* out, uint32_t size) { ok = ok && DocReadString(out, size) == 0; }
    // A counted string as an owned copy (null when empty).
    char* Owned() {
        const uint16_t n = U16();
        if (!ok || n == 0) return nullptr;
        char* text = static_cast<char*>(std::calloc(std::max<uint32_t>(n + 1u, kBlockTextSize), 1));
        if (!text) {
            ok = false;
            return nullptr;
        }
        Bytes(text, n);
        if (!ok) {
            std::free(text);
            return nullptr;
        }
        return text;
    }
};

void ReadAreaParts(Reader& in, LayoutRecord* l, uint32_t version) {
    for (PartRecord& a : l->areaParts) {
        in.ok = in.ok && StyleBlock(in.r, version, &a.style);
        a.frameFlags = in.U16();
        a.styleRef = StyleRefFromWord(in.U32());
        std::free(a.text);
        a.text = nullptr;
        if (!in.ok) return;
        in.ok = CountedText(in.r, &a.text);
    }
}

// The default object style of files before style sheets: a complete style
// (kept as the layout's default style) with two font parts and the unit.
void ReadOldDefaultStyle(Reader& in, LayoutRecord* l, uint32_t version) {
    if (version < kFmtPreferenceStyle) {
        l->unitCode = kUnitInches;
    } else {
        in.ok = in.ok && StyleBlock(in.r, version, &l->defaultStyle);
        in.Skip(16);   // the two font descriptions
        l->unitCode = in.U16();
        if (version < kFmtInchesDefault) l->unitCode = kUnitInches;
    }
    if (version < kFmtNoScreenDpi)
        in.Skip(version <= kFmtOldTailSmall ? 308 : version <= kFmtOldTailMiddle ? 310 : 312);
}

void TakePrinterResolution(LayoutRecord* l) {
    PageMetrics m;
    m.page = l->page;
    m.printable = l->printable;
    PrintGetPageMetrics(l->kind, l->printerSettings, l->screenDpi[0], l->screenDpi[1], &m);
    l->printerDpi[0] = m.resolution[0];
    l->printerDpi[1] = m.resolution[1];
}

int32_t ScreenDpi(int index) {
    HDC dc = GetDC(nullptr);
    const int32_t dpi = dc ? GetDeviceCaps(dc, index) : 0;
    if (dc) ReleaseDC(nullptr, dc);
    return dpi > 0 ? dpi : 96;
}

// Objects whose stored head named a part by number get their part (the
// part tree is read after the pages), and every page's tab chain is made
// from the stored tab positions.
void FixObjectParts(LayoutRecord* l) {
    const uint16_t shown = l->currentPage;
    for (uint16_t p = 1; p <= l->pageCount; ++p) {
        if (!LayoutSelectPage(l, p)) continue;
        LayoutPageEntry& page = l->current;
        for (uint16_t i = page.firstObject; i && i < page.capacity; i = page.objects[i].next)
            ObjSend(&page.objects[i], OM_FIXPART, 0, 0);
    }
    if (shown) LayoutSelectPage(l, shown);
}

void LinkOnTop(LayoutPageEntry* page, uint16_t index) {
    ObjSlot& s = page->objects[index];
    s.next = 0;
    s.previous = page->lastObject;
    if (page->lastObject) page->objects[page->lastObject].next = index;
    else page->firstObject = index;
    page->lastObject = index;
}

// A message to every object of every page of every layout of the document,
// each layout current while its objects hear it.
void SendToEveryObject(DocumentRecord* doc, UINT message, LPARAM lparam) {
    const uint32_t n = DocLayoutCount(doc);
    for (uint32_t i = 0; i < n; ++i) {
        HGLOBAL h = DocLayoutAt(doc, i);
        Locked l(h);
        if (!l.layout) continue;
        CurrentLayout current(h, l.layout);
        const uint16_t shown = l.layout->currentPage;
        for (uint16_t p = 1; p <= l.layout->pageCount; ++p) {
            if (!LayoutSelectPage(l.layout, p)) continue;
            LayoutPageEntry& page = l.layout->current;
            for (uint16_t k = page.firstObject; k && k < page.capacity; k = page.objects[k].next)
                ObjSend(&page.objects[k], message, 0, lparam);
        }
        if (shown) LayoutSelectPage(l.layout, shown);
    }
}

// ---- Owners -----------------------------------------------------------------------------

int ReadViewRecord(DocumentRecord* doc, uint16_t type, uint32_t length, uint32_t version, uint32_t id, uint32_t changes) {
    // Page and part records belong to the layout record before them.
    if (type != kRecLayout) return kViewBadRecord;
    return LayoutReadRecord(doc, length, version, id, changes);
}

int ReadFontRecord(DocumentRecord* doc, uint16_t type, uint32_t length, uint32_t version, uint32_t, uint32_t) {
    return type == kRecFontTable ? FontReadSection(doc, length, version) : 0;
}

const docio::DocSectionOwner kViewOwner{&LayoutWriteSection, &ReadViewRecord};
const docio::DocSectionOwner kFontOwner{&FontWriteSection, &ReadFontRecord};

}  // namespace

uint16_t ObjTabPosition(const LayoutPageEntry& page, uint16_t index) { return TabPosition(page, index); }
uint16_t ObjPartNumber(const LayoutRecord* layout, const ObjSlot& slot) { return PartNumber(layout, slot); }

uint32_t LayoutRecordLength(const LayoutRecord* l) {
    uint32_t n = kFixedLength + TextLength(l->name) + TextLength(l->formName) + 12;
    for (const PartRecord& a : l->areaParts) n += TextLength(a.text);
    n += TextLength(l->menuName) + TextLength(l->worksheetName);
    return n + SettingsLength(l->printerSettings) + 4 + TailLength(l);
}

int LayoutWritePage(LayoutRecord* l, uint16_t pageNumber) {
    if (!LayoutSelectPage(l, pageNumber)) return 0;
    LayoutPageEntry& page = l->current;
    uint16_t count = 0;
    uint32_t length = 6 + TextLength(page.pageName) + 2;
    for (uint16_t i = page.firstObject; i && i < page.capacity; i = page.objects[i].next) {
        ++count;
        length += 8 + static_cast<uint32_t>(ObjSend(&page.objects[i], OM_WRITESIZE));
    }
    int s = DocBeginRecord(length, kRecLayoutPage);
    if (s == 0) s = DocWriteU16(kPageRecordFormat);
    if (s == 0) s = DocWriteU16(count);
    if (s == 0) s = DocWriteU16(kObjectHeadSize);
    if (s == 0) s = DocWriteString(page.pageName);
    for (uint16_t i = page.firstObject; s == 0 && i && i < page.capacity; i = page.objects[i].next) {
        ObjSlot& o = page.objects[i];
        s = DocWriteU16(static_cast<uint16_t>(ObjSend(&o, OM_GETTYPE)));
        if (s == 0) s = DocWriteU16(TabPosition(page, i));
        if (s == 0) s = DocWriteU16(static_cast<uint16_t>(PartNumber(l, o) | (o.partFlags & 0xFF00)));
        if (s == 0) s = DocWriteU16(o.part.code);
        if (s == 0 && ObjSend(&o, OM_WRITE) == 0) s = kDocWriteError;
        ObjSend(&o, OM_MARK, 8, 0);
    }
    return s == 0 ? 1 : 0;
}

int LayoutWriteRecord(HGLOBAL handle) {
    Locked locked(handle);
    LayoutRecord* l = locked.layout;
    if (!l) return kDocWriteError;
    CurrentLayout current(handle, l);
    LayoutObjMarkAll(handle, true);
    int s = DocBeginRecord(LayoutRecordLength(l), kRecLayout);
    if (s == 0) s = WriteLayoutFields(l);
    const uint16_t shown = l->currentPage;
    for (uint16_t p = 1; s == 0 && p <= l->pageCount; ++p)
        if (!LayoutWritePage(l, p)) s = kDocWriteError;
    if (shown) LayoutSelectPage(l, shown);
    if (s == 0 && l->root) s = PartWrite(l->root);
    return s;
}

int LayoutWriteSection(DocumentRecord* doc, bool sectioned) {
    if (!doc) return 0;
    const uint32_t n = DocLayoutCount(doc);
    const bool single = (doc->flags & kDocSingleLayout) != 0;
    HGLOBAL current = app::CurrentView().layoutHandle;
    DocFileContext& c = DocContext();
    bool incremental = sectioned && c.snapshot && !doc->forceFullSave;
    if (incremental) {
        // The section as the file held it replaces the empty one just made.
        DocReleaseSection();
        incremental = DocCopySection(kViewSection) == 0;
        if (DocOpenSectionStorage(kViewSection) != 0) return kDocWriteError;
    }
    int s = 0;
    if (incremental) {
        // Records of views deleted since the file was read go first.
        for (uint16_t k = 0; k < doc->keptViewCount && doc->keptViewDirectory; ++k) {
            const uint32_t id = doc->keptViewDirectory[k].recordId;
            bool held = false;
            for (uint32_t i = 0; i < n && !held; ++i) {
                Locked l(DocLayoutAt(doc, i));
                held = l.layout && l.layout->sectionRecord == id;
            }
            if (!held && (s = DocDeleteRecord(id)) != 0) return s;
        }
    }
    // A single-layout document keeps only the layout on show (else its first).
    std::vector<HGLOBAL> written;
    for (uint32_t i = 0; i < n; ++i) written.push_back(DocLayoutAt(doc, i));
    if (single && !incremental && !written.empty()) {
        const bool shown = std::find(written.begin(), written.end(), current) != written.end();
        written.assign(1, shown ? current : written.front());
    }
    for (size_t i = 0; s == 0 && i < written.size(); ++i) {
        HGLOBAL h = written[i];
        Locked l(h);
        if (!l.layout) continue;
        if (!sectioned) {
            s = LayoutWriteRecord(h);
            continue;
        }
        uint32_t id = l.layout->sectionRecord;
        uint32_t changes = 0;
        const bool known = incremental && id != 0;
        if (known && !(l.layout->modified & 1)) continue;   // unchanged: its record stays
        s = known ? DocRewriteRecord(id, &changes)
                  : DocAddNamedDirEntry(&id, static_cast<uint16_t>(i + 1), l.layout->name, 0);
        if (s == 0) s = LayoutWriteRecord(h);
        if (s == 0) {
            l.layout->sectionRecord = id;
            l.layout->changeCount = changes;
        }
    }
    return s;
}

void LayoutComputeLabelGaps(LayoutRecord* l) {
    const int32_t h = l->labelSize[1], w = l->labelSize[0];
    const int32_t H = l->content.bottom - l->content.top, W = l->content.right - l->content.left;
    const int32_t perColumn = h > 0 ? H / h : 0;
    l->labelGaps[1] = perColumn < 2 ? 0 : (H % h) / (perColumn - 1);
    const int32_t m = l->repeatColumns;
    l->labelGaps[0] = m < 2 ? 0 : (W - (m + 1) * w) / m;
}

int LayoutReportUnreadableObject(const LayoutRecord* l, uint16_t type) {
    app::ShowMessageId(kMsgUnreadableObject, MB_ICONSTOP, {app::MsgArg(l ? l->name : ""), app::MsgArg(static_cast<int>(type))});
    return kViewUnreadableObject;
}

int LayoutReadPageObjects(LayoutRecord* l, uint16_t pageNumber, uint32_t /*length*/, uint32_t version) {
    if (!LayoutSelectPage(l, pageNumber)) return kDocNoMemory;
    LayoutPageEntry& page = l->current;
    Reader in;
    // The page header: its length, then the object count; whatever else it
    // holds is not read.
    const uint16_t headerLength = in.U16();
    if (!in.ok || headerLength < 2) return kViewBadRecord;
    const uint16_t count = in.U16();
    in.Skip(headerLength - 2u);
    if (!in.ok || count > kMaxPageObjects) return kViewBadRecord;
    std::free(page.pageName);
    page.pageName = nullptr;
    if (version > kFmtPageName) in.ok = CountedText(in.r, &page.pageName);
    ObjReadContext context;
    context.version = version;
    const bool partsStored = version > kFmtShortObjectHeads;
    for (uint16_t k = 0; in.ok && k < count; ++k) {
        const uint16_t type = in.U16();
        const uint16_t tab = in.U16();
        const uint16_t part = partsStored ? in.U16() : 0;
        const uint16_t area = partsStored ? in.U16() : 0;
        if (!in.ok) break;
        // The data of a type without its own reader has no known length:
        // the whole page is refused rather than every object after it misread.
        if (!ObjTypeRegistered(type)) return LayoutReportUnreadableObject(l, type);
        const uint16_t index = ObjFindFreeSlot(l);
        if (!index) return kDocNoMemory;
        LayoutPageEntry& p = l->current;   // the table may have moved
        ObjSlot* s = &p.objects[index];
        ObjInitSlot(s);
        ObjGetProc(type, s);
        ObjSend(s, OM_READ, 0, reinterpret_cast<LPARAM>(&context));
        s->part.code = area;
        s->part.part = reinterpret_cast<PartRecord*>(static_cast<uintptr_t>(part & 0xFF));
        s->partFlags = static_cast<uint16_t>(part & 0xFF00);
        s->tabNext = tab;
        s->tabPrevious = 0xFFFF;
        s->selected = 0;
        LinkOnTop(&p, index);
    }
    if (!in.ok || DocContext().remaining != 0) return kViewBadRecord;
    TabOrderRebuild(&l->current);
    return 0;
}

int LayoutReadRecord(DocumentRecord* doc, uint32_t /*length*/, uint32_t version, uint32_t recordId, uint32_t changeCount) {
    HGLOBAL handle = LayoutCreate(doc, kKindForm, nullptr, true);
    if (!handle) return kDocNoMemory;
    auto* l = static_cast<LayoutRecord*>(GlobalLock(handle));
    CurrentLayout current(handle, l);
    auto fail = [&](int status) {
        GlobalUnlock(handle);
        LayoutFree(handle);
        return status;
    };
    l->modified = 0;
    l->deleted = 0;
    l->sectionRecord = recordId;
    l->changeCount = changeCount;
    Reader in;
    if (version > kFmtRevisionAndName) {
        l->revision = in.U32();
    } else {
        in.U32();
        in.U32();
        l->revision = kOldRevision;
    }
    in.String(l->name, sizeof l->name);
    in.Bytes(l->viewBytes, sizeof l->viewBytes);
    if (version < kFmtNoScreenDpi) in.Skip(8);
    in.Skip(8);   // the stored printer resolution: taken from the printer instead
    in.Rect(&l->page);
    in.Rect(&l->content);
    in.Rect(&l->printable);
    in.Ints(l->surfaceExtent, 2);
    in.Ints(l->labelSize, 2);
    for (LRect& r : l->areas) in.Rect(&r);
    l->repeatColumns = in.U16();
    if (version > kFmtLabelGaps) in.Ints(l->labelGaps, 2);
    else LayoutComputeLabelGaps(l);
    in.Ints(l->columnStarts, 10);
    l->kind = in.U16();
    if (version > kFmtOptions) {
        l->options = in.U32();
        if (doc && (doc->flags & kDocOptionNoCompact)) l->options &= ~kLayoutOptionCompact;
    } else {
        l->options = 0;
    }
    l->pageCount = in.U16();
    if (version > kFmtPartTreeU32) l->partTreeRecord = in.U32();
    else if (version > kFmtPartTreeU16) l->partTreeRecord = in.U16();
    if (version > kFmtProperties) {
        l->properties[0] = in.U16();
        l->properties[1] = in.U16();
    }
    if (version >= kFmtStyleSheets) {
        l->unitCode = in.U16();
    } else {
        ReadOldDefaultStyle(in, l, version);
    }
    if (version > kFmtAreaParts) ReadAreaParts(in, l, version);
    if (l->printerSettings) GlobalFree(l->printerSettings);
    l->printerSettings = nullptr;
    uint32_t settingsSize = 0;
    if (in.ok) in.ok = DocReadGlobalBlock(GMEM_MOVEABLE, &l->printerSettings, &settingsSize) == 0;
    // Settings cut shorter than they say they are give way to the default
    // printer's.
    if (l->printerSettings && !PrinterSettingsFit(l->printerSettings)) {
        GlobalFree(l->printerSettings);
        l->printerSettings = nullptr;
    }
    if (!in.ok || l->pageCount < 1 || l->pageCount > kMaxPages) return fail(kViewBadRecord);
    if (version > kFmtMenuName) {
        std::free(l->menuName);  // the new layout's standard menu gives way to the stored reference
        l->menuName = in.Owned();
    }
    l->paperCode = version > kFmtPaperCode ? in.U16() : kDefaultPaperCode;
    if (version > kFmtWorksheetName) l->worksheetName = in.Owned();
    if (version > kFmtFormName) in.String(l->formName, sizeof l->formName);
    std::free(l->description);
    l->description = nullptr;
    l->secondTable = 0;
    if (in.ok && DocContext().remaining != 0) {
        l->secondTable = in.U16();
        l->description = in.Owned();
    }
    if (!in.ok || DocContext().remaining != 0) return fail(kViewBadRecord);
    l->screenDpi[0] = ScreenDpi(LOGPIXELSX);
    l->screenDpi[1] = ScreenDpi(LOGPIXELSY);
    TakePrinterResolution(l);
    l->kind |= kKindObjectsMarked;
    l->rememberedPage = 1;
    // Pages, then the part tree.
    for (uint16_t p = 1; p <= l->pageCount; ++p) {
        uint32_t pageLength = 0;
        uint16_t type = 0;
        if (DocReadRecordHeader(&pageLength, &type) != 0 || type != kRecLayoutPage) return fail(kViewBadRecord);
        if (int s = LayoutReadPageObjects(l, p, pageLength, version)) return fail(s);
    }
    PartReadContext partContext;
    partContext.version = version;
    partContext.layoutKind = l->kind;
    int status = 0;
    PartRecord* root = PartRead(nullptr, partContext, &status);
    if (!root) return fail(status ? status : kViewBadRecord);
    PartFree(l->root);
    l->root = root;
    if (version <= kFmtAreaParts)
        for (PartRecord& a : l->areaParts) a.style = root->style, a.frameFlags = root->frameFlags, a.styleRef = root->styleRef;
    FixObjectParts(l);
    LayoutSelectPage(l, 1);
    LayoutRecalcParts(l, kViewModeData);
    GlobalUnlock(handle);
    if (docsupport::DocAddLayout(doc, handle) < 0) {
        LayoutFree(handle);
        return kDocNoMemory;
    }
    app::Neighbour().panels->PbxFillFontList();
    return 0;
}

// ---- FONT ---------------------------------------------------------------------------------

std::vector<uint8_t> FontEncodeRecord(const std::vector<uint16_t>& counts, bool everyFace) {
    std::vector<int> used;
    for (int i = 0; i < FontFaceCount(); ++i)
        if (everyFace || (static_cast<size_t>(i) < counts.size() && counts[static_cast<size_t>(i)])) used.push_back(i);
    std::vector<uint8_t> out;
    PutU16(&out, static_cast<uint16_t>(used.size()));
    for (int i : used) PutU16(&out, static_cast<uint16_t>(i));
    for (int i : used) {
        char name[kFaceNameSize] = {};
        const char* face = FontFaceName(i);
        std::memcpy(name, face, strnlen(face, kFaceNameSize - 1));
        out.insert(out.end(), name, name + kFaceNameSize);
    }
    for (int i : used) out.push_back(FontFaceCharset(i));
    for (int i : used) out.push_back(FontFacePitchAndFamily(i));
    return out;
}

bool FontDecodeRecord(const uint8_t* data, size_t size, std::vector<uint16_t>* map) {
    map->assign(0x10000, static_cast<uint16_t>(FontDefaultFace()));
    if (!data || size < 2) return false;
    const size_t n = data[0] | (data[1] << 8);
    if (size != 2 + 36 * n) return false;
    const uint8_t* ids = data + 2;
    const uint8_t* names = ids + 2 * n;
    const uint8_t* charsets = names + 32 * n;
    const uint8_t* pitches = charsets + n;
    for (size_t k = 0; k < n; ++k) {
        char name[kFaceNameSize + 1] = {};
        std::memcpy(name, names + 32 * k, kFaceNameSize);
        const uint16_t stored = static_cast<uint16_t>(ids[2 * k] | (ids[2 * k + 1] << 8));
        (*map)[stored] = static_cast<uint16_t>(FontMatchFace(name, charsets[k], pitches[k]));
    }
    return true;
}

int FontWriteSection(DocumentRecord* doc, bool sectioned) {
    if (!doc) return 0;
    FontBuildFaceTable();
    // One counter per possible face index an object may hold.
    std::vector<uint16_t> counts(0x8000, 0);
    SendToEveryObject(doc, OM_FONTCOUNT, reinterpret_cast<LPARAM>(counts.data()));
    const std::vector<uint8_t> record = FontEncodeRecord(counts, false);
    uint32_t id = 0;
    int s = sectioned ? DocAddDirEntry(&id, 1) : 0;
    if (s == 0) s = DocBeginRecord(static_cast<uint32_t>(record.size()), kRecFontTable);
    if (s == 0) s = DocWriteBytes(record.data(), static_cast<uint32_t>(record.size()));
    return s;
}

int FontReadSection(DocumentRecord* doc, uint32_t length, uint32_t /*version*/) {
    if (length < 2 || length > 2 + 36u * 0xFFFF) return kViewBadRecord;
    std::vector<uint8_t> record(length);
    uint32_t got = length;
    if (int s = DocReadBytes(record.data(), &got)) return s;
    if (got != length) return kDocShortRead;
    FontBuildFaceTable();
    std::vector<uint16_t> map;
    if (!FontDecodeRecord(record.data(), record.size(), &map)) return kViewBadRecord;
    SendToEveryObject(doc, OM_FONTREMAP, reinterpret_cast<LPARAM>(map.data()));
    return 0;
}

void DocFreeLayouts(DocumentRecord* doc) {
    if (!doc) return;
    std::vector<HGLOBAL> handles;
    for (uint32_t i = 0; i < DocLayoutCount(doc); ++i) handles.push_back(DocLayoutAt(doc, i));
    for (HGLOBAL h : handles) LayoutFree(h);
    docsupport::DocFreeViewList(doc);
}

void InstallViewSectionOwners() {
    docio::DocSetSectionOwner(kViewSection, &kViewOwner);
    docio::DocSetSectionOwner(kFontSection, &kFontOwner);
    schema::DocSetLayoutsFree(&DocFreeLayouts);
}

void UninstallViewSectionOwners() {
    docio::DocSetSectionOwner(kViewSection, nullptr);
    docio::DocSetSectionOwner(kFontSection, nullptr);
    schema::DocSetLayoutsFree(nullptr);
}

}  // namespace views
