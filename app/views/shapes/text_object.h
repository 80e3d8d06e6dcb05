// Text objects (type 6): the message switch over the text block kept as the
// object's type data; formatting, editing and merging go to the text
// operations.
#pragma once

#include "model/view_records.h"
#include "objects/obj_slots.h"

namespace views {

intptr_t TextObjProc(ObjSlot* slot, UINT message, WPARAM wparam, LPARAM lparam);

// The stored forms of a type-data block: a pooled block (u16 length, bytes)
// in the page stream, a kind-3 block in object scripts.
bool TypeBlockWrite(const void* block);
uint32_t TypeBlockWriteSize(const void* block);
// Reads a pooled block into a new type-data block (null for an empty one);
// false when the record ends first.
bool TypeBlockRead(void** block);
void TypeBlockSave(const void* block, MemBuf* buf);
// False when the script ends first.
bool TypeBlockLoad(void** block, MemBuf* buf);
// The steps that bring a text block read from a page of format `version`
// up to date (stream versions first, then the plain-text steps).
void TextReadUpgrades(ObjSlot* slot, uint32_t version);

}  // namespace views
