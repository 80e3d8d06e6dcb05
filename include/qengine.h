// The query engine's exported interface: start-up and driver binding, the
// forwarding X operations, record buffers, sub-allocation segments,
// temporary-file slots and file locks.
#pragma once

#include <cstdint>

#include "driver_interface.h"
#include "engine_errors.h"
#include "qengine_ops.h"
#include "vlmr_export.h"

// A packed record image; laid out and read only through the DataBuff operations.
struct RecordBuffer;

// The engine's copy of the Windows international settings.
struct InternationalSettingsRecord {
    uint32_t countryCode;
    char language[9];
    uint32_t measurementSystem;
    uint32_t clock24;
    char timeSeparator;
    char morningText[9];
    char afternoonText[8];
    uint32_t hourLeadingZero;
    uint32_t monthTwoDigits;
    uint32_t dayTwoDigits;
    uint32_t fourDigitYear;
    uint16_t dateOrder;          // 0 month first, 1 day first, 2 year first
    char dateSeparator;
    char decimalSeparator;
    char thousandsSeparator;
    char listSeparator;
    char currencyText[5];
    uint16_t currencyPosition;
    uint16_t currencyDigits;
    uint16_t negativeCurrencyFormat;
    uint16_t ansiCodePage;
};

// Five words the openers take; the engine restores them before every retry.
struct OpenParameterBlock {
    SlotWord words[5];
};

inline constexpr SlotWord kOpenReadOnly = 0x1;
inline constexpr SlotWord kOpenDriverTable = 0x20;
inline constexpr SlotWord kOpenCacheOfSource = 0x100;
inline constexpr SlotWord kOpenKeep400 = 0x400;

// The description of a scratch-table cache's source.
struct CacheSourceBlock {
    SlotWord words[15];
};

// Shared ints; the engine neither sets nor reads them.
extern "C" {
__attribute__((visibility("default"))) extern int startingprint;
__attribute__((visibility("default"))) extern int doneprint;
__attribute__((visibility("default"))) extern int sqltable;
__attribute__((visibility("default"))) extern int repeatingPanelExists;
}

// --- start-up and driver binding ---
VLMR_EXPORT int SetLaunchState(int state);
// typeTable, typeCount, exprCallback1, exprCallback2, host, intlOut, exprSettingsOut,
// languageCode, connectValue1, connectValue2.
VLMR_EXPORT int XInit(DataSourceTypeRecord** typeTable, uint32_t* typeCount, void* exprCallback1,
                      void* exprCallback2, const HostCallbackTable* host,
                      InternationalSettingsRecord** intlOut, void** exprSettingsOut,
                      const char* languageCode, SlotWord connectValue1, SlotWord connectValue2);
VLMR_EXPORT int XExit(void);

