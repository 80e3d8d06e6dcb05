/*
 * Runs the operations of the host client and brings their outcome into one form. A caller runs
 * Execute on a request, which makes its local checks and hands itself to a method of the
 * connection; that method calls the session, in most cases after EnsureLocation. The session
 * reports through the request's result block, while failures found on this side are raised as
 * AKccException. Succeeded and MakeException read the block afterwards, so they describe an
 * operation only once Execute has returned. Connecting is the longest path, because the new
 * connection is also checked under the host lock.
 */
#include "requests.h"

#include <algorithm>
#include <cstring>

#include "kldapi.h"

namespace lqkld {

// Three sources can each make this false: a message in the stored exception, the API return code
// in the block, and the status, where a second message counts as a failure even without an error.
bool AKccRequest::Succeeded() const {
    if (!exception_.Message().empty()) return false;
    if (ApiError().returnCode != 0) return false;
    const AKccErrorInfo status = Status();
    return !status.IsError() && !status.HasSecondMessage();
}

AKccErrorInfo AKccRequest::Status() const {
    int32_t prompt = 0;
    // The prompt value is the first four bytes of the block. They are copied out because a char
    // buffer has no guaranteed alignment for an int32_t.
    std::memcpy(&prompt, block_.data(), 4);
    return AKccErrorInfo(block_.data() + kResultBlockInfoOffset, prompt);
}

AKccApiError AKccRequest::ApiError() const { return AKccApiError::FromRaw(block_.data() + kResultBlockApiOffset); }

// The first failure found is stored and returned again by later calls, even when the block has
// changed since. Code that replaces a failed outcome must therefore reset exception_ as well.
AKccException AKccRequest::MakeException() {
    // Status code 8 keeps a stored exception in force even when it has neither a message nor an
    // API return code.
    if (!exception_.Message().empty() || exception_.ErrorInfo().StatusCode() == 8 ||
        exception_.ApiError().returnCode != 0)
        return exception_;
    const AKccErrorInfo status = Status();
    const AKccApiError api = ApiError();
    if (api.returnCode != 0 || status.IsError() || status.HasSecondMessage()) exception_ = AKccException(status, api);
    return exception_;
}

// Copies a fixed number of bytes, so the source must hold at least kResultBlockSize of them; a
// zero byte does not end the copy.
void AKccRequest::SetResultBlock(const char* block) { std::memcpy(block_.data(), block, kResultBlockSize); }

void AKccCancelRequest::Execute() { connection_->Cancel(*this); }

void AKccStatusRequest::Execute() {
    if (!connection_) throw AKccException("Cannot check connection with a zero connection pointer!");
    connection_->GetStatus(*this);
}

void AKccCheckRequest::Execute() {
    AKccStatusRequest status(connection_, checkFlag_, location_);
    status.Execute();
    SetResultBlock(status.Block());
    exception_ = status.MakeException();
    // Only the return code kKldHostProgram leads to a restart. After any other failure the block
    // and exception of the status request stand as the outcome.
    if (Succeeded() || ApiError().returnCode != kKldHostProgram) return;
    // The host program stopped: it is started again.
    std::vector<char> fresh(kResultBlockSize, '\0');
    // The restart reports into a block of its own, so the first failure is still there when it
    // returns false. When it returns true the old exception has to go too, or Succeeded would
    // still see its message.
    if (connection_->RestartSession(fresh.data())) {
        SetResultBlock(fresh.data());
        exception_ = AKccException();
    }
}

AKccConnectRequest::AKccConnectRequest(std::string server, std::string database, std::string userId,
                                       std::string password, std::string startupRecord)
    : server_(std::move(server)), database_(std::move(database)), userId_(std::move(userId)),
      password_(std::move(password)), startupRecord_(std::move(startupRecord)) {}

// Covers a request that was never executed or whose GetOrCreate raised, where the fill in Execute
// is not reached.
AKccConnectRequest::~AKccConnectRequest() { std::fill(password_.begin(), password_.end(), '\0'); }

void AKccConnectRequest::Execute() {
    std::vector<char> scratch(kResultBlockSize, '\0');
    connection_ = AKccConnection::GetOrCreate(server_, database_, startupRecord_, scratch.data(), userId_, password_);
    // The password is needed only for the call above. A second Execute would pass zero characters
    // in its place, so a request connects once.
    std::fill(password_.begin(), password_.end(), '\0');
    SetResultBlock(scratch.data());
    // Each failure below must give back the client share and clear the pointer, so that Connection
    // returns null and the share is not released twice.
    const auto drop = [this] {
        if (connection_) connection_->ReleaseClient();
        connection_ = nullptr;
    };
    if (!Succeeded()) {
        drop();
        return;
    }
    if (!LockHost()) {
        drop();
        throw AKccException("Cannot get access to KLD.");
    }
    // From here the host lock is held, so an exception has to pass through the handler that
    // unlocks before it goes on to the caller.
    try {
        AKccCheckRequest check(connection_, 1, connection_->Location());
        check.Execute();
        // The outcome of the check replaces that of the connect, so a later Succeeded speaks for
        // both steps.
        SetResultBlock(check.Block());
        exception_ = check.MakeException();
    } catch (...) {
        UnlockHost();
        drop();
        throw;
    }
    UnlockHost();
    if (!Succeeded()) drop();
}

void AKccGetRequest::Execute() {
    if (object_.type != kObjectForm && object_.type != kObjectQuery)
        throw AKccException("Only queries and forms are retrieved from KLD in this release.");
    connection_->GetObject(*this);
}

void AKccPutVariablesRequest::Execute() {
    // The pool writes its variables into rows_ first, and the connection sends that file. With a
    // null pool, or when WriteToFile returns false, nothing is sent and no exception is raised.
    if (pool_ && pool_->WriteToFile(rows_)) connection_->PutVariables(*this);
}

void AKccContinueRequest::Execute() { connection_->Continue(*this); }

void AKccListRequest::Execute() { connection_->ListObjects(*this); }

void AKccRunRequest::Execute() {
    if (object_.type != kObjectQuery && object_.type != kObjectProc)
        throw AKccException("You can only 'execute' a query or a proc.");
    connection_->Run(*this);
}

void AKccConnection::ListObjects(AKccListRequest& request) {
    EnsureLocation(request.Location(), request.Block());
    AKccResultFile rows;
    const int listed = Session().ListObjects(request.Block(), request.Owner(), request.Name(), request.Type(),
                                             request.Location(), rows);
    // A zero from the session skips the parsing, and the reason is then left to the result block.
    // The local file is let go when rows leaves scope, so the objects must be in the request's
    // list by then.
    if (listed && ReadObjectList(rows, request.List()) != 0)
        throw AKccException("The host's list of objects is not valid.");
}

// The host's lines go to a local file first, and only the extracted text reaches the request's
// result. An empty answer is not an error here: the result is left untouched and the block tells
// the outcome.
void AKccConnection::GetObject(AKccGetRequest& request) {
    EnsureLocation(request.Location(), request.Block());
    AKccResultFile rows;
    const AKccObjectInfo& o = request.Object();
    if (Session().GetObject(o.owner, o.name, o.type, request.QueryFlag(), request.PromptRows(), rows,
                            request.Block()) == kKccInvalidArgument)
        throw AKccException("The owner or name of the object is too long.");
    // Queries and forms alike arrive as one text cell per line of the object.
    if (rows.Valid() && rows.Count() > 0 && !ExtractQueryText(rows, request.Result()))
        throw AKccException("The host's copy of the object is not valid.");
}

int32_t AKccConnection::GetStatus(AKccStatusRequest& request) {
    EnsureLocation(request.Location(), request.Block());
    return Session().GetStatus(request.Block(), request.CheckFlag());
}

// Unlike its neighbours this does not call EnsureLocation, as the request carries no location.
void AKccConnection::PutVariables(AKccPutVariablesRequest& request) {
    Session().SendObject(request.Block(), request.Rows());
}

void AKccConnection::Continue(AKccContinueRequest& request) {
    EnsureLocation(request.Location(), request.Block());
    // Without text extraction the session writes straight into the caller's result file. With it
    // the answer takes the same detour through a local file as in GetObject.
    if (!request.ExtractText()) {
        Session().Continue(request.FetchLimit(), request.Answers(), request.PromptRows(), request.Result(),
                           request.Block());
        return;
    }
    AKccResultFile rows;
    Session().Continue(request.FetchLimit(), request.Answers(), request.PromptRows(), rows, request.Block());
    if (rows.Valid() && rows.Count() > 0 && !ExtractQueryText(rows, request.Result()))
        throw AKccException("The host's copy of the object is not valid.");
}

void AKccConnection::Run(AKccRunRequest& request) {
    EnsureLocation(request.Location(), request.Block());
    const AKccObjectInfo& o = request.Object();
    if (Session().RunObject(o.owner, o.name, o.type, request.Result(), request.PromptRows(), request.Block()) ==
        kKccInvalidArgument)
        throw AKccException("The owner or name of the object is too long.");
}

void AKccConnection::Cancel(AKccCancelRequest& request) { Session().Cancel(request.Block()); }

}  // namespace lqkld
