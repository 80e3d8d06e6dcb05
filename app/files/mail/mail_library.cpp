/*
 * Loads the mail component at run time and sends the current view or document through it.
 * MailBindLibrary fills a table of entry points, registers and starts the timer that drives
 * MailCheckInbox. MailSendView settles options and routing, logs in, shows the send dialog, saves
 * the copy to attach, converts field references and then sends. All of them share one MailState,
 * whose busy count keeps polls and sends from running inside each other. The library source,
 * document saver and view renderer are installed separately, the source before the first binding.
 */
#include "mail_library.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app_state.h"
#include "doc_info.h"
#include "document_records.h"
#include "mail_field_refs.h"
#include "mail_options.h"
#include "mail_text.h"
#include "message_box.h"
#include "neighbours.h"
#include "platform/vlmrsup.h"
#include "platform/win_module.h"
#include "platform/win_user.h"
#include "view_context.h"

namespace files {

// Position matters: binding stores the address found for name i in slot i of MailLibraryTable, so
// a name added or moved here needs the same change in that struct.
const char* const kMailEntryNames[kMailEntryCount] = {
    "mailRegister", "mailUnregister", "mailCheck",      "mailRead",        "mailSend",
    "mailSendEx",   "mailSendExFree", "mailVersion",    "mailLogin",       "mailLogout",
    "mailSendDlg",  "mailSendDlgFree", "mailSetDate",   "mailErrorText",
};

namespace {

constexpr uint16_t kMailTypeBody = 1;
constexpr size_t kResolvedAddressCut = 511;
constexpr size_t kSenderTextCut = 255;
constexpr uint32_t kRoutedMode = 0x80040002u;  // attach bit and save mode 0x8004
constexpr uint32_t kSaveModeTypes = 0x0003;    // save types 2 and 3 need the found or current records
constexpr int kMailLowMemory = 3;

// Unavailable is kept apart from NotTried so that a library that could not be opened is not looked
// for again on a later call.
enum class Loaded { NotTried, Unavailable, Loaded };

// One instance serves the whole program. `table` and `login` come from the program's pool and are
// freed in MailShutdown, while `handle` is set by mailRegister and given up through
// mailUnregister.
struct MailState {
    Loaded loaded = Loaded::NotTried;
    void* library = nullptr;
    MailLibraryTable* table = nullptr;
    mailcomp::MailHandle* handle = nullptr;
    int registerStatus = -1;  // -1 not registered yet
    uint8_t* login = nullptr;
    bool newMail = false;
    bool viewInBody = false;
    bool blocked = false;
    int pollCount = 0;
    int busy = 0;
};

MailState& State() {
    static MailState state;
    return state;
}

MailLibrarySource& Source() {
    static MailLibrarySource source;
    return source;
}

// Hands out the static pointer by reference, so the installer can set it and a lambda without
// captures can still read it later.
HMODULE (*&ComponentLoader())(int) {
    static HMODULE (*loader)(int) = nullptr;
    return loader;
}

MailDocumentSaver& Saver() {
    static MailDocumentSaver saver = nullptr;
    return saver;
}

MailViewRenderer& Renderer() {
    static MailViewRenderer renderer = nullptr;
    return renderer;
}

// Counts for as long as it is in scope, so each early return of a poll or send lowers the count
// again.
struct Busy {
    Busy() { ++State().busy; }
    ~Busy() { --State().busy; }
};

void RaiseEvent(int event) { app::Neighbour().script->ScrRaiseApplicationEvent(event); }
void RefreshPane() { app::Neighbour().views->StatusRefreshPane(kMailPane); }

void ShowComponentError() {
    char text[80] = {};
    MailState& s = State();
    // One byte less than the buffer is offered, so the zeroed last byte still ends the text.
    // Without a table the message goes out with an empty text.
    if (s.table && s.table->mailErrorText) s.table->mailErrorText(text, sizeof text - 1, s.handle);
    app::ShowMessageId(kMsgMailError, MB_ICONHAND, {app::MsgArg(text)});
}

// A loaded library alone is not enough: registration must have succeeded and the table must still
// exist, which is no longer so after MailShutdown.
bool Bound() {
    const MailState& s = State();
    return s.loaded == Loaded::Loaded && s.registerStatus == 0 && s.table;
}

void StartTimer() {
    if (HWND frame = app::App().mainWindow) SetTimer(frame, kMailTimerId, kMailTimerMs, nullptr);
}

// A text of the program's pool, cut to `cut` characters (null stays null).
char* Dup(const char* text, size_t cut = kSenderTextCut) { return MailDupText(text, cut, 0); }

// Makes an array of one for the parallel attachment lists. The array can exist while its text is
// null, so readers test both.
char** DupArray(const char* text) {
    auto** array = static_cast<char**>(app::MemAllocZeroed(sizeof(char*)));
    if (array) array[0] = Dup(text, 259);
    return array;
}

// Replaces the message's sender by the logged-in user, with a date text.
void SetSender(MailMessage* m) {
    MailAddressList& list = m->sender;
    for (uint16_t i = 0; list.entries && i < list.count; ++i) {
        MailAddress& a = list.entries[i];
        for (char** text : {&a.displayName, &a.address, &a.thirdText, &a.dateText}) app::MemFree(*text);
    }
    // The texts go before the array that holds their pointers. The list is then reset, so a failed
    // allocation below leaves it empty with count 0.
    app::MemFree(list.entries);
    list = MailAddressList();
    list.entries = static_cast<MailAddress*>(app::MemAllocZeroed(sizeof(MailAddress)));
    if (!list.entries) return;
    list.present = 1;
    list.count = 1;
    // Needs the login block, so this may run only after mailLogin has succeeded.
    const char* name = reinterpret_cast<const char*>(State().login + mailcomp::kLoginNameAt);
    list.entries[0].displayName = Dup(name);
    list.entries[0].address = Dup(name);
    list.entries[0].dateText = MailDupText("", 0, kMailDateTextSize);
}

// Asks for the first attachment's path, text and name as well as the sender, so a message without
// an attachment counts as incomplete and gets a new sender in MailSendView.
bool SenderComplete(const MailMessage& m) {
    const MailAddressList& s = m.sender;
    if (!s.count || !s.entries) return false;
    const MailAddress& a = s.entries[0];
    return a.displayName && a.address && a.dateText && m.attachmentCount && m.attachmentPaths &&
           m.attachmentPaths[0] && m.attachmentTexts && m.attachmentTexts[0] && m.attachmentNames &&
           m.attachmentNames[0];
}

// The old texts are freed by the old count before the new ones are copied, so `path` and `name`
// must not point into the message's own attachment arrays.
void SetAttachment(MailMessage* m, const char* path, const char* name) {
    for (char*** array : {&m->attachmentPaths, &m->attachmentTexts, &m->attachmentNames}) {
        for (uint16_t i = 0; *array && i < m->attachmentCount; ++i) app::MemFree((*array)[i]);
        app::MemFree(*array);
        *array = nullptr;
    }
    m->attachmentPaths = DupArray(path);
    m->attachmentTexts = DupArray(name);
    m->attachmentNames = DupArray(name);
    m->attachmentsPresent = 1;
    m->attachmentCount = 1;
}

// `a/b.doc` gives `b.doc`, and a path without a slash comes back whole. A trailing slash gives an
// empty name, which AttachCopy replaces.
std::string BaseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The joined-tables refusal: the attached copy's save type needs records
// that a view over joined tables cannot give.
bool JoinedCopyRefused(uint32_t flags) {
    // The upper 16 bits of the flags hold the save mode. Mode 0x0002 shares a bit with the mask
    // and is refused over joined tables; 0x8004 shares none and passes.
    if (!(flags & kMailOptionsChosen) || !ViewUsesJoinedTables() || !((flags >> 16) & kSaveModeTypes)) return false;
    app::ShowMessageId(kMsgMailJoinedCopy, MB_ICONHAND, {});
    return true;
}

// The recipient a routing goes to next, or null.
const MailAddress* NextRoutingEntry(const MailMessage& m) {
    // With three recipients and routeFlag set, current 0 leads to entry 1. Current 2 is the last,
    // so the sender comes next if returnFlag is set and nobody otherwise.
    const uint16_t n = m.recipients.count, i = m.recipients.current;
    if (m.returnFlag && (i + 1 == n || !m.routeFlag))
        return m.sender.count && m.sender.entries ? &m.sender.entries[0] : nullptr;
    if (i + 1 < n && m.recipients.entries) return &m.recipients.entries[i + 1];
    return nullptr;
}

bool RoutingConsidered(const MailMessage& m, bool messagePassed) {
    const uint16_t n = m.recipients.count, i = m.recipients.current;
    // A pure return to the sender counts even when the caller passed a message; other routings
    // count just without one and while `current` is inside the list.
    if (m.returnFlag && !m.routeFlag) return true;
    return !messagePassed && i < n && (m.routeFlag || (m.returnFlag && i + 1 == n));
}

bool MessageRoutes(const MailMessage& m) {
    // With returnFlag alone and two recipients, current 1 routes because the last one has been
    // reached, while current 0 does not.
    return m.routeFlag || (m.returnFlag && m.recipients.count && m.recipients.current + 1 >= m.recipients.count);
}

enum class RouteAnswer { Route, Plain, Stop };

RouteAnswer AskRouting(const DocInfoRecord* info, bool messagePassed, int command) {
    const MailMessage& m = info->routing;
    if (!RoutingConsidered(m, messagePassed)) return RouteAnswer::Plain;
    const MailAddress* next = NextRoutingEntry(m);
    // The address stands in for a missing or empty display name. With neither, there is nobody to
    // ask about and the send goes on as a plain one.
    const char* name = next ? (next->displayName && *next->displayName ? next->displayName : next->address) : nullptr;
    if (!name) return RouteAnswer::Plain;
    if (command == kMailCmdStartRouting) return RouteAnswer::Route;
    switch (app::ShowMessageId(kMsgMailRouteTo, MB_YESNOCANCEL | MB_ICONQUESTION, {app::MsgArg(name)})) {
        case IDYES: return RouteAnswer::Route;
        case IDNO: return RouteAnswer::Plain;
        // Cancel lands here, and so does a message box that could not be shown: nothing is sent
        // without a clear answer.
        default: return RouteAnswer::Stop;
    }
}

// The routing message copied into `local`, advanced to its next recipient.
uint32_t PrepareRouting(DocInfoRecord* info, uint32_t flags, MailMessage* local) {
    const uint32_t saved = info->routingState;
    // Bits 0x10000 and 0x40000 are bits 1 and 4 of the save mode in the upper half. A saved state
    // of 0x00050000 has both and gives mode 0x4005; 0x00010000 has one and gives 0x4001.
    const uint32_t mode = (saved & 0x10000u) && (saved & 0x40000u) ? 0x4005u : 0x4001u;
    MailParamsCopy(local, &info->routing);
    MailAddressList& r = local->recipients;
    ++r.current;
    local->routingStep = 1;
    // `current` can now equal `count`, when the copy goes back to the sender, so the bound is
    // checked before the entry is touched.
    if (r.entries && r.current < r.count && !r.entries[r.current].dateText)
        r.entries[r.current].dateText = MailDupText("", 0, kMailDateTextSize);
    State().table->mailSetDate(local);
    // Of the caller's flags just kMailViewInBody survives. The chosen bit lets MailSendView skip
    // the options dialog unless it is only defining.
    return (flags & kMailViewInBody) | mode << 16 | kMailOptionsChosen | kMailAttachCopy;
}

// A fresh folder for the attached copy; empty when none could be made.
std::string MakeCopyFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "MAILXXXXXX").string();
    // mkdtemp writes the folder's real name over the X's in `pattern`, so returning `pattern`
    // returns the folder that was made.
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

// Saves the document's copy to `path`. A routed copy carries the routing
// as it goes out (advanced to its next recipient, so that recipient's
// route-next goes on from there); a copy going back to the sender carries
// no pending routing. The document keeps its own routing.
int SaveCopy(DocumentRecord* doc, const std::string& path, uint32_t flags, const MailMessage* routed) {
    DocInfoRecord* info = routed ? DocInfoEnsure(doc) : nullptr;
    if (!info) return Saver()(doc, path.c_str(), flags >> 16);
    MailMessage kept;
    MailParamsCopy(&kept, &info->routing);
    const uint32_t keptState = info->routingState;
    // The saver writes the document itself, so the routing to send is put into it for the length
    // of the save. Both routing and state go back whatever the status; a return added in between
    // would leave the document with the copy's routing.
    MailParamsCopy(&info->routing, routed);
    MailMessage& r = info->routing;
    if (r.returnFlag && (r.recipients.current >= r.recipients.count || !r.routeFlag)) r.routeFlag = r.returnFlag = 0;
    info->routingState = flags;
    const int status = Saver()(doc, path.c_str(), flags >> 16);
    MailParamsCopy(&info->routing, &kept);
    info->routingState = keptState;
    MailFreeMessage(&kept);
    return status;
}

// Saves the copy to attach; false when that failed (the saver has told).
bool AttachCopy(DocumentRecord* doc, uint32_t flags, bool routes, MailMessage* local, std::string* folder) {
    if (!Saver()) return false;
    *folder = MakeCopyFolder();
    if (folder->empty()) return false;
    // A routed message keeps the name of its existing attachment, otherwise the document's own
    // name is used. From here on the folder exists, and the caller removes it even when this
    // function fails.
    std::string name;
    if (routes && local->attachmentNames && local->attachmentNames[0] && *local->attachmentNames[0])
        name = BaseName(local->attachmentNames[0]);
    else if (doc->name[0])
        name = BaseName(doc->name);
    // `.` and `..` would name the folder itself or its parent instead of a file inside it.
    if (name.empty() || name == "." || name == "..")
        name = app::UtilLoadText(kStrUntitled) + app::UtilLoadText(kStrDocumentExtension);
    const std::string path = *folder + "/" + name;
    if (SaveCopy(doc, path, flags, routes ? local : nullptr) != 0) return false;
    SetAttachment(local, path.c_str(), name.c_str());
    return true;
}

// The text a conversion put into `was` to make `now`: what lies between
// their common start and common end.
std::string InsertedText(const std::string& was, const std::string& now) {
    size_t start = 0;
    while (start < was.size() && start < now.size() && was[start] == now[start]) ++start;
    size_t end = 0;
    // The end scan stops where the common start ended, so the two never overlap. `a/<1>/b` turned
    // into `a/x/b` has a start of 2 and an end of 2, which leaves `x`; `aa` turned into `aaa`
    // leaves `a`.
    while (end < was.size() - start && end < now.size() - start &&
           was[was.size() - 1 - end] == now[now.size() - 1 - end])
        ++end;
    return now.substr(start, now.size() - start - end);
}

// The view goes on the clipboard, where the component takes the message's
// body from; the view window is marked while it renders for the message.
void PutViewOnClipboard() {
    if (!Renderer()) return;
    static const char kRenderingForMail[] = "TrnSmartRender";
    HWND view = app::CurrentView().window;
    if (view) SetPropA(view, kRenderingForMail, reinterpret_cast<HANDLE>(1));
    // MailViewInBody answers true while the renderer runs. Flag and window property are both taken
    // back afterwards, so later drawing is not treated as part of a message.
    State().viewInBody = true;
    Renderer()();
    State().viewInBody = false;
    if (view) RemovePropA(view, kRenderingForMail);
}

// A value put into an attachment path by the record may name a file, never
// a folder: the record's data must not choose which file is mailed out.
bool AttachmentPathsSafe(const MailMessage& before, const MailMessage& after) {
    for (uint16_t i = 0; after.attachmentPaths && i < after.attachmentCount; ++i) {
        const char* was = before.attachmentPaths && i < before.attachmentCount ? before.attachmentPaths[i] : nullptr;
        const char* now = after.attachmentPaths[i];
        // Paths the conversion left alone are not examined, so the separators of the saved copy's
        // own path do no harm here.
        if (!now || !was || std::strcmp(was, now) == 0) continue;
        const std::string value = InsertedText(was, now);
        // For `/m/<2>.doc`, a value of `7` passes, while `x/y` contains a separator and ends the
        // send.
        if (value.find_first_of("/\\:") != std::string::npos || value.find("..") != std::string::npos) return false;
    }
    return true;
}

// Calls the component again as long as it reports a resolved address or asks for the next
// recipient. Other statuses, 0 included, end the loop and are returned.
uint16_t SendLoop(MailMessage* local) {
    MailState& s = State();
    app::BeginWaitCursor();
    app::DialogKitServices* dialogs = app::Neighbour().dialogs;
    dialogs->StatusShowCommandHelp(kStrMailSending, app::UtilLoadText(kStrMailSending).c_str());
    uint16_t status;
    for (;;) {
        mailcomp::SendExResult* result = nullptr;
        status = s.table->mailSendEx(s.handle, local, &result);
        MailAddressList& r = local->recipients;
        if (status == mailcomp::kStatusResolved) {
            if (result && r.entries && r.current < r.count) {
                // The resolved address replaces the typed one, and the next round sends to the
                // same recipient with it. It is copied out before mailSendExFree gets the result.
                app::MemFree(r.entries[r.current].address);
                r.entries[r.current].address = Dup(result->address, kResolvedAddressCut);
            }
            s.table->mailSendExFree(&result);
        } else if (status == mailcomp::kStatusNextRecipient) {
            ++r.current;
        } else {
            break;
        }
    }
    dialogs->StatusCaptionHelpClear();
    app::EndWaitCursor();
    // Raised whatever the final status is, and before an error is shown.
    RaiseEvent(kEventMailSent);
    if (status != 0 && status != mailcomp::kStatusResolved && status != mailcomp::kStatusCancelled)
        ShowComponentError();
    return status;
}

}  // namespace

