/*
 * Turns named styles into the archive's run of words and back, and connects that format to the
 * document's load and save. Writing and reading go through two small helpers with a sticky status,
 * so the field lists run without checks and the result is tested at the end. Each write function
 * has a read twin that must take the same fields in the same order, with version tests for fields
 * that came later. The document owns the resulting arrays through its raw styleArrays pointer.
 * Installing registers the archive classes, the section owner and a forwarding service placed in
 * front of the one already there.
 */
#include "style_stream.h"

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "archive.h"
#include "doc_file.h"
#include "document_io.h"
#include "document_records.h"
#include "neighbours.h"
#include "schema.h"
#include "style_apply.h"
#include "style_defaults.h"

namespace styles {
namespace {

// File versions where the stream changed.
constexpr uint32_t kFaceIndex = 0x8000004Bu;        // from: face index (a face name before)
// These are compared with the file's version while reading; the write functions have no version
// and put out every field.
constexpr uint32_t kOption96 = 0x80000036u;         // from: object style option 96
constexpr uint32_t kDamagedIsError = 0x80000054u;   // from: an unreadable record fails the load
constexpr uint32_t kColonNames = 0x80000105u;       // from: names keep their colons
constexpr uint32_t kArrayArrays = 0x80000104u;      // from: arrays of arrays, kind and name
constexpr uint32_t kTextOption = 0x8000012Au;       // from: object style text option
constexpr uint32_t kDescription = 0x8000012Cu;      // from: style description
constexpr int kStatusDamaged = 2;

constexpr uint16_t kTagStyleSheet = 770;
constexpr uint16_t kUndetermined = 0xFFFF;

// Undetermined goes out as 0xFFFF, whose low two bits are 3, the value Reader::State turns back
// into -1.
uint16_t StateWord(ThreeState s) { return s.Undetermined() ? kUndetermined : static_cast<uint16_t>(s.On()); }

// Writes a run of words and long words, stopping at the first failure.
class Writer {
public:
    explicit Writer(AArchive& a) : a_(a) {}
    Writer& U16(uint32_t v) {
        if (s_ == 0) s_ = a_.WriteU16(static_cast<uint16_t>(v));
        return *this;
    }
    Writer& U32(uint32_t v) {
        if (s_ == 0) s_ = a_.WriteU32(v);
        return *this;
    }
    Writer& State(ThreeState v) { return U16(StateWord(v)); }
    Writer& Text(const std::string& t) {
        if (s_ == 0) s_ = a_.WriteString(t);
        return *this;
    }
    // Takes over the status of a write made elsewhere. The argument is evaluated before the call,
    // so a caller that must not write after a failure has to test Status() itself.
    Writer& Then(int status) {
        if (s_ == 0) s_ = status;
        return *this;
    }
    int Status() const { return s_; }

private:
    AArchive& a_;
    int s_ = 0;
};

// Reads with a sticky status: after the first failure every value is 0.
class Reader {
public:
    Reader(AArchive& a, uint32_t v) : version(v), a_(a) {}
    // A failed read yields 0 rather than a partial value, so a count read after a failure ends its
    // loop at once.
    uint16_t U16() {
        uint16_t v = 0;
        if (ok_) ok_ = a_.ReadU16(&v) == 0;
        return ok_ ? v : 0;
    }
    uint32_t U32() {
        uint32_t v = 0;
        if (ok_) ok_ = a_.ReadU32(&v) == 0;
        return ok_ ? v : 0;
    }
    // The low two bits as a two-bit signed value.
    ThreeState State() {
        // The mask comes first: 0xFFFF becomes 3 and then -1, while 0 and 1 pass through.
        const uint16_t w = U16() & 3;
        return ThreeState(w == 3 ? -1 : w);
    }
    std::string Text() {
        std::string t;
        if (ok_) ok_ = a_.ReadString(t) == 0;
        return t;
    }
    bool Ok() const { return ok_; }
    void Fail() { ok_ = false; }
    const uint32_t version;

private:
    AArchive& a_;
    bool ok_ = true;
};

// Size takes a long word and the rest take words. The defined marks go out apart from their
// values, so an undefined attribute still fills its place and the length does not depend on the
// content.
void WriteFontTo(Writer& w, const AFont& f) {
    w.U32(static_cast<uint32_t>(f.size)).State(f.strike).State(f.underline);
    w.U16(f.style.Defined()).U16(f.style.Italic()).U16(f.style.weight);
    w.U16(f.align.Defined()).U16(f.align.value).U16(f.effect.Defined()).U16(f.effect.value);
    w.U16(static_cast<uint32_t>(f.face));
}

AFont ReadFont(Reader& r) {
    AFont f;
    f.size = static_cast<int32_t>(r.U32());
    f.strike = r.State();
    f.underline = r.State();
    const uint16_t defined = r.U16();
    const uint16_t italic = r.U16();
    f.style.weight = r.U16();
    // Packs the two words into the flag bits: defined and italic give 3, defined alone gives 1.
    f.style.flags = static_cast<uint16_t>((defined ? 1 : 0) | (italic ? 2 : 0));
    f.align.flags = r.U16() ? 1 : 0;
    f.align.value = r.U16();
    f.effect.flags = r.U16() ? 1 : 0;
    f.effect.value = r.U16();
    // The old name must still be read, or each field after it would start at the wrong byte.
    if (r.version < kFaceIndex) {
        r.Text();  // the face's name, matched no more
        f.face = 0;
    } else {
        const uint16_t face = r.U16();
        f.face = face == 0xFFFF ? -1 : face;  // what an undefined face wrote
    }
    return f;
}

// The order of these tables is the order in the file, used by writer and reader alike; moving an
// entry would make existing files load with attributes swapped.
constexpr uint16_t kFlagOrder[7] = {kDefFill, kDefLineColour, kDefShadow, kDefText, kDefLabelText, kDefLine, kDefBorders};
constexpr uint32_t AObjectStyle::*kColourOrder[5] = {&AObjectStyle::fill, &AObjectStyle::lineColour,
                                                     &AObjectStyle::shadow, &AObjectStyle::text,
                                                     &AObjectStyle::labelText};

void WriteObjectStyleTo(Writer& w, const AObjectStyle& s) {
    for (uint16_t flag : kFlagOrder) w.U16((s.flags & flag) ? 1 : 0);
    for (auto colour : kColourOrder) w.U32(s.*colour);
    // Only the low 16 bits of the line style are kept.
    w.U16(s.line.style & 0xFFFF).U16(s.line.width);
    // Each border bit takes a word of its own, lowest first: 0x05 goes out as 1, 0, 1, 0, 0.
    for (int b = 0; b < 5; ++b) w.U16((s.borders.bits >> b) & 1);
    w.State(s.option96).State(s.textOption);
}

AObjectStyle ReadObjectStyle(Reader& r) {
    AObjectStyle s;
    for (uint16_t flag : kFlagOrder)
        if (r.U16() & 1) s.flags |= flag;
    for (auto colour : kColourOrder) s.*colour = r.U32();
    s.line.style = r.U16();
    s.line.width = r.U16();
    s.borders.bits = 0;
    for (int b = 0; b < 5; ++b) s.borders.bits |= static_cast<uint16_t>((r.U16() & 1) << b);
    // An older file has no word here, so nothing is read and the option is undetermined instead of
    // off.
    s.option96 = r.version >= kOption96 ? r.State() : ThreeState(-1);
    s.textOption = r.version >= kTextOption ? r.State() : ThreeState(-1);
    return s;
}

// The parent is stored as index then kind, the reverse of its place in the combined word. Name and
// description come last.
void WriteStyleSheetTo(Writer& w, const AStyleSheet& s) {
    w.U16(s.parent.index).U16(s.parent.kind);
    w.U16((s.flags & kDefPicturePos) ? 1 : 0).U16((s.flags & kDefLabel) ? 1 : 0);
    w.State(s.fieldOption).State(s.shrinkPicture).State(s.enlargePicture).State(s.pictureOption);
    w.U16(static_cast<uint32_t>(s.picturePos.h)).U16(static_cast<uint32_t>(s.picturePos.v));
    w.U16(static_cast<uint32_t>(s.label.h)).U16(static_cast<uint32_t>(s.label.v)).State(s.label.shown);
    WriteFontTo(w, s.font);
    WriteFontTo(w, s.labelFont);
    WriteObjectStyleTo(w, s.objectStyle);
    WriteObjectStyleTo(w, s.partStyle);
    w.Text(s.name).Text(s.description);
}

// The fields are filled without checks, since the reader's status sticks; a single test at the end
// drops the whole style if any read failed.
std::unique_ptr<AStyleSheet> ReadStyleSheet(Reader& r) {
    auto s = std::make_unique<AStyleSheet>();
    s->parent.index = r.U16();
    s->parent.kind = r.U16();
    if (r.U16() & 1) s->flags |= kDefPicturePos;
    if (r.U16() & 1) s->flags |= kDefLabel;
    s->fieldOption = r.State();
    s->shrinkPicture = r.State();
    s->enlargePicture = r.State();
    s->pictureOption = r.State();
    s->picturePos.h = r.U16();
    s->picturePos.v = r.U16();
    s->label.h = r.U16();
    s->label.v = r.U16();
    s->label.shown = r.State();
    s->font = ReadFont(r);
    s->labelFont = ReadFont(r);
    s->objectStyle = ReadObjectStyle(r);
    s->partStyle = ReadObjectStyle(r);
    s->name = r.Text();
    // A colon separates the array name from the style name in the form scripts use, so an older
    // name is changed on load: "A:B" becomes "A.B".
    if (r.version < kColonNames)
        for (char& c : s->name)
            if (c == ':') c = '.';
    if (r.version >= kDescription) s->description = r.Text();
    if (!r.Ok()) return nullptr;
    return s;
}

// Entries are tag 770 or tag 0 (an empty entry that keeps its place).
std::unique_ptr<AStyleArray> ReadStyleArray(Reader& r) {
    auto array = std::make_unique<AStyleArray>();
    const uint16_t n = r.U16();
    // In older files the kind and name are absent and keep their defaults; ReadArrays then sets
    // the kind itself.
    if (r.version >= kArrayArrays) {
        array->kind = r.U16();
        array->name = r.Text();
    }
    for (uint32_t i = 0; i < n && r.Ok(); ++i) {
        const uint16_t tag = r.U16();
        if (!r.Ok()) break;
        // References name styles by index, so the gap has to stay: with a style, an empty entry
        // and a style, the last one keeps index 2.
        if (tag == 0) {
            array->entries.push_back(nullptr);
            continue;
        }
        // The length of an unknown entry cannot be told, so there is no way to step over it and
        // the whole array fails.
        if (tag != kTagStyleSheet) {
            r.Fail();
            break;
        }
        auto style = ReadStyleSheet(r);
        // A null style means the reader has already failed, so the test after the loop refuses the
        // array.
        if (!style) break;
        array->entries.push_back(std::move(style));
    }
    if (!r.Ok()) return nullptr;
    return array;
}

// Kinds above this are refused: each kind is an index of the arrays.
constexpr uint16_t kLastKind = 1;

// Each array read goes to the index of its kind.
std::unique_ptr<AStyleArrayArray> ReadArraysBody(Reader& r) {
    // Both slots exist from the start, so kinds 0 and 1 have a place even when the file holds
    // neither.
    auto arrays = std::make_unique<AStyleArrayArray>();
    arrays->arrays.resize(2);
    const uint16_t n = r.U16();
    for (uint32_t i = 0; i < n && r.Ok(); ++i) {
        if (r.U16() != kArcStyleArray) return nullptr;
        auto array = ReadStyleArray(r);
        if (!array || array->kind > kLastKind) return nullptr;
        // Copied out before the move: in one call the pointer might be emptied before its kind is
        // read.
        const uint16_t kind = array->kind;
        arrays->SetAt(kind, std::move(array));
    }
    // A count that could not be read comes back as 0 and skips the loop, so this test tells a
    // broken stream from one that holds no arrays.
    if (!r.Ok()) return nullptr;
    // Runs after reading is complete, because a parent may be an entry that stands later in the
    // stream.
    for (const auto& a : arrays->arrays)
        if (a) a->CutBadParents();
    return arrays;
}

// Takes the leading tag and chooses the layout by version: a set of arrays in newer files, one
// bare array in older ones. A tag that does not fit the version gives null.
std::unique_ptr<AStyleArrayArray> ReadArrays(Reader& r) {
    const uint16_t tag = r.U16();
    if (!r.Ok()) return nullptr;
    if (r.version >= kArrayArrays) return tag == kArcStyleArrayArray ? ReadArraysBody(r) : nullptr;
    // Older files hold the document's array alone.
    if (tag != kArcStyleArray) return nullptr;
    auto array = ReadStyleArray(r);
    if (!array) return nullptr;
    // The old layout has no kind, and the document's own styles live at kind 1, so both the field
    // and the slot are set here.
    array->kind = 1;
    array->CutBadParents();
    auto arrays = std::make_unique<AStyleArrayArray>();
    arrays->arrays.resize(2);
    arrays->SetAt(1, std::move(array));
    return arrays;
}

// ---- tagged objects for the archive's own reader ----

// The version the archive constructors read: the file being loaded.
uint32_t ArchiveVersion() { return DocContext().fileVersion; }

// Owns an array so that the archive can write it as a tagged object; the body comes from the same
// function the document record uses, which keeps both forms alike.
class ArchivedStyleArray : public AArchivable {
public:
    explicit ArchivedStyleArray(std::unique_ptr<AStyleArray> a) : array(std::move(a)) {}
    uint16_t ArchiveCode() const override { return kArcStyleArray; }
    int SerializeGeneral(AArchive& a) const override { return WriteStyleArray(a, *array); }
    std::unique_ptr<AStyleArray> array;
};

class ArchivedStyleArrays : public AArchivable {
public:
    explicit ArchivedStyleArrays(std::unique_ptr<AStyleArrayArray> a) : arrays(std::move(a)) {}
    uint16_t ArchiveCode() const override { return kArcStyleArrayArray; }
    // The tag is written by the archive; the body follows it.
    int SerializeStyleArrays(AArchive& a) const override;
    std::unique_ptr<AStyleArrayArray> arrays;
};

// The archive passes no version to its builders, so it comes from the document being loaded. Null
// stands for an unreadable body or for no memory.
AArchivable* BuildStyleArray(AArchive& a) {
    Reader r(a, ArchiveVersion());
    auto array = ReadStyleArray(r);
    return array ? new (std::nothrow) ArchivedStyleArray(std::move(array)) : nullptr;
}

// Reads the body alone, without the leading tag that ReadArrays expects.
AArchivable* BuildStyleArrays(AArchive& a) {
    Reader r(a, ArchiveVersion());
    auto arrays = ReadArraysBody(r);
    return arrays ? new (std::nothrow) ArchivedStyleArrays(std::move(arrays)) : nullptr;
}

int ArchivedStyleArrays::SerializeStyleArrays(AArchive& a) const { return WriteStyleArraysBody(a, *arrays); }

int WriteOwner(DocumentRecord* doc, bool sectioned) { return StyleWriteRecord(doc, sectioned); }

int ReadOwner(DocumentRecord* doc, uint16_t type, uint32_t, uint32_t version, uint32_t, uint32_t) {
    return StyleReadRecord(doc, type, version);
}

// The named styles as the core and the document code ask for them; the
// rest of the objects interface stays with the services installed before.
class StyleServices : public app::ForwardingObjectsServices {
public:
    void* StyleGetArray(int kind, DocumentRecord* doc, int create) override {
        // The qualification is needed: inside the class the plain name finds this member and hides
        // the namespace's function.
        return styles::StyleGetArray(kind, doc, create != 0);
    }
    // The arrays of the current record (the caller owns them); none when it
    // cannot be read.
    void* StyleReadRecord() override {
        // The archive starts empty and draws on the current record. release() gives up ownership,
        // so the receiver must turn the pointer back into an AStyleArrayArray before deleting it.
        AArchive archive;
        return ReadStyleArrays(archive, DocContext().fileVersion).release();
    }
    int StyleWriteSection(DocumentRecord* doc) override {
        // Tested before the section is opened, so a document without styles of its own gets no
        // empty section and still reports success.
        if (!StyleArraysOf(doc) || !StyleArraysOf(doc)->At(1)) return 0;
        if (int s = DocOpenSectionStorage(docfile::kStyle)) return s;
        return StyleWriteRecord(doc, true);
    }
};

StyleServices& Services() {
    // A single instance for the whole program; install and uninstall recognise their own service
    // by its address.
    static StyleServices services;
    return services;
}

}  // namespace

int WriteFont(AArchive& a, const AFont& f) {
    Writer w(a);
    WriteFontTo(w, f);
    return w.Status();
}

int WriteObjectStyle(AArchive& a, const AObjectStyle& s) {
    Writer w(a);
    WriteObjectStyleTo(w, s);
    return w.Status();
}

int WriteStyleSheet(AArchive& a, const AStyleSheet& s) {
    Writer w(a);
    WriteStyleSheetTo(w, s);
    return w.Status();
}

int WriteStyleArray(AArchive& a, const AStyleArray& array) {
    // The count is stored in 16 bits: 65536 entries would go out as 0 and the styles after it
    // would be misread.
    if (array.entries.size() > 0xFFFF) return kDocWriteError;
    Writer w(a);
    w.U16(static_cast<uint32_t>(array.entries.size())).U16(array.kind).Text(array.name);
    for (const auto& e : array.entries) {
        // Tag 0 has no body, and the reader turns it back into an empty entry.
        if (!e) {
            w.U16(0);
            continue;
        }
        w.U16(kTagStyleSheet);
        WriteStyleSheetTo(w, *e);
    }
    return w.Status();
}

// Tag and body are apart because the archive writes the tag itself when it stores an
// ArchivedStyleArrays.
int WriteStyleArrays(AArchive& a, const AStyleArrayArray& arrays) {
    if (int s = a.WriteU16(kArcStyleArrayArray)) return s;
    return WriteStyleArraysBody(a, arrays);
}

int WriteStyleArraysBody(AArchive& a, const AStyleArrayArray& arrays) {
    uint16_t written = 0;
    // The count comes ahead of the arrays, so it is taken first with the same test the writing
    // loop uses. Both loops start at 1, which leaves out the standard styles.
    for (size_t kind = 1; kind < arrays.arrays.size(); ++kind) written += arrays.arrays[kind] ? 1 : 0;
    Writer w(a);
    w.U16(written);
    for (size_t kind = 1; kind < arrays.arrays.size(); ++kind) {
        const AStyleArray* array = arrays.arrays[kind].get();
        if (!array) continue;
        // Each array is read back at its kind, so it is written with it.
        AStyleArray copy;
        const AStyleArray* out = array;
        // An array at index 1 whose kind says 0 would land in slot 0 on load. The kind is changed
        // in a copy, because the caller's arrays are const here.
        if (array->kind != kind) {
            copy = *array;
            copy.kind = static_cast<uint16_t>(kind);
            out = &copy;
        }
        // The tag is written before the argument is evaluated, an order C++17 guarantees, and the
        // status test keeps the body from following a failed tag.
        w.U16(kArcStyleArray).Then(w.Status() == 0 ? WriteStyleArray(a, *out) : 0);
    }
    return w.Status();
}

std::unique_ptr<AStyleArrayArray> ReadStyleArrays(AArchive& a, uint32_t version) {
    Reader r(a, version);
    return ReadArrays(r);
}

AStyleArrayArray* StyleArraysOf(const DocumentRecord* doc) {
    return doc ? static_cast<AStyleArrayArray*>(doc->styleArrays) : nullptr;
}

// The document becomes the owner and its former arrays are deleted, so pointers got earlier from
// StyleArraysOf, and to styles inside them, are dead afterwards. The new arrays must not be the
// ones the document already holds. Without a document the arrays passed in are freed on return.
void StyleArraysSet(DocumentRecord* doc, std::unique_ptr<AStyleArrayArray> arrays) {
    if (!doc) return;
    delete StyleArraysOf(doc);
    doc->styleArrays = arrays.release();
}

void StyleArraysFree(DocumentRecord* doc) { StyleArraysSet(doc, nullptr); }

// The whole body is first built in memory, because the record header needs its length,
// archive.count. A failure while building therefore comes before the record is begun, though in
// sectioned mode the directory entry has already been added.
int StyleWriteRecord(DocumentRecord* doc, bool sectioned) {
    const AStyleArrayArray* arrays = StyleArraysOf(doc);
    const AStyleArray* own = arrays ? arrays->At(1) : nullptr;
    if (!own) return 0;  // no document styles: no record
    if (sectioned) {
        uint32_t id = 0;
        if (int s = DocAddDirEntry(&id, 1)) return s;
    }
    AArchive archive(true);
    if (!archive.buffer) return kDocNoMemory;
    if (int s = WriteStyleArrays(archive, *arrays)) return s;
    if (int s = DocBeginRecord(archive.count, kStyleRecordType)) return s;
    return archive.Flush(true);
}

int StyleReadRecord(DocumentRecord* doc, uint16_t type, uint32_t version) {
    // A record of another type is passed over as success and the document is not touched.
    if (type != kStyleRecordType && type != kOldStyleRecordType) return 0;
    AArchive archive;
    auto arrays = ReadStyleArrays(archive, version);
    // Before version 0x80000054 an unreadable record counts as loaded and the document keeps the
    // arrays it had; from then on it returns status 2.
    if (!arrays) return version >= kDamagedIsError ? kStatusDamaged : 0;
    StyleArraysSet(doc, std::move(arrays));
    return 0;
}

void InstallStyleSection() {
    ArchiveRegisterClass(kArcStyleArray, BuildStyleArray);
    ArchiveRegisterClass(kArcStyleArrayArray, BuildStyleArrays);
    // Static because its address is handed over and has to stay valid after this function returns.
    static const docio::DocSectionOwner owner{&WriteOwner, &ReadOwner};
    docio::DocSetSectionOwner(docfile::kStyle, &owner);
    schema::DocSetStylesFree(&StyleArraysFree);
    InstallObjectStyles();
    app::Neighbours n = app::Neighbour();
    // Guards against a second install: next would then point at the service itself and forwarded
    // calls would never end.
    if (n.objects != &Services()) {
        Services().next = n.objects;
        n.objects = &Services();
        app::InstallNeighbours(n);
    }
}

void UninstallStyleSection() {
    ArchiveRegisterClass(kArcStyleArray, nullptr);
    ArchiveRegisterClass(kArcStyleArrayArray, nullptr);
    docio::DocSetSectionOwner(docfile::kStyle, nullptr);
    schema::DocSetStylesFree(nullptr);
    UninstallObjectStyles();
    app::Neighbours n = app::Neighbour();
    // The service is taken out only while it is the one in front and has a successor to put back;
    // one installed over it later is left in place.
    if (n.objects == &Services() && Services().next) {
        n.objects = Services().next;
        app::InstallNeighbours(n);
    }
}

}  // namespace styles
