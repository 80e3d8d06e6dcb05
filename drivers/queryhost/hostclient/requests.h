// Host request objects: every operation of the host client is packaged as a
// request, executed through its connection (which checks the database
// location and calls the session) and then asked whether it succeeded,
// what the host reported and which exception describes a failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host_client.h"
#include "kcc_errors.h"
#include "result_file.h"
#include "variable_pool.h"

namespace lqkld {

// Base of the requests: a derived class supplies Execute, and the base reads the outcome from the
// result block and the stored exception. Copying is disabled, so a request is passed by reference,
// as the connection methods take it.
class AKccRequest {
public:
    // The block starts as zeros at its full size, so reading the status or API error before
    // Execute stays within the buffer.
    AKccRequest() : block_(kResultBlockSize, '\0') {}
    virtual ~AKccRequest() = default;
    AKccRequest(const AKccRequest&) = delete;
    AKccRequest& operator=(const AKccRequest&) = delete;

    virtual void Execute() = 0;
    // Derived requests that deliver data override this to demand the data as well; they call the
    // base version first.
    virtual bool Succeeded() const;
    AKccErrorInfo Status() const;
    AKccApiError ApiError() const;
    AKccException MakeException();
    const AKccException& Exception() const { return exception_; }
    void SetResultBlock(const char* block);
    // Writable access for the session, which fills the block in place. The pointer holds as long
    // as the request lives, since the vector is not resized.
    char* Block() { return block_.data(); }
    const char* Block() const { return block_.data(); }

protected:
    // Holds the prompt value, the status information and the API error at fixed offsets; Status
    // and ApiError decode it anew on each call.
    std::vector<char> block_;
    // Takes precedence over the block in Succeeded and MakeException as soon as it carries a
    // message.
    AKccException exception_;
};

// Carries no location, because cancelling goes to the session directly without a location check.
class AKccCancelRequest : public AKccRequest {
public:
    explicit AKccCancelRequest(AKccConnection* connection) : connection_(connection) {}
    void Execute() override;

private:
    // Not owned: the destructor leaves it alone, so the connection must outlive Execute.
    AKccConnection* connection_;
};

// Asks the session for its state without trying to repair anything; AKccCheckRequest builds on it
// for that.
class AKccStatusRequest : public AKccRequest {
public:
    AKccStatusRequest(AKccConnection* connection, int checkFlag, std::string location)
        : connection_(connection), checkFlag_(checkFlag), location_(std::move(location)) {}
    void Execute() override;
    int CheckFlag() const { return checkFlag_; }
    const std::string& Location() const { return location_; }

private:
    AKccConnection* connection_;
    int checkFlag_;
    // Kept as a copy, so the caller's string may change or go before Execute runs.
    std::string location_;
};

// A status request that starts the host program again when it had stopped.
class AKccCheckRequest : public AKccRequest {
public:
    AKccCheckRequest(AKccConnection* connection, int checkFlag, std::string location)
        : connection_(connection), checkFlag_(checkFlag), location_(std::move(location)) {}
    void Execute() override;

private:
    AKccConnection* connection_;
    int checkFlag_;
    std::string location_;
};

// Obtains a connection and keeps it only if both the connect and the following check succeed. The
// destructor does not release the client share, so after success the caller has to do that.
class AKccConnectRequest : public AKccRequest {
public:
    AKccConnectRequest(std::string server, std::string database, std::string userId, std::string password,
                       std::string startupRecord);
    ~AKccConnectRequest() override;
    void Execute() override;
    // The connection after execute (null when none); the caller takes the client share.
    AKccConnection* Connection() const { return connection_; }

private:
    // Stays null until Execute obtains a connection, and is set back to null when a later step
    // fails.
    AKccConnection* connection_ = nullptr;
    std::string server_, database_, userId_, password_, startupRecord_;
};

// Fetches the text of a query or form into the caller's result file. That file and the prompt rows
// are held by reference, so both must outlive the request.
class AKccGetRequest : public AKccRequest {
public:
    AKccGetRequest(AKccConnection* connection, AKccObjectInfo object, AKccResultFile& result, std::string location,
                   int queryFlag, AKccResultFile& promptRows)
        : connection_(connection), object_(std::move(object)), result_(result), location_(std::move(location)),
          queryFlag_(queryFlag), promptRows_(promptRows) {}
    void Execute() override;
    // A clean block is not enough, because the result file must also hold a record or be complete.
    // MakeException looks at the block and the stored exception, not at this file.
    bool Succeeded() const override { return AKccRequest::Succeeded() && result_.Valid(); }
    const AKccObjectInfo& Object() const { return object_; }
    AKccResultFile& Result() { return result_; }
    AKccResultFile& PromptRows() { return promptRows_; }
    const std::string& Location() const { return location_; }
    int QueryFlag() const { return queryFlag_; }

private:
    AKccConnection* connection_;
    AKccObjectInfo object_;
    AKccResultFile& result_;
    std::string location_;
    int queryFlag_;
    AKccResultFile& promptRows_;
};

// Sends the variables of a pool to the host. The pool is read when Execute runs, so changes made
// between construction and Execute are sent too.
class AKccPutVariablesRequest : public AKccRequest {
public:
    AKccPutVariablesRequest(AKccConnection* connection, const AKccVariablePool* pool)
        : connection_(connection), pool_(pool) {}
    void Execute() override;
    AKccResultFile& Rows() { return rows_; }

private:
    AKccConnection* connection_;
    // May be null, in which case Execute does nothing.
    const AKccVariablePool* pool_;
    // Owned by the request, so the file written from the pool is let go together with it.
    AKccResultFile rows_;
};

// Resumes an operation with the answers given to its prompts. New prompt rows and the result go to
// separate files of the caller, all held by reference.
class AKccContinueRequest : public AKccRequest {
public:
    AKccContinueRequest(AKccConnection* connection, const AKccResultFile& answers, AKccResultFile& promptRows,
                        AKccResultFile& result, uint32_t fetchLimit, std::string location, bool extractText)
        : connection_(connection), answers_(answers), promptRows_(promptRows), result_(result),
          fetchLimit_(fetchLimit), location_(std::move(location)), extractText_(extractText) {}
    void Execute() override;
    const AKccResultFile& Answers() const { return answers_; }
    AKccResultFile& PromptRows() { return promptRows_; }
    AKccResultFile& Result() { return result_; }
    uint32_t FetchLimit() const { return fetchLimit_; }
    const std::string& Location() const { return location_; }
    bool ExtractText() const { return extractText_; }

private:
    AKccConnection* connection_;
    // Read only here, and must stay alive until Execute returns.
    const AKccResultFile& answers_;
    AKccResultFile& promptRows_;
    AKccResultFile& result_;
    uint32_t fetchLimit_;
    std::string location_;
    // Chooses the form of the result: true turns the host's lines into the text of an object, as a
    // get request does, and false keeps them as they arrive.
    bool extractText_;
};

// Collects object descriptions into the caller's vector, filtered by owner, name and type as
// passed to the session.
class AKccListRequest : public AKccRequest {
public:
    AKccListRequest(AKccConnection* connection, std::vector<AKccObjectInfo>& list, std::string owner,
                    std::string name, int32_t type, std::string location)
        : connection_(connection), list_(list), owner_(std::move(owner)), name_(std::move(name)), type_(type),
          location_(std::move(location)) {}
    void Execute() override;
    // A list without objects does not count as succeeded.
    bool Succeeded() const override { return AKccRequest::Succeeded() && !list_.empty(); }
    std::vector<AKccObjectInfo>& List() { return list_; }
    const std::string& Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    int32_t Type() const { return type_; }
    const std::string& Location() const { return location_; }

private:
    AKccConnection* connection_;
    // Belongs to the caller and decides success together with the block, so it has to outlive the
    // last call of Succeeded.
    std::vector<AKccObjectInfo>& list_;
    std::string owner_, name_;
    int32_t type_;
    std::string location_;
};

// Runs a query or proc, with the result going to the caller's file. Other object types are refused
// by Execute before the connection is used.
class AKccRunRequest : public AKccRequest {
public:
    AKccRunRequest(AKccConnection* connection, int32_t option, AKccObjectInfo object, AKccResultFile& result,
                   std::string location)
        : connection_(connection), option_(option), object_(std::move(object)), result_(result),
          location_(std::move(location)) {}
    void Execute() override;
    // Demands a valid result file besides a clean block, as for a get request.
    bool Succeeded() const override { return AKccRequest::Succeeded() && result_.Valid(); }
    AKccResultFile& PromptRows() { return promptRows_; }
    int32_t Option() const { return option_; }
    const AKccObjectInfo& Object() const { return object_; }
    AKccResultFile& Result() { return result_; }
    const std::string& Location() const { return location_; }

private:
    // Owned by this request, unlike the prompt rows of a get or continue request, so they must be
    // used before it is destroyed.
    AKccResultFile promptRows_;
    AKccConnection* connection_;
    int32_t option_;
    AKccObjectInfo object_;
    AKccResultFile& result_;
    std::string location_;
};

}  // namespace lqkld
