/*
 * Serialises values and tagged objects to a COM stream or to the document file, and reads them
 * back. Writes collect in a growing buffer until Flush sends them on; without a buffer they go
 * straight to the document file. Reads bypass the buffer and come from the stream if one is
 * attached, otherwise from the document file. A tagged object starts with a 16-bit code, by which
 * WriteTagged picks the serialising method and ReadObject finds the constructor in a shared
 * registry.
 */
#include "archive.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <new>

#include "byte_order.h"
#include "doc_file.h"

namespace {

constexpr uint32_t kInitialCapacity = 32;
constexpr uint32_t kGrowthSlack = 128;
constexpr uint8_t kLongStringMark = 255;

// Reads what WriteTagged puts after the kArcString code: a 16-bit length and the bytes. ReadObject
// has already consumed the code.
AArchivable* BuildText(AArchive& a) {
    uint16_t n = 0;
    if (a.ReadU16(&n) != 0) return nullptr;
    std::string text(n, '\0');
    if (n && a.ReadRaw(text.data(), n) != 0) return nullptr;
    return new (std::nothrow) AArchivedText(std::move(text));
}
AArchivable* BuildListBase(AArchive&) { return new (std::nothrow) ObjListBase(); }
AArchivable* BuildList(AArchive&) { return new (std::nothrow) ObjList(); }
AArchivable* BuildListEx(AArchive&) { return new (std::nothrow) ObjListEx(); }

// A function-local static is built on first use, so registrations made during static
// initialisation also find the built-in entries in place.
std::map<uint16_t, ArchiveConstructor>& Registry() {
    static std::map<uint16_t, ArchiveConstructor> r = {
        {kArcString, BuildText},
        {kArcObjListBase, BuildListBase},
        {kArcObjList, BuildList},
        {kArcObjListEx, BuildListEx},
    };
    return r;
}

bool In(uint16_t v, uint16_t lo, uint16_t hi) { return v >= lo && v <= hi; }

}  // namespace

// Replaces an earlier constructor for the code; a null one removes the entry, built-in codes
// included.
void ArchiveRegisterClass(uint16_t code, ArchiveConstructor constructor) {
    if (constructor) Registry()[code] = constructor;
    else Registry().erase(code);
}

ArchiveConstructor ArchiveConstructorFor(uint16_t code) {
    auto it = Registry().find(code);
    return it == Registry().end() ? nullptr : it->second;
}

AArchive::AArchive(bool withBuffer) {
    if (withBuffer) AllocBuffer();
}

AArchive::~AArchive() {
    FreeBuffer();  // unwritten bytes are dropped
    if (stream) stream->Release();
}

void AArchive::FreeBuffer() {
    std::free(buffer);
    buffer = nullptr;
    count = capacity = 0;
}

bool AArchive::AllocBuffer() {
    FreeBuffer();
    buffer = static_cast<uint8_t*>(std::malloc(kInitialCapacity));
    capacity = buffer ? kInitialCapacity : 0;
    return buffer != nullptr;
}

void AArchive::AttachStream(IStream* s) {
    // Taking the new reference first keeps the stream alive when the one already attached is
    // attached again.
    if (s) s->AddRef();
    if (stream) stream->Release();
    stream = s;
    // Without a buffer WriteRaw would send the bytes to the document file instead of the stream.
    if (!buffer) AllocBuffer();
}

int AArchive::WriteRaw(const void* bytes, uint32_t n) {
    if (!buffer) return DocWriteBytes(bytes, n);
    // Grows even when the bytes would fit exactly: with 20 of 32 used, 12 more give a capacity of
    // 160. The 64-bit sum cannot wrap.
    if (uint64_t{count} + n >= capacity) {
        const uint64_t grown = uint64_t{count} + n + kGrowthSlack;
        if (grown > 0x7FFFFFFF) return kDocNoMemory;
        auto* p = static_cast<uint8_t*>(std::realloc(buffer, grown));
        // On failure realloc leaves the old block valid, so buffer and count still describe the
        // earlier bytes.
        if (!p) return kDocNoMemory;
        buffer = p;
        capacity = static_cast<uint32_t>(grown);
    }
    if (n) std::memcpy(buffer + count, bytes, n);
    count += n;
    return 0;
}

int AArchive::WriteU8(uint8_t v) { return WriteRaw(&v, 1); }

int AArchive::WriteU16(uint16_t v) {
    uint8_t b[2];
    bytes::Put16(b, v);
    return WriteRaw(b, 2);
}

int AArchive::WriteU32(uint32_t v) {
    uint8_t b[4];
    bytes::Put32(b, v);
    return WriteRaw(b, 4);
}

int AArchive::WriteString(const char* text, size_t length) {
    if (length > 0xFFFF) return kDocWriteError;
    int s = 0;
    // A length of 254 takes one byte; 255 is written as the mark followed by 16 bits, three bytes
    // in all.
    if (length < kLongStringMark) {
        s = WriteU8(static_cast<uint8_t>(length));
    } else {
        s = WriteU8(kLongStringMark);
        if (s == 0) s = WriteU16(static_cast<uint16_t>(length));
    }
    if (s == 0 && length) s = WriteRaw(text, static_cast<uint32_t>(length));
    return s;
}

// Takes 20 bytes: four 32-bit values and two 16-bit ones. WriteRect adds the 8 of a triple.
int AArchive::WriteBox(const ArchiveBox& b) {
    for (uint32_t v : {b.a, b.b, b.c, b.d})
        if (int s = WriteU32(v)) return s;
    if (int s = WriteU16(b.e)) return s;
    return WriteU16(b.f);
}