// --- dispatch ---
#define QENGINE_DECLARE_HANDLE_OP(name, slot, arity) \
    VLMR_EXPORT int name(TableHandle* h QENGINE_PARAMS_##arity);
#define QENGINE_DECLARE_TYPE_OP(name, slot, arity) \
    VLMR_EXPORT int name(int typeIndex QENGINE_PARAMS_##arity);
QENGINE_HANDLE_RETRY_OPS(QENGINE_DECLARE_HANDLE_OP)
QENGINE_HANDLE_PLAIN_OPS(QENGINE_DECLARE_HANDLE_OP)
QENGINE_TYPE_PLAIN_OPS(QENGINE_DECLARE_TYPE_OP)
QENGINE_TYPE_CODE_OPS(QENGINE_DECLARE_TYPE_OP)
#undef QENGINE_DECLARE_HANDLE_OP
#undef QENGINE_DECLARE_TYPE_OP

VLMR_EXPORT int XAlterTable(TableHandle** handleVar, SlotWord a1, SlotWord a2);
VLMR_EXPORT int XIndex(TableHandle* h, SlotWord a1, SlotWord a2, SlotWord a3, SlotWord a4);
VLMR_EXPORT int XReadRecGetListItem(TableHandle* h, SlotWord a1, SlotWord a2, SlotWord a3, SlotWord a4);
VLMR_EXPORT int XIsKeyField(TableHandle* h, SlotWord a1);
VLMR_EXPORT int XIsSameTable(TableHandle* h, TableHandle* other);
VLMR_EXPORT int XExtJoinTrue(TableHandle* h, TableHandle* other);
VLMR_EXPORT int XGetCaseSensitivity(TableHandle* h, int* caseSensitive);
VLMR_EXPORT int XFieldList(TableHandle* h, uint32_t* count, FieldDescriptor** fields);
VLMR_EXPORT int XRecIdSize(TableHandle* h, uint32_t* size);
VLMR_EXPORT int XRecordSize(TableHandle* h, uint32_t* size);

VLMR_EXPORT int XOpenTable(int typeIndex, SlotWord connection, const char* name,
                           TableHandle** handleVar, OpenParameterBlock* block);
VLMR_EXPORT int XCreateTable(int typeIndex, SlotWord a1, const char* name, SlotWord a3, SlotWord a4,
                             TableHandle** handleVar, OpenParameterBlock* block);
VLMR_EXPORT int XCreateKeyTable(int typeIndex, const char* name, SlotWord a2, TableHandle** handleVar,
                                SlotWord a4, OpenParameterBlock* block, SlotWord a6);
VLMR_EXPORT int XOpenSelect(int typeIndex, SlotWord a1, const char* text, TableHandle** handleVar,
                            OpenParameterBlock* block, SlotWord a5, SlotWord a6);
VLMR_EXPORT int XCreateCache(uint32_t fieldCount, FieldDescriptor* fields, CacheSourceBlock* source,
                             TableHandle** handleVar, OpenParameterBlock* block);

VLMR_EXPORT int XDBLogin(int typeIndex, SlotWord a1, SlotWord a2, SlotWord a3, SlotWord a4, SlotWord a5);
VLMR_EXPORT int XConfigure(int typeIndex, SlotWord a1, SlotWord a2);
VLMR_EXPORT int XGetServers(int typeIndex, SlotWord a1, SlotWord a2);
VLMR_EXPORT int XChkFldName(int typeIndex, SlotWord a1, SlotWord convert, char* name, SlotWord a4, SlotWord a5);
VLMR_EXPORT int XCmpFldNm(int typeIndex, SlotWord a1, const char* name1, const char* name2);
VLMR_EXPORT int XFldNmConvert(int typeIndex, SlotWord a1, char* name);
VLMR_EXPORT int XIsFieldTypeModifiable(int typeIndex, SlotWord a1, SlotWord a2, SlotWord a3);
VLMR_EXPORT int XIsSupported(int typeIndex, int slot);
VLMR_EXPORT int XRefreshPKState(int typeIndex);
VLMR_EXPORT int XGetConnectionProperty(int typeIndex, SlotWord a1, SlotWord a2, SlotWord a3);
VLMR_EXPORT int XSetConnectionProperty(int typeIndex, SlotWord a1, SlotWord a2, SlotWord a3);
VLMR_EXPORT int XTransaction(int typeIndex, SlotWord a1, SlotWord a2);

VLMR_EXPORT int XGetType(const TableHandle* h);
VLMR_EXPORT const char* XTableName(TableHandle* h);
VLMR_EXPORT uint32_t XFieldSize(const FieldDescriptor* field);
VLMR_EXPORT int XExecEnd(void);

// Number checks for typed text. XValidNum returns 1 and stores the number (and
// the conversion's error flag in *status) when the text is acceptable for the
// field (any number when field is null), else 0.
VLMR_EXPORT int XValidNum(const FieldDescriptor* field, const char* text, double* number, int* status);
VLMR_EXPORT int XvalidFixed(int length, int decimals, const char* text, int negative);
VLMR_EXPORT int XvalidPrec(int precision, const char* text);
// Scans signs, blanks, percent, parentheses and the currency text from *cursor;
// leaves the cursor on the first other character and returns 1, or 0 when a
// mark repeats or ")" has no "(". The flags carry over between calls.
VLMR_EXPORT int XValidNumXtra(const char** cursor, int* currency, int* percent, int* open, int* close,
                              int* minus, int currencyLength);

// --- record buffers ---
VLMR_EXPORT uint16_t DataBuffInit(uint32_t fieldCount, uint32_t recordIdSize, RecordBuffer* buffer);
VLMR_EXPORT uint32_t DataBuffRecSize(const TableHandle* table);
VLMR_EXPORT uint32_t DataBuffValueSz(const FieldDescriptor* field, const void* value);
VLMR_EXPORT void* DataBuffGetValuePtr(const FieldDescriptor* field, RecordBuffer* buffer);
VLMR_EXPORT uint32_t DataBuffSetValue(const FieldDescriptor* field, RecordBuffer* buffer,
                                      uint32_t capacity, const void* value);
VLMR_EXPORT int DataBuffCmpValues(const FieldDescriptor* field, const void* a, const void* b, int oem);
VLMR_EXPORT int DataBuffCmpBuffs(const TableHandle* table, RecordBuffer* a, RecordBuffer* b, int oem);
VLMR_EXPORT uint32_t DataBuffCopyBuff(uint32_t sourceIdSize, const RecordBuffer* source,
                                      uint32_t destIdSize, uint32_t capacity, RecordBuffer* dest);

// --- sub-allocation segments ---
VLMR_EXPORT uint16_t AllocSubSeg(uint16_t flags, uint16_t sizeHint);
VLMR_EXPORT void* SubAlloc(uint32_t flags, uint32_t size, uint16_t segment);
VLMR_EXPORT void* SubReAlloc(void* block, uint32_t newSize, uint32_t flags);
VLMR_EXPORT uint16_t SubSeg(const void* block);
VLMR_EXPORT uint32_t SubCompact(uint32_t ignored, uint16_t segment);
VLMR_EXPORT void DisposeSubSeg(uint16_t segment);

// --- temporary-file slots ---
using FileSlotCloseFn = int (*)(void* ownerData);
VLMR_EXPORT int FMInit(uint32_t slotCount);
VLMR_EXPORT int FMExit(void);
VLMR_EXPORT int FMGetFree(FileSlotCloseFn close, void* ownerData, int pinned);
VLMR_EXPORT void FMSetValue(int slot, FileSlotCloseFn close, void* ownerData);
VLMR_EXPORT void FMInc(int slot);
VLMR_EXPORT void FMFree(int slot);
VLMR_EXPORT int FMDeselectAll(void);

// --- file locks ---
VLMR_EXPORT int flock(HANDLE file, uint32_t offset, uint32_t length);
VLMR_EXPORT int fulock(HANDLE file, uint32_t offset, uint32_t length);
VLMR_EXPORT uint32_t waitmsec(uint32_t milliseconds);
