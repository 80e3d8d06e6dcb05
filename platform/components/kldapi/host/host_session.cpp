/*
 * Answers the client's requests as the host program would. Handle collects the values of a request
 * in inbox_, then either Process or the next block of a loaded script queues reply records in
 * pending_, and Deliver sends them out in limited portions. The client fetches the rest with empty
 * 6405 requests until the more flag is gone. Apart from the start, stop and status codes, Process
 * serves requests only once a start has set started_. A query that lacks variables is parked in
 * waitingRun_ until a 6405 with answers resumes it.
 */
#include "host_session.h"
#include "ixf_result.h"

#include <fstream>

namespace kld {
namespace {

// An answer stops at whichever of the two limits it reaches first, lines or bytes.
constexpr size_t kChunkLines = 64;
constexpr size_t kChunkBytes = 32000;
constexpr size_t kMaxObjectLine = 7289;  // the longest line of a form file
const char* const kAuthId = "KLDUSER";

// Reads a fixed-width field at a zero-based offset and strips trailing blanks and NULs, so "ABC"
// padded to 8 gives "ABC". A record too short for the field gives an empty string or what there is
// of it.
std::string Field(const std::string& record, size_t offset, size_t width) {
    std::string out = offset < record.size() ? record.substr(offset, width) : std::string();
    // The explicit length of 2 keeps the NUL in the set; as a plain literal it would end after the
    // blank.
    const auto end = out.find_last_not_of(std::string(" \0", 2));
    out.erase(end == std::string::npos ? 0 : end + 1);
    return out;
}

std::string LikePattern(const std::string& filter) { return filter.empty() ? "%" : filter; }

// The code is right-aligned in 9 columns, so -302 has five blanks before it. The four-digit length
// counts the cut text before padding, which lets a reader tell text from filler.
std::string SqlcaText(int sqlcode, const std::string& tokens, const std::string& sqlstate) {
    char code[16];
    std::snprintf(code, sizeof code, "%9d", sqlcode);
    const std::string cut = tokens.substr(0, 143);
    char length[8];
    std::snprintf(length, sizeof length, "%04zu", cut.size());
    return std::string(12, ' ') + code + length + FixedWidth(cut, 143) + FixedWidth(sqlstate, 5);
}

// Globals and answers: data records with the name at 7-24, the value's
// length at 26-30 and the value from 31.
void ReadVariableRows(const std::vector<std::string>& rows, Variables& into) {
    for (const auto& row : rows) {
        // The positions above count from 1 and the offsets here from 0. The minimum of 30 bytes
        // keeps both substr calls in range; a row of exactly 30 gives an empty value.
        if (row.empty() || row[0] != 'D' || row.size() < 30) continue;
        const std::string name = Field(row, 6, 18);
        const size_t length = std::strtoul(row.substr(25, 5).c_str(), nullptr, 10);
        // A length of "00003" takes three characters from offset 30. A later row replaces an
        // earlier value of the same name, which is how answers override globals.
        if (!name.empty()) into[name] = row.substr(30, length);
    }
}

}  // namespace

std::string PromptAnswer() { return HostIxfHeader(1) + "APROMPT"; }

// Builds the fixed-layout record that reports how a request ended. The order and widths of the
// pieces are the format, so a changed width shifts every field after it. The text appears once in
// its own field and again in the SQL part when sqlcode is not 0.
std::string ReturnAnswer(int status, const std::string& id, const std::string& text, const std::string& location,
                         int sqlcode, const std::string& sqlstate) {
    char statusText[8];
    std::snprintf(statusText, sizeof statusText, "%02d", status % 100);
    std::string record = statusText + FixedWidth(id, 8) + FixedWidth("", 8) + FixedWidth("", 5) + (location.empty() ? " " : "Y") +
                         FixedWidth(location, 18) + FixedWidth("", 11) + FixedWidth(kAuthId, 8) + FixedWidth("", 124) + FixedWidth(text, 128) +
                         FixedWidth("", 128) + SqlcaText(sqlcode, sqlcode ? text : "", sqlstate) + " ";
    return HostIxfHeader(1) + "AKLD_RETURN  " + record;
}

// Splits the script into blocks at lines of "%%"; PlayScript uses up one block for each request it
// handles.
bool Script::Load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the script " + path;
        return false;
    }
    blocks.emplace_back();
    std::string line;
    while (std::getline(in, line)) {
        // Fetched anew for every line, because emplace_back may move the blocks and leave an older
        // reference dangling.
        Block& block = blocks.back();
        if (line == "%%") {
            blocks.emplace_back();
        } else if (line.rfind("%%ERROR ", 0) == 0) {
            char text[256] = {};
            // "%%ERROR 9016 6009 Already running" gives result 9016, detail 6009 and the rest of
            // the line as text. The limit of 255 leaves room for the terminator in `text`.
            std::sscanf(line.c_str() + 8, "%d %d %255[^\n]", &block.result, &block.detail, text);
            block.errorText = text;
        } else if (line.rfind("%%ENDLESS ", 0) == 0) {
            block.endless = line.substr(10);
        } else if (line.rfind("%%LONG ", 0) == 0) {
            size_t count = 0;
            char c = 'x';
            // "%%LONG 300 A" makes one line of 300 times A; without a letter it is filled with x.
            std::sscanf(line.c_str() + 7, "%zu %c", &count, &c);
            block.lines.emplace_back(count, c);
        } else {
            block.lines.push_back(line);
        }
    }
    return true;
}

