// How the core's small classes are written to and read from an object
// archive: a position as two 16-bit words, a justification as its flag word
// and value, a three-state value as a 32-bit integer, a checksum as its
// unknown flag and (when known) its value. Positions and justifications are
// also tagged objects (codes 32513 and 32514) with constructors registered
// for the archive's object reader.
#pragma once

#include <cstdint>

#include "archive.h"
#include "own_classes.h"

namespace app {

// Each answers the archive's status (0 for success); a failed read leaves
// the value unchanged.
int WritePos(AArchive& archive, const APos& pos);
int ReadPos(AArchive& archive, APos& pos);  // into the low 16 bits of zeroed values
int WriteXJustify(AArchive& archive, const AXJustify& justify);
int ReadXJustify(AArchive& archive, AXJustify& justify);
int WriteThreeState(AArchive& archive, const ThreeState& state);  // sign-extended
int ReadThreeState(AArchive& archive, ThreeState& state);         // from the low two bits
int WriteChecksum(AArchive& archive, const AChecksum& checksum);
int ReadChecksum(AArchive& archive, AChecksum& checksum);

// A position as a tagged object.
class ArchivedPos : public AArchivable {
public:
    ArchivedPos() = default;
    explicit ArchivedPos(const APos& p) : pos(p.First(), p.Second()) {}
    uint16_t ArchiveCode() const override { return kArcPos; }
    int SerializeGeneral(AArchive& archive) const override { return WritePos(archive, pos); }
    APos pos;
};

// A justification as a tagged object.
class ArchivedXJustify : public AArchivable {
public:
    ArchivedXJustify() : value(ThreeState::False(), 0) {}
    explicit ArchivedXJustify(const AXJustify& j) : value(j) {}
    uint16_t ArchiveCode() const override { return kArcXJustify; }
    int SerializeGeneral(AArchive& archive) const override { return WriteXJustify(archive, value); }
    AXJustify value;
};

// Registers the constructors of codes 32513 and 32514 with the archive.
void RegisterCoreArchiveClasses();

}  // namespace app
