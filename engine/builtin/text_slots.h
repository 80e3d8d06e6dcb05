// The slot functions of the two text sources, as their driver rows hold them.
#pragma once

#include <cstdint>

#include "driver_interface.h"
#include "platform/win_types.h"

// The slots pass record buffers by pointer alone, so a forward declaration is enough and the
// record layout stays out of the header.
struct RecordBuffer;

namespace qengine::text {

// Delimited text (type 4).
int DelimitedOpen(SlotWord connection, const char* name, TableHandle** handleVar, SlotWord* block, HMODULE);
// The parameters match those of FixedCreate one for one, so both driver rows can hold the same
// function pointer type; a change here has to be made there too.
int DelimitedCreate(SlotWord, const char* name, SlotWord fieldCount, const FieldDescriptor* fields,
                    TableHandle** handleVar, SlotWord* block, HMODULE);
int DelimitedReadFirst(TableHandle* h, SlotWord index, int32_t* count, SlotWord space, RecordBuffer* buffers);
// Unlike the first read, this slot also receives a key and a record id. The count is a pointer in
// both, so one argument can carry a number in and another out.
int DelimitedReadNext(TableHandle* h, SlotWord index, const void* key, const uint32_t* id, int32_t* count,
                      SlotWord space, RecordBuffer* buffers);
int DelimitedInsert(TableHandle* h, RecordBuffer* record, SlotWord);
int DelimitedReadMemo(TableHandle* h, SlotWord id, SlotWord fieldIndex, const uint8_t* reference, uint32_t* capacity,
                      char* buffer, uint32_t* needed, SlotWord);

// Fixed-length text (type 13).
int FixedOpen(SlotWord connection, const char* name, TableHandle** handleVar, SlotWord* block, HMODULE);
int FixedCreate(SlotWord, const char* name, SlotWord fieldCount, const FieldDescriptor* fields,
                TableHandle** handleVar, SlotWord* block, HMODULE);
int FixedReadFirst(TableHandle* h, SlotWord index, int32_t* count, SlotWord space, RecordBuffer* buffers);
int FixedReadNext(TableHandle* h, SlotWord index, const void* key, const uint32_t* id, int32_t* count,
                  SlotWord space, RecordBuffer* buffers);
int FixedInsert(TableHandle* h, RecordBuffer* record, SlotWord);
int FixedReadMemo(TableHandle* h, SlotWord id, SlotWord fieldIndex, const uint8_t* reference, uint32_t* capacity,
                  char* buffer, uint32_t* needed, SlotWord);
// Has the same signature as TextAlter, so either one fits an alter slot.
int FixedAlter(TableHandle** handleVar, SlotWord count, const FieldDescriptor* fields);

// Shared by both text types.
int TextClose(TableHandle* h);
// Takes a table handle, not a file name.
int TextDelete(TableHandle* h);
int TextAlter(TableHandle** handleVar, SlotWord count, const FieldDescriptor* fields);
// Takes a type code in place of a handle, so a property can be asked for without a table.
int TextPKProperty(SlotWord typeCode, SlotWord property, SlotWord, SlotWord* out);

}  // namespace qengine::text
