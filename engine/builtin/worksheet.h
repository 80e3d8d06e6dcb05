// The worksheet source (type 6): single-sheet worksheet files (.WKS/.WK1)
// read as tables, and new tables written as .WK1 files.
#pragma once

#include <cstdint>
#include <string>

#include "driver_interface.h"
#include "platform/win_types.h"
#include "sheet_common.h"

namespace qengine::worksheet {

struct WorksheetHandle {
    TableHandle head;
    bool forWriting = false;
    bool namesRow = false;
    bool endSeen = false;
    uint32_t format = 1;            // 1 (.WKS) or 2 (.WK1)
    int32_t currentRow = -1;        // reading: the record's row; writing: the last row written
    uint32_t firstRow = 0;
    HANDLE file = nullptr;
    sheet::RecordReader reader;
    std::string createdFile;        // the file CreateTable made, which DeleteTable removes
};

// The character tables of the .WK1 format: file bytes to ANSI and back; a 0
// entry has no character.
const uint8_t* ReadingTable();
const uint8_t* WritingTable();
// Text of a cell to ANSI and back (format 1: the OEM code page).
std::string TextToAnsi(uint32_t format, const std::string& text);
std::string TextFromAnsi(const std::string& text);

// Serial dates of worksheets (serials below 367 count one day more).
uint32_t DayFromSerial(double serial);
double SerialFromDay(uint32_t day);

// Whether a format byte marks a date (1), a time (2) or neither (0).
uint32_t FormatKind(uint8_t formatByte);

WorksheetHandle* NewSheet(const char* name);
void FreeSheet(WorksheetHandle* w);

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

}  // namespace qengine::worksheet
