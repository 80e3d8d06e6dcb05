// The worksheet source (type 6): single-sheet (.WKS/.WK1) and multi-sheet
// (.WK3/.WK4) worksheet files read as tables, and new tables written as .WK1
// files.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "driver_interface.h"
#include "platform/win_types.h"
#include "sheet_common.h"

namespace qengine::worksheet {

// A named range of a multi-sheet file.
struct NamedRange {
    std::string name;
    uint32_t firstRow, lastRow;
    uint8_t sheet, firstColumn, lastColumn;
};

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

    // Multi-sheet files (formats 3 and 7).
    uint16_t version = 0;
    uint8_t defaultGroup = 0;
    uint8_t firstSheet = 0, lastSheet = 0;          // of the active area
    uint32_t bodyStart = 0;                         // where the scans start (format 7: after record 0x0104)
    uint8_t sheet = 0;                              // the sheet read
    uint32_t lastRow = 0xFFFF;
    uint8_t firstColumn = 0, lastColumn = 255;
    std::bitset<256> hidden;                        // header pass: sheets not offered; then hidden columns
    std::vector<NamedRange> ranges;
    std::vector<std::pair<uint8_t, std::string>> sheetNames;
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

// Multi-sheet files: the header pass after the 26-byte beginning record,
// the Select Range dialog and the cells of the chosen range. A typing list,
// when given, takes the date and time columns of the row formats.
bool IsMultiSheetBeginning(const std::vector<uint8_t>& payload, WorksheetHandle* w);
int ReadMultiSheetHeader(WorksheetHandle* w, const std::vector<uint8_t>& beginning);
int ChooseRange(WorksheetHandle* w, uint32_t* namesRow, int64_t* expected);
int NextMultiSheetCells(WorksheetHandle* w, std::vector<sheet::SheetCell>* cells, uint32_t* start,
                        sheet::FieldList* typing);
std::string MultiSheetTextToAnsi(const WorksheetHandle* w, const std::string& text);
// .WK4 cell formats: whether a format word of the file's version marks a
// date (1), a time (2) or neither (0), and that kind for one cell. The reader
// is left where it was.
uint32_t FormatWordKind(uint16_t version, uint32_t word);
uint32_t CellFormatKind(WorksheetHandle* w, uint32_t row, uint8_t sheet, uint8_t column);
// The value of a 10-byte extended real.
double ExtendedReal(const uint8_t* p);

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

inline WorksheetHandle* AsSheet(TableHandle* h) { return reinterpret_cast<WorksheetHandle*>(h); }

}  // namespace qengine::worksheet
