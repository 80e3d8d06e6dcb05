/*
 * Runs host operations for clients over connections that are shared per server and database.
 * Connect gives a KccClient its connection; listing, fetching and running then take the
 * process-wide host lock, check the host and execute request objects against that connection,
 * which owns the link and the session. When the host prompts for variables, the answers come from
 * a variable pool and go back in a continue request. The functions at the end need no client: they
 * list servers and turn result files into object entries or text lines.
 */
#include "host_client.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "ixf.h"
#include "requests.h"
#include "kldapi.h"

namespace lqkld {
namespace {

// Number of the driver string shown when prompt variables stay without values; AnswerPrompts has
// an English text for when that string is empty.
constexpr int kStringVariablesNotGiven = 8;

std::atomic<bool> g_hostBusy{false};
// Guards the Connections() map. It is separate from g_hostBusy and blocks, so it is held for map
// access and not while a connection is being started.
std::mutex g_listMutex;
// The pointers do not own: a connection lives by its client count and removes its own entry when
// destroyed. Being a local static, the map is built on first use.
std::map<std::string, AKccConnection*>& Connections() {
    static std::map<std::string, AKccConnection*> list;
    return list;
}

// Upper-casing makes the sharing ignore case: "srv1" with "sales" and "SRV1" with "SALES" both
// give "SRV1 SALES". The cast to unsigned char is needed because toupper is undefined for negative
// values.
std::string Key(const std::string& server, const std::string& database) {
    std::string key = server + " " + database;
    for (auto& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

// Frees the host lock on every way out of a scope, exceptions included. `held` must be set only
// after LockHost returned true; otherwise a failed attempt would free the lock of the operation
// that does hold it.
struct LockGuard {
    bool held = false;
    ~LockGuard() {
        if (held) UnlockHost();
    }
};

}  // namespace

// One atomic step from false to true, so of two threads arriving together one gets the lock. It is
// not recursive: a second call by the holder fails as well.
bool LockHost() {
    bool expected = false;
    if (g_hostBusy.compare_exchange_strong(expected, true)) return true;
    Trace("Timeout Failure.  Mutex not obtained.");
    return false;
}

// Clears the flag without checking who set it, so call it only after a successful LockHost.
void UnlockHost() { g_hostBusy.store(false); }

// Takes the host lock itself, so the caller must not hold it. The link comes first because the
// session is built on its pointer.
AKccConnection::AKccConnection(const std::string& server, const std::string& database,
                               const std::string& startupRecord, char* resultBlock, const std::string& userId,
                               const std::string& password)
    : server_(server), database_(database), location_(database), startupRecord_(startupRecord) {
    LockGuard lock;
    lock.held = LockHost();
    if (!lock.held) throw AKccException("Cannot continue without exclusive access to KLD.");
    try {
        link_ = std::make_unique<AKccCommLink>(server, resultBlock, userId, password);
        session_ = std::make_unique<AKccSession>(link_.get(), database, startupRecord_, resultBlock);
        // Starting the session fills the result block; a valid location in it replaces the
        // database name that location_ started with.
        const AKccErrorInfo info(resultBlock + kResultBlockInfoOffset, 0);
        if (info.LocationValid()) location_ = info.Location();
    } catch (const AKccException&) {
        // The session goes before the link it uses. Resetting here also ends both while the host
        // lock is held; left to member destruction, that would happen after the guard had released
        // it.
        session_.reset();
        link_.reset();
        throw;
    } catch (...) {
        session_.reset();
        link_.reset();
        throw AKccException("Cannot create a new client connection.");
    }
}

AKccConnection::~AKccConnection() {
    {
        // The entry leaves the map before the session and link are torn down, so GetOrCreate
        // cannot find a connection that is half gone.
        std::lock_guard guard(g_listMutex);
        Connections().erase(Key(server_, database_));
    }
    try {
        session_.reset();
        link_.reset();
    } catch (...) {
    }
}

void AKccConnection::AddClient() {
    // The count starts at 1 for the creator, so the first sharer makes it 2 and a live connection
    // is never at 0.
    if (clients_ == 0) throw AKccException("There is no connection, so you cannot add a client.");
    ++clients_;
}

// With two clients, the first release goes from 2 to 1 and keeps the connection, the second
// reaches 0 and deletes it. The object must therefore come from `new`, and a caller must not touch
// it after its release.
void AKccConnection::ReleaseClient() {
    if (--clients_ <= 0) delete this;
}

AKccSession& AKccConnection::Session() {
    if (!session_) throw AKccException("The connection to KLD was lost and could not be started again.");
    return *session_;
}

// Ends the old session before starting a new one on the same link. If the start throws, session_
// stays empty and Session() raises from then on.
bool AKccConnection::RestartSession(char* resultBlock) {
    try {
        session_.reset();
        session_ = std::make_unique<AKccSession>(link_.get(), database_, startupRecord_, resultBlock);
    } catch (...) {
        session_.reset();
        return false;
    }
    const AKccErrorInfo info(resultBlock + kResultBlockInfoOffset, 0);
    // Here the new session exists but the host reported an error or no location; it stays in place
    // and location_ keeps its old value.
    if (!info.LocationValid() || info.StatusCode() != 0) return false;
    location_ = info.Location();
    return true;
}

void AKccConnection::EnsureLocation(const std::string& location, char* resultBlock) {
    AKccSession& session = Session();
    // The host is asked to switch only when the names differ, and the comparison is exact, so case
    // and trailing blanks count.
    if (location != session.CurrentLocation() && !session.ConnectToLocation(location, resultBlock))
        throw AKccException("\n\rYou are not connected to the right database.");
}

KccClient::KccClient(const std::string& server, const std::string& database, const std::string& userId,
                     std::string password)
    : server_(server), database_(database), userId_(userId), password_(std::move(password)) {
    if (server.empty() || server.size() > 8 || AKccServerInfo(server).Transport() == 0) {
        server_.clear();
        throw AKccException("Invalid Server Name ( " + server + " )");
    }
    if (database.size() > 18) {
        database_.clear();
        throw AKccException("Database Name is too long.");
    }
    // An empty name, or a first word of just "*", becomes "NULL": "*" and "  * X" do, "*ABC" does
    // not. A name of blanks only is left as it is.
    const auto first = database.find_first_not_of(' ');
    if (database.empty() || (first != std::string::npos && database[first] == '*' &&
                             (first + 1 == database.size() || database[first + 1] == ' ')))
        database_ = "NULL";
}

KccClient::~KccClient() {
    // Overwrites a password that Connect has not already zeroed.
    std::fill(password_.begin(), password_.end(), '\0');
    if (connection_ && connected_) {
        try {
            connection_->ReleaseClient();
        } catch (...) {
        }
    }
}

bool KccClient::IsConnected() const {
    if (!connection_) {
        Trace("Pointer to connection is zero.");
        return false;
    }
    // The address is formatted only when tracing is on.
    if (TraceEnabled()) {
        char address[32];
        std::snprintf(address, sizeof address, "%p", static_cast<void*>(connection_));
        Trace(std::string("There is a pointer to a connection (") + address + ")");
    }
    // Both checks are needed: the shared connection can lose its session through a failed restart
    // while this client still counts as connected.
    return connection_->IsUp() && connected_ == 1;
}

AKccConnection* AKccConnection::GetOrCreate(const std::string& server, const std::string& database,
                                            const std::string& startupRecord, char* resultBlock,
                                            const std::string& userId, const std::string& password) {
    try {
        {
            // Looking up and adding the client happen under one hold of the mutex. The block ends
            // before the constructor runs, so the host start-up does not keep other lookups
            // waiting.
            std::lock_guard guard(g_listMutex);
            const auto it = Connections().find(Key(server, database));
            if (it != Connections().end()) {
                it->second->AddClient();
                return it->second;
            }
        }
        if (server.empty()) throw AKccException("Server Name must have a value.");
        if (server.size() > 8) throw AKccException("Server Name is too long.");
        if (database.empty()) throw AKccException("Database Name must have a value.");
        if (database.size() > 18) throw AKccException("Database Name is too long.");
        auto* made = new AKccConnection(server, database, startupRecord, resultBlock, userId, password);
        std::lock_guard guard(g_listMutex);
        Connections()[Key(server, database)] = made;
        return made;
    } catch (const AKccException&) {
        throw;
    } catch (...) {
        // Anything else, such as a failed allocation, reaches the caller as an AKccException too.
        throw AKccException("An unexpected error was caught while making the KLD connection.");
    }
}

AKccErrorInfo KccClient::Connect() {
    // A repeated call makes no second connection; it asks the host for the current status under
    // the host lock.
    if (connected_) {
        if (!LockHost()) throw AKccException("No access to KLD.");
        LockGuard lock;
        lock.held = true;
        AKccStatusRequest status(connection_, 1, database_);
        status.Execute();
        if (!status.Succeeded()) throw status.MakeException();
        return status.Status();
    }
    // "NULL" is the constructor's mark for no database, so it is turned back into an empty name
    // for the startup record. No host lock is taken on this path, because the AKccConnection
    // constructor takes it and would fail if it were already held.
    const std::string startup = AKccServerInfo(server_).StartupRecord(database_ == "NULL" ? "" : database_);
    Trace("Creating a Connection to KLD.");
    AKccConnectRequest request(server_, database_, userId_, password_, startup);
    std::fill(password_.begin(), password_.end(), '\0');
    request.Execute();
    if (!request.Connection()) {
        connected_ = 0;
        throw AKccException(request.Status(), request.ApiError());
    }
    connection_ = request.Connection();
    connected_ = 1;
    const AKccErrorInfo info = request.Status();
    currentAuthId_ = info.AuthorisationId();
    // Later requests name the location the host reported instead of the name typed. The shared map
    // is not affected, since its key comes from the connection's own copy of the name.
    database_ = info.LocationValid() ? info.Location() : connection_->Location();
    return info;
}

// Takes no lock itself; ListObjects, GetObject and Run call it with the host lock held. False
// means the check did not succeed, and reportedAuthId_ then keeps its old value.
bool KccClient::CheckHostConnection(int flag) {
    try {
        AKccCheckRequest check(connection_, flag, database_);
        check.Execute();
        if (!check.Succeeded()) return false;
        reportedAuthId_ = check.Status().AuthorisationId();
        return true;
    } catch (const AKccException&) {
        throw;
    } catch (...) {
        throw AKccException("Cannot check host connection.");
    }
}

AKccErrorInfo KccClient::ListObjects(std::vector<AKccObjectInfo>& list, int32_t type, const std::string& owner,
                                     const std::string& name) {
    Trace("Owner Filter:       " + owner);
    Trace("Object Name Filter: " + name);
    Trace("Object Type:        " + std::to_string(type));
    if (!IsConnected()) throw AKccException("KLD is not available to handle list KLD objets.");
    LockGuard lock;
    lock.held = LockHost();
    if (!lock.held) throw AKccException("Cannot continue without the mutex!");
    if (!CheckHostConnection(2)) throw AKccException("Unexpected lost connection.");
    // The caller's list may already hold entries, so an empty answer is recognised by an unchanged
    // size, not by an empty list.
    const size_t before = list.size();
    AKccListRequest request(connection_, list, owner, name, type, database_);
    request.Execute();
    // A host that reports no error for an empty list answers "no objects":
    // an owner without objects of the type is no failure.
    if (request.Succeeded() || (list.size() == before && request.AKccRequest::Succeeded())) return request.Status();
    throw request.MakeException();
}

// Builds a pool from the host's rows, lays the caller's values over it, resolves the rest and
// writes the answers file. Rows or answers that cannot be converted give false; variables left
// without values cancel the request and raise.
bool KccClient::AnswerPrompts(const AKccResultFile& promptRows, AKccResultFile& answers, AKccVariablePool* pool) {
    AKccVariablePool local;
    if (!local.ReadHostList(promptRows)) {
        Trace("Cannot convert host ixf globals to a variable pool.");
        return false;
    }
    if (pool)
        for (size_t i = 1; i <= pool->Count(); ++i) {
            // Pool positions count from 1. The caller's values go in before Resolve so that they
            // are already there when it runs.
            const AKccVariable v = pool->Variable(i);
            local.Update(v.name, v.value, v.secondValue);
        }
    if (!local.Resolve()) {
        // The host is still waiting for an answer to its prompt, so the request is cancelled
        // before the exception leaves.
        AKccCancelRequest cancel(connection_);
        cancel.Execute();
        AKccErrorInfo info = cancel.Status();
        const std::string text = DriverString(kStringVariablesNotGiven);
        info.SetMessageText(text.empty() ? "The variables were not given values." : text);
        throw AKccException(info, AKccApiError());
    }
    if (!local.WriteToFile(answers)) {
        Trace("Cannot convert variable pool to an ixf file.");
        return false;
    }
    // The resolved values go back to the caller's pool, so when Run meets another prompt for the
    // same variable, its value is already there.
    if (pool)
        for (size_t i = 1; i <= local.Count(); ++i) pool->AddOrReplace(local.Variable(i));
    return true;
}

// Returns string literals, so the caller frees nothing. An unknown option such as 4 gives
// "Invalid!", which is only traced and does not stop the run.
const char* ResultOptionText(int32_t option) {
    switch (option) {
    case kResultNone: return "None.";
    case kResultData: return "Data.";
    case kResultReport: return "Report.";
    case kResultDataAndReport: return "Data and Report.";
    case kResultPrintAtHost: return "Print Report at the host.";
    default: return "Invalid!";
    }
}

AKccErrorInfo KccClient::GetObject(const AKccObjectInfo& object, AKccResultFile& result, int queryFlag) {
    if (!connection_) throw AKccException("Cannot continue without the mutex!");
    LockGuard lock;
    lock.held = LockHost();
    if (!lock.held) throw AKccException("Cannot continue without the mutex!");
    try {
        if (!CheckHostConnection(2)) throw AKccException("Unexpected lost connection.");
        AKccResultFile promptRows;
        AKccGetRequest get(connection_, object, result, database_, queryFlag, promptRows);
        get.Execute();
        // The prompt flag is tested before Succeeded() because a prompt is a step on the way, not
        // a failure. With no caller pool here, values come from the host's list and the resolver.
        if (get.Status().PromptFlag() == 1) {
            AKccResultFile answers;
            if (AnswerPrompts(promptRows, answers, nullptr)) {
                AKccResultFile nextPrompt;
                AKccContinueRequest next(connection_, answers, nextPrompt, result, 0, database_, true);
                next.Execute();
                if (!next.Succeeded()) throw next.MakeException();
            }
        } else if (!get.Succeeded()) {
            throw get.MakeException();
        }
        return get.Status();
    } catch (const AKccException&) {
        throw;
    } catch (...) {
        throw AKccException("Caught an unexpected exception while getting a KLD Object.");
    }
}

AKccErrorInfo KccClient::RunQuery(const AKccObjectInfo& object, AKccResultFile& result, AKccVariablePool* pool,
                                  uint32_t fetchLimit, int32_t option) {
    return Run(object, result, pool, fetchLimit, option, kObjectQuery);
}

AKccErrorInfo KccClient::RunProcedure(const AKccObjectInfo& object, AKccResultFile& result, AKccVariablePool* pool,
                                      uint32_t fetchLimit, int32_t option) {
    Trace(std::string("Result option = ") + ResultOptionText(option));
    return Run(object, result, pool, fetchLimit, option, kObjectProc);
}

// Shared by queries and procedures; `type` picks the message texts and must match the object's own
// type. The variables are sent first, then the run request, then one continue request for each
// prompt.
AKccErrorInfo KccClient::Run(const AKccObjectInfo& object, AKccResultFile& result, AKccVariablePool* pool,
                             uint32_t fetchLimit, int32_t option, int32_t type) {
    const bool procedure = type == kObjectProc;
    const char* noAccess = procedure ? "Cannot continue without access to KLD." : "No access to KLD.";
    if (!connection_) throw AKccException(noAccess);
    LockGuard lock;
    lock.held = LockHost();
    if (!lock.held) throw AKccException(noAccess);
    try {
        if (!CheckHostConnection(2)) throw AKccException("Unexpected lost connection.");
        if (object.name.find_first_not_of(' ') == std::string::npos)
            throw AKccException("Name cannot be blank to run a saved object.");
        if (object.type != type)
            throw AKccException(procedure ? "Object type is not proc." : "Object type is not query.");
        // The values must be at the host before the run request that may use them.
        AKccPutVariablesRequest put(connection_, pool);
        put.Execute();
        if (!put.Succeeded()) throw put.MakeException();
        AKccRunRequest run(connection_, option, object, result, database_);
        run.Execute();
        AKccErrorInfo status = run.Status();
        if (status.PromptFlag() != 1) {
            // Status 24, the fetch limit being exceeded, is handed back as a status for the caller
            // to judge; other failures raise.
            if (!run.Succeeded() && status.StatusCode() != 24) throw run.MakeException();
            return status;
        }
        // The host asks for variables; each answer may bring another prompt.
        std::unique_ptr<AKccResultFile> prompt;
        AKccResultFile* current = &run.PromptRows();
        // At most kMaxPrompts prompts are answered: rounds 0 to 63 each send one answer, and a
        // prompt still open at round 64 raises. This stops a host that keeps asking from holding
        // the host lock for good.
        for (int round = 0; status.PromptFlag() == 1; ++round) {
            if (round == kMaxPrompts) throw AKccException("The host asked for variables too often.");
            AKccResultFile answers;
            // When the answers cannot be built, the loop ends and the caller gets a status whose
            // prompt flag is still 1.
            if (!AnswerPrompts(*current, answers, pool)) break;
            auto next = std::make_unique<AKccResultFile>();
            AKccContinueRequest more(connection_, answers, *next, result, fetchLimit, database_, false);
            more.Execute();
            status = more.Status();
            if (status.PromptFlag() == 1) {
                // The first prompt's rows belong to `run`, later ones to `prompt`. The move keeps
                // the new file alive past this round and frees the one just answered, so `current`
                // must be set again at once.
                prompt = std::move(next);
                current = prompt.get();
                continue;
            }
            if (!more.Succeeded() && status.StatusCode() != 24) throw more.MakeException();
        }
        return status;
    } catch (const AKccException&) {
        throw;
    } catch (...) {
        throw AKccException("Unexpected error caught in KccClient.");
    }
}

// The id the host gave at Connect; later checks store theirs in reportedAuthId_ and do not change
// this one.
std::string KccClient::CurrentAuthorisationId() const {
    if (!connected_) throw AKccException("You must connect first before asking for the current authID.");
    return currentAuthId_;
}

int32_t ListServers(std::vector<AKccServerInfo>& servers) {
    AKccDssBlock dss;
    uint32_t handle = dss.Handle();
    std::vector<char> entries(kKldServerEntrySize, '\0');
    uint32_t placed = 0, available = 0;
    // The first call has room for one entry and mainly learns how many there are. With one server
    // its answer is already complete.
    DasQueryServerNameSet(&handle, &placed, &available, entries.data(), kKldServerEntrySize);
    if (placed == 0) {
        Trace("No Servers to list!");
        return 22;
    }
    if (available > 1) {
        // With 3 servers available, the buffer grows to 3 entry sizes and the query is repeated to
        // fill it.
        entries.assign(static_cast<size_t>(available) * kKldServerEntrySize, '\0');
        const int32_t rc = DasQueryServerNameSet(&handle, &placed, &available, entries.data(),
                                                 static_cast<uint32_t>(entries.size()));
        // A nonzero code is only traced; whether entries were placed decides between going on and
        // failing.
        if (rc != 0) Trace("RC from DasQuerySserverNameSet = " + std::to_string(rc));
        if (placed == 0) {
            Trace("Error, couldn't get a list of servers from KLDPROF.INI.");
            return kKccApiFailed;
        }
    }
    for (uint32_t i = 0; i < placed; ++i) {
        // The entry is copied to the front of a zeroed details block, so kServerDetailsSize must
        // not be smaller than the entry size.
        std::vector<char> details(kServerDetailsSize, '\0');
        std::memcpy(details.data(), entries.data() + i * kKldServerEntrySize, kKldServerEntrySize);
        servers.push_back(AKccServerInfo::FromDetails(details.data()));
    }
    return 0;
}

// Expects the header at index 0, the table record at 1, nine column records at 2 to 10 and rows
// from 11 on. Format checks come before the first row, so a result of 18 leaves the list as it
// was.
int32_t ReadObjectList(const AKccResultFile& file, std::vector<AKccObjectInfo>& list) {
    if (!file.Valid()) return kKccNoTransaction;
    const auto elements = file.Elements();
    if (elements.empty() || !IsIxfHeader(elements[0])) {
        Trace("Header Record not valid.");
        return kKccNoTransaction;
    }
    if (elements.size() > 1 && !IsIxfTable(elements[1])) {
        Trace("Table Record not valid.");
        return kKccNoTransaction;
    }
    // Ten elements or fewer cannot hold all nine columns; that counts as an empty list, not an
    // error.
    if (elements.size() <= 10) return 0;
    std::vector<AKccIxfColumn> columns;
    for (size_t i = 2; i < 11; ++i) {
        columns.emplace_back(elements[i]);
        if (!columns.back().valid) {
            Trace("Column Definition not valid.");
            return kKccNoTransaction;
        }
    }
    for (size_t i = 11; i < elements.size(); ++i) {
        if (!IsIxfData(elements[i])) continue;
        std::vector<std::string> cells;
        for (const auto& c : columns) {
            // A nullable column has one more character in the row: a cellWidth of 18 makes a field
            // of 19.
            const size_t width = static_cast<size_t>(c.cellWidth) + (c.nullable ? 1 : 0);
            // Column positions leave out the five characters that open a data record, so position
            // 1 is read at 6. Trimming lets blank-filled cells match the plain words below.
            cells.push_back(TrimRight(DecodeIxfCell(c, IxfField(elements[i], static_cast<size_t>(c.position) + 5, width))));
        }
        AKccObjectInfo info;
        info.owner = cells[0];
        info.name = cells[1];
        // The match is exact and in capitals; a word not listed gives 0, and the entry is still
        // added.
        info.type = cells[2] == "PROC" ? 2 : cells[2] == "QUERY" ? 1 : cells[2] == "FORM" ? 4 : 0;
        info.subtype = cells[3] == "SQL" ? 3 : cells[3] == "QBE" ? 2 : cells[3] == "PROMPTED" ? 1 : 0;
        info.flag = cells[4] == "N" ? 0 : 1;
        for (size_t k = 0; k < 3; ++k) {
            const std::string& stamp = cells[5 + k];
            // A blank or very short stamp is normal and leaves the default value without a trace.
            if (stamp.size() < 4 || stamp.compare(0, 4, "    ") == 0) continue;
            try {
                info.stamps[k] = LqkldTimeStamp(stamp);
            } catch (const AKccException&) {
                // A stamp that cannot be parsed costs only that stamp; the object stays in the
                // list.
                Trace("Time stamp not valid: " + stamp);
            }
        }
        info.remarks = cells[8];
        list.push_back(info);
    }
    return 0;
}

// Expects one column record, so rows start at index 3. The file is checked before `result` is
// opened, so a false return leaves `result` untouched.
bool ExtractQueryText(const AKccResultFile& rows, AKccResultFile& result) {
    if (!rows.Valid()) return false;
    const auto elements = rows.Elements();
    if (elements.empty() || !IsIxfHeader(elements[0])) {
        Trace("Header Record not valid.");
        return false;
    }
    if (elements.size() >= 2 && !IsIxfTable(elements[1])) {
        Trace("Table Record not valid.");
        return false;
    }
    if (elements.size() > 2 && !AKccIxfColumn(elements[2]).valid) {
        Trace("Column Definition is not valid.");
        return false;
    }
    result.OpenForWriting();
    for (size_t i = 3; i < elements.size(); ++i) {
        const std::string& row = elements[i];
        if (row.compare(0, 5, "D    ") != 0) continue;
        // The cell starts after the five-character prefix. Its first character is the null
        // indicator and the text follows: "D     SELECT 1  " gives "SELECT 1".
        const std::string cell = row.size() > 5 ? row.substr(5) : "";
        // A null cell still yields a line, a single blank, so the lines after it keep their
        // places.
        if (cell == "-") {
            result.Append(" ");
            continue;
        }
        // Text cells arrive blank-filled to the column's width.
        const std::string text = TrimRight(row.size() > 6 ? row.substr(6) : "");
        result.Append(text.empty() ? " " : text);
    }
    // Without data rows the result is not marked complete, yet the function returns true.
    if (result.Count() > 0) result.MarkComplete();
    return true;
}

}  // namespace lqkld
