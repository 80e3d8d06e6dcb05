// The driver's host client: clients share one connection per server and
// database, and every host operation of the process runs under one
// try-lock that fails at once when another operation holds it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cell_value.h"
#include "session.h"
#include "variable_pool.h"

namespace lqkld {

struct AKccObjectInfo {
    AKccObjectInfo() = default;
    AKccObjectInfo(std::string ownerName, std::string objectName, std::string objectRemarks, int32_t objectType)
        : owner(std::move(ownerName)), name(std::move(objectName)), remarks(std::move(objectRemarks)),
          type(objectType) {}

    std::string owner, name, remarks;
    int32_t type = 0;
    int32_t subtype = 0;  // 1 prompted, 2 QBE, 3 SQL, 0 other
    int32_t flag = 1;     // 0 only when the list gave exactly "N"
    LqkldTimeStamp stamps[3];
};

// Result options of a run, kept by the client and traced.
enum KccResultOption : int32_t { kResultNone = 0, kResultData = 1, kResultReport = 2, kResultDataAndReport = 3,
                                 kResultPrintAtHost = 256 };
const char* ResultOptionText(int32_t option);

class AKccListRequest;
class AKccGetRequest;
class AKccStatusRequest;
class AKccPutVariablesRequest;
class AKccContinueRequest;
class AKccRunRequest;
class AKccCancelRequest;

class AKccConnection {
public:
    AKccConnection(const std::string& server, const std::string& database, const std::string& startupRecord,
                   char* resultBlock, const std::string& userId, const std::string& password);
    virtual ~AKccConnection();

    void AddClient();
    void ReleaseClient();  // the last release deletes the connection
    bool IsUp() const { return clients_ > 0 && session_ && link_; }
    int Clients() const { return clients_; }
    const std::string& Location() const { return location_; }
    // Raises when a failed restart left no session.
    AKccSession& Session();
    bool RestartSession(char* resultBlock);
    void EnsureLocation(const std::string& location, char* resultBlock);

    // The shared connection of server and database with one more client,
    // or a new one (started on the host).
    static AKccConnection* GetOrCreate(const std::string& server, const std::string& database,
                                       const std::string& startupRecord, char* resultBlock,
                                       const std::string& userId, const std::string& password);

    // Request dispatch: the location is checked first (not for putting
    // variables and cancelling), then the session does the work.
    void ListObjects(AKccListRequest& request);
    void GetObject(AKccGetRequest& request);
    int32_t GetStatus(AKccStatusRequest& request);
    void PutVariables(AKccPutVariablesRequest& request);
    void Continue(AKccContinueRequest& request);
    void Run(AKccRunRequest& request);
    void Cancel(AKccCancelRequest& request);

private:
    std::string server_, database_, location_, startupRecord_;
    std::unique_ptr<AKccCommLink> link_;
    std::unique_ptr<AKccSession> session_;
    int clients_ = 1;
};

// The process-wide host lock.
bool LockHost();
void UnlockHost();

class KccClient {
public:
    KccClient(const std::string& server, const std::string& database, const std::string& userId,
              std::string password);
    ~KccClient();
    KccClient(const KccClient&) = delete;
    KccClient& operator=(const KccClient&) = delete;

    bool IsConnected() const;
    AKccErrorInfo Connect();
    bool CheckHostConnection(int flag);
    AKccErrorInfo ListObjects(std::vector<AKccObjectInfo>& list, int32_t type, const std::string& owner,
                              const std::string& name);
    // Fetches a saved query's text or a form's file into `result`, one
    // line per record of the object.
    AKccErrorInfo GetObject(const AKccObjectInfo& object, AKccResultFile& result, int queryFlag);
    AKccErrorInfo RunQuery(const AKccObjectInfo& object, AKccResultFile& result, AKccVariablePool* pool,
                           uint32_t fetchLimit, int32_t option = kResultData);
    AKccErrorInfo RunProcedure(const AKccObjectInfo& object, AKccResultFile& result, AKccVariablePool* pool,
                               uint32_t fetchLimit, int32_t option = kResultData);
    std::string CurrentAuthorisationId() const;
    const std::string& Database() const { return database_; }
    AKccConnection* Connection() const { return connection_; }

    // Answers a prompt: the host's list into a pool, the caller's values,
    // the resolver for the rest, the answers into a file.
    bool AnswerPrompts(const AKccResultFile& promptRows, AKccResultFile& answers, AKccVariablePool* pool);

    static constexpr int kMaxPrompts = 64;

private:
    AKccErrorInfo Run(const AKccObjectInfo& object, AKccResultFile& result, AKccVariablePool* pool,
                      uint32_t fetchLimit, int32_t option, int32_t type);
    std::string server_, database_, userId_, password_, currentAuthId_, reportedAuthId_;
    AKccConnection* connection_ = nullptr;
    uint32_t connected_ = 0;
};

// The server profiles the client library knows: 0, 17, or 22 when none.
int32_t ListServers(std::vector<AKccServerInfo>& servers);

// Parses an object list result file into entries; 0 or 18.
int32_t ReadObjectList(const AKccResultFile& file, std::vector<AKccObjectInfo>& list);

// The text of a fetched object: each data record's cell as one line of
// `result`; false for rows that are not an object's text.
bool ExtractQueryText(const AKccResultFile& rows, AKccResultFile& result);

}  // namespace lqkld