// Has to come before the first MailBindLibrary, which tries the library once; a source installed
// later takes effect only after MailLibraryReset.
void MailInstallLibrarySource(const MailLibrarySource& source) { Source() = source; }

void MailInstallComponentLoader(HMODULE (*loadComponent)(int index)) {
    ComponentLoader() = loadComponent;
    MailLibrarySource source;
    // The loader is looked up when the library is opened, and a null loader counts as a library
    // that could not be opened.
    source.open = []() -> void* { return ComponentLoader() ? ComponentLoader()(5) : nullptr; };
    source.symbol = [](void* library, const char* name) -> void* {
        return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
    };
    source.close = [](void* library) { FreeLibrary(static_cast<HMODULE>(library)); };
    Source() = source;
}

// Without a saver AttachCopy fails, so a send that needs an attached copy of the document ends
// with 0.
void MailInstallDocumentSaver(MailDocumentSaver saver) { Saver() = saver; }

void MailInstallViewRenderer(MailViewRenderer renderer) { Renderer() = renderer; }

bool MailBindLibrary() {
    MailState& s = State();
    // Just the first call does the work. Later ones report how that went, so a failed binding is
    // not repeated and its message is not shown again on each poll.
    if (s.loaded != Loaded::NotTried) return Bound();
    s.library = Source().open ? Source().open() : nullptr;
    if (!s.library) {
        s.loaded = Loaded::Unavailable;
        return false;
    }
    s.loaded = Loaded::Loaded;
    s.table = static_cast<MailLibraryTable*>(app::MemAllocZeroed(sizeof(MailLibraryTable)));
    if (!s.table) {
        app::FatalMessageBox(kMailLowMemory);
        return false;
    }
    // The table is filled as a plain array of pointers, so MailLibraryTable may hold nothing but
    // kMailEntryCount entry pointers.
    void** slots = reinterpret_cast<void**>(s.table);
    for (int i = 0; i < kMailEntryCount; ++i) {
        slots[i] = Source().symbol(s.library, kMailEntryNames[i]);
        if (!slots[i]) {
            app::ShowMessageId(kMsgMailEntryMissing, MB_ICONHAND, {app::MsgArg(kMailEntryNames[i])});
            // One missing entry gives up the whole table, so code that finds a table need not test
            // its single entries.
            app::MemFree(s.table);
            s.table = nullptr;
            return false;
        }
    }
    // The status is kept because MailSendView shows the component's error when it is positive.
    s.registerStatus = s.table->mailRegister(&s.handle, app::App().mainWindow, "EN");
    if (s.registerStatus != 0 || !s.handle) return false;
    StartTimer();
    return true;
}

