// The stored forms of an object's common part: the page stream record
// (messages 26, 27, 28) and the object script record (messages 34, 35).
#pragma once

#include <cstdint>
#include <vector>

#include "model/view_records.h"
#include "objects/obj_slots.h"

namespace views {

inline constexpr uint32_t kObjNameMax = 256;   // characters kept of a stored name

// The page record of message 27 (little-endian).
void ObjEncodePageRecord(const ObjSlot* slot, std::vector<uint8_t>* out);
uint32_t ObjPageRecordSize(const ObjSlot* slot);
// Reads the page record of a document of `version` from `data`; false when
// the data ends first. `used` receives the bytes read.
bool ObjDecodePageRecord(ObjSlot* slot, const uint8_t* data, size_t size, uint32_t version, size_t* used);
// The same through the document reader (message 26).
bool ObjReadPageRecord(ObjSlot* slot, uint32_t version);

// Style blocks as files of each format store them.
void ObjStyleBlockEncode(const ObjStyleBlock& s, std::vector<uint8_t>* out);

// The object script record of message 34, and reading it back (35).
void ObjSaveScript(const ObjSlot* slot, StyleRef partStyle, MemBuf* buf);
bool ObjLoadScript(ObjSlot* slot, MemBuf* buf);

}  // namespace views
