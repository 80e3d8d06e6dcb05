/*
 * Turns the core's small values into archive words and back, stopping at the first nonzero status.
 * The readers collect their words in locals and set the target last, and the two object
 * constructors call them to build tagged objects. RegisterCoreArchiveClasses must run before the
 * archive's reader can build either class.
 */
#include "archived_classes.h"

#include <new>

namespace app {

int WritePos(AArchive& archive, const APos& pos) {
    // The cast drops everything above 16 bits, so -1 is stored as 0xFFFF and reads back as 65535.
    if (int s = archive.WriteU16(static_cast<uint16_t>(pos.First()))) return s;
    return archive.WriteU16(static_cast<uint16_t>(pos.Second()));
}

int ReadPos(AArchive& archive, APos& pos) {
    uint16_t first = 0, second = 0;
    if (int s = archive.ReadU16(&first)) return s;
    if (int s = archive.ReadU16(&second)) return s;
    pos.Set(first, second);
    return 0;
}

int WriteXJustify(AArchive& archive, const AXJustify& justify) {
    if (int s = archive.WriteU16(justify.FlagWord())) return s;
    return archive.WriteU16(justify.Justification());
}

int ReadXJustify(AArchive& archive, AXJustify& justify) {
    uint16_t flag = 0, value = 0;
    if (int s = archive.ReadU16(&flag)) return s;
    if (int s = archive.ReadU16(&value)) return s;
    justify.SetStored(flag, value);
    return 0;
}

int WriteThreeState(AArchive& archive, const ThreeState& state) {
    return archive.WriteU32(static_cast<uint32_t>(static_cast<int32_t>(state.Value())));
}

int ReadThreeState(AArchive& archive, ThreeState& state) {
    uint32_t word = 0;
    if (int s = archive.ReadU32(&word)) return s;
    // Low bits 0 and 1 are false and true; 3 (and the unused 2) undetermined.
    const uint32_t bits = word & 3u;
    // A stored 0xFFFFFFFF leaves bits 3 and gives -1; a word of 5 leaves 1 and gives true.
    state = ThreeState(bits == 0 ? 0 : bits == 1 ? 1 : -1);
    return 0;
}

int WriteChecksum(AArchive& archive, const AChecksum& checksum) {
    const bool unknown = checksum.IsUnknown();
    if (int s = archive.WriteU16(unknown ? 1 : 0)) return s;
    return unknown ? 0 : archive.WriteU32(checksum.StoredValue());
}

int ReadChecksum(AArchive& archive, AChecksum& checksum) {
    uint16_t unknown = 0;
    if (int s = archive.ReadU16(&unknown)) return s;
    uint32_t value = 0;
    // An unknown checksum is two bytes long, a known one six; reading a value here regardless
    // would eat the next item.
    if (unknown == 0) {
        if (int s = archive.ReadU32(&value)) return s;
    }
    checksum.SetStored(unknown != 0, value);
    return 0;
}

namespace {

AArchivable* ConstructPos(AArchive& archive) {
    APos pos;
    if (ReadPos(archive, pos) != 0) return nullptr;
    return new (std::nothrow) ArchivedPos(pos);
}

AArchivable* ConstructXJustify(AArchive& archive) {
    // These arguments only make the object; SetStored replaces them.
    AXJustify value(ThreeState::False(), 0);
    if (ReadXJustify(archive, value) != 0) return nullptr;
    return new (std::nothrow) ArchivedXJustify(value);
}

}  // namespace

void RegisterCoreArchiveClasses() {
    ArchiveRegisterClass(kArcPos, ConstructPos);
    ArchiveRegisterClass(kArcXJustify, ConstructXJustify);
}

}  // namespace app
