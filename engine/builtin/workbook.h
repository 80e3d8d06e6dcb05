// The workbook source (type 5): plain record files of versions 3 to 5 and the
// "Book" stream of a compound file read as tables; new tables written as
// plain version-3 files.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "driver_interface.h"
#include "platform/win_types.h"
#include "sheet_common.h"

namespace qengine::workbook {

// A cell format's date and time flags.
inline constexpr uint32_t kDateFlag = 1;
inline constexpr uint32_t kTimeFlag = 2;

// The date and time flags of a number format text: runs of one repeated
// letter h or s (and mm) mark a time, other runs of m and runs of d or y a date.
uint32_t DateTimeFlags(const char* format, size_t length);

// The value of a compact (RK) number.
double CompactNumber(uint32_t v);

struct WorkbookHandle {
    TableHandle head;
    bool forWriting = false;
    bool namesRow = false;
    bool endSeen = false;
    bool oem = false;
    bool columnNumbers = false;     // the sheet names columns C1, C2 ...
    uint32_t version = 0;           // 3, 4 or 5
    int32_t currentRow = -1;        // reading: the record's row; writing: the last row written
    uint32_t firstRow = 0;
    HANDLE file = nullptr;
    HGLOBAL memory = nullptr;       // the "Book" stream of a compound file
    const uint8_t* data = nullptr;
    uint32_t dataSize = 0;
    uint32_t sheetStart = 0;
    sheet::RecordReader reader;
    std::vector<std::pair<uint16_t, uint32_t>> formats;  // format number, flags
    std::vector<uint16_t> cellFormats;                  // format number of each cell format
};

// A zeroed handle named for the file; null when memory is short.
WorkbookHandle* NewBook(const char* name);
// Frees the memory copy or closes the file, and frees the fields and the handle.
void FreeBook(WorkbookHandle* b);

int Open(SlotWord connection, const char* name, TableHandle** handleVar, SlotWord* block, HMODULE);
int Create(SlotWord, const char* name, SlotWord fieldCount, const FieldDescriptor* fields, TableHandle** handleVar,
           SlotWord* block, HMODULE);
int Close(TableHandle* h);
int Delete(TableHandle* h);
int ReadFirst(TableHandle* h, SlotWord index, int32_t* count, SlotWord space, RecordBuffer* buffers);
int ReadNext(TableHandle* h, SlotWord index, const void* key, const uint32_t* id, int32_t* count, SlotWord space,
             RecordBuffer* buffers);
int Insert(TableHandle* h, RecordBuffer* record, SlotWord);
int Alter(TableHandle** handleVar, SlotWord count, const FieldDescriptor* fields);

inline WorkbookHandle* AsBook(TableHandle* h) { return reinterpret_cast<WorkbookHandle*>(h); }

}  // namespace qengine::workbook
