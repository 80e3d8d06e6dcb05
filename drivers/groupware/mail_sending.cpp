// The mail sender: reads the request's arguments, builds a memo in the
// user's mail database and puts it into the mail server's "mail.box".
#include "mail_sending.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <new>
#include <utility>

#include "byte_order.h"
#include "LQVR_ids.h"
#include "memo_values.h"
#include "platform/win_dialogs.h"
#include "view_tables.h"
#include "vorlo_driver.h"
#include "vorlo_utilities.h"

namespace lqvorlo {

using namespace vorlo;

// The memo being built and everything opened for it, closed on every path.
struct MailRun {
    std::string server;  // the mail server whose "mail.box" takes the memo
    // The handles here are owned by the run, and 0 means not opened; the destructor closes what is
    // not 0.
    Handle mailDatabase = 0;
    Handle mailBox = 0;
    Handle memo = 0;
    bool local = false;
    std::vector<Handle> lists;

    // The memo is closed before the databases, because it still refers to one of them: the mail
    // database at first, the mail box once Deliver has moved it.
    ~MailRun() {
        for (Handle list : lists) ClientEntry<ListReleaseFn>(kSlotListRelease)(list);
        if (memo) ClientEntry<DocCloseFn>(kSlotDocClose)(memo);
        if (mailBox) ClientEntry<DbCloseFn>(kSlotDbClose)(mailBox);
        if (mailDatabase) ClientEntry<MailCloseFn>(kSlotMailClose)(mailDatabase);
    }

    Status NewList(Handle& list) {
        uint32_t size = 0;
        if (Status s = ClientEntry<ListAllocateFn>(kSlotListAllocate)(0, 0, &list, &size)) return s;
        // The list is recorded as soon as it exists, so an early return in WriteRecipients still
        // has it released by the destructor.
        lists.push_back(list);
        return 0;
    }
    static Status Add(Handle list, const std::string& name) {
        std::string converted;
        // 0xFFFF is the largest length the 16-bit size argument of the client call can carry,
        // hence the limit given to the conversion.
        if (!ToClientText(name, converted, 0xFFFF)) return kStatusBadText;
        return ClientEntry<ListAppendFn>(kSlotListAppend)(list, 0, converted.data(),
                                                          static_cast<uint16_t>(converted.size()));
    }
    Status SetText(uint16_t code, const std::string& text) {
        std::string converted;
        if (!ToClientText(text, converted, 0xFFFF)) return kStatusBadText;
        return ClientEntry<MailSetItemFn>(kSlotMailSetItem)(memo, code, converted.data(),
                                                            static_cast<uint16_t>(converted.size()));
    }
};

namespace {

// Bytes of a formula result that are looked at; MailRequestText cuts the rest off before it
// converts the text.
constexpr size_t kResultRoom = 255;
// 3840 bytes for one argument. It is checked twice: while parsing, on the elements as written, and
// in JoinArgument, after item names have been replaced by their texts.
constexpr size_t kArgumentRoom = 4096 - 256;
constexpr size_t kSettingRoom = 256;
// In order: send to, copy to, blind copy to, subject, body, options.
constexpr size_t kArgumentCount = 6;
constexpr uint16_t kSaveLocally = 4;
constexpr uint32_t kItemRoom = 4096;

bool Blank(char c) { return c == ' ' || c == '\t'; }

bool ItemNameCharacter(char c) {
    // The cast matters: isalnum is undefined for a negative char, which a byte above 127 can be.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '.';
}

// Reads the arguments' text; `at` moves along it.
class ArgumentReader {
public:
    // Only a view is kept, so the text must outlive the reader.
    explicit ArgumentReader(std::string_view text) : s_(text) {}

