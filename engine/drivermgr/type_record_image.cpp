/*
 * Converts a type record to a fixed-size byte image and back, and computes a checksum over bytes.
 * Writer and reader go through the same fields in the same order, with no tags or lengths in
 * between, so a change to one must be made in the other or the later fields shift. Pointers are
 * not stored: a zero word holds their place, and the reader skips it and sets null, which leaves
 * the texts to its caller.
 */
#include "type_record_image.h"

#include <initializer_list>

#include "byte_image.h"

namespace qengine {
namespace {

// Byte offsets of the stored layout.
constexpr size_t kOffsetCap336 = 336;
constexpr size_t kOffsetLibraryName = 409;

uint32_t StoredLibraryWord(const DataSourceTypeRecord& r) {
    // A further type of a library holds its first type's index; a module
    // handle is a pointer and is rebuilt on reading.
    if (r.libraryName[0] == '\0' || r.library == kBuiltInLibrary) return static_cast<uint32_t>(r.library);
    return 0;
}

}  // namespace

void WriteTypeRecordImage(const DataSourceTypeRecord& r, uint8_t out[kTypeRecordImageSize]) {
    ImageWriter w(out);
    // Seven words make 28 bytes per capability, so the eight entries fill the first 224 bytes.
    for (const TypeCapability& c : r.capabilities) {
        w.U32(c.maxLength); w.U32(c.maxDecimals); w.U32(c.lengthLimit); w.U32(c.defineLimit);
        w.U32(c.yesNo); w.U32(c.storable); w.U32(c.reserved);
    }
    w.U32(r.typeCode);
    w.U32(StoredLibraryWord(r));
    w.U32(r.driverRow);
    w.U32(r.openCount);
    w.U32(r.kindFlags);
    w.U32(r.odbcYesNo244);
    w.U32(r.odbcYesNo248);
    w.U32(r.flags252);
    w.Bytes(r.unused256, sizeof r.unused256);
    // Thirteen words in stored order, covering bytes 336 to 387; moving a name in this list
    // changes the file layout.
    for (uint32_t v : {r.cap336, r.cap340, r.textFileKind, r.libraryKind, r.dbaseCap352,
                       r.extensionCheck, r.cap360, r.extendedQueries, r.dbaseCap368,
                       r.dbaseCap372, r.dbaseCap376, r.dbaseCap380, r.hostSettingSeen})
        w.U32(v);
    w.Bytes(r.reserved388, sizeof r.reserved388);
    w.Bytes(r.libraryName, sizeof r.libraryName);
    w.Bytes(r.displayName, sizeof r.displayName);
    w.U32(0);  // extension list pointer
    w.Bytes(r.inlineExtension, sizeof r.inlineExtension);
    w.U32(r.maxFields);
    w.U32(0);  // connection record pointer
    w.Bytes(r.openFilter, sizeof r.openFilter);
    w.Bytes(r.indexExtension, sizeof r.indexExtension);
    w.Bytes(r.indexFilter, sizeof r.indexFilter);
    w.U32(0);  // further text pointer
    w.U32(r.versionMs);
    w.U32(r.versionLs);
    w.U32(r.writeTimeLow);
    w.U32(r.writeTimeHigh);
    w.U32(r.librarySize);
    w.U32(0);  // save filter pointer
    w.Bytes(r.slotBitmap, sizeof r.slotBitmap);
    w.Bytes(r.reserved710, sizeof r.reserved710);
    // 224 bytes of capabilities, 32 of single words and 80 unused make 336; 52 more for the
    // thirteen words and 21 reserved make 409. The checks cover the constants, not the writes
    // above.
    static_assert(kOffsetCap336 == 8 * 28 + 4 * 8 + 80);
    static_assert(kOffsetLibraryName == kOffsetCap336 + 13 * 4 + 21);
}

void ReadTypeRecordImage(const uint8_t in[kTypeRecordImageSize], DataSourceTypeRecord& r) {
    ImageReader rd(in);
    for (TypeCapability& c : r.capabilities) {
        c.maxLength = rd.U32(); c.maxDecimals = rd.U32(); c.lengthLimit = rd.U32();
        c.defineLimit = rd.U32(); c.yesNo = rd.U32(); c.storable = rd.U32(); c.reserved = rd.U32();
    }
    r.typeCode = rd.U32();
    // Taken as stored. ReuseCachedTypes later replaces this word, the driver row and the open
    // count with values for the current start.
    r.library = rd.U32();
    r.driverRow = rd.U32();
    r.openCount = rd.U32();
    r.kindFlags = rd.U32();
    r.odbcYesNo244 = rd.U32();
    r.odbcYesNo248 = rd.U32();
    r.flags252 = rd.U32();
    rd.Bytes(r.unused256, sizeof r.unused256);
    // The addresses follow the writer's list name for name, so each word returns to its own field.
    for (uint32_t* v : {&r.cap336, &r.cap340, &r.textFileKind, &r.libraryKind, &r.dbaseCap352,
                        &r.extensionCheck, &r.cap360, &r.extendedQueries, &r.dbaseCap368,
                        &r.dbaseCap372, &r.dbaseCap376, &r.dbaseCap380, &r.hostSettingSeen})
        *v = rd.U32();
    rd.Bytes(r.reserved388, sizeof r.reserved388);
    rd.Text(r.libraryName, sizeof r.libraryName);
    rd.Text(r.displayName, sizeof r.displayName);
    // Passing over the placeholder word keeps the reader in step with the fields that follow.
    rd.Skip(4);
    r.extensions = nullptr;
    rd.Bytes(r.inlineExtension, sizeof r.inlineExtension);
    r.maxFields = rd.U32();
    rd.Skip(4);
    r.lastConnection = nullptr;
    rd.Text(r.openFilter, sizeof r.openFilter);
    rd.Bytes(r.indexExtension, sizeof r.indexExtension);
    rd.Text(r.indexFilter, sizeof r.indexFilter);
    rd.Skip(4);
    r.furtherText = nullptr;
    r.versionMs = rd.U32();
    r.versionLs = rd.U32();
    r.writeTimeLow = rd.U32();
    r.writeTimeHigh = rd.U32();
    r.librarySize = rd.U32();
    rd.Skip(4);
    r.saveFilter = nullptr;
    rd.Bytes(r.slotBitmap, sizeof r.slotBitmap);
    rd.Bytes(r.reserved710, sizeof r.reserved710);
}

// The casts extend the sign, so byte FF counts as -1, and the unsigned sum wraps at 32 bits. Bytes
// 02 03 give 2, then 7; bytes 01 FF give 1, then 1. No bytes give 0.
uint32_t ImageChecksum(const uint8_t* data, size_t size) {
    uint32_t s = 0;
    for (size_t i = 0; i < size; ++i)
        s = 2 * s + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(data[i])));
    return s;
}

}  // namespace qengine
