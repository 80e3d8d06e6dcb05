// Long statements run on a worker thread while the engine's thread asks the
// host every 500 ms whether the user wants to cancel.
#include <chrono>
#include <condition_variable>
#include <system_error>
#include <thread>

#include "odbc_driver.h"

namespace lqodbc {

enum ExecutionState : int32_t { kIdle = 0, kRunning = 1, kFinished = 2, kCancelled = 3 };

// Owned by the caller (and by the slot while a cancelled statement lingers),
// never by the worker: the last owner joins the worker before the block goes,
// so no worker thread is still running the plug-in's code when the engine
// unloads it.
struct WorkerBlock {
    ~WorkerBlock() {
        if (thread.joinable()) thread.join();
    }

    SQLHSTMT statement = SQL_NULL_HSTMT;
    SQLHDBC connection = SQL_NULL_HDBC;
    SQLHENV environment = SQL_NULL_HENV;
    OdbcStatementSlot* slot = nullptr;
    bool hasText = false;
    std::string text;
    int result = 0;
    bool ended = false;  // the worker has left the ODBC call
    std::mutex lock;
    std::condition_variable changed;
    std::thread thread;
};

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(500);

int Execute(SQLHENV env, SQLHDBC dbc, SQLHSTMT st, bool hasText, const std::string& text) {
    const SQLRETURN r = hasText ? SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS)
                                : SQLExecute(st);
    if (r != SQL_ERROR) return r;
    const int status = ReportOdbcError(env, dbc, st);
    return status ? status : (hasText ? kErrExecDirect : kErrExecute);
}

void StatementWorker(WorkerBlock* block) {
    const int result = Execute(block->environment, block->connection, block->statement, block->hasText, block->text);
    std::lock_guard<std::mutex> lock(block->lock);
    block->ended = true;
    // The slot outlives the block: a logout waits for lingering workers.
    if (block->slot->executionState.load() != kIdle) {
        block->slot->executionState.store(kFinished);
        block->result = result;
    }
    block->changed.notify_all();
}

// Repeats SQLCancel until it is accepted, the statement has ended or the
// driver says there was nothing to cancel.
void CancelStatement(const WorkerBlock& b) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        const SQLRETURN r = SQLCancel(b.statement);
        if (r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO) return;
        if (b.slot->executionState.load() != kRunning) return;
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR message[512];
        SQLSMALLINT length = 0;
        if (SQLError(b.environment, b.connection, b.statement, state, &native, message, sizeof message, &length) ==
                SQL_SUCCESS &&
            (EqualNoCase(reinterpret_cast<char*>(state), "S1008") || EqualNoCase(reinterpret_cast<char*>(state), "HY008")))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

}  // namespace

bool AskCancel() {
    const HostCallbackTable* host = Driver().host;
    return host && host->progressStep && host->progressStep() != 0;
}

int RunStatement(OdbcStatementSlot* slot, SQLHDBC connection, const char* text) {
    DriverState& d = Driver();
    std::shared_ptr<WorkerBlock> block;
    try {
        block = std::make_shared<WorkerBlock>();
    } catch (const std::bad_alloc&) {
        return kErrNoMemory;
    }
    block->statement = slot->statement;
    block->connection = connection;
    block->environment = d.environment;
    block->slot = slot;
    block->hasText = text != nullptr;
    if (text) block->text = text;
    slot->executionState.store(kRunning);
    try {
        block->thread = std::thread(StatementWorker, block.get());
    } catch (const std::system_error&) {
        slot->executionState.store(kIdle);
        const int r = Execute(d.environment, connection, slot->statement, block->hasText, block->text);
        return r < 0 ? r : kOk;
    }
    std::unique_lock<std::mutex> lock(block->lock);
    while (slot->executionState.load() == kRunning) {
        lock.unlock();
        const bool cancel = AskCancel();
        lock.lock();
        if (cancel) break;
        block->changed.wait_for(lock, kPollInterval, [&] { return slot->executionState.load() != kRunning; });
    }
    if (slot->executionState.load() != kRunning) {
        const int result = block->result;
        slot->executionState.store(kIdle);
        return result;
    }
    lock.unlock();
    CancelStatement(*block);
    lock.lock();
    if (slot->executionState.load() == kRunning) slot->executionState.store(kCancelled);
    for (int i = 0; i < Driver().cancelWaits && slot->executionState.load() == kCancelled; ++i) {
        block->changed.wait_for(lock, kPollInterval, [&] { return slot->executionState.load() != kCancelled; });
        if (slot->executionState.load() != kCancelled) break;
        // A cancel that came before the worker started the statement found
        // nothing to stop: it is sent again while the statement runs.
        lock.unlock();
        SQLCancel(block->statement);
        lock.lock();
    }
    if (!block->ended) {
        // The statement still runs: the slot stays busy until its worker ends.
        slot->lingering = block;
        return kErrCancelled;
    }
    slot->executionState.store(kIdle);
    lock.unlock();
    ReleaseStatementSlot(slot);
    return kErrCancelled;
}

bool LingeringEnded(OdbcStatementSlot* slot) {
    if (!slot->lingering) return true;
    std::lock_guard<std::mutex> lock(slot->lingering->lock);
    return slot->lingering->ended;
}

void WaitForLingeringWorkers(OdbcConnectionBlock* block) {
    if (!block) return;
    for (auto& slot : block->slots) {
        std::shared_ptr<WorkerBlock> w = slot->lingering;
        if (!w) continue;
        std::unique_lock<std::mutex> lock(w->lock);
        while (!w->ended) {
            lock.unlock();
            SQLCancel(w->statement);
            lock.lock();
            w->changed.wait_for(lock, kPollInterval, [&] { return w->ended; });
        }
        lock.unlock();
        slot->lingering.reset();
        slot->executionState.store(kIdle);
    }
}

}  // namespace lqodbc