    // Reads "(", arguments separated by ";" and ")". For example (SendTo;"A":"B";) gives three
    // arguments: one item name, two quoted texts and an empty one. "()" gives a single empty
    // argument, which is not the same as having no arguments at all.
    bool Read(std::vector<MailArgument>& out) {
        if (!Take('(')) return false;
        for (;;) {
            SkipBlanks();
            if (End()) return false;
            MailArgument argument;
            if (s_[at_] == ')') {  // an empty last argument ends the list
                ++at_;
                out.push_back(std::move(argument));
                return Finished();
            }
            if (!Elements(argument)) return false;
            out.push_back(std::move(argument));
            SkipBlanks();
            if (End()) return false;
            if (s_[at_] == ')') {
                ++at_;
                return Finished();
            }
            if (s_[at_] != ';') return false;
            ++at_;
        }
    }

private:
    bool End() const { return at_ >= s_.size(); }
    void SkipBlanks() {
        while (!End() && Blank(s_[at_])) ++at_;
    }
    bool Take(char c) {
        SkipBlanks();
        if (End() || s_[at_] != c) return false;
        ++at_;
        return true;
    }
    // Only blanks may follow the closing parenthesis.
    bool Finished() {
        SkipBlanks();
        return End();
    }

    // Reads the elements of one argument, joined by ":", and stops on the ";" or ")" after them
    // without consuming it, since Read decides there whether the list goes on. A character that
    // can begin no element makes it fail.
    bool Elements(MailArgument& argument) {
        size_t joined = 0;
        for (;;) {
            SkipBlanks();
            if (End()) return false;
            const char c = s_[at_];
            if (c == ';' || c == ')') return true;  // an empty argument
            MailElement e{MailElement::kItem, {}};
            if (c == '"') {
                if (!Quoted(e.text)) return false;
                e.kind = MailElement::kQuoted;
            } else if (c == '[') {
                const size_t close = s_.find(']', at_);
                if (close == std::string_view::npos) return false;
                e.text.assign(s_.substr(at_ + 1, close - at_ - 1));
                // A second "[" means the first was never closed: in "[A;[B]" the search for "]"
                // would otherwise swallow the separator and yield "A;[B".
                if (e.text.find('[') != std::string::npos) return false;
                e.kind = MailElement::kBracketed;
                at_ = close + 1;
            } else {
                while (!End() && ItemNameCharacter(s_[at_])) e.text.push_back(s_[at_++]);
                if (e.text.empty()) return false;
            }
            // The extra 1 counts the ":" that JoinArgument puts between elements, so many empty
            // quoted texts also use up the room.
            joined += e.text.size() + 1;
            if (joined > kArgumentRoom) return false;
            argument.push_back(std::move(e));
            SkipBlanks();
            if (End()) return false;
            if (s_[at_] != ':') return true;
            ++at_;
        }
    }

    // A quoted text with "\" escapes; false when it has no closing quote.
    bool Quoted(std::string& text) {
        // Starts on the opening quote, which the first step passes over, and leaves the position
        // just behind the closing one.
        for (++at_; !End(); ++at_) {
            const char c = s_[at_];
            if (c == '\\') {
                // The character after a backslash is taken as it is, so an escaped quote does not
                // end the text and "\n" gives a plain n. A backslash as the very last character is
                // a failure.
                if (++at_ >= s_.size()) return false;
                text.push_back(s_[at_]);
            } else if (c == '"') {
                ++at_;
                return true;
            } else {
                text.push_back(c);
            }
        }
        return false;
    }

