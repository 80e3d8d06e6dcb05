// The JOIN section of the document file.
#include <cstddef>

#include "doc_file.h"
#include "doc_layout.h"
#include "joins.h"
#include "qengine.h"
#include "schema.h"

namespace joins {

namespace {

// The order written here is the one ReadSide expects for current files: table, option, then one id
// per pair. Slots between the pair count and the capacity are not written. The first write that
// fails stops the rest and its status is returned.
int WriteSide(const JoinSide& side, uint16_t count) {
    int status = DocWriteU16(side.tableId);
    if (status == 0) status = DocWriteU16(side.sideOption);
    for (uint16_t i = 0; status == 0 && i < count; ++i) status = DocWriteU32(side.fieldIds[i]);
    return status;
}

// The bytes taken here must add up to SideHeadSize(fileVersion) plus 4 per pair, because
// JoinReadRecord checks the payload length against that sum before the first side is read. A
// change to one needs the same change in the other.
int ReadSide(JoinSide& side, uint16_t count, uint32_t fileVersion) {
    uint16_t unused = 0;
    int status = 0;
    if (fileVersion < kVersionJoinPairCount) status = DocReadU16(&unused);
    if (status == 0) status = DocReadU16(&side.tableId);
    if (status == 0) {
        if (fileVersion < kVersionJoinSideWord) {
            side.sideOption = 0;
        } else {
            status = DocReadU16(&side.sideOption);
        }
    }
    for (uint16_t i = 0; status == 0 && i < count; ++i) status = DocReadU32(&side.fieldIds[i]);
    return status;
}

uint32_t SideHeadSize(uint32_t fileVersion) {
    // {table, option}; older files put an unused word in front, and the
    // oldest have no option word.
    if (fileVersion >= kVersionJoinPairCount) return 4;
    return fileVersion >= kVersionJoinSideWord ? 6 : 4;
}

}  // namespace

// The payload size is 2 bytes for the count, 4 for each side's head and two 4-byte ids per pair,
// so a join of 3 pairs takes 10 + 24 = 34 bytes.
int JoinWriteRecord(const JoinRecord* join) {
    int status = DocBeginRecord(10u + 8u * join->pairCount, docfile::kRecJoin);
    if (status == 0) status = DocWriteU16(join->pairCount);
    if (status == 0) status = WriteSide(join->sideA, join->pairCount);
    if (status == 0) status = WriteSide(join->sideB, join->pairCount);
    return status;
}

int JoinWriteSection(const DocumentRecord* doc) {
    int status = DocOpenSectionStorage("JOIN");
    uint16_t position = 0;
    for (const JoinRecord* join = doc ? doc->joins : nullptr; status == 0 && join; join = join->next) {
        uint32_t id = 0;
        // Positions start at 1 and follow list order. JoinReadSection appends in directory order,
        // so this is what keeps the join numbers the same after a save and a load.
        status = DocAddDirEntry(&id, ++position);
        if (status == 0) status = DocBeginRecord(10u + 8u * join->pairCount, docfile::kRecJoin);
        if (status == 0) status = DocWriteU16(join->pairCount);
        if (status == 0) status = WriteSide(join->sideA, join->pairCount);
        if (status == 0) status = WriteSide(join->sideB, join->pairCount);
    }
    return status;
}

int JoinReadRecord(DocumentRecord* doc, uint32_t payloadLength, uint32_t fileVersion) {
    if (!doc) return -1;
    uint16_t count = 1;
    int status = 0;
    const bool counted = fileVersion >= kVersionJoinPairCount;
    if (counted) status = DocReadU16(&count);
    if (status != 0) return status;
    // For one pair this gives 2 + 8 + 8 = 18 bytes in current files, 12 + 8 = 20 in files without
    // a count but with the option word, and 8 + 8 = 16 in the oldest. A longer payload is accepted
    // here.
    const uint32_t need = (counted ? 2u : 0u) + 2u * SideHeadSize(fileVersion) + 8u * count;
    if (need > payloadLength) return -1;

    const uint16_t capacity = JoinCapacity(count);
    // Each capacity slot holds an id for both sides, hence 8 bytes: 5 pairs round up to 8 slots
    // and 64 bytes of ids. The allocation never goes below sizeof(JoinRecord), and its zero fill
    // leaves `next` null, which the append at the end relies on to end the list.
    const uint32_t size = static_cast<uint32_t>(offsetof(JoinRecord, inlineIds)) + 8u * capacity;
    auto* join = static_cast<JoinRecord*>(
        SubAlloc(schema::kZeroFill, size < sizeof(JoinRecord) ? sizeof(JoinRecord) : size, doc->segment));
    if (!join) return 1;
    join->pairCount = count;
    // The stored record has no field for the kind of link, so a join that was read starts as
    // kJoinInner.
    join->option2 = 1;
    join->sideA.fieldIds = JoinIdStorage(join);
    join->sideB.fieldIds = JoinIdStorage(join) + capacity;
    status = ReadSide(join->sideA, count, fileVersion);
    if (status == 0) status = ReadSide(join->sideB, count, fileVersion);
    // The join is not in the document's list yet, so freeing it is all the cleanup a failed read
    // needs.
    if (status != 0) {
        schema::DocHeapFree(join);
        return status;
    }
    JoinRecord** link = &doc->joins;
    while (*link) link = &(*link)->next;
    *link = join;
    return 0;
}

int JoinReadSection(DocumentRecord* doc, uint32_t fileVersion) {
    uint16_t count = 0;
    DocDirectoryEntry* entries = nullptr;
    int status = DocReadSectionDirectory("JOIN", &count, &entries);
    for (uint16_t i = 0; status == 0 && i < count; ++i) {
        status = DocOpenRecordStream(entries[i].recordId);
        uint32_t length = 0;
        uint16_t type = 0;
        if (status == 0) status = DocReadRecordHeader(&length, &type);
        if (status == 0 && type != docfile::kRecJoin) status = -1;
        if (status == 0) status = JoinReadRecord(doc, length, fileVersion);
        if (status == 0) status = DocCheckRecordComplete();
    }
    delete[] entries;
    // The count is taken from the list even after a failure, because joins appended before the
    // failing record stay in the document. The matrix is built only when every record was read and
    // accepted.
    uint16_t joins = 0;
    for (const JoinRecord* join = doc->joins; join; join = join->next) {
        if (status == 0 && join->sideA.tableId != kTableUnused &&
            (join->sideA.tableId > doc->tableCount || join->sideB.tableId > doc->tableCount))
            status = -1;
        ++joins;
    }
    doc->joinCount = joins;
    if (status == 0 && !JoinBuildMatrix(doc)) status = 1;
    return status;
}

}  // namespace joins