int AArchive::WriteTriple(const ArchiveTriple& t) {
    if (int s = WriteU32(t.a)) return s;
    if (int s = WriteU16(t.b)) return s;
    return WriteU16(t.c);
}

int AArchive::WriteRect(const ArchiveBox& b, const ArchiveTriple& second) {
    if (int s = WriteBox(b)) return s;
    return WriteTriple(second);
}

int AArchive::WriteTaggedText(const std::string& text) {
    AArchivedText t(text);
    return WriteTagged(&t, kArcString);
}

int AArchive::WriteTagged(const AArchivable* object, uint16_t code) {
    // A null object becomes code 0. With no constructor registered for 0, ReadObject returns null
    // with status 0.
    if (!object) return WriteU16(0);
    if (int s = WriteU16(code)) return s;
    if (code == kArcString) {
        // An object of another type under this code is written as an empty text.
        const auto* t = dynamic_cast<const AArchivedText*>(object);
        const std::string empty;
        const std::string& text = t ? t->text : empty;
        if (text.size() > 0xFFFF) return kDocWriteError;
        if (int s = WriteU16(static_cast<uint16_t>(text.size()))) return s;
        return text.empty() ? 0 : WriteRaw(text.data(), static_cast<uint32_t>(text.size()));
    }
    if (code == 257) return object->SerializeFirst(*this);
    if (In(code, 259, 262)) return object->SerializeGridPart(*this);
    if (In(code, 263, 265) || In(code, 513, 520) || In(code, 769, 778) || code == kArcPos || code == kArcXJustify)
        return object->SerializeGeneral(*this);
    if (In(code, 272, 275) || code == 278 || code == 280) return object->SerializeTableView(*this);
    if (code == 276 || code == 281) return object->SerializeSecond(*this);
    if (code == 279) return object->SerializeTableCell(*this);
    if (code == kArcStyleArrayArray) return object->SerializeStyleArrays(*this);
    if (code == kArcPosition12) return object->SerializePosition(*this);
    if (code == kArcEnd) return WriteU16(0xFFFF);
    return 0;  // 0, 258, 266-271, 277 and codes not listed: the code alone
}

// Passing false discards the collected bytes.
int AArchive::Flush(bool write) {
    int s = 0;
    if (buffer && write && count) {
        if (stream) {
            // A short write counts as an error even if the stream reports success.
            ULONG put = 0;
            s = SUCCEEDED(stream->Write(buffer, count, &put)) && put == count ? 0 : kDocWriteError;
        } else {
            s = DocWriteBytes(buffer, count);
        }
    }
    // Starts again with an empty buffer of the initial size, also after a failed write, so the
    // same bytes cannot be flushed twice.
    if (buffer) AllocBuffer();
    return s;
}

int AArchive::ReadRaw(void* dest, uint32_t n) {
    if (n == 0) return 0;
    if (stream) {
        ULONG got = 0;
        if (FAILED(stream->Read(dest, n, &got))) return kDocReadError;
        return got == n ? 0 : kDocShortRead;
    }
    uint32_t got = n;
    return DocReadBytes(dest, &got);
}

int AArchive::ReadU8(uint8_t* v) {
    *v = 0;
    return ReadRaw(v, 1);
}

int AArchive::ReadU16(uint16_t* v) {
    uint8_t b[2] = {};
    const int s = ReadRaw(b, 2);
    *v = s == 0 ? bytes::Get16(b) : 0;
    return s;
}

int AArchive::ReadU32(uint32_t* v) {
    uint8_t b[4] = {};
    const int s = ReadRaw(b, 4);
    *v = s == 0 ? bytes::Get32(b) : 0;
    return s;
}

int AArchive::ReadString(std::string& s) {
    s.clear();
    uint8_t first = 0;
    if (int r = ReadU8(&first)) return r;
    uint32_t n = first;
    if (first == kLongStringMark) {
        uint16_t longer = 0;
        if (int r = ReadU16(&longer)) return r;
        n = longer;
    }
    // Read into a local first, so that s stays empty if the bytes cannot be read.
    std::string text(n, '\0');
    if (n) {
        if (int r = ReadRaw(text.data(), n)) return r;
    }
    s = std::move(text);
    return 0;
}

// Null has two meanings, told apart by lastStatus_: nonzero after a failed read or build, 0 for a
// code without a constructor. The end code gives the marker instead.
AArchivable* AArchive::ReadObject() {
    lastStatus_ = 0;
    uint16_t code = 0;
    if ((lastStatus_ = ReadU16(&code)) != 0) return nullptr;
    if (code == kArcEnd) return kArchiveEndMarker;
    ArchiveConstructor build = ArchiveConstructorFor(code);
    if (!build) return nullptr;
    AArchivable* object = build(*this);
    // A builder can fail without setting a status, as BuildText does; a status left by a nested
    // ReadObject is kept.
    if (!object && lastStatus_ == 0) lastStatus_ = kDocReadError;
    return object;
}

bool AArchive::ReadTaggedText(std::string& text) {
    text.clear();
    AArchivable* o = ReadObject();
    // The marker is a sentinel, not an allocated object, so it must not reach the delete below.
    if (o == kArchiveEndMarker || !o) return false;
    auto* t = dynamic_cast<AArchivedText*>(o);
    if (t) text = std::move(t->text);
    // An object of another type is consumed and freed too; the caller gets false and an empty
    // text.
    delete o;
    return t != nullptr;
}
