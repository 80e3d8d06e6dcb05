/*
 * Carries host operations over an AKccCommLink as fixed-layout records and turns the replies into
 * rows, status blocks and a current location. Header builds the common part of a record, the
 * fields follow from offset 55, and the request goes out between Begin and End. Replies with rows
 * pass through ReadReplies into result files; requests that expect only messages use ReadMessages.
 * Both fill the single reply_ buffer, so a session works on one request at a time. location_
 * changes only when a reply marks its location as valid.
 */
#include "session.h"

#include <cstring>
#include <vector>

#include "ixf.h"
#include "kldapi.h"

namespace lqkld {
namespace {

// The session's diagnostic lines: a line longer than 500 characters goes
// to the trace in pieces of at most 450.
void SessionTrace(const std::string& line) {
    if (line.size() <= 500) {
        Trace(line);
        return;
    }
    // A line of 1000 characters goes out as 450, 450 and 100.
    for (size_t at = 0; at < line.size(); at += 450) Trace(line.substr(at, 450));
}

// One limit for all sessions of the process. Both read loops count a reply before fetching it, so
// a limit of N lets N replies be read and the next attempt throws.
uint64_t g_replyLimit = 50'000'000;

// Copies text into a blank record field; false (nothing copied) when it is
// longer than the field.
bool PutField(std::string& record, size_t offset, size_t width, const std::string& text) {
    // A refused text leaves the record as it was. replace swaps equal lengths, so the record never
    // grows and the rest of the field stays blank: STAFF in an 18-byte field keeps 13 blanks after
    // it.
    if (text.size() > width) return false;
    record.replace(offset, text.size(), text);
    return true;
}

// Works on its own copy of the filter. A % or _ already in it goes through unchanged, so STAFF_*
// becomes STAFF_%.
std::string Wildcards(std::string filter) {
    for (auto& c : filter) {
        if (c == '*') c = '%';
        else if (c == '?') c = '_';
    }
    return filter;
}

// nullptr marks a type that GET_LIST does not take, so ListObjects must test it before reading the
// letter. The set is wider than in GetObject, which takes only 1, 2 and 4.
const char* TypeLetter(int32_t type) {
    switch (type) {
    case 1: return "Q";
    case 2: return "P";
    case 4: return "F";
    case 7: return "M";
    case 48: return "T";
    default: return nullptr;
    }
}

AKccErrorInfo ReplyStatus(const char* reply, uint32_t length) {
    std::string text(reply, length);
    // Padding a short reply with blanks keeps substr from throwing on an offset past the end and
    // gives AKccErrorInfo a full-width block.
    text.resize(std::max<size_t>(text.size(), 55 + kErrorInfoSize), ' ');
    return AKccErrorInfo(text.substr(55, kErrorInfoSize));
}

}  // namespace

void AKccSession::SetReplyLimit(uint64_t limit) { g_replyLimit = limit; }

// Returns a blank record of the given length with the shared header filled in: the 40-byte image,
// 'A' at 42 and the command from 43. That leaves 12 bytes for the command before the fields begin
// at 55; KLD_CONNECT takes 11. Callers pass at least 55, the length of a bare header.
std::string AKccSession::Header(const char* command, size_t length) const {
    std::string record(length, ' ');
    char image[40];
    std::memset(image, ' ', sizeof image);
    BuildRequestHeaderImage(image);
    record.replace(0, 40, image, 40);
    record[42] = 'A';
    record.replace(43, std::strlen(command), command);
    return record;
}

// Tries a start and, if the host program is already running, stops it and starts once more. That
// second attempt needs resultBlock, because the reason for the failure is read from it. link is
// not owned and must outlive the session, whose destructor still uses it.
AKccSession::AKccSession(AKccCommLink* link, const std::string& database, const std::string& startupRecord,
                         char* resultBlock)
    : link_(link), reply_(new char[kReplyBufferSize]) {
    AKccErrorInfo status;
    try {
        // 243 is the 55-byte header plus the 188-byte startup record. A longer startupRecord is
        // cut at 188; a shorter one shortens the request too, because replace does not pad.
        std::string record = Header("KLD_START", 243);
        record.replace(55, kStartupRecordSize, startupRecord, 0, kStartupRecordSize);
        started_ = StartOnce(record, resultBlock, status) == 0 ? 1 : 0;
        if (!started_ && resultBlock) {
            const AKccApiError api = AKccApiError::FromRaw(resultBlock + kResultBlockApiOffset);
            if (api.returnCode == kKldHostProgram && api.codeDetail == kKldDetailAlreadyRunning) {
                SessionTrace("KLD is already started.  Reset by exiting and starting again.");
                std::memset(resultBlock, 0, kResultBlockSize);
                if (Exit(resultBlock) == 0) {
                    std::memset(resultBlock, 0, kResultBlockSize);
                    SessionTrace("OK, exit worked.  Now try restarting.");
                    if (Restart(database, startupRecord, resultBlock, status) == 0) started_ = 1;
                }
            }
        }
    } catch (const AKccException&) {
        throw;
    } catch (...) {
        throw AKccException("Cannot start KLD.");
    }
    if (resultBlock) status.CopyTo(resultBlock + kResultBlockInfoOffset);
    // A valid location is not enough: a nonzero status code from the host also makes the
    // constructor throw. The exception carries that status and, when there is a block, the API
    // error found in it.
    if (!started_ || status.StatusCode() != 0) {
        started_ = 0;
        throw AKccException("KLD was not started.", status, resultBlock ? AKccApiError::FromRaw(resultBlock + kResultBlockApiOffset) : AKccApiError());
    }
}

// Makes one start attempt with the complete request in record. The startCommand_ text goes first
// as a piece of its own; throughout this class the last argument of Put is 0 while more follows
// and 1 on the final piece. A reply without a valid location gives kKccHostError, with status
// already filled in for the caller.
int32_t AKccSession::StartOnce(const std::string& record, char* resultBlock, AKccErrorInfo& status) {
    status = AKccErrorInfo();
    if (link_->Begin() != 0) return 0;
    int32_t rc = link_->Put(startCommand_.data(), static_cast<uint32_t>(startCommand_.size()), 0, 0);
    if (rc == 0) rc = link_->Put(record.data(), static_cast<uint32_t>(record.size()), 201, 1);
    if (rc != 0) {
        link_->RecordFailure(rc, resultBlock);
        link_->End();
        return kKccApiFailed;
    }
    uint32_t length = 0;
    if (link_->GetReply(reply_.get(), kReplyBufferSize, length) != 0) {
        SessionTrace("Error getting Start result DVR.");
        link_->End();
        return kKccApiFailed;
    }
    status = ReplyStatus(reply_.get(), length);
    SessionTrace(status.MessageId() + ": " + status.MessageText());
    link_->End();
    if (!status.LocationValid()) {
        SessionTrace("Error, location name is not valid after start call.");
        return kKccHostError;
    }
    location_ = status.Location();
    return 0;
}

// Asks the host program to stop with a bare 55-byte header. A failed Begin is tried once more
// after End, and a second failure gives up quietly. An exception leaving a destructor would end
// the process, so failures are caught and traced.
AKccSession::~AKccSession() {
    if (!link_) return;
    try {
        if (link_->Begin() != 0) {
            link_->End();
            if (link_->Begin() != 0) return;
        }
        SessionTrace("Sending request to stop KLD.");
        const std::string record = Header("KLD_EXIT", 55);
        if (link_->Put(startCommand_.data(), static_cast<uint32_t>(startCommand_.size()), 0, 0) != 0 ||
            link_->Put(record.data(), static_cast<uint32_t>(record.size()), 202, 1) != 0) {
            SessionTrace("Error exiting KLD.");
        } else {
            std::vector<char> small(kExitReplyBufferSize);
            uint32_t length = 0;
            if (link_->GetReply(small.data(), kExitReplyBufferSize, length) == 0) {
                const AKccErrorInfo info = ReplyStatus(small.data(), length);
                SessionTrace(info.MessageId() + ": " + info.MessageText());
            }
        }
        link_->End();
    } catch (...) {
        SessionTrace("Error exiting KLD.");
    }
}

// Unlike StartOnce, sends the start record alone, under code 6425 and without startCommand_, and
// copies the host status into resultBlock itself. A failed restart leaves location_ at its former
// value. started_ is not touched; the constructor sets it after a return of 0.
int32_t AKccSession::Restart(const std::string& database, const std::string& startupRecord, char* resultBlock,
                             AKccErrorInfo& status) {
    (void)database;
    if (link_->Begin() != 0) return kKccNoTransaction;
    std::string record = Header("KLD_START", 243);
    record.replace(55, kStartupRecordSize, startupRecord, 0, kStartupRecordSize);
    if (const int32_t rc = link_->Put(record.data(), static_cast<uint32_t>(record.size()), 6425, 1); rc != 0) {
        link_->RecordFailure(rc, resultBlock);
        SessionTrace("Error in DSS during ISSUE KLD START COMMAND.");
        link_->End();
        return kKccApiFailed;
    }
    uint32_t length = 0;
    if (link_->GetReply(reply_.get(), kReplyBufferSize, length) != 0) {
        SessionTrace("Error getting Start result DVR.");
        link_->End();
        return kKccApiFailed;
    }
    status = ReplyStatus(reply_.get(), length);
    if (resultBlock) status.CopyTo(resultBlock + kResultBlockInfoOffset);
    SessionTrace(status.MessageId() + ": " + status.MessageText());
    link_->End();
    if (!status.LocationValid()) {
        SessionTrace("Error, location name is not valid after start call.");
        return kKccHostError;
    }
    location_ = status.Location();
    return 0;
}

// Stops the host program while the session object lives on, as the constructor needs before a
// restart. It sends only the code 6430, without a record. Once the answers are read it returns 0
// whatever the host said; the message is in resultBlock if one was given.
int32_t AKccSession::Exit(char* resultBlock) {
    SessionTrace("Sending Exit request to the host.");
    if (link_->Begin() != 0) {
        link_->End();
        if (link_->Begin() != 0) {
            SessionTrace("Cannot begin a transaction to issue the Exit command.");
            return kKccApiFailed;
        }
    }
    if (const int32_t rc = link_->Send(6430); rc != 0) {
        link_->RecordFailure(rc, resultBlock);
        SessionTrace("Could not send exit request to KLD.");
        return kKccApiFailed;
    }
    return EndWithMessages(resultBlock, "An unexpected error occurred during Cancel processing.");
}

void AKccSession::ApplyLocation(const AKccErrorInfo& info) {
    if (info.LocationValid()) {
        location_ = info.Location();
        SessionTrace("Current Location: " + location_);
    } else {
        SessionTrace("Error, Host flag indicates database location is not valid.");
    }
}

// Returns 1 or 0, not an error code. Being at the location already costs no request. Otherwise
// success is judged by location_, which ApplyLocation updates while ReadMessages runs.
int AKccSession::ConnectToLocation(const std::string& location, char* resultBlock) {
    if (location == location_) return 1;
    if (location.empty()) {
        SessionTrace("Error, cannot connect to a null location.");
        return 0;
    }
    // The location takes 55 to 72 and a zero byte closes the record at 73. More than 18 characters
    // are refused before anything is sent.
    std::string record = Header("KLD_CONNECT", 74);
    if (!PutField(record, 55, 18, location)) return 0;
    record[73] = '\0';
    SessionTrace(record);
    if (link_->Begin() != 0) return 0;
    if (link_->Put(record.data(), static_cast<uint32_t>(record.size()), 6435, 1) != 0) {
        SessionTrace("Error sending connect request to the host.");
        link_->End();
        return 0;
    }
    ReadMessages(resultBlock);
    link_->End();
    return location_ == location ? 1 : 0;
}

// Here 1 means that the request went out and the replies were read. An error reported by the host
// shows in resultBlock, not in the return value.
int AKccSession::ListObjects(char* resultBlock, const std::string& owner, const std::string& name, int32_t type,
                             const std::string& location, AKccResultFile& result) {
    SessionTrace("Owner: " + owner);
    SessionTrace("Name: " + name);
    SessionTrace("Type: " + std::to_string(type));
    SessionTrace("Location: " + location);
    const char* letter = TypeLetter(type);
    if (!letter) {
        SessionTrace("Error, invalid object type filter (" + std::to_string(type) + ").");
        return 0;
    }
    std::string record = Header("GET_LIST", 99);
    record[55] = letter[0];
    // Owner takes 56 to 63, name 64 to 81 and location 82 to 97, with a zero byte at 98. A text
    // too long for its field stops the call before a transaction is open, so no End is needed.
    if (!PutField(record, 56, 8, Wildcards(owner)) || !PutField(record, 64, 18, Wildcards(name)) ||
        !PutField(record, 82, 16, location))
        return 0;
    record[98] = '\0';
    SessionTrace("List Objects:" + record);
    if (link_->Begin() != 0) {
        SessionTrace("Error in DSS during LIST objects.");
        return 0;
    }
    if (const int32_t rc = link_->Put(record.data(), 99, 6255, 1); rc != 0) {
        link_->RecordFailure(rc, resultBlock);
        SessionTrace("Error in DSS during LIST objects.");
        link_->End();
        return 0;
    }
    // ReadReplies opens its second file when the host prompts, so one must be passed; rows that
    // land there are dropped.
    AKccResultFile scratch;
    ReadReplies(&result, &scratch, 0, resultBlock);
    link_->End();
    return 1;
}

// Rows go to result, and those after a prompt to promptRows; RunObject takes these two in the
// opposite order. 0 means the replies were read, while a host error shows in resultBlock.
int32_t AKccSession::GetObject(const std::string& owner, const std::string& name, int32_t type, int flag,
                               AKccResultFile& promptRows, AKccResultFile& result, char* resultBlock) {
    if (owner.size() > 8) {
        SessionTrace("Error, owner filter too long (" + owner + ").");
        return kKccInvalidArgument;
    }
    if (name.size() > 18) {
        SessionTrace("Error, name filter too long (" + name + ").");
        return kKccInvalidArgument;
    }
    const char* command = type == 1 ? "GET_QUERY" : type == 2 ? "GET_PROC" : type == 4 ? "GET_FORM" : nullptr;
    if (!command) {
        SessionTrace("Error, invalid object type (" + std::to_string(type) + ").");
        return kKccInvalidArgument;
    }
    // Only a query has the flag byte at 81, so its closing zero byte moves from 81 to 82. The
    // PutField results need no test because both lengths were checked above.
    const size_t length = type == 1 ? 83 : 82;
    std::string record = Header(command, length);
    PutField(record, 55, 8, owner);
    PutField(record, 63, 18, name);
    if (type == 1) record[81] = flag ? 'Y' : 'N';
    record[length - 1] = '\0';
    if (link_->Begin() != 0) {
        SessionTrace("Error in DSS during Get KldObject.");
        return kKccApiFailed;
    }
    const int32_t code = type == 1 ? 6005 : type == 2 ? 6010 : 6015;
    if (const int32_t rc = link_->Put(record.data(), static_cast<uint32_t>(length), code, 1); rc != 0) {
        link_->RecordFailure(rc, resultBlock);
        SessionTrace("Error in DSS during GetKld Object.");
        link_->End();
        return kKccApiFailed;
    }
    ReadReplies(&result, &promptRows, 0, resultBlock);
    link_->End();
    return 0;
}

// Leaves the command blank; the two kinds differ in code and layout. Owner and name start at 81
// and 89 for a query, at 55 and 63 for a procedure.
int32_t AKccSession::RunObject(const std::string& owner, const std::string& name, int32_t type,
                               AKccResultFile& result, AKccResultFile& promptRows, char* resultBlock) {
    if (type != 1 && type != 2) return kKccInvalidArgument;
    const size_t length = type == 1 ? 124 : 98;
    std::string record = Header("", length);
    const size_t ownerAt = type == 1 ? 81 : 55, nameAt = type == 1 ? 89 : 63;
    if (!PutField(record, ownerAt, 8, owner) || !PutField(record, nameAt, 18, name)) return kKccInvalidArgument;
    if (link_->Begin() != 0) {
        SessionTrace("Error in DSS during Get KldObject.");
        return kKccApiFailed;
    }
    if (const int32_t rc = link_->Put(record.data(), static_cast<uint32_t>(length), type == 1 ? 6120 : 6115, 1);
        rc != 0) {
        link_->RecordFailure(rc, resultBlock);
        SessionTrace("Error in DSS during RUN KLD Object.");
        link_->End();
        return kKccApiFailed;
    }
    ReadReplies(&result, &promptRows, 0, resultBlock);
    link_->End();
    return 0;
}

// Sends a header record, one piece per row and an empty closing piece, stopping at the first
// failure. A file that is not valid returns 0 with nothing sent.
int32_t AKccSession::SendObject(char* resultBlock, const AKccResultFile& rows) {
    if (!rows.Valid()) return 0;
    // The header goes as a blank-filled 170-byte record.
    std::string header = Header("", 170);
    header[55] = '\0';
    SessionTrace("Put: " + header.substr(0, 56));
    if (link_->Begin() != 0) return kKccApiFailed;
    // Ends the transaction on the error paths. If End fails as well, the caller gets kKccApiFailed
    // instead of rc.
    const auto fail = [&](int32_t rc) {
        if (link_->End() != 0) {
            SessionTrace("saveObject: (KSES) Error in closing DSS connection.");
            return static_cast<int32_t>(kKccApiFailed);
        }
        return rc;
    };
    int32_t rc = link_->PutWithReply(header.data(), static_cast<uint32_t>(header.size()), 6070, 0, resultBlock);
    if (rc != 0) return fail(rc);
    for (const auto& row : rows.Elements()) {
        rc = link_->PutWithReply(row.data(), static_cast<uint32_t>(row.size()), 6070, 0, resultBlock);
        if (rc != 0) return fail(rc);
    }
    rc = link_->PutWithReply("", 0, 6070, 1, resultBlock);
    if (link_->End() != 0) {
        SessionTrace("saveObject: (KSES) Error in closing DSS connection.");
        return kKccApiFailed;
    }
    return rc;
}

// Sends the answers, then reads what follows. A valid file without rows still sends the empty
// closing piece, while an invalid one sends nothing and the call only reads. A fetchLimit of 0
// means no limit.
int32_t AKccSession::Continue(uint32_t fetchLimit, const AKccResultFile& answers, AKccResultFile& promptRows,
                              AKccResultFile& result, char* resultBlock) {
    if (link_->Begin() != 0) return kKccApiFailed;
    int32_t rc = 0;
    if (answers.Valid()) {
        for (const auto& row : answers.Elements()) {
            rc = link_->PutWithoutReply(row.data(), static_cast<uint32_t>(row.size()), 6405, 0, resultBlock);
            if (rc != 0) {
                link_->End();
                return rc;
            }
        }
        rc = link_->PutWithoutReply("", 0, 6405, 1, resultBlock);
        if (rc != 0) {
            link_->End();
            return rc;
        }
    }
    ReadReplies(&result, &promptRows, fetchLimit, resultBlock);
    link_->End();
    return rc;
}

int32_t AKccSession::Cancel(char* resultBlock) {
    SessionTrace("Sending Cancel request to the host.");
    if (link_->Begin() != 0) {
        SessionTrace("Error in DSS during Get KldObject.");
        return kKccApiFailed;
    }
    if (const int32_t rc = link_->Send(6410); rc != 0) {
        link_->RecordFailure(rc, resultBlock);
        SessionTrace("Error while Cancelling KLD DVR Transfer.");
        link_->End();
        return kKccApiFailed;
    }
    return EndWithMessages(resultBlock, "An unexpected error occurred during Cancel processing.");
}

int32_t AKccSession::GetStatus(char* resultBlock, int checkFlag) {
    std::string record = Header("GET_STATUS", 56);
    // Byte 17 lies inside the 40-byte image, so it has to be set after Header has written that
    // image.
    if (checkFlag == 2) record[17] = '3';
    record[55] = '\0';
    SessionTrace(record);
    if (link_->Begin() != 0) {
        SessionTrace("Error in DSS during Get KldObject.");
        return kKccApiFailed;
    }
    if (const int32_t rc = link_->Put(record.data(), 56, 6420, 1); rc != 0) {
        link_->RecordFailure(rc, resultBlock);
        SessionTrace("Error while Getting KLD Status.");
        link_->End();
        return kKccApiFailed;
    }
    return EndWithMessages(resultBlock, "An unexpected error occurred during GetStatus processing.");
}

// Reads until a final answer, a nonzero link result or the fetch limit. Rows go to primary until
// the host prompts and to secondary after that. A nonzero result is what stops the loop, so
// kKccHostError comes back after any answer that is not a prompt; the outcome itself is in
// resultBlock.
int32_t AKccSession::ReadReplies(AKccResultFile* primary, AKccResultFile* secondary, uint32_t fetchLimit,
                                 char* resultBlock) {
    try {
        primary->OpenForWriting();
        bool prompting = false;
        uint32_t dataRows = 0;
        int32_t result = 0;
        uint64_t replies = 0;
        while (result == 0) {
            if (++replies > g_replyLimit) throw AKccException("The host sent more replies than the client accepts.");
            uint32_t length = 0;
            result = link_->GetReply(reply_.get(), kReplyBufferSize, length);
            if (result != 0) break;
            const std::string text(reply_.get(), length);
            AKccHostAnswer answer;
            // Only a header record can be an answer; data rows are not copied for it.
            if (text.compare(0, 4, "HIXF") == 0) answer.Assign(text);
            if (answer.Valid()) {
                SessionTrace(text);
                result = kKccHostError;
                if (!resultBlock) {
                    SessionTrace("There is no place to put the message from KLD!");
                } else {
                    answer.StoreInto(resultBlock);
                }
                // A prompt does not end the reading: result returns to 0 so that the prompt's rows
                // follow, and fetchLimit 0 switches the row limit off for them.
                if (answer.IsPrompt()) {
                    if (prompting) throw AKccException("The host prompted twice in one answer.");
                    result = 0;
                    prompting = true;
                    fetchLimit = 0;
                    secondary->OpenForWriting();
                    continue;
                }
                const AKccErrorInfo info = answer.ErrorInfo();
                ApplyLocation(info);
                SessionTrace(info.MessageId() + ": " + info.MessageText());
                break;
            }
            if (TraceEnabled()) SessionTrace(std::to_string(result) + " " + text);
            if (prompting) {
                if (length > 0) secondary->Append(text);
                // The record starting with E closes the prompt's rows, and the nonzero result ends
                // the loop without waiting for another answer.
                if (!text.empty() && text[0] == 'E') result = kKccHostError;
            } else if (length > 0) {
                primary->Append(text);
            }
            // The row is already stored when it is counted, so a limit of 3 keeps three D rows and
            // cancels on the third. With a limit of 0 nothing matches, as dataRows is at least 1
            // here; the last condition covers the counter wrapping to 0.
            if (!text.empty() && text[0] == 'D' && ++dataRows == fetchLimit && fetchLimit != 0) {
                uint32_t cancelLength = 0;
                if (link_->CancelTransfer(reply_.get(), kReplyBufferSize, cancelLength) != 0) {
                    SessionTrace("Unable to CANCEL the DVR transfer beyond fetch limits");
                    result = kKccApiFailed;
                    break;
                }
                AKccHostAnswer cancelled;
                cancelled.Assign(std::string(reply_.get(), cancelLength));
                if (cancelled.Valid()) {
                    result = kKccHostError;
                    // Must come before ErrorInfo and StoreInto, so that the trace and resultBlock
                    // both show the limit as the reason.
                    cancelled.SetReturn(24, "Fetch Limit has been exceeded.");
                    const AKccErrorInfo info = cancelled.ErrorInfo();
                    ApplyLocation(info);
                    if (resultBlock) cancelled.StoreInto(resultBlock);
                    else SessionTrace("There is no place to put the KLD message!");
                    SessionTrace(info.MessageId() + ": " + info.MessageText());
                }
                break;
            }
        }
        // Reached after a host error or a cancelled transfer too, so the rows received until then
        // still count as a complete file. Empty files are not marked.
        if (primary->Count() > 0) primary->MarkComplete();
        if (secondary && secondary->Valid() && secondary->Count() > 0) secondary->MarkComplete();
        return result;
    } catch (const AKccException&) {
        // Callers such as GetObject have no handler and would skip their own End, so the
        // transaction is ended here.
        link_->End();
        SessionTrace("System Error caught and rethrown.");
        throw;
    }
}

// Reads the host's answers to the request just sent and ends the
// conversation; an answer that cannot be read ends it with no transaction.
int32_t AKccSession::EndWithMessages(char* resultBlock, const char* failureTrace) {
    try {
        // The returned code is dropped because even an ordinary final answer makes it nonzero.
        ReadMessages(resultBlock);
    } catch (const AKccException&) {
        link_->End();
        SessionTrace(failureTrace);
        return kKccNoTransaction;
    }
    link_->End();
    return 0;
}

// Counterpart of ReadReplies for requests without rows. It stops at the first answer that is not a
// prompt, or at an E record after a prompt; other replies are only traced. Ending the transaction
// is left to the caller.
int32_t AKccSession::ReadMessages(char* resultBlock) {
    int32_t result = 0;
    bool prompting = false;
    uint64_t replies = 0;
    while (result == 0) {
        if (++replies > g_replyLimit) throw AKccException("The host sent more replies than the client accepts.");
        uint32_t length = 0;
        result = link_->GetReply(reply_.get(), kReplyBufferSize, length);
        if (result != 0) break;
        const std::string text(reply_.get(), length);
        AKccHostAnswer answer;
        answer.Assign(text);
        SessionTrace(std::to_string(result) + " " + text);
        if (answer.Valid()) {
            if (resultBlock) answer.StoreInto(resultBlock);
            else SessionTrace("Cannot update pErrorInfo with zero address.");
            if (answer.IsPrompt()) {
                prompting = true;
                continue;
            }
            ApplyLocation(answer.ErrorInfo());
            result = kKccHostError;
        } else if (prompting && !text.empty() && text[0] == 'E') {
            result = kKccHostError;
        }
    }
    return result;
}

}  // namespace lqkld