int MailCheckInbox(int mode) {
    MailState& s = State();
    // A timer message can arrive while a dialog of a running send is open; it is answered with 0
    // instead of entering the component again.
    if (s.busy || s.blocked) return 0;
    Busy busy;
    if (mode == kMailCmdPoll) {
        // Just every kMailPollEvery-th tick asks the component; the ticks between repeat the last
        // answer.
        if (++s.pollCount % kMailPollEvery != 0) return s.newMail;
        HWND frame = app::App().mainWindow;
        // The frame is disabled while a modal dialog is up, and the component is then left alone.
        if (!frame || !IsWindowEnabled(frame)) return s.newMail;
        if (!MailBindLibrary()) return 0;
        const bool found = s.table->mailCheck(s.handle) != 0;
        // Raised on the change from no mail to new mail, not again on each poll that still finds
        // it.
        if (found && !s.newMail) RaiseEvent(kEventNewMail);
        s.newMail = found;
        RefreshPane();
        return s.newMail;
    }
    if (!MailBindLibrary()) return 0;
    const int result = s.table->mailRead(s.handle);
    s.newMail = false;
    RefreshPane();
    RaiseEvent(kEventMailRead);
    return result;
}

int MailTimerRestart() {
    if (HWND frame = app::App().mainWindow; frame && Bound()) {
        // Stopping the timer first makes the full interval start again from now.
        KillTimer(frame, kMailTimerId);
        StartTimer();
    }
    return State().newMail;
}

