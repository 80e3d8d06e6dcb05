/*
 * Converts dialog, menu and accelerator templates to and from a compact byte form. Encoders write
 * a version word and then the fields in a fixed order, and the decoders take them back in that
 * same order, so a change to one side needs the same change on the other. The decoders that are
 * given a span also demand that the last field ends exactly at the end of the data. A decoder that
 * returns false may leave its output partly filled, so the result is only meaningful after true.
 */
#include "platform/resource_templates.h"
#include "platform/resource_templates_stored.h"

#include "byte_io.h"

namespace platform {
namespace {

using bundle::ByteReader;
using bundle::ByteWriter;

constexpr uint16_t kTemplateVersion = 1;
// Deeper popups than this are refused rather than followed (a damaged menu
// must not exhaust the stack).
constexpr int kMaxMenuDepth = 32;

// The kind byte decides what follows: a u16 for a number, a counted string for a name, nothing for
// None.
void WriteRef(ByteWriter& w, const TemplateRef& ref)
{
    w.U8(static_cast<uint8_t>(ref.kind));
    if (ref.kind == TemplateRef::Kind::Number) w.U16(ref.number);
    if (ref.kind == TemplateRef::Kind::Name) w.Str(ref.name);
}

bool ReadRef(ByteReader& r, TemplateRef& ref)
{
    uint8_t kind = 0;
    if (!r.U8(kind)) return false;
    // Clears what an earlier decode left behind, so a number reference never carries an old name
    // along.
    ref = TemplateRef{};
    switch (static_cast<TemplateRef::Kind>(kind)) {
    case TemplateRef::Kind::None:
        return true;
    case TemplateRef::Kind::Number:
        ref.kind = TemplateRef::Kind::Number;
        return r.U16(ref.number);
    case TemplateRef::Kind::Name:
        ref.kind = TemplateRef::Kind::Name;
        return r.Str(ref.name);
    }
    // Reached for a kind byte that matches none of the cases. The payload length is then unknown,
    // so reading can't go on.
    return false;
}

bool ReadVersion(ByteReader& r)
{
    uint16_t version = 0;
    return r.U16(version) && version == kTemplateVersion;
}

void WriteControl(ByteWriter& w, const DialogControl& c)
{
    w.U32(c.style);
    w.U32(c.exStyle);
    w.U32(c.helpId);
    // The id is signed, and the cast keeps its bits: -1 is stored as FF FF FF FF and I32 turns it
    // back into -1.
    w.U32(static_cast<uint32_t>(c.id));
    for (int16_t v : {c.x, c.y, c.cx, c.cy}) w.U16(static_cast<uint16_t>(v));
    WriteRef(w, c.className);
    WriteRef(w, c.text);
}

bool ReadControl(ByteReader& r, DialogControl& c)
{
    // The && chain stops at the first failed read and must list the fields in the order
    // WriteControl writes them.
    return r.U32(c.style) && r.U32(c.exStyle) && r.U32(c.helpId) && r.I32(c.id) && r.I16(c.x) && r.I16(c.y) &&
           r.I16(c.cx) && r.I16(c.cy) && ReadRef(r, c.className) && ReadRef(r, c.text);
}

// Writes the tree depth first: a popup's children, with their own count, come directly after its
// text and before its next sibling. Only the popup flag tells the reader that they are there, so
// children of an item without it are not written.
void WriteMenuItems(ByteWriter& w, const std::vector<MenuItem>& items)
{
    w.U16(static_cast<uint16_t>(items.size()));
    for (const MenuItem& item : items) {
        const bool popup = (item.flags & kMenuPopup) != 0;
        w.U16(item.flags);
        w.U32(item.id);
        w.Str(item.text);
        if (popup) WriteMenuItems(w, item.children);
    }
}

bool ReadMenuItems(ByteReader& r, std::vector<MenuItem>& items, int depth)
{
    uint16_t count = 0;
    // The top level is depth 0, so 33 nested levels are accepted and the next is refused before
    // its count is read.
    if (depth > kMaxMenuDepth || !r.U16(count)) return false;
    items.clear();
    for (uint16_t i = 0; i < count; ++i) {
        MenuItem item;
        if (!r.U16(item.flags) || !r.U32(item.id) || !r.Str(item.text)) return false;
        if ((item.flags & kMenuPopup) && !ReadMenuItems(r, item.children, depth + 1)) return false;
        items.push_back(std::move(item));
    }
    return true;
}

}  // namespace

std::vector<uint8_t> EncodeDialogTemplate(const DialogTemplate& d)
{
    ByteWriter w;
    w.U16(kTemplateVersion);
    w.U16(d.extended ? 1 : 0);
    w.U32(d.style);
    w.U32(d.exStyle);
    w.U32(d.helpId);
    for (int16_t v : {d.x, d.y, d.cx, d.cy}) w.U16(static_cast<uint16_t>(v));
    WriteRef(w, d.menu);
    WriteRef(w, d.windowClass);
    w.Str(d.caption);
    w.U16(d.pointSize);
    w.U16(d.weight);
    w.U8(d.italic);
    w.U8(d.charset);
    w.Str(d.faceName);
    w.U16(static_cast<uint16_t>(d.controls.size()));
    for (const DialogControl& c : d.controls) WriteControl(w, c);
    // Data() returns a reference, so without the move the whole vector would be copied.
    return std::move(w.Data());
}

namespace {
bool ReadDialog(ByteReader& r, DialogTemplate& d)
{
    d = DialogTemplate{};
    uint16_t flags = 0, count = 0;
    if (!ReadVersion(r) || !r.U16(flags)) return false;
    // Only bit 0 carries meaning; other bits are ignored.
    d.extended = (flags & 1) != 0;
    if (!r.U32(d.style) || !r.U32(d.exStyle) || !r.U32(d.helpId) || !r.I16(d.x) || !r.I16(d.y) || !r.I16(d.cx) ||
        !r.I16(d.cy) || !ReadRef(r, d.menu) || !ReadRef(r, d.windowClass) || !r.Str(d.caption) ||
        !r.U16(d.pointSize) || !r.U16(d.weight) || !r.U8(d.italic) || !r.U8(d.charset) || !r.Str(d.faceName) ||
        !r.U16(count))
        return false;
    // The count is 16 bits wide, which caps this allocation at 65535 controls even when the data
    // holds far fewer.
    d.controls.resize(count);
    for (DialogControl& c : d.controls)
        if (!ReadControl(r, c)) return false;
    return true;
}
}  // namespace

bool DecodeDialogTemplate(std::span<const uint8_t> data, DialogTemplate& d)
{
    ByteReader r(data);
    return ReadDialog(r, d) && r.AtEnd();
}

bool DecodeStoredDialogTemplate(const void* stored, DialogTemplate& d)
{
    if (!stored) return false;
    // The stored form delimits itself: the reader only ever reads as far as
    // the counts and lengths inside it lead.
    ByteReader r(std::span<const uint8_t>(static_cast<const uint8_t*>(stored), kStoredDialogLimit));
    // AtEnd isn't asked here: the span's length is the limit, not the size of this template.
    return ReadDialog(r, d);
}

std::vector<uint8_t> EncodeMenuTemplate(const MenuTemplate& menu)
{
    ByteWriter w;
    w.U16(kTemplateVersion);
    WriteMenuItems(w, menu.items);
    return std::move(w.Data());
}

bool DecodeMenuTemplate(std::span<const uint8_t> data, MenuTemplate& menu)
{
    ByteReader r(data);
    menu = MenuTemplate{};
    return ReadVersion(r) && ReadMenuItems(r, menu.items, 0) && r.AtEnd();
}

std::vector<uint8_t> EncodeAcceleratorTable(const AcceleratorTable& table)
{
    ByteWriter w;
    w.U16(kTemplateVersion);
    w.U16(static_cast<uint16_t>(table.size()));
    for (const Accelerator& a : table) {
        w.U8(a.flags);
        // A padding byte that makes each entry six bytes: flags, padding, key, command. The
        // decoder reads it and ignores its value.
        w.U8(0);
        w.U16(a.key);
        w.U16(a.command);
    }
    return std::move(w.Data());
}

bool DecodeAcceleratorTable(std::span<const uint8_t> data, AcceleratorTable& table)
{
    ByteReader r(data);
    table.clear();
    uint16_t count = 0;
    if (!ReadVersion(r) || !r.U16(count)) return false;
    table.resize(count);
    for (Accelerator& a : table) {
        uint8_t pad = 0;
        if (!r.U8(a.flags) || !r.U8(pad) || !r.U16(a.key) || !r.U16(a.command)) return false;
    }
    return r.AtEnd();
}

}  // namespace platform