WireMessage HostSession::Deliver(bool more) {
    WireMessage answer;
    // Repeats the same value with the more flag for every fetch and leaves pending_ alone. Only a
    // 6410 cancel ends it.
    if (endless_) {
        answer.values.push_back(*endless_);
        answer.flags = kWireMore;
        return answer;
    }
    size_t bytes = 0;
    // The first value goes out whatever its size, or a record above 32000 bytes would block the
    // queue for good. After that both limits hold: with 20000 bytes taken, a record of 13000 waits
    // for the next answer.
    while (!pending_.empty() && answer.values.size() < kChunkLines &&
           (answer.values.empty() || bytes + pending_.front().size() <= kChunkBytes)) {
        bytes += pending_.front().size();
        answer.values.push_back(std::move(pending_.front()));
        pending_.pop_front();
    }
    if (more || !pending_.empty()) answer.flags = kWireMore;
    return answer;
}

// Reports an error in the message itself, with the text as the first value, where the client's
// DSSSend looks for it. Return, in contrast, queues an ordinary record that is read like any other
// reply.
WireMessage HostSession::Failure(int32_t result, int32_t detail, const std::string& text) {
    WireMessage answer;
    answer.result = result;
    answer.detail = detail;
    answer.values.push_back(text);
    return answer;
}

void HostSession::Return(int status, const std::string& id, const std::string& text, int sqlcode,
                         const std::string& sqlstate) {
    pending_.push_back(ReturnAnswer(status, id, text, location_, sqlcode, sqlstate));
}

WireMessage HostSession::Handle(const WireMessage& request) {
    // Handled before all else, so a cancel works in the middle of a send, a prompt or an endless
    // reply. The started state, the globals and the place in the script are kept.
    if (request.code == 6410) {
        pending_.clear();
        inbox_.clear();
        waitingRun_.reset();
        endless_.reset();
        Return(0, "KDQ00000", "The transfer was cancelled.");
        return Deliver();
    }
    // With nothing collected, an empty 6405 only asks for the next portion of pending_.
    if (request.code == 6405 && request.values.empty() && inbox_.empty()) return Deliver();
    const bool closing = request.values.empty() && !inbox_.empty();
    // The first request of a send fixes its code, so the pieces that follow are processed under
    // that code.
    if (inbox_.empty()) inboxCode_ = request.code;
    inbox_.insert(inbox_.end(), request.values.begin(), request.values.end());
    // Object sends and prompt answers are IXF files: they end with the end
    // record "E", an empty value, or a send without values.
    const bool needsEnd = inboxCode_ == 6070 || inboxCode_ == 6405;
    // Only the first character of the last value is tested. The result matters just for 6070 and
    // 6405; other codes are processed at once.
    const bool ended = closing || (!inbox_.empty() && (inbox_.back().empty() || inbox_.back()[0] == 'E'));
    // The more flag tells the client that the send is still open and further values are expected.
    if (needsEnd && !ended) return Deliver(true);
    std::vector<std::string> values;
    // Empties the inbox before processing, so the next request starts a fresh send.
    values.swap(inbox_);
    // A loaded script replaces Process completely. A failure is returned directly, and records
    // already in pending_ stay for a later fetch.
    if (auto failure = script_ ? PlayScript() : Process(inboxCode_, values)) return *failure;
    return Deliver();
}

