// The request transport: one link per host connection, owning the client
// library's DSS block and carrying request values and reply values.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "kcc_errors.h"
#include "server_info.h"

namespace lqkld {

// Driver result codes of the transport and the session.
enum KccResult : int32_t { kKccOk = 0, kKccHostError = 8, kKccApiFailed = 17, kKccNoTransaction = 18,
                           kKccInvalidArgument = 19, kKccNoMemory = 23 };

constexpr uint32_t kReplyBufferSize = 32767;
constexpr uint32_t kExitReplyBufferSize = 670;

// Reads a value of section "KLD" of the driver's settings (KDQCommTrace,
// DSSPATH, DSSDIR), cut to `size` - 1 characters; empty when unset.
using KldSettingReader = std::function<std::string(const char* name, size_t size)>;
void SetKldSettingReader(KldSettingReader reader);

class AKccDssBlock {
public:
    AKccDssBlock();  // handle 0 when the library refused
    ~AKccDssBlock();
    AKccDssBlock(const AKccDssBlock&) = delete;
    AKccDssBlock& operator=(const AKccDssBlock&) = delete;
    uint32_t Handle() const { return handle_; }

private:
    uint32_t handle_ = 0;
    std::string dssDir_, dssPath_;
};

class AKccCommLink {
public:
    // Raises AKccException; the password is zeroed in every copy after use.
    AKccCommLink(const std::string& serverName, char* resultBlock, const std::string& userId, std::string password);
    ~AKccCommLink();
    AKccCommLink(const AKccCommLink&) = delete;
    AKccCommLink& operator=(const AKccCommLink&) = delete;

    int32_t Begin();
    int32_t End();
    int32_t Send(int32_t code);
    int32_t Put(const char* data, uint32_t length, int32_t code, int final);
    int32_t GetReply(char* buffer, uint32_t capacity, uint32_t& length);
    int32_t CancelTransfer(char* buffer, uint32_t capacity, uint32_t& length);
    int32_t SendWithErrorRecord(int32_t code, char* resultBlock);
    int32_t GetIntoBlock(char* buffer, uint32_t& length, char* resultBlock, int32_t tolerate);
    int32_t PutWithReply(const char* data, uint32_t length, int32_t code, int final, char* resultBlock);
    int32_t PutWithoutReply(const char* data, uint32_t length, int32_t code, int final, char* resultBlock);
    AKccApiError ApiError(int32_t resultCode) const;
    // "16" into the record and the failing call's API error into the block.
    void RecordFailure(int32_t resultCode, char* resultBlock) const;
    bool TraceOn() const { return traceFlag_ != 0; }

private:
    uint32_t Copy() const { return dss_.Handle(); }
    int32_t GetAfterMore(char* buffer, uint32_t capacity, uint32_t& length);

    std::string serverName_;
    char details_[kServerDetailsSize] = {};
    char* detailsPointer_ = nullptr;
    AKccDssBlock dss_;
    uint32_t sentFlag_ = 0;
    uint8_t traceFlag_ = 0;
};

}  // namespace lqkld
