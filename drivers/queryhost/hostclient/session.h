// The host session of one connection: fixed-layout request records sent
// through the transport, replies read into result files and result blocks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "comm_link.h"
#include "result_file.h"

namespace lqkld {

// Object types of the host: 1 queries, 2 procedures, 4 forms, 7, 48.
enum KldObjectType : int32_t { kObjectQuery = 1, kObjectProc = 2, kObjectForm = 4 };

class AKccSession {
public:
    // Starts the host program; raises "KLD was not started." and others.
    AKccSession(AKccCommLink* link, const std::string& database, const std::string& startupRecord,
                char* resultBlock);
    ~AKccSession();  // sends the stop record
    AKccSession(const AKccSession&) = delete;
    AKccSession& operator=(const AKccSession&) = delete;

    const std::string& CurrentLocation() const { return location_; }
    bool HasLocation(const std::string& location) const { return location == location_; }
    bool Started() const { return started_ != 0; }

    int ConnectToLocation(const std::string& location, char* resultBlock);
    int32_t Restart(const std::string& database, const std::string& startupRecord, char* resultBlock,
                    AKccErrorInfo& status);
    int32_t Exit(char* resultBlock);
    int ListObjects(char* resultBlock, const std::string& owner, const std::string& name, int32_t type,
                    const std::string& location, AKccResultFile& result);
    int32_t GetObject(const std::string& owner, const std::string& name, int32_t type, int flag,
                      AKccResultFile& promptRows, AKccResultFile& result, char* resultBlock);
    int32_t RunObject(const std::string& owner, const std::string& name, int32_t type, AKccResultFile& result,
                      AKccResultFile& promptRows, char* resultBlock);
    int32_t SendObject(char* resultBlock, const AKccResultFile& rows);
    int32_t Continue(uint32_t fetchLimit, const AKccResultFile& answers, AKccResultFile& promptRows,
                     AKccResultFile& result, char* resultBlock);
    int32_t Cancel(char* resultBlock);
    int32_t GetStatus(char* resultBlock, int checkFlag);

    // Bounds the replies of one read, so a host that never ends cannot hold
    // the client forever.
    static void SetReplyLimit(uint64_t limit);

private:
    std::string Header(const char* command, size_t length) const;
    int32_t StartOnce(const std::string& startupRecord, char* resultBlock, AKccErrorInfo& status);
    int32_t ReadReplies(AKccResultFile* primary, AKccResultFile* secondary, uint32_t fetchLimit, char* resultBlock);
    int32_t ReadMessages(char* resultBlock);
    int32_t EndWithMessages(char* resultBlock, const char* failureTrace);
    void ApplyLocation(const AKccErrorInfo& info);

    AKccCommLink* link_;
    std::string startCommand_ = "KDQCSDSS";
    std::string location_;
    uint32_t started_ = 1;
    std::unique_ptr<char[]> reply_;
};

}  // namespace lqkld