std::optional<WireMessage> HostSession::PlayScript() {
    // Once the blocks are used up, a request queues nothing and its answer carries only what was
    // still pending.
    if (script_->next >= script_->blocks.size()) return std::nullopt;
    const Script::Block& block = script_->blocks[script_->next++];
    if (block.result != 0) return Failure(block.result, block.detail, block.errorText);
    pending_.insert(pending_.end(), block.lines.begin(), block.lines.end());
    if (block.endless) endless_ = block.endless;
    return std::nullopt;
}

// Code 201 refuses to start a running host, while 6425 starts it in either state. The globals
// survive a restart.
std::optional<WireMessage> HostSession::Start(const std::string& record, bool restart) {
    if (started_ && !restart)
        return Failure(9016, 6009, "The host program is already running.");
    started_ = true;
    location_ = Field(record, 55 + 71, 18);
    if (location_.empty()) location_ = "KLDLOCAL";
    Return(0, "KDQ10000", "KLD is started.");
    return std::nullopt;
}

std::optional<WireMessage> HostSession::Process(uint32_t code, const std::vector<std::string>& values) {
    std::string record;
    // The last value that begins with HIXF is taken as the request record. Without one `record`
    // stays empty, and every field read from it is blank.
    for (const auto& v : values)
        if (v.rfind("HIXF", 0) == 0) record = v;
    // These codes come before the started_ check because they must work while the host is stopped.
    switch (code) {
    case 201: return Start(record, false);
    case 6425: return Start(record, true);
    case 202:
    case 6430:
        started_ = false;
        Return(0, "KDQ10002", "KLD has ended.");
        return std::nullopt;
    case 6420:
        if (!started_) return Failure(9016, 6010, "The host program must be started again.");
        Return(0, "KDQ00000", "KLD is running.");
        return std::nullopt;
    default: break;
    }
    // Not a wire failure: the send succeeds and the client finds status 16 in the reply record.
    if (!started_) {
        Return(16, "KDQ10001", "KLD is not started.");
        return std::nullopt;
    }
    switch (code) {
    case 6435:
        location_ = Field(record, 55, 18);
        Return(0, "KDQ00000", "Connected to " + location_ + ".");
        break;
    case 6255: {
        const char letter = record.size() > 55 ? record[55] : ' ';
        const char* type = letter == 'Q' ? "QUERY" : letter == 'P' ? "PROC" : letter == 'F' ? "FORM" : "";
        ResultTable table;
        std::string error;
        // Blank owner or name fields become "%", so a request without filters lists every object
        // of the type.
        if (!catalogue_->List(type, LikePattern(Field(record, 56, 8)), LikePattern(Field(record, 64, 18)), table,
                              error)) {
            Return(8, "KDQ40000", error, -1, "58004");
            break;
        }
        const auto lines = EncodeResult(table, error);
        pending_.insert(pending_.end(), lines.begin(), lines.end());
        // Queued after the rows, so the client reads the list first and its outcome last.
        Return(error.empty() ? 0 : 8, "KDQ00000", error.empty() ? "List complete." : error);
        break;
    }
    case 6005:
    case 6010:
    case 6015: {
        const char* type = code == 6005 ? "QUERY" : code == 6010 ? "PROC" : "FORM";
        std::string body, error;
        const std::string owner = Field(record, 55, 8), name = Field(record, 63, 18);
        if (!catalogue_->Body(owner, name, type, body, error)) {
            Return(8, "KDQ20001", error.empty() ? "Object " + owner + "." + name + " was not found." : error);
            break;
        }
        // One fixed-width text cell per line of the object, as wide as its
        // longest line (a form's lines reach 7,289 characters).
        std::vector<std::string> bodyLines;
        size_t start = 0, widest = 1;
        // The <= gives an empty body one empty line, and a body that ends in a newline a last
        // empty one. "A\nB" is cut at starts 0 and 2, and the next start, 4, ends the loop.
        while (start <= body.size()) {
            const size_t end = std::min(body.find('\n', start), body.size());
            bodyLines.push_back(body.substr(start, std::min<size_t>(end - start, kMaxObjectLine)));
            // Measured after the cut to kMaxObjectLine. It starts at 1, so the column has a width
            // even when all lines are empty.
            widest = std::max(widest, bodyLines.back().size());
            start = end + 1;
        }
        ResultTable table{name, {{"TEXT", 452, static_cast<int>(widest), 0, 0}}, {}};
        for (const auto& line : bodyLines) table.rows.push_back({CellValue(line)});
        const auto lines = EncodeResult(table, error);
        pending_.insert(pending_.end(), lines.begin(), lines.end());
        Return(0, "KDQ00000", "Object sent.");
        break;
    }
    // The two run requests hold owner and name at different offsets: 81 and 89 for a query, 55 and
    // 63 for a procedure. Both then run the object's body as SQL.
    case 6120: RunObject(Field(record, 81, 8), Field(record, 89, 18), "QUERY"); break;
    case 6115: RunObject(Field(record, 55, 8), Field(record, 63, 18), "PROC"); break;
    case 6070:
        // A new set replaces the old one whole; names that are not sent again are gone.
        globals_.clear();
        ReadVariableRows(values, globals_);
        Return(0, "KDQ00000", "Global variables kept.");
        break;
    case 6405:
        if (!waitingRun_) {
            Return(8, "KDQ30001", "No run waits for variables.");
            break;
        }
        {
            // Answers hold for this run only; the globals stay as sent.
            Variables answers = globals_;
            ReadVariableRows(values, answers);
            // Copied and reset before the run, because RunSql sets waitingRun_ again if variables
            // are still missing. A reset afterwards would lose that second prompt.
            const std::string sql = *waitingRun_;
            waitingRun_.reset();
            RunSql(sql, answers);
        }
        break;
    default: Return(16, "KDQ30000", "Request code " + std::to_string(code) + " is not known.");
    }
    return std::nullopt;
}