bool MailViewInBody() { return State().viewInBody; }

bool MailRoutingPending(const DocumentRecord* doc) { return DocInfoRoutingPending(doc); }

// With defineOnly it returns 1 after writing the choices to flagsIo and `passed`. Otherwise it
// returns the last status of SendLoop, or 0 when it stops earlier. The order matters: login comes
// before the dialog, and the copy is saved before the field references are converted.
int MailSendView(uint32_t* flagsIo, MailMessage* passed, bool defineOnly, int command) {
    MailState& s = State();
    if (s.busy || s.blocked) return 0;
    Busy busy;
    DocumentRecord* doc = app::CurrentView().document;
    uint32_t flags = flagsIo ? *flagsIo : 0;
    // Without the chosen bit the joined-tables check below lets the flags through; the command
    // itself keeps the options dialog away.
    if (command == kMailCmdRouteNext) flags &= ~kMailOptionsChosen;
    if (!MailBindLibrary()) {
        if (s.registerStatus > 0) ShowComponentError();
        return 0;
    }
    if (JoinedCopyRefused(flags)) return 0;
    // Just a handle of type 1 takes the view as the message body; for others the request is turned
    // into its opposite flag.
    if (s.handle->type != kMailTypeBody) flags = (flags & ~kMailViewInBody) | kMailNoViewInBody;

    MailMessage local;
    // Frees the message's texts on each way out, so the returns below need no cleanup of their own
    // for it.
    struct Freed {
        MailMessage* m;
        ~Freed() { MailFreeMessage(m); }
    } freed{&local};
    DocInfoRecord* info = doc ? DocInfoEnsure(doc) : nullptr;
    bool routing = false;
    if (info) {
        const RouteAnswer answer = AskRouting(info, passed != nullptr, command);
        if (answer == RouteAnswer::Stop) return 0;
        if (answer == RouteAnswer::Route) {
            routing = true;
            flags = PrepareRouting(info, flags, &local);
        }
    }
    if ((!(flags & kMailOptionsChosen) || defineOnly) && command != kMailCmdRouteNext && doc) {
        flags = MailOptionsDialog(flags);
        // The dialog's answer counts only with this bit, so a missing bit means the user backed
        // out. The check below sets it again for a moment, because the new save mode may be one
        // that joined tables cannot serve.
        if (!(flags & kMailOptionsChosen)) return 0;
        flags &= ~kMailOptionsChosen;
        if (JoinedCopyRefused(flags | kMailOptionsChosen)) return 0;
    }
    // A passed message replaces what PrepareRouting may have put into `local`.
    if (passed) MailParamsCopy(&local, passed);

    // The login is made once and kept for later sends. A failed one is freed and reset, so the
    // next send asks again.
    if (!s.login) {
        s.login = static_cast<uint8_t*>(app::MemAllocZeroed(mailcomp::kLoginBlockSize));
        if (!s.login) return 0;
        const uint16_t status = s.table->mailLogin(s.handle, s.login);
        if (status != 0) {
            app::MemFree(s.login);
            s.login = nullptr;
            if (status != mailcomp::kStatusCancelled) ShowComponentError();
            return 0;
        }
    }

    uint16_t status = 0;
    // A routed message was completed by an earlier send, so it skips the dialog and goes straight
    // to saving the copy.
    if (!routing) {
        if (!SenderComplete(local)) {
            SetSender(&local);
            s.table->mailSetDate(&local);
            // The document's name stands here just for the dialog; when the message is really
            // sent, AttachCopy puts the saved copy's path in its place.
            if ((flags & kMailAttachCopy) && doc) SetAttachment(&local, doc->name, doc->name);
        }
        local.dialogPrepared = 1;
        if (command == kMailCmdRouteNext) {
            ++local.recipients.current;
            local.routingStep = 1;
            local.routeInProgress = 1;
        }
        if (flags & kMailViewInBody) {
            local.bodyFromClipboard = 1;
            s.viewInBody = true;
        }
        MailMessage* result = nullptr;
        status = s.table->mailSendDlg(s.handle, s.login, &local, &result);
        // Reset before the status is examined, so no early return leaves the flag set.
        s.viewInBody = false;
        if (status == mailcomp::kStatusCancelled) return 0;
        if (status != 0) {
            ShowComponentError();
            return 0;
        }
        if (command == kMailCmdRouteNext && doc) doc->changedFlags |= 0x01;
        if (result) {
            result->routeInProgress = 0;
            s.table->mailSetDate(result);
            // Copied before mailSendDlgFree is called, as `result` comes from the component.
            MailParamsCopy(&local, result);
        }
        s.table->mailSendDlgFree(s.handle);
        // A message that travels on must carry the document, so attaching is forced. The lower 16
        // bits stay: flags 0x00010008 become 0x8004000A.
        if (MessageRoutes(local) && !(flags & kMailAttachCopy)) flags = (flags & 0xFFFF) | kRoutedMode;
    }

    if (defineOnly) {
        if (flagsIo) *flagsIo = flags | kMailOptionsChosen;
        // Takes back the step made before the dialog, because the later call that really sends
        // makes it again.
        if (command == kMailCmdRouteNext && local.recipients.current) --local.recipients.current;
        if (passed) MailParamsCopy(passed, &local);
        return 1;
    }

    // A field edit the record refuses to take ends the send.
    if (!app::Neighbour().views->ViewRefreshRecord(app::CurrentView().view)) return 0;
    // Comes after the record has been refreshed, so an edit still open in a field is in the
    // rendered body.
    if (flags & kMailViewInBody) PutViewOnClipboard();
    std::string folder;
    if ((flags & kMailAttachCopy) && doc && !AttachCopy(doc, flags, MessageRoutes(local), &local, &folder)) {
        // AttachCopy may have made the folder before it failed, and nothing later would remove it.
        if (!folder.empty()) std::filesystem::remove_all(folder);
        return 0;
    }
    if (doc) {
        // The conversion changes `local` in place, so a copy is needed to tell which part of a
        // path came from the record.
        MailMessage before;
        MailParamsCopy(&before, &local);
        const int converted = MailConvertFieldRefs(doc, &local, nullptr, 3);
        const bool safe = AttachmentPathsSafe(before, local);
        MailFreeMessage(&before);
        if (converted < 0 || !safe) {
            app::ShowMessageId(kMsgMailFieldRefs, MB_ICONEXCLAMATION | MB_OK, {app::MsgArg("")});
            if (!folder.empty()) std::filesystem::remove_all(folder);
            return 0;
        }
    }
    status = SendLoop(&local);
    if (!folder.empty()) {
        std::error_code ignored;
        // The copy must exist until SendLoop is done. The error_code form keeps a failed removal
        // from throwing after the message has gone out.
        std::filesystem::remove_all(folder, ignored);
    }
    if (app::Neighbour().macros->MacRecorderIsRecording())
        app::Neighbour().macros->MacRecorderAddStep(25, &local, nullptr);
    return status;
}

void MailShutdown() {
    MailState& s = State();
    // The frame going while a poll or send still runs is a state that
    // should not arise.
    if (s.busy) VlmrSupInternalError();
    // Set first, so a poll or send that still arrives returns at once. Logout needs the registered
    // handle and so precedes mailUnregister; the library closes last because the table's entries
    // point into it.
    s.blocked = true;
    if (HWND frame = app::App().mainWindow) KillTimer(frame, kMailTimerId);
    if (s.table && s.login) s.table->mailLogout(s.handle);
    app::MemFree(s.login);
    s.login = nullptr;
    if (s.table && s.registerStatus == 0) s.table->mailUnregister(&s.handle);
    app::MemFree(s.table);
    s.table = nullptr;
    if (s.library && Source().close) Source().close(s.library);
    s.library = nullptr;
    // `loaded` stays as it is, so a later MailBindLibrary answers false and does not load the
    // library again.
    s.registerStatus = kMailShutDownStatus;
}

void MailLibraryReset() {
    MailShutdown();
    // Clears `blocked` and `loaded` too, which allows a fresh binding. The installed source, saver
    // and renderer live outside MailState and stay.
    State() = MailState();
}

}  // namespace files
