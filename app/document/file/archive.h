// The program's own object serialization: a small buffered writer and reader
// of bytes, integers, counted strings and tagged objects, on the current
// document-file record or on an attached stream. Owners of archived classes
// register a constructor-from-archive for their type codes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "own_classes.h"
#include "platform/storage.h"

class AArchive;

// Type codes of tagged objects.
enum ArchiveTypeCode : uint16_t {
    kArcNull = 0,
    kArcString = 1,
    kArcGridDefinition = 257,
    kArcObjListBase = 263,
    kArcObjList = 264,
    kArcObjListEx = 265,
    kArcMenuList = 513,
    kArcOwnerDrawCommand = 520,
    kArcStyleArray = 769,
    kArcObjectStyle = 778,
    kArcStyleArrayArray = 779,
    kArcPos = 32513,
    kArcXJustify = 32514,
    kArcPosition12 = 32516,
    kArcEnd = 0xFFFF,
};

// An object that can be archived. Which serializer a tagged write calls is
// chosen by the type code; each answers a status (0 for success).
class AArchivable : public app::AObject {
public:
    virtual uint16_t ArchiveCode() const { return 0; }
    virtual int SerializeFirst(AArchive&) const { return 0; }       // 257
    virtual int SerializeGridPart(AArchive&) const { return 0; }    // 259-262
    virtual int SerializeGeneral(AArchive&) const { return 0; }     // 263-265, 513-520, 769-778, 32513-32514
    virtual int SerializeTableView(AArchive&) const { return 0; }   // 272-275, 278, 280
    virtual int SerializeSecond(AArchive&) const { return 0; }      // 276, 281
    virtual int SerializeTableCell(AArchive&) const { return 0; }   // 279
    virtual int SerializeStyleArrays(AArchive&) const { return 0; } // 779
    virtual int SerializePosition(AArchive&) const { return 0; }    // 32516
};

// A text as a tagged object (code 1).
class AArchivedText : public AArchivable {
public:
    explicit AArchivedText(std::string t) : text(std::move(t)) {}
    uint16_t ArchiveCode() const override { return kArcString; }
    std::string text;
};

// The archived object lists (263 to 265): no contents of their own.
class ObjListBase : public AArchivable {
public:
    uint16_t ArchiveCode() const override { return kArcObjListBase; }
    std::vector<AArchivable*> head1, head2;  // not owned
};
class ObjList : public ObjListBase {
public:
    ObjList() = default;
    ObjList(const ObjList& other) : ObjListBase(other), items(other.items) {}
    uint16_t ArchiveCode() const override { return kArcObjList; }
    std::vector<AArchivable*> items;  // not owned, in order
    std::vector<AArchivable*> second;
};
class ObjListEx : public ObjList {
public:
    ObjListEx() : owner(this) {}
    ObjListEx(const ObjList& from, uint32_t n) : ObjList(from), owner(this), number(n) {}
    ObjListEx(const ObjListEx&) = delete;
    ObjListEx& operator=(const ObjListEx&) = delete;
    uint16_t ArchiveCode() const override { return kArcObjListEx; }
    std::vector<AArchivable*> third;
    ObjListEx* owner;
    uint32_t number = 0;
};

// Position-like values written as a box (u32 ×4, u16 ×2) and a triple.
struct ArchiveBox {
    uint32_t a = 0, b = 0, c = 0, d = 0;
    uint16_t e = 0, f = 0;
};
struct ArchiveTriple {
    uint32_t a = 0;
    uint16_t b = 0, c = 0;
};

// Builds an object of one code from the archive (which is positioned after
// the code); null on failure, leaving nothing half-built behind.
using ArchiveConstructor = AArchivable* (*)(AArchive& archive);
// Registers (or, with null, removes) the constructor for a code.
void ArchiveRegisterClass(uint16_t code, ArchiveConstructor constructor);
ArchiveConstructor ArchiveConstructorFor(uint16_t code);

// The value ReadObject answers for the end marker.
inline AArchivable* const kArchiveEndMarker = reinterpret_cast<AArchivable*>(static_cast<intptr_t>(-1));

class AArchive {
public:
    explicit AArchive(bool withBuffer = false);
    virtual ~AArchive();
    AArchive(const AArchive&) = delete;
    AArchive& operator=(const AArchive&) = delete;

    // Makes the archive work on `s` (held until destruction), with a buffer.
    void AttachStream(IStream* s);
    bool AllocBuffer();

    int WriteRaw(const void* bytes, uint32_t n);
    int WriteU8(uint8_t v);
    int WriteU16(uint16_t v);
    int WriteU32(uint32_t v);
    int WriteString(const char* text, size_t length);
    int WriteString(const std::string& s) { return WriteString(s.data(), s.size()); }
    int WriteBox(const ArchiveBox& b);
    int WriteTriple(const ArchiveTriple& t);
    int WriteRect(const ArchiveBox& b, const ArchiveTriple& second);
    int WriteTagged(const AArchivable* object, uint16_t code);
    int WriteTaggedText(const std::string& text);
    // Sends the buffered bytes on (when `write`) and starts a fresh buffer.
    int Flush(bool write);

    int ReadRaw(void* dest, uint32_t n);
    int ReadU8(uint8_t* v);
    int ReadU16(uint16_t* v);
    int ReadU32(uint32_t* v);
    int ReadString(std::string& s);
    // The object of the next tagged item; null for a null item, an unknown
    // code or a failure (see LastStatus); kArchiveEndMarker for 0xFFFF.
    AArchivable* ReadObject();
    // A tagged text (code 1); false when the next item is not one.
    bool ReadTaggedText(std::string& text);
    int LastStatus() const { return lastStatus_; }

    uint32_t count = 0;
    uint8_t* buffer = nullptr;
    uint32_t capacity = 0;
    IStream* stream = nullptr;

private:
    void FreeBuffer();
    int lastStatus_ = 0;
};
