// The mail component (shared component 5) bound by its entry-point names:
// its mail handle kept for the life of the program, the inbox polled on
// the main frame's timer 44, views and documents sent and routed from
// recipient to recipient, and the component let go at shutdown.
#pragma once

#include <cstdint>

#include "mail_message.h"
#include "platform/mail_component.h"
#include "platform/win_types.h"

struct DocumentRecord;

namespace files {

// The entry points, in binding order.
struct MailLibraryTable {
    mailcomp::RegisterFn mailRegister;
    mailcomp::UnregisterFn mailUnregister;
    mailcomp::CheckFn mailCheck;
    mailcomp::ReadFn mailRead;
    mailcomp::SendFn mailSend;
    mailcomp::SendExFn mailSendEx;
    mailcomp::SendExFreeFn mailSendExFree;
    mailcomp::VersionFn mailVersion;
    mailcomp::LoginFn mailLogin;
    mailcomp::LogoutFn mailLogout;
    mailcomp::SendDlgFn mailSendDlg;
    mailcomp::SendDlgFreeFn mailSendDlgFree;
    mailcomp::SetDateFn mailSetDate;
    mailcomp::ErrorTextFn mailErrorText;
};
inline constexpr int kMailEntryCount = 14;
extern const char* const kMailEntryNames[kMailEntryCount];

// Commands. The dispatcher's 1035 goes on along a started routing, 1036
// starts one.
inline constexpr int kMailCmdSend = 1030;
inline constexpr int kMailCmdRead = 1032;
inline constexpr int kMailCmdPoll = 1033;
inline constexpr int kMailCmdRouteNext = 1035;
inline constexpr int kMailCmdStartRouting = 1036;

inline constexpr int kMailTimerId = 44;
inline constexpr unsigned kMailTimerMs = 30000;
inline constexpr int kMailPollEvery = 10;
inline constexpr int kMailPane = 13;
// Script events of the application: new mail, mail read, mail sent.
inline constexpr int kEventNewMail = 50004;
inline constexpr int kEventMailRead = 50005;
inline constexpr int kEventMailSent = 50006;
// Messages.
inline constexpr int kMsgMailEntryMissing = 33356;
inline constexpr int kMsgMailError = 33456;
inline constexpr int kMsgMailJoinedCopy = 33474;
inline constexpr int kMsgMailRouteTo = 8470;
inline constexpr int kMsgMailFieldRefs = 32828;
inline constexpr int kStrMailSending = 8471;
inline constexpr int kStrUntitled = 883;
inline constexpr int kStrDocumentExtension = 512;
inline constexpr uint16_t kMailShutDownStatus = 33458;

// Where the entry points come from: the component opened (null when it is
// missing), a name looked up in it, and the component let go. Without an
// installed source nothing can be loaded.
struct MailLibrarySource {
    void* (*open)() = nullptr;
    void* (*symbol)(void* library, const char* name) = nullptr;
    void (*close)(void* library) = nullptr;
};
void MailInstallLibrarySource(const MailLibrarySource& source);
// The program's source: shared component 5 through the loader given.
void MailInstallComponentLoader(HMODULE (*loadComponent)(int index));

// Saves a copy of the document as `target` with the save mode of the send
// flags' high word; 0 when saved. The document opener installs it.
using MailDocumentSaver = int (*)(DocumentRecord* doc, const char* target, uint32_t saveMode);
void MailInstallDocumentSaver(MailDocumentSaver saver);

// Puts the current view on the clipboard for a message's body (its rich
// text as "Rich Text Format" and its text); false when nothing could be put
// there. The publishing code installs it.
using MailViewRenderer = bool (*)();
void MailInstallViewRenderer(MailViewRenderer renderer);

// Binds and registers on first use; afterwards whether the component is
// loaded, registered and bound.
bool MailBindLibrary();
// Mode 1033 polls (the new-mail flag), any other mode reads mail (the
// component's status).
int MailCheckInbox(int mode);
// Restarts the 30-second timer; the new-mail flag.
int MailTimerRestart();
// Sends (or, define only, prepares) a message of the current view and
// document. The component's status; define only: 1 for success, 0 else.
int MailSendView(uint32_t* flags, MailMessage* message, bool defineOnly, int command);
// Lets the component go; no poll or send runs afterwards.
void MailShutdown();
// Forgets everything about the component, as at the start of a run.
void MailLibraryReset();
// Whether a document routing's next step waits (command 1035's test).
bool MailRoutingPending(const DocumentRecord* doc);
// Set while the view is put on the clipboard for a message's body.
bool MailViewInBody();

}  // namespace files