    std::string_view s_;
    size_t at_ = 0;
};

// The text of a text or text-list item, its entries joined by ":"; false for
// another type or a missing item.
bool ItemText(Handle document, const std::string& name, std::string& text) {
    uint32_t item = 0, length = 0;
    uint16_t type = 0;
    Handle value = 0;
    if (ClientEntry<ItemFindFn>(kSlotItemFind)(document, name.c_str(), static_cast<uint16_t>(name.size()), &item,
                                               &type, &value, &length))
        return false;
    // Numbers and times are refused rather than turned into text, so such an item can serve
    // neither as a name nor as a subject.
    if (type != kTypeText && type != kTypeTextList) return false;
    std::vector<char> buffer(kItemRoom);
    const uint16_t n = ClientEntry<ItemTextFn>(kSlotItemText)(document, name.c_str(),
                                                              static_cast<uint16_t>(name.size()), buffer.data(),
                                                              static_cast<uint16_t>(buffer.size()), ':');
    // When the conversion fails, the client's bytes are used unconverted, so the item still counts
    // as found.
    if (!FromClientText(std::string_view(buffer.data(), n), text, kItemRoom)) text.assign(buffer.data(), n);
    return true;
}

// An argument's elements joined by ":" (item names by their texts); false
// when an item is not a text.
bool JoinArgument(Handle document, const MailArgument& argument, std::string& text) {
    // Appends to the caller's text, which therefore has to be empty at the start. An item holding
    // the entries A and B, followed by the quoted text "C", gives "A:B:C". An empty argument adds
    // nothing and succeeds.
    for (size_t i = 0; i < argument.size(); ++i) {
        std::string part = argument[i].text;
        if (argument[i].kind == MailElement::kItem && !ItemText(document, argument[i].text, part)) return false;
        text += (i ? ":" : "") + part;
    }
    return text.size() <= kArgumentRoom;
}

// Names split at ":", leading blanks dropped, empty ones left out.
std::vector<std::string> Names(const std::string& joined) {
    std::vector<std::string> names;
    size_t start = 0;
    // The joined text no longer shows whether a ":" came from an item's list or from the argument,
    // so both split alike. " A: :B" gives "A" and "B"; blanks after a name stay part of it.
    while (start <= joined.size()) {
        size_t end = joined.find(':', start);
        if (end == std::string::npos) end = joined.size();
        size_t first = start;
        while (first < end && Blank(joined[first])) ++first;
        if (first < end) names.push_back(joined.substr(first, end - first));
        start = end + 1;
    }
    return names;
}

// The user's mail database: on the mail server, or (when the server cannot
// be reached and the user agrees) the local file of the same name.
Status OpenMailDatabase(MailRun& run, const std::string& server, const std::string& file) {
    char path[256] = {};
    if (Status s = ClientEntry<NetPathFn>(kSlotNetPath)(server.c_str(), file.c_str(), path)) return s;
    const Status s = ClientEntry<MailOpenFn>(kSlotMailOpen)(path, &run.mailDatabase);
    if (!s) return 0;
    // A failed open must not leave a handle value behind, or the destructor would close it.
    run.mailDatabase = 0;
    // Only an unreachable server leads to the question about the local file; other failures end
    // the attempt here. The mask drops the top two bits of the status before the comparison.
    if ((s & 0x3FFF) != kStatusMailServerUnreachable) return kStatusMailFileNotOpened;
    const int answer = MessageBoxA(OwnerWindow(), OwnString(IDS_VR_MAIL_LOCAL).c_str(),
                                   OwnString(IDS_VR_CAPTION).c_str(), MB_OKCANCEL | MB_ICONQUESTION);
    if (answer != IDOK) return kStatusMailServerUnreachable;
    if (ClientEntry<MailOpenFn>(kSlotMailOpen)(file.c_str(), &run.mailDatabase)) {
        run.mailDatabase = 0;
        return kStatusMailFileNotOpened;
    }
    // Tells Deliver to save the memo in this database only and to leave the server's mail box
    // alone.
    run.local = true;
    return 0;
}

struct Recipients {
    std::vector<std::string> sendTo, copyTo, blindCopyTo;
};

// Fills a list for each visible group and one with every recipient. With A to send to, B as copy
// and C as blind copy, the lists are {A}, {B} and {A, B, C}: C reaches the recipients list alone
// and is shown in no other. A name given in two groups is appended to the full list twice.
Status WriteRecipients(MailRun& run, const Recipients& r) {
    if (r.sendTo.empty() && r.copyTo.empty() && r.blindCopyTo.empty()) return 0;
    Handle sendTo = 0, copyTo = 0, all = 0;
    if (Status s = run.NewList(all)) return s;
    if (Status s = run.NewList(sendTo)) return s;
    if (!r.copyTo.empty())
        if (Status s = run.NewList(copyTo)) return s;
    // The zero handle for the blind copies is what keeps them out of a visible list; copyTo is
    // likewise 0 when there are no copies.
    for (const auto& [names, list] : {std::pair{&r.sendTo, sendTo}, {&r.copyTo, copyTo}, {&r.blindCopyTo, Handle{0}}})
        for (const std::string& name : *names) {
            if (list)
                if (Status s = MailRun::Add(list, name)) return s;
            if (Status s = MailRun::Add(all, name)) return s;
        }
    if (Status s = ClientEntry<MailSetListFn>(kSlotMailSetList)(run.memo, sendTo, 0)) return s;
    if (copyTo)
        if (Status s = ClientEntry<MailSetListFn>(kSlotMailSetList)(run.memo, copyTo, 1)) return s;
    return ClientEntry<MailSetRecipientsFn>(kSlotMailSetRecipients)(run.memo, all);
}

// A link to the document through the table's view: the database's identity
// and the view's and the document's universal ids, with the link's text.
Status DocumentLink(const VorloTable& t, Handle document, CompositeLink& link) {
    // Each step runs only if those before it succeeded, so s holds the first failure. The view's
    // id comes from the table's design handle, so the caller must first make sure that the design
    // is a view.
    Status s = ClientEntry<DbIdFn>(kSlotDbId)(t.connection->database, link.database);
    if (!s) s = ClientEntry<DocGetHeaderFn>(kSlotDocGetHeader)(t.designHandle, kHeaderUnid, link.view);
    if (!s) s = ClientEntry<DocGetHeaderFn>(kSlotDocGetHeader)(document, kHeaderUnid, link.document);
    if (s) return s;
    link.comment = OwnString(IDS_VR_MAIL_LINK);
    return 0;
}

// What the options of the sixth argument set.
struct MailOptions {
    // These defaults are also written to the memo when there is no options argument, as Compose
    // sets priority and report in either case.
    char priority = 'N';
    char report = 'B';
    bool receipt = false;
    bool link = false;
};

// The options; false when the argument is not a bracketed list (it is then
// left out).
bool ReadOptions(const MailArgument& argument, MailOptions& o) {
    // The kinds are checked before any option is applied, so a mixed argument changes nothing.
    for (const MailElement& e : argument)
        if (e.kind != MailElement::kBracketed) return false;
    // Case is ignored and unknown words are passed over. If both priorities are given, the later
    // one holds.
    for (const MailElement& e : argument) {
        const char* word = e.text.c_str();
        if (strcasecmp(word, "PriorityHigh") == 0) o.priority = 'H';
        else if (strcasecmp(word, "PriorityLow") == 0) o.priority = 'L';
        else if (strcasecmp(word, "ReturnReceipt") == 0) o.receipt = true;
        else if (strcasecmp(word, "DeliveryReportConfirmed") == 0) o.report = 'C';
        else if (strcasecmp(word, "IncludeDocLink") == 0) o.link = true;
    }
    return true;
}

// Keeps the memo in the user's mail database, then saves it under a new
// identity into the server's mail box, from where it goes out. A mail box
// that refuses it takes the kept copy back out of the mail database: a
// failure leaves no trace of the mail, and no mail leaves without its copy.
Status Deliver(MailRun& run) {
    auto save = ClientEntry<DocSaveFn>(kSlotDocSave);
    if (run.local) return save(run.memo, kSaveLocally);
    char path[256] = {};
    if (Status s = ClientEntry<NetPathFn>(kSlotNetPath)(run.server.c_str(), "mail.box", path)) return s;
    // The box is opened before the first save, so a box that cannot be opened ends the delivery
    // with nothing stored yet.
    if (Status s = ClientEntry<DbOpenFn>(kSlotDbOpen)(path, &run.mailBox)) return s;
    if (Status s = save(run.memo, 0)) return s;
    auto setHeader = ClientEntry<DocSetHeaderFn>(kSlotDocSetHeader);
    uint32_t kept = 0;
    const uint32_t none = 0;
    uint8_t boxUnid[16] = {};
    // The id of the kept copy has to be read before the header is changed below; afterwards the
    // memo no longer names that copy, and it could not be deleted.
    Status s = ClientEntry<DocGetHeaderFn>(kSlotDocGetHeader)(run.memo, kHeaderId, &kept);
    if (!s) s = ClientEntry<DbNewUnidFn>(kSlotDbNewUnid)(run.mailBox, boxUnid);
    // From here on the same open memo belongs to the mail box. With the id set to none and a fresh
    // universal id, the next save creates a second note instead of updating the first.
    if (!s) s = setHeader(run.memo, kHeaderDatabase, &run.mailBox);
    if (!s) s = setHeader(run.memo, kHeaderId, &none);
    if (!s) s = setHeader(run.memo, kHeaderUnid, boxUnid);
    if (!s) s = save(run.memo, 0);
    // The result of the delete is not looked at, so the caller gets the status that made the
    // delivery fail.
    if (s && kept) ClientEntry<DocDeleteFn>(kSlotDocDelete)(run.mailDatabase, kept, 0);
    return s;
}

// Builds the memo in one of two ways: from the arguments as a new memo, or, without arguments, as
// a duplicate of the document, whose own SendTo item names the recipients. Both ways then share
// the steps for recipients, sender, options and dates. Nothing is saved here; that is left to
// Deliver.
int Compose(VorloTable& t, Handle document, const std::vector<MailArgument>& arguments, MailRun& run,
            Recipients& to) {
    const bool withArguments = !arguments.empty();
    std::string joined;
    if (withArguments) {
        if (Status s = ClientEntry<MailCreateMemoFn>(kSlotMailCreateMemo)(run.mailDatabase, &run.memo)) return s;
        if (!JoinArgument(document, arguments[0], joined)) return kStatusNoRecipients;
    } else {
        if (Status s = ClientEntry<DocDuplicateFn>(kSlotDocDuplicate)(document, &run.memo)) return s;
        // The copy is a new note of the mail database.
        const uint32_t none = 0;
        uint8_t unid[16] = {};
        Status s = ClientEntry<DbNewUnidFn>(kSlotDbNewUnid)(run.mailDatabase, unid);
        if (!s) s = ClientEntry<DocSetHeaderFn>(kSlotDocSetHeader)(run.memo, kHeaderDatabase, &run.mailDatabase);
        if (!s) s = ClientEntry<DocSetHeaderFn>(kSlotDocSetHeader)(run.memo, kHeaderId, &none);
        if (!s) s = ClientEntry<DocSetHeaderFn>(kSlotDocSetHeader)(run.memo, kHeaderUnid, unid);
        if (s) return s;
        if (!ItemText(document, "SendTo", joined)) return kStatusNoRecipients;
    }
    to.sendTo = Names(joined);
    // Covers a text with no names in it, such as the one from "()", before anything is written
    // about recipients.
    if (to.sendTo.empty()) return kStatusNoRecipients;
    std::string text;
    if (arguments.size() > 1 && !JoinArgument(document, arguments[1], text)) return kErrGeneral;
    to.copyTo = Names(text);
    // JoinArgument appends, so without this the copy names would be taken as blind copies too.
    text.clear();
    if (arguments.size() > 2 && !JoinArgument(document, arguments[2], text)) return kErrGeneral;
    to.blindCopyTo = Names(text);
    if (Status s = WriteRecipients(run, to)) return s;

    char user[kSettingRoom] = {};
    const uint16_t userLength = ClientEntry<UserNameFn>(kSlotUserName)(user, sizeof user);
    // Only a new memo is given the form; a duplicate keeps the one it was copied with.
    if (withArguments)
        if (Status s = run.SetText(kMailForm, "Memo")) return s;
    if (Status s = ClientEntry<MailSetItemFn>(kSlotMailSetItem)(run.memo, kMailFrom, user, userLength)) return s;
    MailOptions options;
    std::string subject, body;
    if (arguments.size() > 3 && !JoinArgument(document, arguments[3], subject)) return kErrGeneral;
    if (arguments.size() > 4 && !JoinArgument(document, arguments[4], body)) return kErrGeneral;
    if (!subject.empty())
        if (Status s = run.SetText(kMailSubject, subject)) return s;
    // The result is not needed: on false the options still have their defaults.
    if (arguments.size() > 5) ReadOptions(arguments[5], options);
    // A link can name the document only through a view.
    if (options.link && t.designClass != kClassView) return kErrGeneral;
    CompositeLink link{};
    if (options.link)
        if (Status s = DocumentLink(t, document, link)) return s;
    // A requested link is written into the body even when there is no body text.
    if (!body.empty() || options.link)
        if (Status s = WriteCompositeText(run.memo, "Body", body, options.link ? &link : nullptr)) return s;
    if (options.receipt)
        if (Status s = run.SetText(kMailReturnReceipt, "Y")) return s;
    if (Status s = run.SetText(kMailPriority, std::string(1, options.priority))) return s;
    if (Status s = run.SetText(kMailDeliveryReport, std::string(1, options.report))) return s;
    uint8_t now[8];
    // One reading serves both dates, so the posted and the composed date are equal.
    ClientEntry<CurrentTimeFn>(kSlotCurrentTime)(now);
    if (Status s = ClientEntry<MailSetItemFn>(kSlotMailSetItem)(run.memo, kMailPostedDate, now, 8)) return s;
    return ClientEntry<MailSetItemFn>(kSlotMailSetItem)(run.memo, kMailComposedDate, now, 8);
}

}  // namespace

// Defined where MailRun is a complete type, so that the delete runs the destructor that closes the
// handles.
void MailRunDeleter::operator()(MailRun* run) const { delete run; }

bool MailRequestText(const uint8_t* result, uint32_t length, std::string& arguments) {
    if (!result || length < 2) return false;
    const uint16_t type = static_cast<uint16_t>(bytes::Get16(result));
    std::string_view raw;
    if (type == kTypeText) {
        raw = std::string_view(reinterpret_cast<const char*>(result + 2), length - 2);
    } else if (type == kTypeTextList && length >= 6) {
        // After the type word come the count, one 16-bit length per entry and then the texts. With
        // two entries the lengths stand at 4 and 6 and the first text begins at 4 + 2 * 2 = 8.
        const size_t count = bytes::Get16(result + 2), first = bytes::Get16(result + 4), at = 4 + 2 * count;
        // The order of the tests matters: length - at is unsigned and would wrap if at were beyond
        // the length. With a count of 0 the word read as the first length is not one.
        if (count == 0 || at > length || first > length - at) return false;
        raw = std::string_view(reinterpret_cast<const char*>(result + at), first);
    } else {
        return false;
    }
    std::string text;
    if (!FromClientText(raw.substr(0, kResultRoom), text, 4 * kResultRoom)) return false;
    const size_t marker = std::strlen(kMailMarker);
    if (text.compare(0, marker, kMailMarker) != 0) return false;
    // A longer word that merely begins with the marker is no request. The marker alone is one,
    // with empty arguments, and makes PrepareMail send a copy of the document.
    if (text.size() > marker && text[marker] != '(') return false;
    arguments = text.substr(marker);
    return true;
}

bool ParseMailArguments(std::string_view text, std::vector<MailArgument>& out) {
    out.clear();
    // On failure the output can still hold the arguments read up to that point, so it is to be
    // used only after true.
    if (!ArgumentReader(text).Read(out)) return false;
    // Arguments past the sixth must still be well formed, but are then dropped.
    if (out.size() > kArgumentCount) out.resize(kArgumentCount);
    return true;
}

// Does everything up to the delivery, so that errors in the request show before the memo is saved.
// The run is handed over only at the end: an earlier return destroys it, closes what it had opened
// and leaves the caller's mail empty.
int PrepareMail(VorloTable& t, Handle document, const std::string& arguments, PreparedMail& mail) {
    mail.reset();
    std::vector<MailArgument> parsed;
    if (!arguments.empty() && !ParseMailArguments(arguments, parsed)) return kErrGeneral;
    char server[kSettingRoom] = {}, file[kSettingRoom] = {};
    auto environment = ClientEntry<EnvironmentFn>(kSlotEnvironment);
    // A returned length of 0 stands for a setting that is missing or empty.
    if (environment("MailServer", server, sizeof server) == 0) return kStatusNoMailServer;
    if (environment("MailFile", file, sizeof file) == 0) return kStatusNoMailFile;
    PreparedMail run(new (std::nothrow) MailRun());
    if (!run) return kErrNoMemory;
    run->server = server;
    if (Status s = OpenMailDatabase(*run, server, file)) return s;
    Recipients to;
    if (const int r = Compose(t, document, parsed, *run, to)) return r;
    mail = std::move(run);
    return kOk;
}

int DeliverMail(PreparedMail& mail) {
    if (!mail) return kErrGeneral;
    const Status s = Deliver(*mail);
    // The run is given up whatever the result, so a prepared mail can be delivered once; a second
    // call finds it empty and returns kErrGeneral.
    mail.reset();
    return s;
}

int SendMailFromFormula(VorloTable& t, Handle document, const std::string& arguments) {
    PreparedMail mail;
    if (const int r = PrepareMail(t, document, arguments, mail)) return r;
    return DeliverMail(mail);
}

}  // namespace lqvorlo
