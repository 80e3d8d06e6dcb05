/*
 * Decodes a packed table of icon records and answers lookups by icon id. ParseIconRecords turns
 * the raw bytes into a vector, which the caller then gives to IconRecordTable. The table owns the
 * vector and indexes it by position, so records may be edited in place through Records(), but
 * reordering or removing them would leave the index pointing at the wrong entries.
 */
#include "icon_records.h"

namespace app {

namespace {

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
int32_t Long(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

}  // namespace

bool ParseIconRecords(const uint8_t* data, size_t size, std::vector<IconRecord>& out) {
    out.clear();
    // Only whole records are read. Null data or a table that runs out before id 0 falls through to
    // the failure exit, which also drops the records gathered so far.
    for (size_t at = 0; data && at + kIconRecordSize <= size; at += kIconRecordSize) {
        const uint8_t* p = data + at;
        IconRecord r;
        r.id = Word(p);
        if (r.id == 0) return true;
        r.groupDefault = Long(p + 2);
        r.toggle = Long(p + 6);
        r.sticky = Long(p + 10);
        r.latchable = Long(p + 14);
        r.latched = 0;  // the stored value is not a state
        r.twin = Word(p + 22);
        r.group = Word(p + 24);
        r.checked = Word(p + 26);
        if (r.group >= kIconGroups) break;
        out.push_back(r);
    }
    out.clear();
    return false;
}

IconRecordTable::IconRecordTable(std::vector<IconRecord> records) : records_(std::move(records)) {
    // emplace keeps the first position stored for an id, so a later duplicate stays in the vector
    // but Find does not reach it.
    for (size_t i = 0; i < records_.size(); ++i) byId_.emplace(records_[i].id, i);
}

// An exact match wins over the latched face. With a record 100 and none for 130, Find(130) gives
// record 100; if that has twin 105 and 105 exists, the result is 105. A twin without a record
// leaves the lower one as the answer.
IconRecord* IconRecordTable::Find(int id) {
    auto at = [&](int key) -> IconRecord* {
        if (key <= 0 || key > 0xFFFF) return nullptr;
        auto it = byId_.find(static_cast<uint16_t>(key));
        return it == byId_.end() ? nullptr : &records_[it->second];
    };
    IconRecord* r = at(id);
    if (!r) r = at(id - kLatchedFaceOffset);
    if (r && r->twin && r->id < r->twin)
        if (IconRecord* twin = at(r->twin)) r = twin;
    return r;
}

int IconRecordTable::Group(int id) {
    IconRecord* r = Find(id);
    return r ? r->group : 0;
}

}  // namespace app
