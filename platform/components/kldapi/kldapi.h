// The query host's client library: the 15 calls the host client links by
// name. Every call takes a pointer to a 32-bit handle word; DasAllocate and
// DasFree the word itself, the other calls a copy of it. 0 is success.
#pragma once

#include <cstdint>

#define KLDAPI __attribute__((visibility("default")))

extern "C" {

// Results besides 0 that callers test.
enum KldApiResult : int32_t {
    kKldBufferFull = 9023,      // PutValue: send the buffer, then put again
    kKldMoreReplies = 9026,     // GetValue: send 6405 to fetch the next replies
    kKldHostProgram = 9016,     // start or status: see the code detail
    kKldNotAllocated = 9001,    // the handle word names no DSS block
    kKldNoProfile = 9002,       // KLDPROF.INI has no such server
    kKldCannotConnect = 9003,   // the server's socket could not be reached
    kKldNotConnected = 9004,    // a call that needs the connection came first
    kKldBadArgument = 9005,     // a null pointer, a wrong level or size
    kKldLinkFailed = 9006,      // the connection broke while sending or reading
    kKldValueTooLong = 9027,    // a reply value longer than the caller's buffer
    kKldNoReply = 9030,         // GetValue with nothing left to read
};

// Code details of kKldHostProgram.
enum KldApiDetail : int32_t {
    kKldDetailAlreadyRunning = 6009,  // start: the host program already runs
    kKldDetailNotRunning = 6010,      // status: the host program must be started again
};

// DasAllocate's block: version byte 8, the DSSDIR and DSSPATH texts, a zero.
struct KldAllocateBlock {
    uint8_t version;
    const char* dssDir;
    const char* dssPath;
    uint8_t reserved;
};

// DasConnect's block: the 244-byte server details, 244, 37, 0, trace flags.
struct KldConnectBlock {
    void* details;
    uint32_t detailsLength;
    uint32_t constant37;
    uint32_t zero;
    uint8_t traceSend;
    uint8_t traceReceive;
};

constexpr uint32_t kKldServerDetailsSize = 244;
constexpr uint32_t kKldServerEntrySize = 87;
constexpr uint32_t kKldValueBufferSize = 32767;

KLDAPI int32_t DasAllocate(uint32_t* handle, const KldAllocateBlock* block);
KLDAPI int32_t DasFree(uint32_t* handle);
KLDAPI int32_t DasConnect(uint32_t* handle, const KldConnectBlock* block);
KLDAPI int32_t DasDisconnect(uint32_t* handle);
KLDAPI int32_t DasQueryServerDetails(uint32_t* handle, int32_t level, char* details, uint32_t length);
KLDAPI int32_t DasQueryServerString(uint32_t* handle, const char* serverName, int32_t which, char* buffer,
                             uint32_t size);
KLDAPI int32_t DasQueryServerNameSet(uint32_t* handle, uint32_t* placed, uint32_t* available, char* buffer,
                              uint32_t size);
KLDAPI int32_t DasQueryCodeDetail(uint32_t* handle, int32_t* detail);
KLDAPI int32_t DasQueryAPIMessage(uint32_t* handle, int32_t* messageValue, char* buffer, uint32_t size);
KLDAPI int32_t CallInit(uint32_t* handle);
KLDAPI int32_t CallTerm(uint32_t* handle);
KLDAPI int32_t StartPutBuffer(uint32_t* handle);
KLDAPI int32_t PutValue(uint32_t* handle, int32_t kind, const void* data, uint32_t length);
KLDAPI int32_t DSSSend(uint32_t* handle, int32_t requestCode);
KLDAPI int32_t GetValue(uint32_t* handle, int32_t kind, void* buffer, uint32_t capacity, uint32_t* length,
                 int32_t continuation);
}