void HostSession::RunObject(const std::string& owner, const std::string& name, const char* type) {
    std::string body, error;
    if (!catalogue_->Body(owner, name, type, body, error)) {
        Return(8, "KDQ20001", error.empty() ? "Object " + owner + "." + name + " was not found." : error);
        return;
    }
    // Passes globals_ by reference, and RunSql may clear it while `values` still refers to it.
    RunSql(body, globals_);
}

void HostSession::RunSql(const std::string& sql, const Variables& values) {
    ResultTable table;
    table.name = "RESULT";
    std::vector<std::string> missing;
    std::string error;
    if (!catalogue_->Run(sql, values, table, missing, error)) {
        Return(8, "KDQ40000", error, -1, "42000");
        return;
    }
    // When called from RunObject, `values` is globals_ itself, so nothing below may read `values`.
    // With variables missing the globals stay, since the resumed run builds its answers on top of
    // them.
    if (missing.empty()) globals_.clear();  // globals serve the next run only
    if (!missing.empty()) {
        waitingRun_ = sql;
        // A prompt is three things in a row: the prompt record, a table with the missing names and
        // the end record "E". No return record follows, as the run has not ended.
        pending_.push_back(PromptAnswer());
        ResultTable list{"global vars", {{"VARIABLE", 452, 18, 0, 0}}, {}};
        for (const auto& name : missing) list.rows.push_back({CellValue(name)});
        const auto lines = EncodeResult(list, error);
        pending_.insert(pending_.end(), lines.begin(), lines.end());
        pending_.push_back("E");
        return;
    }
    const auto lines = EncodeResult(table, error);
    // Checked before anything is queued, so a result that cannot be encoded sends the error record
    // alone and no partial rows.
    if (!error.empty()) {
        Return(8, "KDQ40001", error, -302, "22001");
        return;
    }
    pending_.insert(pending_.end(), lines.begin(), lines.end());
    Return(0, "KDQ00000", std::to_string(table.rows.size()) + " rows.");
}

}  // namespace kld
