// The external merge sort (records of a key and a fixed data part, sorted
// into a numbered sort file or built straight into a B-tree index) and the
// engine's numbered sort files with their temporary files.
#pragma once

#include <cstdint>

#include "qengine_index.h"
#include "vlmr_export.h"

struct ExternalSort;  // opaque; lives from usortInit to usortDone, uvartoindex or usortFree

// One numbered sort file; other deliverables read the table through GetsortStruct.
struct SortFileRecord {
    uint32_t windowFirst;      // first entry number in the memory window
    uint32_t windowLast;       // 0xFFFFFFFF: the window holds every entry from windowFirst on
    uint32_t count;
    uint32_t windowCapacity;   // in entries
    uint8_t* memory;           // the window, or the whole result
    HANDLE file;               // INVALID_HANDLE_VALUE when none
    uint32_t entrySize;
    uint32_t state;            // SortFileState
    int32_t fileMade;
    int32_t noWindow;
    int32_t windowDirty;
    uint32_t trailingLength;
    uint32_t stride;
    uint32_t tempNumber;       // 0xFFFFFFFF when none
    int32_t fileSlot;
};

enum SortFileState : uint32_t {
    kSortFileFree = 0,
    kSortFileInFile = 1,
    kSortFileInMemory = 2,
    kSortFileClosed = 3,
    kSortFileAllocated = 4,
};

enum SortStatus : int {
    kSortNoSuchFile = -1,
    kSortNodeTooSmall = -27,
    kSortReadFailed = -1015,
    kSortCannotMakeFile = -1016,
    kSortWriteFailed = -1017,
    kSortCloseFailed = -1018,
    kSortEntryOutOfRange = -1020,
    kSortEntryTooLong = -1024,
    kSortNoList = -2008,
};

// Raw keys: key source -1 with key type -2 or 9.
inline constexpr int32_t kSortKeyRaw = 9;
inline constexpr int32_t kSortKeyList = -1;

// fetch(context, out key, out data): 0 a record, positive the end, negative an error.
using SortFetchFn = int (*)(void* context, const void** key, const void** data);

VLMR_EXPORT int usortInit(SortFileRecord* sortFile, uint32_t keyLength, uint32_t recordLength, int32_t expectedCount,
                          const ExpressionList* keyList, int32_t keySource, int32_t keyType, ExternalSort** sort,
                          IndexFileDescription* indexFile);
VLMR_EXPORT int usortAdd(ExternalSort* sort, const void* key, const void* data);
VLMR_EXPORT int usort_it(ExternalSort* sort);
VLMR_EXPORT int usortDone(ExternalSort* sort, SortFileRecord* sortFile);
VLMR_EXPORT int uvartoindex(ExternalSort* sort, IndexState* state, uint32_t* blockCount, uint32_t* freeNodeHead,
                            uint32_t* freeLeafHead);
VLMR_EXPORT int usortFree(ExternalSort* sort);

// The memory a sort may use at most (default 256 MiB), whatever the machine
// has; returns the previous cap. Small caps make sorts spill to run files.
VLMR_EXPORT uint64_t usortSetMemoryCap(uint64_t bytes);

VLMR_EXPORT int Sort(SortFetchFn fetch, void* context, uint32_t ignored, uint32_t keyLength, uint32_t dataLength,
                     uint32_t* sortNumber, const ExpressionList* keyList);
VLMR_EXPORT int NoSort(SortFetchFn fetch, void* context, uint32_t ignored, uint32_t trailingLength,
                       uint32_t entryLength, uint32_t* sortNumber);
VLMR_EXPORT int ReadSort(uint32_t sortNumber, uint32_t n, void* buffer);
VLMR_EXPORT int WriteSort(uint32_t sortNumber, uint32_t n, const void* buffer);
VLMR_EXPORT int AppendSort(uint32_t sortNumber, const void* buffer, uint32_t* newCount);
VLMR_EXPORT int CloseSort(uint32_t sortNumber, uint32_t ignored);
VLMR_EXPORT int ShutdownSort(void);
VLMR_EXPORT int dsortAlloc(uint32_t* sortNumber, SortFileRecord** record);
VLMR_EXPORT int dsortFree(uint32_t sortNumber);
VLMR_EXPORT int dsortCloseFH(HANDLE file, uint32_t tempNumber);
VLMR_EXPORT SortFileRecord* GetsortStruct(void);

VLMR_EXPORT int dtempName(char* path, const char* prefix, const char* extension);
VLMR_EXPORT int dname_full(char* out, const char* path, const char* extension);
VLMR_EXPORT char* dfind_fname(char* path);
